// Fuzz target for the kernel's file stream buffering: arbitrary bytes (the
// input's tail, repeated to make files larger than the stream's window)
// read through esm_InFStream by name and by descriptor, and through a
// standard-input reference (esm_InStreamRef) on a pipe, as the standard
// streams read. A program mixes the typed reads of the memory-stream target
// with seeks, large reads and peeks. A read may fail only with ert_Error;
// the position and the bytes read always agree with the file.
//
// Input layout: byte 0 the stream kind (mod 3: recognised, text, binary),
// byte 1 the source (mod 3: file name, file descriptor, pipe), byte 2 the
// number of repeats of the tail (mod 16, plus 1), byte 3 the program length
// n (mod 33), n program bytes, then the tail.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/InStreamRef.h"
#include "Kernel/common/src/Stream/testing/ReadProgram.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string* path = nullptr;

// Program steps above 127 act on the position; the others are typed reads.
// `file` is the file's bytes when the stream can seek, else null.
void RunFileOp(esm_InStream& in, uint8 op, const std::string* file) {
  if (op < 128) {
    kernel_testing::runReadOp(in, op);
    return;
  }
  const int64 step = (op & 0x1f) * 1021;
  switch ((op >> 5) & 3) {
    case 0: {
      if (file == nullptr) return;
      const int64 at = in.seekg(step, (op & 1) != 0 ? 0 : 2);
      Check(at == in.tellg() && at >= 0);
      break;
    }
    case 1: {
      if (file == nullptr) return;
      const int64 from = in.tellg();
      const int64 at = in.seekg((op & 1) != 0 ? -step : step, 1);
      Check(at == std::max<int64>(0, from + ((op & 1) != 0 ? -step : step)));
      break;
    }
    case 2: {
      // A large read: the bytes are the file's from the position on.
      const int64 from = in.tellg();
      std::vector<char> block(step + 1);
      const int64 n = in._read(block.data(), static_cast<int64>(block.size()));
      Check(n >= 0 && n <= static_cast<int64>(block.size()));
      if (file != nullptr && from >= 0 &&
          from <= static_cast<int64>(file->size())) {
        Check(n == std::min<int64>(block.size(), file->size() - from));
        Check(std::memcmp(block.data(), file->data() + from, n) == 0);
        Check(in.tellg() == from + n);
      }
      break;
    }
    case 3: {
      char peeked[64];
      const int64 from = in.tellg();
      const int64 n = in._peek(peeked, sizeof(peeked));
      Check(n >= 0 && n <= static_cast<int64>(sizeof(peeked)));
      if (file != nullptr) {
        Check(in.tellg() == from);
        if (from <= static_cast<int64>(file->size())) {
          Check(n == std::min<int64>(sizeof(peeked), file->size() - from) &&
                std::memcmp(peeked, file->data() + from, n) == 0);
        }
      }
      if (!in._eof()) {
        const uint8 byte = in.get();
        in.putBack(byte);
      }
      if (file != nullptr && (op & 1) != 0) {
        // Far past either end.
        in.seekg(std::numeric_limits<int64>::max() / 2, 1);
        in.seekg(std::numeric_limits<int64>::min() / 2, 1);
        Check(in.tellg() >= 0);
      }
      break;
    }
  }
}

void RunProgram(esm_InStream& in, const uint8_t* program, size_t length,
                const std::string* file) {
  for (size_t i = 0; i < length; ++i) {
    try {
      RunFileOp(in, program[i], file);
    } catch (const ert_Error&) {
      // A refused read; the stream stays usable for the next one.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/dev/shm/FileStream_fuzzerXXXXXX";
  char fallback[] = "/tmp/FileStream_fuzzerXXXXXX";
  int fd = mkstemp(pattern);
  const char* made = pattern;
  if (fd < 0) {
    fd = mkstemp(fallback);
    made = fallback;
  }
  if (fd < 0) std::abort();
  close(fd);
  path = new std::string(made);
  std::atexit([] { unlink(path->c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const esm_IOType kKinds[] = {esm_IO_DETECT, esm_IO_ASCII,
                                      esm_IO_BINARY};
  const esm_IOType kind = kKinds[data[0] % 3];
  const int source = data[1] % 3;
  const int repeats = data[2] % 16 + 1;
  const size_t program_length = data[3] % 33;
  if (size < 4 + program_length) return 0;
  const uint8_t* program = data + 4;
  const std::string tail(reinterpret_cast<const char*>(program + program_length),
                         size - 4 - program_length);
  std::string file;
  for (int i = 0; i < repeats; ++i) file += tail;

  if (source == 2) {
    // A pipe holds 64 KiB before its writer would block.
    file.resize(std::min<size_t>(file.size(), 60000));
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    if (!file.empty() &&
        write(fds[1], file.data(), file.size()) !=
            static_cast<ssize_t>(file.size())) {
      std::abort();
    }
    close(fds[1]);
    try {
      esm_InStreamRef in;
      in.standardHandle(fds[0]);  // text, as the standard input reads
      RunProgram(in, program, program_length, nullptr);
    } catch (const ert_Error&) {
    }
    close(fds[0]);
    return 0;
  }

  FILE* f = std::fopen(path->c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  int fd = -1;
  try {
    if (source == 0) {
      esm_InFStream in(ert_String(path->c_str()), kind);
      Check(in.length() == static_cast<int64>(file.size()));
      RunProgram(in, program, program_length, &file);
    } else {
      fd = open(path->c_str(), O_RDONLY);
      if (fd < 0) std::abort();
      esm_InFStream in(fd, kind);
      RunProgram(in, program, program_length, &file);
    }
  } catch (const ert_Error&) {
  }
  if (fd >= 0) close(fd);
  return 0;
}
