/*
 * Turns single bytes into typed values. A typed read asks text() for the form and goes on to a
 * digit scanner or to readBinary(), so open() must have settled the kind before. The scanners
 * consume with get() and hand back the byte that ended the item with putBack(), and this pair
 * keeps the line counter in step; literals, skipping and kind recognition rest on it too. A
 * missing literal or a short binary read ends in parseError(), whereas a number without digits
 * simply reads as 0.
 */
#include "Kernel/common/src/Stream/InStream.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Error.h"

namespace {

const char kWhite[] = " \t\n\r";
const char kComment[] = "#";

// strchr() also finds the terminating 0 of the set, so byte 0 is ruled out first; otherwise a NUL
// byte would belong to every set.
bool isIn(uint8 byteA, const char* setA) {
  return byteA != 0 && std::strchr(setA, byteA) != nullptr;
}

// The -1 for a non-digit is what ends the hexadecimal loop in scanDigits().
int hexDigit(uint8 byteA) {
  if (byteA >= '0' && byteA <= '9') return byteA - '0';
  if (byteA >= 'a' && byteA <= 'f') return byteA - 'a' + 10;
  if (byteA >= 'A' && byteA <= 'F') return byteA - 'A' + 10;
  return -1;
}

// Beyond this many digits the wrapping 64-bit value no longer holds the
// number; decimal reads then use the digits accumulated as a double.
const int32 kExactDigits = 19;
// Exponents are clamped to this magnitude (beyond it every double is 0 or
// infinite anyway) so that an absurd exponent cannot wrap its sign.
const uint64 kMaxExponent = 100000;

}  // namespace

esm_InStream::esm_InStream()
    : mbcsTypeE(ert_MBCS_RESERVED),
      ioTypeE(esm_IO_DETECT),
      legacyBinaryE(false),
      lineCounterE(0) {}

// The reference counter is default-constructed rather than copied, since references to the source
// do not refer to the copy.
esm_InStream::esm_InStream(const esm_InStream& streamA)
    : ert_RefCounter(),
      mbcsTypeE(streamA.mbcsTypeE),
      ioTypeE(esm_IO_DETECT),
      legacyBinaryE(false),
      lineCounterE(0) {}

esm_InStream::~esm_InStream() {}

esm_InStream& esm_InStream::operator=(const esm_InStream& streamA) {
  if (this != &streamA) mbcsTypeE = streamA.mbcsTypeE;
  return *this;
}

// Goes through get() so that newlines are counted; a short count means that the end came first.
int64 esm_InStream::_read(void* bufA, int64 sizeA) {
  uint8* bytes = static_cast<uint8*>(bufA);
  int64 n = 0;
  while (n < sizeA && !_eof()) bytes[n++] = get();
  return n;
}

int64 esm_InStream::_peek(void*, int64) {
  throw ert_NotImplementedError(
      "int64 esm_InStream::_peek( void*, int64 ): function is not "
      "implemented");
}

const char* esm_InStream::file() const { return nullptr; }
const char* esm_InStream::fileDir() const { return nullptr; }
long esm_InStream::handle() const { return 0; }

void esm_InStream::open(esm_IOType ioTypeA) {
  if (ioTypeA == esm_IO_DETECT) ioTypeA = detectIOType();
  ioTypeE = ioTypeA;
  lineCounterE = 0;
}

