/*
 * Exercises the converter and relator plug-ins against a fake host, a plain record reached through
 * four callbacks. The fixture builds one carrier with an image, a graph and a pre-cue and attaches
 * the converter to the host; module.in then passes carriers to onCarrier, and module.out asks
 * onCue for a template and packs it. The relator test builds templates with vcv_sdkTemplate,
 * alters single words and checks the resulting error texts. Host state carries over within a test,
 * so expected counts and sizes depend on the order of the steps.
 */
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/SdkPlugins/ConverterPluginModule.h"
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"
#include "Kernel/common/src/SdkPlugins/ScoredCue.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"
#include "Kernel/common/src/processing_modules/Types.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;

// Bytes count up from firstA and wrap at 256; body(6) holds 1 to 6.
ebs_ByteArr body(int32 nA, uint8 firstA = 1) {
  ebs_ByteArr b;
  b.size(nA, false);
  for (int32 i = 0; i < nA; ++i) b[i] = uint8(firstA + i);
  return b;
}

// The host of the tests: records what the callbacks see and answers with
// the template it is told to.
struct Host {
  // Counts onCarrier calls, so a refused input shows up as a count that did not move.
  int32 carriers = 0;
  std::vector<std::string> seen;  // per carrier: image width and node 0 x
  // The answer onCue gives; a test sets bodySize before out() to choose the length of the next
  // template.
  int32 id = 7;
  int32 bodySize = 6;
  float confidence = 0.75f;
  int32 fetches = 0;
  // Similarity callback records.
  int32 simId = 0, size1 = 0, size2 = 0;
  // Address inside the first template given to sim, kept to show where the body starts; it is
  // compared, not read.
  const uint8* body1 = nullptr;
  bool threadSafe = true;
};

// hostA is the pointer given to init, so the cast holds only for a Host. Image width 20, node 0 at
// x = 15 and a toolkit graph give "20 15 toolkit"; without an image the text starts with "none".
void onCarrier(void* hostA, const epi_CommonDCR& carrierA) {
  Host& host = *static_cast<Host*>(hostA);
  ++host.carriers;
  std::string s = "none";
  if (carrierA.contains(epi_MAIN_BYTE_IMAGE)) {
    s = std::to_string(carrierA.image(epi_MAIN_BYTE_IMAGE).width());
  }
  if (carrierA.contains(epi_MAIN_SPATIAL_GRAPH)) {
    s += " " + std::to_string(int(
                   carrierA.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(0).xE));
  }
  if (carrierA.contains(epi_TOOLKIT_GRAPH)) s += " toolkit";
  host.seen.push_back(s);
}

// Fills in id and body through the pointers and returns the confidence, which the module files
// under epi_CONFIDENCE in its output.
float onCue(void* hostA, int32* idA, ebs_ByteArr* bodyA) {
  Host& host = *static_cast<Host*>(hostA);
  ++host.fetches;
  *idA = host.id;
  *bodyA = body(host.bodySize);
  return host.confidence;
}

// Returns a fixed 0.5, so the tests judge the call by the recorded id, sizes and address.
float onSim(void* hostA, int32 idA, const uint8* b1A, int32 s1A,
            const uint8*, int32 s2A) {
  Host& host = *static_cast<Host*>(hostA);
  host.simId = idA;
  host.size1 = s1A;
  host.size2 = s2A;
  host.body1 = b1A;
  return 0.5f;
}

bool onThreadSafe(void* hostA) { return static_cast<Host*>(hostA)->threadSafe; }

class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcv_init();
    eim_ByteImage image;
    // 40 by 20 makes the 800 pixels filled below. Width 40 and the node's x = 30 both halve
    // evenly, which the transform test relies on.
    image.size(40, 20);
    for (int32 i = 0; i < 800; ++i) image.pixels()[i] = uint8(i);
    carrier.set(epi_MAIN_BYTE_IMAGE, image);
    egp_SpatialGraph graph;
    graph.addNode();
    graph.position(0, ets_Float3DVec(30, 10, 0));
    carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
    // Present so that the converter test can see the output drop it while the input keeps it.
    carrier.set(epi_PRE_CUE, ebs_IntObj(1));
    carrier.ready(true);
    module.init(&host, onCarrier, onCue);
  }

  // Declared before module and so destroyed after it: SetUp gives the module this object's
  // address.
  Host host;
  epi_CommonDCR carrier;
  vcv_ConverterPluginModule module;
};

