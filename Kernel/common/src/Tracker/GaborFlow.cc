/*
 * Follows a face by warping each frame into a small square working image in which the face stays
 * nearly still, and tracking a cluster of points there by their jets. init aligns the found face
 * with a posed reference graph and keeps the start graph, the start alignment and the first jets.
 * Each process call warps with the alignment left by the call before, moves the points, corrects
 * the alignment and applies the motion since init to the start graph. The running state belongs to
 * one face at a time, and init must come before process.
 */
#include "Kernel/common/src/Tracker/GaborFlow.h"

#include <cmath>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tracker/Functions.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

const char kInit[] =
    "void vtr_GaborFlow::init( const eim_Image& imageA, const "
    "egp_SpatialGraph& inGraphA ) const";
const char kProcess[] =
    "float vtr_GaborFlow::process( const eim_Image& imageA, "
    "egp_SpatialGraph& outGraphA ) const";

// The byte image a flow works on.
const eim_ByteImage& byteImage(const eim_Image& imageA, const char* whereA) {
  if (imageA.is(eim_BYTE_IMAGE_ID)) {
    if (const auto* bytes = dynamic_cast<const eim_ByteImage*>(&imageA)) {
      return *bytes;
    }
  }
  // This kind of image lends the byte image behind yImagePtrE; a null pointer falls through to the
  // throw. The reference returned points into the caller's image.
  if (imageA.is(eim_SEGM_LC_BYTE_IMAGE_ID)) {
    const auto* lc = dynamic_cast<const eim_SegmLCByteImage*>(&imageA);
    if (lc != nullptr && !lc->yImagePtrE.isNull()) return *lc->yImagePtrE;
  }
  throw ert_Error("%s:\neim_ByteImage or eim_SegmLCByteImage required", whereA);
}

}  // namespace

// Copies the configuration only. Alignments, points, jets and start graph stay the target's own,
// so a flow already running needs a new init to fit a new cluster or reference graph.
vtr_GaborFlow& vtr_GaborFlow::operator=(const vtr_GaborFlow& flowA) {
  if (this == &flowA) return *this;
  gaborParamE = flowA.gaborParamE;
  refGraphE = flowA.refGraphE;
  refDistanceE = flowA.refDistanceE;
  workWidthE = flowA.workWidthE;
  yOffsE = flowA.yOffsE;
  initClusterE = flowA.initClusterE;
  dispIterationsE = flowA.dispIterationsE;
  simThrE = flowA.simThrE;
  confOffsetE = flowA.confOffsetE;
  trackTypeE = flowA.trackTypeE;
  filterWarpCoordAdjustE = flowA.filterWarpCoordAdjustE;
  return *this;
}

// Uses currentAltE, which must be set beforehand. The cues are computed from the work image, so
// they have to be renewed after every warp.
void vtr_GaborFlow::warp(const eim_ByteImage& imageA) const {
  eim_filterWarp(workImageE, imageA, currentAltE, workWidthE, workWidthE,
                 warpBufE, 2.0f, true, filterWarpCoordAdjustE);
  cueImageE.init(workImageE, gaborParamE);
}

