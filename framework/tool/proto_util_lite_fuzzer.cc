// Fuzz target for the field editor: arbitrary message bytes, paths, ranges
// and field types must give a value or an error, never a crash, and every
// range that reads back must also write back unchanged.
//
// Input layout: byte 0 the field type (mod 20), byte 1 the path depth
// (1 to 3), byte 2 the range length (mod 4), then per path pair a field
// number byte (mod 8) and an index byte (signed), then the message bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/logging.h"
#include "framework/tool/proto_util_lite.h"

namespace {

using ::plenthar::tool::ProtoUtilLite;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Refused inputs log their failed checks; the fuzzer needs none of that.
  FLAGS_minloglevel = google::GLOG_FATAL;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const auto field_type = static_cast<ProtoUtilLite::FieldType>(data[0] % 20);
  const size_t depth = 1 + data[1] % 3;
  const int length = data[2] % 4;
  size_t pos = 3;
  if (size < pos + 2 * depth) return 0;
  ProtoUtilLite::ProtoPath path;
  for (size_t i = 0; i < depth; ++i) {
    // Field number 0 too, which is never valid.
    path.emplace_back(data[pos] % 8, static_cast<int8_t>(data[pos + 1]));
    pos += 2;
  }
  const std::string message(reinterpret_cast<const char*>(data) + pos,
                            size - pos);

  std::vector<std::string> values;
  const bool read =
      ProtoUtilLite::GetFieldRange(message, path, length, field_type, &values)
          .ok();
  Check(read || values.empty());

  // Whatever reads back writes back (for fields with a wire type), and
  // reads back the same again.
  std::string edited = message;
  const bool has_wire_type = field_type >= 1 && field_type <= 18;
  const bool replaced = ProtoUtilLite::ReplaceFieldRange(
                            &edited, path, length, field_type, values)
                            .ok();
  if (!replaced) Check(edited == message);
  if (read && has_wire_type) {
    Check(replaced);
    std::vector<std::string> again;
    Check(ProtoUtilLite::GetFieldRange(edited, path, values.size(), field_type,
                                       &again)
              .ok());
    Check(again == values);
  }

  // Text conversions on whatever was read, and on the raw bytes.
  std::vector<std::string> texts;
  (void)ProtoUtilLite::Deserialize(values, field_type, &texts);
  (void)ProtoUtilLite::Deserialize({message}, field_type, &texts);
  std::vector<std::string> encoded;
  (void)ProtoUtilLite::Serialize({message}, field_type, &encoded);
  return 0;
}
