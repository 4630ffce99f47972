// Writes frames of the runner's synthetic sequence as binary PGM files, for
// hosts and tests that read frames from files:
//   make_synthetic_frame INDEX OUTPUT.pgm [INDEX OUTPUT.pgm]...

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "absl/strings/numbers.h"
#include "tools/host_runner/runner.h"

// Writes one 640x480 grey PGM for each INDEX and OUTPUT pair, using the picture MakeSyntheticFrame
// gives for that index. The argument count must be odd, the program's name plus whole pairs. The
// first bad index or failed write ends the program with 1, and files already written stay.
int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 != 1) {
    std::fprintf(stderr,
                 "usage: make_synthetic_frame INDEX OUTPUT.pgm "
                 "[INDEX OUTPUT.pgm]...\n");
    return 1;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    int index;
    if (!absl::SimpleAtoi(argv[i], &index) || index < 0) {
      std::fprintf(stderr, "make_synthetic_frame: bad index '%s'\n", argv[i]);
      return 1;
    }
    const host_runner::SyntheticFrame frame =
        host_runner::MakeSyntheticFrame(index, 640, 480);
    const std::string header = "P5\n640 480\n255\n";
    FILE* file = std::fopen(argv[i + 1], "wb");
    const bool written =
        file != nullptr &&
        std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
        std::fwrite(frame.image.pixels.data(), 1, frame.image.pixels.size(),
                    file) == frame.image.pixels.size();
    // The order matters: fclose is skipped for a file that never opened, yet still runs after a
    // short write.
    if (file == nullptr || std::fclose(file) != 0 || !written) {
      std::fprintf(stderr, "make_synthetic_frame: %s: %s\n", argv[i + 1],
                   std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
