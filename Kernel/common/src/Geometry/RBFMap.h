#ifndef KERNEL_COMMON_SRC_GEOMETRY_RBFMAP_H_
#define KERNEL_COMMON_SRC_GEOMETRY_RBFMAP_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Tensor/Alt.h"

// The radial function of a radial-basis-function map, stored by name.
enum ege_RBFType : int32 {
  ege_RBF_IDENTITY = 1,
  ege_RBF_LINEAR = 2,
  ege_RBF_THIN_PLATE_SPLINE = 3,
  ege_RBF_GAUSSIAN = 4,
  ege_RBF_GAUSSIAN_AUTO = 5,
  ege_RBF_GAUSSIAN_AUTO_LOCAL = 6,
  ege_RBF_TRANS_FUNC = 7,
  ege_RBF_ONE_SIDE_CUBIC_SPLINE = 8,
  ege_RBF_HAIRY = 9,
  ege_RBF_HAIRY_AUTO = 10,
  ege_RBF_HAIRY_AUTO_LOCAL = 11
};

// The name of a type; other values throw ert_Error.
ebs_String ege_string(ege_RBFType typeA);
ebs_String ets_string(ege_RBFType typeA);
// The type of an exact name; other texts throw ert_Error.
ege_RBFType ege_rbfType(ebs_String textA);
esm_OutStream& operator<<(esm_OutStream& outA, ege_RBFType typeA);
esm_InStream& operator>>(esm_InStream& inA, ege_RBFType& typeA);

// A map defined by a source and a destination cluster of equal size: the
// least-squares affine fit of the configured kind plus one radial function
// per source point, weighted so that every source point lands on its
// destination. What both dimensions share lives here; V is the point type,
// C the cluster, A the affine transform, D the number of coordinates.
//
// Stored form: the class header, "<class> version = 1.01", then "src
// cluster", "dst cluster", "type" (by name), "alt type" (by name) and
// "sigma"; binary the same values without labels, the two types as raw
// int32. The computed coefficients are never stored.
template <class Self, class C, class V, class A, class MapBaseA, uint32 IdA,
          int D>
class ege_RBFMapT : public ebs_Stored<Self, IdA, MapBaseA> {
 public:
  ege_RBFMapT() { altE.setIdentity(); }
  ~ege_RBFMapT() override {}

  static ebs_Version version() { return ebs_Version(101); }
  // The same class, type, transform kind, sigma and clusters; the computed
  // coefficients are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  using ebs_Object::operator!=;
  // Frees both clusters and the coefficients: later maps are affine alone.
  void free() override;
  // Every point of inA mapped into the point of outA of the same index
  // (outA is resized first; inA and outA may be the same cluster).
  const Self& map(const C& inA, C& outA) const;
  using MapBaseA::map;
  // The radial weights of x and y, one per source point once computed.
  const ebs_FloatArr& xCoeffs() const { return coeffsE[0]; }
  const ebs_FloatArr& yCoeffs() const { return coeffsE[1]; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  // Reads into a copy, taken only when it is whole.
  esm_InStream& readData(esm_InStream& inA);

 protected:
  ege_RBFType typeE = ege_RBF_LINEAR;
  ets_AltType altTypeE = ets_LINEAR;
  C srcClusterE;
  C dstClusterE;
  mutable float sigmaE = 1.0f;
  mutable ebs_FloatArr localSigma2ArrE;
  mutable ebs_FloatArr coeffsE[D];
  mutable A altE;

  // Copies the five defining fields (not the cache).
  void assignFields(const ege_RBFMapT& otherA);
  // Fits the affine part and solves for the radial weights. sizeTextA and
  // the warnings name the class.
  void compute(const char* sizeTextA) const;
  // The affine part plus the radial sum at inA.
  void mapPoint(const V& inA, V& outA, const char* typeTextA) const;
  // Up to this many points the map is its affine part alone.
  static int32 affineOnlyUpTo() { return D == 2 ? 2 : 3; }
};

class ege_RBFMap2D
    : public ege_RBFMapT<ege_RBFMap2D, ege_Cluster2D, ets_Float2DVec,
                         ets_Float2DAlt, ets_VectorMap2D, ege_RBF_MAP2D_ID, 2> {
 public:
  ege_RBFMap2D() {}
  // Copies start uncomputed.
  ege_RBFMap2D(const ege_RBFMap2D& mapA) : ert_RefCounter(), ege_RBFMapT() {
    operator=(mapA);
  }
  explicit ege_RBFMap2D(const ebs_Object& objectA) { operator=(objectA); }
  ~ege_RBFMap2D() override {}

  ege_RBFMap2D& operator=(const ege_RBFMap2D& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
  using ets_VectorMap2D::operator=;

  // Setters: each drops the computed cache when it changes what the cache
  // depends on. A cluster given with checkA false that equals the stored
  // one changes nothing.
  ege_RBFMap2D& srcCluster(const ege_Cluster2D& clusterA, bool checkA);
  ege_RBFMap2D& dstCluster(const ege_Cluster2D& clusterA, bool checkA);
  ege_RBFMap2D& type(ege_RBFType typeA);
  ege_RBFMap2D& altType(ets_AltType altTypeA);
  // Drops the cache for the types whose matrix uses sigma (4, 7, 8, 9).
  ege_RBFMap2D& sigma(float sigmaA);

  ege_RBFType type() const { return typeE; }
  ets_AltType altType() const { return altTypeE; }
  const ege_Cluster2D& srcCluster() const { return srcClusterE; }
  const ege_Cluster2D& dstCluster() const { return dstClusterE; }
  // The stored width (set by init for the AUTO types).
  float sigma() const { return sigmaE; }
  const ebs_FloatArr& localSigma2Arr() const { return localSigma2ArrE; }
  bool initialized() const { return initializedE; }

  // Computes the cache; runs again on every call.
  void init() const;
  // The affine part (computed first when needed).
  const ets_Float2DAlt& alt() const;
  void map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const override;
  using ege_RBFMapT::map;

  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable bool initializedE = false;
};

// The 3D twin: fields assigned directly, then initialize(); map() never
// computes.
class ege_RBFMap3D
    : public ege_RBFMapT<ege_RBFMap3D, ege_Cluster3D, ets_Float3DVec,
                         ets_Float3DAlt, ets_VectorMap3D, ege_RBF_MAP3D_ID, 3> {
 public:
  using ege_RBFMapT::typeE;
  using ege_RBFMapT::altTypeE;
  using ege_RBFMapT::srcClusterE;
  using ege_RBFMapT::dstClusterE;
  using ege_RBFMapT::sigmaE;
  using ege_RBFMapT::localSigma2ArrE;
  using ege_RBFMapT::altE;

  ege_RBFMap3D() {}
  // Copies are computed at once.
  ege_RBFMap3D(const ege_RBFMap3D& mapA) : ert_RefCounter(), ege_RBFMapT() {
    operator=(mapA);
  }
  explicit ege_RBFMap3D(const ebs_Object& objectA) { operator=(objectA); }
  ~ege_RBFMap3D() override {}

  ege_RBFMap3D& operator=(const ege_RBFMap3D& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }

  const ebs_FloatArr& zCoeffs() const { return coeffsE[2]; }

  // Computes the cache from the fields; returns true.
  bool initialize() const;
  // Uses what the last initialize() left; a source cluster whose size no
  // longer matches the coefficients throws ert_RangeError.
  void map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const override;
  using ege_RBFMapT::map;

  // Reads, then initialize().
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GEOMETRY_RBFMAP_H_
