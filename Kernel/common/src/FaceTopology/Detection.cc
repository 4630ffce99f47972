/*
 * Keeps landmark detections as one float list per node id and turns them into mean positions,
 * summed precisions and terms of a linear system. idArrE and detArrE share one index, so create
 * must run before detections are added. Adding keeps detectionsE in step with the stored
 * detections and positionsE with the non-empty lists. The evaluating methods walk the lists in
 * steps of five floats, which is why readData refuses other lengths.
 */
#include "Kernel/common/src/FaceTopology/Detection.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const int32 kDetectionVersionG = 100;

// dA points at a detection's x, so dA[2] is p11 and dA[4] is p22; precisions 4, 8, 12 weigh 8.
float weight(const float* dA) { return (dA[2] + dA[4]) * 0.5f; }

}  // namespace

vtp_Detection& vtp_Detection::operator=(const vtp_Detection& detectionA) {
  if (this == &detectionA) return *this;
  idArrE = detectionA.idArrE;
  detArrE = detectionA.detArrE;
  detectionsE = detectionA.detectionsE;
  positionsE = detectionA.positionsE;
  return *this;
}

// Valid indices run from 0 to size - 1: with three ids, -1 and 3 both throw.
void vtp_Detection::checkIndex(int32 indexA, const char* signatureA) const {
  if (indexA < 0 || indexA >= idArrE.size()) {
    throw ert_RangeError("%s:\nnode index %i outside [0, %i)", signatureA,
                         indexA, idArrE.size());
  }
}

void vtp_Detection::create(const ebs_IntArr& idArrA) {
  idArrE = idArrA;
  detArrE.size(idArrE.size(), false);
  reset();
}

void vtp_Detection::reset() {
  for (int32 i = 0; i < detArrE.size(); ++i) detArrE[i].size(0, true);
  detectionsE = 0;
  positionsE = 0;
}

void vtp_Detection::resetId(int32 idA) {
  const int32 i = idArrE.firstIndexEqual(idA);
  if (i >= idArrE.size()) return;
  // The length is read before the list is emptied, since both counts depend on it: 10 floats take
  // 2 off detectionsE and 1 off positionsE.
  const int32 n = detArrE[i].size();
  detArrE[i].size(0, true);
  if (n > 0) positionsE -= 1;
  detectionsE -= n / 5;
}

void vtp_Detection::addPrec(int32 indexA, float xA, float yA, float p11A,
                            float p12A, float p22A) {
  checkIndex(indexA,
             "void vtp_Detection::addPrec( int32 indexA, float xA, float yA, "
             "float p11A, float p12A, float p22A )");
  ets_FloatVec& list = detArrE[indexA];
  // Tested before the append, as only a node's first detection makes it a new position.
  if (list.size() == 0) positionsE += 1;
  detectionsE += 1;
  list.add(xA).add(yA).add(p11A).add(p12A).add(p22A);
}

void vtp_Detection::addCov(int32 indexA, float xA, float yA, float c11A,
                           float c12A, float c22A) {
  checkIndex(indexA,
             "void vtp_Detection::addCov( int32 indexA, float xA, float yA, "
             "float c11A, float c12A, float c22A )");
  // Inverts the symmetric 2x2 matrix through its determinant. Covariance 4, 0, 1 has d = 4 and r =
  // 0.25, giving precision 0.25, -0, 1.
  const float d = c11A * c22A - c12A * c12A;
  if (d == 0) return;
  const float r = 1.0f / d;
  addPrec(indexA, xA, yA, c22A * r, -(c12A * r), r * c11A);
}

void vtp_Detection::add(const vtp_Detection& detectionA) {
  // A record added to itself is read from a copy, so no list is appended to while it is also the
  // source; the copy's different address ends the recursion.
  if (&detectionA == this) {
    vtp_Detection copy(detectionA);
    add(copy);
    return;
  }
  for (int32 j = 0; j < idArrE.size(); ++j) {
    const int32 k = detectionA.idArrE.firstIndexEqual(idArrE[j]);
    if (k >= detectionA.idArrE.size()) continue;
    const ets_FloatVec& other = detectionA.detArrE[k];
    if (other.size() == 0) continue;
    if (detArrE[j].size() == 0) positionsE += 1;
    detectionsE += other.size() / 5;
    detArrE[j].add(other);
  }
}

