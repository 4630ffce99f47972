/*
 * Schedules entries cooperatively through a tree of schedulers that belongs to a domain. A post
 * climbs from an entry until it meets one that is already runnable or reaches a root slot; from
 * there ScheduleNext descends through slots to an entry that can run. The `link` chain remembers
 * the slots an entry was picked through, so that it can later be stopped or replaced. These steps
 * only decide: their callers then wake, swap or block through the domain. The current entry, step
 * flags and donation candidate are kept per thread.
 */
#include "base/scheduling.h"

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/internal/spinlock.h"
#include "absl/debugging/leak_check.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"
#include "base/per_thread.h"

namespace base {
namespace scheduling {
namespace {

// Scheduling flags of a thread.
constexpr uint32_t kInScheduleNext = 1;
// Set while LeaveScheduleNext drains the queue. A nested step that sees it leaves the flags for
// the outer step to clear.
constexpr uint32_t kRunningQueued = 2;
// At least one function was put in `queued` during this step.
constexpr uint32_t kFunctionsQueued = 4;
// A nested step picked the thread's own entry, which the outer step must then return.
constexpr uint32_t kOwnEntryPicked = 8;

// Donation candidate word: no region, region open without candidate, or the
// candidate entry itself.
constexpr uintptr_t kNoRegion = 0;
// No aligned Schedulable can lie at address 1, so any word above this is a candidate.
constexpr uintptr_t kRegionOpen = 1;

// Scheduling state of one thread, reached through State() or StateNoAlloc(). Only `current` is
// read and written under the lock.
struct ThreadState {
  // Kernel-only, because waiting for this lock must not itself enter cooperative scheduling.
  absl::base_internal::SpinLock current_lock{
      absl::base_internal::SCHEDULE_KERNEL_ONLY};
  Schedulable* current = nullptr;
  // Nesting count of blocking regions; only the outermost begin and end reach the domain.
  int region_depth = 0;
  bool region_started = false;
  uint32_t flags = 0;
  // Taken from the back, so the function queued last runs first.
  std::vector<std::pair<void (*)(void*), void*>> queued;
  uintptr_t donation_candidate = kNoRegion;
};

std::atomic<int32_t> thread_state_key{0};

// Creates the state on the first call of each thread; the deleter given with the key frees it.
ThreadState* State() {
  PerThread::Allocate(&thread_state_key,
                      [](void* v) { delete static_cast<ThreadState*>(v); });
  void** slot = PerThread::Data(&thread_state_key);
  // Freed at thread exit; the main thread's lives to the end.
  if (*slot == nullptr) *slot = absl::IgnoreLeak(new ThreadState);
  return static_cast<ThreadState*>(*slot);
}

// The state of a thread that has one; creates nothing.
ThreadState* StateNoAlloc() {
  // A zero key means that no thread has allocated a state yet.
  if (thread_state_key.load(std::memory_order_acquire) == 0) return nullptr;
  return static_cast<ThreadState*>(PerThread::GetData(&thread_state_key));
}

ABSL_CONST_INIT absl::Mutex domains_mu(absl::kConstInit);
// Guarded by domains_mu. Created at the first listing and kept from then on, even when it is
// empty.
std::vector<Domain*>* domains = nullptr;

// Reads the donation candidate word as a pointer.
struct CandidateWord {
  uintptr_t* word;
  Schedulable* get() const { return reinterpret_cast<Schedulable*>(*word); }
};

struct SchedulingGuard {
  static bool DisableRescheduling() { return __zandro_disable_rescheduling(); }
  static void EnableRescheduling() { __zandro_enable_rescheduling(); }
};

// Ends a scheduling step and settles what it returns. Without queued work it just clears the
// flags; otherwise it first runs the queued functions, which may themselves post and schedule.
Schedulable* LeaveScheduleNext(ThreadState* state, Schedulable* result) {
  const uint32_t flags = state->flags;
  if ((flags & ~kInScheduleNext) == 0) {
    state->flags = 0;
    return result;
  }
  if ((flags & kRunningQueued) != 0) {
    // Inside a queued function: the outer step decides about the own entry.
    if (result != nullptr && result == state->current) {
      // Returning the own entry here would let a caller such as Post wake the thread that is
      // running this code. The flag passes the choice to the outer step.
      state->flags |= kOwnEntryPicked;
      return nullptr;
    }
    return result;
  }
  if ((flags & kFunctionsQueued) != 0) {
    state->flags |= kRunningQueued;
    // Checked anew each time, since a function may queue more: kInScheduleNext is still set here.
    while (!state->queued.empty()) {
      const auto call = state->queued.back();
      state->queued.pop_back();
      call.first(call.second);
    }
    if ((state->flags & kOwnEntryPicked) != 0) {
      // Two entries were picked but only one can be returned. The other is woken so that it is not
      // lost, and the thread carries on with its own entry.
      if (result != nullptr) result->domain()->Wake(result);
      result = state->current;
    }
  }
  state->flags &= ~(kRunningQueued | kFunctionsQueued | kOwnEntryPicked);
  state->flags &= ~kInScheduleNext;
  return result;
}

// True when the entry still has a pending post after one is consumed.
bool ConsumePost(Schedulable* entry) {
  // fetch_sub gives the old count: 1 becomes 0 and a post is left, while 0 becomes -1 and the
  // entry is no longer runnable.
  return entry->runnable_count.fetch_sub(1, std::memory_order_acq_rel) > 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entries and schedulers

Domain* Schedulable::domain() const {
  // A root slot has no scheduler above it, so its domain comes from the scheduler it manages.
  return scheduler != nullptr ? scheduler->domain() : managed->domain();
}

Scheduler::Scheduler(Domain* domain)
    : domain_(domain),
      parent_(nullptr),
      depth_(0),
      num_slots_(domain->num_slots()) {
  // Fails a CHECK if the domain already has a root.
  domain->set_root_scheduler(this);
}

// A child may not have more slots than its parent, and it holds a reference on the parent until
// its destructor.
Scheduler::Scheduler(Scheduler* parent, int slots)
    : domain_(parent->domain()),
      parent_(parent),
      depth_(parent->depth() + 1),
      num_slots_(slots) {
  CHECK(parent->num_slots() >= num_slots_);
  parent->Ref();
}

Scheduler::~Scheduler() {
  if (parent_ != nullptr) parent_->Unref();
}

// Each entry holds a reference on its scheduler, which DeleteManagedSchedulable gives back.
Schedulable* Scheduler::NewManagedSchedulable(Schedulable::Type type) {
  auto* entry = new Schedulable;
  entry->type = type;
  entry->scheduler = this;
  Ref();
  return entry;
}

void Scheduler::DeleteManagedSchedulable(Schedulable* entry) {
  // The entry goes first, since Unref may release the scheduler.
  delete entry;
  Unref();
}

void Scheduler::Unref() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) Release();
}

// The deletion waits for the end of a running step, because that step may still be using this
// scheduler.
void Scheduler::Release() {
  Downcalls::RunWhenSchedulingAllowed(
      [](void* s) { delete static_cast<Scheduler*>(s); }, this);
}

void Scheduler::Orphan() {
  orphaned_ = true;
  NotifyOrphaned();
  // Must come last, as it may delete this object.
  Unref();
}

// The slot is an entry of the parent and holds a reference on it. At the root it belongs to no
// scheduler and is a plain object. It takes no reference on the scheduler it manages.
Schedulable* Scheduler::NewManagingSlot() {
  Schedulable* slot;
  if (parent_ != nullptr) {
    slot = parent_->NewManagedSchedulable(Schedulable::kSlot);
  } else {
    slot = new Schedulable;
    slot->type = Schedulable::kSlot;
  }
  slot->managed = this;
  return slot;
}

void Scheduler::DeleteManagingSlot(Schedulable* slot) { DeleteSchedulable(slot); }

// Inside a scheduling step the post is queued with the slot's address, so the slot must live until
// the step ends.
void Scheduler::ScheduleAdditionalSlot(Schedulable& slot) {
  CHECK(slot.managed_scheduler() == this) << "slot does not manage *this";
  Downcalls::RunWhenSchedulingAllowed(
      [](void* s) { Downcalls::Post(static_cast<Schedulable*>(s)); }, &slot);
}

Schedulable* NewRootSchedulable(Scheduler* scheduler) {
  return scheduler->NewManagingSlot();
}

// Mirrors NewManagingSlot: an entry without a scheduler holds no reference to give back.
void DeleteSchedulable(Schedulable* entry) {
  if (entry->scheduler != nullptr) {
    entry->scheduler->DeleteManagedSchedulable(entry);
  } else {
    delete entry;
  }
}

// ---------------------------------------------------------------------------
// Domains

Domain::Domain(const std::string& name, int slots)
    : name_(name), num_slots_(slots) {}

Domain::~Domain() {
  absl::MutexLock lock(&domains_mu);
  if (listed_ && domains != nullptr) {
    for (auto it = domains->begin(); it != domains->end(); ++it) {
      if (*it == this) {
        domains->erase(it);
        break;
      }
    }
  }
}

void Domain::set_root_scheduler(Scheduler* root) {
  CHECK(!root_scheduler_) << "domain already has a root scheduler";
  root_scheduler_ = root;
}

// Iterate sees the domain only from here on, so call it once construction is complete. Repeated
// calls list it once.
void Domain::MarkFullyConstructed() {
  absl::MutexLock lock(&domains_mu);
  if (domains == nullptr) domains = new std::vector<Domain*>;
  if (!listed_) domains->push_back(this);
  listed_ = true;
}

// Runs the function under domains_mu, so it must not create, list or destroy domains in a way that
// takes this lock again.
void Domain::Iterate(const std::function<void(Domain*)>& function) {
  absl::MutexLock lock(&domains_mu);
  if (domains == nullptr) return;
  for (Domain* domain : *domains) function(domain);
}

// Takes one request, if there is one. A failed exchange reloads `n`, so the count never drops
// below zero: of three callers with two requests, two get true.
bool Domain::TakeScheduleFromRootRequest() {
  int32_t n = schedule_from_root_.load(std::memory_order_relaxed);
  while (n > 0) {
    if (schedule_from_root_.compare_exchange_weak(n, n - 1,
                                                  std::memory_order_acq_rel)) {
      return true;
    }
  }
  return false;
}

Schedulable* Domain::CurrentThreadSchedulable() {
  ThreadState* state = StateNoAlloc();
  if (state == nullptr) return nullptr;
  absl::base_internal::SpinLockHolder lock(&state->current_lock);
  return state->current;
}

void Domain::SetCurrentThreadSchedulable(Schedulable* entry) {
  ThreadState* state = State();
  absl::base_internal::SpinLockHolder lock(&state->current_lock);
  state->current = entry;
}

// Null also for an entry without a scheduler, such as a root slot.
Domain* Domain::CurrentDomain() {
  Schedulable* entry = CurrentThreadSchedulable();
  return entry == nullptr || entry->scheduler == nullptr
             ? nullptr
             : entry->scheduler->domain();
}

void Domain::DomainStartPotentiallyBlockingRegion(Schedulable* entry) {
  CHECK(SchedulingGuard::DisableRescheduling())
      << "unexpected nested DisableRescheduling() call";
  if (Schedulable* next = Downcalls::DomainObservedBlocking(entry)) {
    next->domain()->Wake(next);
  }
}

void Domain::DomainFinishPotentiallyBlockingRegion(Schedulable* entry) {
  // The blocking call has just returned, and its caller still needs errno.
  const int saved_errno = errno;
  SchedulingGuard::EnableRescheduling();
  Schedulable* next = Downcalls::DomainObservedWakeup(entry);
  // Nothing to run means that this thread waits for its turn; another entry takes over by a swap;
  // the own entry simply goes on.
  if (next == nullptr) {
    Block(entry, absl::InfiniteFuture());
  } else if (next != entry) {
    Swap(entry, next, absl::InfiniteFuture());
  }
  errno = saved_errno;
}

// ---------------------------------------------------------------------------
// Downcalls

Schedulable* Downcalls::HierarchicalPostAndSchedule(Schedulable* entry) {
  ThreadState* state = State();
  state->flags |= kInScheduleNext;
  Schedulable* result = nullptr;
  for (Schedulable* e = entry; e != nullptr;) {
    // A count of -1 means not runnable. Only the step from -1 to 0 has to be told to the
    // scheduler; a further post, say from 0 to 1, is kept as pending.
    if (e->runnable_count.fetch_add(1, std::memory_order_acq_rel) != -1) {
      break;  // Already runnable: the post only counts.
    }
    if (e->scheduler == nullptr) {
      // A root slot has become runnable, so the choice of what runs is made now.
      result = ScheduleNext(e, false);
      break;
    }
    // The scheduler names the entry to post next, or null when the climb ends here.
    e = e->scheduler->Post(e);
  }
  return LeaveScheduleNext(state, result);
}

void Downcalls::Post(Schedulable* entry) {
  if (Schedulable* next = HierarchicalPostAndSchedule(entry)) {
    next->domain()->Wake(next);
  }
}

// Finds what runs after `entry`. A slot is filled from its scheduler; any other entry is first
// detached from the slot it ran in and offered back as `previous`. Null means that there is
// nothing to run.
Schedulable* Downcalls::ScheduleNext(Schedulable* entry, bool still_runnable) {
  ThreadState* state = State();
  state->flags |= kInScheduleNext;
  Schedulable* current;
  Schedulable* previous;
  if (entry->type == Schedulable::kSlot) {
    current = entry;
    previous = nullptr;
  } else {
    current = entry->link;
    previous = entry;
    entry->link = nullptr;
  }
  if (current == nullptr) return LeaveScheduleNext(state, nullptr);

  Domain* domain = current->managed->domain();
  // Each request is used up by one step below the root. That step unwinds the whole chain and
  // starts again from the slot returned, so that the upper schedulers choose anew.
  if (current->managed->depth() > 0 && domain->TakeScheduleFromRootRequest()) {
    // The link was cleared above, but the unwinding starts from it.
    if (previous != nullptr) previous->link = current;
    Schedulable* from = HierarchicalStopRunning(
        previous != nullptr ? previous : current, still_runnable, 0);
    if (from == nullptr) return LeaveScheduleNext(state, nullptr);
    current = from;
    previous = nullptr;
    still_runnable = false;
  }

  Schedulable* result = nullptr;
  for (;;) {
    bool previous_runnable = false;
    if (previous != nullptr) {
      // The caller's flag goes first: while it is set, no pending post is consumed.
      previous_runnable = still_runnable || ConsumePost(previous);
    }
    // The flag speaks only for the entry that was passed in; slots met on the way up are judged by
    // their counts.
    still_runnable = false;
    Schedulable* picked =
        current->managed->PickNext(current, previous, previous_runnable);
    if (picked != nullptr) {
      // Records the way back up, and for a slot the descent goes on in the scheduler it manages.
      picked->link = current;
      if (picked->type == Schedulable::kSlot) {
        current = picked;
        previous = nullptr;
        continue;
      }
      result = picked;
      break;
    }
    // This scheduler has nothing, so its slot is handed back to the parent, which may pick
    // another. A post that came meanwhile is still in the count and makes the slot runnable there.
    if (current->scheduler != nullptr && current->link != nullptr) {
      Schedulable* up = current->link;
      current->link = nullptr;
      previous = current;
      current = up;
      continue;
    }
    // At the root: try again while posts are pending.
    if (ConsumePost(current)) {
      previous = nullptr;
      continue;
    }
    break;
  }
  return LeaveScheduleNext(state, result);
}

// Unwinds the link chain upwards, telling each scheduler that its child stopped and whether that
// child can still run. Returns the first slot at or above `depth` that stays runnable, the root
// slot at the latest, or null.
Schedulable* Downcalls::HierarchicalStopRunning(Schedulable* entry,
                                                bool still_runnable,
                                                int depth) {
  Schedulable* slot = entry->link;
  entry->link = nullptr;
  Schedulable* child = entry;
  bool child_runnable = still_runnable;
  while (slot != nullptr) {
    Schedulable* up = slot->link;
    slot->link = nullptr;
    slot->runnable_count.fetch_sub(1, std::memory_order_acq_rel);
    const bool stays = slot->managed->StopRunning(slot, child, child_runnable);
    // The post taken before the call is put back if the scheduler says that the slot still has
    // work.
    if (stays) slot->runnable_count.fetch_add(1, std::memory_order_acq_rel);
    if (up == nullptr) return stays ? slot : nullptr;
    if (stays && slot->managed->depth() <= depth) return slot;
    child = slot;
    child_runnable = stays;
    slot = up;
  }
  return nullptr;
}

void Downcalls::UserSchedule(bool still_runnable, absl::Time deadline) {
  // This thread may be about to wait, and a candidate that was held back would wait with it.
  DomainThreadDonator::AbortPendingDonations();
  Schedulable* self = Domain::CurrentThreadSchedulable();
  if (self == nullptr) return;
  Domain* domain = self->domain();
  Schedulable* next = ScheduleNext(self, still_runnable);
  // The own entry was picked again, so no switch is needed.
  if (next == self) return;
  if (next != nullptr) {
    domain->Swap(self, next, deadline);
  } else {
    domain->Block(self, deadline);
  }
}

void Downcalls::RunWhenSchedulingAllowed(void (*function)(void*),
                                         void* argument) {
  ThreadState* state = StateNoAlloc();
  // Runs at once outside a scheduling step; inside one, LeaveScheduleNext runs it at the end.
  if (state == nullptr || (state->flags & kInScheduleNext) == 0) {
    function(argument);
    return;
  }
  state->flags |= kFunctionsQueued;
  state->queued.emplace_back(function, argument);
}

Schedulable* Downcalls::DomainObservedBlocking(Schedulable* entry) {
  // Overwrites the count with the blocked mark, which DomainObservedWakeup checks for.
  entry->runnable_count.store(kBlockedCount, std::memory_order_release);
  return ScheduleNext(entry, false);
}

Schedulable* Downcalls::DomainObservedWakeup(Schedulable* woken) {
  CHECK(woken->runnable_count.load(std::memory_order_relaxed) <
        kSynchronizeBlockMinCount)
      << "unmatched DomainObservedWakeup()";
  // Back to -1, whatever was added while blocked, so that the post below counts as the first and
  // reaches the scheduler.
  woken->runnable_count.store(-1, std::memory_order_release);
  return HierarchicalPostAndSchedule(woken);
}

Schedulable* Downcalls::DomainObservedTimeout(Schedulable* entry) {
  return DomainObservedWakeup(entry);
}

// ---------------------------------------------------------------------------
// Donation

void DomainThreadDonator::StartRegion() {
  ThreadState* state = State();
  CandidateWord donation_candidate{&state->donation_candidate};
  // Fails for a region that is already open as well as for a leftover candidate, so regions do not
  // nest.
  CHECK(donation_candidate.get() == nullptr);
  state->donation_candidate = kRegionOpen;
}

// The first entry accepted in a region is the only one. True means that it has not been posted
// yet: FinishRegion or AbortPendingDonations does that. On false the entry stays with the caller.
bool DomainThreadDonator::ConsiderDonatingTo(Schedulable* entry) {
  ThreadState* state = StateNoAlloc();
  if (state == nullptr || state->donation_candidate != kRegionOpen) {
    return false;
  }
  Domain* domain = Domain::CurrentDomain();
  if (domain == nullptr || entry->domain() != domain) return false;
  state->donation_candidate = reinterpret_cast<uintptr_t>(entry);
  return true;
}

bool DomainThreadDonator::HaveCandidate() {
  ThreadState* state = StateNoAlloc();
  return state != nullptr && state->donation_candidate > kRegionOpen;
}

void DomainThreadDonator::FinishRegion() {
  ThreadState* state = StateNoAlloc();
  if (state == nullptr) return;
  const uintptr_t word = state->donation_candidate;
  // Closed before anything is posted or run, so a donated function may open a region of its own.
  state->donation_candidate = kNoRegion;
  if (word <= kRegionOpen) return;
  auto* candidate = reinterpret_cast<Schedulable*>(word);
  Schedulable* self = Domain::CurrentThreadSchedulable();
  if (self == nullptr) {
    Downcalls::Post(candidate);
    return;
  }
  Domain* domain = self->domain();
  // Post the candidate and let the own entry wait: the candidate may be
  // what runs next.
  Schedulable* posted = Downcalls::HierarchicalPostAndSchedule(candidate);
  Schedulable* next = Downcalls::DomainObservedBlocking(self);
  // The post may have picked an entry for another slot; it is woken here unless the next step
  // chose the same one.
  if (posted != nullptr && posted != next) domain->Wake(posted);
  if (next == candidate) {
    void (*function)(void*) = nullptr;
    void* argument = nullptr;
    if (domain->Donate(candidate, &function, &argument)) {
      // The function runs on this thread, but must see the candidate as the current entry.
      Domain::SetCurrentThreadSchedulable(candidate);
      function(argument);
      Downcalls::DomainObservedBlocking(candidate);
      DeleteSchedulable(candidate);
      Domain::SetCurrentThreadSchedulable(self);
      next = nullptr;
    }
  }
  if (next != nullptr && next != self) domain->Wake(next);
  // The own entry runs again, swaps to another, or waits.
  Schedulable* resumed = Downcalls::DomainObservedWakeup(self);
  // Null means that the schedulers gave the turn to others, and this thread waits until it is
  // resumed.
  if (resumed == nullptr) {
    domain->Block(self, absl::InfiniteFuture());
  } else if (resumed != self) {
    domain->Swap(self, resumed, absl::InfiniteFuture());
  }
}

void DomainThreadDonator::AbortPendingDonations() {
  ThreadState* state = StateNoAlloc();
  if (state == nullptr || state->donation_candidate <= kRegionOpen) return;
  auto* candidate = reinterpret_cast<Schedulable*>(state->donation_candidate);
  // The region stays open and can take another candidate.
  state->donation_candidate = kRegionOpen;
  Downcalls::Post(candidate);
}

}  // namespace scheduling
}  // namespace base

