/*
 * Keeps one Context per thread and moves contents in and out of it. CurrentContext() creates the
 * thread's object on first use; the scope objects then swap contents with it on entry and put the
 * old contents back on exit, so the object itself stays in place. Security records are shared by
 * count: copying adds a reference, swapping moves one, destruction drops one. Scopes must
 * therefore end on the thread they began on, in reverse order.
 */
#include "base/context.h"

#include <atomic>
#include <cstdint>
#include <utility>

#include "absl/debugging/leak_check.h"
#include "base/once.h"
#include "base/per_thread.h"

namespace base {

// ---------------------------------------------------------------------------
// Security references

void RefcountedSecurity::Unref() {
  // fetch_sub() returns the count before the decrement, so 1 means this was the last reference.
  // Acquire-release ordering makes the other holders' earlier writes visible before the delete.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

RefcountedSecurity::~RefcountedSecurity() { delete context_; }

// Empty but defined out of line: as the only virtual of its class that is neither inline nor pure,
// it ties the vtable to this object file under the Itanium C++ ABI.
void Context::InternalSecurityBase::UnusedKeyMethod() {}

RefcountedSecurity* SecurityAccess::RefSecurity(
    security::context::SecurityContext* context) {
  return new RefcountedSecurity(context);
}

RefcountedSecurity* SecurityAccess::UnrefSecurity(RefcountedSecurity* ref) {
  if (ref != nullptr) ref->Unref();
  return nullptr;
}

RefcountedSecurity* SecurityAccess::RefIfNotNull(RefcountedSecurity* ref) {
  if (ref != nullptr) ref->Ref();
  return ref;
}

RefcountedSecurity* SecurityAccess::GetSecurity(const Context& context) {
  return context.security_;
}

security::context::SecurityContext* SecurityAccess::ExtractSecurityContext(
    RefcountedSecurity* ref) {
  return ref == nullptr ? nullptr : ref->context();
}

void SecurityAccess::SwapCurrentSecurity(RefcountedSecurity** ref) {
  CurrentContext()->SwapSecurity(ref);
}

// ---------------------------------------------------------------------------
// Context

Context::Context(Initializer init)
    : trace_(0), security_(nullptr), deadline_(absl::InfiniteFuture()) {
  if (init != 0) {
    const Context* current = CurrentContext();
    current->trace_.CopyTo(&trace_);
    security_ = SecurityAccess::RefIfNotNull(current->security_);
    deadline_ = current->deadline_;
  }
}

Context::Context(const TraceContext* trace, RefcountedSecurity* security,
                 absl::Time deadline)
    : trace_(trace), security_(security), deadline_(deadline) {}

Context::Context(const Context& other)
    : trace_(&other.trace_),
      security_(SecurityAccess::RefIfNotNull(other.security_)),
      deadline_(other.deadline_) {}

Context::Context(Context&& other) noexcept
    : trace_(0), security_(nullptr), deadline_() {
  // The members start out empty, so the swap inside leaves other with a null reference and nothing
  // to release for it.
  RestoreFrom(&other);
}

Context& Context::operator=(const Context& other) {
  if (this == &other) return *this;
  other.trace_.CopyTo(&trace_);
  RefcountedSecurity* old = security_;
  // security_ already names the new record when the old one may be deleted below, so code run by
  // that deletion cannot reach a dead record through this context.
  security_ = SecurityAccess::RefIfNotNull(other.security_);
  SecurityAccess::UnrefSecurity(old);
  deadline_ = other.deadline_;
  return *this;
}

Context& Context::operator=(Context&& other) noexcept {
  if (this != &other) RestoreFrom(&other);
  return *this;
}

Context::~Context() { SecurityAccess::UnrefSecurity(security_); }

void Context::RestoreFrom(Context* other) {
  if (other == this) return;
  trace_.RestoreFrom(&other->trace_);
  std::swap(security_, other->security_);
  // Copied, not swapped like the reference: other keeps its own deadline, whereas Swap() exchanges
  // both.
  deadline_ = other->deadline_;
}

void Context::Swap(Context* other) {
  trace_.Swap(&other->trace_);
  std::swap(security_, other->security_);
  std::swap(deadline_, other->deadline_);
}

void Context::SwapSecurity(RefcountedSecurity** security) {
  std::swap(security_, *security);
}

void Context::SwapDeadline(absl::Time* deadline) {
  std::swap(deadline_, *deadline);
}

void Context::SwapCensusHandle(CensusHandle* handle) {
  trace_.mutable_census_handle()->Swap(handle);
}

security::context::SecurityContext* Context::security() const {
  return SecurityAccess::ExtractSecurityContext(security_);
}

// ---------------------------------------------------------------------------
// ContextBuilder

ContextBuilder::~ContextBuilder() { delete adopted_security_; }

ContextBuilder& ContextBuilder::adopt_security_context(
    security::context::SecurityContext* context) {
  // Adopting the object already held must not delete it.
  if (adopted_security_ != context) delete adopted_security_;
  adopted_security_ = context;
  // Tells an adopted null from no adoption at all: the first yields a context without security,
  // the second shares the base's.
  adopted_ = true;
  return *this;
}

ContextBuilder& ContextBuilder::set_trace_context(const TraceContext& trace) {
  trace_.reset();
  trace_.emplace(&trace);
  return *this;
}

ContextBuilder& ContextBuilder::set_deadline(absl::Time deadline) {
  deadline_ = deadline;
  return *this;
}

RefcountedSecurity* ContextBuilder::TakeSecurity() {
  if (!adopted_) return SecurityAccess::RefIfNotNull(base_.security_);
  // The builder gives up ownership before the object hands itself over.
  security::context::SecurityContext* adopted = adopted_security_;
  // Clearing the pointer and the flag makes this a one-time handover: a second Build() falls back
  // to the base's security, while a trace or deadline set on the builder stays in use.
  adopted_security_ = nullptr;
  adopted_ = false;
  return new RefcountedSecurity(adopted == nullptr ? nullptr
                                                   : adopted->ReleaseForContext());
}

std::unique_ptr<Context> ContextBuilder::Build() {
  RefcountedSecurity* security = TakeSecurity();
  return std::make_unique<Context>(trace_ ? &*trace_ : &base_.trace_, security,
                                   deadline_.value_or(base_.deadline_));
}

Context ContextBuilder::BuildValue() {
  RefcountedSecurity* security = TakeSecurity();
  return Context(trace_ ? &*trace_ : &base_.trace_, security,
                 deadline_.value_or(base_.deadline_));
}

// ---------------------------------------------------------------------------
// The current context of each thread

namespace {

// 0 means that the key is not allocated yet, which is how CurrentNoAlloc() can answer without
// creating anything.
std::atomic<int32_t> current_context_key{0};

Context* CurrentNoAlloc() {
  if (current_context_key.load(std::memory_order_acquire) == 0) return nullptr;
  return static_cast<Context*>(PerThread::GetData(&current_context_key));
}

std::atomic<uint32_t> background_once{0};
Context* background_context = nullptr;

void MakeBackgroundContext() { background_context = new Context(0); }

}  // namespace

Context* CurrentContext() {
  PerThread::Allocate(&current_context_key,
                      [](void* v) { delete static_cast<Context*>(v); });
  void** slot = PerThread::Data(&current_context_key);
  // Must be the empty context: Context(1) would call CurrentContext() again while the slot is
  // still null, without end. IgnoreLeak() keeps leak checkers from reporting the object.
  if (*slot == nullptr) *slot = absl::IgnoreLeak(new Context(0));
  return static_cast<Context*>(*slot);
}

const Context& BackgroundContext() {
  ZandroOnceInit(&background_once, &MakeBackgroundContext);
  return *background_context;
}

const char* CurrentThreadStatus() {
  const Context* context = CurrentNoAlloc();
  return context == nullptr ? nullptr : context->thread_status();
}

void SetCurrentThreadStatus(const char* text) {
  CurrentContext()->set_thread_status(text);
}

void SwapCurrentContext(Context* context) { CurrentContext()->Swap(context); }

void RestoreCurrentContext(Context* context) {
  CurrentContext()->RestoreFrom(context);
}

void SwapCurrentTraceContext(TraceContext* trace) {
  CurrentContext()->mutable_trace_context()->Swap(trace);
}

void RestoreCurrentTraceContextFrom(TraceContext* trace) {
  CurrentContext()->mutable_trace_context()->RestoreFrom(trace);
}

namespace internal {

TraceContext* MutableCurrentContext::MutableCurrentTrace() {
  return CurrentContext()->mutable_trace_context();
}

TraceContext* MutableCurrentContext::CurrentTraceNoAlloc() {
  Context* context = CurrentNoAlloc();
  return context == nullptr ? nullptr : context->mutable_trace_context();
}

Context* MutableCurrentContext::CurrentNoAlloc() {
  // The qualifier selects the namespace-level function; without it this method would call itself.
  return base::CurrentNoAlloc();
}

}  // namespace internal

CensusHandle* CensusAccess::GetCurrentHandle() {
  return CurrentContext()->mutable_trace_context()->mutable_census_handle();
}

void CensusAccess::SwapCurrentHandle(CensusHandle* handle) {
  CurrentContext()->SwapCensusHandle(handle);
}

// ---------------------------------------------------------------------------
// Scope objects

WithContext::WithContext(const Context& context) : saved_(context) {
  // Afterwards saved_ holds what the thread ran under before, and the thread holds the copy.
  SwapCurrentContext(&saved_);
}

WithContext::WithContext(Context&& context) : saved_(std::move(context)) {
  SwapCurrentContext(&saved_);
}

// The security reference that was installed ends up in saved_, whose own destructor then releases
// it.
WithContext::~WithContext() { RestoreCurrentContext(&saved_); }

WithDeadline::WithDeadline(absl::Time deadline) : saved_(deadline) {
  Context* current = CurrentContext();
  // Suppose the current deadline is 10:00: asking for 10:05 or 10:00 changes nothing, asking for
  // 9:55 installs it.
  if (deadline < current->deadline()) {
    current->SwapDeadline(&saved_);
    installed_ = true;
  }
}

WithDeadline::~WithDeadline() {
  // Without an install saved_ still holds the requested deadline, and swapping would put that
  // later one in force.
  if (installed_) CurrentContext()->SwapDeadline(&saved_);
}

WithCensusHandle::WithCensusHandle(const CensusHandle& handle)
    : handle_(handle) {
  CensusAccess::SwapCurrentHandle(&handle_);
}

WithCensusHandle::WithCensusHandle(CensusHandle&& handle)
    : handle_(std::move(handle)) {
  CensusAccess::SwapCurrentHandle(&handle_);
}

WithCensusHandle::~WithCensusHandle() {
  // The same swap again: the earlier handle returns to the thread, and the installed one is
  // destroyed with handle_.
  CensusAccess::SwapCurrentHandle(&handle_);
}

// Remembers the pointer, not the text, so the earlier string must stay valid until this scope
// ends.
WithThreadStatus::WithThreadStatus(const char* text)
    : saved_(CurrentContext()->thread_status()) {
  SetCurrentThreadStatus(text);
}

WithThreadStatus::~WithThreadStatus() { SetCurrentThreadStatus(saved_); }

}  // namespace base
