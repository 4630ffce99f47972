/*
 * Carries a trace's identity, tracer and statistics handle between contexts while keeping
 * reference counts in step. A TraceContext holds at most one tracer: attaching one takes a
 * reference, and detaching saves its mask before releasing it. When the last reference to an
 * unended tracer goes, the tracer is stopped, closed and given an end stamp, and the release that
 * follows deletes it. CensusHandle counts only while a global switch is on; the switch must be set
 * before handles are copied, because a copy made uncounted would still release a reference once
 * counting is on.
 */
#include "base/trace_context.h"

#include <cstring>
#include <string>
#include <utility>

#include "absl/base/call_once.h"
#include "absl/base/internal/cycleclock.h"
#include "absl/base/internal/raw_logging.h"
#include "base/context.h"
#include "base/walltime.h"

// ---------------------------------------------------------------------------
// CensusHandle

bool CensusHandle::g_census_use_reference_counting_ = false;

// Seeing a count of 1 means no other holder is left to change it. The acquire ordering makes
// earlier holders' writes visible before the delete.
void CensusHandle::EntryBase::Unref() {
  // A sole owner needs no atomic decrement.
  if (refs_.load(std::memory_order_acquire) == 1 ||
      refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
  }
}

CensusHandle::CensusHandle(const CensusHandle& other)
    : entry_(other.entry_), word_(other.word_) {
  if (g_census_use_reference_counting_ && entry_ != nullptr) entry_->Ref();
}

CensusHandle::CensusHandle(CensusHandle&& other) noexcept
    : entry_(other.entry_), word_(other.word_) {
  // With counting on, the source must give up its pointer, or both destructors would release the
  // same reference. With counting off nothing is released, so the source may keep it.
  if (g_census_use_reference_counting_) other.entry_ = nullptr;
}

CensusHandle& CensusHandle::operator=(const CensusHandle& other) {
  if (g_census_use_reference_counting_) {
    // The new entry is counted before the old one is released; if both are the same entry, the
    // reverse order could delete it in between.
    if (other.entry_ != nullptr) other.entry_->Ref();
    if (entry_ != nullptr) entry_->Unref();
  }
  entry_ = other.entry_;
  word_ = 0;
  return *this;
}

CensusHandle& CensusHandle::operator=(CensusHandle&& other) noexcept {
  // Without this check a self-move under counting would release the entry and then null the only
  // pointer to it.
  if (this == &other) return *this;
  if (g_census_use_reference_counting_) {
    if (entry_ != nullptr) entry_->Unref();
    entry_ = other.entry_;
    other.entry_ = nullptr;
  } else {
    entry_ = other.entry_;
  }
  word_ = 0;
  return *this;
}

CensusHandle::~CensusHandle() {
  if (g_census_use_reference_counting_ && entry_ != nullptr) entry_->Unref();
}

void CensusHandle::Swap(CensusHandle* other) {
  std::swap(entry_, other->entry_);
  std::swap(word_, other->word_);
}

// ---------------------------------------------------------------------------
// TraceContext

TraceContext::TraceContext(Initializer init) {
  if (init == 1) FromThread();
}

TraceContext::TraceContext(uint64_t rpc_id, uint64_t parent_rpc_id,
                           uint64_t global_id, uint32_t mask)
    : rpc_id_(rpc_id),
      parent_rpc_id_(parent_rpc_id),
      global_id_(global_id),
      mask_(mask) {}

TraceContext::TraceContext(const TraceContext* other) { other->CopyTo(this); }

TraceContext::~TraceContext() { AbandonTracer(); }

void TraceContext::set_rpc_id(uint64_t id) {
  // The tracer keeps its own copy of the ids, which this change does not reach, so it is detached
  // first.
  AbandonTracer();
  rpc_id_ = id;
}

void TraceContext::set_parent_rpc_id(uint64_t id) {
  AbandonTracer();
  parent_rpc_id_ = id;
}

void TraceContext::set_global_id(uint64_t id) {
  AbandonTracer();
  global_id_ = id;
}

uint32_t TraceContext::mask() const {
  return tracer_ != nullptr ? tracer_->mask() : mask_;
}

uint32_t TraceContext::TracerMask() const { return tracer_->mask(); }

void TraceContext::UpdateMask(uint32_t value, uint32_t bits) {
  // Bits outside `bits` survive: mask 0x801 with value 0 and bits 0x1 becomes 0x800.
  mask_ = value | (mask_ & ~bits);
  if (tracer_ != nullptr) {
    uint32_t old = tracer_->mask_.load(std::memory_order_relaxed);
    // Several contexts may share the tracer. A failed exchange reloads `old`, so the next try
    // builds on the other thread's change instead of overwriting it.
    while (!tracer_->mask_.compare_exchange_weak(old, value | (old & ~bits),
                                                 std::memory_order_relaxed)) {
    }
  }
}