void vtp_Detection::create(const ebs_IntArr& idArrA,
                           const egp_SpatialGraph& graphA, float stdDevA) {
  create(idArrA);
  add(graphA, stdDevA);
}

void vtp_Detection::add(const egp_SpatialGraph& graphA, float stdDevA) {
  // stdDevA = 2 gives q = 0.25. With q = 0 the detections are still added and counted, but carry
  // no weight.
  const float q = stdDevA > 0 ? 1.0f / (stdDevA * stdDevA) : 0.0f;
  for (int32 n = 0; n < graphA.numberOfNodes(); ++n) {
    const int32 i = idArrE.firstIndexEqual(graphA.id(n));
    if (i >= idArrE.size()) continue;
    const ets_Float3DVec& p = graphA.position(n);
    addPrec(i, p.xE, p.yE, q, 0, q);
  }
}

void vtp_Detection::mapNodeIds(const ebs_ObjectISet& mapA) {
  for (int32 i = 0; i < idArrE.size(); ++i) {
    // Each entry is looked up once by its old id, so a map that swaps 10 and 30 exchanges them.
    // The lists stay at their indices.
    if (mapA.contains(idArrE[i])) idArrE[i] = mapA.toInt32(idArrE[i]);
  }
}

ets_Float2DVec vtp_Detection::pos(int32 indexA) const {
  checkIndex(indexA, "ets_Float2DVec vtp_Detection::pos( int32 indexA ) const");
  const ets_FloatVec& list = detArrE[indexA];
  float sx = 0, sy = 0, sw = 0;
  for (int32 k = 0; k + 5 <= list.size(); k += 5) {
    const float* d = &list[k];
    const float w = weight(d);
    sx += w * d[0];
    sy += w * d[1];
    sw += w;
  }
  // Weights 1 and 3 at x = 0 and x = 10 give 30 / 4 = 7.5. An empty list leaves all sums 0 and
  // skips the division.
  if (sw > 0) return ets_Float2DVec(sx / sw, sy / sw);
  return ets_Float2DVec(sx, sy);
}

ets_Float3DVec vtp_Detection::prec(int32 indexA) const {
  checkIndex(indexA, "ets_Float3DVec vtp_Detection::prec( int32 indexA ) const");
  const ets_FloatVec& list = detArrE[indexA];
  ets_Float3DVec p;
  for (int32 k = 0; k + 5 <= list.size(); k += 5) {
    p.xE += list[k + 2];
    p.yE += list[k + 3];
    p.zE += list[k + 4];
  }
  return p;
}

void vtp_Detection::transform(const ets_Float2DAlt& altA) {
  // Positions move with the matrix but precisions with its inverse: scaling by 2 divides them by
  // 4, so 4, 8, 12 become 1, 2, 3. The matrix must be invertible.
  const ets_Float2DMat inv = altA.matE.inverted();
  const ets_Float2DMat invT = inv.transposed();
  for (int32 i = 0; i < detArrE.size(); ++i) {
    ets_FloatVec& list = detArrE[i];
    for (int32 k = 0; k + 5 <= list.size(); k += 5) {
      float* d = &list[k];
      const ets_Float2DVec p = altA * ets_Float2DVec(d[0], d[1]);
      const ets_Float2DMat q =
          invT * ets_Float2DMat(d[2], d[3], d[3], d[4]) * inv;
      d[0] = p.xE;
      d[1] = p.yE;
      d[2] = q.m00E;
      d[3] = q.m01E;
      d[4] = q.m11E;
    }
  }
}

void vtp_Detection::mirrorX(int32 widthA) {
  transform(ets_Float2DAlt(ets_Float2DVec(float(widthA), 0),
                           ets_Float2DMat(-1, 0, 0, 1)));
}

