/*
 * Builds, compares, searches and stores banks of Gabor kernels held as parallel arrays, one entry
 * per kernel. A bank is either compact, rebuilt by create from six scalars, or in array form,
 * filled through kernels and kernel; convertToCompact turns the second into the first when the
 * scalars reproduce the arrays. The lengths in kNormArrE drive the level lookups and the sort
 * check, so they must follow every change of kArrE. Editing a kernel clears the compact and sorted
 * flags, and whoever fills a bank sets them afterwards.
 */
#include "Kernel/common/src/GaborCue/GaborParam.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

bool near(float aA, float bA) {
  const float a = std::fabs(aA);
  const float b = std::fabs(bA);
  // The tolerance is relative to the larger magnitude, and <= lets two zeros match. 1.5708 and
  // 1.5707 differ by 0.0001, within the allowed 0.000157.
  return std::fabs(aA - bA) <= 1e-4f * (a > b ? a : b);
}

}  // namespace

egc_GaborParam& egc_GaborParam::operator=(const egc_GaborParam& paramA) {
  if (&paramA == this) return *this;
  kArrE = paramA.kArrE;
  sigmaArrE = paramA.sigmaArrE;
  precisionArrE = paramA.precisionArrE;
  compactE = paramA.compactE;
  sortedE = paramA.sortedE;
  levelsE = paramA.levelsE;
  directionsE = paramA.directionsE;
  maximumE = paramA.maximumE;
  factorE = paramA.factorE;
  sigmaE = paramA.sigmaE;
  precisionE = paramA.precisionE;
  kNormArrE = paramA.kNormArrE;
  return *this;
}

bool egc_GaborParam::sameKernels(const egc_GaborParam& otherA,
                                 bool precisionA) const {
  // A compact bank and an array-form bank never compare equal, even when their kernels are the
  // same.
  if (compactE != otherA.compactE) return false;
  if (compactE) {
    return levelsE == otherA.levelsE && directionsE == otherA.directionsE &&
           near(maximumE, otherA.maximumE) && near(factorE, otherA.factorE) &&
           near(sigmaE, otherA.sigmaE) &&
           (!precisionA || near(precisionE, otherA.precisionE));
  }
  return sortedE == otherA.sortedE && kArrE == otherA.kArrE &&
         sigmaArrE == otherA.sigmaArrE &&
         (!precisionA || precisionArrE == otherA.precisionArrE);
}

bool egc_GaborParam::operator==(const ebs_Object& objectA) const {
  const egc_GaborParam* other = as<egc_GaborParam>(objectA, egc_GABOR_PARAM_ID);
  return other != nullptr && sameKernels(*other, true);
}

bool egc_GaborParam::isEquivalent(const ebs_Object& objectA) const {
  const egc_GaborParam* other = as<egc_GaborParam>(objectA, egc_GABOR_PARAM_ID);
  return other != nullptr && sameKernels(*other, false);
}

void egc_GaborParam::free() {
  kArrE.deletePtrs();
  sigmaArrE.deletePtrs();
  precisionArrE.deletePtrs();
  kNormArrE.deletePtrs();
}

void egc_GaborParam::kernels(int32 nA) {
  kArrE.size(nA, false);
  sigmaArrE.size(nA, false);
  precisionArrE.size(nA, false);
  kNormArrE.size(nA, false);
  // The scalars may no longer describe the arrays from here on, and nothing is known of the order
  // of unset kernels.
  compactE = false;
  sortedE = false;
}

void egc_GaborParam::kernel(int32 iA, const ets_Float2DVec& kA, float sigmaA,
                            float precisionA) {
  if (iA < 0 || iA >= size()) {
    throw ert_RangeError(
        "void egc_GaborParam::kernel( int32 iA, const ets_Float2DVec& kA, "
        "float sigmaA, float precisionA ): iA = %i outside [0, %i)",
        iA, size());
  }
  kArrE.arrPtrE[iA] = kA;
  // The length is refreshed together with the vector, so banks filled through this method need no
  // validate().
  kNormArrE.arrPtrE[iA] = static_cast<float>(kA.norm());
  sigmaArrE.arrPtrE[iA] = sigmaA;
  precisionArrE.arrPtrE[iA] = precisionA;
  compactE = false;
  sortedE = false;
}

