// libFuzzer target: reads one object of any registered class, the pre-image
// classes included, from arbitrary bytes, as text and as a binary stream; an
// object that reads is written in binary, read back and written again (both
// writes must match), and a pre-image that reads is decoded. The same bytes
// also go through the byte coders and the block codec's decoders. Errors are
// expected; crashes, hangs and leaks are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/PreImage/ByteCoders.h"
#include "Kernel/common/src/PreImage/ClassRegistry.h"
#include "Kernel/common/src/PreImage/Jpv.h"
#include "Kernel/common/src/PreImage/JpvPreImage.h"

namespace {

template <class F>
void attempt(F callA) {
  try {
    callA();
  } catch (const ert_Error&) {
  }
}

void decodePreImage(const vpi_JpvPreImage& preA) {
  // Stored sides the decoded planes do not bound.
  if (preA.widthE < 0 || preA.heightE < 0 ||
      int64_t(preA.widthE) * preA.heightE > (1 << 22)) {
    return;
  }
  attempt([&] {
    eim_ByteImage y;
    preA.getByteImage(y);
  });
  attempt([&] {
    eim_UVByteImage uv;
    preA.getUVByteImage(uv);
  });
  attempt([&] {
    eim_RGBByteImage rgb;
    preA.getRGBByteImage(rgb);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vpi_init();
  vpi_huffmanSingleValueCap(1 << 20);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    attempt([&] {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (auto* pre = dynamic_cast<vpi_JpvPreImage*>(object.ptr())) {
        decodePreImage(*pre);
      }
    });
  }

  ebs_ByteArr bytes(static_cast<int32>(sizeA));
  for (size_t i = 0; i < sizeA; ++i) bytes[int32(i)] = dataA[i];
  ebs_ByteArr out;
  attempt([&] { vpi_huffmanDecode(bytes, out); });
  attempt([&] { vpi_rlDecode(bytes, out); });
  vpi_Jpv codec;
  eim_ByteImage grey;
  eim_UVByteImage chroma;
  attempt([&] { codec.rawDecode(bytes, grey); });
  attempt([&] { codec.decode(bytes, grey); });
  attempt([&] { codec.decode(bytes, chroma); });
  return 0;
}
