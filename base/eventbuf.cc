/*
 * Records trace events in a fixed ring and turns them into text when somebody asks for a dump.
 * Adding an event claims the next slot under mu_ and stores either a borrowed format with raw
 * arguments or an owned copy of finished text. A dump takes the same lock, walks back from the
 * write position and formats each used slot. A global instance behind an atomic pointer serves the
 * static Event calls, and a failure callback logs it when the process dies.
 */
#include "base/eventbuf.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

#include "absl/base/internal/cycleclock.h"
#include "absl/time/clock.h"
#include "base/cycle_timer.h"
#include "base/initializer.h"
#include "base/logging.h"
#include "base/stringprintf.h"
#include "base/walltime.h"

namespace base {
RuntimeFlag<int32_t> FLAGS_event_buffer_size(0);
}  // namespace base

using absl::base_internal::CycleClock;

// An all-zero slot is a valid unused one, which lets memset reset the ring. When owned is set,
// text is a heap copy to delete[]; otherwise it is the caller's format and must not be freed.
struct EventBuffer::Slot {
  int64_t cycles;  // 0: never used
  const char* text;
  bool owned;
  long args[4];  // NOLINT(runtime/int)
};

namespace {

char* CopyText(const char* text) {
  const size_t n = strlen(text);
  char* copy = new char[n + 1];
  memcpy(copy, text, n + 1);
  return copy;
}

std::atomic<EventBuffer*> global_buffer{nullptr};

}  // namespace

EventBuffer::EventBuffer(int capacity)
    : events_(new Slot[capacity > 0 ? capacity : 1]),
      capacity_(capacity > 0 ? capacity : 1) {
  // new Slot[] leaves the fields unset, and Clear() reads owned to decide what to free, so zeroing
  // has to come first.
  memset(events_, 0, sizeof(Slot) * capacity_);
  Clear();
}

EventBuffer::~EventBuffer() {
  for (int i = 0; i < capacity_; ++i) {
    if (events_[i].owned) delete[] events_[i].text;
  }
  delete[] events_;
}

void EventBuffer::Clear() {
  absl::MutexLock lock(&mu_);
  next_ = 0;
  for (int i = 0; i < capacity_; ++i) {
    // Owned texts are freed before the memset below wipes the only pointers to them.
    if (events_[i].owned) delete[] events_[i].text;
  }
  memset(events_, 0, sizeof(Slot) * capacity_);
  start_cycles_ = CycleClock::Now();
}

// Hands out the slot at next_, which in a full ring is the oldest event. With capacity 3 and next_
// 2, slot 2 is reused and next_ wraps to 0.
EventBuffer::Slot* EventBuffer::GetNextSlot() {
  Slot* slot = &events_[next_];
  if (slot->owned) delete[] slot->text;
  slot->text = nullptr;
  slot->owned = false;
  next_ = next_ + 1 == capacity_ ? 0 : next_ + 1;
  slot->cycles = CycleClock::Now();
  // 0 marks an unused slot, so a real reading of 0 is moved to 1 to keep the event visible in
  // dumps.
  if (slot->cycles == 0) slot->cycles = 1;
  return slot;
}

void EventBuffer::Add(const char* format, long a, long b, long c,  // NOLINT
                      long d) {                                    // NOLINT
  absl::MutexLock lock(&mu_);
  Slot* slot = GetNextSlot();
  slot->text = format;
  slot->args[0] = a;
  slot->args[1] = b;
  slot->args[2] = c;
  slot->args[3] = d;
}

void EventBuffer::Add(const char* format, const void* pointer, long b,  // NOLINT
                      long c, long d) {                                 // NOLINT
  // The cast to long selects the other overload, which does the locking and storing.
  Add(format, reinterpret_cast<long>(pointer), b, c, d);  // NOLINT
}

// Text beyond 1023 characters is cut, and a formatting error records an empty event.
void EventBuffer::AddExpensive(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (n < 0) text[0] = '\0';
  AddPreformatted(text);
}

void EventBuffer::AddPreformatted(const char* text) {
  // Copying before taking mu_ keeps the allocation out of the locked section.
  char* copy = CopyText(text);
  absl::MutexLock lock(&mu_);
  Slot* slot = GetNextSlot();
  slot->text = copy;
  slot->owned = true;
}

// Clamps n to 0..capacity_ and skips unused slots, so a partly filled ring yields fewer than n
// calls. The callback runs with mu_ held and must not lock it again.
void EventBuffer::ForLastN(int n, bool reverse,
                           const std::function<void(const Slot&)>& f) const {
  if (n > capacity_) n = capacity_;
  if (n < 0) n = 0;
  // The oldest slot is at next_; the newest n end just before it.
  for (int k = 0; k < n; ++k) {
    const int age = reverse ? k : n - 1 - k;  // 0 = newest
    // In C++ a negative dividend gives a negative remainder, hence the second step: capacity 5,
    // next_ 1 and age 2 give -2, then 3.
    const int index = ((next_ - 1 - age) % capacity_ + capacity_) % capacity_;
    const Slot& slot = events_[index];
    if (slot.cycles != 0) f(slot);
  }
}

