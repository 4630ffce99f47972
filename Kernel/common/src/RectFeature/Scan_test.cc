/*
 * Checks the multi-scale scans by recomputing their windows with plain loops and comparing count,
 * order, position, scale and activity. The fixture supplies an integral image of random pixels, a
 * feature of two comparisons and the scan parameters; tests change these members to reach special
 * cases before they scan. The feature's callsE counts evaluations, which shows that refused or
 * empty scans evaluate nothing.
 */
#include <cfloat>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "Kernel/common/src/RectFeature/ClassRegistry.h"
#include "Kernel/common/src/RectFeature/DbfSet.h"
#include "Kernel/common/src/RectFeature/Functions.h"
#include "Kernel/common/src/RectFeature/ScanParam.h"
#include "Kernel/common/src/RectFeature/testing/Fixtures.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

typedef erf_testing::SetScanFeature TestScanFeature;

// One window of a scan: top-left corner in pixels, scale, activity after the feature's offset is
// taken off, and mirror code.
struct Window {
  float x, y, s, act;
  int32 code;
};

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    erf_init();
    // The seed is fixed and the standard defines this generator's sequence, so every run sees the
    // same pixels.
    std::mt19937 rng(17);
    eim_ByteImage image;
    image.size(90, 70);
    for (int32 i = 0; i < 90 * 70; ++i) image.pixels()[i] = uint8(rng() & 0xff);
    erf_integrate(image, imageE);
    // Centre brighter than its left neighbour, and than the box above it.
    featureE.setE.patchWidthE = featureE.setE.patchHeightE = 10;
    featureE.setE.add(kernel_testing::make<ebs_IntArr>({3, 3, 6, 6, 0, 3, 3, 6}), 1);
    featureE.setE.add(kernel_testing::make<ebs_IntArr>({3, 3, 6, 6, 3, 0, 6, 3}), 1);
    featureE.clusterE.size(2);
    featureE.clusterE[0] = ets_Float2DVec(2, 5);
    featureE.clusterE[1] = ets_Float2DVec(8, 5);  // d = 6
    // The preferred set fixes the first scale, 6 / 6 = 1, and the factor 1.25, while paramE gives
    // the range and the grid base. Its own factor of 1.1 differs, so a scan that stepped by it
    // would not match the brute force.
    featureE.preferredE = erf_ScanParam(0.25f, 6.0f, 60.0f, 1.25f);
    paramE = erf_ScanParam(0.5f, 7.0f, 20.0f, 1.1f);
  }

  // Every window of the scale grid, found by the formulas of the scan.
  std::vector<Window> bruteWindows(const std::vector<uint32>& codesA) const {
    const float d = 6.0f;
    std::vector<Window> out;
    for (uint32 code : codesA) {
      // Scales climb from the preferred start, not from the lower limit. With paramE the range is
      // 7 / 6 = 1.17 to 20 / 6 = 3.33, so 1 is skipped and 1.25, 1.56, 1.95, 2.44 and 3.05 are
      // scanned.
      float s = featureE.preferredE.minRefDistanceE / d;
      while (s < paramE.minRefDistanceE / d) s *= featureE.preferredE.scaleStepFactorE;
      for (; s < paramE.maxRefDistanceE / d; s *= featureE.preferredE.scaleStepFactorE) {
        // nearbyint rounds halves to even by default: at scale 1.25 the width 12.5 becomes 12. The
        // grid step there is 0.5 x 1.25 x 6 = 3.75, rounded to 4.
        int32 pw = int32(std::nearbyint(s * 10.0f));
        // Later scales only give larger windows, so the first that does not fit ends this code's
        // scan.
        if (pw > imageE.width() || pw > imageE.height()) break;
        int32 step = std::max(1, int32(std::nearbyint(paramE.refGridBaseE * s * d)));
        // The end is exclusive: a window of 12 in the 70 rows starts at 57 at the latest, and
        // never touches the last row.
        for (int32 y = 0; y < imageE.height() - pw; y += step) {
          for (int32 x = 0; x < imageE.width() - pw; x += step) {
            // A lone code 0 stands for the scans that take no code list, so it uses the overload
            // without a mirror code.
            float act = codesA.size() == 1 && code == 0
                            ? featureE.setE.activity(imageE, x, y, s)
                            : featureE.setE.activity(imageE, x, y, s, code);
            // The set is evaluated directly, so the feature's offset has to be taken off here.
            out.push_back({float(x), float(y), s, act - featureE.offsetE,
                           int32(code)});
          }
        }
      }
    }
    return out;
  }

  eim_IntImage imageE;
  TestScanFeature featureE;
  erf_ScanParam paramE;
};

