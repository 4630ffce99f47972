/*
 * Scores compact jet arrays against each other in fixed-point arithmetic. Both sim methods bring
 * their input down to pairs of compact arrays, decoding or importing into the work arrays where
 * needed, and compare checks that a pair fits and averages its jet scores. Collections and
 * cue-array templates are walked element by element, keeping the best score. The displacement form
 * also needs a wave-vector table, rebuilt when the bank changes. Table and work arrays are mutable
 * and shared by the const methods, so one relator must not run two comparisons at once.
 */
#include "Kernel/common/src/GaborCue/APhCompactCueArrRelator.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/APhReducedCueArr.h"
#include "Kernel/common/src/GaborCue/DispCueArrThrRelator.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

namespace {

// 32-bit two's-complement arithmetic that wraps, computed unsigned.
int32 add(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) + static_cast<uint32>(bA));
}
int32 sub(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) - static_cast<uint32>(bA));
}
int32 mul(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) * static_cast<uint32>(bA));
}
// An arithmetic shift; amounts past the word keep the sign only.
int32 shr(int32 vA, int32 sA) {
  // egc_fixedDispSim can ask for a shift of 0 or less, 10 - 20 / 2 = 0 with 20 levels pending and
  // negative beyond 21; a negative shift is undefined in C++.
  if (sA <= 0) return vA;
  if (sA > 31) return vA < 0 ? -1 : 0;
  return vA >> sA;
}
// The low 16 bits as a signed number.
int32 low16(uint32 vA) {
  return static_cast<int16>(static_cast<uint16>(vA & 0xFFFFu));
}
// pa - pb - offset, phases as unsigned 16-bit values, wrapped to a turn.
int32 phaseLeft(short paA, short pbA, int32 offsetA) {
  // The wrap gives the short way round: pa = -32768 and pb = 32767 with offset 0 give 32768 -
  // 32767 = 1, a single step.
  return low16(static_cast<uint32>(static_cast<uint16>(paA)) -
               static_cast<uint32>(static_cast<uint16>(pbA)) -
               static_cast<uint32>(offsetA));
}

// compare reports under this signature even when the template form of sim called it.
const char kCueSignature[] =
    "float egc_APhCompactCueArrRelator::sim( const evc_Cue& cue1A, const "
    "evc_Cue& cue2A ) const";
const char kTemplateSignature[] =
    "float egc_APhCompactCueArrRelator::sim( const uint32* arr1A, int32 "
    "arr1SizeA, const uint32* arr2A, int32 arr2SizeA ) const";

const uint32 kCompactId = egc_APH_COMPACT_CUE_ARR_ID;
const uint32 kReducedId = egc_APH_REDUCED_CUE_ARR_ID;
const uint32 kCueArrId = evc_CUE_ARR_ID;

std::string className(uint32 idA) {
  if (!ebs_validClassId(idA)) return "of unknown class id " + std::to_string(idA);
  ebs_ClassId cid;
  cid.create(idA);
  return cid.nameE != nullptr ? cid.nameE : "";
}

[[noreturn]] void bufferTooSmall() {
  throw ert_Error("%s:\nBuffer too small\n", kTemplateSignature);
}

}  // namespace

// outA must hold 2 x size() values. A component of 8 radians a pixel no longer fits: 8 x 4096 =
// 32768 wraps to -32768.
void egc_createKArr(const egc_GaborParam& paramA, short* outA) {
  auto fixed = [](float vA) {
    double r = std::nearbyint(static_cast<double>(vA) * 4096.0);
    // NaN becomes 0 and the rest is clamped to the int32 range, since converting a double outside
    // it is undefined; only then are the low 16 bits kept.
    if (!(r == r)) r = 0.0;
    if (r > 2147483647.0) r = 2147483647.0;
    if (r < -2147483648.0) r = -2147483648.0;
    return static_cast<short>(static_cast<uint16>(
        static_cast<uint32>(static_cast<int32>(r))));
  };
  for (int32 j = 0; j < paramA.size(); ++j) {
    outA[2 * j] = fixed(paramA.kArrE.arrPtrE[j].xE);
    outA[2 * j + 1] = fixed(paramA.kArrE.arrPtrE[j].yE);
  }
}

