/*
 * Serves Gabor jets of single image points on demand, and provides the transform that sets such
 * images up. init builds the pyramid and then the kernels to go with it. The lookups end in
 * trafoE.cue and get the image through pyramid(), which throws before init and after free.
 * extractCues runs the same lookup over a list of points. Lookups are const but share trafoE's
 * result jet, so a caller must copy one jet before asking for the next.
 */
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/AbsHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhCompactCueArr.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/VisualCue/Trafo.h"

void egc_APhSpcCueImg::free() {
  pyramidE.free();
  widthE = 0;
  heightE = 0;
}

void egc_APhSpcCueImg::init(const eim_Image& imageA,
                            const egc_GaborParam& gaborParamA) {
  // A pyramid from an earlier init is reused, so calling init again for another image replaces the
  // old contents.
  if (pyramidE.isNull()) pyramidE.adopt(new eim_PyramidalImage());
  pyramidE->depth(4);
  *pyramidE = imageA;
  widthE = pyramidE->width();
  heightE = pyramidE->height();
  // Comes last because the kernels depend on the width and depth of the finished pyramid. The
  // argument is the highest level, not the count: depth 4 gives 3.
  trafoE.create(gaborParamA, widthE, pyramidE->depth() - 1);
}

const eim_PyramidalImage& egc_APhSpcCueImg::pyramid() const {
  if (pyramidE.isNull()) {
    throw ert_Error(
        "egc_APhSpcCueImg: no image to look up jets in (call init first)");
  }
  return *pyramidE;
}

const evc_Cue& egc_APhSpcCueImg::cue(float xA, float yA) const {
  return trafoE.cue(xA, yA, pyramid(), -1);
}

// Answers whether this image can deliver cues of the given class; it looks up no jet.
bool egc_APhSpcCueImg::cue(const ebs_ClassId& classIdA) const {
  return classIdA.is(egc_APH_CUE_ID);
}

const ebs_ClassId& egc_APhSpcCueImg::cueCollectionPid() const {
  return ebs_classOf<egc_APH_HOM_CUE_ARR_ID>();
}

const egc_APhCue& egc_APhSpcCueImg::cue(float xA, float yA,
                                        int32 cacheSlotA) const {
  return trafoE.cue(xA, yA, pyramid(), cacheSlotA);
}

const egc_APhCue& egc_APhSpcCueImg::cue(const ets_Float2DVec& pA) const {
  return trafoE.cue(pA.xE, pA.yE, pyramid(), -1);
}

const egc_APhCue& egc_APhSpcCueImg::cue(const ets_Float2DVec& pA,
                                        int32 cacheSlotA) const {
  return trafoE.cue(pA.xE, pA.yE, pyramid(), cacheSlotA);
}

const egc_APhCue& egc_APhSpcCueImg::cue(float xA, float yA, int32 firstA,
                                        int32 countA) const {
  return trafoE.cue(xA, yA, pyramid(), firstA, countA, -1);
}

const egc_APhCue& egc_APhSpcCueImg::cue(float xA, float yA, int32 firstA,
                                        int32 countA, int32 cacheSlotA) const {
  return trafoE.cue(xA, yA, pyramid(), firstA, countA, cacheSlotA);
}

const egc_APhCue& egc_APhSpcCueImg::cue(const ets_Float2DVec& pA, int32 firstA,
                                        int32 countA) const {
  return trafoE.cue(pA.xE, pA.yE, pyramid(), firstA, countA, -1);
}

const egc_APhCue& egc_APhSpcCueImg::cue(const ets_Float2DVec& pA, int32 firstA,
                                        int32 countA, int32 cacheSlotA) const {
  return trafoE.cue(pA.xE, pA.yE, pyramid(), firstA, countA, cacheSlotA);
}

