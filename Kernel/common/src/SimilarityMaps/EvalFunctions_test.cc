/*
 * Checks the evaluation functions on tiny collections whose results can be worked out by hand. The
 * helpers build labelled sample records, either with ready-made similarity rows or with vectors
 * and jet templates that the functions compare, regroup or map in place; the tests then read the
 * same collection back by key. Expected values are mostly exact, with tolerances where rounding,
 * tables or random data enter. The module tests write images and a fake finder to a temporary
 * directory, point QVM_PATH at it before the run and clear it afterwards, so those steps must keep
 * their order.
 */
#include "Kernel/common/src/SimilarityMaps/EvalFunctions.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/AbsCue.h"
#include "Kernel/common/src/GaborCue/DispCueArrThrRelator.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/CueArr.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/processing_modules/Types.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;

ets_FloatVec vec(std::initializer_list<float> valuesA) {
  return make<ets_FloatVec>(valuesA);
}

ebs_ObjectSet sample(int32 idA) {
  ebs_ObjectSet s;
  s.insert(vfs_SAMPLE_ID, ebs_IntObj(idA));
  return s;
}

// Samples of the given ids whose rows hold the given similarities (pairs
// i < j in row order).
ebs_ObjectArr withRows(const std::vector<int32>& idsA,
                       const std::vector<float>& simsA) {
  // simsA is consumed by one running index across all rows, so n ids need n * (n - 1) / 2 values:
  // three ids take three. The last sample gets an empty row.
  ebs_ObjectArr samples;
  size_t next = 0;
  for (size_t i = 0; i < idsA.size(); ++i) {
    ebs_ObjectSet s = sample(idsA[i]);
    ebs_ShortArr row;
    for (size_t j = i + 1; j < idsA.size(); ++j) {
      // There is no clamping here, so the given similarities must stay below 1: 1.0 would become
      // 32768, one more than int16 can hold.
      row.add(static_cast<int16>(std::lround(simsA[next++] * 32768.0f)));
    }
    s.insert(vfs_SAMPLE_SIM_ROW, row);
    samples.add(s);
  }
  return samples;
}

TEST(EvalFunctionsTest, FailRatesFromTheRows) {
  vfs_init();
  // Pairs (0, 1) genuine 0.5, (0, 2) impostor 0.2, (1, 2) impostor 0.6.
  const ebs_ObjectArr samples = withRows({1, 1, 2}, {0.5f, 0.2f, 0.6f});
  float far = -1.0f;
  float frr = -1.0f;
  // At 0.4 one of the two impostor pairs (0.6) is accepted, giving a FAR of 1/2, and the one
  // genuine pair (0.5) is accepted too, giving an FRR of 0.
  vfs_pairFailRateThr(samples, 0.4f, &far, &frr);
  EXPECT_EQ(far, 0.5f);
  EXPECT_EQ(frr, 0.0f);
  vfs_pairFailRateThr(samples, 0.5f, nullptr, &frr);  // s <= t is rejected
  EXPECT_EQ(frr, 1.0f);
  // Sample 1: genuine 0.5 <= impostor 0.6 fails; sample 0 and 2 pass.
  EXPECT_NEAR(vfs_failRateStrict(samples), 1.0f / 3, 1e-6);
  ebs_IntArr w;
  ebs_IntArr b;
  vfs_pairSimHist(samples, w, b);
  ASSERT_EQ(w.size(), 65536);
  // 0.5 * 32768 = 16384, and similarity 0 sits at bin 32768, half of the 65536 bins. In the same
  // way 0.2 rounds to 6554 and lands in bin 39322.
  EXPECT_EQ(w[16384 + 32768], 1);
  EXPECT_EQ(b[static_cast<int32>(std::lround(0.2f * 32768)) + 32768], 1);
  EXPECT_EQ(b.sum(), 2);
  // Rows are similarities times 32768, rounded and clamped.
  ebs_ObjectArr vectors;
  // Unit vectors at the two extremes: a product of 1 scales to 32768 and must be clamped to 32767,
  // while -1 scales to -32768, which fits int16 exactly.
  for (const ets_FloatVec& v : {vec({1, 0}), vec({1, 0}), vec({-1, 0})}) {
    ebs_ObjectSet s = sample(1);
    s.insert(vfs_SAMPLE_VECTOR, v);
    vectors.add(s);
  }
  vfs_autoCompare(vectors, -1);
  const ebs_ShortArr& row = dynamic_cast<const ebs_ShortArr&>(
      dynamic_cast<const ebs_ObjectSet&>(vectors.object(0)).object(vfs_SAMPLE_SIM_ROW));
  ASSERT_EQ(row.size(), 2);
  EXPECT_EQ(row[0], 32767);
  EXPECT_EQ(row[1], -32768);
  // A row shorter than the later samples is refused, not read past.
  ebs_ObjectArr shortRows = withRows({1, 2}, {0.5f});
  // Sample 0 has one later sample and so needs one value; emptying its row breaks that rule, and
  // the message must name the sample and the count.
  dynamic_cast<ebs_ObjectSet&>(shortRows.object(0)).set(vfs_SAMPLE_SIM_ROW, ebs_ShortArr());
  EXPECT_NE(errorText([&] { vfs_failRateStrict(shortRows); })
                .find("the similarity row of sample 0 holds 0 values"),
            std::string::npos);
}

