/*
 * Turns an image and its landmarks into a normalised grey crop with the landmarks moved into crop
 * coordinates. createPreCue() checks its arguments, fits the reference graph onto the landmarks to
 * find the crop's centre, scale and roll, and then either copies pixels, averages whole blocks or
 * resamples. Whichever way is taken, image and graph undergo the same mapping, so landmarks keep
 * pointing at the same features. The result is assembled aside and assigned last. writeData() and
 * readData() store the reference settings that drive all this.
 */
#include "Kernel/common/src/PreCue/SclPreCueCreator.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/PreCue/Functions.h"
#include "Kernel/common/src/PreCue/SclPreCue.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

const char kCreate[] =
    "void vpt_SclPreCueCreator::createPreCue( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, int32 idA, evc_PreCue& preCueA ) const";

const ebs_BitField kAllNodes(0xFFFFFFFFu);

// The crop rectangle of a cut-out: centred at the crop centre, the far
// corner one pixel out, truncated toward zero and clipped to the image.
ets_IntRect cutOut(const ets_Float3DVec& centreA, float widthA, float heightA,
                   const eim_ByteImage& imageA) {
  // A centre of 130 and a width of 20 give 120 to 141, thus 21 columns, since the maximum is
  // exclusive.
  const float x0 = centreA.xE - widthA / 2, y0 = centreA.yE - heightA / 2;
  const float x1 = centreA.xE + widthA / 2 + 1, y1 = centreA.yE + heightA / 2 + 1;
  // Converting a float outside the int32 range is undefined, so the value is clamped first, in
  // double because float cannot hold 2147483647 exactly.
  auto toInt = [](float vA) {
    const double t = std::trunc(double(vA));
    return static_cast<int32>(std::max(-2147483648.0, std::min(2147483647.0, t)));
  };
  ets_IntRect r(toInt(x0), toInt(y0), toInt(x1), toInt(y1));
  r.vecMinE.xE = std::max(r.vecMinE.xE, 0);
  r.vecMinE.yE = std::max(r.vecMinE.yE, 0);
  // The maximum never falls below the minimum: a crop from 310 to 331 in an image 300 wide becomes
  // 310 to 310, which is empty rather than of negative width.
  r.vecMaxE.xE = std::max(std::min(r.vecMaxE.xE, imageA.widthE), r.vecMinE.xE);
  r.vecMaxE.yE = std::max(std::min(r.vecMaxE.yE, imageA.heightE), r.vecMinE.yE);
  return r;
}

}  // namespace

evc_PreCueCreator& vpt_SclPreCueCreator::operator=(
    const evc_PreCueCreator& creatorA) {
  if (const vpt_SclPreCueCreator* other =
          as<vpt_SclPreCueCreator>(creatorA, vpt_SCL_PRE_CUE_CREATOR_ID)) {
    return operator=(*other);
  }
  cannotConvert(creatorA);
}

vpt_SclPreCueCreator& vpt_SclPreCueCreator::operator=(
    const vpt_SclPreCueCreator& creatorA) {
  if (this == &creatorA) return *this;
  refGraphE = creatorA.refGraphE;
  refDistanceE = creatorA.refDistanceE;
  refCenterE = creatorA.refCenterE;
  refWidthE = creatorA.refWidthE;
  refHeightE = creatorA.refHeightE;
  sclThrE = creatorA.sclThrE;
  return *this;
}

const ebs_ClassId& vpt_SclPreCueCreator::preCueId() const {
  return ebs_classOf<vpt_SCL_PRE_CUE_ID>();
}

