#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_FEATUREVECTORCREATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_FEATUREVECTORCREATOR_H_

#include <string>

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/SdkPlugins/FeatureVectorCreator.h"

// The face-recognition module's base of feature-vector creators (abstract;
// stores nothing). blockSize() is the length of one jet for the jet-based
// creators, -1 for the others.
class vfr_FeatureVectorCreator
    : public ebs_Stored<vfr_FeatureVectorCreator,
                        vfr_FEATURE_VECTOR_CREATOR_ID,
                        vcv_FeatureVectorCreator> {
 public:
  vfr_FeatureVectorCreator() {}
  vfr_FeatureVectorCreator(const vfr_FeatureVectorCreator&)
      : ert_RefCounter(), ebs_Stored() {}
  ~vfr_FeatureVectorCreator() override {}
  using ebs_Stored::operator=;
  vcv_FeatureVectorCreator& operator=(
      const vcv_FeatureVectorCreator&) override {
    return *this;
  }

  // ---- Own operations, in slot order
  virtual vfr_FeatureVectorCreator& operator=(const vfr_FeatureVectorCreator&) {
    return *this;
  }
  virtual int32 blockSize() const { return -1; }

  // The class header alone; creators store their own version and fields.
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

// What every concrete creator has in the same form: both base typed
// assignments forward to the converting one (so only Self's class or a
// derived one is taken), free() does nothing, and the vector-only process
// stays visible. BaseA is vfr_FeatureVectorCreator or a base derived from
// it.
template <class Self, uint32 IdA, class BaseA = vfr_FeatureVectorCreator>
class vfr_CreatorFrame : public ebs_Stored<Self, IdA, BaseA> {
 public:
  typedef ebs_Stored<Self, IdA, BaseA> Stored;
  vfr_CreatorFrame() {}
  vfr_CreatorFrame(const vfr_CreatorFrame&) : ert_RefCounter(), Stored() {}
  ~vfr_CreatorFrame() override {}
  using Stored::operator=;
  vcv_FeatureVectorCreator& operator=(
      const vcv_FeatureVectorCreator& creatorA) override {
    static_cast<ebs_Object&>(*this) = creatorA;
    return *this;
  }
  vfr_FeatureVectorCreator& operator=(
      const vfr_FeatureVectorCreator& creatorA) override {
    static_cast<ebs_Object&>(*this) = creatorA;
    return *this;
  }
  void free() override {}
  using vcv_FeatureVectorCreator::process;
};

// The nodes that a stored bit number selects: -1 every node, 0 to 31 the
// nodes whose group field has that bit, any other number none.
ebs_BitField vfr_nodeMask(int32 bitA);

// The face normalisation the creators share, with its work members (reused
// from call to call, never stored or copied). A creator's process runs
// start(), then centres R and aligns the face into the work image.
class vfr_FaceNorm {
 public:
  egp_SpatialGraph refE;    // R, the scaled reference graph
  egp_SpatialGraph graphE;  // G, the input graph carried into the work image
  ege_RBFMap2D rbfE;
  eim_ByteImage imageE;     // the work image

  // imageA as a byte image ("imageA must be eim_ByteImage" otherwise), and
  // R: the reference graph scaled about its centroid to the eye distance
  // eyeDistanceA. An empty reference, one that is no spatial graph, one
  // without both eye nodes or one whose eyes coincide throws; all before
  // any work. sigA is the creator's process signature.
  const eim_ByteImage& start(const char* sigA, const eim_Image& imageA,
                             const ebs_ObjectRef& refGraphA,
                             float eyeDistanceA);
  // Moves R so that its centroid lies at (cxA, cyA).
  void center(float cxA, float cyA);
  // The face warped into a wA x hA work image by the rigid-with-mirror fit
  // of graphA onto R; with bendA, G is graphA through the fit and R is bent
  // onto G by a linear radial-basis map.
  void alignAffine(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
                   int32 wA, int32 hA, bool bendA);
  // The face pulled into a wA x hA work image through the radial-basis map
  // from R onto graphA; R keeps its positions.
  void alignElastic(const eim_ByteImage& imageA,
                    const egp_SpatialGraph& graphA, int32 wA, int32 hA);
  // The background outside R's bounding polygon toned down, then, with
  // histA, the work image equalised by the histogram inside R's box.
  void enhance(bool suppressA, bool histA);
};

// The stored settings the jet-sampling creators (Gabor jets, gradient
// phases) share, in their stored order, and the face normalisation they run
// with them. The creators take these as a base, so the settings are their
// own fields.
class vfr_JetSampling {
 public:
  egc_GaborParam gaborParamE;
  ebs_ObjectRef refGraphE;      // reference face graph, eyes at ids 0 and 1
  int32 filterBitE = -1;        // node bit of the sampled nodes (-1 all)
  int32 mirrorBitE = -1;        // node bit of the mirrored nodes (-1 none)
  float eyeDistanceE = 100.0f;  // in work-image pixels
  int32 workWidthE = 128;       // side of the square work image
  bool backgroundSuppressionE = false;
  bool histEqualizationE = false;

  // The eight fields, each label padded with blanks to widthA columns (one
  // blank at least).
  void writeSampling(esm_OutStream& outA, int32 widthA) const;
  // Reads them; the filter bit, the mirror bit and background suppression
  // only when the stored version has them (otherwise they keep their
  // values).
  void readSampling(esm_InStream& inA, bool filterBitA, bool mirrorBitA,
                    bool backgroundA);
  // The face warped affinely into the work image onto the reference graph
  // centred there, the reference bent onto the landmarks, then the
  // background toned down and the image equalised as set.
  void normalize(const char* sigA, const eim_Image& imageA,
                 const egp_SpatialGraph& graphA, vfr_FaceNorm& normA) const;
};

// labelA, " =" and blanks up to widthA columns (one at least).
std::string vfr_label(const char* labelA, int32 widthA);

// The output steps: unit length when normalizeA, then the vector map when
// one is held (one that is no vector map throws ert_Error).
void vfr_finishVector(const char* sigA, bool normalizeA,
                      const ebs_ObjectRef& mapA, ets_FloatVec& vecA);
// A read's references: the reference graph empty or a spatial graph, the
// vector map empty or a vector map; otherwise a parse error naming the
// class found. sigA is the reader's signature.
void vfr_checkReadRefs(esm_InStream& inA, const char* sigA,
                       const ebs_ObjectRef& refGraphA,
                       const ebs_ObjectRef& vecMapA);

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_FEATUREVECTORCREATOR_H_
