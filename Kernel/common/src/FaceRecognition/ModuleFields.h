#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_MODULEFIELDS_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_MODULEFIELDS_H_

#include "Kernel/common/src/processing_modules/CnvFields.h"

// The stored fields of a module listed once: a walk calls its step with
// each field's padded label, the field and the version that brought it, in
// stream order, so writing and reading cannot drift apart.
//
//   template <class M, class Step>
//   void fields(M& mA, Step stepA) { stepA("buf size = ", mA.bufSizeE, 100); }

// Every field, labels padded (text streams).
template <class M, class Walk>
void vfr_putFields(esm_OutStream& outA, const M& moduleA, Walk walkA) {
  walkA(moduleA, [&](const char* labelA, const auto& valueA, int32) {
    epi_cnv::put(outA, labelA, valueA);
  });
}

// The fields a stream of versionA holds, labels checked bare; the others
// keep their values.
template <class M, class Walk>
void vfr_getFields(esm_InStream& inA, int32 versionA, M& moduleA, Walk walkA) {
  walkA(moduleA, [&](const char* labelA, auto& valueA, int32 sinceA) {
    if (versionA >= sinceA) epi_cnv::get(inA, labelA, valueA);
  });
}

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_MODULEFIELDS_H_
