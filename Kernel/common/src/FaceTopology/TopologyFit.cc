/*
 * Fits a topology to 2D detections in two ways: node by node, giving 3D positions that balance the
 * model's pair terms against the detections, or rigidly, giving one scaled rotation. The fits that
 * take a topology do the numeric work; the others fetch the held topology and delegate to them.
 * The fits that give both a matrix and node positions turn workTopologyE by the rigid result first
 * and then run the node fit on it. A system that cannot be solved is reported as FLT_MAX, which
 * the combined fits detect by comparing with 1e30.
 */
#include "Kernel/common/src/FaceTopology/TopologyFit.h"

#include <cfloat>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const int32 kTopologyFitVersionG = 100;

const char* const kTensionSignatureG =
    "float vtp_TopologyFit::fit( const vtp_Topology& topologyA, const "
    "vtp_Detection& detectionA, ets_FloatVec& pA )";
const char* const kIsotropicSignatureG =
    "float vtp_TopologyFit::isotropicFit( const vtp_Topology& topologyA, "
    "const vtp_Detection& detectionA, ets_FloatVec& pA )";
const char* const kRigidSignatureG =
    "float vtp_TopologyFit::fit( const vtp_Topology& topologyA, const "
    "vtp_Detection& detectionA, int32 iterationsA, ets_Float3DMat& rigidA )";

ets_Float3DMat identity() { return ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1); }

// Ids must match in order too, because the fits pair nodes and detections by index alone. The size
// test comes first so that b[i] stays in range. An empty array is refused because the fits touch
// element [0][0] of their matrices.
void checkIds(const vtp_Topology& topologyA, const vtp_Detection& detectionA,
              const char* signatureA) {
  const ebs_IntArr& a = topologyA.idArrE;
  const ebs_IntArr& b = detectionA.idArrE;
  bool same = a.size() == b.size();
  for (int32 i = 0; same && i < a.size(); ++i) same = a[i] == b[i];
  if (!same) throw ert_Error("%s:\nid arrays do not match", signatureA);
  if (a.size() == 0) throw ert_Error("%s:\nid array is empty", signatureA);
}

// The isotropic system's matrix with the detections' weights; node 0 is
// anchored when there is no detection.
ets_FloatMat isotropicMat(const vtp_Topology& topologyA,
                          const vtp_Detection& detectionA) {
  ets_FloatMat m;
  topologyA.createIsotropicMat(m);
  detectionA.addToIsotropicMat(m);
  // The pair weights alone leave a common shift free and the matrix singular. The anchor makes
  // node 0 come out at 0, as the pair terms' right side sums to zero.
  if (detectionA.detectionsE == 0) m[0][0] += 1;
  return m;
}

ets_FloatVec times(const ets_FloatMat& mA, const ets_FloatVec& vA) {
  return mA * vA;
}

float len2(float aA, float bA) { return std::sqrt(aA * aA + bA * bA); }

// The symmetric moments of the model points.
struct Moments {
  float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
};

}  // namespace

vtp_TopologyFit& vtp_TopologyFit::operator=(const vtp_TopologyFit& fitA) {
  if (this == &fitA) return *this;
  vde_PoseEstimator::operator=(static_cast<const vde_PoseEstimator&>(fitA));
  topologyE = fitA.topologyE;
  defaultStdDevE = fitA.defaultStdDevE;
  rigidIterationsE = fitA.rigidIterationsE;
  isotropicFitE = fitA.isotropicFitE;
  return *this;
}

