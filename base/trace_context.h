// Trace identity of the work a thread is doing (TraceContext), the counted
// recorder of one trace (base::Tracer) and the statistics handle carried
// with it (CensusHandle).
#ifndef BASE_TRACE_CONTEXT_H_
#define BASE_TRACE_CONTEXT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

class IOBuffer;

namespace base {
class Tracer;
}  // namespace base

// A counted or plain pointer to a statistics entry supplied by the embedding
// process. Counting is off unless the process turns the switch on.
class CensusHandle {
 public:
  class EntryBase {
   public:
    EntryBase() = default;
    virtual ~EntryBase() = default;
    EntryBase(const EntryBase&) = delete;
    EntryBase& operator=(const EntryBase&) = delete;

    void Ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the entry with its last reference.
    void Unref();
    int32_t RefCountForTesting() const {
      return refs_.load(std::memory_order_relaxed);
    }

   private:
    std::atomic<int32_t> refs_{1};
  };

  // When true, handles count references to their entries.
  static bool g_census_use_reference_counting_;

  CensusHandle() = default;
  // Takes over one reference of `entry` (may be null).
  explicit CensusHandle(EntryBase* entry) : entry_(entry) {}
  CensusHandle(const CensusHandle& other);
  CensusHandle(CensusHandle&& other) noexcept;
  CensusHandle& operator=(const CensusHandle& other);
  CensusHandle& operator=(CensusHandle&& other) noexcept;
  ~CensusHandle();

  EntryBase* entry() const { return entry_; }
  void Swap(CensusHandle* other);

 private:
  EntryBase* entry_ = nullptr;
  uint32_t word_ = 0;
};

class TraceContext {
 public:
  // 1 copies the calling thread's trace; anything else is empty.
  using Initializer = int;
  static constexpr uint32_t kInterestingBit = 0x1;
  static constexpr uint32_t kTracingEnabledBit = 0x800;

  explicit TraceContext(Initializer init);
  TraceContext(uint64_t rpc_id, uint64_t parent_rpc_id, uint64_t global_id,
               uint32_t mask);
  // A copy that takes a reference to `other`'s tracer.
  explicit TraceContext(const TraceContext* other);
  TraceContext(const TraceContext&) = delete;
  TraceContext& operator=(const TraceContext&) = delete;
  ~TraceContext();

  uint64_t rpc_id() const { return rpc_id_; }
  uint64_t parent_rpc_id() const { return parent_rpc_id_; }
  uint64_t global_id() const { return global_id_; }
  // Setting an id first drops the tracer.
  void set_rpc_id(uint64_t id);
  void set_parent_rpc_id(uint64_t id);
  void set_global_id(uint64_t id);

  const char* thread_status() const { return thread_status_; }
  void set_thread_status(const char* text) { thread_status_ = text; }

  // The effective mask: the attached tracer's, else the own one.
  uint32_t mask() const;
  // The attached tracer's mask; only with a tracer attached.
  uint32_t TracerMask() const;
  // mask = value | (mask & ~bits), on the tracer's mask too.
  void UpdateMask(uint32_t value, uint32_t bits);
  // Level > 0 enables tracing; level 2 also marks the trace interesting.
  void SetTraceLevel(int level);

  base::Tracer* tracer() const { return tracer_; }
  // Attaches `t` (taking a reference) in place of the current tracer.
  void ReplaceTracer(base::Tracer* t);
  // Hands this context's ids and effective mask to `t`, then attaches it.
  void AdoptTracer(base::Tracer* t);
  // Detaches and releases the tracer, keeping its mask as the own mask.
  void AbandonTracer();

  const CensusHandle& census_handle() const { return census_; }
  CensusHandle* mutable_census_handle() { return &census_; }

  // Copies every field; the tracer pointer is copied without a reference.
  void CopyFieldsFrom(const TraceContext* other);
  // `dst` attaches this tracer (counted) and takes the fields and handle.
  void CopyTo(TraceContext* dst) const;
  // Becomes a copy of the calling thread's trace.
  void FromThread();
  // Takes over `other`'s tracer (exchanging tracers), copies the rest.
  void RestoreFrom(TraceContext* other);
  // Exchanges everything without touching counts.
  void Swap(TraceContext* other);
  // Drops the tracer and clears ids, status, mask and handle.
  void Reset();
  void InitWithEmptyState() { Reset(); }
  void InitWithThreadState() { FromThread(); }

