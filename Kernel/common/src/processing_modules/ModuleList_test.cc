/*
 * Drives a module list through small fake modules that leave their tag on the carrier, count their
 * calls and keep the carrier they worked on. The tests build a list, hand it a carrier with in()
 * and take the result with out(), then read the tags to learn which members ran, in what order and
 * on whose data. Others check copying and parent pointers, command routing, shared items and the
 * stored form, in both text and binary. Error texts are compared word for word in many places, so
 * rewording a message or changing a signature quoted in one breaks tests here.
 */
#include "Kernel/common/src/processing_modules/ModuleList.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::text;

// Start of the text of an ordinary error. Range errors begin with ert_RangeError instead, so their
// expected texts are spelled out in full.
const std::string kErr = "ert_Error ";

class ModuleListTest : public ::testing::Test {
 protected:
  // Runs before each test in the process, so e29_init() has to tolerate being called repeatedly.
  void SetUp() override { e29_init(); }

  // The tags of the members that ran on the carrier, in order.
  static std::vector<int32> trace(const epi_CommonDCR& carrierA) {
    // A carrier without the entry was touched by no tagging member, which counts as an empty trace
    // and not as an error. An entry of another class makes the reference cast below throw.
    if (!carrierA.contains(epi_USER2)) return {};
    const ebs_IntArr& arr =
        dynamic_cast<const ebs_IntArr&>(carrierA.object(epi_USER2));
    // Copies the tags out, so the vector stays valid after the carrier is gone.
    return std::vector<int32>(arr.arrPtrE, arr.arrPtrE + arr.size());
  }
  static const e29_FakeModule& fake(const epi_ModuleList& listA, int32 iA) {
    // The reference is to the list's own copy of the member, not to the object handed to add(). It
    // is valid only while that member lives, and the cast throws if the member is no fake module.
    return dynamic_cast<const e29_FakeModule&>(listA.module(iA));
  }
  // The list is returned by value. Its declared copy constructor suppresses an implicit move, so
  // the result is either built in place or deep-copied; callers should take references to members
  // only from the list they receive.
  static epi_ModuleList listOf(epi_ModuleListMode modeA,
                               std::initializer_list<e29_FakeModule> membersA) {
    epi_ModuleList list;
    list.modeE = modeA;
    for (const e29_FakeModule& m : membersA) list.add(m);
    return list;
  }
};

TEST_F(ModuleListTest, EmptyListPassesTheCarrierThrough) {
  epi_ModuleList list;
  EXPECT_EQ(list.dataFlowType(), epi_DATA_PROCESS);
  EXPECT_EQ(list.modeE, epi_SEQUENTIAL_PROCESSING);
  epi_CommonDCR input = e29_readyCarrier();
  list.in(input);
  EXPECT_TRUE(static_cast<bool>(list));
  epi_CommonDCR output = list.out();
  // Compares addresses, not contents: with no member to run, the output shares the very entries of
  // the input.
  EXPECT_EQ(&output.entries(), &input.entries());
  EXPECT_TRUE(output.ready());
  // Taking the result with out() uses it up, so the list no longer reports one.
  EXPECT_FALSE(static_cast<bool>(list));
  EXPECT_FALSE(list.executes("x"));
  // With no member to accept the command, the call ends in the base class, whose name the message
  // carries.
  EXPECT_NE(errorText([&] { list.execute("x", nullptr); })
                .find("epi_Module::execute"),
            std::string::npos);
}

