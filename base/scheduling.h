// Cooperative scheduling of threads inside the process.
//
// A Domain owns a tree of Schedulers whose leaves are Schedulable entries
// standing for threads. When a thread blocks, yields or wakes another, the
// downcalls walk the tree to decide which entry runs next and ask the domain
// to switch threads. Concrete domains and schedulers (picking policies, the
// actual thread switching) belong to an embedding process; none is created
// here. The hooks at the end are how mutexes announce potentially blocking
// regions.
#ifndef BASE_SCHEDULING_H_
#define BASE_SCHEDULING_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "absl/time/time.h"

namespace base {
namespace scheduling {

class Domain;
class Scheduler;

// A runnable count below this marks an entry blocked in the kernel.
inline constexpr int32_t kSynchronizeBlockMinCount = -0x40000000;
// The count of an entry that blocks in the kernel (0x80000001).
inline constexpr int32_t kBlockedCount = INT32_MIN + 1;

struct alignas(64) Schedulable {
  enum Type : int32_t {
    kSlot = 1,    // manages a child scheduler
    kThread = 2,  // a leaf standing for a thread
  };

  Type type;
  // -1 idle; each post adds 1, and the post that lifts it from -1 makes the
  // entry runnable.
  std::atomic<int32_t> runnable_count{-1};
  // The scheduler that manages this entry (null for a root slot).
  Scheduler* scheduler = nullptr;
  // While running: the slot above whose scheduler picked this entry.
  Schedulable* link = nullptr;
  // For a slot: the scheduler it manages.
  Scheduler* managed = nullptr;
  intptr_t reserved = 0;

  Scheduler* managed_scheduler() const { return managed; }
  // The domain the entry belongs to.
  Domain* domain() const;
};
static_assert(sizeof(Schedulable) == 64, "one cache line per entry");

class Scheduler {
 public:
  // A root scheduler; registers itself as `domain`'s root.
  explicit Scheduler(Domain* domain);
  // A child of `parent` with at most the parent's number of slots.
  Scheduler(Scheduler* parent, int slots);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // A new entry of this scheduler; each entry holds a reference to it.
  virtual Schedulable* NewManagedSchedulable(Schedulable::Type type);
  virtual ~Scheduler();
  // `entry` became runnable; returns the entry to post further up, or null.
  virtual Schedulable* Post(Schedulable* entry) = 0;
  // From `slot`, with the previous entry and whether it is still runnable:
  // the entry to run next, or null.
  virtual Schedulable* PickNext(Schedulable* slot, Schedulable* previous,
                                bool previous_runnable) = 0;
  // `child` of `slot` stops running; returns whether `slot` stays runnable.
  virtual bool StopRunning(Schedulable* slot, Schedulable* child,
                           bool child_runnable) = 0;
  virtual int Reserved() { return 0; }
  // Frees `entry` and drops its reference.
  virtual void DeleteManagedSchedulable(Schedulable* entry);
  virtual void NotifyOrphaned() {}

  Domain* domain() const { return domain_; }
  Scheduler* parent() const { return parent_; }
  int depth() const { return depth_; }
  int num_slots() const { return num_slots_; }
  bool orphaned() const { return orphaned_; }

  void Ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // At zero the scheduler is deleted once scheduling allows it.
  void Unref();
  // Marks the scheduler orphaned, tells it, and drops a reference.
  void Orphan();

  // A slot of the parent scheduler (a parentless one for the root) that
  // manages this scheduler.
  Schedulable* NewManagingSlot();
  void DeleteManagingSlot(Schedulable* slot);
  // Posts another slot that manages this scheduler.
  void ScheduleAdditionalSlot(Schedulable& slot);

 private:
  void Release();

  Domain* domain_;
  Scheduler* parent_;
  int depth_;
  int num_slots_;
  std::atomic<int32_t> refs_{1};
  bool orphaned_ = false;
};

class Domain {
 public:
  Domain(const std::string& name, int slots);
  Domain(const Domain&) = delete;
  Domain& operator=(const Domain&) = delete;
  virtual ~Domain();

