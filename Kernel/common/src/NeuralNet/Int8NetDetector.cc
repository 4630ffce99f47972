/*
 * Locates the nodes of a spatial graph in a byte image with an 8-bit network. process checks the
 * model data, has createSample warp the image into a frame normalised by the reference graph,
 * converts the sample to signed bytes and runs the network. estimate then reduces each node's
 * output map to a position and a precision, which process carries back to image coordinates and
 * adds to the detection. Index i ties together the node id, its map transform, its cluster point
 * and its interleaved output map, so these must stay in the same order.
 */
#include "Kernel/common/src/NeuralNet/Int8NetDetector.h"

#include <cmath>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ObjectStack.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

const char kProcessSig[] =
    "float vin_Int8NetDetector::process( const eim_Image& imageA, const egp_SpatialGraph& "
    "graphA, vtp_Detection& detectionA ) const";
const char kSampleSig[] =
    "ets_Float2DAlt vin_Int8NetDetector::createSample( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, const vin_ImageSize& sizeA, const ets_Float2DMat& matA, "
    "eim_ByteImage& sampleA, ege_Cluster2D& clusterA ) const";
const char kEstimateSig[] =
    "float vin_Int8NetDetector::estimate( const vin_Int8Image& imageA, int32 nodesA, int32 "
    "indexA, const ets_Float2DVec& expectedA, float zeroActA, float oneActA, float "
    "priorWeightA, float priorVarianceA, float precisionA, ets_Float2DVec* posA, "
    "ets_Float3DVec* precA )";

// Returns a reference to the graph held by refA, so a caller that wants to change it must copy it
// first. sigA names the calling method in the error text.
const egp_SpatialGraph& heldRefGraph(const ebs_ObjectRef& refA, const char* sigA) {
  if (refA.empty()) throw ert_Error("%s:\nno ref graph specified", sigA);
  return dynamic_cast<const egp_SpatialGraph&>(
      refA.object(ebs_classOf<egp_SPATIAL_GRAPH_ID>()));
}

}  // namespace

ebs_Object& vin_Int8NetDetector::operator=(const ebs_Object& objectA) {
  if (const auto* other = as<vin_Int8NetDetector>(objectA, vin_INT8_NET_DETECTOR_ID)) {
    return operator=(*other);
  }
  const auto* set = objectA.is(ebs_OBJECT_SSET_ID) ? dynamic_cast<const ebs_ObjectSSet*>(&objectA)
                                                   : nullptr;
  // From here on set is not null. Keys the set lacks keep the present values, and only these four
  // settings can be changed this way.
  if (set == nullptr) cannotConvert(objectA);
  // Every value is converted before any is stored.
  float stdDev = inputStdDevE, activity = inputActivityE, precision = precisionE;
  bool mirroring = allowMirroringE;
  const ebs_String stdDevKey("input std dev"), activityKey("input activity"),
      precisionKey("precision"), mirroringKey("allow mirroring");
  if (set->contains(stdDevKey)) stdDev = static_cast<float>(set->toDouble(stdDevKey));
  if (set->contains(activityKey)) activity = static_cast<float>(set->toDouble(activityKey));
  if (set->contains(precisionKey)) precision = static_cast<float>(set->toDouble(precisionKey));
  if (set->contains(mirroringKey)) mirroring = set->toBool(mirroringKey);
  // Nothing was stored up to this point, so a conversion that throws leaves the detector as it
  // was.
  inputStdDevE = stdDev;
  inputActivityE = activity;
  precisionE = precision;
  allowMirroringE = mirroring;
  return *this;
}

// readData stores its result through this assignment, so a new member has to be copied here too or
// it is lost on reading.
vin_Int8NetDetector& vin_Int8NetDetector::operator=(const vin_Int8NetDetector& detectorA) {
  if (this == &detectorA) return *this;
  nameE = detectorA.nameE;
  poseEstimatorE = detectorA.poseEstimatorE;
  refGraphE = detectorA.refGraphE;
  refDistanceE = detectorA.refDistanceE;
  netE = detectorA.netE;
  oneActE = detectorA.oneActE;
  zeroActE = detectorA.zeroActE;
  idArrE = detectorA.idArrE;
  altArrE = detectorA.altArrE;
  inputStdDevE = detectorA.inputStdDevE;
  inputActivityE = detectorA.inputActivityE;
  precisionE = detectorA.precisionE;
  allowMirroringE = detectorA.allowMirroringE;
  filterWarpCoordAdjustE = detectorA.filterWarpCoordAdjustE;
  return *this;
}

