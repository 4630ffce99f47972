/*
 * Turns an image and its landmarks into a compressed face crop. The reference graph is brought to
 * a standard size and place and fitted to the landmarks; from the fit comes one transform from
 * image to crop, used for the pixels and the landmarks alike so that they stay aligned. The result
 * is built in a local pre-cue and assigned at the very end, so a refused call leaves the caller's
 * object unchanged. The resampled images live in mutable work members, so calls on one creator
 * must not overlap, although createPreCue is const.
 */
#include "Kernel/common/src/PreCue/JpvPreCueCreator.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/PreCue/Functions.h"
#include "Kernel/common/src/PreCue/JpvPreCue.h"
#include "Kernel/common/src/PreImage/JpvPreImageCreator.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

const char kCreateJ[] =
    "void vpt_JpvPreCueCreator::createPreCue( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, int32 idA, evc_PreCue& preCueA ) const";

const ebs_BitField kEveryNode(0xFFFFFFFFu);

}  // namespace

evc_PreCueCreator& vpt_JpvPreCueCreator::operator=(
    const evc_PreCueCreator& creatorA) {
  if (const vpt_JpvPreCueCreator* other =
          as<vpt_JpvPreCueCreator>(creatorA, vpt_JPV_PRE_CUE_CREATOR_ID)) {
    return operator=(*other);
  }
  cannotConvert(creatorA);
}

vpt_JpvPreCueCreator& vpt_JpvPreCueCreator::operator=(
    const vpt_JpvPreCueCreator& creatorA) {
  // The two work images are left out: they are scratch space that createPreCue fills before it
  // reads them.
  if (this == &creatorA) return *this;
  refGraphE = creatorA.refGraphE;
  uprightE = creatorA.uprightE;
  allowColorE = creatorA.allowColorE;
  refDistanceE = creatorA.refDistanceE;
  refCenterE = creatorA.refCenterE;
  refWidthE = creatorA.refWidthE;
  refHeightE = creatorA.refHeightE;
  uvScaleE = creatorA.uvScaleE;
  yParamE = creatorA.yParamE;
  uvParamE = creatorA.uvParamE;
  yRefContrastE = creatorA.yRefContrastE;
  return *this;
}

const ebs_ClassId& vpt_JpvPreCueCreator::preCueId() const {
  return ebs_classOf<vpt_JPV_PRE_CUE_ID>();
}

