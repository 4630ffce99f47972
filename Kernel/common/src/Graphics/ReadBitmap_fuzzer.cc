// libFuzzer target: reads one bitmap from arbitrary bytes as each image-file
// kind (BMP, TIFF, PGM, PPM) and in both object forms, through egr_BitmapObj
// so that the kernel object header is read too. Errors are expected;
// crashes, overruns, hangs and leaks are not. A bitmap that reads is written
// back in its own kind.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Graphics/BitmapObj.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  egr_init();
  static const uint8_t kEmpty = 0;
  for (esm_IOType kind : {esm_IO_BMP, esm_IO_TIFF, esm_IO_PGM, esm_IO_PPM,
                          esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      esm_InMemStream in(sizeA > 0 ? dataA : &kEmpty,
                         static_cast<int64>(sizeA), kind);
      egr_BitmapObj bitmap;
      bitmap.read(in);
      // Written back when small: a bitmap of no columns but many rows still
      // writes a line or a row header for every row.
      if (int64(bitmap.widthE) * bitmap.heightE <= (1 << 20) &&
          bitmap.heightE <= (1 << 20)) {
        esm_OutMemStream out(kind);
        bitmap.write(out);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