TEST(EvalFunctionsTest, EqualErrorRateAndRejectRates) {
  ebs_IntArr w;
  w.size(5, false);
  w.init(0);
  w[2] = 10;
  ebs_IntArr b = w;
  float thr = -1.0f;
  EXPECT_EQ(vfs_eer(w, b, &thr), 0.0f);
  EXPECT_EQ(thr, 0.0f);
  // With a single bin the integer half n/2 is 0, so the threshold formula (i - n/2) / (n/2) has no
  // value; the expected threshold is 0.
  ebs_IntArr one;
  one.size(1, false);
  one.init(3);
  EXPECT_EQ(vfs_eer(one, one, &thr), 0.0f);
  EXPECT_EQ(thr, 0.0f);
  // The histograms have 5 bins and 1 bin. The whole message is compared, signature included, so
  // changing the function's signature or its wording needs a change here as well.
  EXPECT_EQ(errorText([&] { vfs_eer(w, one, nullptr); }),
            "ert_Error float vfs_eer( const ebs_IntArr& wHistA, const "
            "ebs_IntArr& bHistA, float* thrPtrA ): histogram size mismatch");
  // Genuine at bins 1, 3, 4 and impostors at 0, 1, 2: from bin 1 on the
  // rejected genuine share (1/3) meets the accepted impostor share.
  const ebs_IntArr genuine = make<ebs_IntArr>({0, 1, 0, 1, 1});
  const ebs_IntArr impostor = make<ebs_IntArr>({1, 1, 1, 0, 0});
  // At bin 1 the genuine share up to and including the bin is 1/3, and the impostor share above it
  // is 1/3 (bin 2). With 5 bins n/2 is 2, so the threshold is (1 - 2) / 2 = -0.5.
  EXPECT_NEAR(vfs_eer(genuine, impostor, &thr), 1.0f / 3, 1e-6);
  EXPECT_EQ(thr, -0.5f);
  // FAR 0.34 of 3 impostors: one may pass, so bins 4 to 2 are taken and
  // bin 1 is the first left.
  EXPECT_NEAR(vfs_frr(genuine, impostor, 0.34f, &thr), 1.0f / 3, 1e-6);
  EXPECT_EQ(thr, -0.5f);
  // A FAR of 0 is expected to give the top threshold, bin 4 at (4 - 2) / 2 = 1, where the three
  // genuine scores all count as rejected.
  EXPECT_EQ(vfs_frr(genuine, impostor, 0.0f, &thr), 1.0f);
  EXPECT_EQ(thr, 1.0f);
  // Both curves include their own bin: frr[2] sums genuine bins 0 to 2, or 1 of 3, and far[1] sums
  // impostor bins from 1 upwards, or 2 of 3. An exclusive sum would shift each curve by one bin.
  const ebs_FloatArr frr = vfs_frrArr(genuine);
  const ebs_FloatArr far = vfs_farArr(impostor);
  EXPECT_NEAR(frr[2], 1.0f / 3, 1e-6);
  EXPECT_EQ(frr[4], 1.0f);
  EXPECT_NEAR(far[1], 2.0f / 3, 1e-6);
  EXPECT_EQ(far[3], 0.0f);
  EXPECT_EQ(vfs_farArr(make<ebs_FloatArr>({1, 3}))[1], 0.75f);
}

