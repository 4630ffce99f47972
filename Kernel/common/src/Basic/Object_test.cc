/*
 * Exercises what objects share through their common base: cloning with reference counts, class
 * headers in streams, reading between related classes, and storage in strings, byte arrays and
 * files. The fixture initialises the class registry and adds one extra class derived from
 * ebs_FloatArr, which the inheritance test relies on. Stream tests mostly run as text and as
 * binary, writing with one object and reading with another before comparing.
 */
#include "Kernel/common/src/Basic/Object.h"

#include <functional>
#include <string>

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Basic/WString.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::TempDir;

// A vector-like class derived from ebs_FloatArr, registered in a spare
// library row, to show that stored data of a base class reads into a
// derived one and the other way round.
class TestVec : public ebs_FloatArr {
 public:
  const ebs_ClassId& pid() const override;
};
// The low 12 bits of an id must equal its position in the table, or registration throws; the
// library number sits above them. Entry 0 stands for no class, and entry 1 has id 27 * 4096 + 1 =
// 110593.
ebs_ClassId testTableG[2] = {
    ebs_ClassId(27u << 12, "e27_NoClass", "e27_NoClass"),
    ebs_ClassId(27u << 12 | 1, "e27_TestVec", "ebs_FloatArr"),
};
const ebs_ClassId& TestVec::pid() const { return testTableG[1]; }
// The argument can be ignored because the table has a single real class.
ebs_Object* createTest(uint32) { return new TestVec(); }

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp() runs before each test, but registering the same library row twice throws, so the
    // flag outlives the fixture objects. ebs_init() comes first because the added class names
    // ebs_FloatArr as its parent.
    static bool registered = false;
    ebs_init();
    if (!registered) {
      registered = true;
      ebs_registerLib(27, testTableG, 2, createTest);
    }
  }
};

TEST_F(ObjectTest, CloneIsOwnedByItsPointer) {
  ebs_IntArr ints;
  ints.add(3).add(4);
  ebs_ObjectPtr copy = ints.clone();
  // A count of 1 shows that clone() leaves no extra reference behind which would keep the copy
  // alive.
  EXPECT_EQ(copy->refCount(), 1);
  EXPECT_TRUE(*copy == ints);
  EXPECT_EQ(copy->pid().idE, ints.pid().idE);
  ebs_ObjectPtr shared = copy;
  EXPECT_EQ(copy->refCount(), 2);
  shared.free();
  EXPECT_EQ(copy->refCount(), 1);
}

// Three headers must be refused for an integer object: a class that is no object, an unknown name,
// and an object class that is unrelated.
TEST_F(ObjectTest, HeaderChecks) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"ebs_String \"x\"",
       "esm_InStream& ebs_Object(ebs_IntObj)::read( esm_InStream& inA ): "
       "reading file of class 'ebs_String' which is not an object"},
      {"ebs_Unknown 5",
       "esm_InStream& ebs_Object(ebs_IntObj)::read( esm_InStream& inA ): "
       "Error reading class id from file. Original error message:\nert_Error "
       "const ebs_ClassId& ebs_LibId::libId( const char* nameA ) const: could "
       "not find class 'ebs_Unknown' in library 'Basic'"},
      {"ebs_FloatObj 5 ",
       "esm_InStream& ebs_Object(ebs_IntObj)::read( esm_InStream& inA ): "
       "reading file of class 'ebs_FloatObj' which is neither this class nor "
       "related to it"},
  };
  for (const Case& c : cases) {
    ByteInStream in(c.text);
    ebs_IntObj target;
    std::string error = errorText([&] { target.read(in); });
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // Position 0 shows that the message was raised as a stream parse error and not passed on bare.
    EXPECT_EQ(error.find("ert_Error esm_InStream parse error"), 0u) << error;
  }
  // The base read itself takes any object class.
  ByteInStream in("ebs_FloatObj 5 ");
  ebs_IntObj any;
  // The qualified call bypasses the override, so just the class name is consumed and the value
  // stays in the stream.
  any.ebs_Object::read(in);
  EXPECT_EQ(in.rest(), " 5 ");
}

