/*
 * Exercises the scheduling downcalls, the donation bookkeeping and the blocking-region hooks
 * against a domain that merely records switch requests and a first-in, first-out scheduler. No
 * thread is really switched: a test posts entries, names the current one by hand, then reads the
 * recorded wakes and swaps, the queue and the entry's count. Posts climb from a scheduler through
 * managing_slot, so that field must be set before anything is posted. The current entry belongs to
 * the calling thread, so tests set it on a short-lived thread and clear it before that thread
 * ends, or set it inside a death test's child process.
 */
#include "base/scheduling.h"

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace scheduling {
namespace {

// Records the thread switches it is asked for.
class TestDomain : public Domain {
 public:
  TestDomain() : Domain("test", 4) {}
  void Wake(Schedulable* entry) override { woken.push_back(entry); }
  // Returns at once instead of waiting, so the test body carries on as if the switch had happened.
  void Block(Schedulable* self, absl::Time) override { blocked.push_back(self); }
  void Swap(Schedulable* self, Schedulable* next, absl::Time) override {
    swaps.emplace_back(self, next);
  }
  bool Donate(Schedulable*, void (**)(void*), void**) override { return false; }

  std::vector<Schedulable*> woken, blocked;
  std::vector<std::pair<Schedulable*, Schedulable*>> swaps;
};

// First in, first out over its runnable entries.
class FifoScheduler : public Scheduler {
 public:
  using Scheduler::Scheduler;
  ~FifoScheduler() override {
    if (deleted != nullptr) *deleted = true;
  }
  // Returning the managing slot makes the post climb one level: to the parent's slot for a child,
  // to the root slot for the root.
  Schedulable* Post(Schedulable* entry) override {
    queue.push_back(entry);
    return managing_slot;
  }
  // The previous entry is queued before the front is taken, so a lone yielding entry gets itself
  // back. With b queued and a yielding, the queue becomes [b, a], b is returned and [a] remains.
  Schedulable* PickNext(Schedulable*, Schedulable* previous,
                        bool previous_runnable) override {
    if (on_pick) on_pick();
    if (previous != nullptr && previous_runnable) queue.push_back(previous);
    if (queue.empty()) return nullptr;
    Schedulable* next = queue.front();
    queue.pop_front();
    return next;
  }
  // Requeuing comes before the emptiness test, so the slot stays runnable whenever the child does.
  bool StopRunning(Schedulable*, Schedulable* child,
                   bool child_runnable) override {
    if (child_runnable) queue.push_back(child);
    return !queue.empty();
  }

  std::deque<Schedulable*> queue;
  Schedulable* managing_slot = nullptr;
  std::function<void()> on_pick;
  bool* deleted = nullptr;
};

class SchedulingTest : public testing::Test {
 protected:
  SchedulingTest() : root_(new FifoScheduler(&domain_)) {
    root_slot_ = NewRootSchedulable(root_);
    root_->managing_slot = root_slot_;
  }
  // The slot goes first, while the scheduler it manages still exists; Unref() then gives up the
  // reference the scheduler was created with. Tests delete their own entries beforehand because
  // each holds a reference too.
  ~SchedulingTest() override {
    DeleteSchedulable(root_slot_);
    root_->Unref();
  }

  // Must stay declared before root_, whose initializer passes the domain's address to the
  // scheduler.
  TestDomain domain_;
  FifoScheduler* root_;
  Schedulable* root_slot_;
};

TEST_F(SchedulingTest, PostingARunnableEntryOnlyCounts) {
  Schedulable* a = root_->NewManagedSchedulable(Schedulable::kThread);
  EXPECT_EQ(a->runnable_count.load(), -1);
  Downcalls::Post(a);
  EXPECT_THAT(domain_.woken, testing::ElementsAre(a));
  EXPECT_EQ(a->link, root_slot_);
  EXPECT_EQ(a->runnable_count.load(), 0);

  // The count goes from 0 to 1. Only the step from -1 to 0 makes an entry runnable, so this post
  // neither wakes nor queues it.
  Downcalls::Post(a);
  EXPECT_THAT(domain_.woken, testing::ElementsAre(a));
  EXPECT_TRUE(root_->queue.empty());
  EXPECT_EQ(a->runnable_count.load(), 1);
  DeleteSchedulable(a);
}

TEST_F(SchedulingTest, YieldingSwapsToTheNextRunnableEntry) {
  Schedulable* a = root_->NewManagedSchedulable(Schedulable::kThread);
  Schedulable* b = root_->NewManagedSchedulable(Schedulable::kThread);
  std::thread([&] {
    Downcalls::Post(a);  // a runs on this thread.
    Domain::SetCurrentThreadSchedulable(a);
    EXPECT_EQ(Domain::CurrentDomain(), &domain_);
    // b becomes runnable while a runs: the root slot is busy, nothing woken.
    Downcalls::Post(b);
    EXPECT_THAT(domain_.woken, testing::ElementsAre(a));
    Downcalls::UserSchedule(/*still_runnable=*/true, absl::InfiniteFuture());
    ASSERT_EQ(domain_.swaps.size(), 1u);
    EXPECT_EQ(domain_.swaps[0].first, a);
    EXPECT_EQ(domain_.swaps[0].second, b);
    EXPECT_THAT(root_->queue, testing::ElementsAre(a));
    // b waits with nothing else queued but a.
    Domain::SetCurrentThreadSchedulable(b);
    // Since b is not runnable it is not queued again, which leaves a as the only choice.
    Downcalls::UserSchedule(/*still_runnable=*/false, absl::InfiniteFuture());
    EXPECT_EQ(domain_.swaps.back().second, a);
    Domain::SetCurrentThreadSchedulable(nullptr);
  }).join();
  DeleteSchedulable(a);
  DeleteSchedulable(b);
}

TEST_F(SchedulingTest, ASchedulerReleasedWhileSchedulingIsDeletedAfterwards) {
  bool deleted = false;
  auto* child = new FifoScheduler(root_, 2);
  child->deleted = &deleted;
  EXPECT_EQ(child->depth(), 1);
  // Starts out true so that the check below also fails if the hook never runs.
  bool deleted_inside = true;
  // Drops the last reference in the middle of a scheduling step. Clearing `child` keeps a later
  // pick from releasing it twice.
  root_->on_pick = [&] {
    if (child != nullptr) {
      child->Unref();
      child = nullptr;
      deleted_inside = deleted;
    }
  };
  Schedulable* a = root_->NewManagedSchedulable(Schedulable::kThread);
  Downcalls::Post(a);
  EXPECT_FALSE(deleted_inside);
  EXPECT_TRUE(deleted);
  // The hook captures locals of this test by reference, and root_ outlives them until the fixture
  // is torn down.
  root_->on_pick = nullptr;
  DeleteSchedulable(a);

  // Outside a scheduling step the function runs at once.
  bool ran = false;
  Downcalls::RunWhenSchedulingAllowed([](void* r) { *static_cast<bool*>(r) = true; },
                                      &ran);
  EXPECT_TRUE(ran);
}

TEST_F(SchedulingTest, BlockingAndWakingThroughChildSlots) {
  auto* child = new FifoScheduler(root_, 4);
  Schedulable* slot = child->NewManagingSlot();
  EXPECT_EQ(slot->scheduler, root_);
  child->managing_slot = slot;
  Schedulable* a = child->NewManagedSchedulable(Schedulable::kThread);
  // The post climbs from child to root_, and the picks come back down, linking a to slot and slot
  // to the root slot.
  Downcalls::Post(a);
  ASSERT_THAT(domain_.woken, testing::ElementsAre(a));
  EXPECT_EQ(a->link, slot);
  EXPECT_EQ(slot->link, root_slot_);

  // a blocks in the kernel: nothing else is runnable.
  EXPECT_EQ(Downcalls::DomainObservedBlocking(a), nullptr);
  EXPECT_LT(a->runnable_count.load(), kSynchronizeBlockMinCount);
  // Its wakeup makes it run again.
  EXPECT_EQ(Downcalls::DomainObservedWakeup(a), a);
  EXPECT_EQ(a->runnable_count.load(), 0);

  EXPECT_EQ(child->Reserved(), 0);
  DeleteSchedulable(a);
  child->DeleteManagingSlot(slot);
  bool deleted = false;
  child->deleted = &deleted;
  // Works as the last reference only because a, which held one on child, was deleted above.
  child->Orphan();  // The last reference: deleted at once.
  EXPECT_TRUE(deleted);
}

TEST_F(SchedulingTest, DomainListAndDonationBookkeeping) {
  domain_.MarkFullyConstructed();
  std::vector<std::string> names;
  Domain::Iterate([&names](Domain* d) { names.push_back(d->name()); });
  // The list is process-wide, so the test asks only that this domain is among its members.
  EXPECT_THAT(names, testing::Contains("test"));

  Schedulable* a = root_->NewManagedSchedulable(Schedulable::kThread);
  Schedulable* b = root_->NewManagedSchedulable(Schedulable::kThread);
  std::thread([&] {
    // No region open, no current domain: never a candidate.
    EXPECT_FALSE(DomainThreadDonator::ConsiderDonatingTo(b));
    // Keeps the root slot busy, so that the aborted candidate b ends up in the queue instead of
    // being woken.
    Downcalls::Post(a);
    Domain::SetCurrentThreadSchedulable(a);
    DomainThreadDonator::StartRegion();
    EXPECT_FALSE(DomainThreadDonator::HaveCandidate());
    EXPECT_TRUE(DomainThreadDonator::ConsiderDonatingTo(b));
    EXPECT_TRUE(DomainThreadDonator::HaveCandidate());
    EXPECT_FALSE(DomainThreadDonator::ConsiderDonatingTo(b));
    // Aborting posts the candidate (queued behind the running a).
    DomainThreadDonator::AbortPendingDonations();
    EXPECT_FALSE(DomainThreadDonator::HaveCandidate());
    EXPECT_THAT(root_->queue, testing::ElementsAre(b));
    DomainThreadDonator::FinishRegion();
    Domain::SetCurrentThreadSchedulable(nullptr);
  }).join();
  DeleteSchedulable(a);
  DeleteSchedulable(b);
}

TEST_F(SchedulingTest, HooksPassThreadsWithoutAnEntryThrough) {
  std::thread([] {
    __zandro_potentially_blocking_region_begin();
    __zandro_potentially_blocking_region_end();
    EXPECT_FALSE(__zandro_disable_rescheduling());
    __zandro_enable_rescheduling();
  }).join();
}

using SchedulingDeathTest = SchedulingTest;

// Each death statement runs in a child process, so its changes never reach this one: a is still
// idle and the root intact when a is deleted at the end.
TEST_F(SchedulingDeathTest, MisuseIsFatal) {
  Schedulable* a = root_->NewManagedSchedulable(Schedulable::kThread);
  EXPECT_DEATH(Downcalls::DomainObservedWakeup(a),
               "unmatched DomainObservedWakeup\\(\\)");
  EXPECT_DEATH(new FifoScheduler(&domain_), "domain already has a root scheduler");
  EXPECT_DEATH(new FifoScheduler(root_, 5),
               "parent->num_slots\\(\\) >= num_slots_");
  EXPECT_DEATH(root_->ScheduleAdditionalSlot(*a), "slot does not manage \\*this");
  EXPECT_DEATH(
      {
        DomainThreadDonator::StartRegion();
        DomainThreadDonator::StartRegion();
      },
      "donation_candidate.get\\(\\) == nullptr");
  // Without a way to disable rescheduling a blocking region cannot start.
  EXPECT_DEATH(
      {
        Downcalls::Post(a);
        Domain::SetCurrentThreadSchedulable(a);
        __zandro_potentially_blocking_region_begin();
      },
      "unexpected nested DisableRescheduling\\(\\) call");
  DeleteSchedulable(a);
}

}  // namespace
}  // namespace scheduling
}  // namespace base
