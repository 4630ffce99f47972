// Fuzz target for the memory-map reader: arbitrary text as the calling
// process's maps file (in a procfs tree of its own), read with the
// iterator's own buffer and with a caller's one. Lines longer than the
// buffer, cut-off last lines and stray bytes are skipped; every mapping read
// formats as a line again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "base/proc_maps.h"
#include "base/procfs_testing.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

base::testing::FakeProcfs* procfs = nullptr;

void ReadAll(ProcMapsIterator& it, bool with_device) {
  Check(it.Valid());
  uint64_t start, end, offset;
  int64_t inode;
  char* flags;
  char* filename;
  unsigned dev = 0;
  for (int lines = 0; lines < 100000; ++lines) {
    const bool got = with_device
                         ? it.NextExt(&start, &end, &flags, &offset, &inode,
                                      &filename, &dev)
                         : it.Next(&start, &end, &flags, &offset, &inode,
                                   &filename);
    if (!got) return;
    Check(std::strlen(flags) <= 4);
    char line[ProcMapsIterator::Buffer::kBufSize + 128];
    const int n = ProcMapsIterator::FormatLine(line, sizeof(line), start, end,
                                               flags, offset, inode, filename,
                                               dev);
    Check(n > 0 && n < static_cast<int>(sizeof(line)));
  }
  std::abort();  // a maps file of this size cannot give more lines
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The tree is rewritten for every input: in memory when possible.
  setenv("TEST_TMPDIR", "/dev/shm", /*overwrite=*/0);
  procfs = new base::testing::FakeProcfs;
  std::atexit([] { delete procfs; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  procfs->Write("/proc/%d/task/%d/maps",
                absl::string_view(reinterpret_cast<const char*>(data), size));
  {
    ProcMapsIterator it(0);
    ReadAll(it, false);
  }
  {
    std::unique_ptr<ProcMapsIterator::Buffer> buffer(
        new ProcMapsIterator::Buffer);
    ProcMapsIterator it(0, buffer.get());
    ReadAll(it, true);
  }
  return 0;
}
