/*
 * Reads and edits fields of serialized protobuf messages by field number, without descriptors, and
 * converts single values between text and wire bytes. FieldAccess splits a message into the values
 * of one field and the remaining bytes, then joins them again. The range functions follow a path
 * of (field number, index) pairs with one FieldAccess per level; a replacement rebuilds every
 * enclosing message on the way back up. Field values are held without tag, and without length
 * prefix for strings and messages. Rejoining puts the chosen field after all others, so field
 * order can change.
 */
#include "framework/tool/proto_util_lite.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "framework/type_map.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/wire_format_lite.h"
#include "util/task/ret_check.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace tool {

namespace {

using ::google::protobuf::io::CodedInputStream;
using ::google::protobuf::io::CodedOutputStream;

// The protobuf wire-format primitives, with field skipping that also refuses
// field number 0, which no message may carry.
struct WireFormatLite : ::google::protobuf::internal::WireFormatLite {
  using Base = ::google::protobuf::internal::WireFormatLite;
  // On success the tag and the value are both copied to `out`; ReadFieldValue and GetFieldValues
  // depend on that copy. This declaration hides the base versions, so calls through this struct
  // get the zero check.
  static bool SkipField(CodedInputStream* in, uint32_t tag,
                        CodedOutputStream* out) {
    return GetTagFieldNumber(tag) != 0 && Base::SkipField(in, tag, out);
  }
};

using ::google::protobuf::io::StringOutputStream;
using FieldType = ProtoUtilLite::FieldType;
using FieldValue = ProtoUtilLite::FieldValue;
using FDP = ostrevin::FieldDescriptorProto;

// A tag is 32 bits with the wire type in the low three, which leaves 29 bits for the field number:
// at most 536870911.
constexpr int kMaxFieldNumber = (1 << 29) - 1;
constexpr size_t kMaxFieldPathDepth = 100;

// A fresh input stream over `bytes` (at most INT_MAX of them are read).
CodedInputStream InputOver(const std::string& bytes) {
  // The stream reads `bytes` in place, so the string must outlive it and stay unchanged meanwhile.
  // The size is capped because the constructor takes an int; SetMessage refuses longer messages
  // before getting here.
  return CodedInputStream(
      reinterpret_cast<const uint8_t*>(bytes.data()),
      static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX)));
}

// Runs `write` on a coded output stream into a fresh string.
template <typename WriteFn>
std::string WriteToString(WriteFn&& write) {
  std::string bytes;
  {
    // The inner scope matters: the coded stream hands back its unused buffer space only when
    // destroyed, and until then `bytes` may have the wrong length. It is declared after `sos`, so
    // it is destroyed first.
    StringOutputStream sos(&bytes);
    CodedOutputStream out(&sos);
    write(&out);
  }
  return bytes;
}

// Path entries hold signed numbers while FieldAccess takes unsigned ones, so this runs before the
// conversion, where -1 would turn into 4294967295.
absl::Status CheckFieldNumber(int field_number) {
  if (field_number < 1 || field_number > kMaxFieldNumber) {
    return absl::InvalidArgumentError(
        absl::StrCat("Field number out of range: ", field_number));
  }
  return absl::OkStatus();
}

// ---------------------------------------------------------------------------
// Text and values by reading type.

bool ParseValue(const std::string& text, double* value) {
  return absl::SimpleAtod(text, value);
}
bool ParseValue(const std::string& text, float* value) {
  return absl::SimpleAtof(text, value);
}
// Accepts words such as "true" and "yes" besides "1", whereas FormatValue writes only "1" or "0",
// so a boolean's text may change on a round trip.
bool ParseValue(const std::string& text, bool* value) {
  return absl::SimpleAtob(text, value);
}
// The plain overloads above win for double, float and bool, leaving the integers to this template.
// Values outside T's range fail instead of wrapping: "3000000000" is refused for int32_t but
// accepted for uint32_t.
template <typename T>
bool ParseValue(const std::string& text, T* value) {
  static_assert(std::is_integral<T>::value, "integer reading type expected");
  return absl::SimpleAtoi(text, value);
}

