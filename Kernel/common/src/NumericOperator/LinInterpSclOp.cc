/*
 * Interpolates linearly in a table held as two parallel arrays, keys and values. map finds the
 * interval by a binary search that expects ascending keys but does not check their order;
 * checkConsistency tests it and finalize establishes it. Reading ends with the check, whereas the
 * constructor compares only the sizes, so a table built from unsorted keys needs finalize before
 * map.
 */
#include "Kernel/common/src/NumericOperator/LinInterpSclOp.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Shared by the constructor, which reports its size mismatch under the name of the check.
const char kLinInterpCheckSignature[] =
    "void vop_LinInterpSclOp::checkConsistency() const";

[[noreturn]] void sizeMismatch(const char* signatureA, int32 keysA,
                               int32 valuesA) {
  throw ert_Error("%s:\nsize mismatch (%i vs. %i)", signatureA, keysA,
                  valuesA);
}

}  // namespace

vop_LinInterpSclOp::vop_LinInterpSclOp(const ebs_FloatArr& keysA,
                                       const ebs_FloatArr& valuesA) {
  if (keysA.size() != valuesA.size()) {
    sizeMismatch(kLinInterpCheckSignature, keysA.size(), valuesA.size());
  }
  keysE = keysA;
  valuesE = valuesA;
}

void vop_LinInterpSclOp::checkConsistency() const {
  if (keysE.size() != valuesE.size()) {
    sizeMismatch(kLinInterpCheckSignature, keysE.size(), valuesE.size());
  }
  for (int32 i = 1; i < keysE.size(); ++i) {
    // Equal neighbours pass; they describe a jump in the curve.
    if (keysE[i - 1] > keysE[i]) {
      throw ert_Error("%s:\nkeys must be sorted in ascending manner",
                      kLinInterpCheckSignature);
    }
  }
}

void vop_LinInterpSclOp::finalize() {
  // If the sizes differ, the surplus entries of the longer array are dropped.
  const int32 n = std::min(keysE.size(), valuesE.size());
  std::vector<int32> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // Stability matters for equal keys: map lands on the last of them, so their order decides the
  // result. Keys {2, 0, 1} give the order {1, 2, 0}.
  std::stable_sort(order.begin(), order.end(),
                   [this](int32 aA, int32 bA) { return keysE[aA] < keysE[bA]; });
  ebs_FloatArr keys;
  ebs_FloatArr values;
  for (int32 i : order) {
    keys.add(keysE[i]);
    values.add(valuesE[i]);
  }
  keysE = keys;
  valuesE = values;
}

float vop_LinInterpSclOp::map(float xA) const {
  const int32 n = keysE.size();
  // Points read from a stream stay as read even when they fail the check:
  // mismatched arrays are refused here rather than read beyond.
  if (valuesE.size() != n) {
    sizeMismatch("float vop_LinInterpSclOp::map( float xA ) const", n,
                 valuesE.size());
  }
  if (n == 0) return 0.0f;
  if (n == 1) return valuesE[0];
  // s becomes the smallest power of two not below n, and the loop then tries its halves as index
  // bits from the highest down. For keys {0, 1, 2} and x = 1.5, index 2 is rejected and index 1
  // accepted. The clamp to n - 1 keeps probes inside the array when n is no power of two.
  int32 s = 2;
  while (s < n) s <<= 1;
  int32 i = 0;
  while (s > 1) {
    s >>= 1;
    const int32 j = std::min(i | s, n - 1);
    if (xA >= keysE[j]) i = j;
  }
  // The first test keeps i + 1 in range below; the second covers x before the first key as well as
  // an exact hit.
  if (i == n - 1 || xA <= keysE[i]) return valuesE[i];
  const float d = keysE[i + 1] - keysE[i];
  // Unsorted keys can make d zero or negative; e is then 0 and the value at i is returned.
  const float e = d > 0.0f ? (xA - keysE[i]) / d : 0.0f;
  return static_cast<float>(static_cast<double>(1.0f - e) * valuesE[i] +
                            static_cast<double>(e * valuesE[i + 1]));
}

esm_OutStream& vop_LinInterpSclOp::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  if (!outA.text()) {
    keysE.write(outA);
    valuesE.write(outA);
    return outA;
  }
  esm_writeField(outA, "size", keysE.size());
  for (int32 i = 0; i < keysE.size(); ++i) {
    outA.write(keysE[i]);
    outA.write(" --> ");
    // A key without a value is written with 0, so the text form reads back with equal sizes; the
    // binary form keeps the two sizes as they are.
    outA.write(i < valuesE.size() ? valuesE[i] : 0.0f);
    esm_endl(outA);
  }
  return outA;
}

esm_InStream& vop_LinInterpSclOp::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Local arrays collect the points, so a stream error part way leaves the old table in place.
  ebs_FloatArr keys;
  ebs_FloatArr values;
  if (!inA.text()) {
    keys.read(inA);
    values.read(inA);
  } else {
    const auto point = [&] {
      float key;
      float value;
      inA.read(key);
      inA.check("-->");
      inA.read(value);
      keys.add(key);
      values.add(value);
    };
    if (inA.take("{")) {
      while (!inA.take("}")) point();
    } else {
      int32 n = 0;
      esm_readField(inA, "size", n);
      // The count is not trusted for an allocation: the points grow as
      // they are read, and a short stream fails on the first missing one.
      for (int32 i = 0; i < n; ++i) point();
    }
  }
  keysE = keys;
  valuesE = values;
  checkConsistency();
  return inA;
}