TEST(EvalFunctionsTest, SmallFunctions) {
  // Ids are replaced by their rank among the distinct ids in ascending order: 3, 5, 7 become 0, 1,
  // 2, and the repeated 7 gets the same index twice.
  EXPECT_EQ(vfs_classIdxArr(make<ebs_IntArr>({7, 3, 7, 5})),
            make<ebs_IntArr>({2, 0, 2, 1}));
  EXPECT_EQ(vfs_igaussd(-1.0f), -vfs_igaussd(1.0f));
  EXPECT_NEAR(vfs_igaussd(1.0f), 0.746824f, 2e-4);
  // Far out, the expected value is a constant slightly below the true limit sqrt(pi)/2, about
  // 0.886227, so the comparison is exact against 0.886204 and not against the limit.
  EXPECT_EQ(vfs_igaussd(5.0f), 0.886204f);
  EXPECT_EQ(vfs_igaussd(0.0f), 0.0f);
  const ebs_FloatArr table = make<ebs_FloatArr>({0.1f, 0.3f, 0.6f, 0.8f});
  // Table entry i belongs to lo + i * (hi - lo) / 4. Here 0.875 * 4 = 3.5 lies halfway between
  // entry 3 (0.8) and the upper end, where hi itself (1.0) serves as the missing fifth entry;
  // 0.375 gives 1.5, halfway between 0.3 and 0.6.
  EXPECT_FLOAT_EQ(vfs_map(0.875f, table, 0.0f, 1.0f), 0.5f * 1.0f + 0.5f * 0.8f);
  EXPECT_FLOAT_EQ(vfs_map(0.375f, table, 0.0f, 1.0f), 0.5f * 0.6f + 0.5f * 0.3f);
  // Inputs outside lo to hi come back unchanged instead of being clamped to the ends of the table.
  EXPECT_EQ(vfs_map(-0.1f, table, 0.0f, 1.0f), -0.1f);
  EXPECT_EQ(vfs_map(1.2f, table, 0.0f, 1.0f), 1.2f);
  EXPECT_EQ(vfs_map(5.0f, 1.0f, 2.0f), 2.0f);
  // A vector to an image and back.
  const eim_ByteImage image = vfs_convert(vec({0, 1, 2, 3, 4, 5}), 3);
  ASSERT_EQ(image.width(), 3);
  ASSERT_EQ(image.height(), 2);
  EXPECT_EQ(image.arrPtrE[0], 0);
  EXPECT_EQ(image.arrPtrE[5], 255);
  EXPECT_EQ(image.arrPtrE[1], 51);
  const ets_FloatVec back = vfs_convert(image);
  // The way back does not restore the original numbers: the result has unit length and is signed,
  // so the darkest pixel turns negative.
  EXPECT_NEAR(back.norm(), 1.0f, 1e-5);
  EXPECT_LT(back[0], 0.0f);
  // A constant vector has no range to stretch, and its pixels come out as 0.
  EXPECT_EQ(vfs_convert(vec({2, 2}), 2).arrPtrE[1], 0);
  // A block of zeros stays zero; the others become unit blocks.
  ets_FloatVec blocks = vec({3, 4, 0, 0, 5});
  vfs_blockNormalize(blocks, 2);
  EXPECT_EQ(blocks, vec({0.6f, 0.8f, 0, 0, 1}));
  ebs_FloatArr sims;
  // The three block products are 1, 0 and -1, the last counted as 0. trunc(3 * 0.5) = 1, so the
  // mean covers just the best block and is 1.
  EXPECT_FLOAT_EQ(vfs_blockCompare(vec({1, 0, 0, 1, 1, 0}), vec({1, 0, 1, 0, -1, 0}), 2,
                                   0.5f, sims),
                  1.0f);
  EXPECT_EQ(sims, make<ebs_FloatArr>({1, 0, 0}));
  // Matrix similarities.
  ets_FloatMat a(2, 2);
  a.identity(2);
  ets_FloatMat b(2, 2);
  b.init(0.0f);
  b[0][0] = 2.0f;
  b[1][1] = 3.0f;
  // For the identity against diag(2, 3) the expected values are (2 * 3)^2 = 36 and sqrt((4 + 9) /
  // 2) = sqrt(6.5). An empty matrix gives 0.
  EXPECT_EQ(vfs_volSim(a, b), 36.0f);
  EXPECT_FLOAT_EQ(vfs_statSim(a, b), std::sqrt(6.5f));
  EXPECT_EQ(vfs_statSim(ets_FloatMat(), b), 0.0f);
  const ets_SparseMat reverse = vfs_reverseMat(3);
  EXPECT_EQ(reverse.map(vec({1, 2, 3})), vec({3, 2, 1}));
}

TEST(EvalFunctionsTest, MagnitudeVectorsOfCues) {
  vfs_init();
  evc_FloatCue plain;
  plain.vecE = vec({1, -2});
  EXPECT_EQ(vfs_absVec(plain), vec({1, -2}));
  evc_IdCue wrapped;
  wrapped.cueCollectionRefE = plain;
  EXPECT_EQ(vfs_absVec(wrapped), vec({1, -2}));
  evc_CompactCue compact;
  compact.create(plain, 16);
  const ets_FloatVec expanded = vfs_absVec(compact);
  ASSERT_EQ(expanded.size(), 2);
  // The compact form is compared with a tolerance because its values need not be exact; the length
  // must still be that of the source vector.
  EXPECT_NEAR(expanded[1], -2.0f, 1e-3);
  // A collection of any length: 12,000 magnitudes from 3 jets.
  evc_CueArr jets;
  for (int32 k = 0; k < 3; ++k) {
    egc_AbsCue jet;
    jet.size(4000);
    for (int32 i = 0; i < 4000; ++i) jet.coefs()[i] = static_cast<float>(k);
    jets.arrE.add(jet);
    jets.arrE.add(plain);  // other members are skipped
  }
  const ets_FloatVec all = vfs_absVec(jets);
  ASSERT_EQ(all.size(), 12000);
  // The jets are joined in order of insertion, so the last component comes from the third jet,
  // whose coefficients are all 2.
  EXPECT_EQ(all[11999], 2.0f);
  EXPECT_EQ(errorText([] { vfs_absVec(ebs_IntObj(1)); }),
            "ert_Error ets_FloatVec vfs_absVec( const ebs_Object& cueA ):\n"
            "Cannot convert cue of type ebs_IntObj");
}

