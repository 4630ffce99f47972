// Fuzz target for a node's options: a node read from wire bytes, or packed
// option bytes under a matching type url, must give options (defaults when
// the bytes do not parse) through either form, never crash, and the same
// options through every map of the same node.
//
// Input layout: byte 0 chooses the form: bit 0 clear, the rest is a node;
// set, the rest is the value of one packed entry of the type chosen by
// bit 1, preceded by an entry of the other type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calculators/internal/callback_packet_calculator.pb.h"
#include "framework/calculator.pb.h"
#include "framework/tool/options_map.h"
#include "framework/tool/test_options.pb.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

template <typename T>
void CheckOptions(const ostrevin::CalculatorGraphConfig::Node& node) {
  plenthar::tool::OptionsMap first;
  first.Initialize(node);
  const std::string bytes = first.Get<T>().SerializeAsString();
  // Cached: the same object on the second call.
  Check(&first.Get<T>() == &first.Get<T>());
  plenthar::tool::OptionsMap second;
  second.Initialize(node);
  Check(second.Get<T>().SerializeAsString() == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ostrevin::CalculatorGraphConfig::Node node;
  const char* rest = reinterpret_cast<const char*>(data) + 1;
  if ((data[0] & 1) == 0) {
    if (!node.ParseFromArray(rest, static_cast<int>(size - 1))) return 0;
  } else {
    const std::string test_url =
        "type.googleapis.com/" +
        ostrevin::NodeTestOptions::default_instance().GetTypeName();
    const std::string callback_url =
        "type.googleapis.com/" +
        ostrevin::CallbackPacketCalculatorOptions::default_instance()
            .GetTypeName();
    const bool test_last = (data[0] & 2) != 0;
    ostrevin::Any* other = node.add_node_options();
    other->set_type_url(test_last ? callback_url : test_url);
    other->set_value("\x08\x01");
    ostrevin::Any* packed = node.add_node_options();
    packed->set_type_url(test_last ? test_url : callback_url);
    packed->set_value(std::string(rest, size - 1));
  }
  CheckOptions<ostrevin::NodeTestOptions>(node);
  CheckOptions<ostrevin::CallbackPacketCalculatorOptions>(node);
  return 0;
}
