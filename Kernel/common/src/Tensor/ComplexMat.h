#ifndef KERNEL_COMMON_SRC_TENSOR_COMPLEXMAT_H_
#define KERNEL_COMMON_SRC_TENSOR_COMPLEXMAT_H_

#include "Kernel/common/src/Basic/Complex.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Stream/IOType.h"
#include "Kernel/common/src/Tensor/Vec.h"

// Dense complex matrix (class 4099): an array of complex row vectors,
// element (i, j) being element j of row i and the width the length of row 0.
// A plain value with a class id but no kernel object base: it is stored
// without a class header or version, as "size = " and the height, then the
// rows as complete ets_ComplexVec objects between "(" and ")".
//
// Every operation that builds a matrix gives all rows the same length, and
// stored data with rows of different lengths is refused when read. The
// operators check the shapes of their operands (ert_RangeError), the product
// with the text of its own error.
class ets_ComplexMat : public ert_TmplArr<ets_ComplexVec> {
 public:
  typedef ert_TmplArr<ets_ComplexVec> Arr;
  using Arr::size;

  ets_ComplexMat() {}
  ets_ComplexMat(const ets_ComplexMat& mA) : Arr() { operator=(mA); }
  ets_ComplexMat(int32 widthA, int32 heightA) { size(widthA, heightA); }
  ~ets_ComplexMat() override {}

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);

  int32 width() const { return sizeE > 0 ? arrPtrE[0].size() : 0; }
  int32 height() const { return sizeE; }
  // heightA rows of widthA elements each; element values are not kept.
  ets_ComplexMat& size(int32 widthA, int32 heightA);
  ets_ComplexMat& operator=(const ets_ComplexMat& mA);

  ets_ComplexMat& operator+=(const ets_ComplexMat& mA);
  ets_ComplexMat& operator-=(const ets_ComplexMat& mA);
  ets_ComplexMat& operator*=(ebs_Complex cA);
  ets_ComplexMat operator+(const ets_ComplexMat& mA) const;
  ets_ComplexMat operator-(const ets_ComplexMat& mA) const;
  ets_ComplexMat operator*(ebs_Complex cA) const;
  // Element i is row i times vA (no conjugation); vA needs width elements.
  ets_ComplexVec operator*(const ets_ComplexVec& vA) const;
  ets_ComplexMat operator*(const ets_ComplexMat& bA) const;
  ets_ComplexVec column(int32 jA) const;
  bool operator==(const ets_ComplexMat& mA) const;
  bool operator!=(const ets_ComplexMat& mA) const { return !operator==(mA); }
  ets_ComplexMat transposed() const;
  ets_ComplexMat& init(const ebs_Complex& cA);
  ets_ComplexMat& identity(int32 nA);
  // Gauss-Jordan elimination with full pivoting. A singular matrix is no
  // error: *okA (when given) becomes false and the partly reduced result
  // comes back.
  ets_ComplexMat inverse(bool* okA) const;
  // Replaces the matrix only when the inverse succeeded.
  ets_ComplexMat& invert(bool* okA);

 private:
  // Throws ert_RangeError when a row's length differs from the width.
  void checkRows(const char* signatureA) const;
  void checkSameShape(const ets_ComplexMat& mA, const char* signatureA) const;
};

ets_ComplexMat operator*(ebs_Complex cA, const ets_ComplexMat& mA);
ets_ComplexMat operator-(const ets_ComplexMat& mA);

#endif  // KERNEL_COMMON_SRC_TENSOR_COMPLEXMAT_H_
