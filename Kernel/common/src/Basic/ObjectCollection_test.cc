/*
 * Checks object references, file references, collections and their pointers by writing them to
 * byte streams or temporary files and reading them back. Many tests then change an object, a file
 * or a copy to tell sharing from cloning and a fresh load from a kept object. Failures are checked
 * by parts of the error text or by the exception type. The fixture prepares the kernel and the
 * search path before each test, so the tests can run in any order.
 */
#include "Kernel/common/src/Basic/ObjectCollection.h"

#include <stdlib.h>

#include <functional>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::TempDir;
using kernel_testing::writeFile;

class CollectionTest : public ::testing::Test {
 protected:
  // QVM_PATH is removed before and after each test, so that neither the caller's environment nor a
  // test that sets it decides which file a name finds.
  void SetUp() override {
    ebs_init();
    unsetenv("QVM_PATH");
  }
  void TearDown() override { unsetenv("QVM_PATH"); }
};

TEST_F(CollectionTest, ReferenceFormsRoundTrip) {
  ebs_ObjectRef full(ebs_IntObj(7));
  ebs_ObjectRef empty;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    for (const ebs_ObjectRef* ref : {&full, &empty}) {
      ByteOutStream out(kind);
      ref->write(out);
      ByteInStream in(out.bytes(), kind);
      // Starts with a value that neither source holds, so a read that changed nothing would be
      // noticed for the full and for the empty reference.
      ebs_ObjectRef back(ebs_IntObj(1));
      back.read(in);
      EXPECT_TRUE(back == *ref) << out.bytes();
    }
  }
  ByteOutStream text;
  empty.write(text);
  EXPECT_EQ(text.bytes(), "ebs_ObjectRef to NULL ");
  ByteOutStream text2;
  full.write(text2);
  EXPECT_EQ(text2.bytes(), "ebs_ObjectRef to ebs_IntObj 7 ");

  // Bare forms.
  ebs_ObjectRef ref(ebs_IntObj(1));
  ByteInStream null("NULL");
  // ref holds 1 up to here, so its being empty afterwards comes from the NULL just read.
  ref.read(null);
  EXPECT_TRUE(ref.empty());
  ByteInStream bare("ebs_FloatObj 2.5 ");
  ref.read(bare);
  EXPECT_TRUE(ref == ebs_FloatObj(2.5f));
  // Digits name no class, so the peeked ID is 0 and read ends in its parse error.
  ByteInStream unknown("12 34");
  EXPECT_NE(errorText([&] { ref.read(unknown); })
                .find("Could not detect class ID.\nUnknown data format."),
            std::string::npos);

  // Copies are distinct objects that compare equal.
  ebs_ObjectRef copy(full);
  EXPECT_NE(copy.get(), full.get());
  EXPECT_TRUE(copy == full);
  // Changing the copy shows that the two hold separate values: full keeps 7.
  static_cast<ebs_IntObj&>(*copy.get()).valueE = 8;
  EXPECT_FALSE(copy == full);
  // Both pointers are null, so they compare equal without either being followed.
  EXPECT_TRUE(ebs_ObjectRef() == ebs_ObjectRef());
  EXPECT_FALSE(ebs_ObjectRef() == full);

  // The check accepts a base class of the held object as well as its exact class.
  EXPECT_NO_THROW(full.object(ebs_classIdArrG[ebs_OBJECT_ID]));
  EXPECT_EQ(errorText([&] { full.object(ebs_classIdArrG[ebs_FLOAT_OBJ_ID]); }),
            "ert_Error ebs_Object& ebs_ObjectRef::object( const ebs_ClassId& "
            "cidA ): cannot cast 'ebs_IntObj&' to 'ebs_FloatObj&'");
  ebs_ObjectPtr ptr;
  EXPECT_EQ(errorText([&] { ptr.create(ebs_classIdArrG[ebs_STRING_ID]); }),
            "ert_Error ebs_ObjectPtr& ebs_ObjectPtr::create( const "
            "ebs_ClassId& classIdA ): 'ebs_String' is not derived from "
            "ebs_Object");
  // create tests the class before it makes anything, so the refused call leaves the pointer null.
  EXPECT_TRUE(ptr.isNull());
}