void EventBuffer::AppendSlot(const Slot& slot, bool pretty, double now_wall,
                             int64_t now_cycles, std::string* out) const {
  if (pretty) {
    const double age =
        (now_cycles - slot.cycles) * CycleTimerRoot::usec_per_cycle() / 1e6 + 0.5;
    const double when = now_wall - age;
    const time_t seconds = static_cast<time_t>(when);
    struct tm tm;
    localtime_r(&seconds, &tm);
    // Milliseconds come from the fraction that the cast to time_t dropped: 12.25 gives 250.
    StringAppendF(out, "%02d/%02d %02d:%02d:%02d.%03d ", tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>((when - seconds) * 1000));
  } else {
    // 64-bit: cycle differences pass 2^31 within a second.
    StringAppendF(out, "E %lld ",
                  static_cast<long long>(slot.cycles - start_cycles_));  // NOLINT
  }
  if (slot.owned) {
    StringAppendF(out, pretty ? "%s\n" : "%s", slot.text);
  } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    // All four arguments are passed whatever the format uses; printf ignores surplus ones.
    StringAppendF(out, slot.text, slot.args[0], slot.args[1], slot.args[2],
                  slot.args[3]);
#pragma GCC diagnostic pop
  }
  if (!pretty) out->push_back('\n');
}

void EventBuffer::Dump(std::string* out, bool reverse) const {
  DumpLastN(out, capacity_, reverse);
}

void EventBuffer::DumpLastN(std::string* out, int n, bool reverse) const {
  absl::MutexLock lock(&mu_);
  // Widening before the multiplication matters: 2400 cycles per microsecond give 2400000000, too
  // large for a 32-bit int.
  StringAppendF(out, "Cycles/Sec: %lld\n",
                static_cast<long long>(CycleTimerRoot::cycles_per_usec()) *  // NOLINT
                    1000000);
  ForLastN(n, reverse, [&](const Slot& slot) {
    AppendSlot(slot, false, 0, 0, out);
  });
}

void EventBuffer::PrettyPrint(std::string* out, int n, bool reverse) const {
  // One pair of clock readings serves all the slots, so their printed times keep the right
  // distance from each other.
  const double now_wall = base::ToWallTime(absl::Now());
  const int64_t now_cycles = CycleClock::Now();
  absl::MutexLock lock(&mu_);
  ForLastN(n, reverse, [&](const Slot& slot) {
    AppendSlot(slot, true, now_wall, now_cycles, out);
  });
}

void EventBuffer::Event(const char* format, long a, long b, long c,  // NOLINT
                        long d) {                                    // NOLINT
  if (EventBuffer* buffer = global_buffer.load()) buffer->Add(format, a, b, c, d);
}

void EventBuffer::Event(const char* format, const void* pointer, long b,  // NOLINT
                        long c, long d) {                                 // NOLINT
  if (EventBuffer* buffer = global_buffer.load()) {
    buffer->Add(format, pointer, b, c, d);
  }
}

std::ostream& operator<<(std::ostream& out, const EventBuffer& buffer) {
  std::string text;
  buffer.Dump(&text, false);
  out << text << '\0';
  return out;
}

namespace {
std::string ShowGlobal(bool reverse) {
  EventBuffer* buffer = global_buffer.load();
  if (buffer == nullptr) return "(no event buffer)";
  std::string text;
  buffer->Dump(&text, reverse);
  return text;
}
}  // namespace

std::string ShowGlobalEventbuffer() { return ShowGlobal(false); }
std::string ShowGlobalEventbufferReverse() { return ShowGlobal(true); }

void InitEventBuffer(int capacity) {
  LOG(INFO) << "New global event buffer: " << capacity << " entries";
  delete global_buffer.exchange(new EventBuffer(capacity));
}

// Runs as an ordinary, not signal-safe, callback because dumping locks, allocates and logs.
void FailureHandlerDumpGlobalEventbuf(FailureContext) {
  if (base::FLAGS_suppress_failure_output.Get()) return;
  if (global_buffer.load() == nullptr) return;
  LOG(INFO) << "Global EventBuffer:\n" << ShowGlobalEventbufferReverse() << "\nDone";
}

// The callback is registered even without a buffer, since InitEventBuffer() may create one later;
// it checks for null itself.
REGISTER_MODULE_INITIALIZER(global_eventbuf_initialized, {
  if (base::FLAGS_event_buffer_size.Get() > 0) {
    InitEventBuffer(base::FLAGS_event_buffer_size.Get());
  }
  RunOnFailure(&FailureHandlerDumpGlobalEventbuf, nullptr);
});
