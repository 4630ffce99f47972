/*
 * Gathers written bytes in a buffer and hands them to a descriptor when the buffer overflows and
 * on sync, seek and close. bufferStartE is the file offset of the buffer's first byte and
 * bufferFillE the number of bytes waiting, so their sum is the write position; knownLengthE is the
 * furthest extent known so far. flushBuffer() does all the writing and moves these three together.
 * The fast paths of _put and _write rely on a closed stream's buffer having size 0, so they look
 * at the descriptor only when there is no room.
 */
#include "Kernel/common/src/Stream/OutFStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Kernel/common/src/Runtime/Functions.h"
#include "Kernel/common/src/Stream/Error.h"
#include "Kernel/common/src/Stream/SystemIO.h"

esm_OutFStream::esm_OutFStream()
    : knownLengthE(0),
      bufferStartE(0),
      bufferFillE(0),
      descriptorE(-1),
      ownDescriptorE(false) {}

esm_OutFStream::esm_OutFStream(const ert_String& nameA, esm_IOType kindA)
    : esm_OutFStream() {
  open(nameA, kindA, true);
}

esm_OutFStream::esm_OutFStream(const ert_TmplString<wchar_t>& nameA,
                               esm_IOType kindA)
    : esm_OutFStream() {
  open(nameA, kindA, true);
}

esm_OutFStream::esm_OutFStream(long descriptorA, esm_IOType kindA)
    : esm_OutFStream() {
  open(descriptorA, kindA);
}

// Only the base class state is copied. The descriptor stays -1, so two streams never flush to or
// close the same file.
esm_OutFStream::esm_OutFStream(const esm_OutFStream& streamA)
    : esm_OutFStream() {
  esm_OutStream::operator=(streamA);
}

esm_OutFStream::~esm_OutFStream() {
  try {
    close();
  } catch (const ert_Error& errorA) {
    ert_warning("%s", errorA.text());
  }
}

// The target keeps its own file, buffer and position; nothing is flushed or closed here.
esm_OutFStream& esm_OutFStream::operator=(const esm_OutFStream& streamA) {
  esm_OutStream::operator=(streamA);
  return *this;
}

void esm_OutFStream::open(const ert_String& nameA, esm_IOType kindA,
                          bool truncateA) {
  static const char kSignature[] =
      "void esm_OutFStream::open( const char* fileA, esm_IOType ioTypeA )";
  // Flushes the earlier file first. If that throws, the new file is not opened.
  close();
  // Can be set before there is a descriptor, because close() returns early while descriptorE is
  // -1.
  ownDescriptorE = true;
  ert_String name(nameA);
  name.correctDirSeparators();
  int fd = esm_system::openWrite(name.cStr(), truncateA);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
        throw esm_NotFoundError("%s: (File '%s') Path not found", kSignature,
                                nameA.cStr());
      case EMFILE:
      case ENFILE:
        throw esm_HandleError(
            "%s: (File '%s') No more file handles available (too many open "
            "files)",
            kSignature, nameA.cStr());
      case EACCES:
      case EISDIR:
      case EPERM:
      case EROFS:
        throw esm_AccessError(
            "%s: (File '%s') Write permission denied or given path is "
            "directory",
            kSignature, nameA.cStr());
      default:
        throw esm_Error("%s: could not open file '%s'", kSignature,
                        nameA.cStr());
    }
  }
  descriptorE = fd;
  fileE = name;
  fileDirE = name.pathName();
  esm_OutStream::open(kindA);
  bufferE.size(static_cast<int32>(kBufferSize), false);
  // Without truncation the file may already hold data. Its length is taken from the end, and the
  // offset then goes back to 0 so that writing starts at the first byte. A target that cannot
  // seek, such as a pipe, gives a negative result and counts as length 0.
  off64_t end = lseek64(fd, 0, SEEK_END);
  lseek64(fd, 0, SEEK_SET);
  knownLengthE = end < 0 ? 0 : end;
  bufferStartE = 0;
  bufferFillE = 0;
}

void esm_OutFStream::open(const ert_TmplString<wchar_t>& nameA,
                          esm_IOType kindA, bool truncateA) {
  ert_String name;
  ert_convert(nameA, name, ert_MBCS_LOCALE);
  open(name, kindA, truncateA);
}

void esm_OutFStream::open(long descriptorA, esm_IOType kindA) {
  close();
  ownDescriptorE = false;
  descriptorE = static_cast<int32>(descriptorA);
  fileE.free();
  fileDirE.free();
  esm_OutStream::open(kindA);
  bufferE.size(static_cast<int32>(kBufferSize), false);
  // The descriptor's own offset is not asked for: position and length count from 0 at this point.
  knownLengthE = 0;
  bufferStartE = 0;
  bufferFillE = 0;
}

void esm_OutFStream::close() {
  if (descriptorE == -1) return;
  // The first failure is kept while the teardown goes on, so the descriptor is released and the
  // members are reset before anything is thrown.
  esm_Error failure;
  bool failed = false;
  try {
    flushBuffer();
  } catch (const esm_Error& errorA) {
    failure = errorA;
    failed = true;
  }
  // The test of failed stands last so that ::close still runs after a failed flush; its own error
  // is then dropped in favour of the first one.
  if (ownDescriptorE && ::close(descriptorE) != 0 && !failed) {
    failure = esm_Error("void esm_OutFStream::close(): could not close file '%s'",
                        fileE.cStr());
    failed = true;
  }
  descriptorE = -1;
  bufferE.deletePtrs();
  fileE.free();
  fileDirE.free();
  knownLengthE = 0;
  bufferStartE = 0;
  bufferFillE = 0;
  if (failed) throw failure;
}