evc_CueCollection& egc_APhSpcCueImg::extractCues(const ege_Cluster2D& clusterA,
                                                 evc_CueCollection& outA) const {
  const int32 n = clusterA.size();
  if (outA.is(egc_APH_HOM_CUE_ARR_ID)) {
    auto& arr = dynamic_cast<egc_APhHomCueArr&>(outA);
    // Called only for its exception: without an image it throws before init touches outA. An empty
    // cluster would otherwise pass unnoticed, as its loop makes no lookup.
    pyramid();
    arr.init(n, gaborParam());
    // Each jet is stored before the next lookup overwrites the shared result.
    for (int32 i = 0; i < n; ++i) arr.cue(i, cue(clusterA[i]));
  } else if (outA.is(egc_APH_COMPACT_CUE_ARR_ID)) {
    auto& arr = dynamic_cast<egc_APhCompactCueArr&>(outA);
    pyramid();
    arr.init(n, gaborParam());
    for (int32 i = 0; i < n; ++i) arr.cue(i, cue(clusterA[i]));
  } else if (outA.is(egc_ABS_HOM_CUE_ARR_ID)) {
    auto& arr = dynamic_cast<egc_AbsHomCueArr&>(outA);
    pyramid();
    arr.init(n, gaborParam());
    // Declared outside the loop and reused for each point. The assignment from the looked-up jet
    // keeps the magnitudes and drops the phases, which an egc_AbsHomCueArr does not hold.
    egc_AbsCue magnitudes;
    for (int32 i = 0; i < n; ++i) {
      magnitudes = cue(clusterA[i]);
      arr.cue(i, magnitudes);
    }
  } else {
    // Reached before anything is written, so the refused collection keeps its contents.
    throw ert_Error(
        "evc_CueCollection& extractCues( const ege_Cluster2D& clusterA, "
        "evc_CueCollection& outCueCollectionA ) const: cannot store cues in "
        "'%s'",
        outA.pid().nameE);
  }
  return outA;
}

esm_OutStream& egc_APhSpcCueImg::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  return outA;
}

esm_InStream& egc_APhSpcCueImg::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  return inA;
}

bool egc_APhSpcTrf::operator==(const ebs_Object& objectA) const {
  const egc_APhSpcTrf* other = as<egc_APhSpcTrf>(objectA, egc_APH_SPC_TRF_ID);
  // Passes on to the evc_Trafo overload, so both comparisons follow one rule. An object of an
  // unrelated class compares unequal and does not throw.
  return other != nullptr && operator==(static_cast<const evc_Trafo&>(*other));
}

bool egc_APhSpcTrf::operator==(const evc_Trafo& trafoA) const {
  const egc_APhSpcTrf* other = as<egc_APhSpcTrf>(trafoA, egc_APH_SPC_TRF_ID);
  return other != nullptr && gaborParamE == other->gaborParamE;
}

const ebs_ClassId& egc_APhSpcTrf::cueImagePid() const {
  return ebs_classOf<egc_APH_SPC_CUE_IMG_ID>();
}

void egc_APhSpcTrf::transform(const eim_Image& imageA,
                              evc_CueImage& cueImageA) const {
  // Compares the id itself, so a class with an id of its own is refused even if it derives from
  // egc_APhSpcCueImg. The static_cast below relies on this check.
  if (cueImageA.pid().idE != egc_APH_SPC_CUE_IMG_ID) {
    throw ert_Error(
        "evc_CueImage& egc_APhSpcTrf::transform( const eim_Image&, "
        "evc_CueImage& outCueImageA ) const: outCueImageA '%s' must be '%s'",
        cueImageA.pid().nameE, cueImagePid().nameE);
  }
  static_cast<egc_APhSpcCueImg&>(cueImageA).init(imageA, gaborParamE);
}

esm_OutStream& egc_APhSpcTrf::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  // The label and the line end belong to the text form only; the binary form has the version
  // followed directly by the bank.
  if (outA.text()) outA.write("gabor param = ");
  gaborParamE.write(outA);
  if (outA.text()) esm_endl(outA);
  return outA;
}

esm_InStream& egc_APhSpcTrf::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  if (inA.text()) inA.check("gabor param =");
  // Read into a local first, so that an exception halfway through leaves the current bank
  // unchanged.
  egc_GaborParam param;
  param.read(inA);
  gaborParamE = param;
  return inA;
}