int32 vin_Int8NetDetector::id(int32 indexA) const {
  if (indexA < 0 || indexA >= idArrE.size()) {
    throw ert_RangeError("%s:\nindex %i is outside the %i node ids",
                         "int32 vin_Int8NetDetector::id( int32 indexA ) const", indexA,
                         idArrE.size());
  }
  return idArrE[indexA];
}

// Brings the reference graph to the wanted size and pose, fits graphA to it, and warps the image
// by that fit so that the nodes lie around the middle of the sample. The returned transform leads
// from image to sample coordinates, and clusterA receives one point per node id in sample
// coordinates.
ets_Float2DAlt vin_Int8NetDetector::createSample(const eim_Image& imageA,
                                                 const egp_SpatialGraph& graphA,
                                                 const vin_ImageSize& sizeA,
                                                 const ets_Float2DMat& matA,
                                                 eim_ByteImage& sampleA,
                                                 ege_Cluster2D& clusterA) const {
  const auto* image =
      imageA.is(eim_BYTE_IMAGE_ID) ? dynamic_cast<const eim_ByteImage*>(&imageA) : nullptr;
  if (image == nullptr) {
    throw ert_Error("%s:\nimageA (%s) must be eim_ByteImage", kSampleSig, imageA.pid().nameE);
  }
  // A copy, because the graph is transformed below and the held one must stay unchanged.
  egp_SpatialGraph ref = heldRefGraph(refGraphE, kSampleSig);
  // A reference distance the graph cannot measure would scale by infinity,
  // by a negative factor or by no number.
  const float distance = refDistanceE.distance3D(ref);
  if (!(distance > 0.0f)) {
    throw ert_Error("%s:\nref graph cannot measure the ref distance of nodes %i and %i",
                    kSampleSig, refDistanceE.id1E, refDistanceE.id2E);
  }
  // Scales the graph so that its reference distance becomes valueE: a wanted 60 over a measured 40
  // gives 1.5.
  const float s = refDistanceE.valueE / distance;
  const ets_Float3DMat pose = poseEstimatorE.empty()
                                  ? graphA.principalMatE
                                  : dynamic_cast<const vde_PoseEstimator&>(
                                        poseEstimatorE.object(ebs_classOf<vde_POSE_ESTIMATOR_ID>()))
                                        .poseMat(graphA);
  ets_Float3DVec v = vde_poseVec(pose, vde_EULER_CONVENTION_1);
  // Drops the third component of the pose vector; the turn in the x-y plane comes from matA
  // instead, which leaves z alone.
  v.zE = 0.0f;
  const ets_Float3DMat scaled(s, 0, 0, 0, s, 0, 0, 0, s);
  const ets_Float3DMat turn(matA.m00E, matA.m01E, 0, matA.m10E, matA.m11E, 0, 0, 0, 1);
  // Applied from right to left: scale, then pose, then matA.
  const ets_Float3DMat m = turn * (vde_poseMat(v, vde_EULER_CONVENTION_1) * scaled);
  ref.transform(m, ets_Float3DVec(), ebs_BitField(0xFFFFFFFF));
  // alt carries positions of graphA into the frame of the transformed reference graph, which is
  // why points from both sources can be mixed in the loop below.
  ets_Float2DAlt alt = egp_float2DAlt(graphA, ref, ets_RIGID_MIRROR);

  clusterA.size(idArrE.size());
  for (int32 i = 0; i < idArrE.size(); ++i) {
    const int32 id = idArrE[i];
    const int32 at = graphA.index(id);
    // A node found in graphA is mapped through alt. One that is missing there falls back to its
    // reference position, which is already in the target frame and needs no mapping.
    if (at >= 0) {
      clusterA[i] = alt * graphA.position(at).xy();
      continue;
    }
    const int32 refAt = ref.index(id);
    if (refAt < 0) {
      throw ert_Error("%s:\nnode id '%i' is neither in graphA nor in the ref graph", kSampleSig,
                      id);
    }
    clusterA[i] = ref.position(refAt).xy();
  }
  const ets_Float2DVec centre(static_cast<float>(sizeA.wE) * 0.5f,
                              static_cast<float>(sizeA.hE) * 0.5f);
  // Moves the cluster's centre to the middle of the sample. With a 96 x 96 sample and a centre of
  // (10,-4) the shift is (38,52). Points and transform must take the same shift, and before the
  // warp, or the cluster would no longer match the sample's pixels.
  const ets_Float2DVec d = centre - clusterA.center();
  clusterA.move(d);
  alt.vecE += d;
  eim_filterWarp(sampleA, *image, alt, sizeA.wE, sizeA.hE, 3.0f, true, filterWarpCoordAdjustE);
  return alt;
}

