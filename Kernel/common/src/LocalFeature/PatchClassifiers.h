#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_PATCHCLASSIFIERS_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_PATCHCLASSIFIERS_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/StringList.h"
#include "Kernel/common/src/Classifier/Classifiers.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/PatchSize.h"

// What the patch classifiers share: a patch trafo cuts the face into a
// work image of the patch size plus a border b on every side, whose
// integral images are built once; a cascade is evaluated at each of the
// (2b + 1)^2 positions (rows outer), and the mean of its confidences,
// each rejected one discounted by stage base^(active stages - stages
// passed), is its answer. The work buffers are neither stored nor copied,
// and process rewrites them, so a classifier serves one caller at a time.
class vlf_PatchClassifierCore {
 public:
  // The patch's size from the patch size, its image size from the image
  // and its table row length from the integral image.
  static void initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA,
                        const eim_ByteImage& imageA, const eim_IntImage& satA);
  // The patch at (x, y): its position and its pixel and table cursors.
  static void setPatchPos(vlf_Patch& patchA, int32 xA, int32 yA,
                          const eim_ByteImage& imageA, const eim_IntImage& satA,
                          const eim_IntImage& sqSatA);

 protected:
  // The work image from the trafo (which must be a vde_ImageTrafo; it must
  // leave the patch and its border), its integral images and the patch.
  void prepare(const ebs_ObjectRef& trafoA, const eim_Image& imageA,
               const egp_SpatialGraph& graphA, const vlf_PatchSize& sizeA,
               int32 borderA, const char* signatureA) const;
  // The mean discounted confidence of featureA over the positions, minus
  // that of negativeA at each position when given. A feature sized for
  // larger patches than the classifier's is refused (its windows would reach
  // past the work image).
  float meanConfidence(const vlf_Feature& featureA, const vlf_Feature* negativeA,
                       int32 activeA, float stageBaseA, int32 borderA,
                       const char* signatureA) const;
  // The confidence of the opinion, discounted when it was rejected.
  static float discounted(const vlf_Opinion& opinionA, int32 activeA, float stageBaseA);

  mutable eim_ByteImage workE;
  mutable eim_IntImage satE;
  mutable eim_IntImage sqSatE;
  mutable vlf_Patch patchE;
};

// One cascade feature (or the one a switch chooses from a collection) over
// the face patch; the mean, through an optional conf operator, is the
// answer.
//
// Stored form 1.02: "tag =", "patch size =", "border =", "feature switch
// =", "patch trafo =", "feature =", "stage base =", "conf operator ="; 1.01
// without the binary switch; 1.00 with a ref graph and ref distance for the
// trafo and conf factor and offset for the operator (converted when read).
class vlf_BinClassifier
    : public ebs_Stored<vlf_BinClassifier, vlf_BIN_CLASSIFIER_ID, vcl_BinClassifier>,
      public vlf_PatchClassifierCore {
 public:
  static const int32 kVersion = 102;

  ebs_String tagE;
  vlf_PatchSize patchSizeE;
  int32 borderE = 0;
  ebs_ObjectRef featureSwitchE;
  ebs_ObjectRef patchTrafoE;
  ebs_ObjectRef featureE;
  float stageBaseE = 0.0f;
  ebs_ObjectRef confOperatorE;

  vlf_BinClassifier() {}
  vlf_BinClassifier(const vlf_BinClassifier& classifierA) : ert_RefCounter(), ebs_Stored() {
    operator=(classifierA);
  }
  explicit vlf_BinClassifier(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  vcl_BinClassifier& operator=(const vcl_BinClassifier& classifierA) override {
    operator=(static_cast<const ebs_Object&>(classifierA));
    return *this;
  }
  virtual vlf_BinClassifier& operator=(const vlf_BinClassifier& classifierA);
  virtual const ebs_String& tag() const { return tagE; }
  const char* classTag() const override { return tagE.cStr() != nullptr ? tagE.cStr() : ""; }
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A positive and a negative cascade over the face patch: the mean of their
// discounted differences, through an optional conf operator.
//
// Stored form 1.01: "tag =", "patch size =", "border =", "patch trafo =",
// "pos feature =", "neg feature =", "stage base =", "conf operator ="; 1.00
// as for the binary classifier.
class vlf_BinSymClassifier
    : public ebs_Stored<vlf_BinSymClassifier, vlf_BIN_SYM_CLASSIFIER_ID, vcl_BinClassifier>,
      public vlf_PatchClassifierCore {
 public:
  static const int32 kVersion = 101;

  ebs_String tagE;
  vlf_PatchSize patchSizeE;
  int32 borderE = 0;
  ebs_ObjectRef patchTrafoE;
  ebs_ObjectRef posFeatureE;
  ebs_ObjectRef negFeatureE;
  float stageBaseE = 0.0f;
  ebs_ObjectRef confOperatorE;

  vlf_BinSymClassifier() {}
  vlf_BinSymClassifier(const vlf_BinSymClassifier& classifierA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(classifierA);
  }
  explicit vlf_BinSymClassifier(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  vcl_BinClassifier& operator=(const vcl_BinClassifier& classifierA) override {
    operator=(static_cast<const ebs_Object&>(classifierA));
    return *this;
  }
  virtual vlf_BinSymClassifier& operator=(const vlf_BinSymClassifier& classifierA);
  const char* classTag() const override { return tagE.cStr() != nullptr ? tagE.cStr() : ""; }
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Many cascade features over the face patch: their means, through an
// optional vector map, become class values logit(v conf factor + conf
// offset), one per tag; the best class, a score (class val map) and a
// confidence (the largest value, or the conf map's when a score is asked
// for).
//
// Stored form 1.00: "patch size =", "border =", "patch trafo =", "stage base
// =", "feature arr =", "vector map =", "conf factor =", "conf offset =",
// "tag list =", "class val map =", "conf map =".
class vlf_MultiClassifier
    : public ebs_Stored<vlf_MultiClassifier, vlf_MULTI_CLASSIFIER_ID, vcl_MultiClassifier>,
      public vlf_PatchClassifierCore {
 public:
  vlf_PatchSize patchSizeE;
  int32 borderE = 0;
  ebs_ObjectRef patchTrafoE;
  float stageBaseE = 0.0f;
  ebs_ObjectRef featureArrE;
  ebs_ObjectRef vectorMapE;
  float confFactorE = 0.0f;
  float confOffsetE = 0.0f;
  ebs_StringList tagListE;
  ebs_ObjectRef classValMapE;
  ebs_ObjectRef confMapE;

  vlf_MultiClassifier() {}
  vlf_MultiClassifier(const vlf_MultiClassifier& classifierA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(classifierA);
  }
  explicit vlf_MultiClassifier(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  vcl_MultiClassifier& operator=(const vcl_MultiClassifier& classifierA) override {
    operator=(static_cast<const ebs_Object&>(classifierA));
    return *this;
  }
  virtual vlf_MultiClassifier& operator=(const vlf_MultiClassifier& classifierA);
  int32 classes() const override { return tagListE.size(); }
  // "" outside 0 .. classes() - 1.
  const char* classTag(int32 classIndexA) const override;
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ebs_FloatArr& classValuesA, int32* bestClassA,
                float* scoreA) const override;
  void createSatImages(const eim_ByteImage& imageA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_PATCHCLASSIFIERS_H_
