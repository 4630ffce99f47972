/*
 * Checks the text forms of three enumerations: names from values, the exact messages for values
 * without a name, and a trip through text streams. The messages are compared in full, so rewording
 * one in the operators breaks these tests.
 */
#include "Kernel/common/src/Basic/Types.h"

#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;

TEST(EnumTextTest, NamesAndTheirRefusals) {
  EXPECT_STREQ(ebs_string(ebs_GRAY).cStr(), "gray");
  EXPECT_STREQ(ebs_string(ebs_COMMON_DCR).cStr(), "CommonDCR");
  EXPECT_STREQ(ebs_string(ebs_DISTRIBUTIVE).cStr(), "Distributive");

  // The lambdas capture nothing, so they convert to the plain function pointer in name.
  struct Case {
    std::string (*name)();
    const char* message;
  };
  const Case refusals[] = {
      {[] { return std::string(ebs_string(ebs_DCRType(3)).cStr()); },
       "ert_Error ebs_String& operator<<( ebs_String& stringA, ebs_DCRType "
       "dcrTypeA ): undefined dataCarrier type"},
      {[] { return std::string(ebs_string(ebs_ColorType(0)).cStr()); },
       "ert_Error ebs_String& operator<<( ebs_String& stringA, ebs_ColorType "
       "colorTypeA ): undefined color type"},
      {[] { return std::string(ebs_string(ebs_ObjListMode(5)).cStr()); },
       "ert_Error ebs_String& operator<<( ebs_String& stringA, "
       "ebs_ObjListMode objListModeA ): undefined object list mode"},
  };
  for (const Case& c : refusals) {
    try {
      c.name();
      // Reached only when no exception was thrown; the message shows which case it was.
      FAIL() << c.message;
    } catch (const ert_Error& error) {
      EXPECT_STREQ(error.text(), c.message);
    }
  }
}

TEST(EnumTextTest, StreamFormsRoundTrip) {
  ByteOutStream out;
  out << ebs_RED;
  // The operators write no separator, so the test adds a blank here and a newline below; without
  // them the names would run together and could not be read back as words.
  out.write(" ");
  out << ebs_DETECTOR_DCR;
  out.write("\n");
  out << ebs_COLLECTIVE;
  EXPECT_EQ(out.bytes(), "red DetectorDCR\nCollective");

  ByteInStream in(out.bytes());
  // Each variable starts with a value other than the expected one, so a read that did nothing
  // would be noticed.
  ebs_ColorType color = ebs_BLUE;
  ebs_DCRType dcr = ebs_MATCH_DCR;
  ebs_ObjListMode mode = ebs_DISTRIBUTIVE;
  in >> color >> dcr >> mode;
  EXPECT_EQ(color, ebs_RED);
  EXPECT_EQ(dcr, ebs_DETECTOR_DCR);
  EXPECT_EQ(mode, ebs_COLLECTIVE);

  // Names are case-sensitive: "gray" is known, "Gray" is not.
  ByteInStream capital("Gray");
  try {
    capital >> color;
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.text(),
                 "ert_Error const ebs_String& operator>>( const ebs_String& "
                 "stringA, ebs_ColorType& colorTypeA ): could not parse "
                 "'Gray'");
  }
  // The failed read has left the value from the earlier round trip in place.
  EXPECT_EQ(color, ebs_RED);
}

}  // namespace
