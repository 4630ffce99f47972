/*
 * Checks the fixed-point comparison of compact jet arrays against values the tests work out
 * themselves, with the fixed-point functions and a float estimate. The helpers build jets from a
 * bank, a seed and a shift alone, so equal arguments give identical arrays and many results can be
 * compared for exact equality. The tests cover the threshold and mean rule, cue arrays and
 * exported templates, refused inputs and the stored form. The fixture runs egc_init before each
 * test.
 */
#include "Kernel/common/src/GaborCue/APhCompactCueArrRelator.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhReducedCueArr.h"
#include "Kernel/common/src/GaborCue/DispCueArrThrRelator.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CueArr.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

// The defaults give 3 levels x 4 directions = 12 kernels. The tests hard-code what follows from
// that: 12 coefficients, 24 shorts per jet and 24 table entries, so a changed default means
// changing those too.
egc_GaborParam bank(int32 levelsA = 3, int32 directionsA = 4,
                    double factorA = 1.0 / std::sqrt(2.0), double sigmaA = 2 * kPi) {
  egc_GaborParam p;
  p.create(levelsA, directionsA, kPi / 2, factorA, sigmaA, 2);
  return p;
}

// Jet seedA over the bank, its phases as seen from a point shifted by
// (dxA, dyA).
egc_APhCue jet(int32 seedA, const egc_GaborParam& pA, float dxA = 0,
               float dyA = 0) {
  egc_APhCue j;
  j.gaborParamE = pA;
  j.size(pA.size());
  for (int32 i = 0; i < j.size(); ++i) {
    const ets_Float2DVec k = pA.kArrE[i];
    // The narrowing wraps: kernel 11 of seed 3 gives 33011 + 393 = 33404, stored as -32132, so
    // phases of both signs occur.
    const int16 phase = static_cast<int16>(i * 3001 + seedA * 131);
    const int16 lag = egc_phaseSteps(k.xE * dxA - k.yE * dyA);
    // Magnitudes run from 0.5 to 10.5, so no coefficient is zero. The phase difference is narrowed
    // back to 16 bits, so a phase pushed past the end of the range wraps around.
    j.ptrE[i] = ebs_AbsPhase(
        0.5f + static_cast<float>((i * 7 + seedA) % 11),
        ebs_Phase(static_cast<int16>(static_cast<uint16>(phase) -
                                     static_cast<uint16>(lag))));
  }
  return j;
}

egc_APhCompactCueArr compact(int32 nA, int32 seedA, const egc_GaborParam& pA,
                             float dxA = 0, float dyA = 0) {
  egc_APhCompactCueArr arr;
  arr.init(nA, pA);
  // Jet i uses seed seedA + i: compact(3, 1, p) holds seeds 1, 2, 3 and compact(3, 5, p) seeds 5,
  // 6, 7, with no seed in common.
  for (int32 i = 0; i < nA; ++i) arr.cue(i, jet(seedA + i, pA, dxA, dyA));
  return arr;
}

std::vector<uint32> exported(const evc_Cue& cueA) {
  std::vector<uint32> words(cueA.exportArrSize());
  cueA.exportArr(words.data(), static_cast<int32>(words.size()));
  return words;
}

class CompactRelator : public ::testing::Test {
 protected:
  void SetUp() override { egc_init(); }
};

