/*
 * Checks the counts kept by ert_TmplPtr, using objects that record their own deletion. An object
 * starts with count 1, so a stack object stays above the deleting release while pointers come and
 * go. A heap object must first give up that initial count, through adopt or decRefCount, for its
 * last pointer to delete it.
 */
#include "Kernel/common/src/Runtime/TmplPtr.h"

#include "gtest/gtest.h"

namespace {

class Counted : public virtual ert_RefCounter {
 public:
  explicit Counted(int* deletionsA = nullptr) : deletionsE(deletionsA) {}
  ~Counted() override {
    if (deletionsE != nullptr) ++*deletionsE;
  }
  int value = 0;

 private:
  int* deletionsE;
};

TEST(TmplPtrTest, AttachingTheSameObjectTwiceKeepsTheCount) {
  Counted object;
  ert_TmplPtr<Counted> ptr(&object);
  EXPECT_EQ(object.refCount(), 2);
  ptr.ptr(&object);
  EXPECT_EQ(object.refCount(), 2);
  ptr = ptr;
  EXPECT_EQ(object.refCount(), 2);
}

TEST(TmplPtrTest, AdoptedHeapObjectDiesWithTheLastPointer) {
  int deletions = 0;
  ert_TmplPtr<Counted> first;
  first.adopt(new Counted(&deletions));
  EXPECT_EQ(first->refCount(), 1);
  {
    ert_TmplPtr<Counted> second(first);
    EXPECT_EQ(second->refCount(), 2);
    // Lowers the count from 2 to 1; the object dies when second leaves the block.
    first.free();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(deletions, 0);
    second->value = 5;
  }
  EXPECT_EQ(deletions, 1);
}

TEST(TmplPtrTest, ReplacingTheHeldObjectReleasesTheOldOne) {
  int deletions = 0;
  ert_TmplPtr<Counted> ptr;
  ptr.adopt(new Counted(&deletions));
  Counted* next = new Counted(&deletions);
  // Does by hand what adopt does: 1 becomes 0, and attaching makes it 1. Without it ptr(nullptr)
  // would leave the count at 1 and delete nothing.
  next->decRefCount();
  ptr.ptr(next);
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(ptr.ptr(), next);
  ptr.ptr(nullptr);
  EXPECT_EQ(deletions, 2);
}

TEST(TmplPtrTest, StackObjectOutlivesItsPointers) {
  int deletions = 0;
  Counted object(&deletions);
  {
    ert_TmplPtr<Counted> a(&object), b(a);
    EXPECT_EQ(object.refCount(), 3);
  }
  EXPECT_EQ(object.refCount(), 1);
  EXPECT_EQ(deletions, 0);
}

TEST(TmplPtrTest, CopyingAndAssigningObjectsLeavesCountsAlone) {
  Counted a;
  ert_TmplPtr<Counted> holder(&a);
  // The count belongs to the object, not its value: b starts at 1 although a stands at 2.
  Counted b(a);
  EXPECT_EQ(b.refCount(), 1);
  b = a;
  a = b;
  EXPECT_EQ(a.refCount(), 2);
  EXPECT_EQ(b.refCount(), 1);
}

}  // namespace
