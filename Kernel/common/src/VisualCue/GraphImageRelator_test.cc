/*
 * Checks graph-to-image comparison with fakes whose values can be worked out by hand. The fixture
 * supplies an image whose value depends on the pixel, and builds graphs whose node cues have
 * chosen values, so expected similarities follow from fixedSim. A relator is either given graph
 * and image in the call, or has both assigned first and is then asked about node positions alone.
 * The fake's readsE counter shows how many image evaluations a search cost, which is how the cache
 * is told from a full search.
 */
#include "Kernel/common/src/VisualCue/GraphImageRelator.h"

#include <cstdlib>
#include <string>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CueArr.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Node similarities averaged with weights 2, 1, 1, ...
class WeightedIntegrator : public evc_Integrator {
 public:
  float sim(const ebs_FloatArr& simsA) const override {
    float sum = 0.0f;
    for (int32 i = 0; i < simsA.size(); ++i) sum += (i == 0 ? 2 : 1) * simsA.arrPtrE[i];
    return sum;
  }
};

// Differs from the fake only in claiming sub-pixel precision, which must keep the cache off even
// when width and step are whole pixels.
class SubPixelImage : public e28_FakeCueImage {
 public:
  bool subPixelPrecision() const override { return true; }
};

// Google Test builds a new fixture for each test, so image and read counts do not carry over.
class GraphImageRelatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e28_init();
    image.adopt(new e28_FakeCueImage());
    fake().widthE = 200;
    fake().heightE = 200;
  }
  // The cast is unchecked: it holds because SetUp puts an e28_FakeCueImage into image and no test
  // replaces it.
  e28_FakeCueImage& fake() { return static_cast<e28_FakeCueImage&>(*image); }

  // Nodes at (10 + 7i, 20 + 3i) whose cues have the values given; the
  // image's cue at (x, y) has value int(x) + 10 int(y).
  static evc_CueGraphPtr graph(std::initializer_list<int32> valuesA) {
    egp_SpatialGraph g;
    g.numberOfNodes(static_cast<int32>(valuesA.size()));
    evc_CueArr cues;
    int32 i = 0;
    for (int32 v : valuesA) {
      g.position(i, ets_Float3DVec(10.0f + 7 * i, 20.0f + 3 * i, 0.0f));
      // Cues are added in node order, so cue i belongs to node i: graph({210, 300}) puts 210 at
      // (10, 20) and 300 at (17, 23).
      cues.arrE.add(e28_FixedCue(11, v));
      ++i;
    }
    evc_CueGraphPtr ptr;
    ptr.adopt(new evc_CueGraph());
    ptr->create(g, cues);
    return ptr;
  }
  // Equal values give 1 and a difference of 1 gives 0.5; the result falls with distance but stays
  // above 0.
  static float fixedSim(int32 aA, int32 bA) {
    return 1.0f / (1.0f + static_cast<float>(std::abs(aA - bA)));
  }

  // Relators get this pointer, not a copy of the image, so their reads show up in fake().readsE.
  evc_CueImagePtr image;
};

