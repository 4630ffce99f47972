// Fuzz target for the byte-to-text decoders: arbitrary text decoded as
// Base32 and Base32-hex (into exact-size buffers and strings), hex, binary
// digits, quoted-printable, "Q" and escaped file names; bytes encoded then
// decoded come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "strings/encodings.h"

namespace {

// Aborts rather than using assert, so a failed check still stops the run in builds that define
// NDEBUG.
void Check(bool condition) {
  if (!condition) std::abort();
}

using Unescaper = int (*)(const char*, int, char*, int);
using Escaper = int (*)(const unsigned char*, size_t, char*, size_t);

// Uses the same text twice: first as Base32 characters to decode, which may be refused, then as
// raw bytes to encode and decode, which must succeed. The function pointers let one body serve
// both alphabets.
void Base32(const std::string& text, Unescaper unescape, Escaper escape) {
  const int len = static_cast<int>(text.size());
  // Exact-size copies, so that a read or write past the end is caught.
  std::unique_ptr<char[]> src(new char[text.size()]);
  text.copy(src.get(), text.size());
  for (int dest_size : {0, len / 2, len}) {
    std::unique_ptr<char[]> dest(new char[dest_size]);
    const int n = unescape(src.get(), len, dest.get(), dest_size);
    // Arbitrary text may be refused with -1, but a successful count must fit the room offered,
    // including no room at all.
    Check(n >= -1 && n <= dest_size);
  }
  // The bytes encoded then decoded.
  const size_t escaped_size = strings::CalculateBase32EscapedLen(text.size());
  std::unique_ptr<char[]> escaped(new char[escaped_size]);
  const int written =
      escape(reinterpret_cast<const unsigned char*>(src.get()), text.size(),
             escaped.get(), escaped_size);
  // Holds for empty text too: the escaper returns 0 and the computed length is 0.
  Check(static_cast<size_t>(written) == escaped_size);
  std::unique_ptr<char[]> decoded(new char[text.size()]);
  // Padding must not count as data: 1 byte becomes 8 characters and has to come back as exactly 1
  // byte, in a buffer of that size.
  Check(unescape(escaped.get(), written, decoded.get(), len) == len);
  Check(std::string(decoded.get(), text.size()) == text);
  // One byte short of room is refused.
  if (escaped_size > 0) {
    // For 6 bytes, 16 characters are needed and 15 offered, so the result must be 0. Empty text is
    // skipped because 0 - 1 would wrap to a huge size_t.
    Check(escape(reinterpret_cast<const unsigned char*>(src.get()),
                 text.size(), escaped.get(), escaped_size - 1) == 0);
  }
}

}  // namespace

// C linkage keeps the name unmangled, which is how libFuzzer finds its entry point.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int len = static_cast<int>(size);

  Base32(text, strings::Base32Unescape, strings::Base32Escape);
  Base32(text, strings::Base32HexUnescape, strings::Base32HexEscape);
  std::string out;
  strings::Base32Unescape(text.data(), len, &out);
  strings::Base32HexUnescape(text, &out);
  // The group functions take no length and read 8 or 10 characters, so the input size has to be
  // tested first.
  if (size >= 8) {
    unsigned char five[5];
    char ten[10], eight[8];
    if (strings::EightBase32DigitsToFiveBytes(text.data(), five)) {
      strings::FiveBytesToEightBase32Digits(five, eight);
    }
    strings::EightBase32DigitsToTenHexDigits(text.data(), ten);
    if (size >= 10) strings::TenHexDigitsToEightBase32Digits(text.data(), eight);
  }

  std::string base64;
  strings::LegacyBase64EscapeWithoutPadding(text, &base64);
  Check(static_cast<int>(base64.size()) ==
        strings::CalculateBase64EscapedLen(len, false));
  strings::WebSafeBase64EscapeWithPadding(text, &base64);
  Check(static_cast<int>(base64.size()) == strings::CalculateBase64EscapedLen(len));

  std::string hex, bytes;
  strings::ByteStringToAscii(text, len, &hex);
  Check(strings::ByteStringFromAscii(hex, &bytes) && bytes == text);
  strings::ByteStringFromAscii(text, &bytes);
  {
    // Each output byte consumes two characters, so an odd last character is left unread: 7
    // characters fill 3 bytes.
    std::unique_ptr<unsigned char[]> half(new unsigned char[size / 2]);
    strings::a2b_hex(text.data(), half.get(), len / 2);
  }
  for (bool msb : {false, true}) {
    Check(strings::a2b_bin(strings::b2a_bin(text, msb), msb) == text);
    strings::a2b_bin(text, msb);
  }

  strings::QuotedPrintableUnescape(text);
  strings::QEncodingUnescape(text);
  std::string name, unescaped;
  strings::EscapeFileName(text, &name);
  strings::UnescapeFileName(name, &unescaped);
  Check(unescaped == text);
  // UnescapeFileName appends, so the earlier result must go before the string is reused.
  unescaped.clear();
  strings::UnescapeFileName(text, &unescaped);
  strings::ShellEscape(text);
  std::string cleaned;
  strings::CleanStringLineEndings(text, &cleaned, true);
  Check(cleaned.find('\r') == std::string::npos);
  return 0;
}