// Solves one 3n x 3n system with the full pair precisions. The value is the model's energy at pA,
// without the distance to the detections. pA is assigned even when the solve fails.
float vtp_TopologyFit::fit(const vtp_Topology& topologyA,
                           const vtp_Detection& detectionA, ets_FloatVec& pA) {
  checkIds(topologyA, detectionA, kTensionSignatureG);
  ets_FloatMat a;
  topologyA.createTensionMat(a);
  detectionA.addToTensionMat(a);
  // The pair terms do not resist a common shift, so each axis needs something to hold it: x and y
  // are anchored only without detections, z in every case. Without detections, and with positive
  // definite precisions, nodes at (1,2,3) and (4,6,3) come out at (0,0,0) and (3,4,0).
  if (detectionA.detectionsE == 0) {
    a[0][0] += 1;
    a[1][1] += 1;
  }
  a[2][2] += 1;
  ets_FloatVec b;
  topologyA.createTensionVec(b);
  detectionA.addToTensionVec(b);
  bool ok = false;
  pA = a.solve(b, &ok);
  return ok ? topologyA.error(pA) : FLT_MAX;
}

// Inverts one n x n matrix and applies it to three right sides. pA stays untouched when the
// inversion fails. The energy uses the full precisions, so it compares with the tension fit's.
float vtp_TopologyFit::isotropicFit(const vtp_Topology& topologyA,
                                    const vtp_Detection& detectionA,
                                    ets_FloatVec& pA) {
  checkIds(topologyA, detectionA, kIsotropicSignatureG);
  ets_FloatMat m = isotropicMat(topologyA, detectionA);
  bool ok = false;
  m.invert(&ok);
  if (!ok) return FLT_MAX;
  ets_FloatVec tx, ty, tz, dx, dy;
  topologyA.createIsotropicVec(tx, ty, tz);
  detectionA.createIsotropicVec(dx, dy);
  tx += dx;
  ty += dy;
  tx = times(m, tx);
  ty = times(m, ty);
  tz = times(m, tz);
  const int32 n = topologyA.size();
  pA.size(3 * n, false);
  for (int32 i = 0; i < n; ++i) {
    pA[3 * i] = tx[i];
    pA[3 * i + 1] = ty[i];
    pA[3 * i + 2] = tz[i];
  }
  return topologyA.error(pA);
}