// A known file extension settles the kind without touching the data. Otherwise the first byte
// selects a branch, and what no branch recognises is text, as is an empty stream.
esm_IOType esm_InStream::detectIOType() {
  legacyBinaryE = false;
  const char* name = file();
  if (name != nullptr) {
    esm_IOType kind = esm_IO_ASCII;
    if (esm_ioTypeFromExtension(ert_String(name).lastExt(), kind)) return kind;
  }
  if (_eof()) return esm_IO_ASCII;

  // Bytes read below are put back, last first, so the stream is unchanged.
  uint8 read[8];
  int count = 0;
  // Records each byte taken, which the put-back loop at the end relies on. The longest path takes
  // 7 bytes, 'B', 'M' and five more, so read[8] suffices.
  auto next = [&](uint8& byteA) {
    if (_eof()) return false;
    byteA = read[count++] = get();
    return true;
  };

  esm_IOType kind = esm_IO_ASCII;
  uint8 first = 0, byte = 0;
  next(first);
  if (first == 0) {
    // A binary class identifier: 0 and the kind byte of its writer. A byte
    // that names no stream kind (or the detect request itself) cannot come
    // from a writer and is read as plain binary.
    if (next(byte)) {
      kind = (byte >= esm_IO_ASCII && byte <= esm_IO_PPM)
                 ? static_cast<esm_IOType>(byte)
                 : esm_IO_BINARY;
    } else {
      kind = esm_IO_BINARY;
    }
  } else if (first >= 1 && first <= 3) {
    // 1 gives esm_IO_BINARY itself, 2 and 3 the next two enumeration values.
    kind = static_cast<esm_IOType>(esm_IO_BINARY + first - 1);
    legacyBinaryE = true;
  } else if (first == 'B') {
    if (next(byte) && byte == 'M') {
      // The byte at offset 6 (inside the file size and reserved words) is 0
      // in every BMP header.
      uint8 header[5];
      int64 available = 0;
      try {
        available = _peek(header, 5);
      } catch (const ert_NotImplementedError&) {
        // No block look-ahead: read the bytes and put them back below.
        while (available < 5 && next(header[available])) ++available;
      }
      // Two bytes are consumed by now, so header[0] is offset 2 and header[4] is offset 6. With
      // fewer than five bytes available the kind stays text.
      if (available == 5 && header[4] == 0) kind = esm_IO_BMP;
    }
  } else if (first == 'I' || first == 'M') {
    const uint8* signature = reinterpret_cast<const uint8*>(
        first == 'I' ? "II*\0" : "MM\0*");
    // The first byte is matched already, hence the start at 1. i reaches 4 only if the other three
    // agree, so a text that merely begins with "II" stays text.
    int i = 1;
    while (i < 4 && next(byte) && byte == signature[i]) ++i;
    if (i == 4) kind = esm_IO_TIFF;
  }
  while (count > 0) putBack(read[--count]);
  return kind;
}

uint8 esm_InStream::get() {
  uint8 byte = _get();
  if (byte == '\n') ++lineCounterE;
  return byte;
}

void esm_InStream::putBack(uint8 byteA) {
  // Undoes the count made by get(), so reading ahead over a line end and stepping back leaves
  // lineCounterE unchanged.
  if (byteA == '\n') --lineCounterE;
  _putBack(byteA);
}

bool esm_InStream::get(char& charA) {
  // Tested first because a 0 from get() could be the end or a real NUL byte.
  if (_eof()) return false;
  read(charA);
  return true;
}

void esm_InStream::removeWhitespaces(const char* whiteA, const char* commentA) {
  while (!_eof()) {
    uint8 byte = get();
    if (commentA != nullptr && isIn(byte, commentA)) {
      // The newline is left unread, so the next pass skips it only if whiteA contains it; with "
      // \t" the skipping would stop there.
      removeUntil('\n');
    } else if (whiteA == nullptr || !isIn(byte, whiteA)) {
      putBack(byte);
      return;
    }
  }
}

// If charA does not occur, everything up to the end of the stream is consumed.
void esm_InStream::removeUntil(char charA) {
  while (!_eof()) {
    uint8 byte = get();
    if (byte == static_cast<uint8>(charA)) {
      putBack(byte);
      return;
    }
  }
}

void esm_InStream::removeUntil(const char* setA) {
  while (!_eof()) {
    uint8 byte = get();
    if (isIn(byte, setA)) {
      putBack(byte);
      return;
    }
  }
}

