// libFuzzer target: reads one object of any registered class, the
// rectangle-feature classes included, from arbitrary bytes as text and as
// binary. A comparison set or centipede that reads is evaluated on a small
// integral image in every mirror code, at two scales, as a patch, as a raw
// set and painted. Errors are expected; crashes, overruns, hangs and leaks
// are not.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/RectFeature/DbfCentipede.h"
#include "Kernel/common/src/RectFeature/DbfSet.h"
#include "Kernel/common/src/RectFeature/Functions.h"
#include "Kernel/common/src/Stream/InMemStream.h"

namespace {

const eim_IntImage& testImage() {
  static eim_IntImage* image = [] {
    eim_ByteImage bytes;
    bytes.size(24, 20);
    for (int32 i = 0; i < 24 * 20; ++i) bytes.pixels()[i] = uint8(i * 37 + 11);
    auto* ii = new eim_IntImage();
    erf_integrate(bytes, *ii);
    return ii;
  }();
  return *image;
}

template <class T>
void exercise(const T& setA) {
  const eim_IntImage& image = testImage();
  for (float scale : {1.0f, 2.5f}) {
    for (uint32 code = 0; code < 8; ++code) {
      try {
        setA.activity(image, 1, 2, scale, code);
      } catch (const ert_Error&) {
      }
    }
    try {
      setA.activity(image, 0, 0, scale);
    } catch (const ert_Error&) {
    }
    try {
      setA.activity(image, scale);
    } catch (const ert_Error&) {
    }
    try {
      ebs_ByteArr means;
      setA.rawActivityArr(image, scale, means);
    } catch (const ert_Error&) {
    }
  }
  if (int64(setA.patchWidthE) * setA.patchHeightE <= 4096) {
    try {
      eim_FloatImage picture;
      setA.paint(picture);
    } catch (const ert_Error&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  erf_init();
  static const uint8_t kEmpty = 0;
  const uint8_t* data = sizeA > 0 ? dataA : &kEmpty;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      esm_InMemStream in(data, static_cast<int64>(sizeA), kind);
      ebs_ObjectPtr object;
      object.load(in);
      if (auto* set = dynamic_cast<const erf_DbfSet*>(object.ptr())) {
        exercise(*set);
      } else if (auto* centipede =
                     dynamic_cast<const erf_DbfCentipede*>(object.ptr())) {
        exercise(*centipede);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