// Alternates a yaw and a tilt solve and multiplies the steps into rigidA. The detections are first
// reduced to weighted moments, so an iteration costs the same for any number of them. On FLT_MAX
// rigidA is still defined: the identity, or the steps composed so far.
float vtp_TopologyFit::fit(const vtp_Topology& topologyA,
                           const vtp_Detection& detectionA, int32 iterationsA,
                           ets_Float3DMat& rigidA) {
  checkIds(topologyA, detectionA, kRigidSignatureG);
  ets_FloatMat m = isotropicMat(topologyA, detectionA);
  rigidA = identity();
  bool ok = false;
  m.invert(&ok);
  if (!ok) return FLT_MAX;
  // Without iterations no system is built: the identity, and nothing left
  // to explain.
  if (iterationsA <= 0) return 0;

  ets_FloatVec tx, ty, tz, dx, dy;
  topologyA.createIsotropicVec(tx, ty, tz);
  detectionA.createIsotropicVec(dx, dy);
  // Model and detection parts stay separate, unlike in isotropicFit, because the steps turn only
  // the model part.
  tx = times(m, tx);
  ty = times(m, ty);
  tz = times(m, tz);
  dx = times(m, dx);
  dy = times(m, dy);

  // Every detection folded into the moments once.
  Moments s;
  ets_Float3DVec u, v;
  float ca = 0, cb = 0;
  for (int32 i = 0; i < topologyA.size(); ++i) {
    const float X = tx[i], Y = ty[i], Z = tz[i];
    const ets_FloatVec& list = detectionA.detArrE[i];
    // Detections lie in groups of five floats; an incomplete group at the end is skipped. The
    // weight is the mean of d[2] and d[4], so 2 and 4 give 3.
    for (int32 k = 0; k + 5 <= list.size(); k += 5) {
      const float* d = &list[k];
      const float w = (d[2] + d[4]) * 0.5f;
      const float a = dx[i] - d[0], b = dy[i] - d[1];
      s.xx += w * X * X;
      s.xy += w * X * Y;
      s.xz += w * X * Z;
      s.yy += w * Y * Y;
      s.yz += w * Y * Z;
      s.zz += w * Z * Z;
      u += ets_Float3DVec(X, Y, Z) * (w * a);
      v += ets_Float3DVec(X, Y, Z) * (w * b);
      ca += w * a * a;
      cb += w * b * b;
    }
  }
  const float c = ca + cb;

  float k = 0;
  ets_FloatMat q(4, 4);
  ets_FloatVec r, sol;
  r.size(4, false);
  for (int32 it = 0; it < iterationsA; ++it) {
    // Yaw.
    const float qy[4][4] = {{c, 0, u.xE, -u.zE},
                            {0, c, v.xE, -v.zE},
                            {u.xE, v.xE, s.xx, -s.xz},
                            {-u.zE, -v.zE, -s.xz, s.zz}};
    for (int32 i = 0; i < 4; ++i) {
      for (int32 j = 0; j < 4; ++j) q[i][j] = qy[i][j];
    }
    // The model's Y enters with the fixed factor 1 and supplies the right side, which keeps the
    // solution from collapsing to zero. sol[0] and sol[1] hold roll and inverse scale, applied to
    // the detection side; sol[2] and sol[3] hold the yaw cosine and sine times a common length.
    r[0] = -v.yE;
    r[1] = u.yE;
    r[2] = 0;
    r[3] = 0;
    sol = q.solve(r, &ok);
    if (!ok) return FLT_MAX;
    // sol[2] = 1.6 and sol[3] = 1.2 have length 2 and give cosine 0.8 and sine 0.6. A vanishing
    // length is not divided by.
    const float n = len2(sol[2], sol[3]);
    const float f = double(n) > 1e-8 ? 1.0f / n : 1.0f;
    const float cPsi = sol[2] * f, sPsi = sol[3] * f;

    // Tilt.
    float cTheta = 1, sTheta = 0, nTilt = n;
    // The tilt system's whole right side carries the factor cPsi, so it fades as yaw nears a right
    // angle. Beyond about 84 degrees the tilt stays zero, and roll and scale come from the yaw
    // solution still in sol.
    if (std::fabs(cPsi) > 0.1f) {
      const float s2 = sPsi * sPsi;
      const float a02 = v.yE - sPsi * u.zE, a03 = sPsi * u.yE + v.zE;
      const float a12 = -u.yE - sPsi * v.zE, a13 = sPsi * v.yE - u.zE;
      const float a22 = s.yy + s2 * s.zz, a23 = (1 - s2) * s.yz;
      const float a33 = s.zz + s2 * s.yy;
      const float qt[4][4] = {{c, 0, a02, a03},
                              {0, c, a12, a13},
                              {a02, a12, a22, a23},
                              {a03, a13, a23, a33}};
      for (int32 i = 0; i < 4; ++i) {
        for (int32 j = 0; j < 4; ++j) q[i][j] = qt[i][j];
      }
      r[0] = -cPsi * u.xE;
      r[1] = -cPsi * v.xE;
      r[2] = cPsi * sPsi * s.xz;
      r[3] = -cPsi * sPsi * s.xy;
      sol = q.solve(r, &ok);
      if (!ok) return FLT_MAX;
      nTilt = len2(sol[2], sol[3]);
      const float ft = double(nTilt) > 1e-8 ? 1.0f / nTilt : 1.0f;
      cTheta = sol[2] * ft;
      sTheta = sol[3] * ft;
      k = cPsi * cPsi * s.xx;
    }

    // Roll and scale.
    const float m0 = len2(sol[0], sol[1]);
    const float g = double(m0) > 1e-8 ? 1.0f / m0 : 1.0f;
    const float cPhi = sol[0] * g, sPhi = sol[1] * g;

    // A model point is tilted first, then yawed, then rolled; zero angles give the identity.
    ets_Float3DMat step(
        cPsi * cPhi, sPsi * sTheta * cPhi - cTheta * sPhi,
        -sTheta * sPhi - sPsi * cTheta * cPhi,  //
        cPsi * sPhi, cTheta * cPhi + sPsi * sTheta * sPhi,
        sTheta * cPhi - sPsi * cTheta * sPhi,  //
        sPsi, -cPsi * sTheta, cPsi * cTheta);
    // Dividing by m0 moves the scale from the detection side to the model: nTilt = 1 and m0 = 0.5
    // scale it by 2.
    step *= nTilt * g;

    // The new step acts after the earlier ones, so it goes on the left. u, v and the second
    // moments follow the turned model points, which saves another pass over the detections; c does
    // not depend on the model's pose and stays.
    rigidA = step * rigidA;
    u = step * u;
    v = step * v;
    const ets_Float3DMat sm(s.xx, s.xy, s.xz, s.xy, s.yy, s.yz, s.xz, s.yz,
                            s.zz);
    const ets_Float3DMat turned = step * sm * step.transposed();
    s.xx = turned.m00E;
    s.xy = turned.m01E;
    s.xz = turned.m02E;
    s.yy = turned.m11E;
    s.yz = turned.m12E;
    s.zz = turned.m22E;
  }

  // The last system's objective at its solution, from its lower triangle.
  double e = k;
  // Sums sol^T q sol - 2 sol^T r + k, taking each entry below the diagonal twice because q is
  // symmetric.
  for (int32 i = 0; i < 4; ++i) {
    double row = 0;
    for (int32 j = 0; j < i; ++j) row += double(sol[j]) * q[i][j];
    e += double(sol[i]) * sol[i] * q[i][i] + 2 * double(sol[i]) * row;
    e -= 2 * double(sol[i]) * r[i];
  }
  return float(e);
}

