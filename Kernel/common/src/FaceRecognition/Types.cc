/*
 * Converts four enumerations to and from names and stream values. Each has a name table, searched
 * by value in vfr_name and by text in the parse functions; both throw when nothing matches. The
 * stream operators go through these in text streams and move a plain int32 in binary ones, where
 * the tables are not consulted. vfr_write and vfr_read pass an int32 whatever the kind of stream.
 * A new enumerator needs a row in its table, or writing it as text throws.
 */
#include "Kernel/common/src/FaceRecognition/Types.h"

#include "Kernel/common/src/Basic/EnumNames.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// These strings are also the stored form in text streams, so changing one makes texts written
// earlier unreadable.
const ebs_EnumName kSimTypeNames[] = {
    {vfr_RAW_SIM, "vfr_RAW_SIM"},
    {vfr_RAW_SIM_DEV, "vfr_RAW_SIM_DEV"},
    {vfr_SUB_MEAN, "vfr_SUB_MEAN"},
    {vfr_SUB_MEAN_DEV, "vfr_SUB_MEAN_DEV"},
    {vfr_SUB_MAX_1, "vfr_SUB_MAX_1"},
    {vfr_SUB_MAX_1_DEV, "vfr_SUB_MAX_1_DEV"},
    {vfr_SUB_MAX_2, "vfr_SUB_MAX_2"},
    {vfr_SUB_MAX_2_DEV, "vfr_SUB_MAX_2_DEV"},
    {vfr_SUB_4_MAX_2, "vfr_SUB_4_MAX_2"},
    {vfr_SUB_4_MAX_2_DEV, "vfr_SUB_4_MAX_2_DEV"},
    {vfr_SUB_8_MAX_2, "vfr_SUB_8_MAX_2"},
    {vfr_SUB_8_MAX_2_DEV, "vfr_SUB_8_MAX_2_DEV"},
    {vfr_SUB_16_MAX_2, "vfr_SUB_16_MAX_2"},
    {vfr_SUB_16_MAX_2_DEV, "vfr_SUB_16_MAX_2_DEV"},
    {vfr_SUB_32_MAX_2, "vfr_SUB_32_MAX_2"},
    {vfr_SUB_32_MAX_2_DEV, "vfr_SUB_32_MAX_2_DEV"},
    {vfr_0_1_SIM, "vfr_0_1_SIM"},
};

const ebs_EnumName kSimNormNames[] = {
    {vfr_SIM_NORM_MAX, "vfr_SIM_NORM_MAX"},
    {vfr_SIM_NORM_AVG, "vfr_SIM_NORM_AVG"},
    {vfr_SIM_NORM_RMS, "vfr_SIM_NORM_RMS"},
};

const ebs_EnumName kCmplVecDataTypeNames[] = {
    {vfr_ABS_ONLY, "vfr_ABS_ONLY"},
    {vfr_PHS_ONLY, "vfr_PHS_ONLY"},
    {vfr_ABS_PHS_CONCAT, "vfr_ABS_PHS_CONCAT"},
    {vfr_ABS_PHS_INTERL, "vfr_ABS_PHS_INTERL"},
};

const ebs_EnumName kGroupSimTypeNames[] = {
    {vfr_GS_AVG, "vfr_GS_AVG"}, {vfr_GS_RMS, "vfr_GS_RMS"},
    {vfr_GS_RMC, "vfr_GS_RMC"}, {vfr_GS_MAX, "vfr_GS_MAX"},
    {vfr_GS_MED, "vfr_GS_MED"},
};

// The table is taken by reference so that its length N is deduced and a new row needs no count
// elsewhere. The signature is that of the public caller and opens the error text.
template <int N>
const char* nameOf(const ebs_EnumName (&tableA)[N], int32 valueA,
                   const char* signatureA) {
  const char* name = ebs_enumName(tableA, valueA);
  if (name == nullptr) {
    // The value is shown as unsigned 32 bits, so -1 is reported as 4294967295.
    throw ert_Error("%s: unhandled type value '%lu'", signatureA,
                    static_cast<unsigned long>(static_cast<uint32>(valueA)));
  }
  return name;
}

// T stands only in the return type, so callers must name it.
template <class T, int N>
T valueOf(const ebs_EnumName (&tableA)[N], const char* nameA,
          const char* signatureA) {
  int32 value = 0;
  // A null name is replaced here, so neither the search nor the error message is handed a null
  // pointer.
  const char* name = nameA != nullptr ? nameA : "";
  if (!ebs_enumValue(tableA, name, value)) {
    throw ert_Error("%s: could not parse '%s'", signatureA, name);
  }
  return static_cast<T>(value);
}

// Text streams: the bare name; binary streams: the raw four bytes.
template <class T>
esm_OutStream& writeValue(esm_OutStream& outA, T valueA) {
  if (outA.text()) {
    // The lookup comes before the write, so a value without a name throws before anything reaches
    // the stream.
    const char* name = vfr_name(valueA);
    outA.write(name);
    return outA;
  }
  outA.write(static_cast<int32>(valueA));
  return outA;
}

