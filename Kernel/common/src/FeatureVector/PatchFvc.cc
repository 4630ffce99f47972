/*
 * Turns a face image and its landmarks into one vector of normalised grey-value patches. process()
 * checks its input, prepares the reference graph, warps the face, and then has getData() cut a
 * patch for a cue and one for its mirrored twin before the pair is weighted and appended. The
 * vector grows in outE and reaches the caller's vecA only at the end, so an error on the way
 * leaves vecA as it was. The work buffers are mutable members that const calls overwrite, so
 * threads need a creator each.
 */
#include "Kernel/common/src/FeatureVector/PatchFvc.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char kPatchProcess[] =
    "float vfv_PatchFvc::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";

}  // namespace

// Copies the settings alone; the work buffers stay behind because process() and getData() refill
// them.
vfv_PatchFvc& vfv_PatchFvc::operator=(const vfv_PatchFvc& creatorA) {
  if (this != &creatorA) vfv_FrontalSettings::operator=(creatorA);
  return *this;
}

int32 vfv_PatchFvc::vecSize(int32 iA) const {
  const vfv_CueModel* model = cueModel();
  if (model == nullptr) {
    throw ert_Error("int32 vfv_PatchFvc::vecSize( int32 iA ) const:\n%s",
                    cueModelE.empty() ? "cue model missing" : "invalid cue model");
  }
  return 2 * model->vecSize(iA);
}

float vfv_PatchFvc::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                            ets_FloatVec& vecA) const {
  const vfv_CueModel* model = nullptr;
  const eim_ByteImage& image = vfv_checkInput(kPatchProcess, imageA, cueModelE, model);
  vfv_SymCueModel twin;
  twin.baseModelE.ptr(cueModelE.ptr());  // shared, not copied
  const int32 n = twin.size() / 2;  // the model's cues; twin.size() checks the count
  workE.normalizeReference(kPatchProcess, refGraphE, eyeDistanceE);
  workE.frontalWarp(kPatchProcess, image, graphA, twin, borderE, histEqualizationE);

  outE.size(0, false);
  if (n > 0) {
    vfv_CueInfo a, b;
    twin.getCueInfo(0, a);
    const float radius = a.radiusE;
    // Runs before any patch is cut. The negated comparison refuses NaN radii as well.
    for (int32 i = 1; i < 2 * n; ++i) {  // 2 n = twin.size()
      twin.getCueInfo(i, b);
      if (!(b.radiusE == radius)) throw ert_Error("%s:\nradius mismatch", kPatchProcess);
    }
    for (int32 j = 0; j < n; ++j) {
      twin.getCueInfo(2 * j, a);
      twin.getCueInfo(2 * j + 1, b);
      getData(a, workE.faceE, workE.fitE, workE.rbfE, dataAE);
      getData(b, workE.faceE, workE.fitE, workE.rbfE, dataBE);
      workE.weighTwins(a, b, weightExpE, dataAE, dataBE);
      for (const ets_FloatVec* data : {&dataAE, &dataBE}) {
        const int32 at = outE.size();
        // Keeps the values collected so far. A cue's own map may change the length of its vector,
        // so the growth follows data->size().
        outE.size(at + data->size(), true);
        for (int32 k = 0; k < data->size(); ++k) outE.arrPtrE[at + k] = data->arrPtrE[k];
      }
    }
  }
  vfr_finishVector(kPatchProcess, false, vectorMapE, outE);
  vecA = outE;
  return 1.0f;
}

void vfv_PatchFvc::getData(const vfv_CueInfo& infoA, const eim_ByteImage& faceA,
                           const ets_Float3DAlt& fitA, const ets_VectorMap2D& mapA,
                           ets_FloatVec& vecA) const {
  static const char kData[] = "void vfv_PatchFvc::getData(....)";
  if (!(infoA.radiusE >= 1.0f)) throw ert_Error("%s:\nradius < 1", kData);
  if (!(infoA.radiusE <= 4096.0f)) {
    throw ert_RangeError("%s:\nradius %g gives no patch", kData,
                         static_cast<double>(infoA.radiusE));
  }
  ets_Float2DMat frame;
  ets_Float2DVec q;
  vfv_surfaceFrame(infoA, fitA, mapA, maxDepthAngleE, frame, q);
  // In the default rounding mode ties go to the even side: radius 1.25 gives 2.5 and m = 2, radius
  // 1.75 gives 3.5 and m = 4.
  const int32 m = static_cast<int32>(std::nearbyint(2.0f * infoA.radiusE));
  const float c = static_cast<float>(m - 1) / 2.0f;
  // Face points into patch coordinates, q onto the patch centre.
  const ets_Float2DMat inverse = frame.inverted();
  ets_Float2DAlt toPatch;
  toPatch.matE = inverse;
  // For m = 6 the centre c is 2.5, halfway between pixels 2 and 3; at the point q the two products
  // cancel and c remains.
  toPatch.vecE = ets_Float2DVec(c, c) - inverse * q;
  eim_filterWarp(patchE, faceA, toPatch, m, m, workE.bufE, 3.0f, true, false);
  if (infoA.spinE < 0) patchE.mirrorX();
  vfv_zeroMeanUnit(patchE, vecA);
  // The map works on the normalised patch, so its result need not have unit length.
  if (!infoA.vecMapE.empty()) {
    const auto* map = dynamic_cast<const ets_VectorMap*>(infoA.vecMapE.get());
    if (map == nullptr) {
      throw ert_Error("%s:\nthe cue's map '%s' is no ets_VectorMap", kData,
                      infoA.vecMapE.get()->pid().nameE);
    }
    vecA = map->map(vecA);
  }
}

esm_OutStream& vfv_PatchFvc::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeSettings(outA, 20, "max depth angle");
  return outA;
}

esm_InStream& vfv_PatchFvc::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reads into a copy, so a stream that throws midway leaves this object unchanged.
  vfv_PatchFvc read(*this);
  read.readSettings(inA, "max depth angle");
  *this = read;
  return inA;
}