const vtp_Topology& vtp_TopologyFit::topology(const char* signatureA) const {
  const ebs_Object* held = topologyE.get();
  const vtp_Topology* t =
      held != nullptr && held->is(vtp_TOPOLOGY_ID)
          ? dynamic_cast<const vtp_Topology*>(held)
          : nullptr;
  if (t == nullptr) throw ert_Error("%s:\ninvalid topology", signatureA);
  return *t;
}

// Takes only the scale from the alignment, as the length of the matrix's first row: (1.2, 0, 1.6)
// gives 2. Its rotation and translation are dropped.
void vtp_TopologyFit::init(const vtp_Topology& topologyA,
                           const egp_SpatialGraph& graphA) {
  const ets_Float3DAlt alt = egp_rigidAlt2DFit(topologyA.graph(), graphA);
  const ets_Float3DMat& a = alt.matE;
  const float s = std::sqrt(a.m00E * a.m00E + a.m01E * a.m01E + a.m02E * a.m02E);
  vtp_Topology scaled(topologyA);
  scaled.transform(ets_Float3DMat(s, 0, 0, 0, s, 0, 0, 0, s));
  topologyE = scaled;
}

ets_Float3DMat vtp_TopologyFit::rigidMat(const vtp_Detection& detectionA) const {
  ets_Float3DMat m;
  fit(topology("ets_Float3DMat vtp_TopologyFit::rigidMat( const "
               "vtp_Detection& detectionA ) const"),
      detectionA, rigidIterationsE, m);
  return m;
}

ets_Float3DMat vtp_TopologyFit::rigidMat(const egp_SpatialGraph& graphA) const {
  const vtp_Topology& t = topology(
      "ets_Float3DMat vtp_TopologyFit::rigidMat( const egp_SpatialGraph& "
      "graphA ) const");
  return rigidMat(vtp_Detection(t.idArrE, graphA, defaultStdDevE));
}

void vtp_TopologyFit::process(const egp_SpatialGraph& graphA,
                              ets_Float3DMat& poseMatA) const {
  poseMatA = rigidMat(graphA);
  const float d = poseMatA.det();
  // A rotation scaled by s has determinant s^3, so the inverse cube root removes the scale: s = 2
  // gives 8 and a factor of about 0.5. Zero or a negative determinant has no such factor, and the
  // matrix stays as it is.
  if (d > 0) poseMatA *= std::pow(d, -0.333333f);
}

