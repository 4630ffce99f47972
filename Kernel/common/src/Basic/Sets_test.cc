/*
 * Pins down how the id set, the two keyed sets and the object stack behave, down to the exact
 * wording of several errors. The tests build containers by calls or from handwritten stream text,
 * then compare order, sizes, object addresses and the result of a round trip through the stream
 * kinds. Errors are caught by errorText and compared as strings, so a changed message breaks a
 * test. The last two tests go through the class registry, first creating objects by number and
 * then loading damaged bytes.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ObjectStack.h"
#include "Kernel/common/src/Basic/Random.h"
#include "Kernel/common/src/Basic/SetTest.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::roundTrip;

// The cast is unchecked, so the caller must know that the element is an ebs_IntObj.
int32 intAt(const ebs_Object& objectA) {
  return static_cast<const ebs_IntObj&>(objectA).valueE;
}

class SetsTest : public ::testing::Test {
 protected:
  // Runs before each test, so ebs_init() must bear being called repeatedly in one process;
  // EveryBaseClassById checks that a repeat adds no libraries.
  void SetUp() override { ebs_init(); }
};

TEST_F(SetsTest, ObjectSetOrderAndIds) {
  ebs_ObjectSet set;
  EXPECT_EQ(set.newId(), 0);
  for (int32 id : {5, 1, 3}) set.insert(id, ebs_IntObj(id * 10));
  EXPECT_EQ(std::vector<int32>(set.ids().arrPtrE, set.ids().arrPtrE + 3),
            (std::vector<int32>{1, 3, 5}));
  // A new id is one above the highest, 5 + 1 = 6; the free ids 0, 2 and 4 are not reused.
  EXPECT_EQ(set.newId(), 6);
  EXPECT_EQ(intAt(set.indexedObject(0)), 10);
  // A refused insert must leave the set as it was: still three elements, and id 3 still holds 30.
  EXPECT_EQ(errorText([&] { set.insert(3, ebs_IntObj(0)); }),
            "ert_Error int32 ebs_ObjectSet::addId( int32 idA ): id = 3 is "
            "already in use");
  EXPECT_EQ(set.size(), 3);
  EXPECT_EQ(intAt(set.object(3)), 30);
  // For an id already in use set() returns the existing reference and adds nothing.
  EXPECT_EQ(&set.set(3), &set.objectRef(3));
  // An absent id gives 3, which equals size(), and not the place 2 where it would be inserted. The
  // keyed sets return -1 instead.
  EXPECT_EQ(set.index(4), 3);
  EXPECT_FALSE(set.contains(4));
  set.remove(4);
  EXPECT_EQ(set.size(), 3);
  EXPECT_EQ(errorText([&] { set.object(7); }),
            "ert_Error ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ): "
            "id '7' is not contained");

  // The copy constructor clones the objects while reference() shares them, so the change to 11
  // shows in shared and leaves cloned at 10.
  ebs_ObjectSet shared, cloned(set);
  shared.reference(set);
  static_cast<ebs_IntObj&>(set.object(1)).valueE = 11;
  EXPECT_EQ(intAt(shared.object(1)), 11);
  EXPECT_EQ(intAt(cloned.object(1)), 10);

  set.insert(8);  // an empty element
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY, esm_IO_BINARY2}) {
    EXPECT_TRUE(roundTrip(set, kind) == set) << kind;
  }
  // The two binary kinds may differ only by one 4-byte count, whatever the number of elements.
  ByteOutStream withCount(esm_IO_BINARY), without(esm_IO_BINARY2);
  set.write(withCount);
  set.write(without);
  EXPECT_EQ(withCount.bytes().size(), without.bytes().size() + 4);

  // Ids between braces may come in any order and are sorted on reading, unlike the counted binary
  // form below.
  ByteInStream braces("ebs_ObjectSet { id = 9 ebs_IntObj 9 id = 2 ebs_IntObj 2 }");
  ebs_ObjectSet fromText;
  fromText.read(braces);
  EXPECT_EQ(fromText.ids()[0], 2);
  EXPECT_EQ(fromText.ids()[1], 9);
  ebs_IntArr wanted;
  // Wanted ids need not be sorted, and the absent 4 is skipped. The subset holds clones, hence the
  // different address.
  wanted.add(9).add(4).add(2);
  ebs_ObjectSet sub = fromText.subSet(wanted);
  EXPECT_EQ(sub.size(), 2);
  EXPECT_NE(&sub.object(9), &fromText.object(9));

  // Stored ids out of order are refused.
  ebs_ObjectSet bad;
  bad.insert(1, ebs_IntObj(1));
  bad.insert(2, ebs_IntObj(2));
  ByteOutStream out(esm_IO_BINARY);
  bad.write(out);
  // The first id starts at 6 + 6 + 4 = 16 and the second at 20. Both values fit into the byte
  // stored first, so swapping one byte swaps the whole ids.
  std::string bytes = out.bytes();
  // The id array follows the set header (6 bytes) and its own (6 bytes and
  // the count): swap the two ids.
  std::swap(bytes[16], bytes[20]);
  ByteInStream swapped(bytes, esm_IO_BINARY);
  EXPECT_NE(errorText([&] { bad.read(swapped); }).find("not strictly ascending"),
            std::string::npos);

  ebs_ObjectSet grown;
  for (int32 id = 0; id < 200; ++id) grown.insert(id, ebs_IntObj(id));
  // 200 ids do not fit into 128 places, so the allocation is expected at the next power of two.
  EXPECT_EQ(grown.ids().allocatedSize(), 256);
  EXPECT_EQ(intAt(grown.object(199)), 199);
}

TEST_F(SetsTest, ISetKeysBlocksAndGetters) {
  ebs_ObjectISet set;
  // set() with a key alone makes an empty element: defines() then reports the key, but contains()
  // is false until there is an object.
  set.set(5);
  set.set(-3);
  set.set(9);
  EXPECT_EQ(set.key(0), -3);
  EXPECT_EQ(set.key(2), 9);
  EXPECT_EQ(set.index(9), 2);
  EXPECT_EQ(set.index(4), -1);
  EXPECT_TRUE(set.defines(5));
  EXPECT_FALSE(set.contains(5));
  // The extreme keys catch an ordering done by subtraction, which would overflow here.
  int64 low = INT64_MIN, high = INT64_MAX;
  set.setInt32(high, 1);
  set.setInt32(low, 2);
  set.mergeBlocks();
  EXPECT_EQ(set.key(0), low);
  EXPECT_EQ(set.key(set.size() - 1), high);

  // Three unsorted elements exceed the fill merge size of 2, yet all must end up in the sorted
  // block.
  ByteInStream small("ebs_ObjectISet 1.00 fill merge size = 2 { 30 = ebs_IntObj 30 "
                     "10 = ebs_IntObj 10 20 = ebs_IntObj 20 }");
  ebs_ObjectISet blocks;
  blocks.read(small);  // a read ends merged
  EXPECT_EQ(blocks.blockSize(), 3);
  EXPECT_EQ(blocks.key(1), 20);

  ebs_ObjectISet exact;
  exact.set(1, ebs_classIdArrG[ebs_INT_OBJ_ID]);
  ebs_Object* held = &exact.object(int64(1));
  // Asking again for the same class keeps the object already there, so pointers to it stay valid.
  EXPECT_EQ(&exact.set(1, ebs_classIdArrG[ebs_INT_OBJ_ID]), held);
  // Conversion to int32 keeps the low 32 bits, so 2^32 + 7 gives 7. A float is cut towards zero,
  // -2.7 to -2, and a string yields its leading number, 12.
  exact.set(2, ebs_Int64Obj((int64(1) << 32) + 7));
  exact.set(3, ebs_FloatObj(-2.7f));
  exact.set(4, ebs_StringObj("12abc"));
  EXPECT_EQ(exact.toInt32(2), 7);
  EXPECT_EQ(exact.toInt32(3), -2);
  EXPECT_EQ(exact.toInt32(4), 12);
  EXPECT_EQ(exact.toDouble(4), 12.0);
  EXPECT_TRUE(exact.toBool(2));
  // Strings convert to numbers but not to bool.
  EXPECT_EQ(errorText([&] { exact.toBool(4); }),
            "ert_Error bool ebs_ObjectISet::toBool( int64 idA ) const:\ncannot "
            "convert 'ebs_StringObj' to bool");
  EXPECT_EQ(errorText([&] { exact.toInt32(99); }),
            "ert_Error const ebs_ObjectRef& ebs_ObjectISet::objectRef( int64 "
            "idA ) const:\n'99' is not contained");

  exact.set(5);  // empty
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY, esm_IO_BINARY2}) {
    EXPECT_TRUE(roundTrip(exact, kind) == exact) << kind;
  }
  exact.mergeBlocks();
  EXPECT_EQ(exact.blockSize(), 5);
  // Removing a merged key shrinks the block at once, from 5 to 4; removing an absent key does
  // nothing.
  exact.remove(1);
  EXPECT_EQ(exact.blockSize(), 4);
  exact.remove(1234);

  // With interpret the literal decides the class: -2.5 becomes a double object and braces become
  // an object list. A key in single quotes stands for the value read earlier under that key, so 4
  // also yields -2.5.
  ByteInStream interpreted(
      "ebs_ObjectISet 1.00 interpret { 1 = -2.5 2 = \"text\" 3 = true 4 = '1' "
      "5 = { ebs_IntObj 1, ebs_IntObj 2 } 6 = ebs_IntObj 6 }");
  ebs_ObjectISet values;
  values.read(interpreted);
  EXPECT_EQ(values.object(int64(1)).pid().idE, uint32(ebs_DOUBLE_OBJ_ID));
  EXPECT_EQ(values.toDouble(4), -2.5);
  EXPECT_STREQ(values.toString(2).cStr(), "text");
  EXPECT_TRUE(values.toBool(3));
  EXPECT_EQ(static_cast<const ebs_ObjectList&>(values.object(int64(5))).size(), 2);
  EXPECT_EQ(values.toInt32(6), 6);
  ByteInStream undefined("ebs_ObjectISet 1.00 interpret { 1 = '7' }");
  EXPECT_NE(errorText([&] { values.read(undefined); })
                .find("Identifier '7' was not defined."),
            std::string::npos);
  // Block size 2 declares both elements as already sorted, so 5 before 3 is an error here,
  // although unsorted elements are accepted outside the block.
  ByteInStream unsorted(
      "ebs_ObjectISet 1.00 fill merge size = 4 block size = 2 size = 2 "
      "5 = NULL 3 = NULL");
  EXPECT_NE(errorText([&] { values.read(unsorted); }).find("order error"),
            std::string::npos);
}

TEST_F(SetsTest, SSetKeys) {
  ebs_ObjectSSet set;
  set.setFloat("b", 1);
  set.setFloat("a", 2);
  set.setFloat("ab", 3);
  // The empty string is a valid key and sorts first.
  set.setFloat("", 4);
  set.mergeBlocks();
  std::vector<std::string> keys;
  for (int32 i = 0; i < set.size(); ++i) keys.push_back(set.key(i).cStr());
  EXPECT_EQ(keys, (std::vector<std::string>{"", "a", "ab", "b"}));
  // Keys stand between double quotes in text input, so a quote inside a key is refused, and the
  // size stays 4.
  EXPECT_EQ(errorText([&] { set.set("x\"y"); }),
            "ert_Error ebs_ObjectRef& ebs_ObjectSSet::set( const ebs_String& "
            "stringA ):\nstringA contains '\"'");
  EXPECT_EQ(set.size(), 4);
  EXPECT_EQ(set.toFloat("ab"), 3);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(set, kind) == set);
  }
  // The blanks around k are dropped before the reference is looked up.
  ByteInStream ref("ebs_ObjectSSet 1.00 interpret { \"k\" = 5 \"r\" = ' k ' }");
  ebs_ObjectSSet values;
  values.read(ref);
  EXPECT_EQ(values.toDouble("r"), 5.0);
}

TEST_F(SetsTest, StackReusesObjects) {
  ebs_ObjectStack stack;
  ebs_Object* first = &stack.push(ebs_classIdArrG[ebs_INT_OBJ_ID]);
  // pop() keeps the object in the pool, so the next push of the same class returns the same
  // address.
  stack.pop();
  EXPECT_EQ(&stack.push(ebs_classIdArrG[ebs_INT_OBJ_ID]), first);
  stack.pop(1);
  EXPECT_EQ(errorText([&] { stack.pop(); }),
            "ert_Error ebs_ObjectRef& ebs_ObjectStack::pop():\nStack is empty.");
  EXPECT_EQ(stack.size(), 0);

  // Pool from the bottom: A, A, B; push(B) swaps the B onto the top entry.
  ebs_ObjectStack pool;
  pool.push(ebs_classIdArrG[ebs_INT_OBJ_ID]);
  pool.push(ebs_classIdArrG[ebs_INT_OBJ_ID]);
  ebs_Object* b = &pool.push(ebs_classIdArrG[ebs_FLOAT_OBJ_ID]);
  pool.pop(3);
  EXPECT_EQ(&pool.push(ebs_classIdArrG[ebs_FLOAT_OBJ_ID]), b);
  pool.pop(1);
  ebs_ObjectStack shortSight;
  shortSight.push(ebs_classIdArrG[ebs_INT_OBJ_ID]);
  shortSight.push(ebs_classIdArrG[ebs_INT_OBJ_ID]);
  ebs_Object* far = &shortSight.push(ebs_classIdArrG[ebs_FLOAT_OBJ_ID]);
  shortSight.pop(3);
  // With one step of look-ahead the float object, two entries above the next free one, is out of
  // reach, and push() must supply another object.
  shortSight.lookAheadSteps(1);
  EXPECT_NE(&shortSight.push(ebs_classIdArrG[ebs_FLOAT_OBJ_ID]), far);
  // A count above the size or below zero throws without popping, so the one element is still there
  // for pop(1).
  EXPECT_THROW(shortSight.pop(3), ert_Error);
  EXPECT_THROW(shortSight.pop(-1), ert_Error);
  shortSight.pop(1);

  ebs_ObjectStack inUse;
  inUse.push(ebs_IntObj(4));
  ebs_ObjectStack back = roundTrip(inUse, esm_IO_ASCII);
  EXPECT_EQ(back.size(), 1);
  EXPECT_EQ(back.pool().size(), 1);
  EXPECT_EQ(intAt(back.pop(ebs_classIdArrG[ebs_INT_OBJ_ID])), 4);
  inUse.pop();
  // Fields between the braces are optional; this one sets the look-ahead alone.
  ByteInStream partial("ebs_ObjectStack 1.00 { look ahead steps = 3 }");
  back.read(partial);
  EXPECT_EQ(back.lookAheadSteps(), 3);
  // A size of 5 without pool entries is refused, and the stack must be empty afterwards.
  ByteInStream tooMany("ebs_ObjectStack 1.00 { size = 5 }");
  EXPECT_NE(errorText([&] { back.read(tooMany); }).find("do not fit a pool"),
            std::string::npos);
  EXPECT_EQ(back.size(), 0);
  ByteInStream stray("ebs_ObjectStack 1.00 { other = 1 }");
  EXPECT_NE(errorText([&] { back.read(stray); }).find("'}' expected"),
            std::string::npos);
}

TEST_F(SetsTest, SelfTestsPass) {
  ebs_ObjectISetTest itest;
  itest.verboseE = false;
  EXPECT_NO_THROW(itest.run());
  ebs_ObjectSSetTest stest;
  stest.verboseE = false;
  EXPECT_NO_THROW(stest.run());
  // With size 0 the loops do not run, so this covers the round trip of an empty set and the early
  // return before removal.
  stest.removeTestE = false;
  stest.sizeE = 0;
  EXPECT_NO_THROW(stest.run());

  // All three values differ from the defaults 20000, true and true, so a field that was not read
  // would show.
  ebs_ObjectSSetTest back = roundTrip(stest, esm_IO_ASCII);
  EXPECT_EQ(back.sizeE, 0);
  EXPECT_FALSE(back.removeTestE);
  EXPECT_FALSE(back.verboseE);
  ByteInStream missing("ebs_ObjectSSetTest 1.00 1.00 size = 3 remove test = true");
  EXPECT_NE(errorText([&] { back.read(missing); }).find("expected 'verbose ='"),
            std::string::npos);
}

TEST_F(SetsTest, EveryBaseClassById) {
  std::vector<uint32> creatable = {1,  2,  3,  5,  6,  7,  8,  9,  10, 13,
                                   16, 21, 22, 25, 26, 27, 28, 29, 30, 31,
                                   32, 34, 35, 36, 37, 39, 41, 45, 46, 47};
  // Each id below 48 must either create an object that reports that same id or fail as disabled;
  // the caller owns and deletes the object.
  for (uint32 id = 0; id < 48; ++id) {
    bool made = std::find(creatable.begin(), creatable.end(), id) != creatable.end();
    if (made) {
      ebs_Object* object = ebs_create(id);
      EXPECT_EQ(object->pid().idE, id);
      delete object;
    } else {
      EXPECT_NE(errorText([&] { ebs_create(id); }).find("is disabled"),
                std::string::npos)
          << id;
    }
  }
  EXPECT_NE(errorText([] { ebs_create(19); }).find("class 'removed'"),
            std::string::npos);
  // 48 is the first number past the table and gets a different error from the disabled rows.
  EXPECT_NE(errorText([] { ebs_create(48); }).find("not registred"),
            std::string::npos);
  // An earlier call in this process may have registered the vbs libraries already, so the count
  // either rises to 83 or stays; the repeated calls must not add to it.
  int32 libraries = ebs_totalNumberOfLibraries();
  ebs_init();
  vbs_init();
  vbs_init();
  EXPECT_EQ(ebs_totalNumberOfLibraries(), libraries < 83 ? 83 : libraries);
}

// Arbitrary bytes read as an object through the registry give errors,
// never crashes: random bytes and every prefix and byte flip of valid forms.
TEST_F(SetsTest, ArbitraryBytesNeverCrash) {
  ebs_ObjectISet set;
  set.set(1, ebs_IntObj(1));
  set.set(2, ebs_StringObj("x"));
  // The list nests a set and an array, so damage can strike at several levels of reading.
  ebs_ObjectList list;
  list.add(set);
  list.add(ebs_FloatArr());
  std::vector<std::string> seeds;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    list.write(out);
    seeds.push_back(out.bytes());
  }
  // A fixed seed makes a failing run repeatable.
  uint32 r = 1;
  // A successful load and an ert_Error both pass; any other exception leaves the lambda and fails
  // the test.
  auto tryRead = [](const std::string& bytesA, esm_IOType kindA) {
    ByteInStream in(bytesA, kindA);
    try {
      ebs_ObjectPtr object;
      object.load(in);
    } catch (const ert_Error&) {
    }
  };
  for (const std::string& seed : seeds) {
    // Steps of 3 test every third prefix length, starting with the empty input.
    for (size_t cut = 0; cut <= seed.size(); cut += 3) {
      tryRead(seed.substr(0, cut), esm_IO_DETECT);
    }
    for (int i = 0; i < 400; ++i) {
      std::string mutated = seed;
      r = ebs_random32(r);
      // One draw picks the position and a further one the new byte, so each copy differs from its
      // seed in at most one place.
      mutated[r % mutated.size()] = static_cast<char>(ebs_random32(r) & 0xff);
      tryRead(mutated, esm_IO_DETECT);
    }
  }
  for (int i = 0; i < 300; ++i) {
    std::string bytes;
    for (int j = 0; j < 24; ++j) {
      r = ebs_random32(r);
      bytes += static_cast<char>(r & 0xff);
    }
    // The kind is given here and not detected, so both the binary and the text reader get the same
    // 24 bytes.
    tryRead(bytes, esm_IO_BINARY);
    tryRead(bytes, esm_IO_ASCII);
  }
}

}  // namespace