// White space and comments before the literal stay consumed even on failure. No word boundary is
// required: "true" is also taken from "trueish".
bool esm_InStream::take(const char* literalA) {
  if (literalA == nullptr) return true;
  removeWhitespaces(kWhite, kComment);
  int32 matched = 0;
  for (; literalA[matched] != 0; ++matched) {
    if (_eof()) break;
    uint8 byte = get();
    if (byte != static_cast<uint8>(literalA[matched])) {
      putBack(byte);
      break;
    }
  }
  // After a mismatch the bytes still consumed equal the start of the literal, so they are put back
  // from there, last first. "true" against "trap" matches 2 bytes, puts back 'a' in the loop, then
  // 'r' and 't' here.
  if (literalA[matched] == 0) return true;
  while (matched > 0) putBack(static_cast<uint8>(literalA[--matched]));
  return false;
}

bool esm_InStream::match(const char* literalA) {
  if (!take(literalA)) return false;
  if (literalA == nullptr) return true;
  // take() consumed exactly these bytes, so the literal itself supplies what to put back; white
  // space before it remains skipped.
  for (int32 i = static_cast<int32>(std::strlen(literalA)); i > 0; --i) {
    putBack(static_cast<uint8>(literalA[i - 1]));
  }
  return true;
}

void esm_InStream::check(const char* literalA) {
  if (take(literalA)) return;
  char rest[64];
  // Stops before the line end, so the line reported is the one holding the unexpected text. At
  // most 63 bytes of it are shown.
  read(rest, sizeof(rest), "\r\n");
  parseError("reading  '%s'\nexpected '%s'", rest, literalA);
}

// Returns bytes, not items: three items of size 4 give 12 when all of them are there.
int64 esm_InStream::read(void* bufA, int64 sizeA, int64 countA) {
  return _read(bufA, sizeA * countA);
}

int64 esm_InStream::peek(void* bufA, int64 sizeA, int64 countA) {
  return _peek(bufA, sizeA * countA);
}

int32 esm_InStream::readUpTo(char* bufA, int32 nA, const char* stopsA,
                             bool stopAtNulA) {
  if (nA <= 0) return 0;
  int32 i = 0;
  // One place stays free for the terminating 0: nA = 4 stores at most 3 bytes, nA = 1 only the
  // terminator.
  while (i < nA - 1 && !_eof()) {
    uint8 byte = get();
    if ((stopAtNulA && byte == 0) || isIn(byte, stopsA)) {
      putBack(byte);
      break;
    }
    bufA[i++] = static_cast<char>(byte);
  }
  bufA[i] = 0;
  return i;
}

void esm_InStream::read(char* bufA, int32 nA, char stopA) {
  // A stopA of 0 makes this set empty, and isIn() rejects byte 0 anyway, so that case is passed on
  // as the flag.
  const char stops[2] = {stopA, 0};
  readUpTo(bufA, nA, stops, stopA == 0);
}

void esm_InStream::read(char* bufA, int32 nA, const char* stopsA) {
  readUpTo(bufA, nA, stopsA, false);
}

// The bytes read are put back by count: a NUL among them ends the C text
// early but was consumed all the same.
void esm_InStream::peek(char* bufA, int32 nA, char stopA) {
  const char stops[2] = {stopA, 0};
  for (int32 i = readUpTo(bufA, nA, stops, stopA == 0); i > 0; --i) {
    putBack(static_cast<uint8>(bufA[i - 1]));
  }
}

void esm_InStream::peek(char* bufA, int32 nA, const char* stopsA) {
  for (int32 i = readUpTo(bufA, nA, stopsA, false); i > 0; --i) {
    putBack(static_cast<uint8>(bufA[i - 1]));
  }
}

template <class T>
esm_InStream& esm_InStream::readBinary(T& valueA, const char* messageA) {
  // Read into a local first, so valueA keeps its old value when too few bytes arrive and
  // parseError() throws.
  T value;
  if (_read(&value, sizeof(T)) != static_cast<int64>(sizeof(T))) {
    parseError("%s", messageA);
  }
  valueA = value;
  return *this;
}