// The unnamed pointer is never read; it only lets the compiler deduce T, whose name goes into the
// error text.
template <typename T>
absl::Status SyntaxStatus(bool ok, const std::string& text, T*) {
  if (ok) return absl::OkStatus();
  return absl::InvalidArgumentError(
      absl::StrCat("Syntax error: \"", text, "\" for type: ",
                   ::plenthar::OstrevinTypeStringOrDemangled<T>(), "."));
}

// Reads `text` as a T and, when it is one, writes it with `writer`.
template <typename T>
absl::Status WritePrimitive(void (*writer)(T, CodedOutputStream*),
                            const std::string& text,
                            CodedOutputStream* out) {
  // Left uninitialized on purpose of order: `writer` sees it only after the parse has succeeded.
  T value;
  absl::Status status = SyntaxStatus(ParseValue(text, &value), text, &value);
  if (!status.ok()) return status;
  writer(value, out);
  return absl::OkStatus();
}

template <typename T>
absl::Status WritePrimitiveToString(void (*writer)(T, CodedOutputStream*),
                                    const std::string& text,
                                    std::string* result) {
  // Kept outside the lambda because WriteToString ignores what its callback returns. On a syntax
  // error nothing is written, yet `*result` is still replaced, by an empty string.
  absl::Status status;
  *result = WriteToString([&](CodedOutputStream* out) {
    status = WritePrimitive(writer, text, out);
  });
  return status;
}

// Encodes one value without a tag. The field type decides the bytes: "150" as TYPE_INT32 gives 96
// 01 in hex, while "-1" takes ten bytes as TYPE_INT32 but the single byte 01 as TYPE_SINT32, which
// is zigzag-coded.
absl::Status SerializeValue(const std::string& text, FieldType field_type,
                            FieldValue* field_value) {
  using W = WireFormatLite;
  switch (field_type) {
    case FDP::TYPE_DOUBLE:
      return WritePrimitiveToString(W::WriteDoubleNoTag, text, field_value);
    case FDP::TYPE_FLOAT:
      return WritePrimitiveToString(W::WriteFloatNoTag, text, field_value);
    case FDP::TYPE_INT64:
      return WritePrimitiveToString(W::WriteInt64NoTag, text, field_value);
    case FDP::TYPE_UINT64:
      return WritePrimitiveToString(W::WriteUInt64NoTag, text, field_value);
    case FDP::TYPE_INT32:
      return WritePrimitiveToString(W::WriteInt32NoTag, text, field_value);
    case FDP::TYPE_FIXED64:
      return WritePrimitiveToString(W::WriteFixed64NoTag, text, field_value);
    case FDP::TYPE_FIXED32:
      return WritePrimitiveToString(W::WriteFixed32NoTag, text, field_value);
    case FDP::TYPE_BOOL:
      return WritePrimitiveToString(W::WriteBoolNoTag, text, field_value);
    // Taken over as they are, with no length prefix; SetFieldValues adds that when the value is
    // written into a message.
    case FDP::TYPE_STRING:
    case FDP::TYPE_BYTES:
      *field_value = text;
      return absl::OkStatus();
    case FDP::TYPE_GROUP:
    case FDP::TYPE_MESSAGE:
      return absl::UnimplementedError(
          "SerializeValue cannot serialize a Message.");
    case FDP::TYPE_UINT32:
      return WritePrimitiveToString(W::WriteUInt32NoTag, text, field_value);
    // The text has to be the enum's number; a value name does not parse as an integer and gives a
    // syntax error.
    case FDP::TYPE_ENUM:
      return WritePrimitiveToString(W::WriteEnumNoTag, text, field_value);
    case FDP::TYPE_SFIXED32:
      return WritePrimitiveToString(W::WriteSFixed32NoTag, text, field_value);
    case FDP::TYPE_SFIXED64:
      return WritePrimitiveToString(W::WriteSFixed64NoTag, text, field_value);
    case FDP::TYPE_SINT32:
      return WritePrimitiveToString(W::WriteSInt32NoTag, text, field_value);
    case FDP::TYPE_SINT64:
      return WritePrimitiveToString(W::WriteSInt64NoTag, text, field_value);
    default:
      break;
  }
  return absl::UnimplementedError("SerializeValue unimplemented type.");
}

