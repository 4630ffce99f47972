// A cheap in-memory trace: a fixed ring of recent events stamped with the
// cycle counter, dumped as text (for instance when the process fails).
//
//   EventBuffer events(1000);
//   events.Add("request %ld done in %ld us", id, micros);
//   std::string text;
//   events.Dump(&text, /*reverse=*/true);
#ifndef BASE_EVENTBUF_H_
#define BASE_EVENTBUF_H_

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "absl/synchronization/mutex.h"
#include "base/failure_signal_handler.h"
#include "base/runtime_flag.h"

namespace base {
// Capacity of the global buffer made at initialisation; 0 for none.
extern RuntimeFlag<int32_t> FLAGS_event_buffer_size;
}  // namespace base

class EventBuffer {
 public:
  explicit EventBuffer(int capacity);
  EventBuffer(const EventBuffer&) = delete;
  EventBuffer& operator=(const EventBuffer&) = delete;
  ~EventBuffer();

  void Clear();

  // Record `format` and four arguments without formatting; the format must
  // outlive the buffer.
  void Add(const char* format, long a = 0, long b = 0, long c = 0,  // NOLINT
           long d = 0);                                              // NOLINT
  void Add(const char* format, const void* pointer, long b = 0,     // NOLINT
           long c = 0, long d = 0);                                  // NOLINT
  // Formats at once (at most 1024 bytes) and keeps the text.
  void AddExpensive(const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  void AddPreformatted(const char* text);

  // Appends the slots (oldest first, newest first with `reverse`).
  void Dump(std::string* out, bool reverse) const;
  void DumpLastN(std::string* out, int n, bool reverse) const;
  // The same slots with local wall-clock times.
  void PrettyPrint(std::string* out, int n, bool reverse) const;

  int capacity() const { return capacity_; }

  // Adds to the global buffer when there is one.
  static void Event(const char* format, long a = 0, long b = 0,  // NOLINT
                    long c = 0, long d = 0);                      // NOLINT
  static void Event(const char* format, const void* pointer, long b = 0,  // NOLINT
                    long c = 0, long d = 0);                               // NOLINT

 private:
  struct Slot;
  Slot* GetNextSlot() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  void AppendSlot(const Slot& slot, bool pretty, double now_wall,
                  int64_t now_cycles, std::string* out) const;
  void ForLastN(int n, bool reverse, const std::function<void(const Slot&)>& f) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);

  Slot* events_;
  const int capacity_;
  int next_ ABSL_GUARDED_BY(mu_) = 0;
  mutable absl::Mutex mu_;
  int64_t start_cycles_ ABSL_GUARDED_BY(mu_) = 0;
};

// Dump(text, false), then the text and a NUL character.
std::ostream& operator<<(std::ostream& out, const EventBuffer& buffer);

// The global buffer's dump, or "(no event buffer)".
std::string ShowGlobalEventbuffer();
std::string ShowGlobalEventbufferReverse();
// Replaces the global buffer by a new one of `capacity` events.
void InitEventBuffer(int capacity);
// The failure callback that logs the global buffer (newest first).
void FailureHandlerDumpGlobalEventbuf(FailureContext context);

#endif  // BASE_EVENTBUF_H_
