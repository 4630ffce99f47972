// Expansion of graph templates.
//
// A graph template is a graph configuration together with rules that edit
// fields of its wire form. Given a dictionary of arguments, each rule repeats
// its field's value once per element of a list ("for"), keeps or drops it
// ("if"), declares a parameter with a default ("param"), or computes the
// field's new value from an expression over the arguments. The configuration
// is edited as serialised bytes through field paths and parsed once at the
// end.
//
// Rules come in an order where each rule is followed directly by the rules
// nested inside it (those whose path lies below its path), and rules sharing
// one path (peers) stand next to each other, the outermost construct first.
//
// Expansion is bounded: rules and expressions nest at most
// kMaxTemplateNestingDepth deep, at most kMaxTemplateExpansionSteps rule
// applications and expression evaluations are made, and the field values
// produced total at most kMaxTemplateExpansionBytes. Going beyond fails the
// expansion with a RESOURCE_EXHAUSTED error.

#ifndef FRAMEWORK_TOOL_TEMPLATE_EXPANDER_H_
#define FRAMEWORK_TOOL_TEMPLATE_EXPANDER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/calculator.pb.h"
#include "framework/tool/calculator_graph_template.pb.h"
#include "framework/tool/proto_util_lite.h"

namespace plenthar {
namespace tool {

inline constexpr int kMaxTemplateNestingDepth = 100;
inline constexpr int64_t kMaxTemplateExpansionSteps = 1000000;
inline constexpr size_t kMaxTemplateExpansionBytes = size_t{64} << 20;

class TemplateExpander {
 public:
  TemplateExpander() = default;

  // Expands `templ` with the arguments `args` into `*output`. Errors are
  // collected as the expansion goes on where it can; the output is written
  // even when some were found, and the first one is returned.
  absl::Status ExpandTemplates(const ostrevin::TemplateDict& args,
                               const ostrevin::CalculatorGraphTemplate& templ,
                               ostrevin::CalculatorGraphConfig* output);

 private:
  // The errors of the last expansion, in the order found.
  std::vector<absl::Status> errors_;
};

// Rule paths are field paths in text form: "/" number "[" index "]"
// segments, such as "/1[0]/3[2]".

// True when `prefix` is empty, or `path` is `prefix` or continues it with a
// further segment.
bool ProtoPathStartsWith(const std::string& path, const std::string& prefix);

// `path` with `base_path` cut off its front.
std::string ProtoPathRelative(const std::string& path,
                              const std::string& base_path);

// Appends the (field number, index) pairs of `path` to `*field_path`. A
// segment that is not a number followed by a bracketed index fails with an
// INVALID_ARGUMENT error whose message is the whole path; the readable
// segments are still appended.
absl::Status ProtoPathSplit(const std::string& path,
                            ProtoUtilLite::ProtoPath* field_path);

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_TEMPLATE_EXPANDER_H_
