// Reading and editing serialised protobuf messages without their schema.
//
// A field is addressed by a path of (field number, index) pairs; every pair
// but the last selects one value of a sub-message field, whose payload the
// next pair looks into. The values of a field are handled as raw encoded
// values ("field values"): the payload of a length-delimited value without
// its length prefix, a varint in shortest form, the 8 or 4 little-endian
// bytes of a fixed-width value, or everything after a start-group tag up to
// and including its end tag. Each element of a packed run counts as one
// value. Text converts to and from field values by protobuf field type.
//
// An edit rebuilds each message along the path from the other fields
// followed by the edited field, so the edited field moves to the end of each
// enclosing message; the other fields keep their order and, when they were in
// shortest encoding, their bytes.

#ifndef FRAMEWORK_TOOL_PROTO_UTIL_LITE_H_
#define FRAMEWORK_TOOL_PROTO_UTIL_LITE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "framework/tool/calculator_graph_template.pb.h"
#include "google/protobuf/io/coded_stream.h"

namespace plenthar {
namespace tool {

class ProtoUtilLite {
 public:
  // One encoded value of a field, without its tag.
  using FieldValue = std::string;
  // The protobuf field type; values 1 to 18 are the wire-format field types.
  using FieldType = ostrevin::FieldDescriptorProto::Type;
  // A (field number, index) pair, and a path of them.
  using ProtoPathEntry = std::pair<int, int>;
  using ProtoPath = std::vector<ProtoPathEntry>;
  using FieldPath = ProtoPath;

  // The split of one message into the values of one field and the rest.
  class FieldAccess {
   public:
    // An empty split for `field_id` of `field_type`. A field type outside 1
    // to 18 has no wire type: every occurrence is then read by its own wire
    // type, and the values can be written back only when they all came with
    // one wire type.
    FieldAccess(uint32_t field_id, FieldType field_type);

    // Splits `message`: the field's values are appended to the value list,
    // every other field is copied to the rest. Fails on bytes that are not a
    // well-formed message.
    absl::Status SetMessage(const FieldValue& message);

    // `*message` becomes the rest followed by the values, each with its own
    // tag (never packed). Fails only when the field has no wire type to
    // write a tag with.
    absl::Status GetMessage(FieldValue* message) const;

    std::vector<FieldValue>* mutable_field_values() { return &field_values_; }
    const std::vector<FieldValue>& field_values() const {
      return field_values_;
    }

   private:
    uint32_t field_id_;
    FieldType field_type_;
    // The wire type of field_type_, or -1 when it has none.
    int wire_type_;
    // For a field without a wire type: the one wire type that every value
    // read so far came with; -1 when none was read, -2 when they differed.
    int seen_wire_type_ = -1;
    std::string message_;
    std::vector<FieldValue> field_values_;
  };

  // Replaces `length` values of the field at `field_path`, starting at the
  // index of its last pair, by `field_values`. Every pair but the last names
  // a sub-message; `field_type` is the type of the last. With length 0 the
  // values are inserted before the index (an index equal to the count
  // appends); with no values the range is deleted. On failure `*message` is
  // unchanged. An empty path, a path of more than 100 pairs, a field number
  // outside 1 to 2^29 - 1 or a negative length is refused.
  static absl::Status ReplaceFieldRange(
      FieldValue* message, ProtoPath field_path, int length,
      FieldType field_type, const std::vector<FieldValue>& field_values);

  // Appends `length` values of the field at `field_path`, starting at the
  // index of its last pair, to `*field_values`. Adds nothing on failure.
  static absl::Status GetFieldRange(const FieldValue& message,
                                    ProtoPath field_path, int length,
                                    FieldType field_type,
                                    std::vector<FieldValue>* field_values);

  // Text to field values: `*field_values` is cleared, then gets one value per
  // text. Stops at the first text that is not a value of the type; the values
  // converted before it stay.
  static absl::Status Serialize(const std::vector<std::string>& text_values,
                                FieldType field_type,
                                std::vector<FieldValue>* field_values);

  // Field values to text, the reverse of Serialize. Stops at the first value
  // that cannot be read; the texts converted before it stay.
  static absl::Status Deserialize(const std::vector<FieldValue>& field_values,
                                  FieldType field_type,
                                  std::vector<std::string>* text_values);
};

// The wire type of a protobuf field type (1 to 18), or -1 for any other
// value.
int WireTypeOfFieldType(int field_type);

// True exactly for wire type 2.
bool IsLengthDelimited(int wire_type);

// Reads the value that follows the already read `tag` into `*result`.
absl::Status ReadFieldValue(uint32_t tag, google::protobuf::io::CodedInputStream* in,
                            std::string* result);

// Reads one packed run (length prefix and elements of `wire_type`) and
// appends its elements.
absl::Status ReadPackedValues(int wire_type, google::protobuf::io::CodedInputStream* in,
                              std::vector<std::string>* field_values);

// Reads a whole message from `in`: appends the values of `field_number` to
// `*field_values` and copies every other field to `out`. `wire_type` is the
// field's wire type; length-delimited occurrences of a varint or fixed-width
// field are read as packed runs, and occurrences of any other wire type are
// refused. A `wire_type` of -1
// reads every occurrence by its own wire type; `*seen_wire_type`, when given,
// then tracks the wire types met (see FieldAccess). The bytes must end
// cleanly after a whole field: a truncated or unreadable tag is an error.
absl::Status GetFieldValues(uint32_t field_number, int wire_type,
                            google::protobuf::io::CodedInputStream* in,
                            google::protobuf::io::CodedOutputStream* out,
                            std::vector<std::string>* field_values,
                            int* seen_wire_type = nullptr);

// Writes each value with its own tag; length-delimited values get their
// length prefix.
void SetFieldValues(uint32_t field_number, int wire_type,
                    const std::vector<std::string>& field_values,
                    google::protobuf::io::CodedOutputStream* out);

// Text of a numeric value as used for field values: integers in decimal,
// float and double with six significant digits ("%g"), bool as "1" or "0".
std::string FormatValue(double value);
std::string FormatValue(float value);
std::string FormatValue(bool value);
std::string FormatValue(int32_t value);
std::string FormatValue(int64_t value);
std::string FormatValue(uint32_t value);
std::string FormatValue(uint64_t value);

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_PROTO_UTIL_LITE_H_