float vtp_TopologyFit::fit(const vtp_Detection& detectionA,
                           ets_FloatVec& pA) const {
  const vtp_Topology& t = topology(
      "float vtp_TopologyFit::fit( const vtp_Detection& detectionA, "
      "ets_FloatVec& pA ) const");
  return isotropicFitE ? isotropicFit(t, detectionA, pA)
                       : fit(t, detectionA, pA);
}

float vtp_TopologyFit::fit(const vtp_Detection& detectionA,
                           ets_Float3DMat& rigidA) const {
  const vtp_Topology& t = topology(
      "float vtp_TopologyFit::fit( const vtp_Detection& detectionA, "
      "ets_Float3DMat& rigidA ) const");
  return fit(t, detectionA, rigidIterationsE, rigidA);
}

// Refills workTopologyE and turns it by the rigid result. False means that the rigid fit failed
// and the copy is not turned; mA and valueA are set all the same.
bool vtp_TopologyFit::turnedWork(const vtp_Detection& detectionA,
                                 const char* signatureA, ets_Float3DMat& mA,
                                 float& valueA) const {
  // An empty reference is refused like in the other fits; one to another
  // class fails in the topology's own conversion.
  if (topologyE.empty()) throw ert_Error("%s:\ninvalid topology", signatureA);
  workTopologyE = *topologyE.get();
  valueA = fit(workTopologyE, detectionA, rigidIterationsE, mA);
  if (valueA > 1e30f) return false;
  workTopologyE.transform(mA);
  return true;
}

float vtp_TopologyFit::fit(const vtp_Detection& detectionA,
                           ets_Float3DMat& rigidA, ets_FloatVec& pA) const {
  ets_Float3DMat m;
  float value = 0;
  if (!turnedWork(detectionA,
                  "float vtp_TopologyFit::fit( const vtp_Detection& "
                  "detectionA, ets_Float3DMat& rigidA, ets_FloatVec& pA ) "
                  "const",
                  m, value)) {
    // A failed rigid fit does not end this one: the copy is turned by what m holds and the node
    // fit goes on.
    workTopologyE.transform(m);
  }
  rigidA = m;
  return isotropicFitE ? isotropicFit(workTopologyE, detectionA, pA)
                       : fit(workTopologyE, detectionA, pA);
}

float vtp_TopologyFit::fit(const vtp_Detection& detectionA,
                           ets_Float3DMat& rigidA,
                           egp_SpatialGraph& graphA) const {
  ets_Float3DMat m;
  float value = 0;
  if (!turnedWork(detectionA,
                  "float vtp_TopologyFit::fit( const vtp_Detection& "
                  "detectionA, ets_Float3DMat& rigidA, egp_SpatialGraph& "
                  "graphA ) const",
                  m, value)) {
    // Here a failed rigid fit ends the call; rigidA and graphA are written only after both fits
    // succeed.
    return value;
  }
  ets_FloatVec p;
  value = isotropicFitE ? isotropicFit(workTopologyE, detectionA, p)
                        : fit(workTopologyE, detectionA, p);
  if (value > 1e30f) return value;
  rigidA = m;
  graphA = workTopologyE.graph(p);
  return value;
}

esm_OutStream& vtp_TopologyFit::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kTopologyFitVersionG, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "topology =         ", topologyE);
  esm_writeAligned(outA, "default std dev =  ", defaultStdDevE);
  esm_writeAligned(outA, "rigid iterations = ", rigidIterationsE);
  esm_writeAligned(outA, "isotropic fit =    ", isotropicFitE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vtp_TopologyFit::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kTopologyFitVersionG, true);
  // Locals take the stored values, so the members change only once the whole block has been read.
  ebs_ObjectRef topology = topologyE;
  float stdDev = defaultStdDevE;
  int32 iterations = rigidIterationsE;
  bool isotropic = isotropicFitE;
  esm_readKeyedBlock(inA, {esm_key("topology", topology),
                           esm_key("default std dev", stdDev),
                           esm_key("rigid iterations", iterations),
                           esm_key("isotropic fit", isotropic)});
  topologyE.swap(topology);
  defaultStdDevE = stdDev;
  rigidIterationsE = iterations;
  isotropicFitE = isotropic;
  return inA;
}