void vpt_SclPreCueCreator::createPreCue(const eim_Image& imageA,
                                        const egp_SpatialGraph& graphA,
                                        int32 idA, evc_PreCue& preCueA) const {
  auto* preCue = preCueA.is(vpt_SCL_PRE_CUE_ID)
                     ? dynamic_cast<vpt_SclPreCue*>(&preCueA)
                     : nullptr;
  if (preCue == nullptr) {
    throw ert_Error("%s:\ninvalid preCueA (%s); must be vpt_SclPreCue", kCreate,
                    preCueA.pid().nameE);
  }
  const eim_ByteImage* y = nullptr;
  if (imageA.is(eim_BYTE_IMAGE_ID)) {
    y = dynamic_cast<const eim_ByteImage*>(&imageA);
  } else if (imageA.is(eim_SEGM_LC_BYTE_IMAGE_ID)) {
    y = dynamic_cast<const eim_SegmLCByteImage&>(imageA).yImagePtrE.ptr();
  }
  if (y == nullptr) {
    throw ert_Error(
        "%s:\nunsupported imageA (%s); must be eim_ByteImage or "
        "eim_SegmLCByteImage",
        kCreate, imageA.pid().nameE);
  }
  const egp_SpatialGraph* ref =
      refGraphE.empty() ? nullptr
                        : dynamic_cast<const egp_SpatialGraph*>(refGraphE.get());
  // Without two reference nodes apart and a positive distance to give them,
  // the crop would have no scale.
  const float measured = ref != nullptr ? vpt_refDistance3D(*ref) : -1.0f;
  // Written as negated comparisons so that NaN is refused too, along with the -1 that stands for a
  // missing reference.
  if (!(measured > 0) || !(refDistanceE > 0)) {
    throw ert_Error(
        "%s:\nno scale: reference nodes 0 and 1 %g apart, ref distance %g",
        kCreate, static_cast<double>(measured),
        static_cast<double>(refDistanceE));
  }
  // k is the number of reference graph units in one crop unit. Nodes 60 apart with a ref distance
  // of 20 give k = 3, so refCenterE, given in crop units, is multiplied by 3 before it is added to
  // the graph's centre.
  const float k = measured / refDistanceE;
  ets_Float3DVec centre = ref->center(kAllNodes);
  centre += refCenterE * k;
  const ets_Float3DAlt fit = egp_rigidAlt2DFit(*ref, graphA);
  const ets_Float3DVec q = fit * centre;
  // s is the number of image pixels in one crop unit. The determinant of a 3 x 3 matrix grows with
  // the cube of a uniform scale, hence the cube root.
  const float s = static_cast<float>(k * std::cbrt(double(fit.matE.det())));
  const float a = vde_poseVec(fit.matE, vde_EulerConvention(1)).zE * 3.14159265358979323846f / 180.0f;
  // The squared cosine and sine add up to 1 and blend width and height. A 20 x 10 crop stays 20 x
  // 10 without roll, becomes 15 x 15 at 45 degrees and 10 x 20 at 90.
  const float c2 = std::cos(a) * std::cos(a), s2 = std::sin(a) * std::sin(a);
  const float ew = c2 * refWidthE + s2 * refHeightE;
  const float eh = c2 * refHeightE + s2 * refWidthE;

  // Crop sizes and factors beyond any face crop would not convert to pixels.
  const float kLargest = 65536.0f;
  // The conditions are stated positively and negated as a whole, so a NaN in any of them ends here
  // as well.
  if (!(ew >= 0 && ew <= kLargest && eh >= 0 && eh <= kLargest && s > 0 &&
        s <= kLargest)) {
    throw ert_Error("%s:\ncrop of %g x %g units at scale %g is out of range",
                    kCreate, static_cast<double>(ew), static_cast<double>(eh),
                    static_cast<double>(s));
  }
  // Filling a local object keeps preCueA as it was if a later step throws.
  vpt_SclPreCue made;
  made.graphE = graphA;
  // With s = 3.7, a threshold of 4 copies pixels, 2.5 averages blocks of 3 x 3, and 0 resamples. A
  // threshold equal to s does not count as above it.
  if (sclThrE > s || !(sclThrE < 2.0f)) {
    const ets_IntRect r = cutOut(q, ew * s, eh * s, *y);
    const int32 n = sclThrE > s ? 1 : std::max(1, static_cast<int32>(s));
    // Integer division drops the columns and rows that fill no whole block: 75 x 38 pixels with n
    // = 3 give 25 x 12 blocks.
    const int32 w = (r.vecMaxE.xE - r.vecMinE.xE) / n;
    const int32 h = (r.vecMaxE.yE - r.vecMinE.yE) / n;
    made.imageE.size(w, h);
    const float norm = 1.0f / float(n * n);
    for (int32 row = 0; row < h; ++row) {
      for (int32 col = 0; col < w; ++col) {
        int64 sum = 0;
        for (int32 dy = 0; dy < n; ++dy) {
          const uint8* line = y->pixels() +
                              int64(r.vecMinE.yE + row * n + dy) * y->widthE +
                              r.vecMinE.xE + col * n;
          for (int32 dx = 0; dx < n; ++dx) sum += line[dx];
        }
        // A 3 x 3 block with one column of 100 sums to 300, and 300 / 9 = 33.3 is stored as 33.
        const float mean = std::nearbyint(float(sum) * norm);
        made.imageE.pixels()[int64(row) * w + col] =
            static_cast<uint8>(std::min(255.0f, std::max(0.0f, mean)));
      }
    }
    // The move comes before the scaling because the corner is in full-size pixels. A node at x =
    // 210 with the corner at 143 goes to 67, then to 67 / 3 = 22.3.
    made.graphE.moveXY(ets_Float2DVec(-float(r.vecMinE.xE), -float(r.vecMinE.yE)),
                       kAllNodes);
    if (n > 1) made.graphE.scale(1.0f / n, ets_Float3DVec(0, 0, 0), kAllNodes);
  } else {
    ets_Float3DAlt t;
    t.matE = ets_Float3DMat(1 / s, 0, 0, 0, 1 / s, 0, 0, 0, 1 / s);
    // t divides image coordinates by s and shifts them so that q lands in the middle of the crop.
    // With s = 1, q = (130, 50) and a 20 x 10 crop the shift is (-120, -45), which takes a node at
    // (100, 50) to (-20, 5).
    t.vecE = ets_Float3DVec(ew / 2, eh / 2, 0) - q * (1 / s);
    eim_filterWarp(made.imageE, *y, ets_Float2DAlt(t),
                   static_cast<int32>(std::rint(ew)),
                   static_cast<int32>(std::rint(eh)), 3.0f, true, false);
    made.graphE.transform(t, kAllNodes);
  }
  made.idE = idA;
  // update() comes after the id, image and graph are set because it measures all of them.
  made.update();
  *preCue = made;
}