vin_Int8Image& vin_Int8NetDetector::createFImage(const eim_ByteImage& sampleA, int32 xOffsA,
                                                 int32 yOffsA, const vin_ImageSize& sizeA,
                                                 vin_Int8Image& fImageA) {
  // The sums are formed in int64 so that a large offset cannot wrap and pass. The check comes
  // before fImageA is resized, so a refused window leaves it untouched.
  if (xOffsA < 0 || yOffsA < 0 || sizeA.wE < 0 || sizeA.hE < 0 ||
      int64(xOffsA) + sizeA.wE > sampleA.widthE || int64(yOffsA) + sizeA.hE > sampleA.heightE) {
    throw ert_Error("%s:\noffset (%i,%i) out of range",
                    "vin_Int8Image& vin_NetDetector::createFImage( const eim_ByteImage& sampleA, "
                    "int32 xOffsA, int32 yOffsA, const vin_ImageSize& sizeA, vin_Int8Image& "
                    "fImageA )",
                    xOffsA, yOffsA);
  }
  fImageA.size(sizeA);
  // Subtracting 128 and using exponent -7 maps bytes to about -1..1: 0 becomes -128 or -1.0, 128
  // becomes 0, and 255 becomes 127 or 0.9921875.
  fImageA.expE = -7;
  signed char* to = fImageA.arrPtrE;
  for (int32 r = 0; r < sizeA.hE; ++r) {
    const uint8* from = sampleA.arrPtrE + int64(yOffsA + r) * sampleA.widthE + xOffsA;
    for (int32 c = 0; c < sizeA.wE; ++c) *to++ = static_cast<signed char>(int32(from[c]) - 128);
  }
  return fImageA;
}

// Treats the map as weights at its cell positions, adds a prior of weight priorWeightA at
// expectedA, and returns the total weight. The position is the weighted mean, the precision
// precisionA times the inverse covariance. A prior of 1 at (2,2) and a single cell of weight 3 at
// (4,2) give the position (3.5,2) and the result 4. Either output pointer may be null.
float vin_Int8NetDetector::estimate(const vin_Int8Image& imageA, int32 nodesA, int32 indexA,
                                    const ets_Float2DVec& expectedA, float zeroActA,
                                    float oneActA, float priorWeightA, float priorVarianceA,
                                    float precisionA, ets_Float2DVec* posA,
                                    ets_Float3DVec* precA) {
  if (nodesA <= 0 || indexA < 0 || indexA >= nodesA) {
    throw ert_Error("%s:\nmap %i of %i does not exist", kEstimateSig, indexA, nodesA);
  }
  // The maps are interleaved: column c of map indexA lies at c * nodesA + indexA. The division
  // drops an incomplete bundle, so width 10 with 4 nodes has 2 columns. The check above keeps the
  // divisor positive.
  const int32 cols = imageA.widthE / nodesA;
  const float s = static_cast<float>(std::ldexp(1.0, imageA.expE));
  // An activation equal to oneActA gets the weight 9/16 = 0.5625 and one at zeroActA gets 0. The
  // two levels must differ.
  const double k = 9.0 / (16.0 * static_cast<double>(oneActA - zeroActA));
  const double l = priorWeightA;
  const float ex = expectedA.xE, ey = expectedA.yE, m = priorVarianceA;
  double sum = l, sx = l * ex, sy = l * ey;
  // Second moments of the prior are its squared mean plus its variance. If no cell adds weight,
  // the covariance below comes out as priorVarianceA on both axes with no cross term.
  double sxx = l * (ex * ex + m), sxy = l * (ex * ey), syy = l * (ey * ey + m);
  // A map narrower than the bundle has no column (and maybe no values).
  for (int32 r = 0; cols > 0 && r < imageA.heightE; ++r) {
    const signed char* row = imageA.arrPtrE + int64(r) * imageA.widthE + indexA;
    for (int32 c = 0; c < cols; ++c) {
      const float a = static_cast<float>(row[int64(c) * nodesA]) * s - zeroActA;
      // Activations below zeroActA count as 0, as negative weights could cancel the sum or make
      // the covariance meaningless.
      const double w = static_cast<float>((a > 0.0f ? a : 0.0f) * k);
      sum += w;
      sx += c * w;
      sy += r * w;
      sxx += double(c) * c * w;
      sxy += double(c) * r * w;
      syy += double(r) * r * w;
    }
  }
  // With a zero prior and no active cell the sums are all 0; the factor 1 avoids the division and
  // yields position (0,0) with zero precision.
  const double q = sum > 0.0 ? 1.0 / sum : 1.0;
  const double mx = sx * q, my = sy * q;
  if (precA != nullptr) {
    const double cxx = sxx * q - mx * mx;
    const double cxy = sxy * q - mx * my;
    const double cyy = syy * q - my * my;
    const double det = cxx * cyy - cxy * cxy;
    // Inverting a symmetric 2 x 2 matrix swaps the diagonal, so cyy lands in the x slot. For cxx =
    // 4, cyy = 1, cxy = 0 and precisionA = 1, f is 0.25 and the result is 0.25 in x and 1 in y. A
    // covariance without extent, such as a single point, has determinant 0 and gives zero
    // precision. The order is xx, yy, xy.
    const double f = det > 0.0 ? precisionA / det : 0.0;
    *precA = ets_Float3DVec(static_cast<float>(f * cyy), static_cast<float>(f * cxx),
                            static_cast<float>(-f * cxy));
  }
  if (posA != nullptr) *posA = ets_Float2DVec(static_cast<float>(mx), static_cast<float>(my));
  return static_cast<float>(sum);
}

