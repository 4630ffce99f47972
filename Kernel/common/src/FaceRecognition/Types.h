#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_TYPES_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_TYPES_H_

#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// How raw similarities are post-processed.
enum vfr_SimType : int32 {
  vfr_RAW_SIM = 0,
  vfr_RAW_SIM_DEV,
  vfr_SUB_MEAN,
  vfr_SUB_MEAN_DEV,
  vfr_SUB_MAX_1,
  vfr_SUB_MAX_1_DEV,
  vfr_SUB_MAX_2,
  vfr_SUB_MAX_2_DEV,
  vfr_SUB_4_MAX_2,
  vfr_SUB_4_MAX_2_DEV,
  vfr_SUB_8_MAX_2,
  vfr_SUB_8_MAX_2_DEV,
  vfr_SUB_16_MAX_2,
  vfr_SUB_16_MAX_2_DEV,
  vfr_SUB_32_MAX_2,
  vfr_SUB_32_MAX_2_DEV,
  vfr_0_1_SIM,
};

// The norm that folds several similarities into one.
enum vfr_SimNorm : int32 {
  vfr_SIM_NORM_MAX = 0,
  vfr_SIM_NORM_AVG,
  vfr_SIM_NORM_RMS,
};

// Which parts of complex feature values a feature vector carries.
enum vfr_CmplVecDataType : int32 {
  vfr_ABS_ONLY = 0,
  vfr_PHS_ONLY,
  vfr_ABS_PHS_CONCAT,
  vfr_ABS_PHS_INTERL,
};

// How a group's member similarities combine.
enum vfr_GroupSimType : int32 {
  vfr_GS_AVG = 0,
  vfr_GS_RMS,
  vfr_GS_RMC,
  vfr_GS_MAX,
  vfr_GS_MED,
};

// Per enumeration: the value's constant name (a value without one throws,
// showing it as an unsigned 32-bit number); the value of an exact,
// case-sensitive name (anything else throws and leaves the target alone);
// the stream forms: the bare name in text streams, the raw four bytes in
// binary streams. The binary reader takes any four bytes: class readers use
// vfr_readChecked, which refuses a value without a name.
const char* vfr_name(vfr_SimType valueA);
const char* vfr_name(vfr_SimNorm valueA);
const char* vfr_name(vfr_CmplVecDataType valueA);
const char* vfr_name(vfr_GroupSimType valueA);
vfr_SimType vfr_simType(const char* nameA);
vfr_SimNorm vfr_simNorm(const char* nameA);
vfr_CmplVecDataType vfr_cmplVecDataType(const char* nameA);
vfr_GroupSimType vfr_groupSimType(const char* nameA);

esm_OutStream& operator<<(esm_OutStream& outA, vfr_SimType valueA);
esm_OutStream& operator<<(esm_OutStream& outA, vfr_SimNorm valueA);
esm_OutStream& operator<<(esm_OutStream& outA, vfr_CmplVecDataType valueA);
esm_OutStream& operator<<(esm_OutStream& outA, vfr_GroupSimType valueA);
esm_InStream& operator>>(esm_InStream& inA, vfr_SimType& valueA);
esm_InStream& operator>>(esm_InStream& inA, vfr_SimNorm& valueA);
esm_InStream& operator>>(esm_InStream& inA, vfr_CmplVecDataType& valueA);
esm_InStream& operator>>(esm_InStream& inA, vfr_GroupSimType& valueA);

// The value as a plain 32-bit integer (decimal in text streams).
esm_OutStream& vfr_write(esm_OutStream& outA, vfr_SimNorm valueA);
esm_OutStream& vfr_write(esm_OutStream& outA, vfr_CmplVecDataType valueA);
esm_InStream& vfr_read(esm_InStream& inA, vfr_SimNorm& valueA);
esm_InStream& vfr_read(esm_InStream& inA, vfr_CmplVecDataType& valueA);

// operator>>, then the name check: a stored value outside the enumeration
// fails with vfr_name's error and the target keeps its value.
template <class T>
esm_InStream& vfr_readChecked(esm_InStream& inA, T& valueA) {
  T value = valueA;
  inA >> value;
  vfr_name(value);
  valueA = value;
  return inA;
}

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_TYPES_H_