// Reads one value of `DeclaredType` from the front of `bytes` (bytes after
// it are ignored) and formats it. `NameType` names the value in the error.
template <typename CType, WireFormatLite::FieldType DeclaredType,
          typename NameType = CType>
absl::Status ReadAndFormat(const std::string& bytes, std::string* text) {
  CodedInputStream in = InputOver(bytes);
  CType value;
  // Fails when the bytes end too early, for example three bytes for a fixed 32-bit value. `text`
  // is then left untouched.
  if (!WireFormatLite::ReadPrimitive<CType, DeclaredType>(&in, &value)) {
    return absl::InvalidArgumentError(
        absl::StrCat("Bad serialized value: ",
                     ::plenthar::OstrevinTypeStringOrDemangled<NameType>(),
                     "."));
  }
  *text = FormatValue(value);
  return absl::OkStatus();
}

// The inverse of SerializeValue, and just as dependent on the type given: the byte 01 reads as "1"
// for TYPE_INT32 and as "-1" for TYPE_SINT32.
absl::Status DeserializeValue(const FieldValue& bytes, FieldType field_type,
                              std::string* text) {
  using W = WireFormatLite;
  switch (field_type) {
    case FDP::TYPE_DOUBLE:
      return ReadAndFormat<double, W::TYPE_DOUBLE>(bytes, text);
    case FDP::TYPE_FLOAT:
      return ReadAndFormat<float, W::TYPE_FLOAT>(bytes, text);
    case FDP::TYPE_INT64:
      return ReadAndFormat<int64_t, W::TYPE_INT64>(bytes, text);
    case FDP::TYPE_UINT64:
      return ReadAndFormat<uint64_t, W::TYPE_UINT64>(bytes, text);
    case FDP::TYPE_INT32:
      return ReadAndFormat<int32_t, W::TYPE_INT32>(bytes, text);
    case FDP::TYPE_ENUM:
      return ReadAndFormat<int, W::TYPE_ENUM, int32_t>(bytes, text);
    case FDP::TYPE_FIXED64:
      return ReadAndFormat<uint64_t, W::TYPE_FIXED64>(bytes, text);
    case FDP::TYPE_FIXED32:
      return ReadAndFormat<uint32_t, W::TYPE_FIXED32>(bytes, text);
    case FDP::TYPE_BOOL:
      return ReadAndFormat<bool, W::TYPE_BOOL>(bytes, text);
    case FDP::TYPE_STRING:
    case FDP::TYPE_BYTES:
      *text = bytes;
      return absl::OkStatus();
    case FDP::TYPE_GROUP:
    case FDP::TYPE_MESSAGE:
      return absl::UnimplementedError(
          "DeserializeValue cannot deserialize a Message.");
    case FDP::TYPE_UINT32:
      return ReadAndFormat<uint32_t, W::TYPE_UINT32>(bytes, text);
    case FDP::TYPE_SFIXED32:
      return ReadAndFormat<int32_t, W::TYPE_SFIXED32>(bytes, text);
    case FDP::TYPE_SFIXED64:
      return ReadAndFormat<int64_t, W::TYPE_SFIXED64>(bytes, text);
    case FDP::TYPE_SINT32:
      return ReadAndFormat<int32_t, W::TYPE_SINT32>(bytes, text);
    case FDP::TYPE_SINT64:
      return ReadAndFormat<int64_t, W::TYPE_SINT64>(bytes, text);
    default:
      break;
  }
  return absl::UnimplementedError("DeserializeValue unimplemented type.");
}

// The range checks compare signed indices with value counts; the index is
// known not to be negative before it meets a count.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"