void vpt_JpvPreCueCreator::createPreCue(const eim_Image& imageA,
                                        const egp_SpatialGraph& graphA,
                                        int32 idA, evc_PreCue& preCueA) const {
  auto* pre = preCueA.is(vpt_JPV_PRE_CUE_ID)
                  ? dynamic_cast<vpt_JpvPreCue*>(&preCueA)
                  : nullptr;
  if (pre == nullptr) {
    throw ert_Error("%s:\nincorrect preCueA (%s)", kCreateJ,
                    preCueA.pid().nameE);
  }
  // uv stays null for a plain byte image or when color is not allowed; the later steps then skip
  // the chroma and its checks.
  const eim_ByteImage* y = nullptr;
  const eim_UVByteImage* uv = nullptr;
  if (imageA.is(eim_BYTE_IMAGE_ID)) {
    y = dynamic_cast<const eim_ByteImage*>(&imageA);
  } else if (imageA.is(eim_SEGM_LC_BYTE_IMAGE_ID)) {
    const auto& lc = dynamic_cast<const eim_SegmLCByteImage&>(imageA);
    y = lc.yImagePtrE.ptr();
    if (allowColorE) uv = &vpi_fullChroma(lc, kCreateJ);
  }
  if (y == nullptr) {
    throw ert_Error(
        "%s:\nunsupported imageA (%s); must be eim_ByteImage or "
        "eim_SegmLCByteImage",
        kCreateJ, imageA.pid().nameE);
  }
  const auto* given = refGraphE.empty()
                          ? nullptr
                          : dynamic_cast<const egp_SpatialGraph*>(refGraphE.get());
  // A missing reference graph counts as -1 and fails the test below, so given is not null once
  // that test is passed and can be copied. The tests have the form !(x > 0) so that NaN is refused
  // too.
  const float measured = given != nullptr ? refDistanceE.distance3D(*given) : -1;
  // Without two reference nodes apart and a positive distance for them the
  // crop would have no scale.
  if (!(measured > 0) || !(refDistanceE.valueE > 0) ||
      (uv != nullptr && !(uvScaleE > 0))) {
    throw ert_Error(
        "%s:\nno crop frame: reference nodes %g apart, ref distance %g, uv "
        "scale %g",
        kCreateJ, double(measured), double(refDistanceE.valueE),
        double(uvScaleE));
  }

  // The reference frame: reference nodes ref distance apart, the centre at
  // minus ref center.
  egp_SpatialGraph ref = *given;
  // Reference nodes 30 apart with a ref distance of 60 are scaled by 2. This works on the copy;
  // refGraphE keeps its size.
  ref.scale(refDistanceE.valueE / measured, ets_Float3DVec(0, 0, 0), kEveryNode);
  const ets_Float3DVec centre = ref.center(kEveryNode);
  // Moving by -(centre + ref center) leaves the centre at -ref center, with the defaults at (0,
  // 24, -12). The frame's origin later becomes the middle of the crop, so the face sits 24 pixels
  // below it. moveXY leaves z alone, hence the loop.
  ets_Float3DVec shift = centre;
  shift += refCenterE;
  ref.moveXY(ets_Float2DVec(-shift.xE, -shift.yE), kEveryNode);
  for (int32 i = 0; i < ref.numberOfNodes(); ++i) ref.position(i).zE -= shift.zE;
  // The fit leads from the reference frame to the image, so ref needs its final size and place
  // first. fit.vecE is the image point of the frame's origin.
  const ets_Float3DAlt fit = egp_rigidAlt2DFit(ref, graphA);

  ets_Float3DAlt t;
  float cropWidth = refWidthE, cropHeight = refHeightE;
  if (uprightE) {
    // The matrix is rebuilt with the first two entries of the rigid vector set to 0. The inverse
    // of the result leads from the image to the frame and so takes out the roll. Half the crop
    // size is added after the inversion, since it is meant in crop pixels.
    ets_FloatVec rigid = vde_rigidVec(fit.matE, vde_EulerConvention(1));
    rigid[0] = 0;
    rigid[1] = 0;
    ets_Float3DAlt level;
    level.matE = vde_rigidMat(rigid, vde_EulerConvention(1));
    level.vecE = fit.vecE;
    t = level;
    t.invert();
    t.vecE += ets_Float3DVec(refWidthE / 2, refHeightE / 2, 0);
  } else {
    // For a rotation times a uniform scale s the determinant is s cubed, so a determinant of 8
    // gives s = 2.
    const float s = static_cast<float>(std::cbrt(double(fit.matE.det())));
    const float a =
        vde_poseVec(fit.matE, vde_EulerConvention(1)).zE * 3.14159265358979323846f /
        180.0f;
    // Blends the two sides by the roll a. For 200 x 240 at 30 degrees the width is 0.75 * 200 +
    // 0.25 * 240 = 210 and the height 230; at 90 degrees the sides have changed places.
    const float c2 = std::cos(a) * std::cos(a), s2 = std::sin(a) * std::sin(a);
    cropWidth = c2 * refWidthE + s2 * refHeightE;
    cropHeight = c2 * refHeightE + s2 * refWidthE;
    // Scales and shifts without turning, so the roll stays in the crop; fit.vecE lands in its
    // middle.
    t.matE = ets_Float3DMat(1 / s, 0, 0, 0, 1 / s, 0, 0, 0, 1 / s);
    t.vecE = ets_Float3DVec(cropWidth / 2, cropHeight / 2, 0) - fit.vecE * (1 / s);
  }
  // Checked before the casts to int32, which are undefined for values out of range; NaN fails the
  // comparisons and is refused. The inner max with 1 avoids a division by zero for an empty crop,
  // which is allowed.
  const float kLargest = 65536.0f;
  if (!(cropWidth >= 0 && cropWidth <= kLargest && cropHeight >= 0 &&
        cropHeight <= kLargest && (uv == nullptr || uvScaleE <= kLargest / 
                                   std::max(1.0f, std::max(cropWidth, cropHeight))))) {
    throw ert_Error("%s:\ncrop of %g x %g is out of range", kCreateJ,
                    double(cropWidth), double(cropHeight));
  }
  const int32 w = static_cast<int32>(std::rint(cropWidth));
  const int32 h = static_cast<int32>(std::rint(cropHeight));
  const ets_Float2DAlt t2(t);
  eim_filterWarp(lumaWorkE, *y, t2, w, h, 3.0f, true, false);
  egp_SpatialGraph cropGraph = graphA;
  cropGraph.transform(t, kEveryNode);
  // The coder refuses a graph with edges by an exception, which comes here before any image is
  // coded.
  const ebs_ByteArr graphData = vpt_graphEncode(cropGraph);

  vpt_JpvPreCue made;
  // The adapted parameters are the ones stored in the pre-cue below, not yParamE, because the
  // decoder needs those that coded the data.
  const vpt_JpvParam yParam =
      yParamE * vpi_contrastFactor(lumaWorkE, yParamE.radiusE, yRefContrastE);
  vpt_Jpv(yParam).encode(lumaWorkE, made.yDataE);
  if (uv != nullptr) {
    // The product applies t2 first and the reduction second, so the chroma is resampled once,
    // straight from the source. With uv scale 0.5 a 200 x 240 crop gets 100 x 120 chroma.
    ets_Float2DAlt chromaAlt;
    chromaAlt.setScale(uvScaleE, ets_Float2DVec(0.0f, 0.0f));
    eim_filterWarp(chromaWorkE, *uv, chromaAlt * t2,
                   static_cast<int32>(std::rint(uvScaleE * cropWidth)),
                   static_cast<int32>(std::rint(uvScaleE * cropHeight)), 3.0f,
                   true, false);
    vpt_Jpv(uvParamE).encode(chromaWorkE, made.uvDataE);
  }
  made.idE = idA;
  made.graphDataE = graphData;
  made.widthE = lumaWorkE.widthE;
  made.heightE = lumaWorkE.heightE;
  made.uvScaleE = uvScaleE;
  made.yParamE = yParam;
  made.uvParamE = uvParamE;
  // Comes last because it measures the written form, which contains the fields set above.
  made.update();
  *pre = made;
}

