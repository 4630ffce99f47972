#ifndef KERNEL_COMMON_SRC_PREIMAGE_JPVPREIMAGE_H_
#define KERNEL_COMMON_SRC_PREIMAGE_JPVPREIMAGE_H_

#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/PreImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/PreImage/ClassRegistry.h"
#include "Kernel/common/src/PreImage/JpvParam.h"

// A face crop small enough to keep beside a face record: its luminance and,
// optionally, its chroma, each compressed by the block codec, with the
// parameters that decode them. The chroma may be stored reduced by uv scale
// (at most 1); getUVByteImage brings it back to width x height.
//
// Stored form 1.01 (1.00 lacks the last field). Text: one labelled line per
// field. Binary: an int32 byte count n, n bytes of a binary object stream
// holding the fields, and the uint32 sum of those bytes; a sum that differs
// on reading throws "checksum test failed", and n is never trusted with one
// allocation.
class vpi_JpvPreImage
    : public ebs_Stored<vpi_JpvPreImage, vpi_JPV_PRE_IMAGE_ID, eim_PreImage> {
 public:
  static const int32 kVersion = 101;

  int32 widthE = 0;
  int32 heightE = 0;
  // Bytes of the binary form, as update() measured them.
  int32 binarySizeE = 0;
  ebs_ByteArr yDataE;
  // Empty without chroma.
  ebs_ByteArr uvDataE;
  float uvScaleE = 1.0f;
  vpi_JpvParam yParamE;
  vpi_JpvParam uvParamE;
  // Pixel-coordinate adjustment of the chroma resampling.
  bool filterWarpCoordAdjustE = false;

  vpi_JpvPreImage() {}
  explicit vpi_JpvPreImage(const ebs_Object& objectA) { *this = objectA; }
  ~vpi_JpvPreImage() override {}
  using ebs_Stored::operator=;
  eim_PreImage& operator=(const eim_PreImage& preImageA) override;
  virtual vpi_JpvPreImage& operator=(const vpi_JpvPreImage& preImageA);
  vpi_JpvPreImage(const vpi_JpvPreImage& preImageA)
      : ert_RefCounter(), ebs_Stored(preImageA) {
    operator=(preImageA);
  }

  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  bool hasByteImage() const override { return true; }
  void getByteImage(eim_ByteImage& imageA) const override;
  bool hasUVByteImage() const override { return uvDataE.size() > 0; }
  // Decoded, then resampled to width x height when uv scale is not 1; a uv
  // scale that is not positive, or stored chroma of another size than
  // rint(uv scale * width) x rint(uv scale * height), throws.
  void getUVByteImage(eim_UVByteImage& imageA) const override;
  virtual bool hasGraph() const { return true; }
  virtual int32 binarySize() const { return binarySizeE; }
  // Measures the binary form (written with binary size 0).
  void update();

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void writeFields(esm_OutStream& outA) const;
  void readFields(esm_InStream& inA, int32 versionA);
};

#endif  // KERNEL_COMMON_SRC_PREIMAGE_JPVPREIMAGE_H_