void TraceContext::SetTraceLevel(int level) {
  // Level 1 gives 0x800 and level 2 gives 0x801. Level 3 gives 0x800 and clears the interesting
  // bit; zero and below clear both.
  UpdateMask((level > 0 ? kTracingEnabledBit : 0) |
                 (level == 2 ? kInterestingBit : 0),
             kTracingEnabledBit | kInterestingBit);
}

void TraceContext::ReplaceTracer(base::Tracer* t) {
  if (t == tracer_) return;
  if (t != nullptr) t->Ref();
  AbandonTracer();
  tracer_ = t;
}

void TraceContext::AdoptTracer(base::Tracer* t) {
  t->rpc_id_ = rpc_id_;
  t->parent_rpc_id_ = parent_rpc_id_;
  t->global_id_ = global_id_;
  // mask() must be read before ReplaceTracer, since afterwards it would return t's own mask.
  t->mask_.store(mask(), std::memory_order_relaxed);
  ReplaceTracer(t);
}

void TraceContext::AbandonTracer() {
  if (tracer_ == nullptr) return;
  base::Tracer* t = tracer_;
  // The mask is read before the release, which may delete the tracer. tracer_ is cleared first
  // too, so a Stop or Close run by that release finds this context already detached.
  mask_ = t->mask();
  tracer_ = nullptr;
  t->Unref();
}

// The old tracer_ is overwritten without a release, and the new pointer is uncounted although
// AbandonTracer will later release it, so the caller must keep the counts balanced.
void TraceContext::CopyFieldsFrom(const TraceContext* other) {
  rpc_id_ = other->rpc_id_;
  parent_rpc_id_ = other->parent_rpc_id_;
  global_id_ = other->global_id_;
  thread_status_ = other->thread_status_;
  mask_ = other->mask_;
  tracer_ = other->tracer_;
  census_ = other->census_;
}

void TraceContext::CopyTo(TraceContext* dst) const {
  if (dst == this) return;
  // This comes before the mask is copied, because detaching dst's old tracer writes that tracer's
  // mask into dst->mask_.
  dst->ReplaceTracer(tracer_);
  dst->rpc_id_ = rpc_id_;
  dst->parent_rpc_id_ = parent_rpc_id_;
  dst->global_id_ = global_id_;
  dst->thread_status_ = thread_status_;
  dst->mask_ = mask_;
  dst->census_ = census_;
}

void TraceContext::FromThread() {
  base::internal::MutableCurrentContext::MutableCurrentTrace()->CopyTo(this);
}

void TraceContext::RestoreFrom(TraceContext* other) {
  if (other == this) return;
  // Each reference moves with its pointer, so no count changes; `other` now holds this context's
  // former tracer and will release it.
  std::swap(tracer_, other->tracer_);
  rpc_id_ = other->rpc_id_;
  parent_rpc_id_ = other->parent_rpc_id_;
  global_id_ = other->global_id_;
  thread_status_ = other->thread_status_;
  mask_ = other->mask_;
  census_ = other->census_;
}

void TraceContext::Swap(TraceContext* other) {
  std::swap(rpc_id_, other->rpc_id_);
  std::swap(parent_rpc_id_, other->parent_rpc_id_);
  std::swap(global_id_, other->global_id_);
  std::swap(thread_status_, other->thread_status_);
  std::swap(mask_, other->mask_);
  std::swap(tracer_, other->tracer_);
  census_.Swap(&other->census_);
}

void TraceContext::Reset() {
  // Must precede the clearing of mask_, since it stores the tracer's mask there.
  AbandonTracer();
  rpc_id_ = parent_rpc_id_ = global_id_ = 0;
  thread_status_ = nullptr;
  mask_ = 0;
  census_ = CensusHandle();
}

namespace {

// Appends `text` to out[0..size-1), keeping room for the terminating NUL.
void Put(char* out, size_t size, size_t* pos, const char* text) {
  for (; *text != '\0' && *pos + 1 < size; ++text) out[(*pos)++] = *text;
}

void PutHex(char* out, size_t size, size_t* pos, uint64_t value, int digits) {
  // Room for 16 digits and the NUL, so `digits` may be at most 16. Digits are filled from the
  // lowest upwards: 0x2a with 8 digits gives 0000002a.
  char hex[17];
  for (int i = digits - 1; i >= 0; --i) {
    hex[i] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  }
  hex[digits] = '\0';
  Put(out, size, pos, hex);
}

}  // namespace

