#include "Kernel/common/src/Geometry/Cluster.h"

#include <cmath>

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/VecList.h"

namespace {

const int32 kClusterVersionG = 100;
const int64 kMaxPointsG = 0x7fffffff;

// A pixel coordinate: the value rounded to the nearest integer plus the
// offset, in double precision; what lies outside int32 (or is not a number)
// gives int32's smallest value rather than undefined behaviour.
int32 clusterPixel(float valueA, int32 offsetA) {
  return ebs_truncToInt32(std::floor(static_cast<double>(valueA) + 0.5) +
                          offsetA);
}

}  // namespace

// ---- ege_ClusterT

template <class V, class Self, uint32 IdA, class ObjBaseA>
bool ege_ClusterT<V, Self, IdA, ObjBaseA>::operator==(
    const ebs_Object& objectA) const {
  if (!ObjBaseA::operator==(objectA)) return false;
  const Self* other = dynamic_cast<const Self*>(&objectA);
  if (other == nullptr || other->sizeE != sizeE) return false;
  for (int32 i = 0; i < sizeE; ++i) {
    if (!(arrPtrE[i] == other->arrPtrE[i])) return false;
  }
  return true;
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::checkIndex(
    int32 iA, int32 sizeA, const char* signatureA) const {
  if (iA < 0 || iA >= sizeA) {
    const char* name = ebs_classOf<IdA>().nameE;
    throw ert_RangeError("void %s::%s: index %i is outside [0, %i]", name,
                         signatureA, iA, sizeA - 1);
  }
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::grow(int32 capacityA) {
  ebs_ObjectPtr keep = this->clone();
  int32 n = sizeE;
  size(capacityA);
  size(n);
  static_cast<ebs_Object&>(*this) = *keep;
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::add(const V& vA) {
  const V value = vA;  // vA may be one of the points
  // With the exact-size flag set, the sizing below would make the storage
  // anew and drop the points; appending keeps them.
  this->shrinkE = false;
  int32 n = sizeE;
  if (this->allocatedSizeE == n) {
    grow(n == 0 ? 1 : (n > kMaxPointsG / 2 ? kMaxPointsG : 2 * n));
  }
  size(n + 1);
  arrPtrE[n] = value;
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::add(const Self& clusterA) {
  const Arr* source = &clusterA;
  Arr own;
  if (static_cast<const Arr*>(this) == source) {
    own = clusterA;
    source = &own;
  }
  const int32 count = source->sizeE;
  const int64 total = static_cast<int64>(sizeE) + count;
  if (total > kMaxPointsG) {
    throw ert_RangeError("void %s::add( const %s& clusterA ): %lli points do "
                         "not fit into a cluster",
                         ebs_classOf<IdA>().nameE, ebs_classOf<IdA>().nameE,
                         static_cast<long long>(total));
  }
  this->shrinkE = false;
  if (this->allocatedSizeE < total) grow(static_cast<int32>(total));
  for (int32 i = 0; i < count; ++i) add(source->arrPtrE[i]);
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::copyElement(int32 iA,
                                                       const Self& otherA,
                                                       int32 jA) {
  checkIndex(iA, sizeE, "copyElement( int32 iA, ... )");
  checkIndex(jA, otherA.sizeE, "copyElement( ..., int32 jA )");
  arrPtrE[iA] = otherA.arrPtrE[jA];
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::vec(int32 iA, const V& vA) {
  checkIndex(iA, sizeE, "vec( int32 iA, ... )");
  arrPtrE[iA] = vA;
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
int32 ege_ClusterT<V, Self, IdA, ObjBaseA>::gridSize(int64 nxA, int64 nyA,
                                                     int64 nzA) {
  if (nxA < 0 || nyA < 0 || nzA < 0 ||
      (nxA > 0 && nyA > 0 && nzA > 0 && nxA * nyA > kMaxPointsG / nzA) ||
      nxA * nyA * nzA > kMaxPointsG) {
    throw ert_RangeError("%s& %s::create(): a grid of %lli x %lli x %lli "
                         "points does not fit into a cluster",
                         ebs_classOf<IdA>().nameE, ebs_classOf<IdA>().nameE,
                         static_cast<long long>(nxA),
                         static_cast<long long>(nyA),
                         static_cast<long long>(nzA));
  }
  return static_cast<int32>(nxA * nyA * nzA);
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::writePoints(
    esm_OutStream& outA) const {
  esm_writeField(outA, "size", sizeE);
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].write(outA);
    if (outA.text()) esm_endl(outA);
  }
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
std::vector<V> ege_ClusterT<V, Self, IdA, ObjBaseA>::readPoints(
    esm_InStream& inA) const {
  int32 count = 0;
  esm_readField(inA, "size", count);
  if (count < 0) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): negative "
                   "point count %i",
                   this->pid().nameE, count);
  }
  return ets_readVecList<V>(inA, this->pid(), count, nullptr, nullptr, "point",
                            nullptr);
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::takePoints(
    const std::vector<V>& pointsA) {
  size(static_cast<int32>(pointsA.size()));
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = pointsA[i];
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::paintPoints(
    const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  graphicsA.setColor(0, 255, 0);
  for (int32 i = 0; i < sizeE; ++i) {
    graphicsA.drawPoint(clusterPixel(arrPtrE[i].xE, xA),
                        clusterPixel(arrPtrE[i].yE, yA), 2);
  }
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
V ege_ClusterT<V, Self, IdA, ObjBaseA>::meanPoint() const {
  V sum;
  if (sizeE <= 0) return sum;
  for (int32 i = 0; i < sizeE; ++i) sum += arrPtrE[i];
  const float f = static_cast<float>(1.0 / sizeE);
  sum *= f;
  return sum;
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::scaleAll(float factorA,
                                                    const V& centerA) {
  for (int32 i = 0; i < sizeE; ++i) {
    V d = arrPtrE[i] - centerA;
    d *= factorA;
    arrPtrE[i] = d + centerA;
  }
}

template class ege_ClusterT<ets_Float2DVec, ege_Cluster2D, ege_CLUSTER2D_ID,
                            ege_Object2D>;
template class ege_ClusterT<ets_Float3DVec, ege_Cluster3D, ege_CLUSTER3D_ID,
                            ege_Object3D>;

// ---- ege_Cluster2D

ege_Cluster2D& ege_Cluster2D::operator=(const ege_Cluster2D& clusterA) {
  if (this == &clusterA) return *this;
  ege_Object2D::operator=(clusterA);
  assignPoints(clusterA);
  return *this;
}

ege_Cluster2D& ege_Cluster2D::operator=(const ege_Cluster3D& clusterA) {
  convertFrom(clusterA, [](const ets_Float3DVec& v) { return v.xy(); });
  return *this;
}

ege_Cluster2D& ege_Cluster2D::operator=(const ets_Float2DVecArr& arrA) {
  assignPoints(arrA);
  return *this;
}

ebs_Object& ege_Cluster2D::operator=(const ebs_Object& objectA) {
  if (auto* c = as<ege_Cluster2D>(objectA, ege_CLUSTER2D_ID)) {
    return operator=(*c);
  }
  if (auto* c = as<ege_Cluster3D>(objectA, ege_CLUSTER3D_ID)) {
    return operator=(*c);
  }
  cannotConvert(objectA, true);
}

ege_Cluster2D& ege_Cluster2D::create(float x0A, float y0A, int32 nxA,
                                     int32 nyA, float dxA, float dyA) {
  int32 n = gridSize(nxA, nyA, 1);
  free();
  size(n);
  for (int32 r = 0; r < nyA; ++r) {
    for (int32 c = 0; c < nxA; ++c) {
      arrPtrE[r * nxA + c] = ets_Float2DVec(static_cast<float>(c) * dxA + x0A,
                                            static_cast<float>(r) * dyA + y0A);
    }
  }
  return *this;
}

ege_Cluster2D& ege_Cluster2D::create(int32 nxA, int32 nyA,
                                     const ets_FloatRect& rectA) {
  const ets_Float2DVec& lo = rectA.vecMinE;
  const ets_Float2DVec& hi = rectA.vecMaxE;
  float dx = nxA >= 2 ? (hi.xE - lo.xE) / static_cast<float>(nxA - 1) : 0.0f;
  float dy = nyA >= 2 ? (hi.yE - lo.yE) / static_cast<float>(nyA - 1) : 0.0f;
  return create(lo.xE, lo.yE, nxA, nyA, dx, dy);
}

ege_Cluster2D& ege_Cluster2D::create(float x0A, float y0A, int32 nxA,
                                     int32 nyA, float dA) {
  return create(x0A, y0A, nxA, nyA, dA, dA);
}

ege_Cluster2D& ege_Cluster2D::move(const ets_Float2DVec& vecA) {
  // A vector along one axis moves that coordinate alone.
  bool onlyX = vecA.xE != 0 && vecA.yE == 0;
  bool onlyY = vecA.xE == 0 && vecA.yE != 0;
  for (int32 i = 0; i < sizeE; ++i) {
    if (!onlyY) arrPtrE[i].xE += vecA.xE;
    if (!onlyX) arrPtrE[i].yE += vecA.yE;
  }
  return *this;
}

ege_Cluster2D& ege_Cluster2D::scale(float factorA,
                                    const ets_Float2DVec& centerA) {
  scaleAll(factorA, centerA);
  return *this;
}

ege_Cluster2D& ege_Cluster2D::rotate(float angleA,
                                     const ets_Float2DVec& centerA) {
  float s = 0;
  float c = 0;
  sincosf(angleA, &s, &c);
  for (int32 i = 0; i < sizeE; ++i) {
    float dx = arrPtrE[i].xE - centerA.xE;
    float dy = arrPtrE[i].yE - centerA.yE;
    double x = (static_cast<double>(c) * dx + centerA.xE) -
               static_cast<double>(s) * dy;
    double y = static_cast<double>(c) * dy +
               (static_cast<double>(s) * dx + centerA.yE);
    arrPtrE[i] = ets_Float2DVec(static_cast<float>(x), static_cast<float>(y));
  }
  return *this;
}

namespace {

const ege_Cluster2D& rescaleSource(const ege_Object2D& objectA,
                                   const char* signatureA) {
  const ege_Cluster2D* source =
      objectA.is(ege_CLUSTER2D_ID)
          ? dynamic_cast<const ege_Cluster2D*>(&objectA)
          : nullptr;
  if (source == nullptr) {
    throw ert_Error("ege_Cluster2D::%s( const ege_Object2D& object2DA, const "
                    "ets_FloatRect& sectionA, int32 %sWidthA, int32 "
                    "%sHeightA ): object2DA '%s' is not an ege_Cluster2D ",
                    signatureA, signatureA[0] == 'r' ? "tgt" : "src",
                    signatureA[0] == 'r' ? "tgt" : "src",
                    objectA.pid().nameE);
  }
  return *source;
}

}  // namespace

ege_Cluster2D& ege_Cluster2D::rescale(const ege_Object2D& object2DA,
                                      const ets_FloatRect& sectionA,
                                      float tgtWidthA, float tgtHeightA) {
  const ege_Cluster2D& source = rescaleSource(object2DA, "rescale");
  const ets_Float2DVec& lo = sectionA.vecMinE;
  const ets_Float2DVec& hi = sectionA.vecMaxE;
  float sx = tgtWidthA / (hi.xE - lo.xE);
  float sy = tgtHeightA / (hi.yE - lo.yE);
  size(source.sizeE);
  for (int32 i = 0; i < sizeE; ++i) {
    const ets_Float2DVec& s = source.arrPtrE[i];
    arrPtrE[i] = ets_Float2DVec((s.xE - lo.xE) * sx, (s.yE - lo.yE) * sy);
  }
  return *this;
}

ege_Cluster2D& ege_Cluster2D::invRescale(const ege_Object2D& object2DA,
                                         const ets_FloatRect& sectionA,
                                         float srcWidthA, float srcHeightA) {
  const ege_Cluster2D& source = rescaleSource(object2DA, "invRescale");
  const ets_Float2DVec& lo = sectionA.vecMinE;
  const ets_Float2DVec& hi = sectionA.vecMaxE;
  float fx = (hi.xE - lo.xE) / srcWidthA;
  float fy = (hi.yE - lo.yE) / srcHeightA;
  size(source.sizeE);
  for (int32 i = 0; i < sizeE; ++i) {
    const ets_Float2DVec& s = source.arrPtrE[i];
    arrPtrE[i] = ets_Float2DVec(s.xE * fx + lo.xE, s.yE * fy + lo.yE);
  }
  return *this;
}

ege_Cluster2D& ege_Cluster2D::transform(const ets_VectorMap2D& mapA) {
  mapAll(mapA);
  return *this;
}

esm_OutStream& ege_Cluster2D::writeData(esm_OutStream& outA) const {
  ebs_Version(kClusterVersionG).write(outA);
  writePoints(outA);
  return outA;
}

esm_InStream& ege_Cluster2D::readData(esm_InStream& inA) {
  ebs_Version(inA, ebs_Version(kClusterVersionG), pid());
  std::vector<ets_Float2DVec> points = readPoints(inA);
  free();
  takePoints(points);
  return inA;
}

// ---- ege_Cluster3D

ege_Cluster3D& ege_Cluster3D::operator=(const ege_Cluster3D& clusterA) {
  if (this == &clusterA) return *this;
  ege_Object3D::operator=(clusterA);
  assignPoints(clusterA);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::operator=(const ege_Cluster2D& clusterA) {
  convertFrom(clusterA,
              [](const ets_Float2DVec& v) { return ets_Float3DVec(v); });
  return *this;
}

ege_Cluster3D& ege_Cluster3D::operator=(const ets_Float3DVecArr& arrA) {
  assignPoints(arrA);
  return *this;
}

ebs_Object& ege_Cluster3D::operator=(const ebs_Object& objectA) {
  if (auto* c = as<ege_Cluster3D>(objectA, ege_CLUSTER3D_ID)) {
    return operator=(*c);
  }
  if (auto* c = as<ege_Cluster2D>(objectA, ege_CLUSTER2D_ID)) {
    return operator=(*c);
  }
  cannotConvert(objectA, true);
}

ege_Cluster3D& ege_Cluster3D::create(float x0A, float y0A, float z0A,
                                     int32 nxA, int32 nyA, int32 nzA,
                                     float dxA, float dyA, float dzA) {
  int32 n = gridSize(nxA, nyA, nzA);
  free();
  size(n);
  for (int32 k = 0; k < nzA; ++k) {
    for (int32 j = 0; j < nyA; ++j) {
      for (int32 i = 0; i < nxA; ++i) {
        arrPtrE[(k * nyA + j) * nxA + i] =
            ets_Float3DVec(static_cast<float>(i) * dxA + x0A,
                           static_cast<float>(j) * dyA + y0A,
                           static_cast<float>(k) * dzA + z0A);
      }
    }
  }
  return *this;
}

ege_Cluster3D& ege_Cluster3D::create(float x0A, float y0A, float z0A,
                                     int32 nxA, int32 nyA, int32 nzA,
                                     float dA) {
  return create(x0A, y0A, z0A, nxA, nyA, nzA, dA, dA, dA);
}

ege_Cluster3D& ege_Cluster3D::move(const ets_Float3DVec& vecA) {
  // A vector along one axis moves that coordinate alone.
  int32 nonZero = (vecA.xE != 0) + (vecA.yE != 0) + (vecA.zE != 0);
  for (int32 i = 0; i < sizeE; ++i) {
    if (nonZero != 1 || vecA.xE != 0) arrPtrE[i].xE += vecA.xE;
    if (nonZero != 1 || vecA.yE != 0) arrPtrE[i].yE += vecA.yE;
    if (nonZero != 1 || vecA.zE != 0) arrPtrE[i].zE += vecA.zE;
  }
  return *this;
}

ege_Cluster3D& ege_Cluster3D::scale(float factorA,
                                    const ets_Float3DVec& centerA) {
  scaleAll(factorA, centerA);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::transform(const ets_VectorMap3D& mapA) {
  mapAll(mapA);
  return *this;
}

esm_OutStream& ege_Cluster3D::writeData(esm_OutStream& outA) const {
  ege_Object3D::writeData(outA);
  esm_writeField(outA, "version nr. of ege_Cluster3D",
                 ebs_Version(kClusterVersionG));
  writePoints(outA);
  return outA;
}

esm_InStream& ege_Cluster3D::readData(esm_InStream& inA) {
  ege_Object3D::readData(inA);
  ebs_Version stored;
  esm_readField(inA, "version nr. of ege_Cluster3D", stored);
  ebs_Version(kClusterVersionG).checkNewer(stored, pid());
  takePoints(readPoints(inA));
  return inA;
}
