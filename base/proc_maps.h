#ifndef BASE_PROC_MAPS_H_
#define BASE_PROC_MAPS_H_

// Paths into the Linux process file system, and a reader of a task's memory
// map ("maps" file) that allocates nothing per line, so that it can run in a
// failure-signal handler when the caller supplies the buffer.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "base/runtime_flag.h"

namespace base {

// Directory put in front of every "/proc" path (a procfs mounted elsewhere,
// or a test tree); "" (the default) for none.
extern RuntimeFlag<std::string> FLAGS_procfs_prefix;

}  // namespace base

namespace proc_maps_internal {

// Formats `spec` into `buf` with the process id passed twice (0 means the
// calling process), behind the procfs prefix when `spec` begins with "/proc".
// Output that does not fit is fatal.
void ConstructFilename(const char* spec, pid_t pid, char* buf, int buf_size);

// True when a non-empty procfs prefix is configured.
bool HasProcfsPrefix();

}  // namespace proc_maps_internal

class ProcMapsIterator {
 public:
  struct Buffer {
    static constexpr int kBufSize = 5120;
    char buf_[kBufSize];
  };

  // Opens the map of the main thread of process `pid` (0: the caller). The
  // first form allocates its own buffer; the second uses `buffer` and then
  // allocates nothing.
  explicit ProcMapsIterator(pid_t pid);
  ProcMapsIterator(pid_t pid, Buffer* buffer);
  ~ProcMapsIterator();
  ProcMapsIterator(const ProcMapsIterator&) = delete;
  ProcMapsIterator& operator=(const ProcMapsIterator&) = delete;

  // The map file is open.
  bool Valid() const { return fd_ != -1; }

  // The next well-formed mapping; any output may be null. `flags` and
  // `filename` point into the iterator and stay valid until the next call;
  // an anonymous mapping has the file name "".
  bool Next(uint64_t* start, uint64_t* end, char** flags, uint64_t* offset,
            int64_t* inode, char** filename);
  // As Next, also giving the device in the kernel's encoding: minor bits 0-7,
  // major bits 8-19, the rest of the minor bits 20-31.
  bool NextExt(uint64_t* start, uint64_t* end, char** flags, uint64_t* offset,
               int64_t* inode, char** filename, unsigned* dev);

  // One map line in text form; its length, or 0 when it did not fit.
  static int FormatLine(char* buf, int buf_size, uint64_t start, uint64_t end,
                        const char* flags, uint64_t offset, int64_t inode,
                        const char* filename, unsigned dev);

 private:
  void Init(pid_t pid, Buffer* buffer);

  char* ibuf_;      // start of the buffer
  char* stext_;     // start of the current line
  char* etext_;     // end of the valid text
  char* nextline_;  // start of the next line
  char* ebuf_;      // end of the buffer, one byte kept for a sentinel
  pid_t pid_;
  char flags_[5];
  int fd_;
  Buffer* dynamic_buffer_;
};

#endif  // BASE_PROC_MAPS_H_
