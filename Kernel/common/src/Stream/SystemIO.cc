/*
 * Opens files and moves whole buffers through POSIX descriptors, whose calls may be interrupted or
 * stop short. Both transfer loops keep a running count, retry on EINTR and prefer reporting bytes
 * already moved over an error, so a caller spots a shortfall by comparing the result with the size
 * asked for.
 */
#include "Kernel/common/src/Stream/SystemIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace esm_system {

int openRead(const char* nameA) {
  int fd;
  do {
    fd = ::open(nameA, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno itself.
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int openWrite(const char* nameA, bool truncateA) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncateA ? O_TRUNC : 0);
  int fd;
  do {
    fd = ::open(nameA, flags, S_IRUSR | S_IWUSR);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int64 readFully(int descriptorA, void* bufA, int64 sizeA) {
  char* out = static_cast<char*>(bufA);
  int64 done = 0;
  while (done < sizeA) {
    ssize_t n = ::read(descriptorA, out + done, static_cast<size_t>(sizeA - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? done : -1;
    // End of file: the count so far is returned, 0 when nothing was left.
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64 writeFully(int descriptorA, const void* bufA, int64 sizeA) {
  const char* in = static_cast<const char*>(bufA);
  int64 done = 0;
  while (done < sizeA) {
    ssize_t n =
        ::write(descriptorA, in + done, static_cast<size_t>(sizeA - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? done : -1;
    done += n;
  }
  return done;
}

}  // namespace esm_system
