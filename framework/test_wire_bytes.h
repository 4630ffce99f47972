// Helpers for tests that spell out protobuf wire bytes by hand, independent of
// the protobuf library's own encoder.
#ifndef FRAMEWORK_TEST_WIRE_BYTES_H_
#define FRAMEWORK_TEST_WIRE_BYTES_H_

#include <cstdint>
#include <initializer_list>
#include <string>

namespace ostrevin {
namespace testing {

// The bytes given as integers 0..255.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// Base-128 varint, lowest group first.
inline std::string Varint(uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

// Record tag: field number and wire type (0 varint, 2 length-delimited).
inline std::string Tag(uint32_t field, int wire_type) {
  return Varint((static_cast<uint64_t>(field) << 3) | wire_type);
}

// A length-delimited record of `field` holding `payload`.
inline std::string Record(uint32_t field, const std::string& payload) {
  return Tag(field, 2) + Varint(payload.size()) + payload;
}

// Upper-case hex with blanks between bytes, for readable failure output.
inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

}  // namespace testing
}  // namespace ostrevin

#endif  // FRAMEWORK_TEST_WIRE_BYTES_H_
