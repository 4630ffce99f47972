/*
 * Checks the similarity evc_sim and the element count evc_countCues on templates built in memory
 * and on seed files read from a directory. SetUp initialises the cue module and then exports four
 * 8-bit compact cues, which the tests compare singly or wrapped into cue arrays. The expected
 * values come from evc_CompactCueRelator::sim on the same pairs of templates. Broken input is made
 * by overwriting one word of a good array, and its refusal is compared with the whole error text,
 * signature line included.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CompactCueRelator.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "Kernel/common/src/VisualCue/testing/Templates.h"
#include "gtest/gtest.h"

namespace {

using cue_testing::compactCue;
using cue_testing::cueArray;
using cue_testing::exported;
using cue_testing::floatCue;
using kernel_testing::errorText;

// Error texts start with the signature of the function that refused, so these lines also tell
// which entry point raised the error.
const char kSimSig[] =
    "ert_Error float evc_sim( const uint32* arr1A, int32 arr1SizeA, const "
    "uint32* arr2A, int32 arr2SizeA ):\n";
const char kCountSig[] =
    "ert_Error int32 evc_countCues( const uint32* arrA, int32 arrSizeA ):\n";

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    evc_init();
    // Correlations with the probe of about 0.4, 0.2 and -0.3: similarities
    // inside the map's rising part.
    probe = exported(compactCue(floatCue({1.0f, 0.0f, 0.0f}), 8));
    // Each vector has a length of about 1 (0.4² + 0.9165² is about 0.16 + 0.84), so its first
    // component is its correlation with the probe.
    near = exported(compactCue(floatCue({0.4f, 0.9165f, 0.0f}), 8));
    mid = exported(compactCue(floatCue({0.2f, 0.98f, 0.0f}), 8));
    far = exported(compactCue(floatCue({-0.3f, 0.954f, 0.0f}), 8));
  }
  static int32 n(const std::vector<uint32>& tA) { return static_cast<int32>(tA.size()); }
  static float sim(const std::vector<uint32>& aA, const std::vector<uint32>& bA) {
    return evc_sim(aA.data(), n(aA), bA.data(), n(bA));
  }
  // The reference value: one pair of compact templates compared directly, with no cue array around
  // them.
  static float pairSim(const std::vector<uint32>& aA, const std::vector<uint32>& bA) {
    return evc_CompactCueRelator::sim(aA.data(), n(aA), bA.data(), n(bA),
                                      evc_SM_STD_FERMI_SIM);
  }
  std::vector<uint32> probe, near, mid, far;
};

TEST_F(SimTest, CompactTemplatesCompareUnderTheStandardMap) {
  EXPECT_EQ(sim(probe, mid), pairSim(probe, mid));
  // The form without sizes has to give exactly the same float as the form with them.
  EXPECT_EQ(evc_sim(probe.data(), mid.data()), pairSim(probe, mid));
  // The default relator's template form is evc_sim, whatever map a compact
  // relator would use.
  evc_Relator relator;
  EXPECT_EQ(relator.sim(probe.data(), n(probe), mid.data(), n(mid)), sim(probe, mid));
  EXPECT_GT(pairSim(probe, near), pairSim(probe, mid));
  EXPECT_GT(pairSim(probe, mid), pairSim(probe, far));
}

TEST_F(SimTest, CueArraysCompareByTheirBestPair) {
  // The best match stands in the middle, so an answer taken from just the first or the last
  // element would fail.
  const std::vector<uint32> three = cueArray({far, near, mid});
  EXPECT_EQ(sim(probe, three), pairSim(probe, near));
  EXPECT_EQ(sim(three, probe), pairSim(near, probe));
  // An array without elements has no pair to compare and gives 0 rather than an error.
  EXPECT_EQ(sim(probe, cueArray({})), 0.0f);
  const std::vector<uint32> left = cueArray({far, mid});
  const std::vector<uint32> right = cueArray({far, near});
  const float best = std::max({pairSim(far, far), pairSim(far, near),
                               pairSim(mid, far), pairSim(mid, near)});
  // Arrays on both sides are compared crosswise, here 2 x 2 pairs, and not element by element.
  EXPECT_EQ(sim(left, right), best);
  // An inner array counts by its elements and not as one itself: probe, mid and far make 3.
  const std::vector<uint32> nested = cueArray({probe, cueArray({mid, far})});
  EXPECT_EQ(evc_countCues(nested.data(), n(nested)), 3);
  EXPECT_EQ(sim(nested, far), std::max({pairSim(probe, far), pairSim(mid, far),
                                        pairSim(far, far)}));
}

TEST_F(SimTest, OtherKindsAndBrokenSizesAreRefused) {
  // The size word of 8 bytes agrees with the two words present, so the refusal is due to the kind
  // and not to the size.
  std::vector<uint32> floatKind = {8, 0x1500F};
  const std::string unsupported =
      std::string(kSimSig) +
      "Cannot compare cues (unsupported format)\nPlease check if you loaded "
      "the correct relator module for this cue type\n";
  EXPECT_EQ(errorText([&] { sim(probe, floatKind); }), unsupported);
  EXPECT_EQ(errorText([&] { sim(floatKind, probe); }), unsupported);
  // The kind is also checked when the other side is an array whose own element is supported.
  EXPECT_EQ(errorText([&] { sim(cueArray({probe}), floatKind); }), unsupported);
  EXPECT_EQ(errorText([&] { evc_countCues(floatKind.data(), 2); }),
            std::string(kCountSig) + "(unsupported format)");

  const std::string corrupt = std::string(kSimSig) + "Corrupt data";
  // Here the 4 bytes agree with the single word given, but no room is left for a class word.
  const uint32 one[1] = {4};
  EXPECT_EQ(errorText([&] { evc_sim(one, 1, probe.data(), n(probe)); }), corrupt);
  EXPECT_EQ(errorText([&] { evc_countCues(one, 1); }),
            std::string(kCountSig) + "Corrupt data");

  // An element under two words would never move the walk on; one claiming
  // more words than its container has would be read past the end; a count
  // beyond the elements present runs out of words.
  std::vector<uint32> stuck = cueArray({probe});
  // cueArray writes four header words, so word 4 is the first element's size word; 4 bytes make it
  // one word long.
  stuck[4] = 4;
  std::vector<uint32> overlong = cueArray({probe});
  // Sizes are in bytes, so adding 4 claims exactly one word more than the array holds.
  overlong[4] += 4;
  std::vector<uint32> overcounted = cueArray({probe});
  // Word 2 of the header is the element count.
  overcounted[2] = 0xFFFFFFFF;
  for (const auto* t : {&stuck, &overlong, &overcounted}) {
    EXPECT_EQ(errorText([&] { sim(probe, *t); }), corrupt);
    EXPECT_EQ(errorText([&] { evc_countCues(t->data(), n(*t)); }),
              std::string(kCountSig) + "Corrupt data");
  }
  // Nesting: 64 levels are followed, deeper ones refused.
  std::vector<uint32> deep = probe;
  // Each pass wraps the previous result in one more array, so probe ends up inside 64 of them and
  // is still the one cue counted.
  for (int level = 0; level < 64; ++level) deep = cueArray({deep});
  EXPECT_EQ(evc_countCues(deep.data(), n(deep)), 1);
  EXPECT_EQ(sim(deep, probe), pairSim(probe, probe));
  // The 65th array around the same sound template is what tips it into refusal.
  deep = cueArray({deep});
  EXPECT_EQ(errorText([&] { sim(deep, probe); }), corrupt);
}

TEST_F(SimTest, SeedTemplatesAreSoundAndComparable) {
  int seeds = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(OW_VISUALCUE_CORPUS_DIR)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    // The file is read as whole 32-bit words, so a length with a remainder stops the test here.
    ASSERT_EQ(bytes.size() % 4, 0u);
    std::vector<uint32> words(bytes.size() / 4);
    // Copying the bytes into a word vector gives evc_sim properly aligned words, which the
    // string's buffer does not promise.
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(words.data()));
    // Templates of other layouts (the Gabor jet arrays count words and carry
    // no check word) are seeds for the refusals.
    if (entry.path().filename().string().rfind("refused_", 0) == 0) {
      EXPECT_FALSE(evc_consistent(words.data(), static_cast<int32>(words.size())));
      EXPECT_NE(errorText([&] {
                  evc_sim(words.data(), static_cast<int32>(words.size()),
                          words.data(), static_cast<int32>(words.size()));
                }),
                "no error");
      continue;
    }
    // A seed is two templates, the first one's size word saying where the
    // second begins.
    const size_t first = words[0] >> 2;
    // Strictly less, so that at least one word is left for the second template and the pointer to
    // it stays inside the vector.
    ASSERT_LT(first, words.size());
    EXPECT_TRUE(evc_consistent(words.data(), static_cast<int32>(first)));
    EXPECT_GE(evc_countCues(words.data(), static_cast<int32>(first)), 1);
    const float s = evc_sim(words.data(), static_cast<int32>(first),
                            words.data() + first,
                            static_cast<int32>(words.size() - first));
    EXPECT_GE(s, 0.0f);
    EXPECT_LE(s, 1.0f);
    ++seeds;
  }
  // Without this minimum an empty directory, or one with nothing but refused seeds, would pass
  // without comparing a single pair.
  EXPECT_GE(seeds, 3);
}

}  // namespace