// Solves a 2 x 2 least-squares system for the displacement after each level, then scores all
// coefficients with the final estimate. The phi and gamma sums keep growing over the levels, and
// the estimate so far predicts the phases of the next level, which settles the whole turns there.
// dx and dy are in units of 2^-10 pixel, and ky enters with its sign reversed throughout.
int32 egc_fixedDispSim(const short* aA, const short* bA, uint32 levelsA,
                       uint32 directionsA, const short* kA) {
  const uint64 n = static_cast<uint64>(levelsA) * directionsA;
  // kA is not read on this path; compare relies on that and builds no table for such jets.
  if (n < 2) return 0;
  int32 phiX = 0, phiY = 0, gammaXX = 0, gammaXY = 0, gammaYY = 0;
  int32 dx = 0, dy = 0;
  for (int64 level = static_cast<int64>(levelsA) - 1; level >= 0; --level) {
    const int64 pending = level + 1;
    for (int64 j = (level + 1) * directionsA - 1;
         j >= level * static_cast<int64>(directionsA); --j) {
      const int32 ma = aA[2 * j], pa = aA[2 * j + 1];
      const int32 mb = bA[2 * j], pb = bA[2 * j + 1];
      const int32 kx = kA[2 * j], ky = kA[2 * j + 1];
      // The predicted phase in 2^-16 radian. Below, 163 / 1024 is close to 1 / (2 pi) and turns it
      // into 16-bit phase steps: dx = 1024 (one pixel), kx = 4096 and dy = 0 give p = 65536 and
      // 10432 steps.
      const int32 p = shr(sub(mul(dx, kx), mul(dy, ky)), 6);
      const int32 delta = phaseLeft(static_cast<short>(pa), static_cast<short>(pb),
                                    shr(mul(p, 163), 10));
      // 3217 / 512 is close to 2 pi: a residual of 16384 steps, a quarter turn, becomes 102944
      // and, with p = 0, 6434 in units of 2^-12 radian. Adding p back restores the full phase
      // difference for the fit.
      const int32 unwrapped = shr(add(shr(mul(delta, 3217), 9), p), 4);
      const int32 w = shr(add(mul(ma, mb), 8192), 14);
      const int32 wx = shr(mul(w, kx), 14);
      const int32 wy = shr(mul(w, -ky), 14);
      phiX = add(phiX, shr(mul(unwrapped, wx), 2));
      phiY = add(phiY, shr(mul(unwrapped, wy), 2));
      gammaXX = add(gammaXX, shr(mul(kx, wx), 2));
      gammaXY = add(gammaXY, shr(mul(wx, -ky), 2));
      gammaYY = add(gammaYY, shr(mul(wy, -ky), 2));
    }
    // With 3, 2 and 1 levels pending s is 9, 9 and 10. Apart from rounding and overflow it cancels
    // out of dx and dy, because numerator and determinant scale alike.
    const int32 s = static_cast<int32>(10 - (pending >> 1));
    const int32 gxx = shr(gammaXX, s), gxy = shr(gammaXY, s),
                gyy = shr(gammaYY, s);
    const int32 px = shr(phiX, s), py = shr(phiY, s);
    const int32 det = shr(sub(mul(gxx, gyy), mul(gxy, gxy)), 6);
    // A determinant of 0 keeps the previous estimate. A negative one turns into an unsigned
    // divisor of at least 0xFE000000, so q is 0 and the displacement falls back to (0, 0).
    if (det != 0) {
      const int32 q =
          static_cast<int32>(0x40000000u / static_cast<uint32>(det));
      dx = shr(mul(shr(sub(mul(gyy, px), mul(gxy, py)), 10), q), 16);
      dy = shr(mul(shr(sub(mul(gxx, py), mul(gxy, px)), 10), q), 16);
    }
  }
  int32 sum = 0;
  for (uint64 j = 0; j < n; ++j) {
    const int32 ma = aA[2 * j], pa = aA[2 * j + 1];
    const int32 mb = bA[2 * j], pb = bA[2 * j + 1];
    const int32 kx = kA[2 * j], ky = kA[2 * j + 1];
    const int32 t = sub(mul(kx, dx), mul(ky, dy));
    const int32 delta = phaseLeft(static_cast<short>(pa), static_cast<short>(pb),
                                  shr(mul(shr(t, 6), 163), 10));
    // A residual quarter turn, 16384 steps, gives v = 6434 in 2^-12 radian and c = -1915 in units
    // of 2^-13, about -0.234, so scattered phases pull the sum down.
    const int32 v = shr(mul(delta, 3217), 13);
    const int32 c = shr(sub(0x1000000, shr(mul(v, v), 1)), 11);
    // Adding 4 rounds the shift by 3. A jet whose only magnitude is 16384 gives 8192 x 4096 / 8 =
    // 4194304 against itself, which is 1.
    sum = add(sum, shr(add(mul(c, shr(mul(ma, mb), 16)), 4), 3));
  }
  return sum;
}

