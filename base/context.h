// Execution contexts. Every thread has a current base::Context: the trace
// identity of its work, a counted reference to the caller's security object,
// a deadline, a short status text and a statistics handle. Work handed to
// another thread carries a context along; the scope objects below install a
// context, a deadline, a statistics handle or a status for one block.
//
// base::Context(0) is the empty context: building it allocates nothing and
// touches no per-thread state; destroying it releases nothing.
//
//   base::Context captured(1);          // inherit the caller's context
//   pool->Schedule([captured] {
//     base::WithContext scope(captured);
//     ...                               // runs under the caller's context
//   });
#ifndef BASE_CONTEXT_H_
#define BASE_CONTEXT_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "absl/time/time.h"
#include "base/trace_context.h"

namespace security {
namespace context {
class SecurityContext;
}  // namespace context
}  // namespace security

namespace base {

class Context;
class ContextBuilder;
class SecurityAccess;

// A counted owner of one security context.
class RefcountedSecurity {
 public:
  // Owns `context` (may be null); the count starts at 1.
  explicit RefcountedSecurity(security::context::SecurityContext* context)
      : context_(context) {}
  RefcountedSecurity(const RefcountedSecurity&) = delete;
  RefcountedSecurity& operator=(const RefcountedSecurity&) = delete;

  security::context::SecurityContext* context() const { return context_; }
  void Ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Deletes the security context and this record with the last reference.
  void Unref();
  int32_t RefCountForTesting() const {
    return refs_.load(std::memory_order_relaxed);
  }

 private:
  ~RefcountedSecurity();

  security::context::SecurityContext* context_;
  std::atomic<int32_t> refs_{1};
};

class Context {
 public:
  // 0 = empty; any other value = inherit the calling thread's context.
  using Initializer = int;

  // Base of adopted security objects: hands over the security context to be
  // wrapped in a counted reference (ContextBuilder::Build).
  class InternalSecurityBase {
   public:
    virtual ~InternalSecurityBase() = default;
    virtual security::context::SecurityContext* ReleaseForContext() = 0;
    virtual void UnusedKeyMethod();
  };

  explicit Context(Initializer init);
  // Copies `trace` (counting its tracer) and takes over `security` without
  // counting it again.
  Context(const TraceContext* trace, RefcountedSecurity* security,
          absl::Time deadline);
  Context(const Context& other);
  Context(Context&& other) noexcept;
  Context& operator=(const Context& other);
  Context& operator=(Context&& other) noexcept;
  ~Context();

  // Takes over `other`'s contents; what this context held ends up in
  // `other` and is released with it.
  void RestoreFrom(Context* other);
  // Exchange everything, or one part, without touching counts.
  void Swap(Context* other);
  void SwapSecurity(RefcountedSecurity** security);
  void SwapDeadline(absl::Time* deadline);
  void SwapCensusHandle(CensusHandle* handle);

  absl::Time deadline() const { return deadline_; }
  security::context::SecurityContext* security() const;
  const char* thread_status() const { return trace_.thread_status(); }
  void set_thread_status(const char* text) { trace_.set_thread_status(text); }
  const TraceContext& trace_context() const { return trace_; }
  TraceContext* mutable_trace_context() { return &trace_; }

 private:
  friend class ContextBuilder;
  friend class SecurityAccess;

  TraceContext trace_;
  RefcountedSecurity* security_;
  absl::Time deadline_;
};

// Builds a context from `base`, replacing the parts that are set.
class ContextBuilder {
 public:
  explicit ContextBuilder(const Context& base) : base_(base) {}
  ContextBuilder(const ContextBuilder&) = delete;
  ContextBuilder& operator=(const ContextBuilder&) = delete;
  ~ContextBuilder();

  // The builder owns `context` from now on (null is allowed).
  ContextBuilder& adopt_security_context(
      security::context::SecurityContext* context);
  ContextBuilder& set_trace_context(const TraceContext& trace);
  ContextBuilder& set_deadline(absl::Time deadline);

  std::unique_ptr<Context> Build();
  Context BuildValue();

 private:
  RefcountedSecurity* TakeSecurity();

  const Context& base_;
  bool adopted_ = false;
  security::context::SecurityContext* adopted_security_ = nullptr;
  std::optional<TraceContext> trace_;
  std::optional<absl::Time> deadline_;
};

// The calling thread's context, created empty on first use.
Context* CurrentContext();
// One process-wide empty context, never destroyed.
const Context& BackgroundContext();
// The current context's status; null when the thread has no context yet
// (creates nothing).
const char* CurrentThreadStatus();
void SetCurrentThreadStatus(const char* text);
void SwapCurrentContext(Context* context);
void RestoreCurrentContext(Context* context);
void SwapCurrentTraceContext(TraceContext* trace);
void RestoreCurrentTraceContextFrom(TraceContext* trace);

namespace internal {
class MutableCurrentContext {
 public:
  static TraceContext* MutableCurrentTrace();
  static TraceContext* CurrentTraceNoAlloc();
  static Context* CurrentNoAlloc();
};
}  // namespace internal

class SecurityAccess {
 public:
  // A new reference (count 1) owning `context`.
  static RefcountedSecurity* RefSecurity(
      security::context::SecurityContext* context);
  // Releases `ref` when non-null; returns null.
  static RefcountedSecurity* UnrefSecurity(RefcountedSecurity* ref);
  static RefcountedSecurity* RefIfNotNull(RefcountedSecurity* ref);
  static RefcountedSecurity* GetSecurity(const Context& context);
  static security::context::SecurityContext* ExtractSecurityContext(
      RefcountedSecurity* ref);
  static void SwapCurrentSecurity(RefcountedSecurity** ref);
};

class CensusAccess {
 public:
  static CensusHandle* GetCurrentHandle();
  static void SwapCurrentHandle(CensusHandle* handle);
};

// Runs the enclosing block under a copy of `context`.
class WithContext {
 public:
  explicit WithContext(const Context& context);
  explicit WithContext(Context&& context);
  WithContext(const WithContext&) = delete;
  WithContext& operator=(const WithContext&) = delete;
  ~WithContext();

 private:
  Context saved_;
};

// Installs `deadline` when it is earlier than the current one; a deadline is
// never extended.
class WithDeadline {
 public:
  explicit WithDeadline(absl::Time deadline);
  WithDeadline(const WithDeadline&) = delete;
  WithDeadline& operator=(const WithDeadline&) = delete;
  ~WithDeadline();

 private:
  absl::Time saved_;
  bool installed_ = false;
};

class WithCensusHandle {
 public:
  explicit WithCensusHandle(const CensusHandle& handle);
  explicit WithCensusHandle(CensusHandle&& handle);
  WithCensusHandle(const WithCensusHandle&) = delete;
  WithCensusHandle& operator=(const WithCensusHandle&) = delete;
  ~WithCensusHandle();

 private:
  CensusHandle handle_;
};

class WithThreadStatus {
 public:
  explicit WithThreadStatus(const char* text);
  WithThreadStatus(const WithThreadStatus&) = delete;
  WithThreadStatus& operator=(const WithThreadStatus&) = delete;
  ~WithThreadStatus();

 private:
  const char* saved_;
};

}  // namespace base

namespace security {
namespace context {

// The caller's security identity; its contents belong to the embedding
// process. Handed to a counted reference as itself.
class SecurityContext : public base::Context::InternalSecurityBase {
 public:
  ~SecurityContext() override = default;
  SecurityContext* ReleaseForContext() override { return this; }
};

}  // namespace context
}  // namespace security

#endif  // BASE_CONTEXT_H_
