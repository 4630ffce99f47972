/*
 * Serves reads from a block of the file held in memory. The read position is the window start plus
 * the index into the window, not the descriptor's own offset. Seeking only changes the index; the
 * reading methods notice when it lies outside the window and call setBuffer() to load the right
 * stretch. An open must set descriptor, window and length before the base class opens, since that
 * may already read through these methods.
 */
#include "Kernel/common/src/Stream/InFStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Kernel/common/src/Runtime/Functions.h"
#include "Kernel/common/src/Stream/Error.h"
#include "Kernel/common/src/Stream/SystemIO.h"

// Descriptor -1 marks a closed stream. The other constructors delegate here first, so the close()
// inside open() finds valid fields, and the destructor still runs if open() throws.
esm_InFStream::esm_InFStream()
    : windowStartE(0),
      windowIndexE(0),
      fileLengthE(0),
      descriptorE(-1),
      ownDescriptorE(false) {}

esm_InFStream::esm_InFStream(const ert_String& nameA, esm_IOType kindA)
    : esm_InFStream() {
  open(nameA, kindA);
}

esm_InFStream::esm_InFStream(const ert_TmplString<wchar_t>& nameA,
                             esm_IOType kindA)
    : esm_InFStream() {
  open(nameA, kindA);
}

esm_InFStream::esm_InFStream(long descriptorA, esm_IOType kindA)
    : esm_InFStream() {
  open(descriptorA, kindA);
}

// Copies only the base class state. Sharing an owned descriptor would close it twice.
esm_InFStream::esm_InFStream(const esm_InFStream& streamA) : esm_InFStream() {
  esm_InStream::operator=(streamA);
}

esm_InFStream::~esm_InFStream() { close(); }

// The target keeps its own file, window and position; only base class state is assigned.
esm_InFStream& esm_InFStream::operator=(const esm_InFStream& streamA) {
  esm_InStream::operator=(streamA);
  return *this;
}

void esm_InFStream::emptyWindow() {
  windowE.size(0, false);
  windowStartE = 0;
  windowIndexE = 0;
}

void esm_InFStream::open(const ert_String& nameA, esm_IOType kindA) {
  static const char kSignature[] =
      "void esm_InFStream::open( const ert_String& fileA, esm_IOType ioTypeA )";
  close();
  ownDescriptorE = true;
  ert_String name(nameA);
  name.correctDirSeparators();
  int fd = esm_system::openRead(name.cStr());
  if (fd < 0) {
    int error = errno;
    switch (error) {
      case ENOENT:
        throw esm_NotFoundError("%s: (File '%s') File not found", kSignature,
                                nameA.cStr());
      case EACCES:
      case EISDIR:
        throw esm_AccessError(
            "%s: (File '%s') Read permission denied or given path is "
            "directory",
            kSignature, nameA.cStr());
      case EMFILE:
      case ENFILE:
        throw esm_HandleError(
            "%s: (File '%s') No more file handles available (too many open "
            "files)",
            kSignature, nameA.cStr());
      default:
        throw esm_Error("%s: could not open file '%s'", kSignature,
                        nameA.cStr());
    }
  }
  // Stored before anything below can throw, so that close() in the handler finds and releases the
  // descriptor.
  descriptorE = fd;
  fileE = name;
  fileDirE = name.pathName();
  emptyWindow();
  off64_t end = lseek64(fd, 0, SEEK_END);
  lseek64(fd, 0, SEEK_SET);
  // Measured once: a file that grows later is still read only up to this length. If the file
  // cannot seek, the length counts as 0.
  fileLengthE = end < 0 ? 0 : end;
  try {
    esm_InStream::open(kindA);
  } catch (...) {
    close();
    throw;
  }
}

void esm_InFStream::open(const ert_TmplString<wchar_t>& nameA,
                         esm_IOType kindA) {
  ert_String name;
  ert_convert(nameA, name, ert_MBCS_LOCALE);
  open(name, kindA);
}

