// Fuzz target for three readers of outside bytes that no other target
// reaches: the SDK data carrier's memory block, the face-auth pipeline
// configuration the largest-face calculator parses from its side packet, and
// the GL version text a context parses from the driver.
//
// Input layout: byte 0 chooses the reader (modulo 3), the rest is its input.
//   0: a carrier memory block. The SDK ends the process on a block the
//      kernel refuses (its failure convention), so only blocks a kernel
//      carrier takes go to DataCarrier::readFromMem; what it reads must
//      write a block of the announced size that reads back.
//   1: a serialized FaceAuthPipelineConfig, parsed as the calculator's Open
//      parses it, and turned into the detector options it would create the
//      detector from (those must serialize and parse back equal).
//   2: a GL_VERSION text; a version it takes reads back from its numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "face/sdk/internal/data_carrier.h"
#include "faceauth/compute/largest_face_calculator.h"
#include "gpu/gl_context.h"

namespace {

void ReadCarrierBlock(const uint8_t* data, size_t size) {
  const int n = static_cast<int>(size);
  {
    epi_CommonDCR kernel;
    try {
      kernel.readFromMem(data, n);
    } catch (const ert_Error&) {
      return;
    }
  }
  brambeth_vision_face_sdk::DataCarrier carrier;
  const int total = carrier.readFromMem(data, n);
  if (total <= 0 || total > n) std::abort();
  const int wanted = carrier.writeToMemBufferSize();
  std::vector<char> block(static_cast<size_t>(wanted));
  if (carrier.writeToMem(block.data(), wanted) != wanted) std::abort();
  brambeth_vision_face_sdk::DataCarrier back;
  if (back.readFromMem(block.data(), wanted) != wanted) std::abort();
}

void ReadPipelineConfig(const uint8_t* data, size_t size) {
  faceauth::FaceAuthPipelineConfig config;
  if (!config.ParseFromString(
          std::string(reinterpret_cast<const char*>(data), size))) {
    return;
  }
  const auto options = faceauth::DetectorOptionsForConfig(config);
  sorvenda::FaceDetectorClientOptions back;
  if (!back.ParseFromString(options.SerializeAsString()) ||
      back.SerializeAsString() != options.SerializeAsString()) {
    std::abort();
  }
}

void ReadGlVersion(const uint8_t* data, size_t size) {
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  GLint major = -1, minor = -1;
  if (!ostrevin::GlContext::ParseGlVersion(text, &major, &minor)) return;
  // The version it found, printed plainly, reads back the same.
  GLint major_again = -1, minor_again = -1;
  if (!ostrevin::GlContext::ParseGlVersion(absl::StrCat(major, ".", minor), &major_again,
                                           &minor_again) ||
      major_again != major || minor_again != minor) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vtk_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  switch (data[0] % 3) {
    case 0:
      ReadCarrierBlock(data + 1, size - 1);
      break;
    case 1:
      ReadPipelineConfig(data + 1, size - 1);
      break;
    default:
      ReadGlVersion(data + 1, size - 1);
      break;
  }
  return 0;
}