TEST(EvalFunctionsTest, RegroupingByPerson) {
  vfs_init();
  ets_FloatVecArr vecs;
  vecs.size(4, false);
  vecs[0] = vec({1, 0});
  vecs[1] = vec({0, 1});
  vecs[2] = vec({3, 0});
  vecs[3] = vec({0, 3});
  const ebs_IntArr ids = make<ebs_IntArr>({5, 2, 5, 2});
  const ebs_ObjectArr classes = vfs_vecArrArr(vecs, ids);
  ASSERT_EQ(classes.size(), 2);
  const ets_FloatVecArr& first = dynamic_cast<const ets_FloatVecArr&>(classes.object(0));
  ASSERT_EQ(first.size(), 2);
  // The test adds the two vectors instead of checking their positions, because equal ids leave the
  // order within a class open: (0, 1) and (0, 3) give 4 either way.
  EXPECT_EQ(first[0][1] + first[1][1], 4.0f);  // person 2 first
  const ets_FloatVecArr means = vfs_avgVecArr(vecs, ids);
  EXPECT_EQ(means[0], vec({0, 2}));
  EXPECT_EQ(means[1], vec({2, 0}));
  float w = 0.0f;
  float b = 0.0f;
  const float ratio = vfs_discrimination(vecs, ids, &w, &b);
  EXPECT_FLOAT_EQ(w, 1.0f);   // parallel vectors within each class
  // The four ordered pairs of the two class means have cosines 1, 0, 0 and 1, hence 0.5. Leaving
  // out the self pairs would give 0.
  EXPECT_FLOAT_EQ(b, 0.5f);   // orthogonal class means, self pairs count
  EXPECT_FLOAT_EQ(ratio, 2.0f);
  // Shared views of the caller's vectors.
  ebs_ObjectArr shared;
  vfs_vecArrArr(vecs, ids, shared);
  const ets_FloatVecArr& view = dynamic_cast<const ets_FloatVecArr&>(shared.object(1));
  // Equal data pointers show that the vector was not copied. Person 5 owns vectors 0 and 2, and
  // either may come first. vecs is declared before shared, so it is destroyed after it, as the
  // shared data requires.
  EXPECT_TRUE(view[0].arrPtrE == vecs[0].arrPtrE || view[0].arrPtrE == vecs[2].arrPtrE);
  // Samples: within-class differences and the alternating split.
  ebs_ObjectArr samples;
  for (int32 i = 0; i < 4; ++i) {
    ebs_ObjectSet s = sample(ids[i]);
    s.insert(vfs_SAMPLE_VECTOR, vecs[i]);
    samples.add(s);
  }
  const ets_FloatVecArr wc = vfs_wcVecArr(samples);
  ASSERT_EQ(wc.size(), 4);
  // The two differences of person 2 are opposite, so their sum is zero in whichever order they
  // come.
  EXPECT_EQ(wc[0] + wc[1], vec({0, 0}));
  ebs_ObjectList one;
  ebs_ObjectList two;
  vfs_split(samples, one, two);
  EXPECT_EQ(one.size(), 2);
  EXPECT_EQ(two.size(), 2);
  // The first list holds both samples of person 2: the alternation goes by person, and a person's
  // samples are not spread over the two lists.
  EXPECT_EQ(vfs_idArr(one), make<ebs_IntArr>({2, 2}));
  EXPECT_EQ(vfs_subVecArr(vecs, 1, 1)[3], vec({3}));
  vfs_map(samples, 1.0f, 2.0f, 0);
  // Sample 2 held (3, 0); its component 0 becomes (3 - 1) / 2 = 1 and the other component is left
  // alone.
  EXPECT_EQ(vfs_vecArr(samples, -1)[2], vec({1, 0}));
  vfs_normalize(samples);
  EXPECT_EQ(vfs_vecArr(samples, 1)[2], vec({1}));
}