// Keeps the windows with activity strictly above 0, in scan order, which expectWindows relies on.
std::vector<Window> positives(const std::vector<Window>& windowsA) {
  std::vector<Window> out;
  for (const Window& w : windowsA) {
    if (w.act > 0) out.push_back(w);
  }
  return out;
}

// Compares entry by entry, so order matters. Activities must be equal to the last bit, so the
// expected values need the same float arithmetic as the scan. The sizes are asserted first because
// the loop indexes the arrays by the expected count.
void expectWindows(const std::vector<Window>& expectedA,
                   const ets_Float3DVecArr& ulsArrA,
                   const ebs_FloatArr& actArrA,
                   const ebs_IntArr* codeArrA = nullptr) {
  ASSERT_EQ(int32(expectedA.size()), ulsArrA.size());
  ASSERT_EQ(ulsArrA.size(), actArrA.size());
  for (size_t i = 0; i < expectedA.size(); ++i) {
    const Window& w = expectedA[i];
    EXPECT_EQ(ulsArrA[int32(i)], ets_Float3DVec(w.x, w.y, w.s)) << i;
    EXPECT_EQ(actArrA[int32(i)], w.act) << i;
    if (codeArrA != nullptr) {
      EXPECT_EQ((*codeArrA)[int32(i)], w.code) << i;
    }
  }
}

TEST_F(ScanTest, MultiAndSingleScansMatchBruteForce) {
  std::vector<Window> all = bruteWindows({0});
  std::vector<Window> found = positives(all);
  // Some windows must be positive and some not, or the comparison would not show that the scan
  // filters them.
  ASSERT_GT(found.size(), 20u);
  ASSERT_LT(found.size(), all.size());
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  // With the overlap limit 1.0 all positive windows are expected to stay.
  EXPECT_EQ(erf_multiScan(imageE, featureE, paramE, uls, act, 1.0f),
            int32(found.size()));
  expectWindows(found, uls, act);
  // With overlap removal: the removal applied to the windows found.
  ets_Float3DVecArr expectedUls;
  ebs_FloatArr expectedAct;
  for (const Window& w : found) {
    erf_add(expectedUls, ets_Float3DVec(w.x, w.y, w.s));
    expectedAct.add(w.act);
  }
  // Works in place: expectedAct afterwards holds only the activities kept. The 10, 10 is the patch
  // size at scale 1.
  int32 kept = erf_removeOverlaps(0.3f, 10, 10, expectedUls, expectedAct);
  EXPECT_EQ(erf_multiScan(imageE, featureE, paramE, uls, act, 0.3f), kept);
  EXPECT_EQ(kernel_testing::values(act), kernel_testing::values(expectedAct));

  // The single scan: the first of the largest activities in scan order.
  const Window* best = &all[0];
  for (const Window& w : all) {
    if (w.act > best->act) best = &w;
  }
  float bestAct = 0.0f;
  EXPECT_EQ(erf_singleScan(imageE, featureE, paramE, &bestAct),
            ets_Float3DVec(best->x, best->y, best->s));
  EXPECT_EQ(bestAct, best->act);
}