void TraceContext::SignalSafeDebugString(char* buffer, size_t size) const {
  // With no room even for the NUL, the buffer is left untouched.
  if (size == 0) return;
  size_t pos = 0;
  Put(buffer, size, &pos, "[rpc_id: 0x");
  PutHex(buffer, size, &pos, rpc_id_, 16);
  Put(buffer, size, &pos, ", parent_rpc_id: 0x");
  PutHex(buffer, size, &pos, parent_rpc_id_, 16);
  Put(buffer, size, &pos, ", global_id: 0x");
  PutHex(buffer, size, &pos, global_id_, 16);
  Put(buffer, size, &pos, ", mask: 0x");
  PutHex(buffer, size, &pos, mask(), 8);
  Put(buffer, size, &pos, "]");
  buffer[pos] = '\0';
}

std::string TraceContext::DebugString() const {
  // The full text is 56 fixed characters and 56 hex digits, so 113 bytes with the NUL fit.
  char buffer[128];
  SignalSafeDebugString(buffer, sizeof(buffer));
  return buffer;
}

TraceContext* TraceContext::CurrentNoAlloc() {
  return base::internal::MutableCurrentContext::CurrentTraceNoAlloc();
}

base::Tracer* TraceContext::GetNoopTracer() { return base::GetNoopTracer(); }

// ---------------------------------------------------------------------------
// Tracer

namespace base {

// The reference count starts at 0, so a new tracer has no owner until the first Ref, usually
// through ReplaceTracer.
Tracer::Tracer(const TraceContext& trace)
    : rpc_id_(trace.rpc_id()),
      parent_rpc_id_(trace.parent_rpc_id()),
      global_id_(trace.global_id()),
      mask_(trace.mask()) {}

Tracer::~Tracer() {
  if (!(0 == ref_count_.load(std::memory_order_relaxed))) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s",
                 "0 == ref_count_.load(std::memory_order_relaxed)",
                 "Deleting a Tracer with a non-zero refcount");
  }
}

// The count is overwritten, not released, so call this only while nobody holds a reference.
void Tracer::ResetForReuse() {
  rpc_id_ = parent_rpc_id_ = global_id_ = 0;
  mask_.store(0, std::memory_order_relaxed);
  start_cycles_ = stop_cycles_ = end_cycles_ = 0;
  ref_count_.store(0, std::memory_order_relaxed);
}

void Tracer::Unref() {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) UnrefSlow();
}

// Runs twice for an unended tracer. The first pass raises the count from 0 to 1, ends the trace
// and calls Unref, which comes back here with the end stamp set and deletes. If Stop or Close
// leaves a reference with someone else, deletion waits for that holder.
void Tracer::UnrefSlow() {
  if (end_cycles_ != 0) {
    delete this;
    return;
  }
  // Keep the tracer alive while it stops and closes.
  Ref();
  Stop();
  Close();
  // A tracer whose close left no end stamp would otherwise run this sequence
  // again with every last release.
  if (end_cycles_ == 0) {
    end_cycles_ = absl::base_internal::CycleClock::Now();
    // Zero means not ended, so a clock reading of zero must be replaced.
    if (end_cycles_ == 0) end_cycles_ = 1;
  }
  Unref();
}

double Tracer::ElapsedSeconds() const {
  const int64_t stop = stop_cycles_ != 0
                           ? stop_cycles_
                           : absl::base_internal::CycleClock::Now();
  // At 2000000000 cycles a second, a difference of 1000000000 cycles gives 0.5.
  return static_cast<double>(stop - start_cycles_) * WallTime_SPC();
}

namespace {

// Contexts attach, count and re-mask this shared tracer like any other, so IsInteresting ignores
// the mask they may have set.
class NoopTracer : public Tracer {
 public:
  std::string name() const override { return std::string(); }
  bool IsInteresting() const override { return false; }
  void Annotate(absl::string_view) override {}
  void Close() override {}
  // Left empty because the base version would zero the count and with it the permanent reference.
  void ResetForReuse() override {}
  void Stop() override {}
};

}  // namespace

Tracer* GetNoopTracer() {
  static absl::once_flag once;
  static Tracer* noop = nullptr;
  // Threads arriving together wait here until the tracer exists and holds its permanent reference.
  absl::call_once(once, [] {
    noop = new NoopTracer;
    // A reference of its own that is never released: the count never
    // reaches zero, so no release ends in stop and close.
    noop->Ref();
  });
  return noop;
}

// `fill` runs before this returns, so `arg` need only live for the call. The text is a local, so a
// sink that keeps it must copy it.
void TraceEntrySink::EmitLazy(int kind, int64_t time,
                              void (*fill)(void*, std::string*), void* arg) {
  std::string text;
  fill(arg, &text);
  Emit(kind, time, text);
}

}  // namespace base