absl::Status CheckPathAndLength(const ProtoUtilLite::ProtoPath& path,
                                int length) {
  // The recursive functions read the first pair before testing for the end, so an empty path must
  // be stopped here.
  if (path.empty()) {
    return absl::InvalidArgumentError("Field path must not be empty.");
  }
  if (length < 0) {
    return absl::InvalidArgumentError(
        absl::StrCat("Field range length must not be negative: ", length));
  }
  // Each pair is one level of recursion; messages never nest deeper than the
  // protobuf parser's own limit.
  if (path.size() > kMaxFieldPathDepth) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Field path has ", path.size(), " pairs; at most ",
        kMaxFieldPathDepth, " are allowed."));
  }
  // Every pair is checked before any message is read, so a bad number deep in the path is reported
  // even if an earlier index would fail.
  for (const auto& entry : path) RETURN_IF_ERROR(CheckFieldNumber(entry.first));
  return absl::OkStatus();
}

// Handles one path pair per call. The path {1, 2}, {3, 0} with length 1 takes the third occurrence
// of field 1, reads it as a message, and returns the first value of field 3 inside it. Only the
// last pair uses `field_type`; those before it must be messages.
absl::Status GetFieldRangeImpl(const FieldValue& message,
                               ProtoUtilLite::ProtoPath::const_iterator pos,
                               ProtoUtilLite::ProtoPath::const_iterator end,
                               int range_length, FieldType field_type,
                               std::vector<FieldValue>* field_values) {
  const int field_id = pos->first;
  // 64-bit, so that index + length cannot overflow.
  const int64_t index = pos->second;
  const int64_t length = range_length;
  const bool last = pos + 1 == end;
  ProtoUtilLite::FieldAccess access(
      field_id, last ? field_type : FDP::TYPE_MESSAGE);
  RETURN_IF_ERROR(access.SetMessage(message));
  const std::vector<FieldValue>& v = access.field_values();
  if (last) {
    // The index may equal the count, which allows an empty range at the end. With three values,
    // index 1 and length 2 selects the last two, index 3 and length 0 selects nothing, and index 3
    // and length 1 fails.
    RET_CHECK(index >= 0 && index <= v.size());
    RET_CHECK(index + length >= 0 && index + length <= v.size());
    // Results go in front of whatever the caller's vector already holds; it is not cleared.
    field_values->insert(field_values->begin(), v.begin() + index,
                         v.begin() + index + length);
    return absl::OkStatus();
  }
  // Strictly below the count here, since there must be an actual message to descend into.
  RET_CHECK(index >= 0 && index < v.size());
  return GetFieldRangeImpl(v[index], pos + 1, end, range_length, field_type,
                           field_values);
}

// Edits the innermost level first, then rebuilds each enclosing message as the recursion returns.
// A failure at any level returns before the outer messages are rewritten, so the bytes passed in
// at the top stay as they were.
absl::Status ReplaceFieldRangeImpl(
    FieldValue* message, ProtoUtilLite::ProtoPath::const_iterator pos,
    ProtoUtilLite::ProtoPath::const_iterator end, int range_length,
    FieldType field_type, const std::vector<FieldValue>& field_values) {
  const int field_id = pos->first;
  // 64-bit, so that index + length cannot overflow.
  const int64_t index = pos->second;
  const int64_t length = range_length;
  const bool last = pos + 1 == end;
  ProtoUtilLite::FieldAccess access(
      field_id, last ? field_type : FDP::TYPE_MESSAGE);
  RETURN_IF_ERROR(access.SetMessage(*message));
  std::vector<FieldValue>& v = *access.mutable_field_values();
  if (last) {
    RET_CHECK(index >= 0 && index <= v.size());
    RET_CHECK(index + length >= 0 && index + length <= v.size());
    // Erasing first keeps `index` valid as the insertion point. With values a, b, c, index 1,
    // length 1 and new values x, y, the result is a, x, y, c.
    v.erase(v.begin() + index, v.begin() + index + length);
    v.insert(v.begin() + index, field_values.begin(), field_values.end());
  } else {
    RET_CHECK(index >= 0 && index < v.size());
    // The nested message is changed in place inside `access`. It may grow or shrink freely,
    // because its length prefix is written anew when this level is rebuilt.
    RETURN_IF_ERROR(ReplaceFieldRangeImpl(&v[index], pos + 1, end,
                                          range_length, field_type,
                                          field_values));
  }
  // Rebuilt into a copy so that a failure leaves the caller's bytes alone.
  FieldValue rebuilt;
  RETURN_IF_ERROR(access.GetMessage(&rebuilt));
  *message = std::move(rebuilt);
  return absl::OkStatus();
}

