#ifndef KERNEL_COMMON_SRC_STREAM_TESTING_TEMPDIR_H_
#define KERNEL_COMMON_SRC_STREAM_TESTING_TEMPDIR_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"

// A fresh directory under the test's temporary directory, removed with its
// files when the object goes.
namespace kernel_testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "kernelXXXXXX";
    char* made = mkdtemp(&pattern[0]);
    EXPECT_NE(made, nullptr);
    pathE = pattern;
  }
  ~TempDir() { std::system(("rm -rf '" + pathE + "'").c_str()); }

  const std::string& path() const { return pathE; }
  std::string file(const std::string& nameA) const {
    return pathE + "/" + nameA;
  }

 private:
  std::string pathE;
};

inline void writeFile(const std::string& pathA, const std::string& bytesA) {
  std::ofstream out(pathA, std::ios::binary | std::ios::trunc);
  out << bytesA;
}

inline std::string readFile(const std::string& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Bytes 0, 1, ..., 250, 0, 1, ...: every position differs from its
// neighbours, so a misplaced window shows.
inline std::string patternBytes(int sizeA) {
  std::string bytes(sizeA, '\0');
  for (int i = 0; i < sizeA; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

}  // namespace kernel_testing

#endif  // KERNEL_COMMON_SRC_STREAM_TESTING_TEMPDIR_H_
