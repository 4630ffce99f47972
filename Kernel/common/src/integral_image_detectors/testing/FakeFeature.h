#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_TESTING_FAKEFEATURE_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_TESTING_FAKEFEATURE_H_

#include <map>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"

// A test feature of the integral-image module, registered in a library of
// its own (27, which no kernel module uses) so that sequences can clone and
// read it.
#define E27_CLASS_LIST(CLASS, ROW)                           \
  CLASS(e27_CORNER_FEATURE_ID, e27_CornerFeature, vpf_Feature) \
  CLASS(e27_TURN_FEATURE_ID, e27_TurnFeature, vpf_Feature)     \
  CLASS(e27_EDGE_FEATURE_ID, e27_EdgeFeature, vpf_Feature)

EBS_DECLARE_CLASS_MODULE(e27, 27 << 12, E27_CLASS_LIST);

// Scores a widthE x heightE window by its normalised lower-right pixel:
// biasE + scaleE (p - avg) invDev.
class e27_CornerFeature
    : public ebs_Stored<e27_CornerFeature, e27_CORNER_FEATURE_ID, vpf_Feature> {
 public:
  int32 widthE = 4;
  int32 heightE = 4;
  float scaleE = 1.0f;
  float biasE = 0.0f;

  e27_CornerFeature() {}
  e27_CornerFeature(int32 widthA, int32 heightA, float scaleA, float biasA)
      : widthE(widthA), heightE(heightA), scaleE(scaleA), biasE(biasA) {}
  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  using vpf_Feature::activity;
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A feature that knows its entry id and its net quarter turns (right
// positive, kept in 0..3) and counts its mirrorings: its summed-area activity logs (id, turns) and
// returns the score set for that pair (0 when none is).
class e27_TurnFeature
    : public ebs_Stored<e27_TurnFeature, e27_TURN_FEATURE_ID, vpf_Feature> {
 public:
  int32 idE = 0;
  int32 turnsE = 0;
  // Mirrorings so far (not stored).
  int32 mirrorsE = 0;

  static std::vector<std::pair<int32, int32>>& log();
  static std::map<std::pair<int32, int32>, float>& scores();

  e27_TurnFeature() {}
  explicit e27_TurnFeature(int32 idA) : idE(idA) {}
  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  int32 patchWidth() const override { return 2; }
  int32 patchHeight() const override { return 2; }
  float activity(const uint32* iPatchA, int32 iWidthA,
                 float invDevA) const override;
  float activity(const uint8*, int32, float, float) const override {
    return 0.0f;
  }
  using vpf_Feature::activity;
  void rotateRight90() override { turnsE = (turnsE + 1) % 4; }
  void rotateLeft90() override { turnsE = (turnsE + 3) % 4; }
  void mirrorX() override { ++mirrorsE; }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Scores a widthE x heightE window of a summed-area table by its vertical
// edge: signE (mean of the left half - mean of the right half) invDev -
// biasE. Mirroring left to right negates the sign, so a mirrored edge scores
// as the edge did. Turns change nothing.
class e27_EdgeFeature
    : public ebs_Stored<e27_EdgeFeature, e27_EDGE_FEATURE_ID, vpf_Feature> {
 public:
  int32 widthE = 8;
  int32 heightE = 8;
  float signE = 1.0f;
  float biasE = 0.0f;

  e27_EdgeFeature() {}
  e27_EdgeFeature(int32 widthA, int32 heightA, float biasA)
      : widthE(widthA), heightE(heightA), biasE(biasA) {}
  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const uint32* iPatchA, int32 iWidthA,
                 float invDevA) const override;
  float activity(const uint8*, int32, float, float) const override {
    return 0.0f;
  }
  using vpf_Feature::activity;
  void rotateRight90() override {}
  void rotateLeft90() override {}
  void mirrorX() override { signE = -signE; }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_TESTING_FAKEFEATURE_H_
