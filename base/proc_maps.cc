/*
 * Builds process file paths and reads a maps file line by line through one fixed buffer. A flag
 * callback copies the configured prefix into a spinlock-guarded string, which ConstructFilename
 * puts in front of "/proc" paths. An iterator opens its file on construction; each read then takes
 * the next line from the buffer, refilling it when no complete line is left, and parses that line
 * in place. The strings handed out therefore point into the iterator's storage and are overwritten
 * by later reads.
 */
#include "base/proc_maps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"

namespace base {

RuntimeFlag<std::string> FLAGS_procfs_prefix("");

}  // namespace base

namespace proc_maps_internal {
namespace {

ABSL_CONST_INIT absl::base_internal::SpinLock g_prefix_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
// Allocated on first use and never freed, so no destructor can run at exit while another thread
// still builds a path.
std::string* g_prefix = nullptr;  // guarded by g_prefix_lock

void UpdatePrefix(const std::string& value) {
  absl::base_internal::SpinLockHolder lock(&g_prefix_lock);
  // An empty value keeps an existing string and clears it; if no prefix was ever set, nothing is
  // allocated.
  if (value.empty()) {
    if (g_prefix != nullptr) g_prefix->clear();
    return;
  }
  if (g_prefix == nullptr) g_prefix = new std::string();
  *g_prefix = value;
}

// Must stay below the flag's definition: dynamic initialisation within one source file runs top to
// bottom, so the flag is constructed before the callback is attached. The lock and the pointer are
// constant-initialised and ready even earlier.
const bool kPrefixCallbackInstalled = [] {
  base::FLAGS_procfs_prefix.OnUpdate(UpdatePrefix);
  return true;
}();

}  // namespace

bool HasProcfsPrefix() {
  absl::base_internal::SpinLockHolder lock(&g_prefix_lock);
  return g_prefix != nullptr && !g_prefix->empty();
}

void ConstructFilename(const char* spec, pid_t pid, char* buf, int buf_size) {
  if (pid == 0) pid = getpid();
  int used = 0;
  if (strncmp(spec, "/proc", 5) == 0) {
    absl::base_internal::SpinLockHolder lock(&g_prefix_lock);
    if (g_prefix != nullptr && !g_prefix->empty()) {
      used = static_cast<int>(g_prefix->size());
      // Leaves at least one byte, so that snprintf below gets a positive size and reports the
      // overflow instead of memcpy running past the buffer.
      if (used > buf_size - 1) used = buf_size - 1;
      memcpy(buf, g_prefix->data(), used);
    }
  }
  // A spec with a single %d ignores the second pid. snprintf returns the length it needed, so a
  // result equal to the space left already means the final NUL displaced a character.
  const int n = snprintf(buf + used, buf_size - used, spec, pid, pid);
  if (!(n >= 0 && n < buf_size - used)) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s",
                 "snprintf(buf, buf_size, spec, pid, pid) < buf_size",
                 "Output truncated.");
  }
}

}  // namespace proc_maps_internal

ProcMapsIterator::ProcMapsIterator(pid_t pid) { Init(pid, nullptr); }

ProcMapsIterator::ProcMapsIterator(pid_t pid, Buffer* buffer) {
  Init(pid, buffer);
}

void ProcMapsIterator::Init(pid_t pid, Buffer* buffer) {
  pid_ = pid;
  memset(flags_, 0, sizeof(flags_));
  dynamic_buffer_ = nullptr;
  if (buffer == nullptr) {
    dynamic_buffer_ = new Buffer;
    buffer = dynamic_buffer_;
  }
  ibuf_ = buffer->buf_;
  // All positions start equal, so the first NextExt sees an empty range, finds no newline and goes
  // straight to the refill.
  stext_ = etext_ = nextline_ = ibuf_;
  ebuf_ = ibuf_ + Buffer::kBufSize - 1;
  // The path is built in the text buffer itself, which is free until the
  // first read.
  proc_maps_internal::ConstructFilename("/proc/%d/task/%d/maps", pid, ibuf_,
                                        Buffer::kBufSize);
  do {
    fd_ = open(ibuf_, O_RDONLY);
  } while (fd_ < 0 && errno == EINTR);
}

ProcMapsIterator::~ProcMapsIterator() {
  if (fd_ >= 0) close(fd_);
  delete dynamic_buffer_;
}

