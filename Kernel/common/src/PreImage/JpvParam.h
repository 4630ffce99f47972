#ifndef KERNEL_COMMON_SRC_PREIMAGE_JPVPARAM_H_
#define KERNEL_COMMON_SRC_PREIMAGE_JPVPARAM_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/PreImage/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Types.h"

// The five numbers that steer the block codec. Its quantiser step of the
// coefficient at index i = 8u + v (row i / 8, column i % 8) is
// rint(floor + base) for the mean (i = 0) and rint((row + column) * factor +
// floor) for the others; blocks outside the ellipse of radius percent of the
// one inscribed in the image take their non-mean steps 2^(out down exp)
// times larger. The pre-image and pre-cue modules each register the class
// under their own id (vpi_JpvParam, vpt_JpvParam): one implementation here.
class vpi_JpvParamBase : public ebs_Object {
 public:
  // Largest extra shift of the coarse blocks.
  static const int32 kMaxOutDownExp = 30;

  float floorE = 10.0f;
  float factorE = 7.0f;
  float baseE = 40.0f;
  int32 radiusE = 100;
  int32 outDownExpE = 0;

  // Quantiser steps q (64 entries) and their inverses 65536 / q (integer
  // division). Entries of invalid parameters are unspecified (see check).
  void createTbl(ebs_IntArr& tblA) const;
  void createInvTbl(ebs_IntArr& tblA) const;
  // Throws ert_Error, naming callerA, unless every step is at least 1 and
  // fits int32 and out down exp lies in 0..30: coding with any other
  // parameters would divide by zero or shift past the word.
  void check(const char* callerA) const;

  // Same class, equal fields.
  bool operator==(const ebs_Object& objectA) const override;

 protected:
  // Version 1.00 and the five fields; reading is all or nothing.
  esm_OutStream& writeFields(esm_OutStream& outA) const;
  esm_InStream& readFields(esm_InStream& inA);
};

// The full-quality ellipse: radius percent of the ellipse inscribed in a
// w x h image. Offsets are doubled (2x - w, 2y - h) so that centres of
// pixels and blocks stay integral; the vertical one is scaled to width units
// in 8-bit fixed point. Wide enough for any image side and radius.
class vpi_JpvEllipse {
 public:
  vpi_JpvEllipse(int32 widthA, int32 heightA, int32 radiusA);
  // Selects the row at doubled vertical offset dyA.
  void row(int64 dyA);
  // The squared doubled horizontal offset dxA against the row's bound:
  // negative inside, 0 on the border, positive outside.
  int32 compare(int64 dxA) const;

 private:
  __extension__ typedef __int128 Wide;
  int64 widthE;
  int64 aspectE;
  Wide widthTermE;
  Wide boundE = 0;
};

template <uint32 IdA>
class vpi_JpvParamOf
    : public ebs_Stored<vpi_JpvParamOf<IdA>, IdA, vpi_JpvParamBase> {
 public:
  vpi_JpvParamOf() {}
  explicit vpi_JpvParamOf(const ebs_Object& objectA) { *this = objectA; }
  ~vpi_JpvParamOf() override {}
  using ebs_Stored<vpi_JpvParamOf<IdA>, IdA, vpi_JpvParamBase>::operator=;
  vpi_JpvParamOf& operator=(const vpi_JpvParamOf&) = default;

  // A copy whose factor and base are multiplied by fA: the quantiser
  // adapted to a face of fA times the reference contrast.
  vpi_JpvParamOf operator*(float fA) const {
    vpi_JpvParamOf scaled(*this);
    scaled.factorE *= fA;
    scaled.baseE *= fA;
    return scaled;
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    return this->writeFields(outA);
  }
  esm_InStream& readData(esm_InStream& inA) { return this->readFields(inA); }
};

typedef vpi_JpvParamOf<vpi_JPV_PARAM_ID> vpi_JpvParam;

#endif  // KERNEL_COMMON_SRC_PREIMAGE_JPVPARAM_H_