  // "[rpc_id: 0x..., parent_rpc_id: 0x..., global_id: 0x..., mask: 0x...]"
  // into `buffer` (cut to `size`, NUL-terminated), allocating nothing.
  void SignalSafeDebugString(char* buffer, size_t size) const;
  std::string DebugString() const;

  // The calling thread's trace, or null when it has none (creates nothing).
  static TraceContext* CurrentNoAlloc();
  static base::Tracer* GetNoopTracer();

 private:
  friend class base::Tracer;

  uint64_t rpc_id_ = 0;
  uint64_t parent_rpc_id_ = 0;
  uint64_t global_id_ = 0;
  const char* thread_status_ = nullptr;
  uint32_t mask_ = 0;
  base::Tracer* tracer_ = nullptr;
  CensusHandle census_;
};

namespace base {

// The abstract recorder of one trace; subclasses do the recording. Counted:
// trace contexts hold references, and the last release stops and closes a
// tracer that has not ended yet, and deletes an ended one.
class Tracer {
 public:
  Tracer() = default;
  // Copies the three ids and the effective mask.
  explicit Tracer(const TraceContext& trace);
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;
  virtual ~Tracer();

  virtual std::string name() const = 0;
  virtual bool IsInteresting() const {
    return (mask() & TraceContext::kInterestingBit) != 0;
  }
  // Adds a free-text annotation to the trace.
  virtual void Annotate(absl::string_view text) = 0;
  virtual void EmitPreformattedHTML(IOBuffer* /*out*/) const {}
  virtual void SetErrorStatus() {}
  virtual int GetErrorStatus() const { return 0; }
  // Ends the trace: from then on the tracer counts as ended.
  virtual void Close() = 0;
  // Re-initialises the base fields.
  virtual void ResetForReuse();
  // Stops the clock of the trace.
  virtual void Stop() = 0;

  void Ref() { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  void Unref();
  int32_t RefCountForTesting() const {
    return ref_count_.load(std::memory_order_relaxed);
  }

  uint64_t rpc_id() const { return rpc_id_; }
  uint64_t parent_rpc_id() const { return parent_rpc_id_; }
  uint64_t global_id() const { return global_id_; }
  uint32_t mask() const { return mask_.load(std::memory_order_relaxed); }

  int64_t start_cycletime() const { return start_cycles_; }
  void set_start_cycletime(int64_t t) { start_cycles_ = t; }
  int64_t stop_cycletime() const { return stop_cycles_; }
  // Sets the stop stamp while it is still unset.
  void set_stop_cycletime(int64_t t) {
    if (stop_cycles_ == 0) stop_cycles_ = t;
  }
  int64_t end_cycletime() const { return end_cycles_; }
  // Seconds from the start stamp to the stop stamp (or to now).
  double ElapsedSeconds() const;

 protected:
  void set_end_cycletime(int64_t t) { end_cycles_ = t; }

 private:
  friend class ::TraceContext;

  void UnrefSlow();

  uint64_t rpc_id_ = 0;
  uint64_t parent_rpc_id_ = 0;
  uint64_t global_id_ = 0;
  std::atomic<uint32_t> mask_{0};
  int64_t start_cycles_ = 0;
  int64_t stop_cycles_ = 0;
  int64_t end_cycles_ = 0;
  std::atomic<int32_t> ref_count_{0};
};

// The process-wide tracer that records nothing; never deleted.
Tracer* GetNoopTracer();

// Interfaces for consumers and sources of trace entries; concrete ones are
// supplied by an embedding process.
class TraceEntrySink {
 public:
  virtual ~TraceEntrySink() = default;
  // Hands one entry with its text to the sink.
  virtual void Emit(int kind, int64_t time, absl::string_view text) = 0;
  // Builds the entry's text with `fill(arg, &text)` and emits it.
  void EmitLazy(int kind, int64_t time, void (*fill)(void*, std::string*),
                void* arg);
};

class TraceEntrySource {
 public:
  virtual ~TraceEntrySource() = default;
  // Hands every entry to `sink`.
  virtual void EmitEntries(TraceEntrySink* sink) = 0;
};

class TraceConsumer {
 public:
  virtual ~TraceConsumer() = default;
  // Receives the entries of one finished trace.
  virtual void Consume(TraceEntrySource* source) = 0;
};

}  // namespace base

#endif  // BASE_TRACE_CONTEXT_H_
