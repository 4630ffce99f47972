/*
 * Turns numbers into fixed-length byte strings that sort bytewise in numeric order, or in
 * descending order for the reversed forms, and reads them back. Each writer first maps the value
 * to an unsigned integer with the wanted order and then stores it with the highest byte first;
 * readers undo the two steps in turn. The public functions are thin wrappers that pick the width
 * and direction.
 */
#include "strings/key_encoding.h"

#include <cstring>
#include <limits>

#include "base/logging.h"

namespace strings {

namespace {

// Replaces whatever out held. 0x01020304 becomes the bytes 01 02 03 04, so the first differing
// byte decides a comparison.
template <typename T>
void PutBigEndian(T value, std::string* out) {
  out->resize(sizeof(T));
  for (size_t i = 0; i < sizeof(T); ++i) {
    (*out)[sizeof(T) - 1 - i] = static_cast<char>(value >> (8 * i));
  }
}

// Reads exactly sizeof(T) bytes without a check; callers must have verified the key's length.
template <typename T>
T GetBigEndian(absl::string_view key) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    // The cast to uint8_t stops bytes from 0x80 up from being sign-extended over the higher bits.
    value = static_cast<T>(value << 8) | static_cast<uint8_t>(key[i]);
  }
  return value;
}

template <typename Bits, typename Float>
void KeyFromFloating(Float value, std::string* key) {
  Bits b;
  std::memcpy(&b, &value, sizeof(b));
  constexpr Bits kSign = Bits{1} << (sizeof(Bits) * 8 - 1);
  // Positive values get the top bit set and so sort above negatives, which are negated so that
  // larger magnitudes sort lower. For floats, 1.0 (3F800000) becomes BF800000, -1.0 (BF800000)
  // becomes 40800000 and -2.0 (C0000000) becomes 40000000. Both zeros map to 80000000, so -0.0
  // reads back as +0.0.
  b = (b & kSign) != 0 ? static_cast<Bits>(0 - b) : (b | kSign);
  PutBigEndian(b, key);
}

template <typename Bits, typename Float>
Float KeyToFloating(absl::string_view key) {
  // A short key is logged and gives NaN; bytes beyond the number's width are ignored.
  if (key.size() < sizeof(Bits)) {
    LOG(ERROR) << "Key of " << key.size() << " bytes is too short for a "
               << sizeof(Bits) << "-byte number";
    return std::numeric_limits<Float>::quiet_NaN();
  }
  Bits b = GetBigEndian<Bits>(key);
  constexpr Bits kSign = Bits{1} << (sizeof(Bits) * 8 - 1);
  b = (b & kSign) != 0 ? (b & ~kSign) : static_cast<Bits>(0 - b);
  Float value;
  std::memcpy(&value, &b, sizeof(value));
  return value;
}

template <typename Unsigned, typename Signed>
bool OrderedToSigned(absl::string_view key, bool reverse, Signed* value) {
  // Unlike the floating-point reader, this one wants the exact length, and leaves *value untouched
  // on failure.
  if (key.size() != sizeof(Unsigned)) {
    // The condition the length must meet, in the words of the key's type.
    LOG(ERROR) << "Check failed: key.size() == sizeof("
               << (sizeof(Unsigned) == 4 ? "ui32" : "ui64")
               << "): ordered key of " << key.size() << " bytes instead of "
               << sizeof(Unsigned);
    return false;
  }
  constexpr Unsigned kSign = Unsigned{1} << (sizeof(Unsigned) * 8 - 1);
  Unsigned u = GetBigEndian<Unsigned>(key) ^ kSign;
  // Inverting and flipping the sign bit can be done in either order, so this undoes
  // SignedToOrdered.
  if (reverse) u = ~u;
  *value = static_cast<Signed>(u);
  return true;
}