void esm_InFStream::open(long descriptorA, esm_IOType kindA) {
  close();
  ownDescriptorE = false;
  descriptorE = static_cast<int32>(descriptorA);
  emptyWindow();
  // Makes length() ask the system on each call. Reading starts at file offset 0 whatever the
  // descriptor's current offset, because setBuffer() seeks to absolute positions.
  fileLengthE = -1;
  fileE.free();
  fileDirE.free();
  if (descriptorE != -1) esm_InStream::open(kindA);
}

void esm_InFStream::close() {
  // Makes repeated closing harmless, including the calls from open() and the destructor.
  if (descriptorE == -1) return;
  if (ownDescriptorE) ::close(descriptorE);
  descriptorE = -1;
  windowE.deletePtrs();
  fileE.free();
  fileDirE.free();
  windowStartE = 0;
  windowIndexE = 0;
  fileLengthE = 0;
}

const char* esm_InFStream::file() const {
  return fileE.empty() ? nullptr : fileE.cStr();
}

const char* esm_InFStream::fileDir() const {
  return fileDirE.empty() ? nullptr : fileDirE.cStr();
}

int64 esm_InFStream::length() const {
  if (fileLengthE >= 0) return fileLengthE;
  if (descriptorE == -1) return -1;
  // The offset is saved and put back so that asking for the length does not move a descriptor
  // shared with its owner.
  off64_t current = lseek64(descriptorE, 0, SEEK_CUR);
  if (current < 0) return -1;
  off64_t end = lseek64(descriptorE, 0, SEEK_END);
  lseek64(descriptorE, current, SEEK_SET);
  return end < 0 ? -1 : end;
}

bool esm_InFStream::_eof() const {
  // An unknown length of -1 makes this true, so a descriptor that cannot seek reads as ended.
  return windowStartE + windowIndexE >= length();
}

// Loads the window for a position, shifting it back when it would pass the end, and adjusts the
// index so that the read position stays the same. With length 40000, position 32768 and size
// 16384, the start becomes 23616 and the index 9152. Returns true only if the window lies exactly
// as asked, so false here is not a failure.
bool esm_InFStream::setBuffer(int64 positionA, int64 indexA, int64 sizeA) {
  int64 length = this->length();
  int64 size = std::max<int64>(0, std::min(length, sizeA));
  int64 start = std::max<int64>(0, std::min(positionA, length - size));
  int64 index = positionA + indexA - start;
  if (!(windowStartE == start && windowE.size() == size &&
        windowIndexE == index)) {
    windowE.size(static_cast<int32>(size), false);
    int64 got = -1;
    if (lseek64(descriptorE, start, SEEK_SET) == start) {
      got = esm_system::readFully(descriptorE, windowE.arrPtrE, size);
    }
    if (got != size) {
      // A partly filled window must not be served, so it is emptied before the throw.
      windowE.size(0, false);
      throw ert_Error(
          "bool esm_InFStream::setBuffer( int64 bufOffsetA, int64 bufIndexA, "
          "int64 bufSizeA ): file is inconsistent");
    }
    windowStartE = start;
    windowIndexE = index;
  }
  return index == indexA && start == positionA && size == sizeA;
}

// Needs at most one reload, because before the end of the file the new window contains the
// position. At the end it returns 0, which looks like a zero byte, so callers must ask _eof()
// first.
uint8 esm_InFStream::_get() {
  for (;;) {
    if (windowIndexE >= 0 && windowIndexE < windowE.size()) {
      return windowE[static_cast<int32>(windowIndexE++)];
    }
    if (_eof()) return 0;
    setBuffer(tellg(), 0, kWindowSize);
  }
}

uint8 esm_InFStream::_peek() {
  for (;;) {
    if (windowIndexE >= 0 && windowIndexE < windowE.size()) {
      return windowE[static_cast<int32>(windowIndexE)];
    }
    if (_eof()) return 0;
    setBuffer(tellg(), 0, kWindowSize);
  }
}

