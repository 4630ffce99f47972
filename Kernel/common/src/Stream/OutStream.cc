/*
 * Turns typed values into bytes for a concrete stream that supplies _put() and may override
 * _write(). In text kind a number is formatted by writeAscii(), which passes the characters to
 * write(const char*) and so to put(), where line indentation is added before _put() takes the
 * byte. In the other kinds multi-byte values go through writeBinary() to _write() just as they lie
 * in memory. A refused byte comes back as false or as a short count, and the typed writers turn
 * that into an ert_Error.
 */
#include "Kernel/common/src/Stream/OutStream.h"

#include <cstdarg>
#include <cstdio>

#include "Kernel/common/src/Runtime/Error.h"

esm_OutStream::esm_OutStream()
    : mbcsTypeE(ert_MBCS_RESERVED),
      ioTypeE(esm_IO_ASCII),
      indentE(0),
      lineStartE(true) {}

esm_OutStream::esm_OutStream(const esm_OutStream& streamA)
    : ert_RefCounter(),
      mbcsTypeE(streamA.mbcsTypeE),
      ioTypeE(esm_IO_ASCII),
      indentE(0),
      lineStartE(true) {}

esm_OutStream::~esm_OutStream() {}

esm_OutStream& esm_OutStream::operator=(const esm_OutStream& streamA) {
  if (this != &streamA) mbcsTypeE = streamA.mbcsTypeE;
  return *this;
}

void esm_OutStream::sync() {}

// Stops at the first byte that put() refuses, so the result is the length of the accepted prefix;
// a size of 0 or less writes nothing and returns 0.
int64 esm_OutStream::_write(const void* bufA, int64 sizeA) {
  const uint8* bytes = static_cast<const uint8*>(bufA);
  int64 n = 0;
  while (n < sizeA && put(bytes[n])) ++n;
  return n;
}

// The result counts bytes, not items: with typeSizeA 4 and countA 3 a full write returns 12, which
// is why writeBinary() can compare it with its size.
int64 esm_OutStream::_write(const void* bufA, int64 typeSizeA, int64 countA) {
  return _write(bufA, typeSizeA * countA);
}

const char* esm_OutStream::file() const { return nullptr; }
const char* esm_OutStream::fileDir() const { return nullptr; }
long esm_OutStream::handle() const { return 0; }

// Starts the new destination at depth 0 and at a line start, so indentation left from an earlier
// one does not carry over; the multibyte kind stays.
void esm_OutStream::open(esm_IOType ioTypeA) {
  ioTypeE = ioTypeA;
  indentE = 0;
  lineStartE = true;
}

bool esm_OutStream::put(uint8 byteA) {
  if (text()) {
    // TABs wait until a line gets its first byte other than a newline, so empty lines stay empty
    // and a depth changed right after a newline still counts. At depth 2, "a\n\nb" becomes two
    // TABs, a, two newlines, two TABs, b.
    if (lineStartE && byteA != '\n') {
      for (int32 i = 0; i < indentE; ++i) {
        if (!_put('\t')) return false;
      }
    }
    lineStartE = byteA == '\n';
  }
  return _put(byteA);
}

esm_OutStream& esm_OutStream::write(const char* stringA) {
  if (stringA == nullptr) return *this;
  // Bytes before a refused one have already gone out when the error is thrown.
  for (const char* c = stringA; *c != 0; ++c) {
    if (!put(static_cast<uint8>(*c))) {
      throw ert_Error(
          "void esm_OutStream::write( const char* stringA ): could not write "
          "string '%s'",
          stringA);
    }
  }
  return *this;
}

esm_OutStream& esm_OutStream::write(const wchar_t* stringA) {
  ert_String converted;
  ert_convert(ert_TmplString<wchar_t>(stringA), converted, mbcsTypeE);
  return write(converted.cStr());
}

esm_OutStream& esm_OutStream::putOrThrow(uint8 byteA, const char* messageA) {
  if (!put(byteA)) throw ert_Error("%s", messageA);
  return *this;
}

esm_OutStream& esm_OutStream::writeAscii(const char* formatA, ...) {
  // Ample for the callers here: the longest integer text has 20 characters (18446744073709551615),
  // the 64-bit hexadecimal form has 18, and %g stays shorter still. A longer text would be cut by
  // vsnprintf without an error.
  char text[64];
  va_list argsA;
  va_start(argsA, formatA);
  vsnprintf(text, sizeof(text), formatA, argsA);
  va_end(argsA);
  return write(text);
}

esm_OutStream& esm_OutStream::writeBinary(const void* valueA, int64 sizeA,
                                          const char* messageA) {
  if (_write(valueA, sizeA, 1) != sizeA) throw ert_Error("%s", messageA);
  return *this;
}

esm_OutStream& esm_OutStream::write(char charA) {
  if (!put(static_cast<uint8>(charA))) {
    throw ert_Error(
        "void esm_OutStream::write( char charA ): could not write character "
        "'%c'",
        charA);
  }
  return *this;
}

// In text a uint8 is a number, not a character: 65 gives the two digits 65 there and the single
// byte 'A' in binary.
esm_OutStream& esm_OutStream::write(uint8 valueA) {
  if (text()) return writeAscii("%u", static_cast<unsigned>(valueA));
  return putOrThrow(valueA,
                    "void esm_OutStream::write( uint8 uint8A ): could not "
                    "write uint8");
}