TEST(EvalFunctionsTest, GaussianFitOfAHistogram) {
  // A sampled Gaussian of mean 0.3 and sigma 0.1 (in the fit's sense, e^-z^2).
  ebs_FloatArr values;
  // The fixed seed makes the values the same on each run, so the tolerances below cannot fail by
  // chance. The unsigned product wraps modulo 2^32, which is well defined.
  uint32 state = 7;
  for (int32 i = 0; i < 20000; ++i) {
    double sum = 0.0;
    for (int32 k = 0; k < 12; ++k) {
      state = state * 1664525u + 1013904223u;
      sum += (state >> 8) / 16777216.0;
    }
    // Twelve uniform numbers have a sum of mean 6 and variance 1. The factor 1 / sqrt(2) is needed
    // because a curve e^-z^2 with z = (x - mu) / sigma has a standard deviation of sigma /
    // sqrt(2).
    values.add(static_cast<float>(0.3 + (sum - 6.0) * 0.1 / std::sqrt(2.0)));
  }
  const ebs_FloatArr hist = vfs_hist(values, -0.2f, 0.8f, 100);
  float mu = 0.0f;
  float sigma = 0.0f;
  vfs_estimate(hist, -0.2f, 0.8f, mu, sigma);
  EXPECT_NEAR(mu, 0.3f, 0.02f);
  vfs_optimize(hist, -0.2f, 0.8f, mu, sigma);
  EXPECT_NEAR(mu, 0.3f, 0.01f);
  EXPECT_NEAR(sigma, 0.1f, 0.01f);
  // Moving the mean by half a sigma away from the fit must make the error larger.
  EXPECT_LT(vfs_error(hist, -0.2f, 0.8f, mu, sigma),
            vfs_error(hist, -0.2f, 0.8f, mu + 0.05f, sigma));
  // All mass in the median bin: a spread of half a bin instead of 0.
  ebs_FloatArr spike;
  spike.size(10, false);
  spike.init(0.0f);
  spike[0] = 5.0f;
  vfs_estimate(spike, 0.0f, 1.0f, mu, sigma);
  // Ten bins over 0 to 1 are 0.1 wide, so half a bin is 0.05.
  EXPECT_FLOAT_EQ(sigma, 0.05f);
  // Histogram equalisation: uniform values give a linear table.
  ebs_FloatArr uniform;
  for (int32 i = 0; i < 1000; ++i) uniform.add((i + 0.5f) / 1000.0f);
  const ebs_FloatArr heq = vfs_heqMap(uniform, 0.0f, 1.0f, 100, 10);
  ASSERT_EQ(heq.size(), 10);
  EXPECT_NEAR(heq[5], 0.505f, 0.01f);
  // Isotropization standardises each component.
  ets_FloatVecArr vecs;
  vecs.size(values.size(), false);
  // The second component is twice the first, with mean 0.6 and sigma 0.2, so the point (0.4, 0.8)
  // lies one sigma above the mean in both and must move by 1 in each.
  for (int32 i = 0; i < values.size(); ++i) vecs[i] = vec({values[i], 2.0f * values[i]});
  const ets_SparseAlt iso = vfs_isotropization(vecs, nullptr);
  const ets_FloatVec centre = iso.map(vec({0.3f, 0.6f}));
  EXPECT_NEAR(centre[0], 0.0f, 0.1f);
  EXPECT_NEAR(centre[1], 0.0f, 0.1f);
  const ets_FloatVec oneSigma = iso.map(vec({0.4f, 0.8f}));
  EXPECT_NEAR(oneSigma[0] - centre[0], 1.0f, 0.1f);
  EXPECT_NEAR(oneSigma[1] - centre[1], 1.0f, 0.1f);
}

TEST(EvalFunctionsTest, PlotsAndRanges) {
  ets_FloatVecArr vecs;
  vecs.size(3, false);
  vecs[0] = vec({0, 0, 5});
  vecs[1] = vec({1, 2, 5});
  vecs[2] = vec({1, 2, 6});
  const ebs_FloatArr ranges = vfs_rangeArr(vecs);
  // The ranges are stored as minimum and maximum pairs, one pair per component in order.
  EXPECT_EQ(ranges, make<ebs_FloatArr>({0, 1, 0, 2, 5, 6}));
  const ets_FloatRect rect = vfs_rangeRect(vecs, 0, 1);
  EXPECT_EQ(rect.vecMaxE.yE, 2.0f);
  // Each vector darkens its pixel by the step of 100 from white: 255 - 100 = 155 for one and 55
  // for the two that share the maximum corner. The minimum of both components falls on pixel 0.
  const eim_ByteImage plot = vfs_scatterPlot(vecs, rect, 0, 1, 11, 11, 100);
  EXPECT_EQ(plot.arrPtrE[0], 155);            // (0, 0)
  EXPECT_EQ(plot.arrPtrE[10 * 11 + 10], 55);  // two vectors at the corner
  EXPECT_EQ(plot.arrPtrE[5], 255);
  const ebs_ObjectArr rects = vfs_rangeRectArr(vecs, 0, 1, 1);
  ASSERT_EQ(rects.size(), 3);
  const eim_ByteImage tiles = vfs_scatterPlots(vecs, rects, 0, 2, 40, 40, 50);
  EXPECT_EQ(tiles.width(), 40);
  EXPECT_EQ(tiles.arrPtrE[0], 128);  // the grey gap
  // Histogram plot: an empty histogram draws no column.
  ebs_IntArr empty;
  empty.size(4, false);
  empty.init(0);
  const eim_ByteImage blank = vfs_plotHist(empty, 8, 10);
  for (int32 i = 0; i < 80; ++i) ASSERT_EQ(blank.arrPtrE[i], 255);
  const eim_ByteImage bars = vfs_plotHist(make<ebs_IntArr>({0, 4, 0, 0}), 4, 10);
  EXPECT_EQ(bars.arrPtrE[9 * 4 + 1], 0);  // the column of bin 1
  EXPECT_EQ(bars.arrPtrE[9 * 4 + 0], 0);  // its bottom row is drawn too
  // Even the tallest column stops short of the top row.
  EXPECT_EQ(bars.arrPtrE[0 * 4 + 1], 255);
  const eim_ByteImage all = vfs_plotHist(vecs, ranges, 3, 10, 8);
  // Each tile is 10 by 8 with a gap of 5 before it, and one more gap closes the right and bottom
  // edges: 3 * 15 + 5 = 50 wide, 13 + 5 = 18 high for the single row.
  EXPECT_EQ(all.width(), 15 * 3 + 5);
  EXPECT_EQ(all.height(), 13 + 5);
}