TEST_F(ModuleListTest, MembersAreCopiesWithTheListAsParent) {
  e29_FakeModule mine(1, 0);
  epi_ModuleList list;
  epi_Module& member = list.add(mine);
  EXPECT_NE(&member, &mine);
  EXPECT_EQ(member.parent(), &list);
  list.insert(0, ebs_classOf<e29_FAKE_DETECTOR_ID>());
  EXPECT_EQ(list.size(), 2);
  EXPECT_EQ(list.pid(0).idE, static_cast<uint32>(e29_FAKE_DETECTOR_ID));
  // Counting starts at 0 and includes derived classes. The detector at position 0 is fake module
  // number 0, so number 1 is at position 1. There is no detector number 1, so the next call yields
  // size(), here 2, as does a negative number.
  EXPECT_EQ(list.index(ebs_classOf<e29_FAKE_MODULE_ID>(), 1), 1);
  EXPECT_EQ(list.index(ebs_classOf<e29_FAKE_DETECTOR_ID>(), 1), 2);
  EXPECT_EQ(list.index(ebs_classOf<e29_FAKE_MODULE_ID>(), -1), 2);
  EXPECT_EQ(errorText([&] { list.insert(0, ebs_classOf<ebs_INT_OBJ_ID>()); }),
            kErr + "epi_Module& epi_ModuleList::insert( int32 indexA, const "
                   "ebs_ClassId& classIdA ): cannot put class 'ebs_IntObj' in "
                   "module list since it is not derived from epi_Module");
  // The refused insert must leave the list as it was.
  EXPECT_EQ(list.size(), 2);
  EXPECT_EQ(errorText([&] { list.module(2); }),
            "ert_RangeError epi_Module& epi_ModuleList::module( int32 indexA "
            "): indexA = 2 is out of range [ 0, 1 ] ");
  // Selects the const overload of module(), which reports its own signature in the error text.
  const epi_ModuleList& view = list;
  EXPECT_EQ(errorText([&] { view.module(-1); }),
            "ert_RangeError const epi_Module& epi_ModuleList::module( int32 "
            "indexA ) const: indexA = -1 is out of range [ 0, 1 ] ");

  // A member living on after it left, or after its list is gone, no longer
  // names the list.
  epi_ModulePtr kept = list.modulePtr(1);
  // The extra pointer in kept holds the module alive past its removal, which is what makes its
  // parent pointer observable afterwards.
  list.remove(1);
  EXPECT_EQ(kept->parent(), nullptr);
  {
    epi_ModuleList shortLived;
    shortLived.add(mine);
    kept = shortLived.modulePtr(0);
    EXPECT_EQ(kept->parent(), &shortLived);
  }
  // The list went out of scope while kept still held its member, so its destructor must have
  // cleared the parent pointer; otherwise it would dangle.
  EXPECT_EQ(kept->parent(), nullptr);
  // Without a parent the search for a shared item ends with a null pointer instead of following a
  // list that is gone.
  EXPECT_TRUE(kept->sharePtr("m").isNull());
}

TEST_F(ModuleListTest, SequentialModeChainsTheMembers) {
  epi_ModuleList list = listOf(epi_SEQUENTIAL_PROCESSING,
                               {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}});
  epi_CommonDCR input = e29_readyCarrier();
  list.in(input);
  const epi_CommonDCR output = list.out();
  EXPECT_EQ(trace(output), (std::vector<int32>{1, 2, 3}));
  // The last member's confidence stands. Exact comparison works because the value is handed
  // through without arithmetic.
  EXPECT_EQ(output.confidence(), 0.3f);
  // A member that skips (approved only, not ready) hands its input on.
  epi_ModuleList skipping = listOf(epi_SEQUENTIAL_PROCESSING,
                                   {{1, 0, false}, {2, 0}, {3, 0}});
  skipping.in(e29_readyCarrier());
  // Member 1 delivers a result that is not ready, so member 2 leaves no tag, and the input of
  // member 3 is never called.
  EXPECT_EQ(trace(skipping.out()), (std::vector<int32>{1}));
  EXPECT_EQ(fake(skipping, 2).inCountE, 0);
}

