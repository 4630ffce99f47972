#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_CUEINFO_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_CUEINFO_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FeatureVector/ClassRegistry.h"
#include "Kernel/common/src/FeatureVector/Gabor.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/SmallMat.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/Tensor/Vec.h"

// One sampling location of a cue model: a point of the model's 3D face frame
// with what samples a feature there. A Gabor cue samples |spin| x levels
// response magnitudes, level l at wave number k factor^l, the orientations
// of a level starting at angle (degrees; 0 points along +y) and stepping by
// pi / |spin| 2^-axp towards increasing angle for a positive spin,
// decreasing otherwise; the envelope width sigma is relative to the
// wavelength, the kernel is cut where the envelope falls to 1 / precision
// (0 stands for 100). The patch creators use radius, angle, the spin's
// sign (mirrored) and the optional image-to-vector map and vector map.
//
// Stored form 1.03. Text: one line without a line break, "vfv_CueInfo
// 1.03" and the items " score=%5.3f", " pos=(%+6.2f,%+6.2f,%+6.2f)",
// " surface=(%+5.3f,%+5.3f,%+5.3f)", " k=%5.3f", " factor=%5.3f",
// " sigma=%5.3f" (when not 0), " radius=%5.3f" (when not 0), " ang=%5.1f",
// " axp=%5.3f", " prec=%5.1f", " levels=%i", " spin=%i", then " ivmap= "
// and " map= " with the held object's text on one line (when held). Every
// item is optional when read; 1.00 text has the labelled items "position
// =", "surface =", "k abs =", "factor =", "sigma =", "levels =", "spin =",
// "precision =", "score =". Binary: position, surface, k, factor, sigma,
// from 1.02 radius, angle, axp, then levels, spin, precision, score, from
// 1.03 the image-to-vector map, from 1.02 the vector map.
class vfv_CueInfo : public ebs_Stored<vfv_CueInfo, vfv_CUE_INFO_ID> {
 public:
  static constexpr int32 kVersion = 103;
  ets_Float3DVec positionE;
  ets_Float3DVec surfaceE;  // normal, any length; (0, 0, -1) faces the viewer
  float kE = 0.0f;
  float factorE = 0.0f;
  float sigmaE = 0.0f;
  float radiusE = 0.0f;
  float angleE = 0.0f;
  float axpE = 0.0f;
  int32 levelsE = 0;
  int32 spinE = 0;
  float precisionE = 0.0f;
  float scoreE = 0.0f;
  ebs_ObjectRef ivMapE;   // eim_ImageVecMap
  ebs_ObjectRef vecMapE;  // ets_VectorMap

  vfv_CueInfo() {}
  vfv_CueInfo(const vfv_CueInfo& infoA) : ert_RefCounter(), ebs_Stored() {
    operator=(infoA);
  }
  explicit vfv_CueInfo(const ebs_Object& objectA) { operator=(objectA); }
  ~vfv_CueInfo() override {}
  using ebs_Stored::operator=;
  virtual vfv_CueInfo& operator=(const vfv_CueInfo& infoA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfv_CUE_INFO_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // |spin| x levels: the values the cue adds to a Gabor feature vector.
  int32 vecSize() const;
  // vecA = the jet's magnitudes, level by level, at the cue's position
  // carried into imageA by altA (model frame to image, x and y in pixels)
  // and then by mapA; the wave vectors go through the surface frame and
  // altA as covectors, each component clamped to +-3.141. gaborA is the
  // caller's bank (built first when it is not). A precision below 1 throws
  // before vecA changes.
  void getAbsGaborJet(const eim_ByteImage& imageA, const ets_Float3DAlt& altA,
                      const ets_VectorMap2D& mapA, const vfv_Gabor& gaborA,
                      ets_FloatVec& vecA) const;
  // vecA = the jet's magnitudes at qA of imageA, level by level, each wave
  // vector (k sin phi, k cos phi) carried by waveMapA and clamped to +-3.141
  // per component; lnPrecisionA is ln of the precision.
  void sampleJet(const eim_ByteImage& imageA, const ets_Float2DMat& waveMapA,
                 const ets_Float2DVec& qA, const vfv_Gabor& gaborA,
                 float lnPrecisionA, ets_FloatVec& vecA) const;
  // ln of the precision (0 standing for 100); below 1 throws ert_Error
  // "precision < 1" after the signature sigA.
  float lnPrecision(const char* sigA) const;
  // The cut-off radius of the last level's kernel.
  float effRadius() const;
  // Mirrored at the vertical line x = xA: x, the normal's x, angle and spin
  // change sign (about xA).
  void xMirror(float xA);
  vfv_CueInfo xMirrored() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The rotation that turns the viewing direction (0, 0, -1) onto the
// surface normal (normalised first): the identity for a normal along z, of
// no length or whose rotation axis vanishes.
ets_Float3DMat vfv_surfaceRotation(const ets_Float3DVec& surfaceA);

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_CUEINFO_H_
