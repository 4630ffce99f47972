// Image -> face template -> score through the face SDK, top to bottom.
//
//   face_template_score
//
// Two grey faces (synthetic: a gradient, with the eyes and mouth placed by
// hand instead of found by a landmark model) each go into a data carrier,
// through a processing module that turns them into a template, and the two
// templates are compared by a relator. No trained data ships with the
// source tree, so the module and the relator run the hand-made sample
// plug-ins of face/sdk/internal/testing/sample_plugins.h; a host with model
// files would Load() them into the same Module and Relator instead, and the
// rest of this program would stay as it is.
//
// Prints both template sizes and three scores, and exits 0 when a face
// matches itself exactly and the two faces score lower.

#include <cstdio>
#include <vector>

#include "face/sdk/internal/data_carrier.h"
#include "face/sdk/internal/module.h"
#include "face/sdk/internal/relator.h"
#include "face/sdk/internal/sdk.h"
#include "face/sdk/internal/testing/sample_plugins.h"

namespace sdk = brambeth_vision_face_sdk;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Landmark ids of the carrier's graph: left eye, right eye, mouth.
constexpr int kLeftEye = 0;
constexpr int kRightEye = 1;
constexpr int kMouth = 45;

struct Face {
  const char* name;
  float left_eye[2], right_eye[2], mouth[2];
};

// One face in, its template (4-byte words) out.
std::vector<unsigned> MakeTemplate(const Face& face, const sdk::Module& module) {
  // 1. The image: one channel of grey bytes, rows without padding.
  const std::vector<uint8_t> pixels =
      sample_template::gradient(kWidth, kHeight);
  sdk::DataCarrier carrier;
  carrier.PutImage(pixels.data(), kWidth, kHeight, /*channels=*/1);

  // 2. The landmarks. A landmark module would put them there; the first
  //    call (reset = true) starts an empty graph.
  carrier.SetNodePosition(kLeftEye, face.left_eye[0], face.left_eye[1], 0,
                          /*reset=*/true);
  carrier.SetNodePosition(kRightEye, face.right_eye[0], face.right_eye[1], 0,
                          false);
  carrier.SetNodePosition(kMouth, face.mouth[0], face.mouth[1], 0, false);

  // 3. The module converts; Retrieve hands its output back to the carrier
  //    and says whether it is ready.
  module.Process(&carrier);
  if (!module.Retrieve(&carrier)) {
    std::printf("%s: the module kept no output\n", face.name);
    return {};
  }

  // 4. The template: TemplateSize() bytes, copied out as words.
  std::vector<unsigned> words(carrier.TemplateSize() / 4);
  carrier.GetTemplate(words.data(), words.size() * 4);
  std::printf("%s: template of %d bytes, confidence %g\n", face.name,
              carrier.TemplateSize(), carrier.Confidence());
  return words;
}

}  // namespace

int main() {
  // Once per process, before anything is loaded or made.
  sdk::InitSdk();

  // The converter: a plug-in the program owns stands in for a loaded
  // module file (module.Load("converter.bin") with trained data).
  sdk::examples::SampleConverter converter;
  sdk::Module module;
  module.SetPlugin(converter.Plug());

  const Face first = {"first", {10, 12}, {40, 12}, {25, 35}};
  const Face second = {"second", {12, 20}, {44, 10}, {30, 40}};
  const std::vector<unsigned> a = MakeTemplate(first, module);
  const std::vector<unsigned> b = MakeTemplate(second, module);
  if (a.empty() || b.empty()) return 1;

  // The relator: likewise a plug-in in place of a relator file.
  sdk::examples::SampleRelator sample;
  sdk::Relator relator;
  relator.SetPlugin(sample.Plug());

  const float same = relator.Compare(a.data(), a.data());
  const float other = relator.Compare(a.data(), b.data());
  const float back = relator.Compare(b.data(), a.data());
  std::printf("score first ~ first: %.4f\n", same);
  std::printf("score first ~ second: %.4f\n", other);
  std::printf("score second ~ first: %.4f\n", back);

  const bool sound = same == 1.0f && other < same && other == back;
  std::printf("%s\n", sound ? "scores as expected" : "unexpected scores");
  return sound ? 0 : 1;
}
