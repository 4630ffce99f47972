// Allocation-free writing and reading of protocol-buffer wire-format fields
// in fixed byte spans, for code that cannot use generated message classes
// (for example inside signal handlers).
//
// Writers take the remaining output as `absl::Span<char>*`: a successful
// write advances it; a write that does not fit sets its size to 0, so every
// later write fails too, and reports false.

#ifndef BASE_PROTO_PROTO_WIRE_H_
#define BASE_PROTO_PROTO_WIRE_H_

#include <cstddef>
#include <cstdint>

#include "absl/types/span.h"

namespace base {
namespace proto_internal {

enum WireType : int32_t {
  kVarintType = 0,
  k64BitType = 1,
  kLengthDelimitedType = 2,
  k32BitType = 5,
};

// Bytes of the varint of `value` (1 to 10).
size_t VarintSize(uint64_t value);

// Wire type 0.
bool EncodeVarint(uint64_t field, uint64_t value, absl::Span<char>* out);
// Wire type 1: 8 bytes, little-endian.
bool Encode64Bit(uint64_t field, uint64_t value, absl::Span<char>* out);
// Wire type 5: 4 bytes, little-endian.
bool Encode32Bit(uint64_t field, uint32_t value, absl::Span<char>* out);
// Wire type 2: length and bytes, all or nothing.
bool EncodeBytes(uint64_t field, absl::Span<const char> bytes,
                 absl::Span<char>* out);
// As EncodeBytes, but when key and length fit and the payload does not, the
// payload is cut to the space left (its length still written as wide as the
// full length's varint). False only when not even key and length fit.
bool EncodeBytesTruncate(uint64_t field, absl::Span<const char> bytes,
                         absl::Span<char>* out);

// Starts a sub-message: writes the key and reserves a length field as wide as
// the varint of min(max_size, space left after the key). Returns the
// reserved bytes, or an empty span when they do not fit.
absl::Span<char> EncodeMessageStart(uint64_t field, uint64_t max_size,
                                    absl::Span<char>* out);
// Writes into a non-empty `length_field` the number of bytes from its end to
// the current position of `out`, as a padded varint of the reserved width.
void EncodeMessageLength(absl::Span<char> length_field,
                         const absl::Span<char>* out);

// One decoded field.
struct ProtoField {
  uint64_t field_number = 0;
  int32_t wire_type = 0;
  // The varint or fixed value, or the declared length of wire type 2.
  uint64_t value = 0;
  // The payload of wire type 2 (cut to the input).
  absl::Span<const char> data;

  // Reads one field from `in` and consumes it. False only for empty input;
  // truncated input yields what is there.
  bool DecodeFrom(absl::Span<const char>* in);
};

}  // namespace proto_internal
}  // namespace base

#endif  // BASE_PROTO_PROTO_WIRE_H_
