#ifndef KERNEL_COMMON_SRC_TENSOR_SPARSEMAT_H_
#define KERNEL_COMMON_SRC_TENSOR_SPARSEMAT_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/RunAlt.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// A float matrix that keeps one contiguous run of values per row, starting at
// a column offset; everything outside the run is zero. Mapping a vector costs
// one dot product per row over its run only.
//
// Rows stored through row(r, v) drop their leading and trailing values whose
// magnitude is below 1e-5 times the root mean square of the row, so every
// run satisfies 0 <= offset and offset + length <= width (an empty run may
// carry any offset). Stored matrices that break this are refused when read.
//
// Stored form (class 4132, version 1.00): "width =    ", "height =   ",
// "vec arr =  " (the runs as an ets_FloatVecArr) and "offs arr = " (the
// offsets as an ebs_IntArr), one per line; binary the two int32 and the two
// objects.
class ets_SparseMat : public ets_VectorMap {
 public:
  int32 widthE;
  int32 heightE;
  ets_FloatVecArr vecArrE;  // run of row r
  ebs_IntArr offsArrE;      // column of the first value of run r

  ets_SparseMat() { rawInit(); }
  ets_SparseMat(const ets_SparseMat& mA) : ert_RefCounter(), ets_VectorMap() {
    rawInit();
    operator=(mA);
  }
  explicit ets_SparseMat(const ebs_Object& objectA) {
    rawInit();
    operator=(objectA);
  }
  ~ets_SparseMat() override {}
  void rawInit() {
    widthE = 0;
    heightE = 0;
  }

  // Sparse matrices are copied, float matrices imported.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  virtual ets_SparseMat& operator=(const ets_SparseMat& mA);
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
  void free() override;
  using ets_VectorMap::map;
  // outA = this * inA; inA must have width elements (outA may be inA).
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  int32 width() const { return widthE; }
  int32 height() const { return heightE; }
  // The stored run and offset of row rA (no index check).
  const ets_FloatVec& run(int32 rA) const { return vecArrE[rA]; }
  int32 offset(int32 rA) const { return offsArrE[rA]; }

  // Every run empty at offset 0.
  ets_SparseMat& size(int32 widthA, int32 heightA);
  // Stores row rA from a dense vector of width elements, trimmed.
  ets_SparseMat& row(int32 rA, const ets_FloatVec& vA);
  // Dense row rA, column cA, element (rA, cA); indices outside the matrix
  // throw ert_RangeError.
  ets_FloatVec row(int32 rA) const;
  ets_FloatVec col(int32 cA) const;
  float element(int32 rA, int32 cA) const;

  ets_SparseMat& import(const ets_FloatMat& mA);
  void exportIt(ets_FloatMat& mA) const;
  ets_SparseMat& identity(int32 nA);
  // dA on the diagonal, zeros kept as runs of length 1.
  ets_SparseMat& diagonal(const ets_FloatVec& dA);

  // Same width and height, else ert_Error; the rows are trimmed again.
  ets_SparseMat& operator+=(const ets_SparseMat& mA);
  ets_SparseMat& operator-=(const ets_SparseMat& mA);
  ets_SparseMat operator+(const ets_SparseMat& mA) const;
  ets_SparseMat operator-(const ets_SparseMat& mA) const;
  // Run lengths stay, zeros included.
  ets_SparseMat& operator*=(float sA);
  ets_SparseMat operator*(float sA) const;
  ets_FloatVec operator*(const ets_FloatVec& vA) const;
  // Sparse product: one dot product per pair of overlapping runs.
  ets_SparseMat operator*(const ets_SparseMat& bA) const;
  ets_SparseMat transposed() const;
  ets_SparseMat& transpose();
  using ets_VectorMap::operator==;
  bool operator==(const ets_SparseMat& mA) const;
  bool operator!=(const ets_SparseMat& mA) const { return !operator==(mA); }
  // Rows row0A .. and columns col0A .., all clamped into the matrix.
  ets_SparseMat subMat(int32 rowsA, int32 colsA, int32 row0A, int32 col0A) const;
  // Through the dense inverse, taken back through the row setter; a singular
  // matrix keeps its values (its rows trimmed again) and clears *okA.
  ets_SparseMat& invert(bool* okA = nullptr);
  ets_SparseMat inverse(bool* okA = nullptr) const;
};

// The affine transform x -> matE x + vecE with a sparse linear part
// (class 4133).
class ets_SparseAlt
    : public ets_RunAltT<ets_SparseAlt, ets_SparseMat, ets_SPARSE_ALT_ID> {
 public:
  ets_SparseAlt() {}
  ets_SparseAlt(const ets_SparseAlt& aA) : ert_RefCounter(), ets_RunAltT() {
    operator=(aA);
  }
  ets_SparseAlt(const ets_FloatVec& vecA, const ets_SparseMat& matA) {
    init(vecA, matA);
  }
  explicit ets_SparseAlt(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_SparseAlt() override {}

  // Sparse transforms are copied, float transforms imported.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ets_RunAltT::operator=;
  virtual ets_SparseAlt& operator=(const ets_SparseAlt& aA) { return assign(aA); }

  ets_SparseAlt& import(const ets_FloatAlt& aA);
  ets_SparseAlt& init(const ets_FloatVec& vecA, const ets_SparseMat& matA);
  ets_SparseAlt& setIdentity(int32 nA);
  // A matrix that cannot be inverted leaves the transform unchanged and
  // clears *okA.
  ets_SparseAlt& invert(bool* okA = nullptr);
  ets_SparseAlt subAlt(int32 rowsA, int32 colsA, int32 row0A, int32 col0A) const;
};

#endif  // KERNEL_COMMON_SRC_TENSOR_SPARSEMAT_H_
