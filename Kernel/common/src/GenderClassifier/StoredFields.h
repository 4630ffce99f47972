#ifndef KERNEL_COMMON_SRC_GENDERCLASSIFIER_STOREDFIELDS_H_
#define KERNEL_COMMON_SRC_GENDERCLASSIFIER_STOREDFIELDS_H_

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GenderClassifier/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

// The stored form the three gender features share: the long version line,
// then one labelled field per line (binary: the values alone). fieldsA(f,
// visit) calls visit(label, field[, since]) for each field of f in order;
// a field with "since" is read only from that version on. Reading goes
// into a copy, assigned when whole.
template <class F, class Fields>
esm_OutStream& vgc_writeFields(esm_OutStream& outA, const F& featureA, Fields fieldsA) {
  ebs_version(outA, featureA.pid(), F::kVersion, false);
  fieldsA(featureA, [&](const char* labelA, const auto& valueA, int32 = 0) {
    epi_cnv::put(outA, labelA, valueA);
  });
  return outA;
}

template <class F, class Fields>
esm_InStream& vgc_readFields(esm_InStream& inA, F& featureA, Fields fieldsA) {
  const int32 version = vgc_readVersion(inA, featureA.pid(), F::kVersion);
  F read(featureA);
  fieldsA(read, [&](const char* labelA, auto& valueA, int32 sinceA = 0) {
    if (version >= sinceA) epi_cnv::get(inA, labelA, valueA);
  });
  featureA = read;
  return inA;
}

#endif  // KERNEL_COMMON_SRC_GENDERCLASSIFIER_STOREDFIELDS_H_