esm_OutStream& vpt_SclPreCueCreator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  esm_writeAligned(outA, "ref graph =    ", refGraphE);
  esm_writeAligned(outA, "ref distance = ", refDistanceE);
  esm_writeAligned(outA, "ref center =   ", refCenterE);
  esm_writeAligned(outA, "ref width =    ", refWidthE);
  esm_writeAligned(outA, "ref height =   ", refHeightE);
  esm_writeAligned(outA, "scl thr =      ", sclThrE);
  return outA;
}

esm_InStream& vpt_SclPreCueCreator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  // The fields go into a local creator first, so a refused reference leaves this one unchanged.
  vpt_SclPreCueCreator read;
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "ref distance", read.refDistanceE);
  esm_readField(inA, "ref center", read.refCenterE);
  esm_readField(inA, "ref width", read.refWidthE);
  esm_readField(inA, "ref height", read.refHeightE);
  esm_readField(inA, "scl thr", read.sclThrE);
  // Without this test a reference of another class would only show up in createPreCue(), as a
  // missing scale. An empty reference is accepted here and refused there.
  if (!read.refGraphE.empty() && !read.refGraphE.get()->is(egp_SPATIAL_GRAPH_ID)) {
    inA.parseError(
        "esm_InStream& vpt_SclPreCueCreator::read( esm_InStream& inA ): the "
        "ref graph is a %s, not a spatial graph",
        read.refGraphE.get()->pid().nameE);
  }
  *this = read;
  return inA;
}
