#ifndef KERNEL_COMMON_SRC_TENSOR_SMALLVECARR_H_
#define KERNEL_COMMON_SRC_TENSOR_SMALLVECARR_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// Arrays of small vectors held inline. Stored form: the class header, then
// text "size = n ( ( x, y ), ... )", binary the count and the components.
// The int arrays also read their older forms without a class header (text
// "Int2DVec array size = ...", binary a leading int32 0). As kernel objects
// two arrays of one class compare equal; the typed == compares content.
template <class V, class Self, uint32 IdA, bool IntA>
class ets_SmallVecArr : public ert_TmplArr<V>, public ebs_Stored<Self, IdA> {
 public:
  typedef ert_TmplArr<V> Arr;
  using ebs_Stored<Self, IdA>::pid;
  using Arr::arrPtrE;
  using Arr::sizeE;
  using Arr::size;
  using ebs_Object::operator==;
  using ebs_Object::write;
  using ebs_Object::read;

  ets_SmallVecArr() {}
  ~ets_SmallVecArr() override {}
  void rawInit() {}

  void free() override { Arr::deletePtrs(); }
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);

  bool operator==(const Self& arrA) const {
    if (sizeE != arrA.sizeE) return false;
    for (int32 i = 0; i < sizeE; ++i) {
      if (!(arrPtrE[i] == arrA.arrPtrE[i])) return false;
    }
    return true;
  }
  bool operator!=(const Self& arrA) const { return !operator==(arrA); }
  // Element i becomes arrA[indexArrA[i]]; an index outside arrA throws
  // ert_RangeError and changes nothing.
  Self& subArr(const Self& arrA, const ebs_IntArr& indexArrA);
  // An index outside the array throws ert_RangeError.
  Self& vec(int32 iA, const V& vA);

 protected:
  using ebs_Stored<Self, IdA>::self;
  template <class U, class F>
  void convertFrom(const ert_TmplArr<U>& sourceA, F convertA) {
    Arr::size(sourceA.sizeE, false);
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = convertA(sourceA.arrPtrE[i]);
  }

 private:
  void readElements(esm_InStream& inA, const char* separatorA);
};

class ets_Int2DVecArr;
class ets_Float3DVecArr;

class ets_Float2DVecArr : public ets_SmallVecArr<ets_Float2DVec, ets_Float2DVecArr,
                                                 ets_FLOAT2D_VEC_ARR_ID, false> {
 public:
  ets_Float2DVecArr() {}
  explicit ets_Float2DVecArr(const ets_Int2DVecArr& arrA) { operator=(arrA); }
  explicit ets_Float2DVecArr(const ets_Float3DVecArr& arrA) { operator=(arrA); }
  explicit ets_Float2DVecArr(const ebs_Object& objectA) { operator=(objectA); }
  ets_Float2DVecArr& operator=(const ets_Int2DVecArr& arrA);
  ets_Float2DVecArr& operator=(const ets_Float3DVecArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
};

class ets_Float3DVecArr : public ets_SmallVecArr<ets_Float3DVec, ets_Float3DVecArr,
                                                 ets_FLOAT3D_VEC_ARR_ID, false> {
 public:
  ets_Float3DVecArr() {}
  explicit ets_Float3DVecArr(const ebs_Object& objectA) { operator=(objectA); }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
};

class ets_Int2DVecArr : public ets_SmallVecArr<ets_Int2DVec, ets_Int2DVecArr,
                                               ets_INT2D_VEC_ARR_ID, true> {
 public:
  ets_Int2DVecArr() {}
  explicit ets_Int2DVecArr(const ets_Float2DVecArr& arrA) { operator=(arrA); }
  explicit ets_Int2DVecArr(const ebs_Object& objectA) { operator=(objectA); }
  ets_Int2DVecArr& operator=(const ets_Float2DVecArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
};

class ets_Int3DVecArr : public ets_SmallVecArr<ets_Int3DVec, ets_Int3DVecArr,
                                               ets_INT3D_VEC_ARR_ID, true> {
 public:
  ets_Int3DVecArr() {}
  explicit ets_Int3DVecArr(const ets_Float3DVecArr& arrA) { operator=(arrA); }
  explicit ets_Int3DVecArr(const ebs_Object& objectA) { operator=(objectA); }
  ets_Int3DVecArr& operator=(const ets_Float3DVecArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
};

#endif  // KERNEL_COMMON_SRC_TENSOR_SMALLVECARR_H_