TEST_F(ModuleListTest, SelectionModes) {
  // Every ordered comparison with NaN is false, so a member with this confidence can neither beat
  // nor tie the best value so far.
  const float nan = std::nanf("");
  // One run per mode and member set. The inCounts are read from the list's own members, so they
  // stay 0 in the memory-efficient mode, where copies do the trial runs and the final one.
  struct Case {
    epi_ModuleListMode mode;
    std::vector<e29_FakeModule> members;
    std::vector<int32> result;  // the winner's trace
    bool ready;
    std::vector<int32> inCounts;
  } cases[] = {
      // The later member on a tie; each member on its own copy.
      {epi_SELECT_HIGHEST_CONFIDENCE, {{1, 0.5f}, {2, 0.5f}, {3, 0.1f}},
       {2}, true, {1, 1, 1}},
      {epi_SELECT_HIGHEST_CONFIDENCE, {{1, 0.9f}, {2, 0.5f}}, {1}, true, {1, 1}},
      // No confidence taken: an empty carrier, not ready.
      {epi_SELECT_HIGHEST_CONFIDENCE, {{1, nan}, {2, nan}}, {}, false, {1, 1}},
      // The first ready result stops the run.
      {epi_SELECT_FIRST_APPROVAL,
       {{1, 0.9f, false}, {2, 0.1f, true}, {3, 1.0f, true}}, {2}, true,
       {1, 1, 0}},
      // Without one, the highest confidence.
      {epi_SELECT_FIRST_APPROVAL, {{1, 0.7f, false}, {2, 0.4f, false}}, {1},
       false, {1, 1}},
      // Copies run; the earlier member on a tie, the first when none beats
      // the start value.
      {epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT, {{1, 0.5f}, {2, 0.5f}},
       {1}, true, {0, 0}},
      {epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT, {{1, 0.2f}, {2, 0.8f}},
       {2}, true, {0, 0}},
      {epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT, {{1, nan}, {2, nan}},
       {1}, true, {0, 0}},
  };
  // Ties show the difference between the modes. With 0.5, 0.5, 0.1 the plain mode lets member 2
  // replace member 1 and then rejects 0.1, giving {2}; the memory-efficient mode keeps member 1
  // for 0.5, 0.5. With NaN throughout, the plain mode has no winner and returns an empty carrier,
  // while the memory-efficient mode still runs its first member, giving {1}.
  for (const Case& c : cases) {
    SCOPED_TRACE(epi_name(c.mode));
    epi_ModuleList list;
    list.modeE = c.mode;
    for (const e29_FakeModule& m : c.members) list.add(m);
    epi_CommonDCR input = e29_readyCarrier();
    // A marker no member needs: finding it in the output shows that the winner's carrier still
    // holds the input's entries. It is missing only where no member won and the carrier is empty.
    input.set(epi_USER3, ebs_IntObj(99));
    list.in(input);
    const epi_CommonDCR output = list.out();
    EXPECT_EQ(trace(output), c.result);
    EXPECT_EQ(output.ready(), c.ready);
    EXPECT_EQ(output.contains(epi_USER3), !c.result.empty());
    // For first approval the counts 1, 1, 0 prove that the third member was not even offered the
    // carrier, although its confidence of 1.0 is the highest.
    for (size_t i = 0; i < c.inCounts.size(); ++i) {
      EXPECT_EQ(fake(list, static_cast<int32>(i)).inCountE, c.inCounts[i]);
    }
    // Members run on copies of the input; only the last run of the
    // memory-efficient mode works on the list's carrier, which shares the
    // input's entries.
    EXPECT_EQ(trace(input),
              c.mode == epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT
                  ? c.result
                  : std::vector<int32>());
  }
  // Members keep their own results apart: the first member's carrier holds
  // its own trace only.
  epi_ModuleList list = listOf(epi_SELECT_HIGHEST_CONFIDENCE,
                               {{1, 0.5f}, {2, 0.5f}});
  list.in(e29_readyCarrier());
  // Had both members worked on shared entries, the tags of the two would have mixed in one trace.
  EXPECT_EQ(trace(fake(list, 0).dcrE), (std::vector<int32>{1}));
  EXPECT_EQ(trace(fake(list, 1).dcrE), (std::vector<int32>{2}));

  // A mode outside the table fails while the message is formed.
  list.modeE = static_cast<epi_ModuleListMode>(7);
  // The error comes from naming the mode, not from the list's own complaint about it. Only a
  // fragment is searched, since in() may put its own text around it.
  EXPECT_NE(errorText([&] { list.in(e29_readyCarrier()); })
                .find("const char* epi_name( epi_ModuleListMode "
                      "moduleListModeA ): unhandled type value '7'"),
            std::string::npos);
}

