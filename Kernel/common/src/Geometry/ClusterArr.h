#ifndef KERNEL_COMMON_SRC_GEOMETRY_CLUSTERARR_H_
#define KERNEL_COMMON_SRC_GEOMETRY_CLUSTERARR_H_

#include "Kernel/common/src/Basic/TypedPtr.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Runtime/TmplArr.h"

// Ordered arrays of 2D or 3D clusters held by value. size(n) sets the
// number of clusters without keeping them: storage that must grow is made
// anew with empty clusters, otherwise the clusters in it stay. free() keeps
// everything.
//
// Stored form: the class header, text "<class> version = 1.00 " and a line
// feed, "size = n", then " ( ", the clusters' own forms separated by ", " and
// " )" (binary: the version, the int32 count and the clusters). A stored
// array is read whole before this one changes; a negative count, or one the
// stream cannot hold, is a read error.
template <class C, class Self, uint32 IdA>
class ege_ClusterArrT : public ebs_Stored<Self, IdA>, public ert_TmplArr<C> {
 public:
  typedef ert_TmplArr<C> Arr;
  using Arr::arrPtrE;
  using Arr::sizeE;
  using Arr::size;
  using ebs_Object::write;
  using ebs_Object::read;

  ege_ClusterArrT() {}
  ~ege_ClusterArrT() override {}
  void rawInit() {}

  void size(int32 nA) { Arr::size(nA, false); }
  // An array of this class (or derived) by the typed assignment; anything
  // else throws ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return this->assignSame(objectA, true);
  }
  // Same count and every cluster equal (clusters' own comparison).
  bool operator==(const ebs_Object& objectA) const override;
  using ebs_Object::operator!=;
  void free() override {}

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  // size(n), then cluster i from arrA's cluster i.
  void assignFrom(const ege_ClusterArrT& arrA);
};

class ege_Cluster2DArr
    : public ege_ClusterArrT<ege_Cluster2D, ege_Cluster2DArr,
                             ege_CLUSTER2D_ARR_ID> {
 public:
  ege_Cluster2DArr() {}
  explicit ege_Cluster2DArr(int32 nA) { size(nA); }
  ege_Cluster2DArr(const ege_Cluster2DArr& arrA)
      : ert_RefCounter(), ege_ClusterArrT() {
    operator=(arrA);
  }
  explicit ege_Cluster2DArr(const ebs_Object& objectA) { operator=(objectA); }
  ~ege_Cluster2DArr() override {}

  virtual ege_Cluster2DArr& operator=(const ege_Cluster2DArr& arrA) {
    assignFrom(arrA);
    return *this;
  }
  using ege_ClusterArrT::operator=;
};

class ege_Cluster3DArr
    : public ege_ClusterArrT<ege_Cluster3D, ege_Cluster3DArr,
                             ege_CLUSTER3D_ARR_ID> {
 public:
  ege_Cluster3DArr() {}
  explicit ege_Cluster3DArr(int32 nA) { size(nA); }
  ege_Cluster3DArr(const ege_Cluster3DArr& arrA)
      : ert_RefCounter(), ege_ClusterArrT() {
    operator=(arrA);
  }
  explicit ege_Cluster3DArr(const ebs_Object& objectA) { operator=(objectA); }
  ~ege_Cluster3DArr() override {}

  virtual ege_Cluster3DArr& operator=(const ege_Cluster3DArr& arrA) {
    assignFrom(arrA);
    return *this;
  }
  using ege_ClusterArrT::operator=;
};

// Shared pointers to cluster arrays: loading creates the class the stream
// names (the array or a class derived from it).
typedef ebs_TypedPtr<ege_Cluster2DArr, ege_CLUSTER2D_ARR_ID, true>
    ege_Cluster2DArrPtr;
typedef ebs_TypedPtr<ege_Cluster3DArr, ege_CLUSTER3D_ARR_ID, true>
    ege_Cluster3DArrPtr;

#endif  // KERNEL_COMMON_SRC_GEOMETRY_CLUSTERARR_H_