TEST_F(CompactRelator, FixedPointFollowsTheFloatSimilarity) {
  const egc_GaborParam p = bank();
  egc_APhCompactCueArrRelator relator;
  relator.init(p, -1e9f);
  const egc_APhCompactCueArr a = compact(1, 3, p);
  // Against itself: no shift, every jet close to its unit length.
  EXPECT_NEAR(relator.sim(a, a), 1.0f, 0.02f);

  // Shifted jets: the fixed-point similarity (units of 2^-22) stays within
  // 1e-2 of the float estimate on the dequantised jets.
  for (float shift : {0.0f, 0.5f, 1.25f, -2.0f}) {
    SCOPED_TRACE(shift);
    const egc_APhCompactCueArr b = compact(1, 3, p, shift, -0.5f * shift);
    egc_APhHomCueArr fa, fb;
    fa = a;
    fb = b;
    short table[2 * 12];
    egc_createKArr(p, table);
    // 3 and 4 are the bank's levels and directions. The float estimate below decodes these same
    // stored values, so the two results differ by their arithmetic and not by the rounding done
    // when the jets were stored.
    const int32 fixed =
        egc_fixedDispSim(a.dataE.arrPtrE, b.dataE.arrPtrE, 3, 4, table);
    ets_Float2DVec d;
    const float exact = egc_disp(fa.arrE.arrPtrE, fb.arrE.arrPtrE,
                                 p.kArrE.arrPtrE, p.kNormArrE.arrPtrE, 12, d);
    EXPECT_NEAR(fixed * (1.0f / 4194304.0f), exact, 1e-2f);
  }

  // The magnitude form is exact integer arithmetic.
  const short x[4] = {100, 7, 200, 9};
  const short y[4] = {300, -3, 400, 5};
  // Only the even entries, the magnitudes, enter: 30000 + 80000 + 32 = 110032, and >> 6 gives
  // 1719, so 110000 / 64 = 1718.75 is rounded and not cut. Magnitudes carry 14 fraction bits,
  // their product 28, and the shift leaves 22.
  EXPECT_EQ(egc_fixedAbsSim(x, y, 2), (100 * 300 + 200 * 400 + 32) >> 6);
  // One kernel of magnitude 1.0 (16384 x 2^-14) and phase 0. Compared with itself by the
  // displacement form it gives 0, not 1.0; the same two shorts also serve as its table entry.
  short one[2] = {16384, 0};
  EXPECT_EQ(egc_fixedDispSim(one, one, 1, 1, one), 0);
  // The table: kx, ky x 4096, rounded.
  short table[2 * 12];
  egc_createKArr(p, table);
  EXPECT_EQ(table[0], static_cast<short>(std::nearbyint(p.kArrE[0].xE * 4096.0)));
}

TEST_F(CompactRelator, ThresholdMeanAndMagnitudeForm) {
  const egc_GaborParam p = bank();
  const egc_APhCompactCueArr a = compact(3, 1, p), b = compact(3, 5, p);
  short table[2 * 12];
  egc_createKArr(p, table);
  std::vector<float> s;
  std::vector<float> m;
  for (int32 i = 0; i < 3; ++i) {
    const short* ja = a.dataE.arrPtrE + 24 * i;
    const short* jb = b.dataE.arrPtrE + 24 * i;
    // 4 / 2^24 is the 2^-22 unit again: a fixed value of 4194304 means 1.0.
    s.push_back(egc_fixedDispSim(ja, jb, 3, 4, table) * 4 * (1.0f / 16777216.0f));
    m.push_back(egc_fixedAbsSim(ja, jb, 12) * 4 * (1.0f / 16777216.0f));
  }
  egc_APhCompactCueArrRelator relator;
  // A threshold equal to one of the similarities tests the boundary: a jet that just reaches it is
  // kept.
  relator.thresholdE = s[1];
  float expected = 0.0f;
  for (float v : s) {
    if (s[1] <= v) expected += v;
  }
  // The sum is divided by all 3 jets and not by those kept, so a dropped jet counts as 0.
  // Similarities 0.9, 0.6 and 0.3 with threshold 0.6 would give 1.5 / 3 = 0.5.
  EXPECT_EQ(relator.sim(a, b), expected / 3.0f);
  // These magnitude products are positive, so a threshold of -1 drops no jet and the plain mean
  // must come out.
  relator.thresholdE = -1.0f;
  relator.useDispSimE = false;
  EXPECT_EQ(relator.sim(a, b), (m[0] + m[1] + m[2]) / 3.0f);

  // A reduced array is decoded and compared like its compact form.
  egc_APhReducedCueArr reduced;
  reduced = a;
  relator.useDispSimE = true;
  EXPECT_NEAR(relator.sim(reduced, a), relator.sim(a, a), 0.05f);

  // Arrays without jets give 0.
  egc_APhCompactCueArr none;
  // A mean over no jets would divide by zero; the result must be 0 and not NaN.
  none.init(0, p);
  EXPECT_EQ(relator.sim(none, none), 0.0f);
}