bool ProcMapsIterator::Next(uint64_t* start, uint64_t* end, char** flags,
                            uint64_t* offset, int64_t* inode,
                            char** filename) {
  return NextExt(start, end, flags, offset, inode, filename, nullptr);
}

bool ProcMapsIterator::NextExt(uint64_t* start, uint64_t* end, char** flags,
                               uint64_t* offset, int64_t* inode,
                               char** filename, unsigned* dev) {
  if (fd_ < 0) return false;
  // Lines that do not parse are skipped by looping. Once the file is used up, the refill leaves
  // etext_ at ibuf_, which ends the loop.
  do {
    stext_ = nextline_;
    char* nl = static_cast<char*>(memchr(stext_, '\n', etext_ - stext_));
    if (nl == nullptr) {
      // Move the partial line to the front and fill the buffer behind it.
      const size_t count = etext_ - stext_;
      memmove(ibuf_, stext_, count);
      stext_ = ibuf_;
      etext_ = ibuf_ + count;
      bool at_eof = false;
      // Keeps reading until the buffer is full, because a single read of a maps file may return
      // less than was asked for.
      while (etext_ < ebuf_) {
        const ssize_t n = read(fd_, etext_, ebuf_ - etext_);
        if (n > 0) {
          etext_ += n;
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          at_eof = n == 0;
          break;
        }
      }
      if (at_eof) memset(etext_, 0, ebuf_ - etext_);
      *etext_ = '\n';  // sentinel: a last line without newline still ends
      nl = static_cast<char*>(memchr(stext_, '\n', etext_ + 1 - stext_));
    }
    *nl = '\0';
    // A newline at etext_ is the sentinel, not file text, so the next line starts at etext_ and
    // not behind it. A line that fills the whole buffer is cut there, and its remainder is handled
    // as a line of its own.
    nextline_ = nl < etext_ ? nl + 1 : etext_;

    unsigned long long s = 0, e = 0, off = 0;  // NOLINT(runtime/int)
    long long ino = 0;                          // NOLINT(runtime/int)
    unsigned major = 0, minor = 0;
    const int line_length = static_cast<int>(strlen(stext_));
    // Defaults to the terminating NUL, so a line that ends after the inode gives the file name "".
    int name_pos = line_length;
    // The width in %4s matches flags_, four characters and a NUL. %n is not counted in the result,
    // hence 7 conversions; the blank before it skips the padding in front of the name.
    if (sscanf(stext_, "%llx-%llx %4s %llx %x:%x %lld %n", &s, &e, flags_,
               &off, &major, &minor, &ino, &name_pos) == 7) {
      if (name_pos > line_length) name_pos = line_length;
      if (start != nullptr) *start = s;
      if (end != nullptr) *end = e;
      if (flags != nullptr) *flags = flags_;
      if (offset != nullptr) *offset = off;
      if (inode != nullptr) *inode = ino;
      if (filename != nullptr) *filename = stext_ + name_pos;
      if (dev != nullptr) {
        *dev = (minor & 0xffu) | ((major & 0xfffu) << 8) |
               ((minor & 0xfff00u) << 12);
      }
      return true;
    }
  } while (etext_ > ibuf_);
  return false;
}

// Starts from "---p" and changes a position just for a character that is present and differs: "r"
// gives "r--p", "rw-s" gives "rw--", and null flags give "---p".
int ProcMapsIterator::FormatLine(char* buf, int buf_size, uint64_t start,
                                 uint64_t end, const char* flags,
                                 uint64_t offset, int64_t inode,
                                 const char* filename, unsigned dev) {
  char r = '-', w = '-', x = '-', p = 'p';
  if (flags != nullptr) {
    const size_t n = strnlen(flags, 4);
    if (n > 0 && flags[0] == 'r') r = 'r';
    if (n > 1 && flags[1] == 'w') w = 'w';
    if (n > 2 && flags[2] == 'x') x = 'x';
    if (n > 3 && flags[3] != 'p') p = '-';
  }
  const int rc = snprintf(buf, buf_size,
                          "%08" PRIx64 "-%08" PRIx64 " %c%c%c%c %08" PRIx64
                          " %02x:%02x %-11" PRId64 " %s\n",
                          start, end, r, w, x, p, offset, dev >> 8, dev & 0xff,
                          inode, filename);
  return (rc < 0 || rc >= buf_size) ? 0 : rc;
}
