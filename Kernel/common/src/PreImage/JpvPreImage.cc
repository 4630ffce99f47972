/*
 * Copies, decodes and stores one compressed face crop. Decoding hands the coded bytes and their
 * matching parameters to the block codec, with an extra resampling step for reduced chroma.
 * Writing and reading share one field list: text carries the fields directly, while binary wraps
 * the same fields in a checksummed block after the version. The size field is refreshed by
 * update(), which must run again after other fields change.
 */
#include "Kernel/common/src/PreImage/JpvPreImage.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/PreImage/Checksummed.h"
#include "Kernel/common/src/PreImage/ChromaDecode.h"
#include "Kernel/common/src/PreImage/Jpv.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"

namespace {

const char* const kReadG =
    "esm_InStream& vpi_JpvPreImage::read( esm_InStream& inA )";

}  // namespace

eim_PreImage& vpi_JpvPreImage::operator=(const eim_PreImage& preImageA) {
  if (const vpi_JpvPreImage* other =
          as<vpi_JpvPreImage>(preImageA, vpi_JPV_PRE_IMAGE_ID)) {
    return operator=(*other);
  }
  cannotConvert(preImageA);
}

vpi_JpvPreImage& vpi_JpvPreImage::operator=(const vpi_JpvPreImage& preImageA) {
  if (this == &preImageA) return *this;
  widthE = preImageA.widthE;
  heightE = preImageA.heightE;
  binarySizeE = preImageA.binarySizeE;
  yDataE = preImageA.yDataE;
  uvDataE = preImageA.uvDataE;
  uvScaleE = preImageA.uvScaleE;
  yParamE = preImageA.yParamE;
  uvParamE = preImageA.uvParamE;
  filterWarpCoordAdjustE = preImageA.filterWarpCoordAdjustE;
  return *this;
}

void vpi_JpvPreImage::getByteImage(eim_ByteImage& imageA) const {
  // The image size comes out of the coded bytes; widthE and heightE are not consulted here, unlike
  // for the chroma.
  vpi_Jpv(yParamE).decode(yDataE, imageA);
}

void vpi_JpvPreImage::getUVByteImage(eim_UVByteImage& imageA) const {
  vpi_decodeChroma<vpi_Jpv>(
      uvParamE, uvDataE, uvScaleE, widthE, heightE, filterWarpCoordAdjustE,
      "void vpi_JpvPreImage::getUVByteImage( eim_UVByteImage& imageA ) const",
      imageA);
}

void vpi_JpvPreImage::update() {
  // The size is itself one of the written fields, so it is zeroed first and the measured bytes do
  // not depend on an earlier result.
  binarySizeE = 0;
  esm_OutMemStream out(esm_IO_BINARY);
  write(out);
  binarySizeE = static_cast<int32>(out.size());
}

void vpi_JpvPreImage::writeFields(esm_OutStream& outA) const {
  esm_writeAligned(outA, "width =       ", widthE);
  esm_writeAligned(outA, "height =      ", heightE);
  esm_writeAligned(outA, "binary size = ", binarySizeE);
  esm_writeAligned(outA, "y data =      ", yDataE);
  esm_writeAligned(outA, "uv data =     ", uvDataE);
  esm_writeAligned(outA, "uv scale =    ", uvScaleE);
  esm_writeAligned(outA, "y param =     ", yParamE);
  esm_writeAligned(outA, "uv param =    ", uvParamE);
  esm_writeAligned(outA, "filter warp coord adjust = ", filterWarpCoordAdjustE);
}

void vpi_JpvPreImage::readFields(esm_InStream& inA, int32 versionA) {
  esm_readField(inA, "width", widthE);
  esm_readField(inA, "height", heightE);
  esm_readField(inA, "binary size", binarySizeE);
  esm_readField(inA, "y data", yDataE);
  esm_readField(inA, "uv data", uvDataE);
  esm_readField(inA, "uv scale", uvScaleE);
  esm_readField(inA, "y param", yParamE);
  esm_readField(inA, "uv param", uvParamE);
  // Version 1.00 arrives as 100 and skips this read, leaving the flag as the caller initialised
  // it.
  if (versionA >= 101) {
    esm_readField(inA, "filter warp coord adjust", filterWarpCoordAdjustE);
  }
}

esm_OutStream& vpi_JpvPreImage::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  if (outA.text()) {
    writeFields(outA);
    return outA;
  }
  vpi_writeChecksummed(outA, [&](esm_OutStream& blockA) { writeFields(blockA); });
  return outA;
}

esm_InStream& vpi_JpvPreImage::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, false);
  // Fields are read into a new object, so a throw part way leaves this one unchanged and a flag
  // absent from 1.00 data becomes false instead of keeping an old value.
  vpi_JpvPreImage fresh;
  if (inA.text()) {
    fresh.readFields(inA, version);
    *this = fresh;
    return inA;
  }
  // The version stands before the block and outside its sum, because it decides which fields the
  // block is expected to hold.
  vpi_readChecksummed(inA, kReadG, [&](esm_InStream& blockA) {
    fresh.readFields(blockA, version);
  });
  *this = fresh;
  return inA;
}