TEST_F(PluginsTest, ConverterHandsCarriersAndFetchesTemplates) {
  // Nothing pending: empty, not ready, no callback.
  epi_CommonDCR none = module.out();
  EXPECT_FALSE(none.ready());
  EXPECT_FALSE(none.contains(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(host.fetches, 0);

  module.in(carrier);
  // The same carrier goes in twice, so the two outputs can differ only by their place in the
  // queue.
  module.in(carrier);
  EXPECT_EQ(module.pending(), 2);
  const epi_CommonDCR first = module.out();
  const epi_CommonDCR second = module.out();
  EXPECT_EQ(host.fetches, 2);
  EXPECT_TRUE(first.ready());
  EXPECT_FALSE(first.contains(epi_MAIN_BYTE_IMAGE));  // only the template
  EXPECT_TRUE(second.contains(epi_MAIN_BYTE_IMAGE));  // the last input too
  EXPECT_FALSE(second.contains(epi_PRE_CUE));
  EXPECT_TRUE(carrier.contains(epi_PRE_CUE));  // the input keeps it
  const auto& cue =
      static_cast<const vcv_SdkCue&>(second.object(epi_MAIN_VISUAL_CUE));
  // A 6-byte body under the normal header takes 5 + (6 + 3) / 4 = 7 words. Word 2 is the template
  // id, word 3 the body size in bytes before padding.
  ASSERT_EQ(cue.exportArrSize(), 7);
  EXPECT_EQ(cue.dataPtr()[2], 7u);
  EXPECT_EQ(cue.dataPtr()[3], 6u);
  EXPECT_FLOAT_EQ(
      static_cast<const ebs_FloatObj&>(second.object(epi_CONFIDENCE)).valueE,
      0.75f);
  // Both pending slots are used up, so this call behaves like the very first one.
  EXPECT_FALSE(module.out().ready());

  // A 5-byte body with the compact header: the slot is used up, the output
  // stays.
  module.compactHeaderE = true;
  host.bodySize = 5;
  module.in(carrier);
  EXPECT_NE(errorText([&] { module.out(); }).find("must be a multiple of 4"),
            std::string::npos);
  EXPECT_EQ(module.pending(), 0);
}

TEST_F(PluginsTest, ConverterWithImageTransform) {
  // Factor 2 turns width 40 into 20 and x = 30 into 15.
  module.imageTrafoRefE = vde_DownscaleImageTrafo(2);
  module.in(carrier);
  ASSERT_EQ(host.seen.size(), 1u);
  EXPECT_EQ(host.seen[0], "20 15 toolkit");  // transformed for the host
  const epi_CommonDCR out = module.out();
  EXPECT_EQ(out.image(epi_MAIN_BYTE_IMAGE).width(), 40);  // originals kept
  EXPECT_EQ(out.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(0).xE, 30);
  EXPECT_EQ(carrier.image(epi_MAIN_BYTE_IMAGE).width(), 40);

  // Has an image but no graph: refused while a transform is set.
  epi_CommonDCR bare;
  bare.set(epi_MAIN_BYTE_IMAGE, eim_ByteImage());
  bare.ready(true);
  EXPECT_NE(errorText([&] { module.in(bare); }).find("data carrier has no graph"),
            std::string::npos);
  module.imageTrafoRefE.free();
  module.in(bare);  // handed over unchecked without a transform
  // Two calls from three inputs, because the refused one never reached the host.
  EXPECT_EQ(host.carriers, 2);

  vcv_ConverterPluginModule unattached;
  EXPECT_NE(errorText([&] { unattached.in(carrier); })
                .find("This plugin has no connection to a parent "
                      "implementation."),
            std::string::npos);
  // Both settings differ from a new module's, or from the factor 2 used above, so a round trip
  // that lost them would be noticed.
  module.compactHeaderE = true;
  module.imageTrafoRefE = vde_DownscaleImageTrafo(3);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vcv_ConverterPluginModule back = roundTrip(module, kind);
    EXPECT_TRUE(back.compactHeaderE);
    EXPECT_EQ(static_cast<const vde_DownscaleImageTrafo&>(
                  *back.imageTrafoRefE.get()).factorE,
              3);
  }
}

TEST_F(PluginsTest, RelatorChecks) {
  vcv_RelatorPluginRelator relator;
  EXPECT_TRUE(relator.needsParent());
  EXPECT_FALSE(relator.simIsThreadSafe());
  // Seven words: 28 bytes in all, the class id, id 7, body size 6, the checksum and two body
  // words. The vector is copied out while the array is still alive.
  const std::vector<uint32> t7a = [] {
    const ebs_IntArr a = vcv_sdkTemplate(7, body(6), false, "");
    return std::vector<uint32>(reinterpret_cast<const uint32*>(a.arrPtrE),
                               reinterpret_cast<const uint32*>(a.arrPtrE) + a.size());
  }();
  auto full = [](int32 idA, int32 nA) {
    const ebs_IntArr a = vcv_sdkTemplate(idA, body(nA), false, "");
    return std::vector<uint32>(reinterpret_cast<const uint32*>(a.arrPtrE),
                               reinterpret_cast<const uint32*>(a.arrPtrE) + a.size());
  };
  auto compact = [](int32 idA, int32 nA) {
    const ebs_IntArr a = vcv_sdkTemplate(idA, body(nA), true, "");
    return std::vector<uint32>(reinterpret_cast<const uint32*>(a.arrPtrE),
                               reinterpret_cast<const uint32*>(a.arrPtrE) + a.size());
  };
  auto sim = [&relator](const std::vector<uint32>& aA, const std::vector<uint32>& bA) {
    return relator.sim(aA.data(), int32(aA.size()), bA.data(), int32(bA.size()));
  };
  // Error texts carry this signature in front, so its wording must match kWordSimG letter for
  // letter.
  const std::string sig =
      "ert_Error virtual float vcv_RelatorPluginRelator::sim( const uint32* "
      "arr1A, int32 arr1SizeA, const uint32* arr2A, int32 arr2SizeA ) const:";
  EXPECT_EQ(errorText([&] { sim(t7a, t7a); }),
            sig + "\nThis plugin has no connection to a parent implementation.");
  vcv_RelatorPluginRelator attached;
  attached.init(&host, onSim, onThreadSafe);
  // Hands over host and callbacks, after which relator calls onSim itself.
  relator.setParent(&attached);
  EXPECT_FALSE(relator.needsParent());
  EXPECT_TRUE(relator.simIsThreadSafe());

  // An 8-byte body against the 6-byte one: bodies may differ in length, and each size is reported
  // separately.
  const std::vector<uint32> t7b = full(7, 8);
  EXPECT_FLOAT_EQ(sim(t7a, t7b), 0.5f);
  EXPECT_EQ(host.simId, 7);
  EXPECT_EQ(host.size1, 6);
  EXPECT_EQ(host.size2, 8);
  // 20 bytes is the 5-word normal header; the host gets a pointer into the caller's words, not a
  // copy.
  EXPECT_EQ(host.body1, reinterpret_cast<const uint8*>(t7a.data()) + 20);

  std::vector<uint32> shortSize = t7a;
  std::vector<uint32> bigBody = t7a;
  // Seven words leave 28 - 20 = 8 bytes for the body, so 100 cannot fit.
  bigBody[3] = 100;
  std::vector<uint32> negative = t7a;
  // As a signed number this size is below zero, which has its own check ahead of the upper bound.
  negative[3] = 0x80000000u;
  std::vector<uint32> tiny = {8, 0x42E008};
  // sizeA is the length passed to sim and may be less than the vector holds. With 6, t7a's claim
  // of 7 words is too large; with 1 it is shorter than any header. The compact template has 3 + 2
  // = 5 words and so passes the length check, then fails because word 1 holds id 7 instead of the
  // class id.
  struct Case {
    std::vector<uint32> a;
    int32 sizeA;
    std::string error;
  } cases[] = {
      {t7a, 6, "\nCorrupt cue data (size mismatch)"},
      {bigBody, 7, "cue 1 body size exceeds allocated size\n"},
      {negative, 7, "\nCorrupt cue data (size mismatch)"},
      {tiny, 2, "\nIncorrect cue formet"},
      {t7a, 1, "\nIncorrect cue formet"},
      {compact(7, 8), 5,
       "\nCue relates to different object (class id mismatch)\nThis error can "
       "also occur when the relator module expects a normal header but the "
       "template actually has a compact header.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] {
                relator.sim(c.a.data(), c.sizeA, t7b.data(), int32(t7b.size()));
              }),
              sig + c.error);
  }
  // Only the upper 16 bits count now: 0x10001 and 0x10002 match, 0x10001 and 0x20001 do not. The
  // host is told the first template's id.
  relator.idMaskE = 0xFFFF0000u;
  EXPECT_FLOAT_EQ(sim(full(0x10001, 4), full(0x10002, 4)), 0.5f);
  EXPECT_EQ(host.simId, 0x10001);
  EXPECT_EQ(errorText([&] { sim(full(0x10001, 4), full(0x20001, 4)); }),
            sig + "\nCues are not comparable. Cue IDs differ (65537 vs. 131073)");
  relator.idMaskE = 0xFFFFFFFFu;
  relator.compactHeaderE = true;
  // Read as compact, a normal template shows its class id, 4382728, where the template id belongs.
  EXPECT_NE(errorText([&] { sim(t7a, t7a); })
                .find("Template id (4382728) appears to be incorrect."),
            std::string::npos);
  // Word 0 is 20 for the 8-byte body, and 20 - 12 header bytes gives size1 = 8.
  EXPECT_FLOAT_EQ(sim(compact(3, 8), compact(3, 4)), 0.5f);
  EXPECT_EQ(host.size1, 8);

  // Cues: exactly SDK cues.
  vcv_SdkCue cue;
  cue.data(vcv_sdkTemplate(3, body(8), true, ""));
  EXPECT_FLOAT_EQ(relator.sim(cue, cue), 0.5f);
  // A scored cue is refused even though it holds an SDK cue, since the relator does not unwrap it.
  EXPECT_EQ(errorText([&] { relator.sim(cue, vcv_ScoredCue(cue, 1)); }),
            "ert_Error float vcv_RelatorPluginRelator::sim( const evc_Cue& "
            "cue1A, const evc_Cue& cue2A ) const:\nincorrect cue (vcv_SdkCue, "
            "vcv_ScoredCue)");
  EXPECT_NE(errorText([&] { relator.sim(cue, vcv_SdkCue()); })
                .find("Incorrect cue formet"),
            std::string::npos);

  // Stored: the settings, not the attachment.
  relator.idMaskE = 0xFFFF0000u;
  // The mask must appear unsigned: 0xFFFF0000 is 4294901760.
  const std::string form = kernel_testing::text(relator);
  EXPECT_NE(form.find("id mask =             4294901760\n"), std::string::npos)
      << form;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vcv_RelatorPluginRelator back = roundTrip(relator, kind);
    EXPECT_EQ(back.idMaskE, 0xFFFF0000u);
    EXPECT_TRUE(back.compactHeaderE);
    EXPECT_TRUE(back.needsParent());
  }
  EXPECT_EQ(errorText([&] { relator.setParent(&cue); }),
            "ert_Error void vcv_RelatorPluginRelator::setParent( const "
            "ebs_Object* objectPtrA ):\nobject is 'vcv_SdkCue' but must be "
            "'vcv_RelatorPluginRelator'");
}

}  // namespace