void vtr_GaborFlow::init(const eim_Image& imageA,
                         const egp_SpatialGraph& inGraphA) const {
  const eim_ByteImage& image = byteImage(imageA, kInit);
  // Without these the normalised frame is undefined (a graph of no nodes,
  // a mirrored or infinite scale) and the confidence a mean over nothing.
  const auto* ref = refGraphE.empty()
                        ? nullptr
                        : dynamic_cast<const egp_SpatialGraph*>(refGraphE.get());
  if (ref == nullptr || ref->numberOfNodes() == 0) {
    throw ert_Error("%s:\nref graph is empty", kInit);
  }
  // A negative distance reports a missing node. The checks down to the alignment change no member,
  // so a failed init leaves the earlier running state as it was.
  const float refDistance = refDistanceE.distance3D(*ref);
  if (refDistance < 0) {
    throw ert_Error("%s:\nref graph lacks the reference nodes %i and %i", kInit,
                    refDistanceE.id1E, refDistanceE.id2E);
  }
  // Written as a negation so that NaN is rejected too; the scaling below divides by this distance
  // as measured on the posed copy.
  if (!(refDistance > 0)) {
    throw ert_Error("%s:\nreference nodes %i and %i of the ref graph coincide",
                    kInit, refDistanceE.id1E, refDistanceE.id2E);
  }
  if (initClusterE.size() == 0) {
    throw ert_Error("%s:\ninit cluster is empty", kInit);
  }
  if (workWidthE <= 0) {
    throw ert_Error("%s:\nwork width %i is not positive", kInit, workWidthE);
  }
  egp_SpatialGraph g(*ref);
  // The normalised frame follows the face's tilt and pan, not its roll.
  ets_Float3DVec angles =
      vde_poseVec(inGraphA.principalMatE, vde_EULER_CONVENTION_1);
  // The roll is left for the alignment to carry, so the face stands upright in the working image
  // however it is rolled in the frame.
  angles.zE = 0;
  g.transform(vde_poseMat(angles, vde_EULER_CONVENTION_1),
              g.center(vtr_allNodesG), vtr_allNodesG);
  // Brings the reference nodes to the configured distance: a value of 30 and a measured 60 give
  // the factor 0.5. Measuring in 3D keeps a turned head from being enlarged.
  g.scale(refDistanceE.valueE / refDistanceE.distance3D(g), vtr_allNodesG);
  const float h = static_cast<float>(workWidthE / 2);
  // Comes after the scaling, so the centre ends here wherever the scaling put it. A width of 65
  // and an offset of -4 give (32, 28).
  g.move(ets_Float3DVec(h, h + static_cast<float>(yOffsE), 0) -
             g.center(vtr_allNodesG),
         vtr_allNodesG);
  // Leads from image to working coordinates. initAltE keeps it as the origin of all later motion,
  // while currentAltE is corrected with every frame.
  const ets_Float2DAlt alt = egp_float2DAlt(inGraphA, g, ets_RIGID_MIRROR);
  initAltE = alt;
  currentAltE = alt;
  startGraphE = inGraphA;
  warp(image);
  pointsE = initClusterE;
  cueImageE.extractCues(pointsE, initJetsE);
  // The first jets stay fixed for judging the confidence; the previous jets are replaced in each
  // frame.
  prevJetsE = initJetsE;
}

float vtr_GaborFlow::process(const eim_Image& imageA,
                             egp_SpatialGraph& outGraphA) const {
  const eim_ByteImage& image = byteImage(imageA, kProcess);
  const int32 n = pointsE.size();
  // Before init there are no points. The loops below index points and both sets of jets alike, so
  // their sizes must agree.
  if (n == 0 || initJetsE.size() != n || prevJetsE.size() != n) {
    throw ert_Error("%s:\nflow not initialised", kProcess);
  }
  // The alignment is still that of the previous frame, so the points only have to make up the
  // motion since then.
  warp(image);

  // Follow each point by jet displacement from its previous jet.
  matchedStartE.size(0);
  matchedMovedE.size(0);
  std::vector<ets_Float2DVec> moved(static_cast<size_t>(n));
  std::vector<char> followed(static_cast<size_t>(n), 0);
  for (int32 i = 0; i < n; ++i) {
    ets_Float2DVec p = pointsE[i];
    float s = 0;
    // Each round starts where the last displacement led, and the similarity of the final round
    // decides. With no rounds the point stays put and s is 0.
    for (int32 k = 0; k < dispIterationsE; ++k) {
      ets_Float2DVec d;
      s = cueImageE.disp(prevJetsE.cue(i), p.xE, p.yE, d);
      p = p + d;
    }
    moved[i] = p;
    if (s >= simThrE) {
      matchedStartE.add(pointsE[i]);
      matchedMovedE.add(p);
      followed[i] = 1;
    }
  }
  ets_Float2DAlt motion;
  // A common motion is fitted from at least three followed points; with fewer, the lost points
  // stay where they were.
  if (matchedStartE.size() >= 3) {
    motion = matchedStartE.alt(matchedMovedE, ets_RIGID);
  } else {
    motion.setIdentity();
  }
  for (int32 i = 0; i < n; ++i) {
    // Followed points keep their own positions and only lost ones take the common motion. With 7
    // of 10 followed, the other 3 move as the 7 did together.
    pointsE[i] = followed[i] ? moved[i] : motion * pointsE[i];
  }
  // Must precede the re-lock: points and cues share the coordinates of the present warp only until
  // then. The same holds for the confidence below.
  cueImageE.extractCues(pointsE, prevJetsE);

  float sum = 0;
  for (int32 i = 0; i < n; ++i) {
    ets_Float2DVec unused;
    // Compared with the jets from init, not the previous ones, so that slow drift shows up in the
    // confidence.
    sum += cueImageE.disp(initJetsE.cue(i), pointsE[i].xE, pointsE[i].yE,
                          unused);
  }
  const float confidence = sum / static_cast<float>(n) + confOffsetE;

  // Re-lock the warp onto the init cluster.
  const ets_Float2DAlt lock = pointsE.alt(initClusterE, trackTypeE);
  // The lock acts in working coordinates and therefore stands on the left. The points take the
  // same correction, so they fit the next warp while keeping their individual offsets from the
  // cluster.
  currentAltE = lock * currentAltE;
  pointsE.transform(lock);

  // The image motion since the start frame, lifted to 3D with depth scaled
  // like the face.
  const ets_Float2DAlt since = currentAltE.inverted() * initAltE;
  // The root of the determinant is the mean scale: 1.5 in x and y gives 2.25 and a depth factor of
  // 1.5. A determinant not above zero flattens the depth instead.
  const float det = since.matE.det();
  const ets_Float3DMat m(since.matE.m00E, since.matE.m01E, 0, since.matE.m10E,
                         since.matE.m11E, 0, 0, 0,
                         det > 0 ? std::sqrt(det) : 0.0f);
  // A copy, since every later frame starts from the same start graph again.
  egp_SpatialGraph out(startGraphE);
  out.transform(ets_Float3DAlt(ets_Float3DVec(since.vecE.xE, since.vecE.yE, 0), m),
                vtr_allNodesG);
  outGraphA = out;
  return confidence;
}

