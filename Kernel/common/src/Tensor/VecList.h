#ifndef KERNEL_COMMON_SRC_TENSOR_VECLIST_H_
#define KERNEL_COMMON_SRC_TENSOR_VECLIST_H_

#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InStream.h"

// What the small-vector arrays and the n-dimensional vector arrays share:
// their elements are held in an ert_TmplArr and named by the array's pid().

// arrA takes the elements of sourceA at indexArrA, in that order (sourceA may
// be arrA itself). An index outside sourceA throws ert_RangeError and changes
// nothing.
template <class Self>
void ets_takeIndexed(Self& arrA, const Self& sourceA, const ebs_IntArr& indexArrA) {
  const char* name = arrA.pid().nameE;
  for (int32 i = 0; i < indexArrA.size(); ++i) {
    if (indexArrA[i] < 0 || indexArrA[i] >= sourceA.sizeE) {
      throw ert_RangeError(
          "%s& %s::subArr( const %s& arrA, const ebs_IntArr& indexArrA ): "
          "index %i at position %i is outside [0, %i]",
          name, name, name, indexArrA[i], i, sourceA.sizeE - 1);
    }
  }
  Self source(sourceA);
  arrA.size(indexArrA.size(), false);
  for (int32 i = 0; i < arrA.sizeE; ++i) {
    arrA.arrPtrE[i] = source.arrPtrE[indexArrA[i]];
  }
}

// Reads the stored list of countA elements of an array of class cidA: in
// text openA, the elements separated by separatorA, then closeA (a null
// openA, separatorA or closeA stands for nothing); in binary the
// elements alone, a missing one failing with a parse error that calls it
// nounA. The elements are gathered aside, growing as they arrive (a stored
// count is never trusted with one allocation), and returned only once the
// whole list has been read, so a failed read changes no array.
template <class V>
std::vector<V> ets_readVecList(esm_InStream& inA, const ebs_ClassId& cidA,
                               int32 countA, const char* openA,
                               const char* separatorA, const char* nounA,
                               const char* closeA = ")") {
  std::vector<V> values;
  if (inA.text()) inA.check(openA);
  for (int32 i = 0; i < countA; ++i) {
    if (inA.text() && i > 0) inA.check(separatorA);
    if (!inA.text() && inA._eof()) {
      inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): stored data "
                     "ends before %s %i of %i",
                     cidA.nameE, nounA, i + 1, countA);
    }
    V value;
    value.read(inA);
    values.push_back(value);
  }
  if (inA.text()) inA.check(closeA);
  return values;
}

#endif  // KERNEL_COMMON_SRC_TENSOR_VECLIST_H_
