/*
 * Checks the class registry from the outside: lookups, parent chains, refused registrations, class
 * ids in streams, creation of default instances and version data. The tests share one process-wide
 * set of tables, which the fixture's first vbs_init call fills, so a row changed by one test would
 * be seen by the next. Expected base ids are row numbers of EBS_CLASS_LIST, counted from the
 * placeholder at 0, so moving a line of that list breaks them. Many failures are compared by their
 * full text, so rewording a message needs a change here too.
 */
#include "Kernel/common/src/Basic/ClassId.h"

#include <string>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;

// Runs vbs_init before each test. That registers the base library through ebs_init and then the
// vision module; its done flag turns later calls into no-ops, so no test here starts with empty
// tables or gets fresh ones.
class ClassIdTest : public ::testing::Test {
 protected:
  void SetUp() override { vbs_init(); }
};

TEST_F(ClassIdTest, LookupsByNameAndNumber) {
  EXPECT_EQ(ebs_classId("ebs_ObjectArr").idE, 22u);
  EXPECT_EQ(&ebs_classId(22u), &ebs_classIdArrG[22]);
  // A name is resolved in stages, and the message tells which one failed: xyz_Foo matches no
  // branch, ezz_Foo reaches branch Kernel but no library tagged 'zz', and ebs_Foo reaches library
  // Basic but none of its rows.
  EXPECT_EQ(errorText([] { ebs_classId("xyz_Foo"); }),
            "ert_Error const ebs_ClassId& ebs_classId( const char* "
            "classNameA ): could not find branch of class name xyz_Foo");
  EXPECT_EQ(errorText([] { ebs_classId("ezz_Foo"); }),
            "ert_Error const ebs_LibId& ebs_BranchId::libId( const char* tagA "
            ") const: could not find libary with tag 'zz' in branch 'Kernel'");
  EXPECT_EQ(errorText([] { ebs_classId("ebs_Foo"); }),
            "ert_Error const ebs_ClassId& ebs_LibId::libId( const char* nameA "
            ") const: could not find class 'ebs_Foo' in library 'Basic'");

  // The start value 77 shows that a failed lookup leaves the output untouched. The placeholder
  // counts as not existing although it is row 0 of the table, and a null output pointer is
  // accepted when only the answer is wanted.
  uint32 id = 77;
  EXPECT_FALSE(ebs_existing("ebs_NoClass", &id));
  EXPECT_EQ(id, 77u);
  EXPECT_TRUE(ebs_existing("ebs_IntObj", nullptr));
  EXPECT_TRUE(ebs_existing("ebs_IntObj", &id));
  EXPECT_EQ(id, 26u);

  // Valid and existing are different questions. 0x3c00000 is 15 << 22, one past the last branch,
  // 14. 0x400000 is 1 << 22, row 0 of the vision module: a valid id, yet not an existing class,
  // because it is a placeholder. Ids 47 and 48 straddle the end of the base table, whose 48 rows
  // run from 0 to 47.
  EXPECT_FALSE(ebs_validClassId(0x3c00000));
  EXPECT_TRUE(ebs_validClassId(0x400000));
  EXPECT_FALSE(ebs_existing(0x400000u));
  EXPECT_TRUE(ebs_existing(47u));
  EXPECT_FALSE(ebs_existing(48u));
  // Lower bounds, so that further registered modules do not break them; 49 is the 48 base rows
  // plus the single vision row.
  EXPECT_GE(ebs_totalNumberOfLibraries(), 83);
  EXPECT_GE(ebs_totalNumberOfClasses(), 49);

  // Branch names are matched with case: 'Kernel' is found, 'kernel' is refused.
  EXPECT_EQ(ebs_branchType("Kernel"), 0u);
  EXPECT_EQ(ebs_branchType("VisualSensing"), 1u);
  EXPECT_EQ(errorText([] { ebs_branchType("kernel"); }),
            "ert_Error ebs_BranchType ebs_branchType( const char* "
            "branchNameA ): branch specifier 'kernel' is not registered");
}

