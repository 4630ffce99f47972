/*
 * Counts float values in equal-width bins, draws the counts as a bar chart and writes them to a
 * stream. The analysis with explicit bounds does the counting, and the one without takes its
 * bounds from the data and hands over to it. The counts live in the inherited integer array, which
 * painting and writing read without changing.
 */
#include "Kernel/common/src/Statistics/Histogram.h"

#include <cmath>

#include "Kernel/common/src/Tensor/Rect.h"

namespace {

const char* const kAnalyzeSignatureG =
    "est_Histogram::analyze( const ebs_FloatArr& floatArrA, float minA, "
    "float maxA, int32 numberOfBinsA )";

}  // namespace

esm_OutStream& est_Histogram::write(esm_OutStream& outA) const {
  if (!outA.text()) {
    outA.write(static_cast<uint8>(0));
    outA.write(static_cast<uint8>(0));
    outA.write(static_cast<int16>(0));
  }
  return ebs_IntArr::write(outA);
}

esm_InStream& est_Histogram::read(esm_InStream& inA) {
  throw ert_NotImplementedError("read: not implemented");
  return inA;
}

est_Histogram& est_Histogram::analyze(const ebs_FloatArr& valuesA, float minA,
                                      float maxA, int32 numberOfBinsA) {
  // The negated comparison also refuses a not-a-number bound, which a plain minA >= maxA would let
  // through.
  if (!(minA < maxA)) {
    throw ert_RangeError("%s: min ( %f ) has to be smaller than max ( %f )",
                         kAnalyzeSignatureG, minA, maxA);
  }
  if (numberOfBinsA <= 0) {
    throw ert_RangeError("%s: number of bins ( %d ) has to be at least 1",
                         kAnalyzeSignatureG, numberOfBinsA);
  }
  // Resizing comes after both checks, so a refused call leaves the old counts in place.
  size(numberOfBinsA, false);
  ebs_IntArr::init(0);
  if (valuesA.size() == 0) return *this;
  const float bins = static_cast<float>(numberOfBinsA);
  const float binWidth = (maxA - minA) / bins;
  for (int32 i = 0; i < valuesA.size(); ++i) {
    const float b = (valuesA[i] - minA) / binWidth;
    if (std::isnan(b) || b < 0.0f || b > bins) continue;
    const float scale = std::fabs(b) > bins ? std::fabs(b) : bins;
    // A value equal to maxA gives b == bins, one past the last index, so it is counted in the last
    // bin: 4 in 0..4 with four bins goes to bin 3.
    if (std::fabs(b - bins) <= scale * 1e-4f) {
      ++arrPtrE[numberOfBinsA - 1];
    } else {
      ++arrPtrE[static_cast<int32>(b)];
    }
  }
  return *this;
}

est_Histogram& est_Histogram::analyze(const ebs_FloatArr& valuesA,
                                      int32 numberOfBinsA) {
  return analyze(valuesA, valuesA.min(), valuesA.max(), numberOfBinsA);
}

void est_Histogram::paint(const egr_Graphics& gA, int32 xA, int32 yA,
                          int32 wA, int32 hA) const {
  const int32 yb = yA + hA - 20;
  gA.drawLine(xA + 20, yA + 10, xA + 20, yA + hA - 10);
  gA.drawLine(xA + 10, yb, xA + wA - 10, yb);
  // Without bins or counts the scales are undefined: axes only.
  const int32 countMax = sizeE > 0 ? max() : 0;
  const bool scaled = countMax > 0;
  const float sx = scaled ? static_cast<float>(wA - 40) / sizeE : 0.0f;
  const float sy = scaled ? static_cast<float>(hA - 40) / countMax : 0.0f;
  if (scaled) {
    // countMax * sy is the full height hA - 40, so the ticks sit at fixed quarters whatever the
    // counts are.
    for (float f : {0.25f, 0.5f, 0.75f, 1.0f}) {
      const int32 t = static_cast<int32>(yb - f * countMax * sy);
      gA.drawLine(xA + 15, t, xA + 20, t);
    }
  }
  gA.drawLine(xA + 15, yA + 15, xA + 20, yA + 10);
  gA.drawLine(xA + 25, yA + 15, xA + 20, yA + 10);
  gA.drawLine(xA + wA - 15, yA + hA - 15, xA + wA - 10, yb);
  gA.drawLine(xA + wA - 15, yA + hA - 25, xA + wA - 10, yb);
  if (!scaled) return;
  for (int32 i = 0; i < sizeE; ++i) {
    // Both edges are computed from i, so neighbouring bars share an edge and rounding does not add
    // up.
    const int32 x0 = static_cast<int32>(xA + 20 + i * sx);
    const int32 x1 = static_cast<int32>(xA + 20 + (i + 1) * sx);
    const int32 top = static_cast<int32>(yb - arrPtrE[i] * sy);
    gA.drawRect(ets_IntRect(x0, top, x1, yb));
    gA.drawLine(x1, yA + hA - 25, x1, yA + hA - 15);
  }
}
