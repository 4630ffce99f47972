/*
 * Writes Base64, converts bytes to and from Base32, hex and binary digits, decodes mail text, and
 * escapes file names and shell words. The Base32 buffer and string functions share one encoder and
 * one decoder working in groups of 5 bytes and 8 characters; the string versions size the output
 * first, run the buffer version and then cut to the length returned. Hex decoding comes in two
 * kinds: a2b_hex reads a bad digit as 0, while ByteStringFromAscii and
 * TenHexDigitsToEightBase32Digits refuse it. The Base32 and hex buffer functions write no
 * terminating NUL.
 */
#include "strings/encodings.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>

#include "absl/strings/ascii.h"
#include "absl/strings/internal/escaping.h"
#include "base/logging.h"

namespace strings {

namespace {

constexpr char kWebSafeBase64Chars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// The index of a character is its 5-bit value: letters are 0 to 25 and the digits 2 to 7 are 26 to
// 31, which Base32Value reverses.
constexpr char kBase32Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr char kBase32HexChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr char kHexChars[] = "0123456789abcdef";

// Bytes that a group of 8 Base32 characters stands for, by the position of
// its first "=" (8 when it has none).
constexpr int kBase32GroupBytes[9] = {0, 5, 1, 5, 2, 3, 5, 4, 5};
// Characters kept (the rest are "=") after a last group of 1 to 4 bytes.
constexpr int kBase32KeptChars[5] = {0, 2, 4, 5, 7};

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Lenient: anything else counts as 0.
int LenientHexValue(unsigned char c) {
  const int v = HexValue(c);
  return v < 0 ? 0 : v;
}

void EncodeBase32Group(const unsigned char* in, const char* alphabet, char* out) {
  // Five bytes make 40 bits, taken out 5 at a time from the low end, so the digits are filled from
  // last to first.
  uint64_t bits = 0;
  for (int i = 0; i < 5; ++i) bits = (bits << 8) | in[i];
  for (int i = 7; i >= 0; --i) {
    out[i] = alphabet[bits & 31];
    bits >>= 5;
  }
}

int Base32EscapeWith(const unsigned char* src, size_t n, char* dest,
                     size_t dest_size, const char* alphabet) {
  size_t written = 0;
  for (size_t i = 0; i < n; i += 5) {
    // written grows by 8 only after this test, so the subtraction cannot wrap. A result of 0 means
    // no room, or an empty input.
    if (dest_size - written < 8) return 0;
    const size_t take = n - i < 5 ? n - i : 5;
    unsigned char group[5] = {0, 0, 0, 0, 0};
    std::memcpy(group, src + i, take);
    EncodeBase32Group(group, alphabet, dest + written);
    // The zero bytes filling a short group encode as ordinary characters, so those past the data
    // are overwritten: the single byte f gives MY and six "=".
    if (take < 5) {
      for (int k = kBase32KeptChars[take]; k < 8; ++k) dest[written + k] = '=';
    }
    written += 8;
  }
  return static_cast<int>(written);
}

// The 5-bit value of an upper-cased character, 0 for "=", -1 if invalid.
int Base32Value(unsigned char c, bool hex) {
  if (c == '=') return 0;
  if (hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'V') return c - 'A' + 10;
    return -1;
  }
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

int Base32UnescapeWith(const char* src, int len, char* dest, int dest_size,
                       bool hex) {
  int written = 0;
  for (int i = 0; i < len; i += 8) {
    uint64_t bits = 0;
    int first_pad = 8;
    for (int k = 0; k < 8; ++k) {
      // Positions past the end read as "=", so missing padding is accepted: MY decodes like
      // MY======, to the single byte f.
      const unsigned char c =
          i + k < len ? absl::ascii_toupper(static_cast<unsigned char>(src[i + k]))
                      : '=';
      const int v = Base32Value(c, hex);
      if (v < 0) return -1;
      if (c == '=' && first_pad == 8) first_pad = k;
      bits = (bits << 5) | static_cast<unsigned>(v);
    }
    const int count = kBase32GroupBytes[first_pad];
    if (count > dest_size - written) return -1;
    for (int b = 0; b < count; ++b) {
      dest[written + b] = static_cast<char>(bits >> (32 - 8 * b));
    }
    written += count;
  }
  return written;
}

bool Base32UnescapeToString(const char* src, int len, std::string* dest,
                            bool hex) {
  if (len < 0) len = 0;
  // An upper bound, since padding inside a full group also counts as data: MY====== reserves 5
  // bytes and the resize below leaves 1.
  dest->resize(static_cast<size_t>(len / 8) * 5 + kBase32GroupBytes[len % 8]);
  const int n = Base32UnescapeWith(src, len, &(*dest)[0],
                                   static_cast<int>(dest->size()), hex);
  if (n < 0) {
    dest->clear();
    return false;
  }
  dest->resize(n);
  return true;
}

bool Base32EscapeToString(const std::string& src, std::string* dest,
                          const char* alphabet) {
  dest->resize(CalculateBase32EscapedLen(src.size()));
  const int n = Base32EscapeWith(reinterpret_cast<const unsigned char*>(src.data()),
                                 src.size(), &(*dest)[0], dest->size(), alphabet);
  dest->resize(n);
  return static_cast<size_t>(n) == CalculateBase32EscapedLen(src.size());
}

}  // namespace

void LegacyBase64EscapeWithoutPadding(absl::string_view src, std::string* dest) {
  absl::strings_internal::Base64EscapeInternal(
      reinterpret_cast<const unsigned char*>(src.data()), src.size(), dest,
      /*do_padding=*/false, absl::strings_internal::kBase64Chars);
}

void WebSafeBase64EscapeWithPadding(absl::string_view src, std::string* dest) {
  absl::strings_internal::Base64EscapeInternal(
      reinterpret_cast<const unsigned char*>(src.data()), src.size(), dest,
      /*do_padding=*/true, kWebSafeBase64Chars);
}

int CalculateBase64EscapedLen(int input_len, bool do_padding) {
  if (input_len <= 0) return 0;
  // 64 bits hold the length before it is clamped; an int would overflow for inputs above about 1.6
  // billion bytes.
  const int64_t n = input_len;
  int64_t len = n / 3 * 4;
  // A remainder of 1 byte needs 2 characters and 2 bytes need 3; padding fills both to 4. So 4
  // bytes give 6 characters, or 8 when padded.
  switch (n % 3) {
    case 1: len += do_padding ? 4 : 2; break;
    case 2: len += do_padding ? 4 : 3; break;
  }
  constexpr int64_t kMax = std::numeric_limits<int>::max();
  return static_cast<int>(len >= kMax ? kMax : len);
}

int CalculateBase64EscapedLen(int input_len) {
  return CalculateBase64EscapedLen(input_len, true);
}

int Base32Escape(const unsigned char* src, size_t n, char* dest,
                 size_t dest_size) {
  return Base32EscapeWith(src, n, dest, dest_size, kBase32Chars);
}
int Base32HexEscape(const unsigned char* src, size_t n, char* dest,
                    size_t dest_size) {
  return Base32EscapeWith(src, n, dest, dest_size, kBase32HexChars);
}
bool Base32Escape(const std::string& src, std::string* dest) {
  return Base32EscapeToString(src, dest, kBase32Chars);
}
bool Base32HexEscape(const std::string& src, std::string* dest) {
  return Base32EscapeToString(src, dest, kBase32HexChars);
}

// Rounds up to whole groups: 6 bytes give 10 / 5 * 8 = 16 characters.
size_t CalculateBase32EscapedLen(size_t n) { return (n + 4) / 5 * 8; }

int Base32Unescape(const char* src, int len, char* dest, int dest_size) {
  return Base32UnescapeWith(src, len, dest, dest_size, /*hex=*/false);
}
int Base32HexUnescape(const char* src, int len, char* dest, int dest_size) {
  return Base32UnescapeWith(src, len, dest, dest_size, /*hex=*/true);
}
bool Base32Unescape(const char* src, int len, std::string* dest) {
  return Base32UnescapeToString(src, len, dest, /*hex=*/false);
}
bool Base32HexUnescape(const std::string& src, std::string* dest) {
  return Base32UnescapeToString(src.data(), static_cast<int>(src.size()), dest,
                                /*hex=*/true);
}

void FiveBytesToEightBase32Digits(const unsigned char* in, char* out) {
  EncodeBase32Group(in, kBase32Chars, out);
}

bool EightBase32DigitsToFiveBytes(const char* in, unsigned char* out) {
  // Stricter than the general decoder: padding and lower case letters are refused, and out is
  // written only once all eight characters are valid.
  uint64_t bits = 0;
  for (int k = 0; k < 8; ++k) {
    const unsigned char c = static_cast<unsigned char>(in[k]);
    if (c == '=') return false;
    const int v = Base32Value(c, /*hex=*/false);
    if (v < 0) return false;
    bits = (bits << 5) | static_cast<unsigned>(v);
  }
  for (int b = 0; b < 5; ++b) out[b] = static_cast<unsigned char>(bits >> (32 - 8 * b));
  return true;
}

bool EightBase32DigitsToTenHexDigits(const char* in, char* out) {
  unsigned char bytes[5];
  if (!EightBase32DigitsToFiveBytes(in, bytes)) return false;
  b2a_hex(bytes, out, 5);
  return true;
}

bool TenHexDigitsToEightBase32Digits(const char* in, char* out) {
  // a2b_hex would turn a bad digit into 0 without a sign, so the digits are tested before it runs.
  for (int i = 0; i < 10; ++i) {
    if (HexValue(static_cast<unsigned char>(in[i])) < 0) return false;
  }
  unsigned char bytes[5];
  a2b_hex(in, bytes, 5);
  FiveBytesToEightBase32Digits(bytes, out);
  return true;
}

void b2a_hex(const unsigned char* src, char* dest, int n) {
  for (int i = 0; i < n; ++i) {
    dest[2 * i] = kHexChars[src[i] >> 4];
    dest[2 * i + 1] = kHexChars[src[i] & 15];
  }
}

std::string b2a_hex(const char* src, int n) {
  std::string out;
  b2a_hex(reinterpret_cast<const unsigned char*>(src), &out, n);
  return out;
}

void b2a_hex(const unsigned char* src, std::string* dest, int n) {
  // A negative n converted to size_t would be a huge length, so it becomes 0 here and the call
  // below writes nothing.
  dest->resize(n > 0 ? 2 * static_cast<size_t>(n) : 0);
  b2a_hex(src, &(*dest)[0], n);
}

void a2b_hex(const char* src, unsigned char* dest, int n) {
  for (int i = 0; i < n; ++i) {
    dest[i] = static_cast<unsigned char>(
        LenientHexValue(static_cast<unsigned char>(src[2 * i])) << 4 |
        LenientHexValue(static_cast<unsigned char>(src[2 * i + 1])));
  }
}

void a2b_hex(const char* src, char* dest, int n) {
  a2b_hex(src, reinterpret_cast<unsigned char*>(dest), n);
}

void a2b_hex(const char* src, std::string* dest, int n) {
  dest->resize(n > 0 ? static_cast<size_t>(n) : 0);
  a2b_hex(src, &(*dest)[0], n);
}

void ByteStringToAscii(absl::string_view bytes, int bytes_to_read,
                       std::string* out) {
  CHECK_GE(bytes_to_read, 0);
  const size_t n = std::min(static_cast<size_t>(bytes_to_read), bytes.size());
  b2a_hex(reinterpret_cast<const unsigned char*>(bytes.data()), out,
          static_cast<int>(n));
}

bool ByteStringFromAscii(absl::string_view hex, std::string* out) {
  out->clear();
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(static_cast<unsigned char>(hex[i]));
    const int low = HexValue(static_cast<unsigned char>(hex[i + 1]));
    // Bytes decoded before the bad pair stay in out: "01zz" fails and leaves one byte.
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

std::string b2a_bin(const std::string& bytes, bool byte_order_msb) {
  std::string out;
  out.reserve(bytes.size() * 8);
  for (unsigned char byte : bytes) {
    for (int j = 0; j < 8; ++j) {
      const int bit = byte_order_msb ? 7 - j : j;
      out.push_back((byte >> bit) & 1 ? '1' : '0');
    }
  }
  return out;
}

std::string a2b_bin(const std::string& bits, bool byte_order_msb) {
  std::string out;
  for (size_t start = 0; start < bits.size(); start += 8) {
    unsigned char byte = 0;
    for (size_t j = 0; j < 8 && start + j < bits.size(); ++j) {
      const char c = bits[start + j];
      if (c == '\0') break;
      // Any character other than 0 that gets here sets the bit. A short last group fills from its
      // first position, so a lone 1 is 0x80 with the high bit first and 0x01 otherwise.
      if (c != '0') byte |= 1u << (byte_order_msb ? 7 - j : j);
    }
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

namespace {

std::string MailUnescape(absl::string_view src, bool q_encoding) {
  std::string out;
  const size_t n = src.size();
  for (size_t i = 0; i < n && src[i] != '\0'; ++i) {
    const char c = src[i];
    if (q_encoding && c == '_') {
      out.push_back(' ');
      continue;
    }
    if (c != '=') {
      out.push_back(c);
      continue;
    }
    // A bare newline after "=" joins lines only in quoted-printable text; in Q encoding the "=" is
    // dropped and the newline stays.
    if (!q_encoding && i + 1 < n && src[i + 1] == '\n') {
      ++i;  // soft line break
    } else if (i + 2 < n && src[i + 1] == '\r' && src[i + 2] == '\n') {
      i += 2;
    } else if (i + 2 < n && HexValue(static_cast<unsigned char>(src[i + 1])) >= 0 &&
               HexValue(static_cast<unsigned char>(src[i + 2])) >= 0) {
      // "=3D" becomes 3 << 4 | 13 = 61, which is "=" itself; the skip of 2 and the loop's own step
      // pass all three characters.
      out.push_back(static_cast<char>(
          HexValue(static_cast<unsigned char>(src[i + 1])) << 4 |
          HexValue(static_cast<unsigned char>(src[i + 2]))));
      i += 2;
    }
    // Any other "=" is dropped.
  }
  return out;
}

bool IsFileNameSafe(unsigned char c) {
  // "%" and "~" are left out because EscapeFileName gives them a meaning; a literal "~" is written
  // %7e and so cannot be read back as a slash.
  return absl::ascii_isalnum(c) || c == '-' || c == '.' || c == '_';
}

bool IsShellSafe(unsigned char c) {
  // strchr also finds the terminator, so without the test for 0 a NUL byte would count as a listed
  // character.
  return absl::ascii_isalnum(c) ||
         (c != 0 && std::strchr("+-_.=/:,@", c) != nullptr);
}

}  // namespace

std::string QuotedPrintableUnescape(absl::string_view src) {
  return MailUnescape(src, /*q_encoding=*/false);
}

std::string QEncodingUnescape(absl::string_view src) {
  return MailUnescape(src, /*q_encoding=*/true);
}

void EscapeFileName(absl::string_view src, std::string* dest) {
  for (char ch : src) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (IsFileNameSafe(c)) {
      dest->push_back(ch);
    } else if (c == '/') {
      dest->push_back('~');
    } else {
      dest->push_back('%');
      dest->push_back(kHexChars[c >> 4]);
      dest->push_back(kHexChars[c & 15]);
    }
  }
}

void UnescapeFileName(absl::string_view src, std::string* dest) {
  for (size_t i = 0; i < src.size(); ++i) {
    const char c = src[i];
    // A "%" with fewer than two characters after it is copied as it is; with two, a2b_hex reads a
    // non-hex digit as 0.
    if (c == '%' && i + 2 < src.size()) {
      unsigned char byte;
      a2b_hex(src.data() + i + 1, &byte, 1);
      dest->push_back(static_cast<char>(byte));
      i += 2;
    } else if (c == '~') {
      dest->push_back('/');
    } else {
      dest->push_back(c);
    }
  }
}

std::string ShellEscape(absl::string_view src) {
  // An empty word has to be quoted, as '', or the shell would drop the argument.
  bool safe = !src.empty();
  for (char c : src) {
    if (!IsShellSafe(static_cast<unsigned char>(c))) {
      safe = false;
      break;
    }
  }
  if (safe) return std::string(src);
  // Nothing is special between single quotes, but a single quote cannot stand there, so text with
  // one goes between double quotes, where the four characters below need a backslash: it's $5
  // becomes "it's \$5".
  if (src.find('\'') == absl::string_view::npos) {
    return "'" + std::string(src) + "'";
  }
  std::string out = "\"";
  for (char c : src) {
    if (c == '"' || c == '$' || c == '\\' || c == '`') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

void CleanStringLineEndings(std::string* s, bool auto_end_last_line) {
  const size_t n = s->size();
  char* p = &(*s)[0];
  size_t r = 0, w = 0;
  // A carriage return is held back until the next byte shows whether it belongs to \r\n: a\r\nb\rc
  // becomes a\nb\nc. Each newline stands for at least one byte already read, so w never passes r.
  bool pending_cr = false;
  while (r < n) {
    // Stretches without control characters below 0x0E move in blocks.
    if (!pending_cr && r + 8 <= n) {
      // Blocks wait while a carriage return is pending, as its newline has to be written before
      // the text that follows.
      bool plain = true;
      for (size_t k = 0; k < 8; ++k) {
        if (static_cast<unsigned char>(p[r + k]) < 0x0E) {
          plain = false;
          break;
        }
      }
      if (plain) {
        // memmove, because the ranges overlap when w trails r by less than 8.
        if (w != r) std::memmove(p + w, p + r, 8);
        r += 8;
        w += 8;
        continue;
      }
    }
    const char c = p[r++];
    if (c == '\n') {
      p[w++] = '\n';
      pending_cr = false;
    } else if (c == '\r') {
      if (pending_cr) p[w++] = '\n';
      pending_cr = true;
    } else {
      if (pending_cr) {
        p[w++] = '\n';
        pending_cr = false;
      }
      p[w++] = c;
    }
  }
  if (pending_cr) p[w++] = '\n';
  s->resize(w);
  if (auto_end_last_line && !s->empty() && s->back() != '\n') s->push_back('\n');
}

void CleanStringLineEndings(const std::string& src, std::string* dest,
                            bool auto_end_last_line) {
  // Cleaning a copy keeps text already in dest untouched, and whether the last line needs an
  // ending is judged on src alone.
  std::string cleaned = src;
  CleanStringLineEndings(&cleaned, auto_end_last_line);
  dest->append(cleaned);
}

}  // namespace strings