TEST_F(GraphImageRelatorTest, ComparesAtTheGivenPositions) {
  const evc_CueGraphPtr g = graph({210, 300});
  const evc_GraphImageRelator relator;
  // Own positions (10, 20) and (17, 23): image values 210 and 247.
  const float expected = (fixedSim(210, 210) + fixedSim(300, 247)) / 2.0f;
  EXPECT_FLOAT_EQ(relator.sim(*g, *image), expected);
  // The calls below pass positions only, so graph and image have to be assigned first.
  relator.assign(g);
  relator.assign(image);
  ege_Cluster2D moved;
  moved.size(2);
  moved.arrPtrE[0] = ets_Float2DVec(11.0f, 20.0f);
  moved.arrPtrE[1] = ets_Float2DVec(10.0f, 29.0f);
  EXPECT_FLOAT_EQ(relator.sim(moved),
                  (fixedSim(210, 211) + fixedSim(300, 300)) / 2.0f);
  // Node 1 alone: its cue is 300 and the image at (10, 29) is 10 + 290 = 300.
  EXPECT_FLOAT_EQ(relator.nodeSim(1, moved.arrPtrE[1]), 1.0f);

  // Displacements are the node cues' own (value, -value).
  ets_Float2DVecArr disps;
  ebs_FloatArr sims;
  EXPECT_FLOAT_EQ(relator.disp(disps, sims), expected);
  EXPECT_TRUE(disps.arrPtrE[1] == ets_Float2DVec(300.0f, -300.0f));
  // No positions give 0 instead of a division by a node count of zero.
  EXPECT_EQ(relator.disp(ege_Cluster2D(), disps, sims), 0.0f);

  // An integrator replaces the mean.
  ebs_ObjectPtr integrator;
  integrator.adopt(new WeightedIntegrator());
  // The integrator belongs to the graph, so the same relator picks it up without being changed.
  g->integratorRefE.ptr(integrator);
  // The result is taken as the integrator returns it: 2 * 1 + 1/54, above the 1 that a mean could
  // reach.
  EXPECT_FLOAT_EQ(relator.sim(*g, *image),
                  2 * fixedSim(210, 210) + fixedSim(300, 247));

  // The argument order is fixed: the graph comes first, and swapping the two is an error.
  EXPECT_TRUE(relator.cue1(ebs_classOf<evc_CUE_GRAPH_ID>()));
  EXPECT_FALSE(relator.cue1(ebs_classOf<evc_CUE_IMAGE_ID>()));
  EXPECT_NE(errorText([&] { relator.sim(*image, *g); }), "no error");
  EXPECT_NE(errorText([] { evc_GraphImageRelator().sim(ege_Cluster2D()); }),
            "no error");
}

TEST_F(GraphImageRelatorTest, WindowSearch) {
  // With a cue of value 0 the smallest image value in the window wins, so the best position is
  // known beforehand.
  const evc_CueGraphPtr g = graph({0});
  evc_ScanDispGraphImageRelator relator;
  // Starts non-zero so that the test sees nodeDisp write the zero displacement.
  ets_Float2DVec d(5.0f, 5.0f);
  const ets_Float2DVec start(10.5f, 10.5f);

  // Width 0: no search.
  fake().readsE = 0;
  EXPECT_FLOAT_EQ(relator.nodeDisp(*g, 0, start, *image, d), fixedSim(0, 110));
  EXPECT_TRUE(d == ets_Float2DVec(0.0f, 0.0f));
  EXPECT_EQ(fake().readsE, 1);

  // Width 4 at 10.5 visits 8.5 .. 11.5 in x and y: the smallest value, 88,
  // at (8.5, 8.5) matches a cue of value 0 best.
  relator.scanWidthE = 4.0f;
  relator.scanStepE = 1.0f;
  fake().readsE = 0;
  EXPECT_FLOAT_EQ(relator.nodeDisp(*g, 0, start, *image, d), fixedSim(0, 88));
  EXPECT_TRUE(d == ets_Float2DVec(-2.0f, -2.0f));
  // One read at the start position plus the 4 x 4 window.
  EXPECT_EQ(fake().readsE, 1 + 16);

  // The start wins over the window when it matches best.
  const evc_CueGraphPtr centred = graph({110});
  EXPECT_FLOAT_EQ(relator.nodeDisp(*centred, 0, start, *image, d), 1.0f);
  EXPECT_TRUE(d == ets_Float2DVec(0.0f, 0.0f));

  // A positive width needs a positive step: refused by the search, by
  // assignment and by reading.
  evc_ScanDispGraphImageRelator endless;
  // Only the width is set; the default step is not positive, so the scan could not advance.
  endless.scanWidthE = 4.0f;
  EXPECT_NE(errorText([&] { endless.nodeDisp(*g, 0, start, *image, d); })
                .find("does not advance"),
            std::string::npos);
  EXPECT_NE(errorText([&] { relator = endless; }).find("positive scan step"),
            std::string::npos);
  EXPECT_EQ(relator.scanWidthE, 4.0f);
  // The text still has step 1, which shows that the refused assignment left the step alone.
  std::string form = text(relator);
  // 14 is the length of the text replaced. If it were not found, replace would throw
  // std::out_of_range.
  form.replace(form.find("scan step =  1"), 14, "scan step =  0");
  EXPECT_NE(errorText([&] { readText<evc_ScanDispGraphImageRelator>(form); })
                .find("positive scan step"),
            std::string::npos);
}