TEST_F(ClassIdTest, ParentsAndIs) {
  const ebs_ClassId& callback = ebs_classId("ebs_CallbackProcessor");
  // The parent chain runs from row 46 to 45 (ebs_Processor) to 11 (ebs_Object); ebs_Test hangs
  // below ebs_Object too, but on another path.
  EXPECT_TRUE(callback.is(ebs_classId("ebs_Processor")));
  EXPECT_TRUE(callback.is("ebs_Object"));
  EXPECT_FALSE(callback.is(ebs_classId("ebs_Test")));
  // Both rows name ebs_NoClass as parent. Registration stores that as null rather than as a
  // pointer to row 0, which ends the chain.
  EXPECT_EQ(ebs_classId("ebs_Object").parentE, nullptr);
  EXPECT_EQ(ebs_classId("ebs_String").parentE, nullptr);
  // Parents that stand in later rows are linked too.
  const ebs_ClassId& sset = ebs_classIdArrG[ebs_OBJECT_SSET_ID];
  // The chain is row 39 to 22 to 33 to 11, so it goes forward in the table once, from
  // ebs_ObjectArr to ebs_ObjectCollection. ebs_ObjectList also derives from the collection, but as
  // a sibling of ebs_ObjectArr it is no ancestor.
  EXPECT_TRUE(sset.is(ebs_OBJECT_ARR_ID));
  EXPECT_TRUE(sset.is(ebs_OBJECT_COLLECTION_ID));
  EXPECT_TRUE(sset.is(ebs_OBJECT_ID));
  EXPECT_FALSE(sset.is(ebs_OBJECT_LIST_ID));
}

TEST_F(ClassIdTest, RegistrationErrors) {
  EXPECT_EQ(errorText([] { ebs_registerLib(32, nullptr, 0, nullptr); }),
            "ert_Error void ebs_registerLib( ebs_LibType libTypeA, "
            "ebs_ClassId* classIdArrA, int32 sizeA, ebs_CreateFPtr "
            "createFPtrA ): lib index number '32' is out of range [0, 31]");
  // The table and its size, 48 rows, are the right ones; the call is refused only because ebs_init
  // has already registered library 0.
  EXPECT_EQ(errorText([] { ebs_registerLib(0, ebs_classIdArrG, 48, ebs_create); }),
            "ert_Error ebs_LibId& ebs_LibId::init( int32 sizeA, const "
            "ebs_ClassId* classIdArrA, ebs_CreateFPtr createFPtrA, const "
            "ebs_BranchId* branchIdPtrA ): attempt to initialize library "
            "'Basic' in branch 'Kernel' twice");
  // Row 10 is already linked to its library, and that is reported even though the library pointer
  // passed here is null.
  EXPECT_EQ(errorText([] { ebs_classIdArrG[10].init(nullptr); }),
            "ert_Error ebs_ClassId& ebs_ClassId::init( const ebs_LibId* "
            "libIdPtrA ): attempt to initialize class 'ebs_IntArr' twice");
  EXPECT_EQ(errorText([] { ebs_registerBranch(15, nullptr, 0); }),
            "ert_Error void ebs_registerBranch( ebs_BranchType branchTypeA, "
            "const ebs_LibId* libIdArrA, uint32 sizeA ): branch type number "
            "'15' is out of range [0, 14]");

  // A class whose base is registered nowhere (in a reserved library row).
  static ebs_ClassId orphan[2] = {
      ebs_ClassId(29u << 12, "e29_NoClass", "e29_NoClass"),
      ebs_ClassId(29u << 12 | 1, "e29_Orphan", "ebs_Missing"),
  };
  // A refused library leaves its row and its classes free: the same
  // registration fails the same way again instead of as a second one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(errorText([] { ebs_registerLib(29, orphan, 2, ebs_create); }),
              "ert_Error ebs_ClassId& ebs_ClassId::init( const ebs_LibId* "
              "libIdPtrA ): attempt to initialize class 'e29_Orphan': could "
              "not find base class 'ebs_Missing'");
    // Row 0 has no fault of its own, yet it must be unlinked as well: a libE left behind would
    // make the second attempt fail as a double registration instead of with the missing base
    // class.
    EXPECT_FALSE(ebs_validClassId(29u << 12));
    EXPECT_EQ(orphan[0].libE, nullptr);
    EXPECT_EQ(orphan[1].libE, nullptr);
  }
  // Static storage lets the lambda below name the array without capturing it; the same holds for
  // orphan. The low 12 bits of this id give index 3 while the row stands at position 0, and
  // registration demands that the two agree.
  static ebs_ClassId misplaced[1] = {
      ebs_ClassId(28u << 12 | 3, "e28_Misplaced", "ebs_Object"),
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(errorText([] { ebs_registerLib(28, misplaced, 1, ebs_create); }),
              "ert_Error ebs_LibId& ebs_LibId::init( int32 sizeA, const "
              "ebs_ClassId* classIdArrA, ebs_CreateFPtr createFPtrA, const "
              "ebs_BranchId* branchIdPtrA ): \ninitializing library "
              "'Reserved28' in branch 'Kernel':\nmasked class id number '3' "
              "of class 'e28_Misplaced' and class registration position '0' "
              "does not match");
    EXPECT_FALSE(ebs_validClassId(28u << 12));
  }
}

