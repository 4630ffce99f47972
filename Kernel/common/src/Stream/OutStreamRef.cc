/*
 * Puts a stream that is created on demand behind the stream interface. Writes are formatted and
 * indented by the base class in the reference itself; the resulting bytes reach _put() or
 * _write(), where autoInit() attaches a file stream if none is there yet and the call is passed
 * on.
 */
#include "Kernel/common/src/Stream/OutStreamRef.h"

#include "Kernel/common/src/Stream/Error.h"
#include "Kernel/common/src/Stream/OutFStream.h"

esm_OutStreamRef::esm_OutStreamRef() : handleE(kNoHandle) {}

esm_OutStreamRef::esm_OutStreamRef(const esm_OutStreamRef& refA)
    : esm_OutStream(refA), streamE(refA.streamE), handleE(refA.handleE) {}

esm_OutStreamRef::~esm_OutStreamRef() {}

esm_OutStreamRef& esm_OutStreamRef::operator=(const esm_OutStreamRef& refA) {
  esm_OutStream::operator=(refA);
  // A stream already attached becomes shared; if there is none, each reference later creates its
  // own from the copied handle.
  streamE = refA.streamE;
  handleE = refA.handleE;
  return *this;
}

void esm_OutStreamRef::autoInit(const char* functionA) {
  if (!streamE.isNull()) return;
  if (handleE == kNoHandle) {
    throw esm_Error(
        "%s: no output stream attached (forgot to initialize library ?)",
        functionA);
  }
  esm_OutFStream* stream =
      new esm_OutFStream(static_cast<long>(handleE), esm_IO_ASCII);
  streamE.adopt(stream);
  // The reference needs the kind as well, because its own write() converts wide strings before
  // forwarding bytes.
  stream->mbcsType(ert_MBCS_LOCALE);
  mbcsType(ert_MBCS_LOCALE);
}

void esm_OutStreamRef::sync() {
  autoInit("void esm_OutStreamRef::sync()");
  streamE->sync();
}

bool esm_OutStreamRef::_put(uint8 byteA) {
  autoInit("bool esm_OutStreamRef::_put( uint8 byteA )");
  return streamE->_put(byteA);
}

int64 esm_OutStreamRef::_write(const void* bufA, int64 sizeA) {
  autoInit("int64 esm_OutStreamRef::_write( const void* bufA, int64 sizeA )");
  return streamE->_write(bufA, sizeA);
}

int64 esm_OutStreamRef::_write(const void* bufA, int64 typeSizeA,
                               int64 countA) {
  autoInit(
      "int64 esm_OutStreamRef::_write( const void* bufA, int64 typeSizeA, "
      "int64 sizeA )");
  return streamE->_write(bufA, typeSizeA, countA);
}

bool esm_OutStreamRef::open() const {
  // A handle is enough, since the stream itself is only created on first use.
  if (handleE != kNoHandle) return true;
  return !streamE.isNull() && streamE->open();
}

const char* esm_OutStreamRef::file() const {
  return streamE.isNull() ? nullptr : streamE->file();
}

const char* esm_OutStreamRef::fileDir() const {
  return streamE.isNull() ? nullptr : streamE->fileDir();
}

int64 esm_OutStreamRef::seekp(int64 indexA, int32 seekTypeA) {
  autoInit("int64 esm_OutStreamRef::seekp( int64 indexA, int32 seekTypeA )");
  return streamE->seekp(indexA, seekTypeA);
}

int64 esm_OutStreamRef::tellp() {
  autoInit("int64 esm_OutStreamRef::tellp()");
  return streamE->tellp();
}