using base::scheduling::Domain;
using base::scheduling::Schedulable;

extern "C" {

void __zandro_potentially_blocking_region_begin() {
  base::scheduling::ThreadState* state = base::scheduling::StateNoAlloc();
  if (state == nullptr) return;
  Schedulable* entry = Domain::CurrentThreadSchedulable();
  // Returns before counting, so a thread without an entry keeps depth 0 and the matching end does
  // nothing.
  if (entry == nullptr) return;
  if (++state->region_depth == 1) {
    state->region_started = true;
    entry->domain()->DomainStartPotentiallyBlockingRegion(entry);
  }
}

void __zandro_potentially_blocking_region_end() {
  base::scheduling::ThreadState* state = base::scheduling::StateNoAlloc();
  if (state == nullptr || state->region_depth == 0) return;
  // With two nested regions the inner end lowers the depth from 2 to 1 and stops; only the outer
  // one tells the domain.
  if (--state->region_depth == 0 && state->region_started) {
    state->region_started = false;
    Schedulable* entry = Domain::CurrentThreadSchedulable();
    if (entry != nullptr) {
      const int saved_errno = errno;
      entry->domain()->DomainFinishPotentiallyBlockingRegion(entry);
      errno = saved_errno;
    }
  }
}

bool __zandro_disable_rescheduling() { return false; }

void __zandro_enable_rescheduling() {}

}  // extern "C"
