/*
 * Writes and reads protobuf wire format in buffers the caller supplies, without allocating. Each
 * encoder works out the full size of its field first, then writes it and moves the span past it;
 * if it does not fit, nothing is written and the span is emptied, so later fields fail too. A
 * nested message is opened with EncodeMessageStart, filled by ordinary encoders, and closed with
 * EncodeMessageLength. Decoding takes one field per call and tolerates input that is cut short.
 */
#include "base/proto/proto_wire.h"

#include <algorithm>
#include <cstring>

namespace base {
namespace proto_internal {

namespace {

// The low three bits carry the type, so field 1 as a varint has key 8.
uint64_t Key(uint64_t field, WireType type) { return field << 3 | type; }

// Marks the output exhausted: every later write fails.
bool Fail(absl::Span<char>* out) {
  *out = out->first(0);
  // The emptied span keeps its data pointer, so EncodeMessageLength can still measure an enclosing
  // message after a failure.
  return false;
}

// Least significant byte first, whatever the byte order of the machine. Callers have checked the
// room.
void PutFixed(uint64_t value, size_t bytes, absl::Span<char>* out) {
  for (size_t i = 0; i < bytes; ++i) (*out)[i] = static_cast<char>(value >> (8 * i));
  out->remove_prefix(bytes);
}

// `width` bytes holding `value` 7 bits at a time, every byte but the last
// with the high bit set.
void PutPaddedVarint(uint64_t value, size_t width, char* p) {
  // Padding keeps the width fixed: 5 in two bytes becomes 0x85 0x00. Bits that do not fit in the
  // width are lost.
  for (size_t i = 0; i < width; ++i) {
    uint8_t byte = value & 0x7f;
    value >>= 7;
    if (i + 1 < width) byte |= 0x80;
    p[i] = static_cast<char>(byte);
  }
}

// The shortest form: as many bytes as VarintSize counts.
void PutVarint(uint64_t value, absl::Span<char>* out) {
  const size_t width = VarintSize(value);
  PutPaddedVarint(value, width, out->data());
  out->remove_prefix(width);
}

bool EncodeFixed(uint64_t field, WireType type, uint64_t value, size_t bytes,
                 absl::Span<char>* out) {
  const uint64_t key = Key(field, type);
  if (VarintSize(key) + bytes > out->size()) return Fail(out);
  PutVarint(key, out);
  PutFixed(value, bytes, out);
  return true;
}

uint64_t ReadVarint(absl::Span<const char>* in) {
  uint64_t value = 0;
  int shift = 0;
  while (!in->empty()) {
    const uint8_t byte = static_cast<uint8_t>((*in)[0]);
    in->remove_prefix(1);
    // Shifting by 64 or more is undefined, so bytes after the tenth are consumed but add nothing.
    if (shift < 64) value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    shift += 7;
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

uint64_t ReadFixed(size_t bytes, absl::Span<const char>* in) {
  // Short input gives a value whose missing high bytes are zero.
  const size_t n = std::min(bytes, in->size());
  uint64_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    value |= static_cast<uint64_t>(static_cast<uint8_t>((*in)[i])) << (8 * i);
  }
  in->remove_prefix(n);
  return value;
}

}  // namespace

size_t VarintSize(uint64_t value) {
  // Zero still takes one byte; 127 takes one, 128 two, and the largest value ten.
  size_t bytes = 1;
  for (; value >= 0x80; value >>= 7) ++bytes;
  return bytes;
}

bool EncodeVarint(uint64_t field, uint64_t value, absl::Span<char>* out) {
  const uint64_t key = Key(field, kVarintType);
  if (VarintSize(key) + VarintSize(value) > out->size()) return Fail(out);
  PutVarint(key, out);
  PutVarint(value, out);
  return true;
}

bool Encode64Bit(uint64_t field, uint64_t value, absl::Span<char>* out) {
  return EncodeFixed(field, k64BitType, value, 8, out);
}

bool Encode32Bit(uint64_t field, uint32_t value, absl::Span<char>* out) {
  return EncodeFixed(field, k32BitType, value, 4, out);
}

bool EncodeBytes(uint64_t field, absl::Span<const char> bytes,
                 absl::Span<char>* out) {
  const uint64_t key = Key(field, kLengthDelimitedType);
  if (VarintSize(key) + VarintSize(bytes.size()) + bytes.size() > out->size()) {
    return Fail(out);
  }
  PutVarint(key, out);
  PutVarint(bytes.size(), out);
  if (!bytes.empty()) std::memcpy(out->data(), bytes.data(), bytes.size());
  out->remove_prefix(bytes.size());
  return true;
}

bool EncodeBytesTruncate(uint64_t field, absl::Span<const char> bytes,
                         absl::Span<char>* out) {
  const uint64_t key = Key(field, kLengthDelimitedType);
  const size_t header = VarintSize(key);
  const size_t width = VarintSize(bytes.size());
  if (header + width > out->size()) return Fail(out);
  // Cannot wrap below zero after the check above. With 200 bytes for field 1 and 50 bytes of room,
  // the header takes 1, the length 2 and the payload 47.
  const size_t payload = std::min(bytes.size(), out->size() - header - width);
  PutVarint(key, out);
  // The width was chosen for the full size, so a cut payload needs padding: 47 is written as 0xAF
  // 0x00.
  PutPaddedVarint(payload, width, out->data());
  out->remove_prefix(width);
  if (payload > 0) std::memcpy(out->data(), bytes.data(), payload);
  out->remove_prefix(payload);
  return true;
}

absl::Span<char> EncodeMessageStart(uint64_t field, uint64_t max_size,
                                    absl::Span<char>* out) {
  const uint64_t key = Key(field, kLengthDelimitedType);
  const size_t header = VarintSize(key);
  if (header > out->size()) {
    Fail(out);
    return {};
  }
  // Reserves enough length bytes for the largest possible body. The caller must keep the body
  // within max_size, or its length may not fit.
  const size_t width =
      VarintSize(std::min<uint64_t>(max_size, out->size() - header));
  if (header + width > out->size()) {
    Fail(out);
    return {};
  }
  PutVarint(key, out);
  absl::Span<char> length_field = out->first(width);
  PutPaddedVarint(0, width, length_field.data());
  out->remove_prefix(width);
  return length_field;
}

void EncodeMessageLength(absl::Span<char> length_field,
                         const absl::Span<char>* out) {
  // Empty when EncodeMessageStart failed, so there is nothing to fill in.
  if (length_field.empty()) return;
  const char* end = length_field.data() + length_field.size();
  // The body is whatever lies between the length field and the current write position, so call
  // this right after the last inner field.
  PutPaddedVarint(static_cast<uint64_t>(out->data() - end), length_field.size(),
                  length_field.data());
}

bool ProtoField::DecodeFrom(absl::Span<const char>* in) {
  if (in->empty()) return false;
  const uint64_t key = ReadVarint(in);
  field_number = key >> 3;
  wire_type = static_cast<int32_t>(key & 7);
  // Clears what an earlier field left, since the object may be reused in a loop.
  value = 0;
  data = {};
  switch (wire_type) {
    case kVarintType:
      value = ReadVarint(in);
      break;
    case k64BitType:
      value = ReadFixed(8, in);
      break;
    case kLengthDelimitedType: {
      value = ReadVarint(in);
      // value keeps the declared length while data holds what is really there, so a smaller
      // data.size() reveals cut input.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(value, in->size()));
      data = in->first(n);
      in->remove_prefix(n);
      break;
    }
    case k32BitType:
      value = ReadFixed(4, in);
      break;
    default:
      // Other wire types consume just the key and still return true, so callers should look at
      // wire_type.
      break;
  }
  return true;
}

}  // namespace proto_internal
}  // namespace base