#pragma GCC diagnostic pop

}  // namespace

// ---------------------------------------------------------------------------
// Wire-format reading and writing.

int WireTypeOfFieldType(int field_type) {
  // -1 stands for "no known wire type" and makes the readers accept whatever wire type they meet.
  // The range test also keeps bad numbers out of the library's table lookup.
  if (field_type < 1 || field_type > WireFormatLite::MAX_FIELD_TYPE) return -1;
  return WireFormatLite::WireTypeForFieldType(
      static_cast<WireFormatLite::FieldType>(field_type));
}

bool IsLengthDelimited(int wire_type) {
  return wire_type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
}

absl::Status ReadFieldValue(uint32_t tag, CodedInputStream* in,
                            std::string* result) {
  // The caller has already consumed the tag, so the stream stands at the value. For
  // length-delimited fields the prefix is read and dropped, and ReadString fails if fewer bytes
  // remain than it promises.
  if (IsLengthDelimited(WireFormatLite::GetTagWireType(tag))) {
    uint32_t length;
    RET_CHECK(in->ReadVarint32(&length));
    RET_CHECK(in->ReadString(result, length));
    return absl::OkStatus();
  }
  // Skipping copies the tag and the value; the value is what follows the
  // tag.
  std::string field_data;
  {
    StringOutputStream sos(&field_data);
    CodedOutputStream cos(&sos);
    RET_CHECK(WireFormatLite::SkipField(in, tag, &cos));
  }
  // The tag's size varies with the field number: one byte up to field 15, two from field 16, whose
  // shifted number reaches 128. The copy is complete here only because the scope above has closed
  // its streams.
  const size_t tag_size = CodedOutputStream::VarintSize32(tag);
  RET_CHECK_LE(tag_size, field_data.size());
  *result = field_data.substr(tag_size);
  return absl::OkStatus();
}

// Splits a packed run into single values. The bytes 03 01 96 01 announce three bytes of data and,
// as varints, yield the two values 01 and 96 01.
absl::Status ReadPackedValues(int wire_type, CodedInputStream* in,
                              std::vector<std::string>* field_values) {
  uint32_t data_size;
  RET_CHECK(in->ReadVarint32(&data_size));
  // Elements of a packed run read as values of field 1 of its wire type.
  const uint32_t tag = WireFormatLite::MakeTag(
      1, static_cast<WireFormatLite::WireType>(wire_type));
  while (data_size > 0) {
    std::string number;
    RETURN_IF_ERROR(ReadFieldValue(tag, in, &number));
    // Stops an element that runs past the end of the packed data. Without it the unsigned
    // subtraction below would wrap around and the loop would go on into the following fields.
    RET_CHECK_LE(number.size(), data_size);
    data_size -= number.size();
    field_values->push_back(std::move(number));
  }
  return absl::OkStatus();
}

