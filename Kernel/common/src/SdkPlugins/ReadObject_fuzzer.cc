// libFuzzer target: reads one object of any registered class, the SDK
// plug-in classes included, as text and as binary. An SDK template that
// reads is exported, imported and copied, which must stay within its words;
// an SDK template relator that reads compares a template with itself; a
// concatenating feature-vector creator that reads runs on a small image
// (its members can only be further concatenating creators here).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/SdkPlugins/FvcCatArr.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/SdkPlugins/SdkCueRelator.h"

namespace {

void checkSdkCue(const vcv_SdkCue& cueA) {
  const int32 n = cueA.exportArrSize();
  if (n > (1 << 20)) return;
  std::vector<uint32> words(size_t(n) + 1);
  if (cueA.exportArr(words.data(), n) != n) std::abort();
  vcv_SdkCue back;
  if (n > 0 && back.importArr(words.data(), n) != n) std::abort();
  cueA.formatId();
  vcv_SdkCue copy(cueA);
  if (copy.exportArrSize() != n) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vcv_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (object.isNull()) continue;
      if (auto* cue = dynamic_cast<vcv_SdkCue*>(object.ptr())) checkSdkCue(*cue);
      if (auto* relator = dynamic_cast<vcv_SdkCueRelator*>(object.ptr())) {
        const ebs_IntArr words = vcv_sdkTemplate(1, ebs_ByteArr(), false, "");
        vcv_SdkCue cue;
        cue.data(words);
        relator->sim(cue, cue);
      }
      if (auto* cat = dynamic_cast<vcv_FvcCatArr*>(object.ptr())) {
        eim_ByteImage image;
        image.size(8, 8);
        ets_FloatVec vec;
        cat->process(image, egp_SpatialGraph(), vec);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
