/*
 * Writes labelled fields into in-memory byte streams, compares the exact bytes, then reads fields
 * back from such bytes and compares the values. Point is stored through its own write and read,
 * the numbers and flags through the stream's typed operations.
 */
#include "Kernel/common/src/Stream/Field.h"

#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;

// A value class with its own stored form.
struct Point {
  int32 x = 0, y = 0;
  esm_OutStream& write(esm_OutStream& outA) const {
    outA.write("( ").write(x).write(", ").write(y).write(" )");
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) {
    inA.check("(");
    inA.read(x);
    inA.check(",");
    inA.read(y);
    inA.check(")");
    return inA;
  }
};

TEST(FieldTest, TextFieldsAreLabelledLines) {
  ByteOutStream out;
  // The indent set here holds for the lines that follow, hence the tab before each label in the
  // expected bytes.
  out << esm_ind;
  esm_writeField(out, "width", int32(640));
  esm_writeField(out, "scale", 0.25f);
  esm_writeField(out, "flag", true);
  esm_writeField(out, "origin", Point{3, -4});
  EXPECT_EQ(out.bytes(),
            "\twidth = 640\n\tscale = 0.25\n\tflag = true\n"
            "\torigin = ( 3, -4 )\n");

  ByteInStream in("# stored\n" + out.bytes());
  int32 width = 0;
  float scale = 0;
  bool flag = false;
  Point origin;
  // Fields are read in the order they were written, because each label check expects its own label
  // next.
  esm_readField(in, "width", width);
  esm_readField(in, "scale", scale);
  esm_readField(in, "flag", flag);
  esm_readField(in, "origin", origin);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(scale, 0.25f);
  EXPECT_TRUE(flag);
  EXPECT_EQ(origin.x, 3);
  EXPECT_EQ(origin.y, -4);
}

TEST(FieldTest, BinaryFieldsAreBareValues) {
  ByteOutStream out(esm_IO_BINARY);
  esm_writeField(out, "width", int32(640));
  esm_writeField(out, "flag", false);
  // 640 is 0x280, stored low byte first as 80 02 00 00, and false adds one zero byte. The explicit
  // length 5 keeps the embedded zeros in the string.
  EXPECT_EQ(out.bytes(), std::string("\x80\x02\0\0\0", 5));

  ByteInStream in(out.bytes(), esm_IO_BINARY);
  int32 width = 0;
  bool flag = true;
  esm_readField(in, "width", width);
  esm_readField(in, "flag", flag);
  EXPECT_EQ(width, 640);
  EXPECT_FALSE(flag);
}

TEST(FieldTest, MissingLabelIsAParseError) {
  ByteInStream in("height = 3\n", esm_IO_ASCII, "m.txt");
  int32 width = 0;
  // The label check throws before a value is read; the expected label carries the " =" that
  // esm_readField appends.
  EXPECT_EQ(errorText([&] { esm_readField(in, "width", width); }),
            "ert_Error esm_InStream parse error in file 'm.txt', line "
            "1:\nreading  'height = 3'\nexpected 'width ='\n");
}

}  // namespace
