/*
 * Passes raw byte operations on to an attached stream, which autoInit() opens at the first
 * operation that needs it. Typed reads, skipping and newline counting run in the reference's own
 * base class, which keeps its own kind and line counter. References that share a stream also share
 * its read position.
 */
#include "Kernel/common/src/Stream/InStreamRef.h"

#include "Kernel/common/src/Stream/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"

esm_InStreamRef::esm_InStreamRef() : handleE(kNoHandle) {}

esm_InStreamRef::esm_InStreamRef(const esm_InStreamRef& refA)
    : esm_InStream(refA), streamE(refA.streamE), handleE(refA.handleE) {}

esm_InStreamRef::~esm_InStreamRef() {}

esm_InStreamRef& esm_InStreamRef::operator=(const esm_InStreamRef& refA) {
  esm_InStream::operator=(refA);
  streamE = refA.streamE;
  handleE = refA.handleE;
  return *this;
}

void esm_InStreamRef::autoInit(const char* functionA) {
  // A stream already attached takes precedence over the handle.
  if (!streamE.isNull()) return;
  if (handleE == kNoHandle) {
    throw esm_Error(
        "%s: no output stream attached (forgot to initialize library ?)",
        functionA);
  }
  esm_InFStream* stream = new esm_InFStream(static_cast<long>(handleE),
                                            esm_IO_ASCII);
  streamE.adopt(stream);
  stream->mbcsType(ert_MBCS_LOCALE);
  mbcsType(ert_MBCS_LOCALE);
  // Takes over the stream's kind and restarts the line counter. get() counts a newline only after
  // _get() returns, so a newline as the very first byte is still counted.
  esm_InStream::open(stream->ioType());
}

bool esm_InStreamRef::_eof() const {
  // A const function cannot attach the stream. Answering false lets loops such as
  // removeWhitespaces() go on to get(), which does.
  return streamE.isNull() ? false : streamE->_eof();
}

uint8 esm_InStreamRef::_get() {
  autoInit("uint8 esm_InStreamRef::_get()");
  return streamE->_get();
}

uint8 esm_InStreamRef::_peek() {
  autoInit("uint8 esm_InStreamRef::_peek()");
  return streamE->_peek();
}

void esm_InStreamRef::_putBack(uint8 byteA) {
  autoInit("void esm_InStreamRef::_putBack( uint8 byteA )");
  streamE->_putBack(byteA);
}

int64 esm_InStreamRef::_read(void* bufA, int64 sizeA) {
  autoInit("int64 esm_InStreamRef::_read( void* bufA, int64 sizeA )");
  return streamE->_read(bufA, sizeA);
}

int64 esm_InStreamRef::_peek(void* bufA, int64 sizeA) {
  autoInit("int64 esm_InStreamRef::_peek( void* bufA, int64 sizeA )");
  return streamE->_peek(bufA, sizeA);
}

bool esm_InStreamRef::open() const {
  // A handle counts as open before any stream exists, because first use will attach one.
  if (handleE != kNoHandle) return true;
  return !streamE.isNull() && streamE->open();
}

int64 esm_InStreamRef::seekg(int64 indexA, int32 seekTypeA) {
  autoInit("int64 esm_InStreamRef::seekg( int64 indexA, int32 seekTypeA )");
  return streamE->seekg(indexA, seekTypeA);
}

int64 esm_InStreamRef::tellg() {
  autoInit("int64 esm_InStreamRef::tellg()");
  return streamE->tellg();
}