TEST_F(CollectionTest, QuotedNamesResolveByDirectoryOrRoots) {
  TempDir dir, root;
  // The two files share a name but hold 5 and 6, so the value read tells which directory was
  // searched.
  ebs_IntObj(5).write(dir.file("part.txt").c_str(), esm_IO_ASCII);
  ebs_IntObj(6).write(root.file("part.txt").c_str(), esm_IO_ASCII);
  writeFile(dir.file("model.txt"), "\"./part.txt\"");
  ebs_ObjectRef fromFile;
  fromFile.read(dir.file("model.txt").c_str());
  EXPECT_TRUE(fromFile == ebs_IntObj(5));

  setenv("QVM_PATH", root.path().c_str(), 1);
  // A stream in memory belongs to no directory, so the same \"./\" name is looked up through
  // QVM_PATH and finds the 6.
  ByteInStream memory("\"./part.txt\"");
  ebs_ObjectRef fromMemory;
  fromMemory.read(memory);
  EXPECT_TRUE(fromMemory == ebs_IntObj(6));
}

TEST_F(CollectionTest, FileReferencesLoadOnFirstUseOnce) {
  TempDir dir;
  std::string name = dir.file("late.txt");
  ByteInStream in("ebs_ObjectFRef to \"" + name + "\"");
  ebs_ObjectFRef ref;
  ref.read(in);  // the file does not exist yet: nothing is opened
  EXPECT_FALSE(ref.ptr().loaded());
  ebs_IntObj(3).write(name.c_str(), esm_IO_BINARY);
  EXPECT_EQ(static_cast<const ebs_IntObj&>(
                ref.object(ebs_classIdArrG[ebs_INT_OBJ_ID])).valueE,
            3);
  // The file now says 4, so getting 3 next proves that the object in memory is used.
  ebs_IntObj(4).write(name.c_str(), esm_IO_BINARY);
  EXPECT_EQ(static_cast<ebs_IntObj&>(*ref.ptr()).valueE, 3);  // loaded once
  ref.ptr().unLoad();
  EXPECT_EQ(static_cast<ebs_IntObj&>(*ref.ptr()).valueE, 4);

  ByteOutStream named;
  ref.write(named);
  EXPECT_EQ(named.bytes(), "ebs_ObjectFRef to \"" + name + "\"");
  // Takes the object in and drops the file name, which is why the next write holds the object
  // where the one before held the name.
  ref.ptr().collectivate();
  ByteOutStream inline_;
  ref.write(inline_);
  EXPECT_EQ(inline_.bytes(), "ebs_ObjectFRef to ebs_IntObj 4 ");

  // A missing file fails on first use, not when the name is read.
  ebs_ObjectFRef missing(dir.file("missing.txt").c_str());
  EXPECT_THROW(*missing.ptr(), esm_NotFoundError);
  // An empty file loads as no object.
  writeFile(dir.file("empty.txt"), "");
  ebs_ObjectFRPtr emptyFile(dir.file("empty.txt").c_str());
  // Asked through get, since operator* throws when the file holds no object.
  EXPECT_EQ(emptyFile.get(), nullptr);
}

TEST_F(CollectionTest, SelfReferencingFilesFail) {
  TempDir dir;
  std::string a = dir.file("a.txt"), b = dir.file("b.txt");
  // Loading either file leads to the other, one level deeper each time, until the depth limit
  // throws.
  writeFile(a, "ebs_ObjectFRef to \"" + b + "\"");
  writeFile(b, "ebs_ObjectFRef to \"" + a + "\"");
  ebs_ObjectFRPtr cycle(a.c_str());
  EXPECT_NE(errorText([&] { cycle.get(); }).find("form a cycle"),
            std::string::npos);
  // ebs_ObjectRef follows a bare quoted name at once, so reading this file starts reading it
  // again.
  writeFile(dir.file("self.txt"), "\"" + dir.file("self.txt") + "\"");
  ebs_ObjectRef self;
  EXPECT_NE(errorText([&] { self.read(dir.file("self.txt").c_str()); })
                .find("form a cycle"),
            std::string::npos);
}