TEST_F(ModuleListTest, SourcesAndSinks) {
  e29_FakeModule source(1, 0);
  // Has to be set before the module is added, because the list stores a copy and derives its own
  // flow type from its members.
  source.flowE = epi_DATA_SOURCE;
  epi_ModuleList list = listOf(epi_SEQUENTIAL_PROCESSING, {source, {2, 0}});
  EXPECT_EQ(list.dataFlowType(), epi_DATA_SOURCE);
  // The expected text is nested: in() names the module and appends the original error after an
  // arrow.
  EXPECT_EQ(errorText([&] { list.in(e29_readyCarrier()); }),
            kErr + "const epi_Module& epi_Module::in( const epi_CommonDCR& "
                   "commonDCRA ) const: In module 'epi_ModuleList':\n-> " +
                kErr + "void epi_ModuleList::inProcess() const: Data flow type "
                       "is epi_DATA_SOURCE. Module cannot receive data.");
  // No in() comes first, since the source supplies the carrier. The source leaves no tag of its
  // own, so only member 2 shows in the trace.
  const epi_CommonDCR produced = list.out();
  EXPECT_EQ(trace(produced), (std::vector<int32>{2}));
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(produced.object(epi_USER1)).valueE,
            2);

  e29_FakeModule sink(3, 0);
  sink.flowE = epi_DATA_SINK;
  epi_ModuleList sinking = listOf(epi_SEQUENTIAL_PROCESSING, {{1, 0}, sink});
  EXPECT_EQ(sinking.dataFlowType(), epi_DATA_SINK);
  epi_CommonDCR input = e29_readyCarrier();
  // A list ending in a sink does all its work inside in(), as there will be no out() to trigger
  // it: member 0 receives and submits once, and the sink receives once.
  sinking.in(input);
  EXPECT_EQ(fake(sinking, 0).inCountE, 1);
  EXPECT_EQ(fake(sinking, 1).inCountE, 1);
  EXPECT_EQ(fake(sinking, 0).outCountE, 1);
  EXPECT_EQ(fake(sinking, 1).outCountE, 0);  // the last only receives
  EXPECT_EQ(errorText([&] { sinking.out(); }),
            kErr + "void epi_ModuleList::outProcess() const: Data flow type is "
                   "epi_DATA_SINK. Module cannot submit data.");
  // A source first decides even with a sink last.
  EXPECT_EQ(listOf(epi_SEQUENTIAL_PROCESSING, {source, sink}).dataFlowType(),
            epi_DATA_SOURCE);
}

TEST_F(ModuleListTest, CommandsGoToTheOneMemberAcceptingThem) {
  e29_FakeModule a(1, 0);
  a.commandE = "set range";
  e29_FakeModule b(2, 0);
  b.commandE = "set size";
  epi_ModuleList inner = listOf(epi_SEQUENTIAL_PROCESSING, {b});
  epi_ModuleList list = listOf(epi_SEQUENTIAL_PROCESSING, {a});
  // The outer list takes a deep copy of inner, so later calls act on that copy and the local inner
  // keeps its counts.
  list.add(inner);
  int value = 0;
  // A nested list accepts what one of its members accepts, which lets the command travel down
  // through two levels.
  EXPECT_TRUE(list.executes("set size"));
  EXPECT_EQ(list.execute("set size", &value), &value);
  EXPECT_EQ(fake(dynamic_cast<const epi_ModuleList&>(list.module(1)), 0)
                .executedE,
            1);
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(
                *list.execute("set range", ebs_ObjectList()))
                .valueE,
            1);

  // A second member accepting the same command. executes() still answers true, so a true answer
  // does not promise that execute() will succeed.
  list.add(a);
  EXPECT_TRUE(list.executes("set range"));
  EXPECT_EQ(errorText([&] { list.execute("set range", &value); }),
            kErr + "const void* epi_ModuleList::execute( const ebs_String& "
                   "commandA, const void* argPtrA ):\nAmbiguous command 'set "
                   "range' in ModuleList\nMore than one submodule executes "
                   "command");
  EXPECT_EQ(errorText([&] { list.execute("set range", ebs_ObjectList()); }),
            kErr + "ebs_ObjectPtr epi_ModuleList::execute( const ebs_String& "
                   "commandA, const ebs_ObjectList& objectListA ):\nAmbiguous "
                   "command 'set range' in ModuleList\nMore than one submodule "
                   "executes command");
  // The ambiguity is found before a member is run: neither of the two candidates at positions 0
  // and 2 was executed by the refused calls.
  EXPECT_EQ(fake(list, 0).executedE, 1);  // only the earlier, unique call
  EXPECT_EQ(fake(list, 2).executedE, 0);
}