void egc_GaborParam::create(int32 levelsA, int32 directionsA, double maximumA,
                            double factorA, double sigmaA, double precisionA) {
  if (levelsA < 0 || directionsA < 0) {
    throw ert_RangeError(
        "void egc_GaborParam::create( int32 levelsA, int32 directionsA, ... ): "
        "negative kernel count (%i levels, %i directions)",
        levelsA, directionsA);
  }
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and slip past the
  // limit.
  const int64 n = static_cast<int64>(levelsA) * directionsA;
  if (n > 0x7fffffff) {
    throw ert_RangeError(
        "void egc_GaborParam::create( int32 levelsA, int32 directionsA, ... ): "
        "%i x %i kernels are too many",
        levelsA, directionsA);
  }
  kernels(static_cast<int32>(n));
  const double pi = 3.14159265358979323846;
  // No directions: no kernels, however many levels are named.
  for (int32 l = 0; directionsA > 0 && l < levelsA; ++l) {
    const double k = std::pow(factorA, l) * maximumA;
    for (int32 d = 0; d < directionsA; ++d) {
      // The half circle is enough for the directions, and pi itself is left out: 4 directions give
      // 0, 45, 90 and 135 degrees.
      const double phi = d * pi / directionsA;
      // With 4 directions, level 1 and direction 1 land at index 5.
      kernel(l * directionsA + d,
             ets_Float2DVec(static_cast<float>(k * std::cos(phi)),
                            static_cast<float>(k * std::sin(phi))),
             static_cast<float>(sigmaA), static_cast<float>(precisionA));
    }
  }
  levelsE = levelsA;
  directionsE = directionsA;
  maximumE = static_cast<float>(maximumA);
  factorE = static_cast<float>(factorA);
  sigmaE = static_cast<float>(sigmaA);
  precisionE = static_cast<float>(precisionA);
  // Both flags have to be set after the loop, because kernels() and kernel() clear them.
  compactE = true;
  sortedE = factorA <= 1.0;
}

void egc_GaborParam::validate() {
  // Needed after kArrE has been replaced as a whole, as readData does, since only kernel() updates
  // single lengths.
  kNormArrE.size(kArrE.size(), false);
  for (int32 i = 0; i < kArrE.size(); ++i) {
    kNormArrE.arrPtrE[i] = static_cast<float>(kArrE.arrPtrE[i].norm());
  }
}

bool egc_GaborParam::sortedCheck() const {
  const int32 n = kNormArrE.size() < kArrE.size() ? kNormArrE.size() : kArrE.size();
  for (int32 i = 1; i < n; ++i) {
    const float x = kNormArrE.arrPtrE[i];
    // The 0.1 % slack absorbs rounding among the directions of one level. Lengths 1.0 then 1.2
    // give 0.83 and fail; a zero length is passed over to avoid dividing by it.
    if (x > 0.0f && kNormArrE.arrPtrE[i - 1] / x < 0.999f) return false;
  }
  return true;
}

bool egc_GaborParam::levelBoundaryBefore(int32 iA) const {
  // iA must be at least 1. Levels whose lengths differ by 0.001 or less count as one, the same
  // threshold the displacement estimate uses.
  return kNormArrE.arrPtrE[iA - 1] > kNormArrE.arrPtrE[iA] + 0.001f;
}

int32 egc_GaborParam::highLevelBeginIndex(int32 skipHighLevelsA) const {
  if (!sortedE) {
    throw ert_Error(
        "int32 egc_GaborParam::highLevelBeginIndex( int32 skipHighLevelsA ) "
        "const: parameters are not sorted");
  }
  const int32 n = kNormArrE.size();
  if (skipHighLevelsA <= 0) return 0;
  int32 count = 0;
  for (int32 i = 1; i < n; ++i) {
    // The first kernel of each lower level is a boundary: with 5 levels of 8 directions these are
    // 8, 16, 24 and 32, so skipping 2 levels returns 16.
    if (levelBoundaryBefore(i) && ++count == skipHighLevelsA) return i;
  }
  return n;
}

int32 egc_GaborParam::lowLevelEndIndex(int32 skipHighLevelsA) const {
  if (!sortedE) {
    throw ert_Error(
        "int32 egc_GaborParam::lowLevelEndIndex( int32 skipHighLevelsA ) "
        "const: parameter are not sorted");
  }
  const int32 n = kNormArrE.size();
  if (skipHighLevelsA <= 0) return kArrE.size();
  int32 count = 0;
  for (int32 i = n - 1; i >= 1; --i) {
    // Counting runs from the low end, and the boundary found is the exclusive end of what remains:
    // with 5 levels of 8, skipping 1 returns 32.
    if (levelBoundaryBefore(i) && ++count == skipHighLevelsA) return i;
  }
  return 0;
}

void egc_GaborParam::convertToCompact() {
  if (compactE) return;
  const int32 n = size();
  if (n == 0) {
    levelsE = 0;
    directionsE = 0;
    compactE = true;
    return;
  }
  // Direction 0 has y exactly 0 and the other directions of a level do not, so the next zero y
  // marks the start of level 1. With 12 kernels and zeros at 0, 4 and 8, d is 4 and there are 3
  // levels.
  int32 d = 1;
  while (d < n && kArrE.arrPtrE[d].yE != 0.0f) ++d;
  const int32 levels = n / d;
  // Direction 0 points along x, so its x component is the length of the level's wave vectors.
  const double maximum = kArrE.arrPtrE[0].xE;
  // A single level has no second wave vector to take the ratio from; any
  // factor rebuilds it, and 1 keeps the bank sorted.
  const double factor =
      d < n ? static_cast<double>(kArrE.arrPtrE[d].xE) / maximum : 1.0;
  const double sigma = sigmaArrE.arrPtrE[0];
  const double precision = precisionArrE.arrPtrE[0];
  // The trial bank is built apart and compared in full, so a failed conversion leaves this bank as
  // it was. This also covers irregular kernels that the few values sampled above do not reveal.
  egc_GaborParam derived;
  derived.create(levels, d, maximum, factor, sigma, precision);
  if (!(derived.kArrE == kArrE && derived.sigmaArrE == sigmaArrE &&
        derived.precisionArrE == precisionArrE)) {
    throw ert_Error("%s:\nCannot convert parameters",
                    "void egc_GaborParam::convertToCompact()");
  }
  // Only the scalars are taken over; the arrays already match and sortedE keeps its value.
  levelsE = derived.levelsE;
  directionsE = derived.directionsE;
  maximumE = derived.maximumE;
  factorE = derived.factorE;
  sigmaE = derived.sigmaE;
  precisionE = derived.precisionE;
  compactE = true;
}