TEST_F(ObjectTest, UnrelatedArraysDoNotReadIntoEachOther) {
  ebs_IntArr ints;
  // Both arrays have four-byte elements, so without the class check these bits would read as a
  // plausible float.
  ints.add(1065353216);  // the bits of 1.0f
  ebs_FloatArr floats;
  floats.add(2.5f);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    ints.write(out);
    ByteInStream in(out.bytes(), kind);
    ebs_FloatArr target;
    EXPECT_NE(errorText([&] { target.read(in); }).find("neither this class"),
              std::string::npos);

    // A derived object accepts data stored by its base class; the block after it goes the opposite
    // way.
    ByteOutStream base(kind);
    floats.write(base);
    ByteInStream baseIn(base.bytes(), kind);
    TestVec vec;
    vec.read(baseIn);
    EXPECT_TRUE(vec == floats);

    ByteOutStream derived(kind);
    vec.write(derived);
    ByteInStream derivedIn(derived.bytes(), kind);
    ebs_FloatArr plain;
    plain.read(derivedIn);
    EXPECT_TRUE(plain == floats);
    // The converting assignment takes the derived class too.
    ebs_FloatArr assigned;
    // The casts select the assignment that takes an ebs_Object, which checks the class at run
    // time.
    static_cast<ebs_Object&>(assigned) = static_cast<const ebs_Object&>(vec);
    EXPECT_TRUE(assigned == floats);
  }
}

TEST_F(ObjectTest, MemoryFileAndStringForms) {
  ebs_CodeVersion version(1, 2, 3, 4, "tag");
  ebs_String text;
  version.write(text);
  // The class name appears twice, once from the object header and once from the version entry.
  EXPECT_EQ(std::string(text.cStr()).find("ebs_CodeVersion ebs_CodeVersion"),
            0u);
  ebs_CodeVersion back;
  back.read(text);
  EXPECT_TRUE(back == version);

  ebs_ByteArr bytes;
  version.write(bytes, esm_IO_BINARY);
  // The byte form starts with a zero byte followed by the stream kind.
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], esm_IO_BINARY);
  ebs_CodeVersion fromBytes;
  fromBytes.read(bytes, esm_IO_BINARY);
  EXPECT_TRUE(fromBytes == version);

  TempDir dir;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    std::string name = dir.file(kind == esm_IO_ASCII ? "v.txt" : "v.bin");
    version.write(name.c_str(), kind);
    ebs_CodeVersion fromFile;
    fromFile.read(name.c_str());  // the kind is recognised
    EXPECT_TRUE(fromFile == version);
  }

  // Strings: their ids and file forms.
  EXPECT_EQ(ebs_String().pid().idE, 14u);
  EXPECT_EQ(ebs_WString().pid().idE, 18u);
  std::string name = dir.file("s.txt");
  ebs_String("some text").write(name.c_str(), esm_IO_ASCII);
  ebs_String readBack;
  readBack.read(name.c_str());
  EXPECT_EQ(std::string(readBack.cStr()), "some text");
  // The same file is written again, so the wide string must fully replace the narrow one.
  ebs_WString(L"wide").write(name.c_str(), esm_IO_ASCII);
  ebs_WString wideBack;
  wideBack.read(name.c_str());
  EXPECT_EQ(std::wstring(wideBack.cStr()), L"wide");
}

TEST_F(ObjectTest, BaseEqualityComparesClassesOnly) {
  ebs_IntArr a, b;
  a.add(1);
  // The arrays differ in length, yet the base comparison calls them equal.
  EXPECT_TRUE(a.ebs_Object::operator==(b));
  EXPECT_FALSE(a.ebs_Object::operator==(ebs_FloatArr()));
}

}  // namespace