// Text and binary share this one sequence; readData expects the same order.
esm_OutStream& vpt_JpvPreCueCreator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  esm_writeAligned(outA, "ref graph =    ", refGraphE);
  esm_writeAligned(outA, "upright =      ", uprightE);
  esm_writeAligned(outA, "allow color =  ", allowColorE);
  esm_writeAligned(outA, "ref distance = ", refDistanceE);
  esm_writeAligned(outA, "ref center =   ", refCenterE);
  esm_writeAligned(outA, "ref width =    ", refWidthE);
  esm_writeAligned(outA, "ref height =   ", refHeightE);
  esm_writeAligned(outA, "uv scale = ", uvScaleE);
  esm_writeAligned(outA, "y param =  ", yParamE);
  esm_writeAligned(outA, "uv param = ", uvParamE);
  esm_writeAligned(outA, "y ref contrast = ", yRefContrastE);
  return outA;
}

esm_InStream& vpt_JpvPreCueCreator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, false);
  vpt_JpvPreCueCreator read;
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "upright", read.uprightE);
  esm_readField(inA, "allow color", read.allowColorE);
  // Form 1.00 arrives as version 100 and takes the branch with a single float.
  vde_readRefDistanceField(inA, "ref distance", version >= 101,
                           read.refDistanceE);
  esm_readField(inA, "ref center", read.refCenterE);
  esm_readField(inA, "ref width", read.refWidthE);
  esm_readField(inA, "ref height", read.refHeightE);
  esm_readField(inA, "uv scale", read.uvScaleE);
  esm_readField(inA, "y param", read.yParamE);
  esm_readField(inA, "uv param", read.uvParamE);
  esm_readField(inA, "y ref contrast", read.yRefContrastE);
  // An object of another class is refused on reading. An empty reference is accepted here, and
  // createPreCue refuses it when a crop is asked for.
  if (!read.refGraphE.empty() && !read.refGraphE.get()->is(egp_SPATIAL_GRAPH_ID)) {
    inA.parseError(
        "esm_InStream& vpt_JpvPreCueCreator::read( esm_InStream& inA ): the "
        "ref graph is a %s, not a spatial graph",
        read.refGraphE.get()->pid().nameE);
  }
  *this = read;
  return inA;
}