TEST_F(CollectionTest, ArraysGrowShareAndRoundTrip) {
  ebs_ObjectArr arr;
  // Keeps the address of the first object to show later that growing moved references and not
  // objects.
  const ebs_Object* first = &arr.add(ebs_IntObj(1));
  EXPECT_EQ(arr.size(), 1);
  for (int i = 2; i <= 5; ++i) arr.add(ebs_IntObj(i));
  EXPECT_EQ(&arr.object(0), first);  // no clone on growth
  // Capacity doubles when full, so five elements have room for eight, not five.
  EXPECT_EQ(arr.allocatedSize(), 8);
  arr.add();  // an empty element
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    arr.write(out);
    ByteInStream in(out.bytes(), kind);
    ebs_ObjectArr back;
    back.read(in);
    EXPECT_TRUE(back == arr) << out.bytes();
  }

  ebs_ObjectArr clone(arr, ebs_COPY_CLONE), shared(arr, ebs_COPY_REFERENCE);
  // Both copies exist by now: the shared one shows 10, since it holds the same object, and the
  // clone still shows 1.
  static_cast<ebs_IntObj&>(arr.object(0)).valueE = 10;
  EXPECT_EQ(static_cast<ebs_IntObj&>(shared.object(0)).valueE, 10);
  EXPECT_EQ(static_cast<ebs_IntObj&>(clone.object(0)).valueE, 1);

  ebs_IntArr order;
  order.add(2).add(0).add(1);
  ebs_ObjectArr rotated(arr, ebs_COPY_REFERENCE);
  // Source and target are the same array, so no element may be overwritten while it is still to be
  // read. The order has three entries, so the fourth element keeps its place.
  rotated.reorder(rotated, order, ebs_COPY_REFERENCE);
  EXPECT_EQ(&rotated.object(0), &arr.object(2));
  EXPECT_EQ(&rotated.object(3), &arr.object(3));
  EXPECT_EQ(rotated.index(ebs_classIdArrG[ebs_INT_OBJ_ID], 1), 1);

  // Mixes a bare object, a bare NULL and a full reference form, each of which counts as one
  // element inside the braces.
  ByteInStream braced("ebs_ObjectArr { ebs_IntObj 1 NULL ebs_ObjectRef to ebs_BoolObj true }");
  ebs_ObjectArr b;
  b.read(braced);
  EXPECT_EQ(b.size(), 3);
  EXPECT_TRUE(b[1].empty());
  // A stored empty element is refused when reached into, in arrays and lists.
  ebs_ObjectList l(b, ebs_COPY_REFERENCE);
  const ebs_ObjectCollection* holders[] = {&b, &l};
  for (const ebs_ObjectCollection* c : holders) {
    EXPECT_EQ(errorText([&] { c->object(1); }), "ert_Error element 1 of the collection is empty");
    EXPECT_THROW(c->pid(1), ert_Error);
    EXPECT_TRUE(c->pid(2) == "ebs_BoolObj");
  }
  // The explicit length is needed because the data contains zero bytes, at the first of which a
  // plain C string would end.
  ByteInStream huge(std::string("\0\3\x16\0\0\0\xff\xff\xff\x7f", 10),
                    esm_IO_BINARY);
  EXPECT_NE(errorText([&] { b.read(huge); }).find("ends before element 1"),
            std::string::npos);
  // The cast selects the general assignment from ebs_Object, where the class is checked at run
  // time.
  EXPECT_THROW(static_cast<ebs_Object&>(b) = ebs_ObjectFList(), ert_Error);
}

