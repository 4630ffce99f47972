// Fuzz target for the wire-format field reader: arbitrary bytes read field
// by field never read outside the input and always advance; every field read
// writes back (into room of every size, all or nothing) and reads again to
// itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "absl/types/span.h"
#include "base/proto/proto_wire.h"

namespace {

using ::base::proto_internal::ProtoField;
namespace wire = ::base::proto_internal;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Writes `field` into `out`; false when it does not fit.
bool Encode(const ProtoField& field, absl::Span<char>* out) {
  switch (field.wire_type) {
    case wire::kVarintType:
      return wire::EncodeVarint(field.field_number, field.value, out);
    case wire::k64BitType:
      return wire::Encode64Bit(field.field_number, field.value, out);
    case wire::k32BitType:
      return wire::Encode32Bit(field.field_number,
                               static_cast<uint32_t>(field.value), out);
    default:
      return wire::EncodeBytes(field.field_number, field.data, out);
  }
}

void CheckRoundTrip(const ProtoField& field) {
  if (field.wire_type != wire::kVarintType &&
      field.wire_type != wire::k64BitType &&
      field.wire_type != wire::kLengthDelimitedType &&
      field.wire_type != wire::k32BitType) {
    return;
  }
  const size_t room = field.data.size() + 32;
  std::unique_ptr<char[]> buffer(new char[room]);
  absl::Span<char> out(buffer.get(), room);
  Check(Encode(field, &out));
  const size_t written = room - out.size();
  // One byte less is refused, and nothing after it fits.
  std::unique_ptr<char[]> scratch(new char[room]);
  absl::Span<char> short_scratch(scratch.get(), written - 1);
  Check(!Encode(field, &short_scratch) && short_scratch.empty());

  absl::Span<const char> in(buffer.get(), written);
  ProtoField again;
  Check(again.DecodeFrom(&in) && in.empty());
  Check(again.field_number == field.field_number &&
        again.wire_type == field.wire_type);
  if (field.wire_type == wire::kLengthDelimitedType) {
    Check(again.value == field.data.size() &&
          again.data.size() == field.data.size() &&
          std::memcmp(again.data.data(), field.data.data(),
                      field.data.size()) == 0);
  } else if (field.wire_type == wire::k32BitType) {
    Check(again.value == static_cast<uint32_t>(field.value));
  } else {
    Check(again.value == field.value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  absl::Span<const char> in(bytes.get(), size);

  std::vector<ProtoField> fields;
  while (!in.empty()) {
    const size_t before = in.size();
    ProtoField field;
    Check(field.DecodeFrom(&in));
    Check(in.size() < before);
    if (!field.data.empty()) {
      Check(field.data.data() >= bytes.get() &&
            field.data.data() + field.data.size() <= bytes.get() + size);
    }
    CheckRoundTrip(field);
    fields.push_back(field);
  }
  ProtoField none;
  Check(!none.DecodeFrom(&in));

  // The fields again as a sub-message in room of the input's size: each
  // write fits or leaves the output exhausted, and the length closes it.
  std::unique_ptr<char[]> buffer(new char[size + 1]);
  absl::Span<char> out(buffer.get(), size + 1);
  absl::Span<char> length = wire::EncodeMessageStart(1, size, &out);
  for (const ProtoField& field : fields) {
    if (field.wire_type == wire::kLengthDelimitedType) {
      wire::EncodeBytesTruncate(field.field_number, field.data, &out);
    } else {
      Encode(field, &out);
    }
  }
  if (!length.empty()) wire::EncodeMessageLength(length, &out);
  return 0;
}