int32 egc_fixedAbsSim(const short* aA, const short* bA, uint32 countA) {
  int32 sum = 0;
  for (uint32 j = 0; j < countA; ++j) {
    sum = add(sum, mul(aA[2 * j], bA[2 * j]));
  }
  // The products are in units of 2^-28, so equal unit-length jets sum to about 268435456 and come
  // out near 4194304, which is 1. Phases play no part.
  return shr(add(sum, 32), 6);
}

// The table travels with its key and validity flag; the work arrays are scratch and are not
// copied.
egc_APhCompactCueArrRelator& egc_APhCompactCueArrRelator::operator=(
    const egc_APhCompactCueArrRelator& relatorA) {
  if (this == &relatorA) return *this;
  thresholdE = relatorA.thresholdE;
  useDispSimE = relatorA.useDispSimE;
  gaborParamE = relatorA.gaborParamE;
  tableKeyE = relatorA.tableKeyE;
  tableValidE = relatorA.tableValidE;
  kArrE = relatorA.kArrE;
  return *this;
}

// useDispSimE stays as it was. Clearing tableValidE makes the next phase comparison build the
// table for its own bank.
egc_APhCompactCueArrRelator& egc_APhCompactCueArrRelator::operator=(
    const egc_DispCueArrThrRelator& relatorA) {
  thresholdE = relatorA.thresholdE;
  gaborParamE = egc_GaborParam();
  tableValidE = false;
  kArrE.size(0, false);
  return *this;
}

ebs_Object& egc_APhCompactCueArrRelator::operator=(const ebs_Object& objectA) {
  if (const auto* same =
          as<egc_APhCompactCueArrRelator>(objectA, egc_APH_COMPACT_CUE_ARR_RELATOR_ID)) {
    return operator=(*same);
  }
  if (const auto* thr =
          as<egc_DispCueArrThrRelator>(objectA, egc_DISP_CUE_ARR_THR_RELATOR_ID)) {
    return operator=(*thr);
  }
  cannotConvert(objectA);
}

void egc_APhCompactCueArrRelator::init(const egc_GaborParam& paramA,
                                       float thresholdA) {
  // The key is taken before any member changes, so a throw here leaves the relator as it was.
  egc_BankScalars key;
  key.take(paramA, "void egc_APhCompactCueArrRelator::init( const "
                   "egc_GaborParam& gaborParamA, float thresholdA )");
  gaborParamE = paramA;
  thresholdE = thresholdA;
  kArrE.size(2 * paramA.size(), false);
  egc_createKArr(paramA, kArrE.arrPtrE);
  tableKeyE = key;
  tableValidE = true;
}

bool egc_APhCompactCueArrRelator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(kCompactId) || classIdA.is(kReducedId);
}

bool egc_APhCompactCueArrRelator::cue2(const ebs_ClassId& classIdA) const {
  return cue1(classIdA);
}

void egc_APhCompactCueArrRelator::table(const egc_BankScalars& bankA) const {
  // Sigma and precision are not compared, so banks that differ only there share one table.
  if (tableValidE && tableKeyE.levelsE == bankA.levelsE &&
      tableKeyE.directionsE == bankA.directionsE &&
      tableKeyE.maximumE == bankA.maximumE &&
      tableKeyE.factorE == bankA.factorE) {
    return;
  }
  // The bank is created in a local first: if that throws, the old table still matches its key.
  egc_GaborParam param;
  param.create(bankA.levelsE, bankA.directionsE, bankA.maximumE, bankA.factorE,
               bankA.sigmaE, 10.0);
  kArrE.size(2 * param.size(), false);
  egc_createKArr(param, kArrE.arrPtrE);
  gaborParamE = param;
  tableKeyE = bankA;
  tableValidE = true;
}