TEST_F(CollectionTest, PointersKeepTheirObjectWhenLoadingFails) {
  ebs_ObjectArrPtr typed;
  ByteInStream good("ebs_ObjectArr { ebs_IntObj 1 }");
  typed.load(good);
  ebs_ObjectArr* held = typed.ptr();
  // Fails at the second element, after a good one has been read, so reading straight into the held
  // array would show.
  ByteInStream bad("ebs_ObjectArr { ebs_IntObj 1 ebs_NoSuchClass 2 }");
  EXPECT_NE(errorText([&] { typed.load(bad); }), "no error");
  EXPECT_EQ(typed.ptr(), held);
  EXPECT_EQ(typed->size(), 1);

  ebs_ObjectCollectionPtr any;
  ByteInStream list("ebs_ObjectList { ebs_IntObj 1 ebs_IntObj 2 }");
  any.load(list);
  ebs_ObjectCollection* first = any.ptr();
  // Names another collection class than the one held, so replacing the list before the read
  // succeeded would also show.
  ByteInStream badArr("ebs_ObjectArr { ebs_NoSuchClass 1 }");
  EXPECT_NE(errorText([&] { any.load(badArr); }), "no error");
  EXPECT_EQ(any.ptr(), first);
  EXPECT_EQ(any->size(), 2);
}

TEST_F(CollectionTest, ListsAndFileLists) {
  ebs_ObjectList list;
  list.add(ebs_IntObj(1));
  list.add(ebs_IntObj(2));
  ByteOutStream out;
  list.write(out);
  EXPECT_EQ(out.bytes(),
            "ebs_ObjectList \nebs_ObjectRef to ebs_IntObj 1 \nebs_ObjectRef to "
            "ebs_IntObj 2 \nend_of_list\n");
  ByteInStream in(out.bytes());
  ebs_ObjectList back;
  back.read(in);
  EXPECT_TRUE(back == list);
  ebs_ObjectList inserted;
  inserted.add(ebs_IntObj(0));
  inserted.add(ebs_IntObj(9));
  inserted.insertList(1, list);
  EXPECT_EQ(static_cast<ebs_IntObj&>(inserted.object(2)).valueE, 2);
  EXPECT_EQ(inserted.index(inserted.object(3)), 3);
  // Gives 4, the size of the list, because this 9 is a different object from the one stored.
  EXPECT_EQ(inserted.index(ebs_IntObj(9)), 4);  // equal is not the same

  TempDir dir;
  ebs_IntObj(22).write(dir.file("two.bin").c_str(), esm_IO_BINARY);
  std::string names = "ebs_ObjectFList \"" + dir.file("one.bin") + "\" \"" +
                      dir.file("two.bin") + "\" \"" + dir.file("three.bin") +
                      "\" end_of_list";
  ByteInStream fileIn(names);
  ebs_ObjectFList files;
  files.read(fileIn);  // only names: the missing files are not opened
  ASSERT_EQ(files.size(), 3);
  EXPECT_EQ(static_cast<const ebs_IntObj&>(files.object(1)).valueE, 22);
  // Each element loads on its own: the missing first file did not keep the second one from
  // loading.
  EXPECT_THROW(files.object(0), esm_NotFoundError);
  EXPECT_EQ(std::string(files.fileList()[2].cStr()), dir.file("three.bin"));
  // unLoad drops the object; the next use reads the file again.
  ebs_IntObj(23).write(dir.file("two.bin").c_str(), esm_IO_BINARY);
  // The file already holds 23, but the object loaded earlier is still in use until unLoad.
  EXPECT_EQ(static_cast<const ebs_IntObj&>(files.object(1)).valueE, 22);
  files.unLoad(1, false);
  EXPECT_EQ(static_cast<const ebs_IntObj&>(files.object(1)).valueE, 23);
  // Two elements remain from index 1, so the count of 5 is cut down to them.
  EXPECT_EQ(files.subList(1, 5).size(), 2);

  // A bare string list of names read as an object list loads every file.
  ebs_IntObj(33).write(dir.file("one.bin").c_str(), esm_IO_BINARY);
  ebs_IntObj(44).write(dir.file("three.bin").c_str(), esm_IO_BINARY);
  std::string bare = "\"" + dir.file("one.bin") + "\" \"" +
                     dir.file("three.bin") + "\" end_of_list";
  ByteInStream bareIn(bare);
  ebs_ObjectList loaded;
  loaded.read(bareIn);
  ASSERT_EQ(loaded.size(), 2);
  EXPECT_EQ(static_cast<const ebs_IntObj&>(loaded.object(1)).valueE, 44);
}

}  // namespace
