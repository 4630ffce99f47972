/*
 * Exercises the items and their manager in three parts: lookup and insertion, the import of a flat
 * list, and the stored forms. names() turns a manager into one string in list order, so a single
 * comparison covers names, maintenance names, values and positions. errorText gives the text of a
 * thrown error, or "no error", and whole messages are compared, so rewording an error in the
 * manager means changing the expectations here.
 */
#include "Kernel/common/src/processing_modules/SharedItem.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/SharedItemManager.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::text;

const std::string kErr = "ert_Error ";

class SharedItemTest : public ::testing::Test {
 protected:
  void SetUp() override { epi_init(); }

  // Gives text such as "a(m)=1 b()=2 ", with a space after the last item too. A null cStr() is
  // written as nothing, because a std::string must not be built from a null pointer.
  static std::string names(const epi_SharedItemManager& managerA) {
    std::string result;
    for (int32 i = 0; i < managerA.size(); ++i) {
      const epi_SharedItem& item = managerA.item(i);
      result += std::string(item.nameE.cStr() ? item.nameE.cStr() : "") + "(" +
                (item.maintenanceNameE.cStr() ? item.maintenanceNameE.cStr()
                                              : "") +
                ")=" + std::to_string(intOf(managerA, i)) + " ";
    }
    return result;
  }
  // Returns -1 for an object that is not an integer, so a stored graph shows up as "g(m)=-1 ".
  // Integers used in these tests should therefore not be -1.
  static int32 intOf(const epi_SharedItemManager& managerA, int32 iA) {
    const ebs_IntObj* value =
        dynamic_cast<const ebs_IntObj*>(&managerA.shared(iA));
    return value != nullptr ? value->valueE : -1;
  }
};

TEST_F(SharedItemTest, LookupAndInsertion) {
  epi_SharedItemManager manager;
  EXPECT_EQ(errorText([&] { manager.shared("a"); }),
            kErr + "const epi_SharedItemManager::ebs_Object& shared( const "
                   "ebs_String& nameA ) const:\nItem of name 'a' not found");
  ebs_IntObj one(1);
  manager.insert("a", one, "ma");
  manager.insert("b", ebs_IntObj(2), "");
  EXPECT_NE(&manager.shared("a"), &one);  // items own copies
  EXPECT_EQ(manager.index("b"), 1);
  // Names are compared with regard to case, and an empty name does not match items that have one.
  EXPECT_EQ(manager.index("B"), -1);
  EXPECT_EQ(manager.index(""), -1);
  // A known name replaces in place: a stays at position 0 while its value goes from 1 to 3 and its
  // maintenance name from ma to mb.
  manager.insert("a", ebs_IntObj(3), "mb");
  EXPECT_EQ(names(manager), "a(mb)=3 b()=2 ");
  // A pointer shares the item's very object.
  EXPECT_EQ(manager.sharedPtr("a").ptr(), &manager.shared("a"));
  EXPECT_TRUE(manager.sharedPtr("c").isNull());
  EXPECT_EQ(errorText([&] { manager.trainableData(); }),
            kErr + "ebs_ObjectList epi_SharedItemManager::trainableData() "
                   "const:\nFunction was disabled because of change in "
                   "trainable data format");
  // Through the base class the compiler accepts an object of another class, so the mismatch has to
  // be refused at run time.
  EXPECT_EQ(errorText([&] {
              manager = static_cast<const ebs_Object&>(one);
            }),
            kErr + "ebs_Object& epi_SharedItemManager::operator=( const "
                   "ebs_Object& objectA ) : cannot convert class "
                   "'ebs_IntObj&' into 'epi_SharedItemManager&'");
  epi_SharedItem item;
  EXPECT_EQ(errorText([&] { item = static_cast<const ebs_Object&>(one); }),
            kErr + "ebs_Object& epi_SharedItem::operator=( const ebs_Object& "
                   "objectA ) : cannot convert class 'ebs_IntObj&' into "
                   "'epi_SharedItem&'");
}

