#ifndef KERNEL_COMMON_SRC_TENSOR_COMPACTMAT_H_
#define KERNEL_COMMON_SRC_TENSOR_COMPACTMAT_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Tensor/CompactVec.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/SparseMat.h"

// A matrix with one compact run per row (class 4135): element (r, c) is
// element c - offset(r) of run r when that lies inside the run, else 0.
// Mapping a vector costs one compact dot product per row.
//
// Stored form: class header, short version header 1.00, "width =",
// "height =", "vec arr =" (an ebs_ObjectArr of compact vectors) and
// "offs arr =" (an ebs_IntArr); binary the two int32 and the two objects.
// Reading refuses rows that are no compact vectors, counts that differ from
// the height, and runs outside the columns (offset < 0 or offset + run >
// width; an empty run may carry any offset, as in the sparse matrix).
class ets_CompactMat : public ets_VectorMap {
 public:
  ets_CompactMat() { rawInit(); }
  ets_CompactMat(const ets_CompactMat& mA) : ert_RefCounter(), ets_VectorMap() {
    rawInit();
    operator=(mA);
  }
  explicit ets_CompactMat(const ebs_Object& objectA) {
    rawInit();
    operator=(objectA);
  }
  ets_CompactMat(const ets_FloatMat& mA, int32 bitsA) {
    rawInit();
    create(mA, bitsA);
  }
  ets_CompactMat(const ets_SparseMat& sA, int32 bitsA) {
    rawInit();
    create(sA, bitsA);
  }
  ~ets_CompactMat() override {}

  // 0 x 0, no rows.
  void rawInit();

  // Only compact matrices are accepted; other classes throw ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
  // Releases rows and offsets: 0 x 0.
  void free() override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  virtual ets_CompactMat& operator=(const ets_CompactMat& mA);
  using ets_VectorMap::map;
  // outA = this matrix times inA; inA must have width() elements.
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  // Every row of mA quantised to bitsA bits as a full-width run at offset 0.
  // Bad bits or ragged rows throw ert_Error and change nothing.
  void create(const ets_FloatMat& mA, int32 bitsA);
  // The runs of sA quantised at their offsets. Bad bits, or runs outside
  // the columns, throw ert_Error and change nothing.
  void create(const ets_SparseMat& sA, int32 bitsA);
  // Scales every row's backward factor; the codes stay.
  ets_CompactMat& operator*=(float sA);
  // The decoded runs at their offsets.
  void exportIt(ets_SparseMat& sA) const;
  // The decoded dense matrix, zeros outside the runs.
  void exportIt(ets_FloatMat& mA) const;

  int32 width() const { return widthE; }
  int32 height() const { return heightE; }
  // Row iA's run and its first column; an index outside the rows throws
  // ert_RangeError.
  const ets_CompactVec& run(int32 iA) const;
  int32 offset(int32 iA) const;

 private:
  const ets_CompactVec& runAt(int32 iA) const {
    return static_cast<const ets_CompactVec&>(vecArrE.object(iA));
  }
  ets_CompactVec& runAt(int32 iA) {
    return static_cast<ets_CompactVec&>(vecArrE.object(iA));
  }
  // Takes over the rows and offsets built by a create.
  void assign(int32 widthA, ebs_ObjectArr& rowsA, ebs_IntArr& offsetsA);

  int32 widthE;
  int32 heightE;
  ebs_ObjectArr vecArrE;
  ebs_IntArr offsArrE;
};

#endif  // KERNEL_COMMON_SRC_TENSOR_COMPACTMAT_H_