  // Makes `entry` run on some thread.
  virtual void Wake(Schedulable* entry) = 0;
  // The current entry `self` waits until woken or until `deadline`.
  virtual void Block(Schedulable* self, absl::Time deadline) = 0;
  // Switches from the current entry `self` to `next`.
  virtual void Swap(Schedulable* self, Schedulable* next,
                    absl::Time deadline) = 0;
  // The current thread's entry enters a potentially blocking region: it
  // counts as blocked and whatever is to run next is woken.
  virtual void DomainStartPotentiallyBlockingRegion(Schedulable* entry);
  // ... and leaves it: it runs again, or blocks, or swaps to another entry.
  virtual void DomainFinishPotentiallyBlockingRegion(Schedulable* entry);
  // May the current thread run `candidate` directly? If so, sets the
  // function (and argument) that runs it here.
  virtual bool Donate(Schedulable* candidate, void (**function)(void*),
                      void** argument) = 0;

  const std::string& name() const { return name_; }
  int num_slots() const { return num_slots_; }
  Scheduler* root_scheduler() const { return root_scheduler_; }
  void set_root_scheduler(Scheduler* root);

  // Enters the list of domains; call once the domain is fully built.
  void MarkFullyConstructed();
  // Calls `function` for every listed domain (under the list's mutex).
  static void Iterate(const std::function<void(Domain*)>& function);
  // Asks the next scheduling step to start again from the root.
  void ScheduleNextFromRoot() {
    schedule_from_root_.fetch_add(1, std::memory_order_relaxed);
  }
  // Takes one pending request, if any.
  bool TakeScheduleFromRootRequest();

  static Schedulable* CurrentThreadSchedulable();
  static void SetCurrentThreadSchedulable(Schedulable* entry);
  // The domain of the current thread's entry, or null.
  static Domain* CurrentDomain();

 private:
  std::string name_;
  int num_slots_;
  std::atomic<int32_t> schedule_from_root_{0};
  Scheduler* root_scheduler_ = nullptr;
  bool listed_ = false;
};

// A parentless slot managing the root `scheduler`.
Schedulable* NewRootSchedulable(Scheduler* scheduler);
// Through its scheduler, or plain deletion for a parentless entry.
void DeleteSchedulable(Schedulable* entry);

class Downcalls {
 public:
  // Picks what runs after `entry` (a slot to start from, or a running leaf
  // that stops; `still_runnable` says whether it may run again).
  static Schedulable* ScheduleNext(Schedulable* entry, bool still_runnable);
  // Posts `entry` and wakes what is to run, if anything.
  static void Post(Schedulable* entry);
  // Posts `entry` up the tree; returns what is to run, or null.
  static Schedulable* HierarchicalPostAndSchedule(Schedulable* entry);
  // Stops `entry` and the slots above it, up to a slot that stays runnable
  // at a scheduler depth of at most `depth`; returns that slot or null.
  static Schedulable* HierarchicalStopRunning(Schedulable* entry,
                                              bool still_runnable, int depth);
  // The current thread yields (or waits, when not `still_runnable`).
  static void UserSchedule(bool still_runnable, absl::Time deadline);
  // Runs `function(argument)` now, or at the end of the current scheduling
  // step when called inside one.
  static void RunWhenSchedulingAllowed(void (*function)(void*),
                                       void* argument);
  // `entry` blocks in the kernel; returns what is to run instead.
  static Schedulable* DomainObservedBlocking(Schedulable* entry);
  // A blocked `entry` was woken (fatal unless it was marked blocked);
  // returns what is to run.
  static Schedulable* DomainObservedWakeup(Schedulable* entry);
  static Schedulable* DomainObservedTimeout(Schedulable* entry);
};

// Lets a thread that is about to wait hand its processor directly to the
// entry it is waking.
class DomainThreadDonator {
 public:
  static void StartRegion();
  // Records `entry` as the candidate when a region is open without one and
  // the entry belongs to the current thread's domain.
  static bool ConsiderDonatingTo(Schedulable* entry);
  static bool HaveCandidate();
  // Closes the region and attempts the donation to the candidate.
  static void FinishRegion();
  // Posts a recorded candidate instead of donating to it.
  static void AbortPendingDonations();
};

}  // namespace scheduling
}  // namespace base

extern "C" {
void __zandro_potentially_blocking_region_begin();
void __zandro_potentially_blocking_region_end();
// Whether rescheduling could be disabled: always false here.
bool __zandro_disable_rescheduling();
void __zandro_enable_rescheduling();
}

#endif  // BASE_SCHEDULING_H_
