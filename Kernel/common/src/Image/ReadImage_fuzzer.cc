// libFuzzer target: reads one object of any registered class, the image
// classes included, from arbitrary bytes as text and as binary, then a byte
// image straight from the bytes in each image-file kind. Errors are
// expected; crashes, overruns, hangs and leaks are not. A byte image that
// reads is written back compressed.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  eim_init();
  static const uint8_t kEmpty = 0;
  const uint8_t* data = sizeA > 0 ? dataA : &kEmpty;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY, esm_IO_BINARY2}) {
    try {
      esm_InMemStream in(data, static_cast<int64>(sizeA), kind);
      ebs_ObjectPtr object;
      object.load(in);
      if (auto* image = dynamic_cast<eim_ByteImage*>(object.ptr())) {
        esm_OutMemStream out(esm_IO_BINARY);
        image->compressionTypeE = eim_4x4_PATCH;
        if (image->size() <= (1 << 20)) image->write(out);
      }
    } catch (const ert_Error&) {
    }
  }
  for (esm_IOType kind : {esm_IO_BMP, esm_IO_TIFF, esm_IO_PGM, esm_IO_PPM}) {
    try {
      esm_InMemStream in(data, static_cast<int64>(sizeA), kind);
      eim_ByteImage image;
      image.read(in);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
