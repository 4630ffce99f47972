/*
 * Checks that external cues and their relator work on borrowed templates and pick the right source
 * of similarity. The fixture exports two compact cues into vectors and points the external cues at
 * them. A stub relator and a stub function return different fixed values and count their calls, so
 * each result shows which path answered and the counters show that the others stayed idle. Copies
 * and stored forms are then checked for which pointers they keep.
 */
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CompactCueRelator.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "Kernel/common/src/VisualCue/testing/Templates.h"
#include "gtest/gtest.h"

namespace {

using cue_testing::compactCue;
using cue_testing::exported;
using cue_testing::floatCue;
using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

// A relator that answers fixed values and counts its template calls.
class CountingRelator : public evc_Relator {
 public:
  mutable int calls = 0;
  float sim(const uint32*, int32, const uint32*, int32) const override {
    ++calls;
    return 0.125f;
  }
  using evc_Relator::sim;
  // Derived from the template's word 3, so a test can tell which template was passed on.
  uint32 imageStamp(const uint32* arrA, int32) const override { return arrA[3] + 1; }
  using evc_Relator::imageStamp;
  bool simIsThreadSafe() const override { return true; }
};

struct FunctionCalls {
  int calls = 0;
};

// A plain function has no state of its own; the counter reaches it through the context pointer.
float countingFunction(void* contextA, const void*, const void*) {
  ++static_cast<FunctionCalls*>(contextA)->calls;
  return 0.75f;
}

class ExtCueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    evc_init();
    a = exported(compactCue(floatCue({1.0f, 0.0f, 0.0f}, 2), 8));
    b = exported(compactCue(floatCue({0.4f, 0.9165f, 0.0f}, 2), 8));
    // The cues point into the vectors' storage, so a and b must not be resized or reassigned after
    // this.
    cueA.templatePtrE = a.data();
    cueB.templatePtrE = b.data();
  }
  // Declared before the cues, the vectors are destroyed after them.
  std::vector<uint32> a, b;
  evc_ExtCue cueA, cueB;
};

TEST_F(ExtCueTest, ExternalCuesCompareTheirTemplates) {
  EXPECT_EQ(cueA.sim(cueB), evc_sim(a.data(), b.data()));
  const std::string sig = "ert_Error float evc_ExtCue::sim( const evc_Cue& cueA ) const:\n";
  EXPECT_EQ(errorText([&] { cueA.sim(floatCue({1.0f})); }),
            sig + "cue is 'evc_FloatCue' but must be evc_ExtCue");
  EXPECT_EQ(errorText([&] { cueA.sim(evc_ExtCue()); }),
            sig + "the external cue has no template");
  // Copies and stored forms carry no template.
  EXPECT_EQ(evc_ExtCue(cueA).templatePtrE, nullptr);
  EXPECT_EQ(text(cueA), "evc_ExtCue 1.00\n");
  EXPECT_EQ(readText<evc_ExtCue>(text(cueA, esm_IO_BINARY), esm_IO_BINARY).templatePtrE,
            nullptr);
}

TEST_F(ExtCueTest, RelatorPrefersFunctionThenRelatorThenCue) {
  evc_ExtRelator ext;
  EXPECT_EQ(ext.sim(cueA, cueB), evc_sim(a.data(), b.data()));
  EXPECT_FALSE(ext.simIsThreadSafe());

  CountingRelator wrapped;
  // The relator is borrowed, so wrapped has to outlive its use by ext.
  ext.relatorE = &wrapped;
  EXPECT_EQ(ext.sim(cueA, cueB), 0.125f);
  EXPECT_EQ(wrapped.calls, 1);
  EXPECT_TRUE(ext.simIsThreadSafe());

  FunctionCalls calls;
  ext.simFunctionE = countingFunction;
  ext.contextE = &calls;
  EXPECT_EQ(ext.sim(cueA, cueB), 0.75f);
  EXPECT_EQ(calls.calls, 1);
  // Still 1 from the earlier call: with both set, the function wins and the relator is not asked.
  EXPECT_EQ(wrapped.calls, 1);
  // The template form is evc_sim whatever is set.
  EXPECT_EQ(ext.sim(a.data(), static_cast<int32>(a.size()), b.data(),
                    static_cast<int32>(b.size())),
            evc_sim(a.data(), b.data()));
  EXPECT_EQ(wrapped.calls, 1);
  // Even with a function set, the cues are checked first, so the function never sees a cue without
  // a template.
  EXPECT_NE(errorText([&] { ext.sim(cueA, floatCue({1.0f})); }).find("must be evc_ExtCue"),
            std::string::npos);

  EXPECT_EQ(ext.imageStamp(cueA), a[3] + 1);
  // The stub ignores the size 3 and reads word 3 of the whole vector.
  EXPECT_EQ(ext.imageStamp(b.data(), 3), b[3] + 1);
  EXPECT_EQ(errorText([&] { ext.imageStamp(floatCue({1.0f})); }),
            "ert_Error uint32 evc_ExtRelator::imageStamp( const evc_Cue& cueA ) "
            "const:\n cueA is 'evc_FloatCue' but must be evc_ExtCue");
  // The wrapped relator's test: a template under 512 bytes is suspect.
  ebs_String report;
  EXPECT_FALSE(ext.isConsistent(a.data(), &report));
  EXPECT_NE(std::string(report.cStr()).find("incorrect size value"), std::string::npos);

  evc_ExtRelator bare;
  // Without a relator the stamp is 0 before the cue's class is looked at, so even a float cue is
  // accepted.
  EXPECT_EQ(bare.imageStamp(floatCue({1.0f})), 0u);
  EXPECT_EQ(bare.imageStamp(a.data(), 3), 0u);
  EXPECT_EQ(errorText([&] { bare.isConsistent(a.data(), nullptr); }),
            "ert_Error bool evc_ExtRelator::isConsistent( const void* "
            "templatePtrA, ebs_String* reportPtrA ) const;\t\n:deep consistency "
            "check not supported");
  const evc_ExtRelator copy(ext);
  EXPECT_EQ(copy.relatorE, &wrapped);
  EXPECT_EQ(copy.contextE, &calls);
  // In contrast to the copy, a stored form cannot carry borrowed pointers, so they come back null.
  const evc_ExtRelator back = readText<evc_ExtRelator>(text(ext));
  EXPECT_EQ(back.relatorE, nullptr);
  EXPECT_EQ(back.simFunctionE, nullptr);
}

}  // namespace