TEST_F(ModuleListTest, SharedItemsOfTheNearestListWin) {
  epi_ModuleList inner = listOf(epi_SEQUENTIAL_PROCESSING, {{3, 0}});
  // Must come before outer.add(inner), which copies the shared items along with the list.
  inner.sharedItemManagerE.insert("m", ebs_IntObj(2), "");
  epi_ModuleList outer = listOf(epi_SEQUENTIAL_PROCESSING, {{1, 0}, {2, 0}});
  outer.sharedItemManagerE.insert("m", ebs_IntObj(1), "");
  outer.sharedItemManagerE.insert("n", ebs_IntObj(5), "");
  outer.add(inner);
  const epi_Module& first = outer.module(0);
  const epi_Module& second = outer.module(1);
  const epi_Module& nested =
      dynamic_cast<const epi_ModuleList&>(outer.module(2)).module(0);
  // Equal addresses show that modules are lent one common object and not a copy each, so a change
  // to it is seen by all of them.
  EXPECT_EQ(&first.share("m"), &second.share("m"));
  EXPECT_EQ(&first.share("m"), &outer.sharedItemManagerE.shared("m"));
  // The inner list's value 2 hides the outer list's 1 for the nested module. The name n is unknown
  // to the inner list, so the search goes on to the outer one.
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(nested.share("m")).valueE, 2);
  EXPECT_EQ(&nested.share("n"), &first.share("n"));
  EXPECT_TRUE(nested.sharePtr("absent").isNull());
}

TEST_F(ModuleListTest, TextFormWithBannersReadsBack) {
  e29_FakeModule member(1, 0.5f);
  member.commandE = "go";
  epi_ModuleList list = listOf(epi_SELECT_FIRST_APPROVAL, {member});
  list.add(e29_FakeDetector(2));
  list.moduleIdE = 8;
  list.sharedItemManagerE.insert("m", ebs_IntObj(4), "x");
  const std::string written = text(list);
  // Banner lines are 80 characters wide. The title up to the class name takes 39 characters, so 79
  // - 39 = 40 blanks follow before the closing mark in the last column.
  const std::string rule(80, '#');
  const std::string blank = "#" + std::string(78, ' ') + "#\n";
  const std::string head =
      "epi_ModuleList \nepi_Module version =    2.01 \nmodule id =             "
      "8\nprocess approved only = true\nepi_ModuleList version = 2.01\nmodule "
      "list mode = epi_SELECT_FIRST_APPROVAL\n\n" +
      rule + "\n" + blank + "#         ( 0 )   Module e29_FakeModule" +
      std::string(79 - 39, ' ') + "#\n" + blank + rule + "\n" +
      text(list.module(0)) + "\n";
  // Only the beginning, through the first member, and the end are compared; the second member's
  // part in between is covered by reading the list back.
  EXPECT_EQ(written.substr(0, head.size()), head);
  const std::string tail = "\nend_of_list\nshared item manager = " +
                           text(list.sharedItemManagerE) +
                           "\n#### END OF epi_ModuleList ####\n";
  // Stops the test if the text is too short, since the unsigned subtraction below would wrap
  // around and substr() would throw.
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteInStream in(text(list, kind), kind);
    epi_ModuleListPtr back;
    back.load(in);
    ASSERT_EQ(back->size(), 2);
    EXPECT_EQ(back->modeE, epi_SELECT_FIRST_APPROVAL);
    EXPECT_EQ(back->moduleIdE, 8);
    // Members read from a stream must name the new list as parent, just as added ones do.
    EXPECT_EQ(back->module(0).parent(), back.ptr());
    EXPECT_EQ(fake(*back, 0).commandE.cStr(), std::string("go"));
    EXPECT_EQ(back->pid(1).idE, static_cast<uint32>(e29_FAKE_DETECTOR_ID));
    EXPECT_EQ(back->sharedItemManagerE.index("m"), 0);
    // Writing the list again and comparing the whole form also covers fields that have no check of
    // their own above.
    EXPECT_EQ(text(*back, kind), text(list, kind));
  }
}