esm_OutStream& vtr_GaborFlow::writeData(esm_OutStream& outA) const {
  // The order here is the stored form and must match readData. A field added later needs a higher
  // version, as the last two fields show.
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "gabor param =     ", gaborParamE);
  esm_writeAligned(outA, "ref graph =       ", refGraphE);
  esm_writeAligned(outA, "ref distance =    ", refDistanceE);
  esm_writeAligned(outA, "work width =      ", workWidthE);
  esm_writeAligned(outA, "y offs =          ", yOffsE);
  esm_writeAligned(outA, "init cluster =    ", initClusterE);
  esm_writeAligned(outA, "disp iterations = ", dispIterationsE);
  esm_writeAligned(outA, "sim thr =         ", simThrE);
  esm_writeAligned(outA, "conf offset =     ", confOffsetE);
  ets_writeAltTypeField(outA, "track type =      ", trackTypeE);
  esm_writeAligned(outA, "filter warp coord adjust = ", filterWarpCoordAdjustE);
  return outA;
}

esm_InStream& vtr_GaborFlow::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Binary data up to version 100 carries a second version entry, which must be consumed before
  // the fields.
  if (!inA.text() && version <= 100) ebs_version(inA, pid(), kVersion, true);
  // Reading into a copy keeps this flow unchanged if a field fails, and lets fields absent from
  // older data keep their present values.
  vtr_GaborFlow read(*this);
  esm_readField(inA, "gabor param", read.gaborParamE);
  esm_readField(inA, "ref graph", read.refGraphE);
  // Reports a wrong class at the field itself; init would otherwise call the graph empty.
  vtr_checkRef(inA, read.refGraphE, ebs_classOf<egp_SPATIAL_GRAPH_ID>(),
               "vtr_GaborFlow", "ref graph");
  vde_readRefDistanceField(inA, "ref distance", version >= 101,
                           read.refDistanceE);
  esm_readField(inA, "work width", read.workWidthE);
  esm_readField(inA, "y offs", read.yOffsE);
  esm_readField(inA, "init cluster", read.initClusterE);
  esm_readField(inA, "disp iterations", read.dispIterationsE);
  esm_readField(inA, "sim thr", read.simThrE);
  esm_readField(inA, "conf offset", read.confOffsetE);
  if (version >= 101) {
    read.trackTypeE = ets_readAltTypeField(
        inA, "track type =      ",
        "esm_InStream& vtr_GaborFlow::read( esm_InStream& inA )");
  }
  if (version >= 102) {
    esm_readField(inA, "filter warp coord adjust", read.filterWarpCoordAdjustE);
  }
  *this = read;
  return inA;
}