float egc_APhCompactCueArrRelator::compare(const egc_APhCompactCueArr& aA,
                                           const egc_APhCompactCueArr& bA) const {
  const egc_BankScalars& a = aA.bankE;
  const egc_BankScalars& b = bA.bankE;
  // Written as negated equality so that NaN, which equals nothing, is refused too.
  if (aA.numberE != bA.numberE || a.levelsE != b.levelsE ||
      a.directionsE != b.directionsE || !(a.maximumE == b.maximumE) ||
      !(a.factorE == b.factorE)) {
    throw ert_Error("%s:\ncues don't match", kCueSignature);
  }
  const int32 n = aA.numberE;
  if (n == 0) return 0.0f;
  const int64 coefs = static_cast<int64>(a.levelsE) * a.directionsE;
  // Each jet is read over levels x directions coefficients of its block.
  auto fits = [&](const egc_APhCompactCueArr& arrA) {
    // A block may be longer than levels x directions, and it sets the step from jet to jet. The
    // products are 64-bit so that large counts cannot overflow before the check.
    return a.levelsE >= 0 && a.directionsE >= 0 && coefs <= arrA.blockSizeE &&
           2 * static_cast<int64>(arrA.blockSizeE) * n <= arrA.dataE.size();
  };
  if (!fits(aA) || !fits(bA)) {
    throw ert_Error("%s:\ncues don't match their own data", kCueSignature);
  }
  if (useDispSimE && coefs >= 2) {
    table(a);
    // egc_fixedDispSim reads two table entries per coefficient, 24 for jets of 12, without
    // checking the length itself.
    if (kArrE.size() < 2 * coefs) {
      throw ert_Error("%s:\nthe bank has fewer kernels than the jets",
                      kCueSignature);
    }
  }
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    const short* jetA = aA.dataE.arrPtrE + 2 * static_cast<int64>(aA.blockSizeE) * i;
    const short* jetB = bA.dataE.arrPtrE + 2 * static_cast<int64>(bA.blockSizeE) * i;
    const int32 r =
        useDispSimE
            ? egc_fixedDispSim(jetA, jetB, static_cast<uint32>(a.levelsE),
                               static_cast<uint32>(a.directionsE), kArrE.arrPtrE)
            : egc_fixedAbsSim(jetA, jetB, static_cast<uint32>(coefs));
    // The factor 4 takes units of 2^-22 to 2^-24: r = 4194304 becomes 16777216 and s = 1.
    const float s = static_cast<float>(mul(4, r)) * (1.0f / 16777216.0f);
    // A jet below the threshold adds nothing but still counts in n: scores 0.8 and 0.4 with
    // threshold 0.5 give 0.8 / 2 = 0.4.
    if (thresholdE <= s) sum += s;
  }
  return sum / static_cast<float>(n);
}

float egc_APhCompactCueArrRelator::sim(const evc_Cue& cue1A,
                                       const evc_Cue& cue2A) const {
  const egc_APhCompactCueArr* a = nullptr;
  // The order of these tests matters: a compact array is itself an evc_CueCollection, but its
  // cue(i) throws, so it must be recognised before the collection branch.
  if (cue1A.is(kCompactId)) {
    a = dynamic_cast<const egc_APhCompactCueArr*>(&cue1A);
  } else if (cue1A.is(kReducedId)) {
    work1E = dynamic_cast<const egc_APhReducedCueArr&>(cue1A);
    a = &work1E;
  } else if (cue1A.is(evc_CUE_COLLECTION_ID)) {
    const auto& collection = dynamic_cast<const evc_CueCollection&>(cue1A);
    float best = 0.0f;
    for (int32 i = 0; i < collection.size(); ++i) {
      const float s = sim(collection.cue(i), cue2A);
      if (s > best) best = s;
    }
    return best;
  }
  if (a == nullptr) {
    throw ert_Error(
        "%s:\ncue1A '%s' is incompatible with relator.\nPossibly caused by "
        "invalid combination of modules.",
        kCueSignature, cue1A.pid().nameE);
  }
  const egc_APhCompactCueArr* b = nullptr;
  if (cue2A.is(kCompactId)) {
    b = dynamic_cast<const egc_APhCompactCueArr*>(&cue2A);
  } else if (cue2A.is(kReducedId)) {
    work2E = dynamic_cast<const egc_APhReducedCueArr&>(cue2A);
    b = &work2E;
  } else if (cue2A.is(evc_CUE_COLLECTION_ID)) {
    const auto& collection = dynamic_cast<const evc_CueCollection&>(cue2A);
    // The first array may sit in a work array that the elements reuse.
    const egc_APhCompactCueArr first(*a);
    float best = 0.0f;
    for (int32 i = 0; i < collection.size(); ++i) {
      const float s = sim(first, collection.cue(i));
      if (s > best) best = s;
    }
    return best;
  }
  if (b == nullptr) {
    throw ert_Error(
        "%s:\ncue2A '%s' is incompatible with relator\nPossibly caused by "
        "invalid combination of modules.",
        kCueSignature, cue2A.pid().nameE);
  }
  return compare(*a, *b);
}

