// Fuzz target for graph configurations read from wire bytes: whatever the
// bytes hold (stream and side-packet names and tags, legacy input-side and
// packet-factory forms, executors, handlers, options, subgraph types that
// name each other or themselves), validation must end with a status, never
// crash or run unbounded.
//
// Input layout: byte 0 bit 0 chooses the entry point: the configuration
// itself, or the configuration registered as a subgraph type and expanded
// from it; the rest is a CalculatorGraphConfig.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/logging.h"
#include "framework/calculator.pb.h"
#include "framework/tool/calculator_graph_template.pb.h"
#include "framework/validated_graph_config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FLAGS_minloglevel = google::GLOG_FATAL;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ostrevin::CalculatorGraphConfig config;
  if (!config.ParseFromArray(data + 1, static_cast<int>(size - 1))) return 0;
  plenthar::ValidatedGraphConfig validated;
  if (data[0] & 1) {
    (void)validated.Initialize({config}, {}, config.type());
  } else {
    (void)validated.Initialize(config);
  }
  return 0;
}