// Each node contributes one precision-weighted position to detectionA. The returned total includes
// the prior weights, so 3 nodes with inputActivityE 0.5 and no active cell give 1.5.
float vin_Int8NetDetector::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                   vtp_Detection& detectionA) const {
  const vin_Int8Net& net =
      dynamic_cast<const vin_Int8Net&>(netE.object(ebs_classOf<vin_INT8_NET_ID>()));
  const int32 n = nodes();
  // The model data the maps need, checked before anything is read.
  if (altArrE.size() < n) {
    throw ert_Error("%s:\nalt arr holds %i maps for %i node ids", kProcessSig, altArrE.size(), n);
  }
  // Checking type and determinant of the entries here lets the loop after the network run cast and
  // invert them without further tests.
  for (int32 i = 0; i < n; ++i) {
    const ebs_Object* alt = altArrE.arrPtrE[i].get();
    if (alt == nullptr || !alt->is(ets_FLOAT2D_ALT_ID) ||
        dynamic_cast<const ets_Float2DAlt*>(alt) == nullptr) {
      throw ert_Error("%s:\nalt arr entry %i (%s) is no ets_Float2DAlt", kProcessSig, i,
                      alt == nullptr ? "NULL" : alt->pid().nameE);
    }
    // The position goes back through the map's inverse.
    const ets_Float2DMat& m = dynamic_cast<const ets_Float2DAlt&>(*alt).matE;
    const float det = m.m00E * m.m11E - m.m01E * m.m10E;
    // The first test catches a zero determinant, the second infinity and NaN.
    if (!(det != 0.0f) || !std::isfinite(det)) {
      throw ert_Error("%s:\nalt arr entry %i cannot be inverted", kProcessSig, i);
    }
  }
  // Called only for its checks, so that a missing graph is reported under this method's signature
  // and before the sample is made.
  heldRefGraph(refGraphE, kProcessSig);

  eim_ByteImage sample;
  ege_Cluster2D cluster;
  const ets_Float2DAlt sampleAlt = createSample(imageA, graphA, net.fArea(),
                                                ets_Float2DMat(1, 0, 0, 1), sample, cluster);
  vin_Int8Image input;
  createFImage(sample, 0, 0, net.fArea(), input);
  // The output must have the size of the result window before the run; the network fills in values
  // and exponent.
  vin_Int8Image output(net.rArea(), 0, 0);
  {
    // The inner scope ends the stack's life as soon as the network has run.
    ebs_ObjectStack stack;
    net.fwdMap(input, output, stack);
  }
  const float priorVariance = inputStdDevE * inputStdDevE;
  float total = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    const auto& alt = dynamic_cast<const ets_Float2DAlt&>(*altArrE.arrPtrE[i].get());
    ets_Float2DVec pos;
    ets_Float3DVec prec;
    // The expected position is the node's cluster point taken from sample to map coordinates, so
    // the prior is in the same cell units as the map.
    total += estimate(output, n, i, alt * cluster[i], zeroActE, oneActE, inputActivityE,
                      priorVariance, precisionE, &pos, &prec);
    // Image to map: the node's map after the sample's.
    const ets_Float2DAlt inverse = (alt * sampleAlt).inverted();
    const ets_Float2DVec at = inverse * pos;
    // b is the linear part of the way from image to map. An image offset d is b d in the map, so a
    // precision p there becomes b^T p b here. If the map has half the image's resolution, b is 0.5
    // on the diagonal and a precision of 4 becomes 1.
    const ets_Float2DMat b = inverse.matE.inverted();
    const ets_Float2DMat p(prec.xE, prec.zE, prec.zE, prec.yE);
    const ets_Float2DMat q = b.transposed() * (p * b);
    const int32 k = detectionA.idArrE.firstIndexEqual(idArrE[i]);
    // An id that is not found shows as an index at or past the end. Nodes handled before it have
    // already been added to detectionA.
    if (k >= detectionA.idArrE.size()) {
      throw ert_Error("%s:\nnode id '%i' not part of topology\n", kProcessSig, idArrE[i]);
    }
    detectionA.addPrec(k, at.xE, at.yE, q.m00E, q.m01E, q.m11E);
  }
  return total;
}