// A char is one raw byte in both forms, with no white space skipped; at the end it becomes 0.
esm_InStream& esm_InStream::read(char& valueA) {
  valueA = static_cast<char>(get());
  return *this;
}

esm_InStream& esm_InStream::read(uint8& valueA) {
  // The text form holds a number, not a character. The cast keeps the low 8 bits, so "300" gives
  // 300 - 256 = 44.
  valueA = text() ? static_cast<uint8>(readUInt64Ascii()) : get();
  return *this;
}

esm_InStream& esm_InStream::read(int8& valueA) {
  valueA = text() ? static_cast<int8>(readInt64Ascii())
                  : static_cast<int8>(get());
  return *this;
}

esm_InStream& esm_InStream::read(bool& valueA) {
  if (text()) return readBoolAscii(valueA);
  valueA = get() != 0;
  return *this;
}

esm_InStream& esm_InStream::read(uint16& valueA) {
  if (text()) {
    valueA = static_cast<uint16>(readUInt64Ascii());
    return *this;
  }
  return readBinary(valueA,
                    "void esm_InStream::read( uint16& uint16A ): could not "
                    "read binary value");
}

esm_InStream& esm_InStream::read(int16& valueA) {
  if (text()) {
    valueA = static_cast<int16>(readInt64Ascii());
    return *this;
  }
  return readBinary(valueA,
                    "void esm_InStream::read( int16& int16A ): could not read "
                    "binary value");
}

esm_InStream& esm_InStream::read(uint32& valueA) {
  if (text()) {
    valueA = static_cast<uint32>(readUInt64Ascii());
    return *this;
  }
  return readBinary(valueA,
                    "void esm_InStream::read( uint32& uint32A ): could not "
                    "read binary value");
}

esm_InStream& esm_InStream::read(int32& valueA) {
  if (text()) {
    valueA = static_cast<int32>(readInt64Ascii());
    return *this;
  }
  return readBinary(valueA,
                    "void esm_InStream::read( int32& int32A ): could not read "
                    "binary value");
}

esm_InStream& esm_InStream::read(long& valueA) {
  // Goes through an int32 because the width of long differs between platforms; the assignment
  // below then widens it with its sign.
  int32 value = 0;
  if (text()) {
    value = static_cast<int32>(readInt64Ascii());
  } else {
    readBinary(value,
               "void esm_InStream::read( long& longA ): could not read binary "
               "value");
  }
  valueA = value;
  return *this;
}

esm_InStream& esm_InStream::read(unsigned long& valueA) {
  uint32 value = 0;
  if (text()) {
    value = static_cast<uint32>(readInt64Ascii());
  } else {
    readBinary(value,
               "void esm_InStream::read( unsigned long& ulongA ): could not "
               "read binary value");
  }
  valueA = value;
  return *this;
}

esm_InStream& esm_InStream::read(uint64& valueA) {
  if (text()) {
    valueA = readUInt64Ascii();
    return *this;
  }
  return readBinary(valueA,
                    "void esm_InStream::read( uint64& uint64A ): could not "
                    "read binary value");
}

esm_InStream& esm_InStream::read(int64& valueA) {
  if (text()) {
    valueA = readInt64Ascii();
    return *this;
  }
  return readBinary(valueA,
                    "void esm_InStream::read( int64& int64A ): could not read "
                    "binary value");
}

esm_InStream& esm_InStream::read(float& valueA) {
  if (text()) {
    valueA = static_cast<float>(readDoubleAscii());
    return *this;
  }
  return readBinary(valueA,
                    "void esm_InStream::read( float& floatA ): could not read "
                    "binary value");
}

esm_InStream& esm_InStream::read(double& valueA) {
  if (text()) {
    valueA = readDoubleAscii();
    return *this;
  }
  return readBinary(valueA,
                    "void esm_InStream::read( double& doubleA ): could not "
                    "read binary value");
}