// A converter that stores a float cue of the image's first two pixels.
class PixelConverter : public epi_Module {
 public:
  // The image must already be in the carrier and have at least two pixels. The values are stored
  // unscaled, which lets the tests tell a normalised result from the template itself.
  void inProcess() const override {
    const eim_ByteImage& image =
        dynamic_cast<const eim_ByteImage&>(dcrE.object(epi_MAIN_BYTE_IMAGE));
    evc_FloatCue cue;
    cue.vecE = vec({static_cast<float>(image.arrPtrE[0]),
                    static_cast<float>(image.arrPtrE[1])});
    dcrE.set(epi_MAIN_VISUAL_CUE, cue);
    dcrE.ready(true);
  }
};

TEST(EvalFunctionsTest, ModulesRunOverImagesAlongTheRootPath) {
  vfs_init();
  e29_init();
  kernel_testing::TempDir dir;
  kernel_testing::writeFile(dir.file("a.pgm"), std::string("P5 2 1 255\n") + '\x03' + '\x04');
  // The zero pixel is appended as a char; inside a C string literal it would end the string and
  // shorten the file.
  kernel_testing::writeFile(dir.file("b.pgm"), std::string("P5 2 1 255\n") + '\x00' + '\x05');
  e29_FakeFinder finder;
  egp_SpatialGraph found;
  found.addNode().idE = 7;
  finder.graphsE.add(found);
  finder.write(dir.file("finder.txt").c_str(), esm_IO_ASCII);
  setenv("QVM_PATH", dir.path().c_str(), 1);
  ebs_ObjectArr samples;
  for (const char* name : {"a.pgm", "b.pgm"}) {
    ebs_ObjectSet s = sample(1);
    s.insert(vfs_SAMPLE_FILE_NAME, ebs_StringObj(name));
    s.insert(vfs_SAMPLE_GRAPH, egp_SpatialGraph());
    samples.add(s);
  }
  vfs_processFF(samples, "finder.txt", 20.0f);
  // The reference points at the record inside the collection, so the checks after vfs_processCV
  // see its changes without fetching the record again.
  const ebs_ObjectSet& first = dynamic_cast<const ebs_ObjectSet&>(samples.object(0));
  EXPECT_EQ(dynamic_cast<const egp_SpatialGraph&>(first.object(vfs_SAMPLE_GRAPH)).id(0), 7);
  EXPECT_FALSE(first.contains(vfs_SAMPLE_CONFIDENCE));  // the finder gave none
  vfs_processCV(samples, PixelConverter());
  EXPECT_FALSE(first.contains(vfs_SAMPLE_GRAPH));
  const ets_FloatVecArr vecs = vfs_vecArr(samples, -1);
  // Pixels 3 and 4 have length 5 and become (0.6, 0.8); pixels 0 and 5 become (0, 1).
  EXPECT_EQ(vecs[0], vec({0.6f, 0.8f}));
  EXPECT_EQ(vecs[1], vec({0, 1}));
  unsetenv("QVM_PATH");
}

}  // namespace

