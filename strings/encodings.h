// Bytes to printable text and back: Base64, Base32 and Base32-hex, hex,
// binary digits, quoted-printable and "Q" decoding, file-name escaping,
// shell quoting and line-ending normalisation. Nothing here logs; decoders
// report bad input through their results.

#ifndef STRINGS_ENCODINGS_H_
#define STRINGS_ENCODINGS_H_

#include <cstddef>
#include <string>

#include "absl/strings/string_view.h"

namespace strings {

// ---- Base64 (RFC 4648) ----

// Standard alphabet, no padding: a last group of 1 byte gives 2 characters,
// of 2 bytes 3. Replaces *dest.
void LegacyBase64EscapeWithoutPadding(absl::string_view src, std::string* dest);
// URL-safe alphabet ("-" and "_"), padded with "=" to a multiple of 4.
// Replaces *dest.
void WebSafeBase64EscapeWithPadding(absl::string_view src, std::string* dest);
// Length of the Base64 text of input_len bytes, at most 2^31 - 1.
int CalculateBase64EscapedLen(int input_len, bool do_padding);
int CalculateBase64EscapedLen(int input_len);

// ---- Base32 and Base32-hex (RFC 4648) ----

// 8 characters per 5 bytes, a short last group padded with "=". Returns the
// characters written, 0 for empty input or when `dest` is too small.
int Base32Escape(const unsigned char* src, size_t n, char* dest,
                 size_t dest_size);
int Base32HexEscape(const unsigned char* src, size_t n, char* dest,
                    size_t dest_size);
bool Base32Escape(const std::string& src, std::string* dest);
bool Base32HexEscape(const std::string& src, std::string* dest);
// ceil(8n / 5) rounded up to a multiple of 8.
size_t CalculateBase32EscapedLen(size_t n);

// Decodes groups of 8 characters (letters of either case; a short last group
// counts as completed with "="). Returns the bytes written, or -1 for a
// character outside the alphabet or when `dest` is too small.
int Base32Unescape(const char* src, int len, char* dest, int dest_size);
int Base32HexUnescape(const char* src, int len, char* dest, int dest_size);
// The same into a string; false (and an empty string) on failure.
bool Base32Unescape(const char* src, int len, std::string* dest);
bool Base32HexUnescape(const std::string& src, std::string* dest);

// One group each way, Base32 alphabet, no padding. The decoders give false
// for a character outside the alphabet.
void FiveBytesToEightBase32Digits(const unsigned char* in, char* out);
bool EightBase32DigitsToFiveBytes(const char* in, unsigned char* out);
bool EightBase32DigitsToTenHexDigits(const char* in, char* out);
bool TenHexDigitsToEightBase32Digits(const char* in, char* out);

// ---- Hexadecimal and binary digits ----

// 2n lowercase hex characters, high nibble first, no terminator.
void b2a_hex(const unsigned char* src, char* dest, int n);
std::string b2a_hex(const char* src, int n);
void b2a_hex(const unsigned char* src, std::string* dest, int n);
// Reads 2n characters into n bytes; a character that is not a hex digit
// counts as 0.
void a2b_hex(const char* src, unsigned char* dest, int n);
void a2b_hex(const char* src, char* dest, int n);
void a2b_hex(const char* src, std::string* dest, int n);

// Lowercase hex of the first min(bytes_to_read, size) bytes; a negative
// count is a fatal error.
void ByteStringToAscii(absl::string_view bytes, int bytes_to_read,
                       std::string* out);
// Strict hex decoding: false for an odd length, or at the first non-hex
// character (with the bytes decoded before it kept in *out).
bool ByteStringFromAscii(absl::string_view hex, std::string* out);

// "0"/"1" per bit, bit 7 first when byte_order_msb is set, else bit 0 first.
std::string b2a_bin(const std::string& bytes, bool byte_order_msb);
// One byte per 8 characters; "0" is a 0 bit and any other character a 1 bit;
// a NUL ends its group early.
std::string a2b_bin(const std::string& bits, bool byte_order_msb);

// ---- Mail and file names ----

// "=XX" is a byte, "=" and a line end is removed, any other "=" is dropped; a
// NUL ends the input.
std::string QuotedPrintableUnescape(absl::string_view src);
// As quoted-printable, with "_" a blank and only "=\r\n" a soft line break.
std::string QEncodingUnescape(absl::string_view src);

// Appends: letters, digits, "-", "." and "_" stay, "/" becomes "~", any other
// byte "%xx".
void EscapeFileName(absl::string_view src, std::string* dest);
// Appends the reverse of EscapeFileName.
void UnescapeFileName(absl::string_view src, std::string* dest);

// ---- Shell and line endings ----

// Unchanged when non-empty and made of shell-safe characters; else between
// single quotes when it holds none; else between double quotes with "\"",
// "$", "\\" and "`" escaped.
std::string ShellEscape(absl::string_view src);

// Turns "\r\n" and lone "\r" into "\n"; with auto_end_last_line, a
// non-empty result gets a final "\n" when it lacks one.
void CleanStringLineEndings(std::string* s, bool auto_end_last_line);
// Appends the cleaned `src` to *dest.
void CleanStringLineEndings(const std::string& src, std::string* dest,
                            bool auto_end_last_line);

}  // namespace strings

#endif  // STRINGS_ENCODINGS_H_