// Accumulates the same digits twice: value is exact until it wraps at 64 bits, approx does not
// wrap but rounds. The digit count, leading zeros included, lets the caller choose between them.
// "0x1F" gives 1 * 16 + 15 = 31 with 2 digits and 4 bytes.
uint64 esm_InStream::scanDigits(bool* hexA, int32* byteCountA,
                                int32* digitCountA, double* approxA) {
  const int64 start = tellg();
  uint64 value = 0;
  double approx = 0.0;
  int32 digits = 0;
  bool hex = false;
  uint8 byte = get();
  // The '0' is already consumed, so _peek() shows the byte after it. A plain 0 goes to the decimal
  // branch with byte still holding '0'.
  if (byte == '0' && (_peek() == 'x' || _peek() == 'X')) {
    hex = true;
    get();
    byte = get();
    for (int d = hexDigit(byte); d >= 0; d = hexDigit(byte)) {
      value = value * 16 + static_cast<uint64>(d);
      approx = approx * 16 + d;
      ++digits;
      byte = get();
    }
  } else {
    while (byte >= '0' && byte <= '9') {
      value = value * 10 + static_cast<uint64>(byte - '0');
      approx = approx * 10 + (byte - '0');
      ++digits;
      byte = get();
    }
  }
  // The end of the stream reads as 0 and consumed nothing.
  if (byte != 0 && byte != 1) putBack(byte);
  if (hexA != nullptr) *hexA = hex;
  // Measured by position after the put-back, so a "0x" prefix counts and a byte handed back does
  // not.
  if (byteCountA != nullptr) *byteCountA = static_cast<int32>(tellg() - start);
  if (digitCountA != nullptr) *digitCountA = digits;
  if (approxA != nullptr) *approxA = approx;
  return value;
}

uint64 esm_InStream::readIntegerAscii(bool* hexA, int32* byteCountA) {
  return scanDigits(hexA, byteCountA, nullptr, nullptr);
}

// White space is skipped before the sign only: in "- 5" the digit scan that follows stops at the
// space and yields 0.
int32 esm_InStream::readSignAscii() {
  removeWhitespaces(kWhite, kComment);
  uint8 byte = _peek();
  if (byte == '+') {
    get();
    return 1;
  }
  if (byte == '-') {
    get();
    return -1;
  }
  return 1;
}

uint64 esm_InStream::readUInt64Ascii() {
  if (readSignAscii() < 0) return 0;
  return readIntegerAscii(nullptr, nullptr);
}

int64 esm_InStream::readInt64Ascii() {
  int32 sign = readSignAscii();
  uint64 value = readIntegerAscii(nullptr, nullptr);
  // Negating in unsigned arithmetic avoids signed overflow. For "-9223372036854775808" value is
  // 2^63, 0 - 2^63 wraps to 2^63 again, and the cast gives the smallest int64.
  return static_cast<int64>(sign < 0 ? 0 - value : value);
}

int32 esm_InStream::readExponentAscii() {
  uint8 byte = _peek();
  if (byte != 'e' && byte != 'E') return 0;
  get();
  int32 sign = readSignAscii();
  uint64 digits = readIntegerAscii(nullptr, nullptr);
  // Also keeps the cast to int32 below in range.
  if (digits > kMaxExponent) digits = kMaxExponent;
  return sign * static_cast<int32>(digits);
}