TEST_F(SharedItemTest, InsertTrainableDataReadsGroups) {
  auto s = [](const char* textA) { return ebs_StringObj(textA); };
  // The graph and the string list stay empty because the import decides by the class of an
  // element, not by its content.
  egp_SpatialGraph graph;
  ebs_StringListObj skipped;
  struct Case {
    // Pointers let objects of different classes stand in one row; the objects must outlive the
    // table.
    std::vector<const ebs_Object*> list;
    std::string items;
    // Empty when the import should succeed. The items are compared in both cases, which shows what
    // was stored before an error.
    std::string error;
  };
  const ebs_IntObj a(1);
  const ebs_IntObj b(2);
  const ebs_StringObj ga = s("g"), ma = s("m"), xa = s("x"), na = s("a"),
                      nb = s("b");
  const std::string format =
      kErr + "void epi_SharedItemManager::insertTrainableData( const "
             "ebs_ObjectList& trainableDataA ):\n";
  // The rows in order: a graph with only a name is dropped; with a maintenance name it is kept; a
  // fourth string is passed over; string lists are skipped and the repeated name a ends with 2; an
  // object at the end has no name; an object stands where a name belongs; and the same fault after
  // a good group, whose item remains.
  const Case cases[] = {
      {{&graph, &ga}, "", ""},
      {{&graph, &ga, &ma}, "g(m)=-1 ", ""},
      {{&a, &na, &ma, &xa, &b, &nb}, "a(m)=1 b()=2 ", ""},
      {{&skipped, &a, &na, &skipped, &b, &na}, "a()=2 ", ""},
      {{&a}, "", format + "Incorrect format of object list"},
      {{&a, &b}, "",
       format + "Incorrect object 'ebs_IntObj' at position '0', ebs_StringObj "
                "expected"},
      {{&a, &na, &b, &graph}, "a()=1 ",
       format + "Incorrect object 'egp_SpatialGraph' at position '2', "
                "ebs_StringObj expected"},
  };
  for (const Case& c : cases) {
    ebs_ObjectList list;
    for (const ebs_Object* object : c.list) list.add(*object);
    // A new manager for each row, so items of one row cannot show up in the next.
    epi_SharedItemManager manager;
    EXPECT_EQ(errorText([&] { manager.insertTrainableData(list); }),
              c.error.empty() ? "no error" : c.error);
    EXPECT_EQ(names(manager), c.items);
  }
}

TEST_F(SharedItemTest, StoredFormsReadBackAndRefuseOtherElements) {
  epi_SharedItemManager manager;
  manager.insert("b", ebs_IntObj(2), "m");
  manager.insert("a", ebs_IntObj(1), "");
  EXPECT_EQ(text(manager.item(0)),
            "epi_SharedItem epi_SharedItem version = 1.00\nname = \"b\"\n"
            "maintenance name = \"m\"\nshared ref = " +
                text(ebs_ObjectRef(ebs_IntObj(2))) + "\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteInStream in(text(manager, kind), kind);
    epi_SharedItemManager back;
    back.read(in);
    EXPECT_EQ(names(back), "b(m)=2 a()=1 ");
    // Writing the copy again must give the same output, which also covers stored parts that
    // names() does not show.
    EXPECT_EQ(text(back, kind), text(manager, kind));
  }
  // A list holding anything but items is refused, and the manager keeps
  // what it had.
  ebs_ObjectList foreign;
  // The first element is a proper item, so the refusal comes only at element 1. That the manager
  // still holds b and a afterwards shows that x was not taken over either.
  foreign.add(epi_SharedItem("x", ebs_IntObj(7), ""));
  foreign.add(ebs_IntObj(1));
  // The stored text is put together by hand because insert() accepts items only and would never
  // yield a list with an integer in it.
  const std::string bad = "epi_SharedItemManager epi_SharedItemManager "
                          "version = 1.00\nshared item list = " +
                          text(foreign) + "\n";
  ByteInStream in(bad, esm_IO_ASCII);
  EXPECT_EQ(errorText([&] { manager.read(in); }),
            kErr + "esm_InStream& epi_SharedItemManager::read( esm_InStream& "
                   "inA ): element 1 of the shared item list is 'ebs_IntObj', "
                   "not an epi_SharedItem");
  EXPECT_EQ(names(manager), "b(m)=2 a()=1 ");
}

}  // namespace