namespace {

// Magnitude-phase jets of nA points with coefficients from seedA.
egc_APhHomCueArr jets(int32 nA, int32 seedA) {
  egc_APhHomCueArr arr;
  arr.init(nA, egc_GaborParam());
  for (int32 i = 0; i < nA; ++i) {
    const egc_APhCue& view = dynamic_cast<const egc_APhCue&>(arr.cue(i));
    // The cue is a view into the array's own storage, so writing through it fills arr; the cast is
    // needed because coefs() is const on a const view.
    ebs_AbsPhase* coefs = const_cast<ebs_AbsPhase*>(view.coefs());
    for (int32 k = 0; k < view.size(); ++k) {
      // Magnitudes run from 1 to 5 for non-negative seeds and are never 0. The mask in the next
      // line keeps 15 bits, so the phase stays non-negative as an int16.
      coefs[k].absE = 1.0f + (seedA * 7 + i * 3 + k) % 5;
      coefs[k].phaseE.phaseE = static_cast<int16>((seedA * 1000 + k * 3000) & 0x7fff);
    }
  }
  return arr;
}

TEST(EvalFunctionsTest, JetTemplatesComparedAndMapped) {
  vfs_init();
  ebs_ObjectArr samples;
  for (int32 seed : {1, 1, 2}) {
    ebs_ObjectSet s = sample(seed);
    s.insert(vfs_SAMPLE_VECTOR, jets(2, seed));
    samples.add(s);
  }
  vfs_autoCompareDisp(samples);
  const egc_DispCueArrThrRelator relator;
  const float same = relator.sim(jets(2, 1), jets(2, 1));
  const ebs_ShortArr& row = dynamic_cast<const ebs_ShortArr&>(
      dynamic_cast<const ebs_ObjectSet&>(samples.object(0)).object(vfs_SAMPLE_SIM_ROW));
  ASSERT_EQ(row.size(), 2);
  // The expected value repeats the row's own rounding and upper clamp, since identical jets may
  // reach a similarity of 1.
  EXPECT_EQ(row[0], static_cast<int16>(std::min(32767.0f, std::nearbyint(same * 32768.0f))));
  // Through the identity the mapped magnitudes are the jets' own.
  const int32 n = 2 * egc_GaborParam().size();
  ets_FloatMat identity(n, n);
  identity.identity(n);
  ets_FloatVec zero;
  zero.size(n, false);
  zero.init(0.0f);
  // A zero offset and an identity matrix leave real and imaginary parts as they are, so the
  // magnitudes return as absE, up to the final normalisation. This replaces the jet templates
  // under key 514, so it must follow vfs_autoCompareDisp.
  vfs_mapAPhAbs(samples, ets_FloatAlt(zero, identity));
  const ets_FloatVec mapped = vfs_vecArr(samples, -1)[2];
  const egc_APhHomCueArr original = jets(2, 2);
  ets_FloatVec expected;
  for (int32 i = 0; i < 2; ++i) {
    const egc_APhCue& jet = dynamic_cast<const egc_APhCue&>(original.cue(i));
    for (int32 k = 0; k < jet.size(); ++k) expected.add(jet.coefs()[k].absE);
  }
  expected.normalize();
  ASSERT_EQ(mapped.size(), expected.size());
  for (int32 i = 0; i < n; ++i) EXPECT_NEAR(mapped[i], expected[i], 1e-4);
}

TEST(EvalFunctionsTest, ClassHistogramsAndBlockRows) {
  vfs_init();
  ets_FloatVecArr a;
  a.size(2, false);
  a[0] = vec({1, 0});
  a[1] = vec({0.6f, 0.8f});
  ets_FloatVecArr b;
  b.size(1, false);
  b[0] = vec({0, 1});
  ebs_ObjectArr classes;
  classes.add(a);
  classes.add(b);
  ebs_IntArr w;
  ebs_IntArr between;
  vfs_pairCorrlHist(classes, w, between);
  EXPECT_EQ(w.sum(), 2);  // (a0, a1) and (a1, a0)
  // Products are scaled by 32767 in this histogram: 0.6 gives 19660, which is bin 52428 after the
  // offset.
  EXPECT_EQ(w[static_cast<int32>(std::lround(0.6f * 32767)) + 32768], 2);
  EXPECT_EQ(between.sum(), 4);
  EXPECT_EQ(between[32768], 2);  // a0 with b0 both ways
  vfs_pairDistHist(classes, w, between);
  // The same arrays are passed again and the count is still 2, so the histograms are started
  // afresh and not added to.
  EXPECT_EQ(w.sum(), 2);
  EXPECT_EQ(w[65535], 2);  // at sigma 500 the close pair is near 1
  float within = 0.0f;
  vfs_discrimination(classes, &within, nullptr);
  // Self pairs count here too: class a gives (1 + 0.6 + 0.6 + 1) / 4 = 0.8, the single vector of
  // class b gives 1, and the result is the mean over the classes.
  EXPECT_FLOAT_EQ(within, (1.0f + 0.8f) / 2);
  // Block rows: two blocks of two, the better half kept.
  ebs_ObjectArr samples;
  for (const ets_FloatVec& v : {vec({1, 0, 0, 2}), vec({2, 0, 3, 0})}) {
    ebs_ObjectSet s = sample(1);
    s.insert(vfs_SAMPLE_VECTOR, v);
    samples.add(s);
  }
  vfs_autoCompare(samples, 2, 0.5f);
  const ebs_ShortArr& row = dynamic_cast<const ebs_ShortArr&>(
      dynamic_cast<const ebs_ObjectSet&>(samples.object(0)).object(vfs_SAMPLE_SIM_ROW));
  ASSERT_EQ(row.size(), 1);
  EXPECT_EQ(row[0], 32767);  // block 0 agrees fully, block 1 not at all
  // Per-class sub-vectors and maps from a collection.
  const ebs_ObjectArr cut = vfs_subVecArrArr(classes, 1, 1);
  EXPECT_EQ(dynamic_cast<const ets_FloatVecArr&>(cut.object(0))[1], vec({0.8f}));
  ebs_ObjectArr maps;
  maps.add(vfs_reverseMat(2));
  maps.add(vfs_reverseMat(2));
  ets_FloatVecArr twice = a;
  vfs_map(twice, maps);
  // Two reversals cancel each other, which shows that the maps of the collection are applied one
  // after the other.
  EXPECT_EQ(twice[1], a[1]);
  // Values 0.9 and 0.95 share the upper bin and add their weights, 2 + 3 = 5, where an unweighted
  // histogram would count 2.
  EXPECT_EQ(vfs_hist(make<ebs_FloatArr>({0.1f, 0.9f, 0.95f}),
                     make<ebs_FloatArr>({1, 2, 3}), 0.0f, 1.0f, 2),
            make<ebs_FloatArr>({1, 5}));
}

TEST(EvalFunctionsTest, MosaicsOfScatterPlots) {
  ets_FloatVecArr vecs;
  vecs.size(2, false);
  vecs[0] = vec({0, 0, 0, 0});
  vecs[1] = vec({1, 1, 1, 1});
  // Four components taken in steps of 2 give two rectangles, for the pairs (0, 1) and (2, 3).
  const ebs_ObjectArr pairs = vfs_rangeRectArr(vecs, 0, 1, 2);
  ASSERT_EQ(pairs.size(), 2);
  const eim_ByteImage stepped = vfs_scatterPlot(vecs, 2, pairs, 0, 1, 40, 40, 100);
  EXPECT_EQ(stepped.width(), 40);
  const int32 gap = 40 / 10;  // one column: gap W / 10
  EXPECT_EQ(stepped.arrPtrE[gap * 40 + gap], 155);  // tile 0's (0, 0) pixel
  const ebs_ObjectArr groups = vfs_rangeRectArrArr(vecs, 2, 0, 1);
  ASSERT_EQ(groups.size(), 2);
  const eim_ByteImage nested = vfs_scatterPlots(vecs, 2, groups, 0, 1, 80, 80, 100);
  EXPECT_EQ(nested.arrPtrE[0], 64);  // the dark grey of the outer mosaic
}

TEST(EvalFunctionsTest, LandmarkerAndTemplateRuns) {
  vfs_init();
  e29_init();
  kernel_testing::TempDir dir;
  kernel_testing::writeFile(dir.file("a.pgm"), std::string("P5 2 1 255\n") + '\x03' + '\x04');
  e29_FakeFinder marker;
  egp_SpatialGraph refined;
  refined.addNode().idE = 9;
  marker.graphsE.add(refined);
  // The module is saved in binary here and as text in the finder test, so loading is covered for
  // both formats.
  marker.write(dir.file("marker.bin").c_str(), esm_IO_BINARY);
  setenv("QVM_PATH", dir.path().c_str(), 1);
  ebs_ObjectArr samples;
  ebs_ObjectSet s = sample(1);
  s.insert(vfs_SAMPLE_FILE_NAME, ebs_StringObj("a.pgm"));
  s.insert(vfs_SAMPLE_GRAPH, egp_SpatialGraph());
  samples.add(s);
  vfs_processLM(samples, "marker.bin");
  const ebs_ObjectSet& record = dynamic_cast<const ebs_ObjectSet&>(samples.object(0));
  EXPECT_EQ(dynamic_cast<const egp_SpatialGraph&>(record.object(vfs_SAMPLE_GRAPH)).id(0), 9);
  vfs_processCVDisp(samples, PixelConverter());
  EXPECT_FALSE(record.contains(vfs_SAMPLE_GRAPH));
  // The template is stored as it came, (3, 4), without the scaling to unit length that
  // vfs_processCV applies.
  EXPECT_EQ(dynamic_cast<const evc_FloatCue&>(record.object(vfs_SAMPLE_VECTOR)).vecE,
            vec({3, 4}));
  // The path is still set at this point, so the error comes from the file being absent in that
  // directory and not from an unset variable.
  EXPECT_NE(errorText([&] { vfs_processLM(samples, "missing.bin"); }), "no error");
  unsetenv("QVM_PATH");
}

}  // namespace
