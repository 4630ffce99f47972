#ifndef KERNEL_COMMON_SRC_TENSOR_VECARR_H_
#define KERNEL_COMMON_SRC_TENSOR_VECARR_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Vec.h"

// Ordered lists of n-dimensional vectors of any lengths. Stored form: the
// class header, "<class> version = 1.00", "size = n (", the complete vector
// forms separated by ", " and " )"; binary the version, the count and the
// vectors.
template <class V, class Self, class Base, uint32 IdA>
class ets_VecArrBase : public Base, public ert_TmplArr<V> {
 public:
  typedef ert_TmplArr<V> Arr;
  typedef typename V::Element T;
  using Arr::arrPtrE;
  using Arr::sizeE;
  using Arr::size;
  using ebs_Object::write;
  using ebs_Object::read;

  ~ets_VecArrBase() override {}
  void rawInit() {}

  const ebs_ClassId& pid() const override { return ebs_classOf<IdA>(); }
  void free() override { Arr::deletePtrs(); }
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  bool operator==(const Self& arrA) const {
    if (sizeE != arrA.sizeE) return false;
    for (int32 i = 0; i < sizeE; ++i) {
      if (!(arrPtrE[i] == arrA.arrPtrE[i])) return false;
    }
    return true;
  }
  bool operator!=(const Self& arrA) const { return !operator==(arrA); }

  // The sum of the squared lengths of (vector - vA).
  T sumSqrDev(const V& vA) const {
    double s = 0;
    for (int32 i = 0; i < sizeE; ++i) s += (arrPtrE[i] - vA).norm2();
    return static_cast<T>(s);
  }
  // Vectors of arrA at the listed indices; an index outside arrA throws
  // ert_RangeError and changes nothing.
  Self& subArr(const Self& arrA, const ebs_IntArr& indexArrA);
  Self& subArr(const Self& arrA, int32 positionA, int32 lengthA);

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
};

// Float vector arrays (class 4125): a vector map that refuses to map.
class ets_FloatVecArr
    : public ets_VecArrBase<ets_FloatVec, ets_FloatVecArr, ets_VectorMap,
                            ets_FLOAT_VEC_ARR_ID> {
 public:
  ets_FloatVecArr() {}
  explicit ets_FloatVecArr(int32 sizeA) { size(sizeA, false); }
  ets_FloatVecArr(const ets_FloatVecArr& arrA)
      : ert_RefCounter(), ets_VecArrBase() {
    Arr::operator=(arrA);
  }
  explicit ets_FloatVecArr(const ebs_Object& objectA) { operator=(objectA); }
  using ets_VecArrBase::operator=;
  ets_FloatVecArr& operator=(const ets_FloatVecArr& arrA) {
    Arr::operator=(arrA);
    return *this;
  }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  // Element-wise sum (in double); vectors of different lengths throw.
  ets_FloatVec sum() const;
  ets_FloatVec avg() const;
  ets_FloatVec sumDif(const ets_FloatVec& vA) const;
  // Every vector replaced by mapA's map of it.
  ets_FloatVecArr& map(const ets_VectorMap& mapA);
};

// Double vector arrays (class 4143).
class ets_DoubleVecArr
    : public ets_VecArrBase<ets_DoubleVec, ets_DoubleVecArr, ebs_Object,
                            ets_DOUBLE_VEC_ARR_ID> {
 public:
  ets_DoubleVecArr() {}
  explicit ets_DoubleVecArr(int32 sizeA) { size(sizeA, false); }
  ets_DoubleVecArr(const ets_DoubleVecArr& arrA)
      : ert_RefCounter(), ets_VecArrBase() {
    Arr::operator=(arrA);
  }
  explicit ets_DoubleVecArr(const ebs_Object& objectA) { operator=(objectA); }
  using ets_VecArrBase::operator=;
  ets_DoubleVecArr& operator=(const ets_DoubleVecArr& arrA) {
    Arr::operator=(arrA);
    return *this;
  }
  ets_DoubleVec sum() const;
  ets_DoubleVec sumDif(const ets_DoubleVec& vA) const;
};

// Shared pointers; the float one holds a new empty array from construction.
template <class A, uint32 IdA>
class ets_VecArrPtrT : public ert_TmplPtr<A> {
 public:
  ets_VecArrPtrT& operator=(const ebs_ObjectPtr& ptrA);
  ets_VecArrPtrT& load(esm_InStream& inA) {
    this->readFresh(inA);
    return *this;
  }
  ets_VecArrPtrT& load(const char* fileA);
};

class ets_FloatVecArrPtr : public ets_VecArrPtrT<ets_FloatVecArr, ets_FLOAT_VEC_ARR_ID> {
 public:
  ets_FloatVecArrPtr() { adopt(new ets_FloatVecArr()); }
  using ets_VecArrPtrT::operator=;
};
typedef ets_VecArrPtrT<ets_DoubleVecArr, ets_DOUBLE_VEC_ARR_ID> ets_DoubleVecArrPtr;

#endif  // KERNEL_COMMON_SRC_TENSOR_VECARR_H_