// The parser is a template argument because the parse functions differ only in name and return
// type, and C++ cannot overload on the return type.
template <class T, T (*ParseA)(const char*)>
esm_InStream& readValue(esm_InStream& inA, T& valueA) {
  if (inA.text()) {
    ebs_String word;
    word.readWord(inA);
    valueA = ParseA(word.cStr());
    return inA;
  }
  // The number is taken over as it stands. A value without a name is noticed only when vfr_name is
  // asked for it, so a caller that needs a known value has to check it.
  int32 value = 0;
  inA.read(value);
  valueA = static_cast<T>(value);
  return inA;
}

}  // namespace

// The overloads let writeValue call vfr_name for each of the four types, with the argument
// choosing the table.
const char* vfr_name(vfr_SimType valueA) {
  return nameOf(kSimTypeNames, valueA,
                "const char* vfr_name( vfr_SimType simTypeA )");
}
const char* vfr_name(vfr_SimNorm valueA) {
  return nameOf(kSimNormNames, valueA,
                "const char* vfr_name( vfr_SimNorm simNormA )");
}
const char* vfr_name(vfr_CmplVecDataType valueA) {
  return nameOf(
      kCmplVecDataTypeNames, valueA,
      "const char* vfr_name( vfr_CmplVecDataType cmplVecDataTypeA )");
}
const char* vfr_name(vfr_GroupSimType valueA) {
  return nameOf(kGroupSimTypeNames, valueA,
                "const char* vfr_name( vfr_GroupSimType typeA )");
}

vfr_SimType vfr_simType(const char* nameA) {
  return valueOf<vfr_SimType>(
      kSimTypeNames, nameA, "vfr_SimType vfr_simType( const char* nameA )");
}
vfr_SimNorm vfr_simNorm(const char* nameA) {
  return valueOf<vfr_SimNorm>(
      kSimNormNames, nameA, "vfr_SimNorm vfr_simNorm( const char* nameA )");
}
vfr_CmplVecDataType vfr_cmplVecDataType(const char* nameA) {
  return valueOf<vfr_CmplVecDataType>(
      kCmplVecDataTypeNames, nameA,
      "vfr_CmplVecDataType vfr_cmplVecDataType( const char* nameA )");
}
vfr_GroupSimType vfr_groupSimType(const char* nameA) {
  return valueOf<vfr_GroupSimType>(
      kGroupSimTypeNames, nameA,
      "vfr_GroupSimType vfr_groupSimType( const char* nameA )");
}

// The enumerations convert to integers implicitly, so each has its own overload to make sure that
// text streams get the name.
esm_OutStream& operator<<(esm_OutStream& outA, vfr_SimType valueA) {
  return writeValue(outA, valueA);
}
esm_OutStream& operator<<(esm_OutStream& outA, vfr_SimNorm valueA) {
  return writeValue(outA, valueA);
}
esm_OutStream& operator<<(esm_OutStream& outA, vfr_CmplVecDataType valueA) {
  return writeValue(outA, valueA);
}
esm_OutStream& operator<<(esm_OutStream& outA, vfr_GroupSimType valueA) {
  return writeValue(outA, valueA);
}

// Type and parser must belong together: a parser that returns another enumeration does not fit the
// template parameter and fails to compile.
esm_InStream& operator>>(esm_InStream& inA, vfr_SimType& valueA) {
  return readValue<vfr_SimType, vfr_simType>(inA, valueA);
}
esm_InStream& operator>>(esm_InStream& inA, vfr_SimNorm& valueA) {
  return readValue<vfr_SimNorm, vfr_simNorm>(inA, valueA);
}
esm_InStream& operator>>(esm_InStream& inA, vfr_CmplVecDataType& valueA) {
  return readValue<vfr_CmplVecDataType, vfr_cmplVecDataType>(inA, valueA);
}
esm_InStream& operator>>(esm_InStream& inA, vfr_GroupSimType& valueA) {
  return readValue<vfr_GroupSimType, vfr_groupSimType>(inA, valueA);
}

namespace {

// The local int32 is needed because a reference to an enumeration cannot be passed where the
// stream expects an int32 reference.
template <class T>
esm_InStream& readInt(esm_InStream& inA, T& valueA) {
  int32 value = 0;
  inA.read(value);
  valueA = static_cast<T>(value);
  return inA;
}

}  // namespace

// Unlike operator<<, this passes the number in text streams too, so such text must be read back
// with vfr_read, not with operator>>, which expects a name.
esm_OutStream& vfr_write(esm_OutStream& outA, vfr_SimNorm valueA) {
  outA.write(static_cast<int32>(valueA));
  return outA;
}
esm_OutStream& vfr_write(esm_OutStream& outA, vfr_CmplVecDataType valueA) {
  outA.write(static_cast<int32>(valueA));
  return outA;
}
// The number read is cast without a look at the name table.
esm_InStream& vfr_read(esm_InStream& inA, vfr_SimNorm& valueA) {
  return readInt(inA, valueA);
}
esm_InStream& vfr_read(esm_InStream& inA, vfr_CmplVecDataType& valueA) {
  return readInt(inA, valueA);
}
