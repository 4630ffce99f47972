// Fuzz target for the anchors file: any bytes in the file named by the
// detector options must either be refused by SetOptions with a status or
// give anchors that a detection run decodes against model outputs of any
// size without reading past them.
//
// Input layout: byte 0 the number of location/score sets the stand-in model
// writes per run (times 4), then the file's bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/logging.h"
#include "face_detector/face_detector_client.h"

namespace {

// A model stand-in: grey input, and outputs of a size the input chooses,
// filled with a score above the threshold so that every anchor decodes.
class StandInDetector : public sorvenda::FaceDetectorClient {
 public:
  explicit StandInDetector(int anchors) : anchors_(anchors) {}
  absl::Status Inference(const ModelInput&, ModelOutputs* outputs) override {
    outputs->locations.assign(static_cast<size_t>(anchors_) * code_size(),
                              0.1f);
    outputs->scores.assign(static_cast<size_t>(anchors_) * num_classes(),
                           4.0f);
    return absl::OkStatus();
  }

 protected:
  int32_t InputDepth() const override { return 1; }

 private:
  const int anchors_;
};

// The anchors file lives in memory, under a path of this process.
std::string WriteFile(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("anchors", 0);
  if (fd < 0) return "";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) !=
                                   static_cast<ssize_t>(size)) {
    return "";
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FLAGS_minloglevel = google::GLOG_FATAL;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = WriteFile(data + 1, size - 1);
  if (path.empty()) return 0;
  sorvenda::FaceDetectorClientOptions options;
  options.set_anchor_file(path);
  options.set_max_rotation_degrees(0);
  StandInDetector detector(4 * data[0]);
  if (!detector.SetOptions(options).ok()) return 0;
  const std::vector<uint8_t> pixels(48 * 40, 128);
  sorvenda::Faces faces;
  (void)detector.Detect(pixels.data(), 48, 40, &faces);
  return 0;
}