TEST_F(GraphImageRelatorTest, CacheFollowsWholePixelMovesLikeTheSearch) {
  const evc_CueGraphPtr g = graph({150, 260, 333});
  evc_ScanDispGraphImageRelator cached, plain;
  cached.scanWidthE = plain.scanWidthE = 4.0f;
  cached.scanStepE = plain.scanStepE = 1.0f;
  cached.useCacheE = true;
  cached.assign(g);
  cached.assign(image);
  plain.assign(g);
  plain.assign(image);
  // Without these two checks the loop could compare two uncached searches and prove nothing.
  ASSERT_TRUE(cached.cacheActive());
  ASSERT_FALSE(plain.cacheActive());

  ege_Cluster2D positions;
  positions.size(3);
  for (int32 i = 0; i < 3; ++i) {
    positions.arrPtrE[i] = ets_Float2DVec(30.5f + 9 * i, 40.5f + 4 * i);
  }
  ets_Float2DVecArr cachedDisps, plainDisps;
  ebs_FloatArr cachedSims, plainSims;
  // A fixed seed makes the walk the same on each run; the unsigned product wraps modulo 2^32 by
  // definition.
  uint32 seed = 7;
  for (int32 step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    // Compared exactly, not within a tolerance: cached results must be the very values the search
    // finds.
    EXPECT_EQ(cached.disp(positions, cachedDisps, cachedSims),
              plain.disp(positions, plainDisps, plainSims));
    for (int32 i = 0; i < 3; ++i) {
      EXPECT_TRUE(cachedDisps.arrPtrE[i] == plainDisps.arrPtrE[i]);
      EXPECT_EQ(cachedSims.arrPtrE[i], plainSims.arrPtrE[i]);
    }
    for (int32 i = 0; i < 3; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Moves x by -3 to 3 and y by -1 to 1, less than the width of 4, so successive windows
      // overlap and cached values can be reused. The remainder is made signed before the
      // subtraction, which would otherwise wrap below zero.
      positions.arrPtrE[i].xE += static_cast<float>(static_cast<int32>((seed >> 16) % 7) - 3);
      positions.arrPtrE[i].yE += static_cast<float>(static_cast<int32>((seed >> 20) % 3) - 1);
    }
  }

  // Evaluations per node: none where nothing moved, W + 1 after one pixel,
  // all W x W + 1 after W pixels or more.
  cached.disp(positions, cachedDisps, cachedSims);
  // Moves add up: each dx starts from where the previous one ended. For three nodes one pixel
  // costs 3 * 5 = 15 reads, and a jump of 4 or 9 leaves no overlap and costs 3 * 17 = 51.
  struct Move {
    float dx;
    int32 reads;
  } moves[] = {{0.0f, 0}, {1.0f, 3 * (4 + 1)}, {4.0f, 3 * 17}, {-9.0f, 3 * 17}};
  for (const Move& m : moves) {
    for (int32 i = 0; i < 3; ++i) positions.arrPtrE[i].xE += m.dx;
    fake().readsE = 0;
    cached.disp(positions, cachedDisps, cachedSims);
    EXPECT_EQ(fake().readsE, m.reads) << m.dx;
  }

  // One position more than the graph has nodes must be refused. The 15 characters compared cover
  // just the error class and its space, leaving the message free.
  ege_Cluster2D four;
  four.size(4);
  EXPECT_EQ(errorText([&] { cached.disp(four, cachedDisps, cachedSims); })
                .substr(0, 15),
            "ert_RangeError ");
}