TEST_F(ScanTest, BestMultiScanFallsBackToTheBestWindow) {
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  // Refinement is asked for, yet the plain positives are expected: the flag matters only when no
  // window is positive.
  EXPECT_EQ(erf_bestMultiScan(imageE, featureE, paramE, uls, act, 1.0f, true),
            int32(positives(bruteWindows({0})).size()));
  expectWindows(positives(bruteWindows({0})), uls, act);

  // Nothing positive: the best grid window, refined at step 1 on request.
  featureE.offsetE = 2.0f;
  // bruteWindows takes off the new offset as well, so the best window carries the lowered
  // activity.
  std::vector<Window> all = bruteWindows({0});
  const Window* best = &all[0];
  for (const Window& w : all) {
    if (w.act > best->act) best = &w;
  }
  EXPECT_EQ(erf_bestMultiScan(imageE, featureE, paramE, uls, act, 0.5f, false), 1);
  expectWindows({*best}, uls, act);
  // Refined: within plus or minus one grid step, the first better position.
  int32 t = int32(std::nearbyint(paramE.refGridBaseE * best->s * 6.0f));
  int32 pw = int32(std::nearbyint(best->s * 10.0f));
  Window refined = *best;
  // The range is clipped to the image and its upper end is exclusive: with t = 4 a best row of 20
  // gives rows 16 to 23.
  for (int32 y = std::max(int32(best->y) - t, 0);
       y < std::min(int32(best->y) + t, imageE.height() - pw); ++y) {
    for (int32 x = std::max(int32(best->x) - t, 0);
         x < std::min(int32(best->x) + t, imageE.width() - pw); ++x) {
      // The 2.0 repeats the offset set above, since the set is evaluated directly.
      float a = featureE.setE.activity(imageE, x, y, best->s) - 2.0f;
      if (a > refined.act) refined = {float(x), float(y), best->s, a, 0};
    }
  }
  // With a step of 1 the refinement would visit grid positions only and could not improve on the
  // best window.
  ASSERT_GT(t, 1);
  EXPECT_EQ(erf_bestMultiScan(imageE, featureE, paramE, uls, act, 0.5f, true), 1);
  expectWindows({refined}, uls, act);
}

TEST_F(ScanTest, BestMultiScanOverMirrorCodes) {
  ebs_IntArr codes = kernel_testing::make<ebs_IntArr>({0, 3, 5});
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  ebs_IntArr codeOut;
  // All scales of code 0 come first, then those of 3 and 5, so the comparison also fixes the order
  // of the codes.
  std::vector<Window> found = positives(bruteWindows({0, 3, 5}));
  EXPECT_EQ(erf_bestMultiScan(imageE, featureE, paramE, codes, uls, act,
                              codeOut, 1.0f, false),
            int32(found.size()));
  expectWindows(found, uls, act, &codeOut);
  // No codes: nothing is scanned, the single entry is the start.
  EXPECT_EQ(erf_bestMultiScan(imageE, featureE, paramE, ebs_IntArr(), uls, act,
                              codeOut, 1.0f, false),
            1);
  expectWindows({{0, 0, 1, -FLT_MAX, 0}}, uls, act, &codeOut);
}

