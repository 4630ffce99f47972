// Fuzz target for template expansion: any template and arguments parsed from
// bytes must expand or fail with a status, never crash or run unbounded.
//
// Input layout: byte 0 splits the rest; the first part is a TemplateDict,
// the second a CalculatorGraphTemplate.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/logging.h"
#include "google/protobuf/stubs/logging.h"
#include "framework/calculator.pb.h"
#include "framework/tool/calculator_graph_template.pb.h"
#include "framework/tool/template_expander.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FLAGS_minloglevel = google::GLOG_FATAL;
  // The message parser logs every string that is not UTF-8.
  google::protobuf::SetLogHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t split = std::min<size_t>(data[0], size - 1);
  const char* bytes = reinterpret_cast<const char*>(data) + 1;
  ostrevin::TemplateDict args;
  ostrevin::CalculatorGraphTemplate templ;
  if (!args.ParseFromArray(bytes, static_cast<int>(split))) return 0;
  if (!templ.ParseFromArray(bytes + split,
                            static_cast<int>(size - 1 - split))) {
    return 0;
  }
  ostrevin::CalculatorGraphConfig output;
  plenthar::tool::TemplateExpander expander;
  (void)expander.ExpandTemplates(args, templ, &output);
  return 0;
}