esm_OutStream& esm_OutStream::write(int8 valueA) {
  if (text()) return writeAscii("%i", static_cast<int>(valueA));
  return putOrThrow(static_cast<uint8>(valueA),
                    "void esm_OutStream::write( int8 int8A ): could not write "
                    "int8");
}

esm_OutStream& esm_OutStream::write(bool valueA) {
  if (text()) return write(valueA ? "true" : "false");
  return putOrThrow(valueA ? 1 : 0,
                    "void esm_OutStream::write( bool boolA ): could not write "
                    "binary value");
}

esm_OutStream& esm_OutStream::write(uint16 valueA) {
  if (text()) return writeAscii("%hu", valueA);
  return writeBinary(&valueA, sizeof(valueA),
                     "void esm_OutStream::write( uint16 uint16A ): could not "
                     "write binary value");
}

esm_OutStream& esm_OutStream::write(int16 valueA) {
  if (text()) return writeAscii("%hi", valueA);
  return writeBinary(&valueA, sizeof(valueA),
                     "void esm_OutStream::write( int16 int16A ): could not "
                     "write binary value");
}

esm_OutStream& esm_OutStream::write(uint32 valueA) {
  if (text()) return writeAscii("%u", valueA);
  return writeBinary(&valueA, sizeof(valueA),
                     "void esm_OutStream::write( uint32 uint32A ): could not "
                     "write binary value");
}

esm_OutStream& esm_OutStream::write(int32 valueA) {
  if (text()) return writeAscii("%i", valueA);
  return writeBinary(&valueA, sizeof(valueA),
                     "void esm_OutStream::write( int32 int32A ): could not "
                     "write binary value");
}

esm_OutStream& esm_OutStream::write(long valueA) {
  if (text()) return writeAscii("%li", valueA);
  // long has 32 or 64 bits depending on the platform; narrowing to int32 keeps the binary layout
  // the same on both, while the text form above prints the whole value.
  int32 value = static_cast<int32>(valueA);
  return writeBinary(&value, sizeof(value),
                     "void esm_OutStream::write( long longA ): could not "
                     "write binary value");
}

esm_OutStream& esm_OutStream::write(unsigned long valueA) {
  if (text()) return writeAscii("%lu", valueA);
  uint32 value = static_cast<uint32>(valueA);
  return writeBinary(&value, sizeof(value),
                     "void esm_OutStream::write( unsigned long ulongA ): "
                     "could not write binary value");
}

esm_OutStream& esm_OutStream::write(uint64 valueA) {
  if (text()) return writeAscii("%llu", valueA);
  return writeBinary(&valueA, sizeof(valueA),
                     "void esm_OutStream::write( uint64 uint64A ): could not "
                     "write binary value");
}

esm_OutStream& esm_OutStream::write(int64 valueA) {
  if (text()) return writeAscii("%lli", valueA);
  return writeBinary(&valueA, sizeof(valueA),
                     "void esm_OutStream::write( int64 int64A ): could not "
                     "write binary value");
}

esm_OutStream& esm_OutStream::writeHex(uint32 valueA) {
  if (text()) return writeAscii("0X%X", valueA);
  return writeBinary(&valueA, sizeof(valueA),
                     "void esm_OutStream::writeHex( uint32 uint32A ): could "
                     "not write binary value");
}

esm_OutStream& esm_OutStream::writeHex(uint64 valueA) {
  if (text()) {
    // Two zero-padded halves give a fixed 16 digits: 0xABC << 32 prints as 0X00000ABC00000000,
    // where without padding the low half would shrink to a single 0.
    return writeAscii("0X%08X%08X", static_cast<uint32>(valueA >> 32),
                      static_cast<uint32>(valueA));
  }
  return writeBinary(&valueA, sizeof(valueA),
                     "void esm_OutStream::writeHex( uint64 uint64A ): could "
                     "not write binary value");
}

esm_OutStream& esm_OutStream::write(float valueA) {
  if (text()) return writeAscii("%g", static_cast<double>(valueA));
  return writeBinary(&valueA, sizeof(valueA),
                     "void esm_OutStream::write( float floatA ): could not "
                     "write binary value");
}

esm_OutStream& esm_OutStream::write(double valueA) {
  if (text()) return writeAscii("%g", valueA);
  return writeBinary(&valueA, sizeof(valueA),
                     "void esm_OutStream::write( double doubleA ): could not "
                     "write binary value");
}

esm_OutStream& esm_endl(esm_OutStream& outA) {
  outA.write('\n');
  // The newline has to be written first, or it could stay in a buffer until some later sync.
  outA.sync();
  return outA;
}

esm_OutStream& esm_ends(esm_OutStream& outA) {
  // The zero must go through the char overload; as a string it would end the text and write
  // nothing.
  outA.write('\0');
  return outA;
}

esm_OutStream& esm_flush(esm_OutStream& outA) {
  outA.sync();
  return outA;
}

esm_OutStream& esm_ind(esm_OutStream& outA) {
  outA.indent();
  return outA;
}

esm_OutStream& esm_uind(esm_OutStream& outA) {
  outA.unindent();
  return outA;
}