TEST_F(ScanTest, DegenerateClustersAndImages) {
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  ebs_IntArr codeOut;
  // The outputs start with an entry, so that clearing them can be seen.
  erf_add(uls, ets_Float3DVec(1, 1, 1));
  act.add(1.0f);
  // One reference point: nothing is evaluated, the outputs are cleared.
  featureE.clusterE.size(1);
  // A marker value: it must survive, since the single scan leaves the activity unwritten when
  // there is no reference distance.
  float untouched = 7.0f;
  EXPECT_EQ(erf_singleScan(imageE, featureE, paramE, &untouched),
            ets_Float3DVec(0, 0, 1));
  EXPECT_EQ(untouched, 7.0f);
  EXPECT_EQ(erf_multiScan(imageE, featureE, paramE, uls, act, 0.5f), 0);
  EXPECT_EQ(uls.size() + act.size(), 0);
  // No fallback entry appears here, unlike the scan with two points and an empty code list.
  EXPECT_EQ(erf_bestMultiScan(imageE, featureE, paramE, uls, act, 0.5f, true), 0);
  EXPECT_EQ(erf_bestMultiScan(imageE, featureE, paramE, ebs_IntArr(), uls, act,
                              codeOut, 0.5f, true),
            0);
  EXPECT_EQ(featureE.callsE, 0);
  // Two equal points: scale 1 only, which is not below itself.
  featureE.clusterE.size(2);
  featureE.clusterE[1] = featureE.clusterE[0];
  EXPECT_EQ(erf_bestMultiScan(imageE, featureE, paramE, uls, act, 0.5f, false), 1);
  expectWindows({{0, 0, 1, -FLT_MAX, 0}}, uls, act);
  EXPECT_EQ(featureE.callsE, 0);
  // An image exactly one window wide has no column position.
  featureE.clusterE[1] = ets_Float2DVec(8, 5);
  // Only scale 1 lies in the range, as 1.25 is above 6.5 / 6 = 1.08. The window is then 10 wide,
  // and x < 10 - 10 leaves no column.
  paramE = erf_ScanParam(0.5f, 6.0f, 6.5f, 1.1f);
  eim_IntImage narrow;
  erf_integrate(erf_extractPatch(eim_ByteImage(), ets_Float3DVec(0, 0, 1), 10, 30),
                narrow);
  EXPECT_EQ(erf_multiScan(narrow, featureE, paramE, uls, act, 1.0f), 0);
  EXPECT_EQ(featureE.callsE, 0);
}

TEST_F(ScanTest, ScalesThatCannotGrowAreRefused) {
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  // With a factor of 1 or less, or a start of 0 or below, the scale never reaches the lower limit
  // and a loop like the one in bruteWindows would not end. NaN makes each comparison false, so
  // that loop would quietly scan nothing.
  struct Case {
    float minRef, factor;
  } cases[] = {{6.0f, 1.0f}, {6.0f, 0.5f}, {6.0f, NAN}, {0.0f, 1.25f},
               {-6.0f, 1.25f}, {NAN, 1.25f}};
  for (const Case& c : cases) {
    featureE.preferredE = erf_ScanParam(0.25f, c.minRef, 60.0f, c.factor);
    std::string error =
        errorText([&] { erf_multiScan(imageE, featureE, paramE, uls, act, 1.0f); });
    EXPECT_NE(error.find("the scale cannot grow"), std::string::npos) << error;
    EXPECT_NE(errorText([&] { erf_singleScan(imageE, featureE, paramE, nullptr); }),
              "no error");
    EXPECT_NE(errorText([&] {
                erf_bestMultiScan(imageE, featureE, paramE, uls, act, 1.0f, true);
              }),
              "no error");
  }
  EXPECT_EQ(featureE.callsE, 0);
  // In the centred scan the third component of the step is the scale factor, so 1 and NaN are
  // refused here too.
  for (ets_Float3DVec step : {ets_Float3DVec(1, 1, 1.0f), ets_Float3DVec(1, 1, NAN)}) {
    EXPECT_NE(errorText([&] {
                erf_multiScan(imageE, featureE, ets_Float3DVec(40, 30, 1),
                              ets_Float3DVec(5, 5, 1.5f), step, uls, act);
              }).find("the scale cannot grow"),
              std::string::npos);
  }
  // A centre scale of 0 stays 0 however often it is multiplied, so it could never pass the highest
  // scale.
  EXPECT_NE(errorText([&] {
              erf_multiScan(imageE, featureE, ets_Float3DVec(40, 30, 0),
                            ets_Float3DVec(5, 5, 1.5f),
                            ets_Float3DVec(1, 1, 1.2f), uls, act);
            }),
            "no error");
  EXPECT_EQ(featureE.callsE, 0);
}