TEST_F(ClassIdTest, StreamForms) {
  const ebs_ClassId& intArr = ebs_classIdArrG[ebs_INT_ARR_ID];
  ByteOutStream text;
  intArr.write(text);
  EXPECT_EQ(text.bytes(), "ebs_IntArr ");
  // Byte 0, stream kind 3, then id 10 as four bytes with the lowest first. The explicit length 6
  // is needed because a std::string built from the literal alone would stop at the first zero
  // byte.
  ByteOutStream binary(esm_IO_BINARY);
  intArr.write(binary);
  EXPECT_EQ(binary.bytes(), std::string("\x00\x03\x0a\x00\x00\x00", 6));

  struct Case {
    const char* what;
    std::string bytes;
    esm_IOType kind;
    const char* name;  // null: a parse error containing error
    const char* error;
  } cases[] = {
      {"text", "  # note\n ebs_FloatArr size", esm_IO_ASCII, "ebs_FloatArr",
       nullptr},
      {"binary", std::string("\x00\x03\x07\x00\x00\x00", 6), esm_IO_BINARY,
       "ebs_FloatArr", nullptr},
      {"legacy", std::string("\x01\x00\x00\x00\x00\x00\x00\x1a\x00", 9),
       esm_IO_BINARY, "ebs_IntObj", nullptr},
      {"branch 15", std::string("\x00\x03\x00\x00\xc0\x03", 6), esm_IO_BINARY,
       nullptr, "binary detection failed (invalid id value)"},
      {"placeholder", std::string("\x00\x03\x00\x00\x00\x00", 6),
       esm_IO_BINARY, nullptr, "binary detection failed (invalid id value)"},
      {"first byte 7", std::string("\x07\x03\x00\x00\x00\x00", 6),
       esm_IO_BINARY, nullptr, "): binary detection failed"},
      {"unknown name", "ebs_Nothing", esm_IO_ASCII, nullptr,
       "could not find class 'ebs_Nothing'"},
  };
  // The text case shows that blanks and a # comment before the name are skipped. In the binary
  // cases 07 is row 7 and 1a is row 26; 00 00 c0 03 is 0x3c00000, which is branch 15. Id 0 is
  // refused on reading although the placeholder is a registered row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteInStream in(c.bytes, c.kind);
    ebs_ClassId id;
    std::string error = errorText([&] { id.read(in); });
    if (c.name != nullptr) {
      EXPECT_EQ(error, "no error");
      EXPECT_STREQ(id.nameE, c.name);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST_F(ClassIdTest, PeekLeavesTheIdUnread) {
  struct Case {
    std::string bytes;
    esm_IOType kind;
    const char* name;
  } cases[] = {
      {"ebs_NoClass rest", esm_IO_ASCII, "ebs_NoClass"},
      {"ebs_IntArr rest", esm_IO_ASCII, "ebs_IntArr"},
      {"ebs_Unknown rest", esm_IO_ASCII, "ebs_NoClass"},
      {std::string("\x00\x03\x0a\x00\x00\x00", 6), esm_IO_BINARY, "ebs_IntArr"},
      {std::string("\x00\x03\x30\x00\x00\x00", 6), esm_IO_BINARY, "ebs_NoClass"},
      {std::string("\x01\x00\x00\x00\x00\x00\x00\x1a\x00", 9), esm_IO_BINARY,
       "ebs_IntObj"},
  };
  // Unlike read, peek answers an unknown name or id with no-class instead of an error: 0x30 is 48,
  // one past the last base row. The whole input must still be there afterwards, in the nine-byte
  // form too.
  for (const Case& c : cases) {
    ByteInStream in(c.bytes, c.kind);
    ebs_ClassId id;
    id.peek(in);
    EXPECT_STREQ(id.nameE, c.name);
    EXPECT_EQ(in.rest(), c.kind == esm_IO_ASCII ? c.bytes : c.bytes);
  }
}

TEST_F(ClassIdTest, CreationThroughTheTable) {
  ebs_Object* made = ebs_classIdArrG[ebs_INT_ARR_ID].create();
  // The addresses are compared, so the object must refer to the table row itself and not to an
  // equal copy.
  EXPECT_EQ(&made->pid(), &ebs_classIdArrG[ebs_INT_ARR_ID]);
  EXPECT_EQ(made->refCount(), 1);
  // The new object comes with count 1 and no other holder, so the test deletes it directly.
  delete made;
  // Rows 19 and 0 lie inside the table and are refused by name; 48 lies beyond it, so only the
  // number can be printed. For 0x400000 the low 12 bits are 0, which picks the vision
  // placeholder's name.
  EXPECT_EQ(errorText([] { ebs_create(19); }),
            "ert_Error ebs_Object* ebs_create( uint32 classIdA ): creation of "
            "class 'removed' is disabled or not implemented");
  EXPECT_EQ(errorText([] { ebs_create(0); }),
            "ert_Error ebs_Object* ebs_create( uint32 classIdA ): creation of "
            "class 'ebs_NoClass' is disabled or not implemented");
  EXPECT_EQ(errorText([] { ebs_create(48); }),
            "ert_Error ebs_Object* ebs_create( uint32 classIdA ): cannot "
            "create class of type number '48' class is not registred");
  EXPECT_NE(errorText([] { ebs_create(20); }), "no error");
  EXPECT_EQ(errorText([] { vbs_create(0x400000); }),
            "ert_Error ebs_Object* vbs_create( uint32 classIdA ): creation of "
            "class 'vbs_NoClass' is disabled or not implemented");
  // This entry belongs to no library, so there is no creator to call, unlike the registered row 0,
  // whose creator does the refusing.
  ebs_ClassId none;
  none.setToNoClass();
  EXPECT_NE(errorText([&] { none.create(); }), "no error");
}

TEST_F(ClassIdTest, VersionHeaders) {
  const ebs_ClassId& cid = ebs_classIdArrG[ebs_TEST_ID];
  ByteOutStream bare, labelled, binary(esm_IO_BINARY);
  // Versions are integers of hundredths: 102 prints as 1.02 and goes out in binary as 0x66. The
  // last argument set to true leaves out the class name label, and reader and writer must agree on
  // it.
  ebs_version(bare, cid, 102, true);
  ebs_version(labelled, cid, 102, false);
  ebs_version(binary, cid, 102, true);
  EXPECT_EQ(bare.bytes(), "1.02\n");
  EXPECT_EQ(labelled.bytes(), "ebs_Test version = 1.02\n");
  EXPECT_EQ(binary.bytes(), std::string("\x66\x00\x00\x00", 4));

  ByteInStream older("ebs_Test version = 1.01\n");
  EXPECT_EQ(ebs_version(older, cid, 102, false), 101);
  // ebs_version reads 1.5 as 150, while ebs_Version::read below turns the same digits into 105.
  // The two readers cannot be swapped for versions written with one digit after the point.
  ByteInStream half("1.5");
  EXPECT_EQ(ebs_version(half, cid, 200, true), 150);
  ByteInStream newer("1.03");
  EXPECT_EQ(errorText([&] { ebs_version(newer, cid, 102, true); }),
            "ert_Error int32 ebs_version( ebs_InStream& inA, const "
            "ebs_ClassId& cidA, int32 versionA ):\nreading stream data into "
            "class 'ebs_Test'\nversion number '103' of stream data is newer "
            "than version number '102' of class");
  // The third argument names the stream's file; with it the message speaks of that file instead of
  // stream data.
  ByteInStream newerFile("1.03", esm_IO_ASCII, "f.txt");
  EXPECT_EQ(errorText([&] { ebs_version(newerFile, cid, 102, true); }),
            "ert_Error int32 ebs_version( ebs_InStream& inA, const "
            "ebs_ClassId& cidA, int32 versionA ):\nreading file 'f.txt' into "
            "class 'ebs_Test'\nversion number '103' of file is newer than "
            "version number '102' of class");

  EXPECT_EQ(std::string(ebs_Version(5).string().cStr()), "0.05");
  EXPECT_EQ(std::string(ebs_Version(250).string().cStr()), "2.50");
  ebs_Version joined;
  ByteInStream word("1.5 ");
  joined.read(word);
  EXPECT_EQ(joined.version(), 105);
  ByteInStream noPoint("3 ");
  EXPECT_EQ(errorText([&] { joined.read(noPoint); }),
            "ert_Error ebs_Version& ebs_Version::read( esm_InStream& inA ): "
            "could not parse version number '3'");
  // The two checks mirror each other: checkOlder throws when the own version, 101, is above the
  // given 100, and checkNewer when the own version, 100, is below the given 101. Row 34 is
  // ebs_CodeVersion.
  EXPECT_NE(errorText([] {
              ebs_Version(101).checkOlder(ebs_Version(100), ebs_classIdArrG[34]);
            }),
            "no error");
  EXPECT_EQ(errorText([] {
              ebs_Version(100).checkNewer(ebs_Version(101), ebs_classIdArrG[34]);
            }),
            "ert_Error void ebs_Version::checkNewer( const ebs_Version& "
            "versionA, ebs_ClassId classIdA ) const: in class "
            "'ebs_CodeVersion' of version '1.00':\nDetected data block with "
            "higher version number '1.01'.\nProbably an update of the QVM "
            "library is required.");
}

TEST_F(ClassIdTest, CodeVersion) {
  ebs_CodeVersion beta(2, 5, 0, 17, "beta");
  EXPECT_EQ(std::string(beta.string().cStr()), "2.5.0.17 beta");
  EXPECT_EQ(std::string(ebs_CodeVersion(2, 5, 0, 17, "").string().cStr()),
            "2.5.0.17");
  // The tag takes part in equality, even when all four numbers match.
  EXPECT_FALSE(beta == ebs_CodeVersion(2, 5, 0, 17, "alpha"));
  // The text form is pinned literally; the binary form is checked only by reading it back to an
  // equal object.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    beta.write(out);
    if (kind == esm_IO_ASCII) {
      EXPECT_EQ(out.bytes(),
                "ebs_CodeVersion ebs_CodeVersion version = 1.00 \nmajor =  "
                "2\nminor =  5\nupdate = 0\nbuild =  17\ntag = \"beta\"\n");
    }
    ByteInStream in(out.bytes(), kind);
    ebs_CodeVersion back;
    back.read(in);
    EXPECT_TRUE(back == beta);
  }
  // Data of version 1.03 is above the 1.00 that the class writes, so reading must fail on the
  // version.
  ByteInStream future(
      "ebs_CodeVersion ebs_CodeVersion version = 1.03 major = 1");
  ebs_CodeVersion target;
  EXPECT_NE(errorText([&] { target.read(future); }).find("higher version"),
            std::string::npos);
}

}  // namespace
