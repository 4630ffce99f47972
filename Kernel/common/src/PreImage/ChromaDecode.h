#ifndef KERNEL_COMMON_SRC_PREIMAGE_CHROMADECODE_H_
#define KERNEL_COMMON_SRC_PREIMAGE_CHROMADECODE_H_

#include <cmath>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"

// The chroma of a compressed crop: decoded by a codec of class CodecA built
// from the parameters and, when the crop stored it reduced (uv scale not 1),
// brought back to width x height through a scaling by 1 / uv scale about
// the origin (interpolated, threshold 3). A scale that is not positive, or
// stored chroma of another size than rint(uv scale * width) x rint(uv scale
// * height), throws "<signatureA>:\n..." (the resampling would otherwise
// allocate whatever the fields claim).
template <class CodecA, class ParamA>
void vpi_decodeChroma(const ParamA& paramA, const ebs_ByteArr& dataA,
                      float uvScaleA, int32 widthA, int32 heightA,
                      bool coordAdjustA, const char* signatureA,
                      eim_UVByteImage& imageA) {
  CodecA codec(paramA);
  if (uvScaleA == 1.0f) {
    codec.decode(dataA, imageA);
    return;
  }
  if (!(uvScaleA > 0.0f)) {
    throw ert_Error("%s:\nuv scale %g is not positive", signatureA,
                    double(uvScaleA));
  }
  eim_UVByteImage reduced;
  codec.decode(dataA, reduced);
  // Compared as floats: a forged scale may give sides beyond int32.
  const float w = std::rint(uvScaleA * widthA);
  const float h = std::rint(uvScaleA * heightA);
  if (float(reduced.widthE) != w || float(reduced.heightE) != h) {
    throw ert_Error(
        "%s:\nstored chroma of %i x %i does not match %i x %i at uv scale %g",
        signatureA, reduced.widthE, reduced.heightE, widthA, heightA,
        double(uvScaleA));
  }
  ets_Float2DAlt alt;
  alt.setScale(1.0f / uvScaleA, ets_Float2DVec(0.0f, 0.0f));
  eim_filterWarp(imageA, reduced, alt, widthA, heightA, 3.0f, true,
                 coordAdjustA);
}

#endif  // KERNEL_COMMON_SRC_PREIMAGE_CHROMADECODE_H_