TEST_F(CompactRelator, CollectionsTemplatesAndRefusals) {
  const egc_GaborParam p = bank();
  const egc_APhCompactCueArr target = compact(2, 4, p);
  evc_CueArr three;
  three.arrE.add(compact(2, 9, p));
  three.arrE.add(compact(2, 4, p));
  three.arrE.add(compact(2, 1, p));
  egc_APhCompactCueArrRelator relator;
  const float best = relator.sim(target, target);
  // The middle array equals target, so the best of the three must be target's similarity to
  // itself, whichever side the collection is on.
  EXPECT_EQ(relator.sim(three, target), best);
  EXPECT_EQ(relator.sim(target, three), best);

  // Templates compare as their arrays; a cue-array template by its best.
  const std::vector<uint32> t = exported(target);
  const std::vector<uint32> arr = exported(three);
  EXPECT_EQ(relator.sim(t.data(), static_cast<int32>(t.size()), t.data(),
                        static_cast<int32>(t.size())),
            best);
  EXPECT_EQ(relator.sim(arr.data(), static_cast<int32>(arr.size()), t.data(),
                        static_cast<int32>(t.size())),
            best);
  EXPECT_EQ(relator.sim(t.data(), static_cast<int32>(t.size()), arr.data(),
                        static_cast<int32>(arr.size())),
            best);

  const char kTemplate[] =
      "ert_Error float egc_APhCompactCueArrRelator::sim( const uint32* arr1A, "
      "int32 arr1SizeA, const uint32* arr2A, int32 arr2SizeA ) const:\n";
  std::vector<uint32> other = t;
  // Word 1 of a template is its class id. The other words stay as they were, so the refusal rests
  // on the id.
  other[1] = evc_FLOAT_CUE_ID;
  EXPECT_EQ(errorText([&] {
              relator.sim(other.data(), static_cast<int32>(other.size()),
                          t.data(), static_cast<int32>(t.size()));
            }),
            std::string(kTemplate) + "Cannot handle object evc_FloatCue\n");
  // A cue-array template larger than its buffer, or whose nested template
  // runs past the words left.
  for (uint32 nestedBytes : {0u, 4u * 1000u}) {
    std::vector<uint32> bad = arr;
    if (nestedBytes == 0) {
      // Word 0 of a cue-array template counts bytes; here it claims one word more than the buffer
      // holds. The loop value 0 only selects this case.
      bad[0] = 4 * static_cast<uint32>(bad.size() + 1);
    } else {
      // Word 4 is the byte count of the first nested template: 4000 bytes are 1000 words.
      bad[4] = nestedBytes;
    }
    EXPECT_EQ(errorText([&] {
                relator.sim(bad.data(), static_cast<int32>(bad.size()),
                            t.data(), static_cast<int32>(t.size()));
              }),
              std::string(kTemplate) + "Buffer too small\n");
  }

  // Banks must agree but for sigma and precision.
  const egc_APhCompactCueArr otherFactor = compact(2, 4, bank(3, 4, 0.5));
  EXPECT_EQ(errorText([&] { relator.sim(target, otherFactor); }),
            "ert_Error float egc_APhCompactCueArrRelator::sim( const evc_Cue& "
            "cue1A, const evc_Cue& cue2A ) const:\ncues don't match");
  const egc_APhCompactCueArr otherSigma =
      compact(2, 4, bank(3, 4, 1.0 / std::sqrt(2.0), 3.0));
  EXPECT_EQ(errorText([&] { relator.sim(target, otherSigma); }), "no error");
  EXPECT_EQ(errorText([&] { relator.sim(jet(1, p), target); }),
            "ert_Error float egc_APhCompactCueArrRelator::sim( const evc_Cue& "
            "cue1A, const evc_Cue& cue2A ) const:\ncue1A 'egc_APhCue' is "
            "incompatible with relator.\nPossibly caused by invalid "
            "combination of modules.");
}

TEST_F(CompactRelator, StoredFormAndAssignments) {
  egc_APhCompactCueArrRelator relator;
  relator.thresholdE = 0.25f;
  relator.useDispSimE = false;
  EXPECT_EQ(text(relator),
            "egc_APhCompactCueArrRelator egc_APhCompactCueArrRelator version = "
            "1.01\nthreshold =   0.25\nuse disp sim = false\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const egc_APhCompactCueArrRelator back = roundTrip(relator, kind);
    EXPECT_EQ(back.thresholdE, 0.25f);
    EXPECT_FALSE(back.useDispSimE);
  }
  // Version 1.00 ends after the threshold and has no line for the similarity form, so the reader
  // must not ask for one.
  kernel_testing::ByteInStream old(
      "egc_APhCompactCueArrRelator egc_APhCompactCueArrRelator version = "
      "1.00\nthreshold = 0.5\n");
  relator.read(old);
  EXPECT_EQ(relator.thresholdE, 0.5f);
  EXPECT_FALSE(relator.useDispSimE);

  egc_DispCueArrThrRelator thr;
  thr.thresholdE = 0.75f;
  // The cast to ebs_Object selects the assignment that converts by run-time class.
  relator = static_cast<const ebs_Object&>(thr);
  EXPECT_EQ(relator.thresholdE, 0.75f);
  EXPECT_FALSE(relator.useDispSimE);
  EXPECT_NE(errorText([&] {
              relator = static_cast<const ebs_Object&>(egc_DispCueArrThrWgtRelator());
            }).find("cannot convert class 'egc_DispCueArrThrWgtRelator&'"),
            std::string::npos);
}

}  // namespace
