// Reads one object of any registered class, with the binary-cue table
// registered, as text and as binary; bit cues and bit-vector-array cues read
// are compared with themselves and exported (and their templates compared),
// and the input is also taken as two templates for the relator.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/BinaryCue/BitCue.h"
#include "Kernel/common/src/BinaryCue/BitVecArrCue.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"

namespace {

void run(const ebs_Object& objectA) {
  if (const auto* bits = dynamic_cast<const vfh_BitCue*>(&objectA)) {
    bits->sim(*bits);
  } else if (const auto* cue = dynamic_cast<const vfh_BitVecArrCue*>(&objectA)) {
    cue->sim(*cue);
    const int32 n = cue->exportArrSize();
    if (n < 9 || n > 1 << 16) return;
    std::vector<uint32> words(static_cast<size_t>(n));
    cue->exportArr(words.data(), n);
    vfh_BitVecArrCueRelator().sim(words.data(), n, words.data(), n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vfh_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      const ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (!object.isNull()) run(*object);
    } catch (const ert_Error&) {
    }
  }
  // The bytes as two templates: the first half and the whole.
  std::vector<uint32> words(sizeA / 4);
  if (!words.empty()) std::memcpy(words.data(), dataA, words.size() * 4);
  const int32 n = static_cast<int32>(words.size());
  try {
    vfh_BitVecArrCueRelator().sim(words.data(), n / 2, words.data(), n);
  } catch (const ert_Error&) {
  }
  return 0;
}