// Sorts a whole message in one pass: values of the wanted field are appended to `field_values` in
// wire order, with packed and single occurrences mixed as they come, and everything else goes to
// `out`.
absl::Status GetFieldValues(uint32_t field_number, int wire_type,
                            CodedInputStream* in, CodedOutputStream* out,
                            std::vector<std::string>* field_values,
                            int* seen_wire_type) {
  for (;;) {
    const uint32_t tag = in->ReadTag();
    if (tag == 0) {
      // The end of the bytes, or a tag that could not be read (a truncated
      // varint, or a zero tag): only the first is a complete message.
      RET_CHECK(in->ConsumedEntireMessage())
          << "truncated or unreadable tag";
      return absl::OkStatus();
    }
    const int tag_wire_type = WireFormatLite::GetTagWireType(tag);
    if (static_cast<uint32_t>(WireFormatLite::GetTagFieldNumber(tag)) !=
        field_number) {
      // Other fields are copied with their tags and in their order, so fields unknown to the
      // caller survive an edit.
      RET_CHECK(WireFormatLite::SkipField(in, tag, out));
      continue;
    }
    // An occurrence of the field's own wire type is one value; a
    // length-delimited occurrence of a scalar field is a packed run. Any
    // other wire type could not be written back under the field's tag
    // without corrupting the message.
    const bool packed = IsLengthDelimited(tag_wire_type) &&
                        (wire_type == WireFormatLite::WIRETYPE_VARINT ||
                         wire_type == WireFormatLite::WIRETYPE_FIXED32 ||
                         wire_type == WireFormatLite::WIRETYPE_FIXED64);
    // A negative `wire_type` lets every occurrence through and never counts as packed, since
    // nothing tells a packed run from a string. For a TYPE_INT32 field, a length-delimited
    // occurrence is unpacked and a 32-bit fixed one is refused.
    if (wire_type >= 0 && tag_wire_type != wire_type && !packed) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Field ", field_number, " has wire type ", tag_wire_type,
          " where its field type needs wire type ", wire_type));
    }
    if (!packed) {
      std::string value;
      RETURN_IF_ERROR(ReadFieldValue(tag, in, &value));
      field_values->push_back(std::move(value));
      // Tracks the wire type when the field type gives none: -1 means no value seen yet, and -2
      // means they differed. Once at -2 it stays there, as no real wire type equals it.
      if (wire_type < 0 && seen_wire_type != nullptr) {
        if (*seen_wire_type == -1) {
          *seen_wire_type = tag_wire_type;
        } else if (*seen_wire_type != tag_wire_type) {
          *seen_wire_type = -2;
        }
      }
    } else {
      RETURN_IF_ERROR(ReadPackedValues(wire_type, in, field_values));
    }
  }
}

// Writes each value under its own tag, so a field that was read packed comes back unpacked;
// protobuf parsers accept both forms. Values 01 and 96 01 of varint field 1 become 08 01 08 96 01.
void SetFieldValues(uint32_t field_number, int wire_type,
                    const std::vector<std::string>& field_values,
                    CodedOutputStream* out) {
  const uint32_t tag = WireFormatLite::MakeTag(
      field_number, static_cast<WireFormatLite::WireType>(wire_type));
  for (const std::string& value : field_values) {
    out->WriteVarint32(tag);
    if (IsLengthDelimited(wire_type)) {
      out->WriteVarint32(static_cast<uint32_t>(value.size()));
    }
    out->WriteRaw(value.data(), static_cast<int>(value.size()));
  }
}

// StrCat keeps six significant digits, so 1234567.0 becomes "1.23457e+06"; parsing that text again
// does not restore the value. The float version below behaves the same way.
std::string FormatValue(double value) { return absl::StrCat(value); }
std::string FormatValue(float value) { return absl::StrCat(value); }
std::string FormatValue(bool value) { return value ? "1" : "0"; }
std::string FormatValue(int32_t value) { return absl::StrCat(value); }
std::string FormatValue(int64_t value) { return absl::StrCat(value); }
std::string FormatValue(uint32_t value) { return absl::StrCat(value); }
std::string FormatValue(uint64_t value) { return absl::StrCat(value); }

// ---------------------------------------------------------------------------
// ProtoUtilLite.

ProtoUtilLite::FieldAccess::FieldAccess(uint32_t field_id,
                                        FieldType field_type)
    : field_id_(field_id),
      field_type_(field_type),
      wire_type_(WireTypeOfFieldType(field_type)) {}