// Adds up the parts in reading order. "-3.05e2" gives integer 3, then fraction 5 over 2 bytes, so
// 3 + 5 * 0.1^2 = 3.05; the sign makes it -3.05 and the exponent -305.
double esm_InStream::readDoubleAscii() {
  int32 sign = readSignAscii();
  bool hex = false;
  int32 digits = 0;
  double approx = 0.0;
  uint64 integer = scanDigits(&hex, nullptr, &digits, &approx);
  // Sixteen hexadecimal digits fill exactly 64 bits, so only longer numbers need approx. No
  // fraction or exponent is read after a hexadecimal number.
  if (hex) {
    return sign * (digits > 16 ? approx : static_cast<double>(integer));
  }
  // Nineteen decimal digits always fit: 9999999999999999999 is below 2^64, which is about 1.8e19.
  double value = digits > kExactDigits ? approx : static_cast<double>(integer);
  if (_peek() == '.') {
    get();
    int32 count = 0;
    // digits and approx can be reused because the integer part is already held in value.
    uint64 fraction = scanDigits(nullptr, &count, &digits, &approx);
    double fractionValue =
        digits > kExactDigits ? approx : static_cast<double>(fraction);
    value += fractionValue * std::pow(0.1, count);
  }
  // The sign must follow the fraction; applied before it, "-1.5" would become -1 + 0.5 = -0.5.
  value *= sign;
  int32 exponent = readExponentAscii();
  if (exponent != 0) value *= std::pow(10.0, exponent);
  return value;
}

esm_InStream& esm_InStream::readBoolAscii(bool& valueA) {
  static const char kMessage[] =
      "bool esm_InStream::readBoolAscii( bool& boolA ): could not read "
      "boolean from stream";
  removeWhitespaces(kWhite, kComment);
  // One byte of look-ahead picks the spelling, so mixed case such as "True" throws: 'T' demands
  // "TRUE".
  switch (_peek()) {
    case 't':
      if (!take("true")) throw esm_Error(kMessage);
      valueA = true;
      break;
    case 'T':
      if (!take("TRUE")) throw esm_Error(kMessage);
      valueA = true;
      break;
    case 'f':
      if (!take("false")) throw esm_Error(kMessage);
      valueA = false;
      break;
    case 'F':
      if (!take("FALSE")) throw esm_Error(kMessage);
      valueA = false;
      break;
    // Just one byte is consumed, so "10" reads as true and leaves the "0" for the next read.
    case '1':
      get();
      valueA = true;
      break;
    case '0':
      get();
      valueA = false;
      break;
    default:
      throw esm_Error(kMessage);
  }
  return *this;
}

// Formats the caller's text first, cut to 1023 characters, and then wraps it in the title and
// position.
void esm_InStream::parseError(const char* formatA, ...) {
  static const char kTitle[] = "esm_InStream parse error";
  char caller[1024];
  caller[0] = 0;
  va_list argsA;
  va_start(argsA, formatA);
  if (formatA != nullptr &&
      vsnprintf(caller, sizeof(caller), formatA, argsA) < 0) {
    // After a formatting error the buffer contents cannot be relied on, so the text is emptied.
    caller[0] = 0;
  }
  va_end(argsA);
  const char* name = file();
  if (text()) {
    if (name != nullptr) {
      throw ert_Error("%s in file '%s', line %i:\n%s\n", kTitle, name,
                      lineCounterE + 1, caller);
    }
    throw ert_Error("%s in line %i:\n%s\n", kTitle, lineCounterE + 1, caller);
  }
  if (name != nullptr) {
    throw ert_Error("%s in file '%s':\n%s\n", kTitle, name, caller);
  }
  throw ert_Error("%s:\n%s\n", kTitle, caller);
}

// The null commentA makes '#' an ordinary byte that ends the skipping. The operator>> that takes a
// function allows the form in >> esm_ws.
esm_InStream& esm_ws(esm_InStream& inA) {
  inA.removeWhitespaces(kWhite, nullptr);
  return inA;
}

// Stays within the current line, since neither '\r' nor '\n' is in the set.
esm_InStream& esm_spc(esm_InStream& inA) {
  inA.removeWhitespaces(" \t", nullptr);
  return inA;
}

esm_InStream& esm_cws(esm_InStream& inA) {
  inA.removeWhitespaces(kWhite, kComment);
  return inA;
}