void vtp_Detection::addToTensionMat(ets_FloatMat& matA) const {
  for (int32 i = 0; i < detArrE.size(); ++i) {
    const ets_Float3DVec p = prec(i);
    if (detArrE[i].size() == 0) continue;
    // Each node owns three rows and columns: node 2 fills 6 and 7 and leaves 8 alone. p12 goes to
    // both sides of the diagonal to keep the block symmetric.
    matA[3 * i][3 * i] += p.xE;
    matA[3 * i][3 * i + 1] += p.yE;
    matA[3 * i + 1][3 * i] += p.yE;
    matA[3 * i + 1][3 * i + 1] += p.zE;
  }
}

void vtp_Detection::addToTensionVec(ets_FloatVec& vecA) const {
  for (int32 i = 0; i < detArrE.size(); ++i) {
    const ets_FloatVec& list = detArrE[i];
    // Sums precision times position, the right-hand side matching addToTensionMat. Position (3, 4)
    // with precision 4, 8, 12 adds 44 and 72.
    float bx = 0, by = 0;
    for (int32 k = 0; k + 5 <= list.size(); k += 5) {
      const float* d = &list[k];
      bx += d[2] * d[0] + d[3] * d[1];
      by += d[3] * d[0] + d[4] * d[1];
    }
    if (list.size() == 0) continue;
    vecA[3 * i] += bx;
    vecA[3 * i + 1] += by;
  }
}

void vtp_Detection::addToIsotropicMat(ets_FloatMat& matA) const {
  for (int32 i = 0; i < detArrE.size(); ++i) {
    const ets_FloatVec& list = detArrE[i];
    if (list.size() == 0) continue;
    float s = 0;
    for (int32 k = 0; k + 5 <= list.size(); k += 5) {
      s += list[k + 2] + list[k + 4];
    }
    // One row per node here, unlike the three of addToTensionMat, since x and y share the same
    // isotropic weight.
    matA[i][i] += s * 0.5f;
  }
}

void vtp_Detection::addToIsotropicVec(ets_FloatVec& vecA) const {
  ets_FloatVec x, y;
  createIsotropicVec(x, y);
  for (int32 i = 0; i < x.size(); ++i) {
    vecA[3 * i] += x[i];
    vecA[3 * i + 1] += y[i];
  }
}

void vtp_Detection::createIsotropicVec(ets_FloatVec& xA,
                                       ets_FloatVec& yA) const {
  const int32 n = idArrE.size();
  xA.size(n, false);
  yA.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    float sx = 0, sy = 0;
    const ets_FloatVec& list = detArrE[i];
    for (int32 k = 0; k + 5 <= list.size(); k += 5) {
      const float* d = &list[k];
      const float w = weight(d);
      sx += w * d[0];
      sy += w * d[1];
    }
    xA[i] = sx;
    yA[i] = sy;
  }
}

esm_OutStream& vtp_Detection::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kDetectionVersionG, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "id arr =     ", idArrE);
  esm_writeAligned(outA, "det arr =    ", detArrE);
  esm_writeAligned(outA, "detections = ", detectionsE);
  esm_writeAligned(outA, "positions =  ", positionsE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vtp_Detection::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kDetectionVersionG, true);
  // Parsing fills a copy of the current record, so absent labels keep their values and a refused
  // read leaves this record as it was; the assignment has to come after the checks.
  vtp_Detection read(*this);
  esm_readKeyedBlock(inA, {esm_key("id arr", read.idArrE),
                           esm_key("det arr", read.detArrE),
                           esm_key("detections", read.detectionsE),
                           esm_key("positions", read.positionsE)});
  // Every operation indexes the lists by node index and reads whole
  // five-float detections.
  if (read.detArrE.size() != read.idArrE.size()) {
    inA.parseError("vtp_Detection: %i detection lists for %i node ids",
                   read.detArrE.size(), read.idArrE.size());
  }
  for (int32 i = 0; i < read.detArrE.size(); ++i) {
    if (read.detArrE[i].size() % 5 != 0) {
      inA.parseError(
          "vtp_Detection: detection list %i holds %i floats, not a multiple "
          "of 5",
          i, read.detArrE[i].size());
    }
  }
  *this = read;
  return inA;
}