float egc_APhCompactCueArrRelator::sim(const uint32* arr1A, int32 arr1SizeA,
                                       const uint32* arr2A,
                                       int32 arr2SizeA) const {
  if (arr1SizeA < 2 || arr2SizeA < 2) bufferTooSmall();
  const uint32 id1 = arr1A[1];
  const uint32 id2 = arr2A[1];
  if (id1 == kCompactId || id1 == kReducedId) {
    work1E.importArr(arr1A, arr1SizeA);
    if (id2 == kCompactId || id2 == kReducedId) {
      work2E.importArr(arr2A, arr2SizeA);
      return compare(work1E, work2E);
    }
    if (id2 == kCueArrId) {
      // Word 0 of a cue-array template counts bytes, so 160 stands for 40 words. The elements
      // start after four header words, and word 2 is their number.
      if (arr2SizeA < 4 || arr2A[0] / 4 > static_cast<uint32>(arr2SizeA)) {
        bufferTooSmall();
      }
      const egc_APhCompactCueArr first(work1E);
      const uint32 count = arr2A[2];
      int32 used = 0;
      float best = 0.0f;
      for (uint32 e = 0; e < count; ++e) {
        // Recomputed for each element, so a count larger than the data holds ends in the error and
        // not in a read past the end.
        const int32 left = arr2SizeA - 4 - used;
        if (left < 2) bufferTooSmall();
        const int32 words = work2E.importArr(arr2A + 4 + used, left);
        if (words < 1 || words > left) bufferTooSmall();
        used += words;
        const float s = compare(first, work2E);
        if (s > best) best = s;
      }
      return best;
    }
    throw ert_Error("%s:\nCannot handle object %s\n", kTemplateSignature,
                    className(id2).c_str());
  }
  if (id1 == kCueArrId) {
    if (arr1SizeA < 4 || arr1A[0] / 4 > static_cast<uint32>(arr1SizeA)) {
      bufferTooSmall();
    }
    const uint32 count = arr1A[2];
    int32 used = 0;
    float best = 0.0f;
    for (uint32 e = 0; e < count; ++e) {
      const int32 left = arr1SizeA - 4 - used;
      if (left < 2) bufferTooSmall();
      // Compact and reduced templates count their size in words, all
      // others (nested cue arrays among them) in bytes.
      const uint32* nested = arr1A + 4 + used;
      const uint32 words = nested[1] == kCompactId || nested[1] == kReducedId
                               ? nested[0]
                               : nested[0] / 4;
      // At least 2 words keep the id inside its own element and make used advance.
      if (words < 2 || words > static_cast<uint32>(left)) bufferTooSmall();
      // The recursion also takes nested cue arrays apart, matching each element against the whole
      // second template.
      const float s = sim(arr1A + 4 + used, left, arr2A, arr2SizeA);
      if (s > best) best = s;
      used += static_cast<int32>(words);
    }
    return best;
  }
  throw ert_Error("%s:\nCannot handle object %s\n", kTemplateSignature,
                  className(id1).c_str());
}

esm_OutStream& egc_APhCompactCueArrRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 101, false);
  esm_writeAligned(outA, "threshold =   ", thresholdE);
  esm_writeAligned(outA, "use disp sim = ", useDispSimE);
  return outA;
}

esm_InStream& egc_APhCompactCueArrRelator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), 101, false);
  float threshold = 0.0f;
  // Both values go to locals first, so a read that throws leaves the settings unchanged. The 1.00
  // form, lacking the flag, keeps the current useDispSimE.
  bool useDispSim = useDispSimE;
  esm_readField(inA, "threshold", threshold);
  if (version > 100) esm_readField(inA, "use disp sim", useDispSim);
  thresholdE = threshold;
  useDispSimE = useDispSim;
  return inA;
}