esm_OutStream& egc_GaborParam::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  // Text carries no flags: the reader tells the form by the first label and works out the order
  // itself.
  if (!outA.text()) {
    outA.write(compactE);
    outA.write(sortedE);
  }
  if (compactE) {
    egc_BankScalars bank;
    bank.levelsE = levelsE;
    bank.directionsE = directionsE;
    bank.maximumE = maximumE;
    bank.factorE = factorE;
    bank.sigmaE = sigmaE;
    bank.precisionE = precisionE;
    bank.write(outA);
  } else {
    esm_writeAligned(outA, "k arr =         ", kArrE);
    esm_writeAligned(outA, "sigma arr =     ", sigmaArrE);
    esm_writeAligned(outA, "precision arr = ", precisionArrE);
  }
  return outA;
}

esm_InStream& egc_GaborParam::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  bool compact = false;
  bool sorted = false;
  if (inA.text()) {
    // An array-form bank starts with its wave vectors; anything else is read as the six scalars.
    compact = !inA.match("k arr");
  } else {
    inA.read(compact);
    inA.read(sorted);
  }
  if (compact) {
    egc_BankScalars bank;
    bank.read(inA);
    // Checked before create() allocates, in 64 bits so that the product cannot wrap. 300 x 300 =
    // 90000 exceeds the limit of 65536, while any number of levels with 0 directions passes and
    // gives an empty bank.
    if (bank.levelsE < 0 || bank.directionsE < 0 ||
        static_cast<int64>(bank.levelsE) * bank.directionsE > egc_MAX_STORED_KERNELS) {
      inA.parseError(
          "esm_InStream& egc_GaborParam::read( esm_InStream& inA ): %i levels "
          "of %i directions",
          bank.levelsE, bank.directionsE);
    }
    // create() derives the sorted flag from the factor, so the one read from a binary stream is
    // not used here.
    create(bank.levelsE, bank.directionsE, bank.maximumE, bank.factorE,
           bank.sigmaE, bank.precisionE);
    return inA;
  }
  // Reading into locals keeps the bank's own arrays untouched until all three have arrived and
  // their sizes agree.
  ets_Float2DVecArr kArr;
  ebs_FloatArr sigmaArr;
  ebs_FloatArr precisionArr;
  esm_readField(inA, "k arr", kArr);
  esm_readField(inA, "sigma arr", sigmaArr);
  esm_readField(inA, "precision arr", precisionArr);
  // One kernel index addresses all three arrays, so they must be equally long.
  if (sigmaArr.size() != kArr.size() || precisionArr.size() != kArr.size()) {
    inA.parseError(
        "esm_InStream& egc_GaborParam::read( esm_InStream& inA ): %i wave "
        "vectors, %i sigmas and %i precisions",
        kArr.size(), sigmaArr.size(), precisionArr.size());
  }
  kArrE = kArr;
  sigmaArrE = sigmaArr;
  precisionArrE = precisionArr;
  compactE = false;
  levelsE = 0;
  directionsE = 0;
  maximumE = factorE = sigmaE = precisionE = 0.0f;
  // The lengths must be recomputed before sortedCheck(), which looks at nothing else.
  validate();
  sortedE = inA.text() ? sortedCheck() : sorted;
  return inA;
}

void egc_BankScalars::write(esm_OutStream& outA) const {
  esm_writeAligned(outA, "levels =     ", levelsE);
  esm_writeAligned(outA, "directions = ", directionsE);
  esm_writeAligned(outA, "maximum =    ", maximumE);
  esm_writeAligned(outA, "factor =     ", factorE);
  esm_writeAligned(outA, "sigma =      ", sigmaE);
  esm_writeAligned(outA, "precision =  ", precisionE);
}

void egc_BankScalars::read(esm_InStream& inA) {
  // The order must mirror write(), since the binary form is just the six values in sequence.
  esm_readField(inA, "levels", levelsE);
  esm_readField(inA, "directions", directionsE);
  esm_readField(inA, "maximum", maximumE);
  esm_readField(inA, "factor", factorE);
  esm_readField(inA, "sigma", sigmaE);
  esm_readField(inA, "precision", precisionE);
}
