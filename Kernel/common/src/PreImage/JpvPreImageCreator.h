#ifndef KERNEL_COMMON_SRC_PREIMAGE_JPVPREIMAGECREATOR_H_
#define KERNEL_COMMON_SRC_PREIMAGE_JPVPREIMAGECREATOR_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/PreImageCreator.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/PreImage/ClassRegistry.h"
#include "Kernel/common/src/PreImage/JpvParam.h"

class eim_SegmLCByteImage;

// Makes compressed pre-images (vpi_JpvPreImage) from a grey, a
// luminance-chrominance or a colour image, or from a file holding a
// luminance-chrominance image. With a positive y ref contrast the luminance
// quantiser follows the contrast of the face: factor and base are scaled by
// the standard deviation of the pixels inside the central ellipse over that
// reference. A uv scale below 1 stores the chroma reduced.
//
// Stored form 1.01; 1.00 data lacks the last field, whose line text readers
// also accept missing.
class vpi_JpvPreImageCreator
    : public ebs_Stored<vpi_JpvPreImageCreator, vpi_JPV_PRE_IMAGE_CREATOR_ID,
                        eim_PreImageCreator> {
 public:
  static const int32 kVersion = 101;

  bool allowColorE = true;
  // Values of 1 or more keep the chroma at full size; 0 or less is refused
  // when a chroma is coded.
  float uvScaleE = 1.0f;
  vpi_JpvParam yParamE;
  vpi_JpvParam uvParamE;
  // 0 or less: no contrast adaptation.
  float yRefContrastE = -1.0f;
  bool filterWarpCoordAdjustE = false;

  vpi_JpvPreImageCreator() {}
  explicit vpi_JpvPreImageCreator(const ebs_Object& objectA) {
    *this = objectA;
  }
  vpi_JpvPreImageCreator(const vpi_JpvPreImageCreator& creatorA)
      : ert_RefCounter(), ebs_Stored(creatorA) {
    operator=(creatorA);
  }
  ~vpi_JpvPreImageCreator() override {}
  using ebs_Stored::operator=;
  eim_PreImageCreator& operator=(const eim_PreImageCreator& creatorA) override;
  // The six stored fields.
  virtual vpi_JpvPreImageCreator& operator=(
      const vpi_JpvPreImageCreator& creatorA);

  const ebs_ClassId& preImageId() const override;
  void createPreImage(const eim_Image& imageA,
                      eim_PreImage& preImageA) const override;
  void createPreImage(const char* fileNameA,
                      eim_PreImage& preImageA) const override;
  using eim_PreImageCreator::preImage;

  // The factor the luminance parameters are scaled by for imageA: the
  // standard deviation inside the ellipse over y ref contrast, or 1.
  float contrastFactor(const eim_ByteImage& imageA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The reduced chroma (not stored).
  mutable eim_UVByteImage chromaWorkE;
};

// The contrast factor of a face crop: the standard deviation of the pixels
// inside the ellipse inscribed in the image (shrunk to radiusA percent) over
// refContrastA; 1 when refContrastA is not positive.
float vpi_contrastFactor(const eim_ByteImage& imageA, int32 radiusA,
                         float refContrastA);
// The chroma of a luminance-and-chroma image, which must have the
// luminance's size and no offset ("Luminance and crominance images differ in
// size.", "Offset between luminance and crominance image.").
const eim_UVByteImage& vpi_fullChroma(const eim_SegmLCByteImage& imageA,
                                      const char* signatureA);

#endif  // KERNEL_COMMON_SRC_PREIMAGE_JPVPREIMAGECREATOR_H_
