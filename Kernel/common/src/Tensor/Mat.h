#ifndef KERNEL_COMMON_SRC_TENSOR_MAT_H_
#define KERNEL_COMMON_SRC_TENSOR_MAT_H_

#include "Kernel/common/src/Basic/DoubleArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// Matrices of any size as arrays of row vectors: element (i, j) is element j
// of row i, the width is the size of row 0. Operations that read every row
// refuse ragged rows with ert_RangeError.
template <class Base, class Self, class V, class ElemArr, uint32 IdA>
class ets_MatT : public Base {
 public:
  typedef typename V::Element S;
  using Base::arrPtrE;
  using Base::sizeE;
  using Base::operator==;

  int32 width() const { return sizeE > 0 ? arrPtrE[0].size() : 0; }
  int32 height() const { return sizeE; }
  const ebs_ClassId& pid() const override { return ebs_classOf<IdA>(); }
  Self& size(int32 widthA, int32 heightA);
  Self& init(S valueA);
  Self& identity(int32 nA);
  Self& diagonal(const V& vA);
  // An index outside the rows throws ert_RangeError.
  Self& row(int32 iA, const ElemArr& arrA);
  V column(int32 jA) const;
  Self& column(int32 jA, const ElemArr& arrA);
  Self subMat(int32 rowsA, int32 colsA, int32 rowOffsetA, int32 colOffsetA) const;
  Self transposed() const;
  Self& reorderRows(const ebs_IntArr& orderA);
  Self& reorderCols(const ebs_IntArr& orderA);
  Self operator+(const Self& mA) const;
  Self operator-(const Self& mA) const;
  Self& operator+=(const Self& mA);
  Self& operator-=(const Self& mA);
  Self& operator*=(S fA);
  Self operator*(S fA) const;
  V operator*(const V& vA) const;
  Self operator*(const Self& bA) const;
  bool operator==(const Self& mA) const;
  bool operator!=(const Self& mA) const { return !operator==(mA); }
  bool isSymmetric() const;
  // Gauss-Jordan with full pivoting; a singular matrix clears *okA.
  Self inverse(bool* okA) const;
  // Replaces the matrix only on success.
  Self& invert(bool* okA);
  V solve(const V& bA, bool* okA) const;
  // Solves this * X = B for every column of B in one elimination; column j
  // of the result is what solve() gives for column j of B, bit for bit.
  Self solve(const Self& bA, bool* okA) const;
  // Cyclic Jacobi rotations of a symmetric matrix: values in diagonal
  // order, column k of vectorsA the unit vector of valuesA[k].
  void extractOrthonormalEigenspace(Self& vectorsA, ElemArr& valuesA);
  void jacobiRotate(Self& mA, int32 iA, int32 jA, int32 kA, int32 lA, S sA,
                    S tauA) const;
  Self& copyLowerTriangle();
  S sumOfUpperTriangle() const;
  static bool neglectable(S aA, S bA) { return S(100) * std::fabs(bA) + aA == std::fabs(aA); }
  esm_OutStream& write(esm_OutStream& outA) const override { return Base::write(outA); }
  // The full stored form, or the bare "size =" body without header.
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
  S& at(int32 iA, int32 jA) { return arrPtrE[iA][jA]; }
  S at(int32 iA, int32 jA) const { return arrPtrE[iA][jA]; }
  // Every row must have the width; vectors at least minSizeA elements.
  void checkRect(const char* whatA) const;
  // Gauss-Jordan elimination of a working copy of this square matrix,
  // every row operation also applied to rA (a vector, or a matrix of this
  // height); false when a pivot search finds only zeros.
  template <class R>
  bool eliminate(R& rA) const;
};

class ets_DoubleMat;

class ets_FloatMat : public ets_MatT<ets_FloatVecArr, ets_FloatMat, ets_FloatVec,
                                     ebs_FloatArr, ets_FLOAT_MAT_ID> {
 public:
  ets_FloatMat() {}
  ets_FloatMat(int32 widthA, int32 heightA) { size(widthA, heightA); }
  ets_FloatMat(const ets_FloatMat& mA) : ert_RefCounter(), ets_MatT() {
    Arr::operator=(mA);
  }
  explicit ets_FloatMat(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_FloatMat() override {}
  ets_FloatMat& operator=(const ets_FloatMat& mA) {
    if (&mA != this) Arr::operator=(mA);
    return *this;
  }
  // Float matrices and double matrices (converted) are accepted.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ets_MatT::operator*;
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override {
    outA = *this * inA;
  }
};

class ets_DoubleMat : public ets_MatT<ets_DoubleVecArr, ets_DoubleMat, ets_DoubleVec,
                                      ebs_DoubleArr, ets_DOUBLE_MAT_ID> {
 public:
  ets_DoubleMat() {}
  ets_DoubleMat(int32 widthA, int32 heightA) { size(widthA, heightA); }
  ets_DoubleMat(const ets_DoubleMat& mA) : ert_RefCounter(), ets_MatT() {
    Arr::operator=(mA);
  }
  explicit ets_DoubleMat(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_DoubleMat() override {}
  ets_DoubleMat& operator=(const ets_DoubleMat& mA) {
    if (&mA != this) Arr::operator=(mA);
    return *this;
  }
  ebs_Object& operator=(const ebs_Object& objectA) override;
};

ets_FloatMat operator*(float fA, const ets_FloatMat& mA);
ets_DoubleMat operator*(double fA, const ets_DoubleMat& mA);
ets_FloatMat operator-(const ets_FloatMat& mA);
ets_DoubleMat operator-(const ets_DoubleMat& mA);

#endif  // KERNEL_COMMON_SRC_TENSOR_MAT_H_
