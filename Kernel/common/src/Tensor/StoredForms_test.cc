#include <dirent.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "Kernel/common/src/Tensor/StoredSamples.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::StoredSample;

std::string fixture(const std::string& fileA) {
  std::ifstream in(std::string(OW_STORED_FORMS_DIR) + "/" + fileA,
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every creatable class of both tables writes, as text and as binary, the
// very bytes the fixture holds, and no class the fixture knows is missing.
TEST(StoredFormsTest, EveryClassWritesTheFixtureBytes) {
  std::set<std::string> written;
  for (const StoredSample& sample : kernel_testing::storedSamples()) {
    for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
      std::string file = sample.name + (kind == esm_IO_ASCII ? ".txt" : ".bin");
      written.insert(file);
      EXPECT_EQ(kernel_testing::storedBytes(*sample.object, kind), fixture(file))
          << file;
    }
  }
  std::set<std::string> stored;
  DIR* dir = opendir(OW_STORED_FORMS_DIR);
  ASSERT_NE(dir, nullptr);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') stored.insert(entry->d_name);
  }
  closedir(dir);
  EXPECT_EQ(written, stored);
}

// The fixture reads back: each file gives an object of its class that writes
// the same bytes again.
TEST(StoredFormsTest, FixtureFilesReadBack) {
  for (const StoredSample& sample : kernel_testing::storedSamples()) {
    for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
      std::string bytes =
          fixture(sample.name + (kind == esm_IO_ASCII ? ".txt" : ".bin"));
      kernel_testing::ByteInStream in(bytes, kind);
      ebs_ObjectPtr read(in);
      ASSERT_TRUE(read.ptr() != nullptr) << sample.name;
      EXPECT_EQ(read->pid().idE, sample.object->pid().idE) << sample.name;
      EXPECT_EQ(kernel_testing::storedBytes(*read, kind), bytes) << sample.name;
    }
  }
}

}  // namespace