esm_OutStream& vin_Int8NetDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 101, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "name = ", nameE);
  esm_writeAligned(outA, "pose estimator =  ", poseEstimatorE);
  esm_writeAligned(outA, "ref graph =       ", refGraphE);
  esm_writeAligned(outA, "ref distance =    ", refDistanceE);
  esm_writeAligned(outA, "net =             ", netE);
  esm_writeAligned(outA, "one act =         ", oneActE);
  esm_writeAligned(outA, "zero act =        ", zeroActE);
  esm_writeAligned(outA, "id arr =          ", idArrE);
  esm_writeAligned(outA, "alt arr =         ", altArrE);
  esm_writeAligned(outA, "input std dev =   ", inputStdDevE);
  esm_writeAligned(outA, "input activity =  ", inputActivityE);
  esm_writeAligned(outA, "precision =       ", precisionE);
  esm_writeAligned(outA, "allow mirroring = ", allowMirroringE);
  esm_writeAligned(outA, "filter warp coord adjust = ", filterWarpCoordAdjustE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vin_Int8NetDetector::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), 101, true);
  // Reads into a copy, so values that are not read keep their present state and a failed read
  // leaves this detector unchanged.
  vin_Int8NetDetector r(*this);
  // Binary data of version 100 or lower is read without the last key, and the coordinate
  // adjustment then keeps its present value. Text gets the full list whatever its version. Both
  // lists follow the order in which writeData writes the keys, so a new key has to be placed alike
  // in the writer and the reader.
  if (inA.text() || version > 100) {
    esm_readKeyedBlock(
        inA, {esm_key("name", r.nameE), esm_key("pose estimator", r.poseEstimatorE),
              esm_key("ref graph", r.refGraphE), esm_key("ref distance", r.refDistanceE),
              esm_key("net", r.netE), esm_key("one act", r.oneActE),
              esm_key("zero act", r.zeroActE), esm_key("id arr", r.idArrE),
              esm_key("alt arr", r.altArrE), esm_key("input std dev", r.inputStdDevE),
              esm_key("input activity", r.inputActivityE), esm_key("precision", r.precisionE),
              esm_key("allow mirroring", r.allowMirroringE),
              esm_key("filter warp coord adjust", r.filterWarpCoordAdjustE)});
  } else {
    esm_readKeyedBlock(
        inA, {esm_key("name", r.nameE), esm_key("pose estimator", r.poseEstimatorE),
              esm_key("ref graph", r.refGraphE), esm_key("ref distance", r.refDistanceE),
              esm_key("net", r.netE), esm_key("one act", r.oneActE),
              esm_key("zero act", r.zeroActE), esm_key("id arr", r.idArrE),
              esm_key("alt arr", r.altArrE), esm_key("input std dev", r.inputStdDevE),
              esm_key("input activity", r.inputActivityE), esm_key("precision", r.precisionE),
              esm_key("allow mirroring", r.allowMirroringE)});
  }
  operator=(r);
  return inA;
}
