/*
 * Holds the names and stream forms of the four recognition enumerations to fixed expectations. One
 * template walks an enumeration's values through name, parser, text stream and binary stream, and
 * the tests after it add literal names, refused spellings and malformed stream input. Errors are
 * compared as whole texts, signature included, so rewording a message in the enumeration code
 * breaks these tests. The byte streams live in memory, and each case builds its own.
 */
#include "Kernel/common/src/FaceRecognition/Types.h"

#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;

// Every value's name parses back to it and writes as that name in text and
// as its four bytes in binary, and reads back from both; one past the last
// value has no name.
template <class T>
void expectNamesBothWays(T (*parseA)(const char*), int32 countA,
                         const std::string& nameErrorA) {
  // Relies on the values running from 0 to countA - 1 without gaps, since each one is made by a
  // cast from the loop counter.
  for (int32 v = 0; v < countA; ++v) {
    const T value = static_cast<T>(v);
    const char* name = vfr_name(value);
    SCOPED_TRACE(name);
    EXPECT_EQ(parseA(name), value);
    EXPECT_EQ(vfr_name(value), name);  // the same constant, never a copy
    ByteOutStream text(esm_IO_ASCII);
    text << value;
    EXPECT_EQ(text.bytes(), name);
    ByteOutStream binary(esm_IO_BINARY);
    binary << value;
    // The expected bytes are the counter's own memory, so this compares in the host's byte order;
    // the literal bytes in StreamForms fix the order itself.
    EXPECT_EQ(binary.bytes(), std::string(reinterpret_cast<const char*>(&v), 4));
    for (ByteOutStream* out : {&text, &binary}) {
      ByteInStream in(out->bytes(), out->ioType());
      // Starts from the mirrored value so that a reader that stores nothing is noticed: with four
      // values, v = 0 starts from 3 and must come back as 0.
      T back = static_cast<T>(countA - 1 - v);
      in >> back;
      EXPECT_EQ(back, value);
    }
  }
  EXPECT_EQ(errorText([&] { vfr_name(static_cast<T>(countA)); }),
            "ert_Error " + nameErrorA + ": unhandled type value '" +
                std::to_string(countA) + "'");
  // -1 checks that the message prints the value unsigned: 2^32 - 1 = 4294967295.
  EXPECT_EQ(errorText([&] { vfr_name(static_cast<T>(-1)); }),
            "ert_Error " + nameErrorA + ": unhandled type value '4294967295'");
}

TEST(RecognitionEnumTest, NamesBothWays) {
  // Each count is the last value plus one, 17 here because vfr_0_1_SIM is 16. Appending a named
  // constant means raising the count, or the past-the-end expectation fails. The parameter name
  // inside each signature is part of the error text and differs between the overloads.
  expectNamesBothWays(vfr_simType, 17, "const char* vfr_name( vfr_SimType simTypeA )");
  expectNamesBothWays(vfr_simNorm, 3, "const char* vfr_name( vfr_SimNorm simNormA )");
  expectNamesBothWays(vfr_cmplVecDataType, 4,
                      "const char* vfr_name( vfr_CmplVecDataType cmplVecDataTypeA )");
  expectNamesBothWays(vfr_groupSimType, 5, "const char* vfr_name( vfr_GroupSimType typeA )");
  // The round trip would also pass with a name misspelt alike in both directions, so a few names
  // are compared with literals.
  EXPECT_STREQ(vfr_name(static_cast<vfr_SimType>(16)), "vfr_0_1_SIM");
  EXPECT_STREQ(vfr_name(vfr_ABS_PHS_INTERL), "vfr_ABS_PHS_INTERL");
  EXPECT_STREQ(vfr_name(vfr_GS_MED), "vfr_GS_MED");
}

TEST(RecognitionEnumTest, ParsingIsExact) {
  EXPECT_EQ(vfr_simNorm("vfr_SIM_NORM_RMS"), vfr_SIM_NORM_RMS);
  EXPECT_EQ(vfr_groupSimType("vfr_GS_MED"), vfr_GS_MED);
  // The refusals cover wrong case, an empty name, a leading blank, a trailing blank and a cut-off
  // name. The last, vfr_RAW_SIM_DE, runs past vfr_RAW_SIM and stops one letter short of
  // vfr_RAW_SIM_DEV, so matching by prefix in either direction would show up.
  const struct {
    std::string got;
    std::string want;
  } refusals[] = {
      {errorText([] { vfr_simNorm("vfr_sim_norm_rms"); }),
       "vfr_SimNorm vfr_simNorm( const char* nameA ): could not parse 'vfr_sim_norm_rms'"},
      {errorText([] { vfr_groupSimType(""); }),
       "vfr_GroupSimType vfr_groupSimType( const char* nameA ): could not parse ''"},
      {errorText([] { vfr_simType(" vfr_RAW_SIM"); }),
       "vfr_SimType vfr_simType( const char* nameA ): could not parse ' vfr_RAW_SIM'"},
      {errorText([] { vfr_cmplVecDataType("vfr_ABS_ONLY "); }),
       "vfr_CmplVecDataType vfr_cmplVecDataType( const char* nameA ): could not "
       "parse 'vfr_ABS_ONLY '"},
      {errorText([] { vfr_simType("vfr_RAW_SIM_DE"); }),
       "vfr_SimType vfr_simType( const char* nameA ): could not parse 'vfr_RAW_SIM_DE'"},
  };
  for (const auto& r : refusals) EXPECT_EQ(r.got, "ert_Error " + r.want);
}

