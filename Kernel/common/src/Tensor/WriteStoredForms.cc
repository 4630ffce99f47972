// Writes the stored-forms fixture: <dir>/<name>.txt and <name>.bin for every
// sample. Run it only when a stored form is meant to change, and say why in
// the commit.
#include <cstdio>
#include <fstream>

#include "Kernel/common/src/Tensor/StoredSamples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FIXTURE_DIR\n", argv[0]);
    return 1;
  }
  for (const kernel_testing::StoredSample& sample :
       kernel_testing::storedSamples()) {
    for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
      std::string path = std::string(argv[1]) + "/" + sample.name +
                         (kind == esm_IO_ASCII ? ".txt" : ".bin");
      std::ofstream out(path, std::ios::binary);
      out << kernel_testing::storedBytes(*sample.object, kind);
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