TEST_F(ModuleListTest, OtherAcceptedFormsAndFailures) {
  e29_FakeModule member(1, 0);
  const std::string memberText = text(member);
  // Version 2.00 carries no shared items: the list keeps its own.
  const std::string old = "epi_ModuleList epi_Module version = 2.01\nmodule id = "
                          "0\nprocess approved only = true\nepi_ModuleList "
                          "version = 2.00\nmodule list mode = "
                          "SelectHighestConfidence\n" +
                          memberText + "end_of_list\n";
  epi_ModuleList list;
  // An item the stored text does not mention, to show that reading the older version leaves the
  // shared items alone while members and mode are replaced.
  list.sharedItemManagerE.insert("kept", ebs_IntObj(1), "");
  ByteInStream in(old, esm_IO_ASCII);
  list.read(in);
  EXPECT_EQ(list.size(), 1);
  EXPECT_EQ(list.modeE, epi_SELECT_HIGHEST_CONFIDENCE);
  EXPECT_EQ(list.sharedItemManagerE.index("kept"), 0);

  // Drops exactly the 11 characters of end_of_list and its newline, so the input ends directly
  // after a complete member.
  const std::string cut = old.substr(0, old.size() - 12);
  ByteInStream truncated(cut, esm_IO_ASCII);
  EXPECT_EQ(errorText([&] { list.read(truncated); }),
            kErr + "epi_ModuleList::read( esm_InStream& inA ): unexpected end "
                   "of file; 'end_of_list' expected");

  // A member given as a file, found along QVM_PATH.
  kernel_testing::TempDir dir;
  // Tells the module in the file from the one in memberText, which was formed earlier and still
  // has tag 1.
  member.tagE = 5;
  member.write(dir.file("member.txt").c_str(), esm_IO_ASCII);
  const char* previous = std::getenv("QVM_PATH");
  // Copied at once, because setenv() may invalidate the text getenv() pointed to. Afterwards
  // previous serves only to tell whether the variable was set.
  const std::string saved = previous != nullptr ? previous : "";
  // The first directory does not exist, so the search has to move on to the next entry after the
  // semicolon.
  setenv("QVM_PATH", ("/nonexistent;" + dir.path()).c_str(), 1);
  ByteInStream byFile(
      "epi_ModuleList epi_Module version = 2.01\nmodule id = 0\nprocess "
      "approved only = true\nepi_ModuleList version = 2.01\nmodule list mode = "
      "epi_SEQUENTIAL_PROCESSING\nebs_ObjectFRef to \"member.txt\"\n"
      "end_of_list\nshared item manager = " +
          text(epi_SharedItemManager()) + "\n",
      esm_IO_ASCII);
  list.read(byFile);
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(fake(list, 0).tagE, 5);

  // "via" an object reference, and an object list in place of a list.
  ByteInStream via("epi_ModuleList via ebs_ObjectList " + memberText +
                       "ebs_IntObj 3\n" + memberText + "end_of_list\n",
                   esm_IO_ASCII);
  list.read(via);
  // The ebs_IntObj between the two modules is passed over without an error: of three elements, two
  // become members.
  EXPECT_EQ(list.size(), 2);
  // The read before this one had set the flag to true; converting from an object list resets it.
  EXPECT_FALSE(list.processApprovedOnlyE);
  ebs_ObjectList objects;
  objects.add(member);
  objects.add(ebs_IntObj(1));
  ByteInStream asList(text(objects, esm_IO_BINARY), esm_IO_BINARY);
  list.read(asList);
  // The same conversion from a binary stream: one module is kept and the number is dropped.
  EXPECT_EQ(list.size(), 1);
  EXPECT_EQ(list.module(0).parent(), &list);
  // A single object that is neither a list nor a collection is refused, unlike a stray element
  // within a collection.
  ByteInStream number(text(ebs_IntObj(2)), esm_IO_ASCII);
  EXPECT_EQ(errorText([&] { list.read(number); }),
            kErr + "esm_InStream& epi_ModuleList::read( esm_InStream& inA ): "
                   "cannot convert file of 'ebs_IntObj' to 'epi_ModuleList'");
  EXPECT_EQ(errorText([&] {
              list = static_cast<const ebs_Object&>(ebs_IntObj(1));
            }),
            kErr + "ebs_Object& epi_ModuleList::operator=( const ebs_Object& "
                   "objectA ): cannot convert class 'ebs_IntObj&' into "
                   "'epi_ModuleList&'");

  // Nesting in stored data is bounded.
  std::string deep;
  // Each header opens a list as the first member of the one before, and none is closed. The depth
  // limit of 64 must therefore strike on the way down, before the 100 levels run out and the end
  // of the input is reported instead.
  for (int i = 0; i < 100; ++i) {
    deep += "epi_ModuleList epi_Module version = 2.01\nmodule id = 0\nprocess "
            "approved only = true\nepi_ModuleList version = 2.01\nmodule list "
            "mode = epi_SEQUENTIAL_PROCESSING\n";
  }
  ByteInStream nested(deep, esm_IO_ASCII);
  EXPECT_NE(errorText([&] { list.read(nested); }).find("nested deeper than 64"),
            std::string::npos);
  // Puts the search path back for later tests. A variable that was not set is removed, since
  // setting it to an empty text would leave it defined.
  if (previous != nullptr) {
    setenv("QVM_PATH", saved.c_str(), 1);
  } else {
    unsetenv("QVM_PATH");
  }
}

}  // namespace