TEST(RecognitionEnumTest, StreamForms) {
  // The text reader takes one word after the label and leaves the line end.
  ByteInStream labelled("sim type = vfr_GS_RMC\nnext", esm_IO_ASCII);
  // The label has to be consumed first; the enumeration reader expects the name as the next word.
  labelled.check("sim type =");
  vfr_GroupSimType group = vfr_GS_AVG;
  labelled >> group;
  EXPECT_EQ(group, vfr_GS_RMC);
  EXPECT_EQ(labelled.rest(), "\nnext");

  // A name that does not parse leaves the target as it was.
  ByteInStream bad("vfr_GS_MEAN\n", esm_IO_ASCII);
  // Set to something other than the last value read, so that the later comparison proves this
  // failed read left it alone.
  group = vfr_GS_MAX;
  EXPECT_NE(errorText([&] { bad >> group; }), "");
  EXPECT_EQ(group, vfr_GS_MAX);

  // Binary: operator<< and vfr_write give the same four bytes.
  ByteOutStream binary(esm_IO_BINARY);
  binary << vfr_GS_MAX;
  vfr_write(binary, vfr_ABS_PHS_INTERL);
  // Both constants have the value 3, hence the same word twice, low byte first. The length 8 is
  // passed because the literal contains zero bytes, at which the string would otherwise end.
  EXPECT_EQ(binary.bytes(), std::string("\x03\x00\x00\x00\x03\x00\x00\x00", 8));

  // vfr_write stores a decimal in text, vfr_read takes it back.
  ByteOutStream text(esm_IO_ASCII);
  vfr_write(text, vfr_ABS_PHS_INTERL);
  EXPECT_EQ(text.bytes(), "3");
  // The reader skips the blank before each number: 2 becomes vfr_SIM_NORM_RMS and 1 becomes
  // vfr_PHS_ONLY. Both targets start at 0, so each has to change.
  ByteInStream decimal(" 2 1", esm_IO_ASCII);
  vfr_SimNorm norm = vfr_SIM_NORM_MAX;
  vfr_CmplVecDataType parts = vfr_ABS_ONLY;
  vfr_read(decimal, norm);
  vfr_read(decimal, parts);
  EXPECT_EQ(norm, vfr_SIM_NORM_RMS);
  EXPECT_EQ(parts, vfr_PHS_ONLY);
}

TEST(RecognitionEnumTest, BinaryReaderTakesAnyWordOnlyTheCheckedReaderRefuses) {
  // 9 lies outside the group types, which run from 0 to 4.
  const std::string nine("\x09\x00\x00\x00", 4);
  ByteInStream raw(nine, esm_IO_BINARY);
  vfr_GroupSimType group = vfr_GS_AVG;
  raw >> group;
  EXPECT_EQ(static_cast<int32>(group), 9);
  EXPECT_EQ(errorText([&] { vfr_name(group); }),
            "ert_Error const char* vfr_name( vfr_GroupSimType typeA ): unhandled type "
            "value '9'");

  ByteInStream checked(nine, esm_IO_BINARY);
  // The unchecked read left 9 in the target, so a named value goes in before testing that the
  // checked reader keeps it.
  group = vfr_GS_RMS;
  EXPECT_EQ(errorText([&] { vfr_readChecked(checked, group); }),
            "ert_Error const char* vfr_name( vfr_GroupSimType typeA ): unhandled type "
            "value '9'");
  EXPECT_EQ(group, vfr_GS_RMS);

  ByteInStream good(std::string("\x02\x00\x00\x00", 4), esm_IO_BINARY);
  vfr_readChecked(good, group);
  EXPECT_EQ(group, vfr_GS_RMC);

  // A short word is the stream's error.
  ByteInStream shortWord(std::string("\x02\x00", 2), esm_IO_BINARY);
  // Two bytes cannot fill the four-byte word, so the read fails before any name is looked up.
  EXPECT_NE(errorText([&] { shortWord >> group; }), "");
}

}  // namespace
