// Writes the bundled detector model and anchor file:
//   make_face_model <output-dir>
// creates <output-dir>/fssd_100_8bit_gray_4orient_rc1_v2.tflite and
// <output-dir>/fssd_anchors_v2.pb.
#include <cstdio>
#include <string>

#include "tools/face_model/detector_model.h"

namespace {

// The directory must already exist, as fopen does not create it. An existing file is replaced.
bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts because buffered bytes may reach the disk only now.
  ok = (fclose(f) == 0) && ok;
  if (!ok) fprintf(stderr, "error writing %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output-dir>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // The model is written first; if that fails, the anchor file is not attempted.
  if (!WriteFile(dir + "/fssd_100_8bit_gray_4orient_rc1_v2.tflite",
                 face_model::BuildSyntheticFaceDetectorModel()) ||
      !WriteFile(dir + "/fssd_anchors_v2.pb",
                 face_model::BuildDefaultAnchorLayers())) {
    return 1;
  }
  return 0;
}