// Ignores the byte and steps back by one, so the next read yields what the file holds there. At
// position 0 of an open, non-empty file nothing happens.
void esm_InFStream::_putBack(uint8) {
  if (tellg() > 0) {
    seek(-1, 1);
    return;
  }
  if (!open()) {
    throw ert_Error(
        "void esm_InFStream::_putBack( uint8 /*byteA*/ ): file is closed");
  }
  if (length() == 0) {
    throw ert_Error(
        "void esm_InFStream::_putBack( uint8 /*byteA*/ ): file length is zero");
  }
}

int64 esm_InFStream::seek(int64 indexA, int32 seekTypeA) {
  int64 target;
  switch (seekTypeA) {
    case 0:
      target = indexA;
      break;
    case 1:
      target = tellg() + indexA;
      break;
    case 2:
      target = length() + indexA;
      break;
    default:
      return tellg();
  }
  // No file access here. With the window at 23616, seeking to 100 gives index -23516, and the
  // negative index makes the next read reload.
  windowIndexE = std::max<int64>(target, 0) - windowStartE;
  return tellg();
}

int64 esm_InFStream::_read(void* bufA, int64 sizeA) {
  uint8* out = static_cast<uint8*>(bufA);
  if (sizeA <= 0) return 0;
  if (windowIndexE < 0) {
    // An exact fit can be demanded: while the length is unchanged, a position before the window
    // start has at least a full window of file after it.
    if (!setBuffer(tellg(), 0, kWindowSize)) {
      throw ert_Error(
          "int64 esm_InFStream::_read( void* bufA, int64 sizeA ): could not "
          "reload buffer");
    }
  }
  int64 held = windowE.size();
  if (windowIndexE + sizeA <= held) {
    std::memcpy(out, windowE.arrPtrE + windowIndexE, sizeA);
    windowIndexE += sizeA;
    return sizeA;
  }
  // Clipped to what the file still has; a position beyond the end gives 0.
  int64 count = std::max<int64>(0, std::min(sizeA, length() - tellg()));
  int64 copied = std::max<int64>(0, std::min(count, held - windowIndexE));
  if (copied > 0) {
    std::memcpy(out, windowE.arrPtrE + windowIndexE, copied);
    windowIndexE += copied;
  }
  // Each round loads the next window and the nested call copies from it. Reading 20000 bytes from
  // the start of a 40000-byte file with an empty window takes 16384 and then 3616.
  while (copied < count) {
    setBuffer(tellg(), 0, kWindowSize);
    int64 n = _read(out + copied, std::min<int64>(windowE.size(), count - copied));
    if (n == 0) break;
    copied += n;
  }
  return copied;
}

int64 esm_InFStream::_peek(void* bufA, int64 sizeA) {
  // The bytes looked at must lie within a single window.
  if (sizeA > kWindowSize) {
    throw ert_Error(
        "int64 esm_InFStream::_peek( void* bufA, int64 sizeA ): sizeA '%i' is "
        "larger than buffer size '%i'",
        static_cast<int>(sizeA), static_cast<int>(kWindowSize));
  }
  int64 count = std::max<int64>(0, std::min(sizeA, length() - tellg()));
  if (count == 0) return 0;
  if (windowIndexE < 0 && !setBuffer(tellg(), 0, kWindowSize)) {
    throw ert_Error(
        "int64 esm_InFStream::_peek( void* bufA, int64 sizeA ): could not "
        "reload buffer");
  }
  // Reloads when the stretch crosses the window's end. The new window starts at the position or
  // ends with the file, so it holds all count bytes; the window may move, but the read position
  // does not.
  if (windowIndexE < 0 || windowIndexE + count > windowE.size()) {
    setBuffer(tellg(), 0, kWindowSize);
  }
  std::memcpy(bufA, windowE.arrPtrE + windowIndexE, count);
  return count;
}