// Adds to the state instead of resetting it: a second call appends its values and remaining bytes
// to those of the first. After an error the values read so far stay in place, so the object should
// not be used further.
absl::Status ProtoUtilLite::FieldAccess::SetMessage(
    const FieldValue& message) {
  // The range is tested here because the constructor has no way to return a status.
  if (field_id_ < 1 || field_id_ > static_cast<uint32_t>(kMaxFieldNumber)) {
    return absl::InvalidArgumentError(
        absl::StrCat("Field number out of range: ", field_id_));
  }
  // InputOver would otherwise cut the input at INT_MAX bytes without reporting it.
  if (message.size() > static_cast<size_t>(INT_MAX)) {
    return absl::InvalidArgumentError("Message too large to read.");
  }
  CodedInputStream in = InputOver(message);
  absl::Status status;
  // The status leaves through the captured variable, while the remaining bytes are complete only
  // once WriteToString has returned and its streams are closed.
  std::string rest = WriteToString([&](CodedOutputStream* out) {
    status = GetFieldValues(field_id_, wire_type_, &in, out, &field_values_,
                            &seen_wire_type_);
  });
  message_ += rest;
  return status;
}

absl::Status ProtoUtilLite::FieldAccess::GetMessage(
    FieldValue* message) const {
  int wire_type = wire_type_;
  if (wire_type < 0 && !field_values_.empty()) {
    // Without a field type the values can only go back with the one wire
    // type they all came with.
    if (seen_wire_type_ < 0) {
      // Reached with mixed wire types, and also when values were put in through
      // mutable_field_values without any occurrence having been read.
      return absl::InvalidArgumentError(absl::StrCat(
          "No wire type for field ", field_id_, " of field type ",
          static_cast<int>(field_type_)));
    }
    wire_type = seen_wire_type_;
  }
  *message = message_;
  if (field_values_.empty()) return absl::OkStatus();
  // This stream appends to the string, so the values land after the other fields copied just
  // above. Both streams are destroyed on return, which brings `message` to its final length.
  StringOutputStream sos(message);
  CodedOutputStream out(&sos);
  SetFieldValues(field_id_, wire_type, field_values_, &out);
  return absl::OkStatus();
}

// `length` counts the values to remove, independent of how many are supplied: 0 makes it a pure
// insertion, and an empty `field_values` a pure deletion. The path is taken by value, and the
// iterators point into that local copy.
absl::Status ProtoUtilLite::ReplaceFieldRange(
    FieldValue* message, ProtoPath field_path, int length,
    FieldType field_type, const std::vector<FieldValue>& field_values) {
  RETURN_IF_ERROR(CheckPathAndLength(field_path, length));
  return ReplaceFieldRangeImpl(message, field_path.cbegin(), field_path.cend(),
                               length, field_type, field_values);
}

// Reads without changing `message`. Each index counts occurrences from zero, in the order they
// stand in the enclosing message, with every element of a packed run counted separately.
absl::Status ProtoUtilLite::GetFieldRange(
    const FieldValue& message, ProtoPath field_path, int length,
    FieldType field_type, std::vector<FieldValue>* field_values) {
  RETURN_IF_ERROR(CheckPathAndLength(field_path, length));
  return GetFieldRangeImpl(message, field_path.cbegin(), field_path.cend(),
                           length, field_type, field_values);
}

// Stops at the first text that does not fit, leaving the values before it in the output: "1", "x",
// "3" as TYPE_INT32 returns an error with one value stored.
absl::Status ProtoUtilLite::Serialize(
    const std::vector<std::string>& text_values, FieldType field_type,
    std::vector<FieldValue>* field_values) {
  field_values->clear();
  for (const std::string& text : text_values) {
    FieldValue value;
    RETURN_IF_ERROR(SerializeValue(text, field_type, &value));
    field_values->push_back(std::move(value));
  }
  return absl::OkStatus();
}

// Each entry must hold a single value. A packed run passed as one entry would yield only its first
// number, because ReadAndFormat ignores the bytes after it.
absl::Status ProtoUtilLite::Deserialize(
    const std::vector<FieldValue>& field_values, FieldType field_type,
    std::vector<std::string>* text_values) {
  text_values->clear();
  for (const FieldValue& value : field_values) {
    std::string text;
    RETURN_IF_ERROR(DeserializeValue(value, field_type, &text));
    text_values->push_back(std::move(text));
  }
  return absl::OkStatus();
}

}  // namespace tool
}  // namespace plenthar