TEST_F(GraphImageRelatorTest, CacheRecomputesZeroBestsAndStaysOffUnlessWholePixel) {
  // A node whose best similarity is exactly 0 is searched again every time.
  const evc_CueGraphPtr g = graph({110});
  // fixedSim never reaches 0, so a bias of -1 brings the perfect match of 1 at the start down to
  // exactly 0.
  static_cast<e28_FixedCue&>(const_cast<evc_Cue&>(
                                 g->cueCollection()->cue(0)))
      .biasE = -1.0f;
  evc_ScanDispGraphImageRelator relator;
  relator.scanWidthE = 2.0f;
  relator.scanStepE = 1.0f;
  relator.useCacheE = true;
  relator.assign(g);
  relator.assign(image);
  ASSERT_TRUE(relator.cacheActive());
  ege_Cluster2D at;
  at.size(1);
  at.arrPtrE[0] = ets_Float2DVec(10.5f, 10.5f);
  ets_Float2DVecArr disps;
  ebs_FloatArr sims;
  // The second call repeats the position, where a cached result would cost no reads; both calls
  // must cost 1 + 2 x 2 = 5.
  for (int32 call = 0; call < 2; ++call) {
    fake().readsE = 0;
    EXPECT_EQ(relator.disp(at, disps, sims), 0.0f);
    EXPECT_EQ(fake().readsE, 1 + 4);
  }

  // Each case breaks one condition of the cache while useCacheE stays true: the flag only asks for
  // it, cacheActive() tells whether it runs.
  struct Case {
    const char* what;
    float width, step;
    bool subPixel;
  } cases[] = {{"half steps", 4.0f, 0.5f, false},
               {"fractional width", 3.5f, 1.0f, false},
               {"sub-pixel image", 4.0f, 1.0f, true}};
  for (const Case& c : cases) {
    evc_ScanDispGraphImageRelator off;
    off.scanWidthE = c.width;
    off.scanStepE = c.step;
    off.useCacheE = true;
    off.assign(g);
    evc_CueImagePtr other;
    if (c.subPixel) {
      other.adopt(new SubPixelImage());
    } else {
      other = image;
    }
    off.assign(other);
    EXPECT_FALSE(off.cacheActive()) << c.what;
  }
}

TEST_F(GraphImageRelatorTest, StoredFormsEqualityAndPointers) {
  evc_ScanDispGraphImageRelator relator;
  relator.scanWidthE = 6.0f;
  relator.scanStepE = 0.5f;
  relator.useCacheE = true;
  // The whole text is compared, so a changed field order, spacing or version number fails here.
  EXPECT_EQ(text(relator),
            "evc_ScanDispGraphImageRelator evc_GraphImageRelator version = "
            "1.00\nevc_ScanDispGraphImageRelator version = 1.01\n"
            "scan width = 6\nscan step =  0.5\nuse cache = true\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const evc_ScanDispGraphImageRelator back = roundTrip(relator, kind);
    EXPECT_EQ(back.scanWidthE, 6.0f);
    EXPECT_EQ(back.scanStepE, 0.5f);
    EXPECT_TRUE(back.useCacheE);
  }
  // 1.00 has no use cache: the relator keeps its own.
  kernel_testing::ByteInStream old(
      "evc_ScanDispGraphImageRelator evc_GraphImageRelator version = 1.00\n"
      "evc_ScanDispGraphImageRelator version = 1.00\n"
      "scan width = 2\nscan step = 1\n");
  relator.read(old);
  EXPECT_EQ(relator.scanWidthE, 2.0f);
  EXPECT_TRUE(relator.useCacheE);
  // The settings differ from the defaults by now, so equality does not depend on them.
  EXPECT_TRUE(relator == evc_ScanDispGraphImageRelator());

  // The cast selects the converting assignment, which must refuse a base relator for the derived
  // class.
  EXPECT_EQ(errorText([&] {
              relator = static_cast<const ebs_Object&>(evc_GraphImageRelator());
            }),
            "ert_Error ebs_Object& evc_ScanDispGraphImageRelator::operator=( "
            "const ebs_Object& objectA ) : cannot convert class "
            "'evc_GraphImageRelator&' into 'evc_ScanDispGraphImageRelator&'");
  evc_GraphImageRelatorPtr ptr;
  ebs_ObjectPtr scan;
  scan.adopt(new evc_ScanDispGraphImageRelator());
  // A relator pointer accepts an object of a derived class; one of an unrelated class throws
  // below.
  ptr = scan;
  EXPECT_FALSE(ptr.isNull());
  ebs_ObjectPtr notRelator;
  notRelator.adopt(new e28_FakeCueImage());
  EXPECT_EQ(errorText([&] { ptr = notRelator; }),
            "ert_Error evc_GraphImageRelatorPtr& evc_GraphImageRelatorPtr::"
            "operator=( const ebs_ObjectPtr& objectPtrA ): cannot assign "
            "pointer to 'e28_FakeCueImage'");
}

}  // namespace