TEST_F(ScanTest, CentredSingleScanClimbsToTheLocalMaximum) {
  // A smooth hill with its top at (37, 22), between the grid points.
  featureE.functionE = [](int32 xA, int32 yA, float) {
    return 1000.0f - float((xA - 37) * (xA - 37) + (yA - 22) * (yA - 22));
  };
  float act = 0.0f;
  ets_Float3DVec centre(40, 30, 1);
  // Window 10 x 10: corners x in [40 - 8 - 5, 40 + 8 - 5) = [27, 43).
  ets_Float3DVec found = erf_singleScan(imageE, featureE, centre,
                                        ets_Float2DVec(8, 8),
                                        ets_Float2DVec(3, 3), &act);
  // The result is the window's centre, the corner plus half of the 10 pixels.
  EXPECT_EQ(found, ets_Float3DVec(37 + 5, 22 + 5, 1));
  EXPECT_EQ(act, 1000.0f);
  // Steps of 1: the grid alone, every position once.
  featureE.callsE = 0;
  found = erf_singleScan(imageE, featureE, centre, ets_Float2DVec(8, 8),
                         ets_Float2DVec(1, 1), &act);
  EXPECT_EQ(found, ets_Float3DVec(42, 27, 1));
  EXPECT_EQ(featureE.callsE, 16 * 16);
  // Nothing to examine: the window centre at (0, 0) with activity -1.
  found = erf_singleScan(imageE, featureE, ets_Float3DVec(40, 30, 100),
                         ets_Float2DVec(8, 8), ets_Float2DVec(1, 1), &act);
  // At scale 100 the window is 1000 pixels wide and fits nowhere; half of that gives the 500.
  EXPECT_EQ(found, ets_Float3DVec(500, 500, 100));
  EXPECT_EQ(act, -1.0f);
}

TEST_F(ScanTest, CentredMultiScanMatchesBruteForce) {
  ets_Float3DVec centre(45, 35, 1.2f), range(6, 4, 1.5f), step(2, 2, 1.25f);
  std::vector<Window> expected;
  // The scales extend until they pass the range: 1.2 falls through 0.96 to 0.768, below 1.2 / 1.5
  // = 0.8, and rises through 1.5 to 1.875, above 1.8.
  float lowest = centre.zE, highest = centre.zE;
  while (lowest > centre.zE / range.zE) lowest /= step.zE;
  while (highest < range.zE * centre.zE) highest *= step.zE;
  // Scales are rebuilt upwards from the lowest, so float rounding can decide whether the last one
  // is included; the scan must multiply in the same order.
  for (float t = lowest; t <= highest; t *= step.zE) {
    auto r16 = [](float vA) { return int32(std::nearbyint(vA)); };
    // Range and step grow with the scale. At 1.2 the window is 12, rx is 7 and the column step 2,
    // so corners run from 45 - 7 - 6 = 32 up to, but not including, 46.
    int32 pw = r16(t * 10.0f), rx = r16(range.xE * t), ry = r16(range.yE * t);
    int32 sx = std::max(1, r16(step.xE * t)), sy = std::max(1, r16(step.yE * t));
    if (r16(step.xE * t) < 2) sx = 1;
    if (r16(step.yE * t) < 2) sy = 1;
    int32 x0 = std::max(int32(centre.xE - rx - (pw >> 1)), 0);
    int32 x1 = std::min(int32(centre.xE + rx - (pw >> 1)), imageE.width() - pw);
    int32 y0 = std::max(int32(centre.yE - ry - (pw >> 1)), 0);
    int32 y1 = std::min(int32(centre.yE + ry - (pw >> 1)), imageE.height() - pw);
    for (int32 y = y0; y < y1; y += sy) {
      for (int32 x = x0; x < x1; x += sx) {
        float a = featureE.setE.activity(imageE, x, y, t);
        if (a > 0) expected.push_back({float(x), float(y), t, a, 0});
      }
    }
  }
  ASSERT_GT(expected.size(), 5u);
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  EXPECT_EQ(erf_multiScan(imageE, featureE, centre, range, step, uls, act),
            int32(expected.size()));
  expectWindows(expected, uls, act);
}

}  // namespace
