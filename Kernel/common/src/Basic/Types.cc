/*
 * Converts the enumerations of the basic library between their values and their names, for strings
 * and streams. One table per enumeration serves both directions, so a name that is written can be
 * read back. The string operators do the lookup through nameInto and parseInto; the stream
 * operators and ebs_string build on the string operators, so a failure in them carries the string
 * operator's message. The complex conversion type gets its functions from a macro instead.
 */
#include "Kernel/common/src/Basic/Types.h"

#include "Kernel/common/src/Basic/EnumNames.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// These names are what gets stored, and reading compares them exactly, so changing a spelling or
// its case makes existing data unreadable.
const ebs_EnumName kColorTypeNames[] = {
    {ebs_BLUE, "blue"}, {ebs_GREEN, "green"}, {ebs_RED, "red"},
    {ebs_GRAY, "gray"}};
// The value 3 has no row here, so writing it ends in the error of nameInto.
const ebs_EnumName kDCRTypeNames[] = {{ebs_MATCH_DCR, "MatchDCR"},
                                      {ebs_DETECTOR_DCR, "DetectorDCR"},
                                      {ebs_COMMON_DCR, "CommonDCR"}};
const ebs_EnumName kObjListModeNames[] = {{ebs_COLLECTIVE, "Collective"},
                                          {ebs_DISTRIBUTIVE, "Distributive"}};

// N is deduced from the table argument, so a table can grow without a separate length to maintain.
// The lookup comes before the assignment: a value without a name throws and leaves stringA as it
// was.
template <int N>
ebs_String& nameInto(ebs_String& stringA, const ebs_EnumName (&tableA)[N],
                     int32 valueA, const char* messageA) {
  const char* name = ebs_enumName(tableA, valueA);
  // The message goes in as an argument, not as the format, so a percent sign in it would stay
  // plain text.
  if (name == nullptr) throw ert_Error("%s", messageA);
  stringA = name;
  return stringA;
}

// The lookup fills a local int32, and valueA is set only after a match. With the color table
// "gray" gives 4, while "Gray" throws and the caller's variable keeps its value.
template <class E, int N>
void parseInto(const ebs_String& stringA, const ebs_EnumName (&tableA)[N],
               E& valueA, const char* signatureA) {
  int32 value = 0;
  if (!ebs_enumValue(tableA, stringA.cStr(), value)) {
    throw ert_Error("%s: could not parse '%s'", signatureA, stringA.cStr());
  }
  valueA = static_cast<E>(value);
}

const ebs_EnumName kCmplConvTypeNames[] = {
    {ebs_REAL_PART, "real"}, {ebs_IMAG_PART, "imaginary"},
    {ebs_MAGNITUDE, "magnitude"}};

}  // namespace

// The macro is given kCmplConvTypeNames, so that table has to be declared above this point.
EBS_DEFINE_ENUM_TEXT(ebs_CmplConvType, cmplConvType, "complex conversion type",
                     kCmplConvTypeNames, ebs_string)

ebs_String& operator<<(ebs_String& stringA, ebs_ColorType colorTypeA) {
  return nameInto(stringA, kColorTypeNames, colorTypeA,
                  "ebs_String& operator<<( ebs_String& stringA, ebs_ColorType "
                  "colorTypeA ): undefined color type");
}

ebs_String& operator<<(ebs_String& stringA, ebs_DCRType dcrTypeA) {
  return nameInto(stringA, kDCRTypeNames, dcrTypeA,
                  "ebs_String& operator<<( ebs_String& stringA, ebs_DCRType "
                  "dcrTypeA ): undefined dataCarrier type");
}

ebs_String& operator<<(ebs_String& stringA, ebs_ObjListMode objListModeA) {
  return nameInto(stringA, kObjListModeNames, objListModeA,
                  "ebs_String& operator<<( ebs_String& stringA, "
                  "ebs_ObjListMode objListModeA ): undefined object list mode");
}

// The name is completed before the stream is touched, so an undefined value throws with nothing
// written. The two stream writers below work the same way.
esm_OutStream& operator<<(esm_OutStream& outA, ebs_ColorType colorTypeA) {
  ebs_String name;
  return (name << colorTypeA).write(outA);
}

esm_OutStream& operator<<(esm_OutStream& outA, ebs_DCRType dcrTypeA) {
  ebs_String name;
  return (name << dcrTypeA).write(outA);
}

esm_OutStream& operator<<(esm_OutStream& outA, ebs_ObjListMode objListModeA) {
  ebs_String name;
  return (name << objListModeA).write(outA);
}

// Returns the source text unchanged, so a chained second >> would parse the same whole string
// again, not a following word.
const ebs_String& operator>>(const ebs_String& stringA,
                             ebs_ColorType& colorTypeA) {
  parseInto(stringA, kColorTypeNames, colorTypeA,
            "const ebs_String& operator>>( const ebs_String& stringA, "
            "ebs_ColorType& colorTypeA )");
  return stringA;
}

const ebs_String& operator>>(const ebs_String& stringA,
                             ebs_DCRType& dcrTypeA) {
  parseInto(stringA, kDCRTypeNames, dcrTypeA,
            "const ebs_String& operator>>( const ebs_String& stringA, "
            "ebs_DCRType& dcrTypeA )");
  return stringA;
}

const ebs_String& operator>>(const ebs_String& stringA,
                             ebs_ObjListMode& objListModeA) {
  parseInto(stringA, kObjListModeNames, objListModeA,
            "const ebs_String& operator>>( const ebs_String& stringA, "
            "ebs_ObjListMode& objListModeA )");
  return stringA;
}

// The word is taken from the stream before it is parsed. After a parse error it is therefore
// already consumed, while colorTypeA is unchanged.
esm_InStream& operator>>(esm_InStream& inA, ebs_ColorType& colorTypeA) {
  ebs_String word;
  word.readWord(inA);
  word >> colorTypeA;
  return inA;
}

esm_InStream& operator>>(esm_InStream& inA, ebs_DCRType& dcrTypeA) {
  ebs_String word;
  word.readWord(inA);
  word >> dcrTypeA;
  return inA;
}

esm_InStream& operator>>(esm_InStream& inA, ebs_ObjListMode& objListModeA) {
  ebs_String word;
  word.readWord(inA);
  word >> objListModeA;
  return inA;
}

// The operator returns a reference to the local string, and returning by value copies it before
// the local is destroyed.
ebs_String ebs_string(ebs_ColorType colorTypeA) {
  ebs_String name;
  return name << colorTypeA;
}

ebs_String ebs_string(ebs_DCRType dcrTypeA) {
  ebs_String name;
  return name << dcrTypeA;
}

ebs_String ebs_string(ebs_ObjListMode objListModeA) {
  ebs_String name;
  return name << objListModeA;
}