template <typename Unsigned, typename Signed>
void SignedToOrdered(Signed value, bool reverse, std::string* out) {
  constexpr Unsigned kSign = Unsigned{1} << (sizeof(Unsigned) * 8 - 1);
  Unsigned u = static_cast<Unsigned>(value);
  if (reverse) u = ~u;
  // Flipping the sign bit moves negatives below positives: -1 becomes 7FFFFFFF, 0 becomes 80000000
  // and 1 becomes 80000001. With reverse the order turns round: 0 becomes 7FFFFFFF and 1 becomes
  // 7FFFFFFE.
  PutBigEndian<Unsigned>(u ^ kSign, out);
}

}  // namespace

// Unsigned values need no mapping, as their big-endian bytes already sort correctly.
void KeyFromUint32(uint32_t value, std::string* key) { PutBigEndian(value, key); }
void KeyFromUint64(uint64_t value, std::string* key) { PutBigEndian(value, key); }

void KeyFromFloat(float value, std::string* key) {
  KeyFromFloating<uint32_t>(value, key);
}
void KeyFromDouble(double value, std::string* key) {
  KeyFromFloating<uint64_t>(value, key);
}
std::string FloatToKey(float value) {
  std::string key;
  KeyFromFloat(value, &key);
  return key;
}
std::string DoubleToKey(double value) {
  std::string key;
  KeyFromDouble(value, &key);
  return key;
}
float KeyToFloat(absl::string_view key) { return KeyToFloating<uint32_t, float>(key); }
double KeyToDouble(absl::string_view key) { return KeyToFloating<uint64_t, double>(key); }

void OrderedStringFromInt32(int32_t value, std::string* out) {
  SignedToOrdered<uint32_t>(value, false, out);
}
void OrderedStringFromInt64(int64_t value, std::string* out) {
  SignedToOrdered<uint64_t>(value, false, out);
}
std::string Int32ToOrderedString(int32_t value) {
  std::string out;
  OrderedStringFromInt32(value, &out);
  return out;
}
std::string Int64ToOrderedString(int64_t value) {
  std::string out;
  OrderedStringFromInt64(value, &out);
  return out;
}
bool OrderedStringToInt32(absl::string_view key, int32_t* value) {
  return OrderedToSigned<uint32_t>(key, false, value);
}
bool OrderedStringToInt64(absl::string_view key, int64_t* value) {
  return OrderedToSigned<uint64_t>(key, false, value);
}
// A key of the wrong length gives 0, the same as a key for 0; the overload returning bool tells
// them apart.
int32_t OrderedStringToInt32(absl::string_view key) {
  int32_t v = 0;
  return OrderedStringToInt32(key, &v) ? v : 0;
}
int64_t OrderedStringToInt64(absl::string_view key) {
  int64_t v = 0;
  return OrderedStringToInt64(key, &v) ? v : 0;
}

// Larger values give smaller strings, so an ascending scan of the keys visits the numbers from
// high to low.
void ReverseOrderedStringFromInt32(int32_t value, std::string* out) {
  SignedToOrdered<uint32_t>(value, true, out);
}
void ReverseOrderedStringFromInt64(int64_t value, std::string* out) {
  SignedToOrdered<uint64_t>(value, true, out);
}
std::string Int32ToReverseOrderedString(int32_t value) {
  std::string out;
  ReverseOrderedStringFromInt32(value, &out);
  return out;
}
std::string Int64ToReverseOrderedString(int64_t value) {
  std::string out;
  ReverseOrderedStringFromInt64(value, &out);
  return out;
}
// The direction is not stored in the key: a key written in forward order has the right length here
// and reads as the wrong number.
bool ReverseOrderedStringToInt32(absl::string_view key, int32_t* value) {
  return OrderedToSigned<uint32_t>(key, true, value);
}
bool ReverseOrderedStringToInt64(absl::string_view key, int64_t* value) {
  return OrderedToSigned<uint64_t>(key, true, value);
}
int32_t ReverseOrderedStringToInt32(absl::string_view key) {
  int32_t v = 0;
  return ReverseOrderedStringToInt32(key, &v) ? v : 0;
}
int64_t ReverseOrderedStringToInt64(absl::string_view key) {
  int64_t v = 0;
  return ReverseOrderedStringToInt64(key, &v) ? v : 0;
}

}  // namespace strings