const char* esm_OutFStream::file() const {
  return fileE.empty() ? nullptr : fileE.cStr();
}

const char* esm_OutFStream::fileDir() const {
  return fileDirE.empty() ? nullptr : fileDirE.cStr();
}

int64 esm_OutFStream::flushBuffer() {
  if (bufferFillE == 0) return 0;
  int64 fill = bufferFillE;
  int64 written = esm_system::writeFully(descriptorE, bufferE.arrPtrE, fill);
  // A negative result counts as no progress, so the whole buffer is kept.
  int64 advanced = written > 0 ? written : 0;
  bufferStartE += advanced;
  // The length only grows: overwriting the middle of a file leaves it as it is.
  if (bufferStartE > knownLengthE) knownLengthE = bufferStartE;
  // If 60 of 100 bytes were written, the start advances by 60, the last 40 bytes move to the front
  // and the fill becomes 40, so the write position is unchanged. The two ranges may overlap, which
  // is why memmove is used.
  if (advanced < fill) {
    // Keep what was not written, so a retry can hand it over again.
    std::memmove(bufferE.arrPtrE, bufferE.arrPtrE + advanced, fill - advanced);
    bufferFillE = fill - advanced;
    throw esm_Error(
        "int64 esm_OutFStream::flushBuffer(): could not write %lld of %lld "
        "bytes to file '%s'",
        static_cast<long long>(fill - advanced), static_cast<long long>(fill),
        fileE.empty() ? "(descriptor)" : fileE.cStr());
  }
  bufferFillE = 0;
  return written;
}

void esm_OutFStream::sync() {
  if (descriptorE != -1) flushBuffer();
}

bool esm_OutFStream::_put(uint8 byteA) {
  if (bufferFillE < bufferE.size()) {
    bufferE[static_cast<int32>(bufferFillE++)] = byteA;
    return true;
  }
  if (descriptorE == -1) {
    throw ert_Error("bool esm_OutFStream::_put( uint8 byteA ): file is closed");
  }
  // Throws unless the buffer was emptied completely, so there is room for the byte afterwards.
  flushBuffer();
  bufferE[static_cast<int32>(bufferFillE++)] = byteA;
  return true;
}

int64 esm_OutFStream::_write(const void* bufA, int64 sizeA) {
  const uint8* in = static_cast<const uint8*>(bufA);
  if (sizeA <= 0) return 0;
  // This is 0 for a closed stream, so a write of at least one byte falls through to the check
  // below.
  int64 room = bufferE.size() - bufferFillE;
  if (sizeA <= room) {
    std::memcpy(bufferE.arrPtrE + bufferFillE, in, sizeA);
    bufferFillE += sizeA;
    return sizeA;
  }
  if (descriptorE == -1) {
    throw ert_Error(
        "int64 esm_OutFStream::_write( const void* bufA, int64 sizeA ): file "
        "is closed");
  }
  std::memcpy(bufferE.arrPtrE + bufferFillE, in, room);
  bufferFillE += room;
  int64 taken = room;
  while (taken < sizeA) {
    flushBuffer();
    // The buffer is empty here and the piece is no larger than it, so the nested call takes the
    // copying path and never recurses further. For 40000 bytes and an empty buffer the pieces are
    // 16384, 16384 and 7232, and the last one stays buffered.
    int64 n = _write(in + taken, std::min<int64>(sizeA - taken, int64{kBufferSize}));
    if (n == 0) break;
    taken += n;
  }
  return taken;
}

void esm_OutFStream::checkBinary(const char* signatureA) const {
  if (text()) {
    throw ert_NotImplementedError(
        "%s: function is not available in ascii mode", signatureA);
  }
}

int64 esm_OutFStream::tell() {
  checkBinary("int64 esm_OutFStream::tell()");
  return bufferStartE + bufferFillE;
}

int64 esm_OutFStream::length() {
  checkBinary("int64 esm_OutFStream::length()");
  // Waiting bytes can reach past the known length: at offset 90 with 20 bytes buffered in a file
  // of 100, the result is 110.
  return std::max(bufferStartE + bufferFillE, knownLengthE);
}

int64 esm_OutFStream::seek(int64 indexA, int32 seekTypeA) {
  checkBinary("int64 esm_OutFStream::seek( int64 indexA, int32 seekTypeA )");
  int64 target;
  switch (seekTypeA) {
    case 0:
      target = indexA;
      break;
    case 1:
      target = tell() + indexA;
      break;
    case 2:
      target = length() + indexA;
      break;
    // An unknown seek type changes nothing and does not flush.
    default:
      return tell();
  }
  // Must come before the move, since the waiting bytes belong at the old offset. It also raises
  // knownLengthE, against which setBuffer() checks: after 50 bytes written to a new file, seeking
  // to 50 is valid only once they are flushed.
  flushBuffer();
  setBuffer(target);
  return tell();
}

void esm_OutFStream::setBuffer(int64 indexA) {
  // An index equal to the length is allowed, so that writing can continue at the end.
  if (indexA < 0 || indexA > knownLengthE) {
    throw esm_BoundsError(
        "void esm_OutFStream::setBuffer( int64 indexA ): attempt to set write "
        "index '%lld' beyond file boundaries [0,%lld]",
        static_cast<long long>(indexA), static_cast<long long>(knownLengthE));
  }
  // Saves the system call when the descriptor already stands there.
  if (bufferStartE == indexA && bufferFillE == 0) return;
  if (lseek64(descriptorE, indexA, SEEK_SET) != indexA) {
    throw esm_Error(
        "void esm_OutFStream::setBuffer( int64 indexA ): could not set write "
        "pointer");
  }
  bufferStartE = indexA;
}
