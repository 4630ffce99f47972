/*
 * Expansion works on the serialised configuration and parses it back once at the end. At each
 * level ExpandNestedRules picks the outermost rules inside a message, fetches the value each one
 * addresses, lets ExpandTemplateRule turn that value into zero or more new ones, and then writes
 * these back. Control rules hand their base value on through ExpandPeerRules, which leads to the
 * next peer or down a level, so the recursion follows the order of the rules. Name bindings, the
 * error list and the work counters are shared by the whole recursion. Most evaluation errors are
 * recorded and replaced by a neutral value so that later ones are found too.
 */
#include "framework/tool/template_expander.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "base/logging.h"
#include "framework/tool/proto_util_lite.h"
#include "strings/numbers.h"
#include "util/task/ret_check.h"
#include "util/task/status.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace tool {

using ostrevin::CalculatorGraphConfig;
using ostrevin::CalculatorGraphTemplate;
using ostrevin::FieldDescriptorProto;
using ostrevin::TemplateArgument;
using ostrevin::TemplateDict;
using ostrevin::TemplateExpression;
using FieldValue = ProtoUtilLite::FieldValue;
using FieldType = ProtoUtilLite::FieldType;
using ProtoPath = ProtoUtilLite::ProtoPath;

bool ProtoPathStartsWith(const std::string& path, const std::string& prefix) {
  if (prefix.empty()) return true;
  if (path.size() < prefix.size()) return false;
  // A textual match is not enough, as the prefix has to end at a segment boundary: with prefix
  // "/1", the path "/12[0]" matches as text but continues with '2', so it is refused.
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  // "/1[10]" does not lie inside "/1[1]".
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

std::string ProtoPathRelative(const std::string& path,
                              const std::string& base_path) {
  // A path outside the base comes back whole. Inside base "/1[0]", the path "/1[0]/3[2]" becomes
  // "/3[2]", and a path equal to the base becomes the empty string.
  if (!ProtoPathStartsWith(path, base_path)) return path;
  return path.substr(base_path.size());
}

absl::Status ProtoPathSplit(const std::string& path, ProtoPath* field_path) {
  absl::Status status;
  // Empty segments are skipped, so the leading slash and doubled slashes produce no entry.
  for (absl::string_view segment : absl::StrSplit(path, '/', absl::SkipEmpty())) {
    // Splitting "3[2]" at both brackets gives "3", "2" and an empty tail, which is why the test
    // below asks for at least two pieces and not for exactly two.
    std::vector<absl::string_view> pieces =
        absl::StrSplit(segment, absl::ByAnyChar("[]"));
    int field_number = 0;
    int index = 0;
    if (pieces.size() < 2 || !absl::SimpleAtoi(pieces[0], &field_number) ||
        !absl::SimpleAtoi(pieces[1], &index)) {
      // The first failure is kept and the loop goes on, so the caller may receive an error
      // together with a partly filled path.
      if (status.ok()) status = absl::InvalidArgumentError(path);
      continue;
    }
    field_path->emplace_back(field_number, index);
  }
  return status;
}

namespace {

// ---------------------------------------------------------------------------
// Template values.

TemplateArgument AsArgument(const std::string& value) {
  TemplateArgument result;
  result.set_str(value);
  return result;
}

TemplateArgument AsArgument(double value) {
  TemplateArgument result;
  result.set_num(value);
  return result;
}

// Truth values are stored as the numbers 1 and 0, so a comparison written to a string field reads
// "1" or "0" and can also take part in arithmetic.
TemplateArgument AsArgument(bool value) { return AsArgument(value ? 1.0 : 0.0); }

// The first entry named `name`, or null.
const TemplateArgument* GetItem(const TemplateDict& dict,
                                const std::string& name) {
  for (const auto& entry : dict.arg()) {
    if (entry.key() == name) return &entry.value();
  }
  return nullptr;
}

// Assigns `value` to the last entry named `name` (appending one when there is
// none); with a null `value`, erases that entry.
void PutItem(TemplateDict* dict, const std::string& name,
             const TemplateArgument* value) {
  int last = -1;
  for (int i = dict->arg_size() - 1; i >= 0; --i) {
    if (dict->arg(i).key() == name) {
      last = i;
      break;
    }
  }
  if (value == nullptr) {
    if (last >= 0) dict->mutable_arg()->DeleteSubrange(last, 1);
    return;
  }
  if (last < 0) {
    auto* entry = dict->add_arg();
    entry->set_key(name);
    *entry->mutable_value() = *value;
  } else {
    *dict->mutable_arg(last)->mutable_value() = *value;
  }
}

// The fewest operands each operator reads.
int RequiredOperands(const std::string& op) {
  static const char* const kUnary[] = {"paren", "!", "lowercase", "uppercase",
                                       "size"};
  static const char* const kBinary[] = {"+",  "-",  "*",  "/",  ">",
                                        "<",  ">=", "<=", "==", "!=",
                                        "&&", "||", "min", "max", "concat",
                                        "."};
  for (const char* name : kUnary) {
    if (op == name) return 1;
  }
  for (const char* name : kBinary) {
    if (op == name) return 2;
  }
  return 0;
}

absl::Status TooFewOperands(const std::string& op, int required, int count) {
  return absl::InvalidArgumentError(
      absl::StrCat("Operator \"", op, "\" requires ", required,
                   " operands, got: ", count));
}

// ---------------------------------------------------------------------------
// One expansion.

class TemplateExpanderImpl {
 public:
  explicit TemplateExpanderImpl(std::vector<absl::Status>* errors)
      : errors_(errors) {}

  bool ExpandTemplates(const TemplateDict& args,
                       const CalculatorGraphTemplate& templ,
                       CalculatorGraphConfig* output) {
    // The configuration is kept as bytes and dropped from the copied rules, which then stay
    // unmodified; the references to rules and their operands held during the recursion depend on
    // that.
    std::string bytes;
    if (!templ.config().SerializeToString(&bytes)) return false;
    rules_ = templ;
    rules_.clear_config();
    environment_ = args;
    std::vector<FieldValue> result;
    if (!ExpandNestedRules(0, "", bytes, &result)) return false;
    // The outermost call appends exactly one value on success, the edited configuration. Parsing
    // can still fail here if an edit left bytes that are not a valid message.
    return !result.empty() && output->ParseFromString(result.front());
  }

 private:
  // Counts one step of work and one level of nesting for as long as it
  // lives; false when a limit is reached.
  class Budget {
   public:
    Budget(TemplateExpanderImpl* impl, int* depth)
        : impl_(impl), depth_(depth) {
      // The depth is raised before the check and lowered by the destructor even when the check
      // fails, so the counter stays balanced on early returns.
      ++*depth_;
      ok_ = impl_->Charge(*depth_, 0);
    }
    ~Budget() { --*depth_; }
    bool ok() const { return ok_; }

   private:
    TemplateExpanderImpl* impl_;
    int* depth_;
    bool ok_;
  };

  bool Charge(int depth, size_t bytes) {
    // After the first limit is hit, further calls fail at once without recording anything, so a
    // single resource error is reported however many frames are still unwinding.
    if (exhausted_) return false;
    ++steps_;
    bytes_ += bytes;
    const char* what = nullptr;
    // The limits are inclusive: depth 100 passes and 101 fails. The depth is tested first, then
    // steps, then bytes, and the choice of the reported limit below must keep that same order or
    // the message would name the wrong number.
    if (depth > kMaxTemplateNestingDepth) {
      what = "Template rules or expressions nest more than ";
    } else if (steps_ > kMaxTemplateExpansionSteps) {
      what = "Template expansion takes more steps than ";
    } else if (bytes_ > kMaxTemplateExpansionBytes) {
      what = "Template expansion produces more bytes than ";
    }
    if (what == nullptr) return true;
    exhausted_ = true;
    const int64_t limit =
        depth > kMaxTemplateNestingDepth ? kMaxTemplateNestingDepth
        : steps_ > kMaxTemplateExpansionSteps
            ? kMaxTemplateExpansionSteps
            : static_cast<int64_t>(kMaxTemplateExpansionBytes);
    RecordError(absl::ResourceExhaustedError(absl::StrCat(what, limit)));
    return false;
  }

  void RecordError(const absl::Status& status) { errors_->push_back(status); }

  const TemplateExpression& rule(int index) const {
    return rules_.rule(index);
  }

  // Expands the rules from `start` on that lie inside `node`, the message at
  // `base_path`, and appends the edited node to `*result`.
  bool ExpandNestedRules(int start, const std::string& base_path,
                         const FieldValue& node,
                         std::vector<FieldValue>* result) {
    FieldValue working = node;
    const std::vector<int> selected = GetNestedRules(start, base_path);
    // Every edit is computed on the node as it was before any edit.
    std::vector<std::vector<FieldValue>> edits;
    absl::Status status;
    for (int index : selected) {
      std::vector<FieldValue> base;
      status = GetBaseValue(base_path, rule(index), working, &base);
      // A base value that cannot be fetched abandons the whole level, unlike an error inside an
      // expression, which just leaves an empty or neutral edit.
      if (!status.ok()) break;
      std::vector<FieldValue> edit;
      // Nested rules are applied to the base value inside this call, so the edit that comes back
      // is complete. An empty edit is legitimate and removes the field value.
      ExpandTemplateRule(index, base.front(), &edit);
      edits.push_back(std::move(edit));
    }
    if (!status.ok()) {
      RecordError(status);
      return false;
    }
    // Edits made after a limit was reached may be cut short, so none of them is written.
    if (exhausted_) return false;
    // Later rules first, so that earlier paths keep their indices.
    for (int i = static_cast<int>(edits.size()) - 1; i >= 0; --i) {
      // Suppose rules on "/1[0]" and "/1[1]" yield two and three values. Writing the first one
      // first would move the old second node to index 2, and "/1[1]" would then overwrite a fresh
      // copy.
      status = ReplaceBaseValue(base_path, rule(selected[i]), edits[i],
                                &working);
      if (!status.ok()) {
        RecordError(status);
        return false;
      }
    }
    // The finished node is charged by its size and also counts as one step, so loop iterations
    // without any nested rule still use up the budget.
    if (!Charge(0, working.size())) return false;
    result->push_back(std::move(working));
    return true;
  }

  // The rules of one level: from `start`, while they lie inside `base_path`,
  // each rule not inside (nor a peer of) the one selected before it.
  std::vector<int> GetNestedRules(int start, const std::string& base_path) {
    std::vector<int> selected;
    // Matches no rule path, so the first rule is always taken.
    std::string previous = "-1[-1]";
    for (int i = start; i < rules_.rule_size(); ++i) {
      const std::string& path = rule(i).path();
      // Stopping at the first rule outside the base relies on nested rules following their parent
      // directly; a nested rule placed later would not be found from here.
      if (!ProtoPathStartsWith(path, base_path)) break;
      // Given "/1[0]", "/1[0]/1[0]" and "/1[1]" at the top level, the first and third are
      // selected. The second starts with the first and is reached later, when that rule expands
      // its nested rules.
      if (!ProtoPathStartsWith(path, previous)) {
        selected.push_back(i);
        previous = path;
      }
    }
    return selected;
  }

  // The current value of the rule's field in `node`.
  absl::Status GetBaseValue(const std::string& base_path,
                            const TemplateExpression& rule,
                            const FieldValue& node,
                            std::vector<FieldValue>* base) {
    // An empty path addresses the node itself, so the rule wraps the whole configuration.
    if (rule.path().empty()) {
      base->push_back(node);
      return absl::OkStatus();
    }
    if (rule.has_field_value()) {
      // A non-repeated field's template value lives in the rule.
      base->push_back(rule.field_value());
      return absl::OkStatus();
    }
    ProtoPath field_path;
    // The path is made relative because the node holds just the bytes of the message at the base
    // path, not the whole configuration.
    RETURN_IF_ERROR(
        ProtoPathSplit(ProtoPathRelative(rule.path(), base_path), &field_path));
    return ProtoUtilLite::GetFieldRange(node, field_path, 1, rule.field_type(),
                                        base);
  }

  // Writes the rule's edit back into `node`.
  absl::Status ReplaceBaseValue(const std::string& base_path,
                                const TemplateExpression& rule,
                                const std::vector<FieldValue>& edit,
                                FieldValue* node) {
    if (rule.path().empty()) {
      // The node is replaced as a whole by the first value; further values are not used, and an
      // empty edit leaves the node as it is.
      if (!edit.empty()) *node = edit.front();
      return absl::OkStatus();
    }
    ProtoPath field_path;
    RET_CHECK_OK(
        ProtoPathSplit(ProtoPathRelative(rule.path(), base_path), &field_path));
    if (!rule.has_field_value()) {
      // One old value is replaced by as many new ones as the edit holds: none deletes it, three
      // put three in its place.
      return ProtoUtilLite::ReplaceFieldRange(node, field_path, 1,
                                              rule.field_type(), edit);
    }
    // A non-repeated field, absent from the configuration: its value is
    // inserted, unless the enclosing message already holds one.
    if (edit.empty()) return absl::OkStatus();
    if (field_path.empty()) {
      return absl::InvalidArgumentError(
          absl::StrCat("Empty field path for rule path: ", rule.path()));
    }
    FieldValue enclosing;
    // With one path entry the field sits directly in this node. With more, the last entry is cut
    // off and the remaining path leads to the message that holds the field.
    if (field_path.size() == 1) {
      enclosing = *node;
    } else {
      std::vector<FieldValue> values;
      RETURN_IF_ERROR(ProtoUtilLite::GetFieldRange(
          *node, ProtoPath(field_path.begin(), field_path.end() - 1), 1,
          FieldDescriptorProto::TYPE_MESSAGE, &values));
      enclosing = std::move(values.front());
    }
    ProtoUtilLite::FieldAccess access(field_path.back().first,
                                      rule.field_type());
    RETURN_IF_ERROR(access.SetMessage(enclosing));
    if (!access.field_values().empty()) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Multiple values specified for non-repeated field: ", rule.path()));
    }
    // The field was just found to be absent, so the insertion point is index 0 with a range of
    // length zero, whatever index the rule's path carried.
    field_path.back().second = 0;
    return ProtoUtilLite::ReplaceFieldRange(node, field_path, 0,
                                            rule.field_type(), edit);
  }

  // Appends the values that rule `index` makes of `base` to `*result`.
  void ExpandTemplateRule(int index, const FieldValue& base,
                          std::vector<FieldValue>* result) {
    Budget budget(this, &rule_depth_);
    // A refused rule adds no value. The levels above see the exhausted state and discard their
    // edits as well.
    if (!budget.ok()) return;
    const std::string& op = rule(index).op();
    if (op == "for") {
      ExpandIterationRule(index, base, result);
    } else if (op == "if") {
      ExpandConditionalRule(index, base, result);
    } else if (op == "param") {
      ExpandDeclaration(index, base, result);
    } else {
      // Any other operator, including the unset one of a plain parameter reference, is an
      // expression. It computes its value without the base and does not go on to peers or nested
      // rules, so it has to be the last of its peers.
      ExpandExpressionRule(index, result);
    }
  }

  // Expands the next peer on `base`, or, after the last peer, the rules
  // nested inside.
  void ExpandPeerRules(int index, const FieldValue& base,
                       std::vector<FieldValue>* result) {
    // Peers wrap one another: a "for" followed by an "if" on the same path tests the condition
    // once per iteration, with the loop variable already bound.
    if (index + 1 < rules_.rule_size() &&
        rule(index + 1).path() == rule(index).path()) {
      ExpandTemplateRule(index + 1, base, result);
    } else {
      ExpandNestedRules(index + 1, rule(index).path(), base, result);
    }
  }

  // One expanded copy of the base value per element of the list.
  void ExpandIterationRule(int index, const FieldValue& base,
                           std::vector<FieldValue>* result) {
    const TemplateExpression& r = rule(index);
    if (r.arg_size() < 2) {
      RecordError(TooFewOperands(r.op(), 2, r.arg_size()));
      return;
    }
    const std::string& variable = r.arg(0).param();
    // The list is evaluated once and before the variable is bound, so its expression can still
    // refer to an outer variable of the same name.
    const TemplateArgument list = EvalExpression(r.arg(1));
    std::optional<TemplateArgument> saved;
    if (const TemplateArgument* value = GetItem(environment_, variable)) {
      // A copy is needed because PutItem overwrites the stored value in place.
      saved = *value;
    }
    // An empty list, or a value that is not a list, has no elements, so nothing is appended and
    // the field value is removed.
    for (const TemplateArgument& item : list.element()) {
      PutItem(&environment_, variable, &item);
      ExpandPeerRules(index, base, result);
      if (exhausted_) break;
    }
    // This also runs after the early break. A variable that was unbound before the loop is erased
    // again.
    PutItem(&environment_, variable, saved ? &*saved : nullptr);
  }

  void ExpandConditionalRule(int index, const FieldValue& base,
                             std::vector<FieldValue>* result) {
    const TemplateExpression& r = rule(index);
    if (r.arg_size() < 1) {
      RecordError(TooFewOperands(r.op(), 1, r.arg_size()));
      return;
    }
    // Text that does not read as a truth value records an error and counts as false, so the field
    // is dropped.
    if (AsBool(EvalExpression(r.arg(0)))) {
      ExpandPeerRules(index, base, result);
    }
  }

  // Binds a parameter to its default unless the caller gave it.
  void ExpandDeclaration(int index, const FieldValue& base,
                         std::vector<FieldValue>* result) {
    const TemplateExpression& r = rule(index);
    if (r.arg_size() < 1 || r.arg_size() > 2) {
      // The error does not end the rule. Nothing is bound, but the base value still passes through
      // to the peers and nested rules.
      RecordError(absl::InvalidArgumentError(
          "Param declaration must specify a parameter name and may specify a "
          "single default value."));
    }
    if (r.arg_size() == 2) {
      // Evaluated even when unused, so that its errors are seen.
      const TemplateArgument value = EvalExpression(r.arg(1));
      const std::string& name = r.arg(0).param();
      // Any existing binding wins, including one from an earlier declaration. The new binding is
      // not undone afterwards, so rules expanded later see it too.
      if (GetItem(environment_, name) == nullptr) {
        PutItem(&environment_, name, &value);
      }
    }
    ExpandPeerRules(index, base, result);
  }

  void ExpandExpressionRule(int index, std::vector<FieldValue>* result) {
    const TemplateExpression& r = rule(index);
    const TemplateArgument value = EvalExpression(r);
    std::vector<FieldValue> values;
    // The result must suit the field type: 3 can be written to an integer field, while 2.5 is
    // refused there and the field is dropped with an error.
    absl::Status status = AsFieldValues({value}, r.field_type(), &values);
    if (!status.ok()) {
      RecordError(status);
      return;
    }
    // A list or the empty value gives no field value: the field is dropped.
    if (!values.empty()) result->push_back(std::move(values.front()));
  }

  // -------------------------------------------------------------------------
  // Expressions.

  TemplateArgument EvalExpression(const TemplateExpression& expr) {
    Budget budget(this, &eval_depth_);
    if (!budget.ok()) return TemplateArgument();
    const std::string& op = expr.op();
    // This must precede the parameter test, because a literal keeps its text in the same field and
    // would otherwise be looked up as a name.
    if (op == "literal") return AsArgument(expr.param());
    if (op == ".") {
      if (expr.arg_size() < 2) {
        RecordError(TooFewOperands(op, 2, expr.arg_size()));
        return TemplateArgument();
      }
      return EvalDot(expr);
    }
    if (expr.has_param()) return EvalParam(expr);

    const int required = RequiredOperands(op);
    if (expr.arg_size() < required) {
      RecordError(TooFewOperands(op, required, expr.arg_size()));
      return TemplateArgument();
    }
    std::vector<TemplateArgument> args;
    args.reserve(expr.arg_size());
    // Operands are evaluated before the operator is known to need them, so an unbound name on the
    // right of "&&" is reported even when the left side is false.
    for (const TemplateExpression& arg : expr.arg()) {
      args.push_back(EvalExpression(arg));
    }
    if (op == "paren") return args[0];
    if (op == "+") {
      // Text that reads as a number counts as one, so "2" + "3" is 5, while "a" + 3 is "a3". The
      // operator "concat" joins as text in either case.
      if (IsNum(args[0]) && IsNum(args[1])) {
        return AsArgument(AsNum(args[0]) + AsNum(args[1]));
      }
      return AsArgument(AsString(args[0]) + AsString(args[1]));
    }
    if (op == "-") return AsArgument(AsNum(args[0]) - AsNum(args[1]));
    if (op == "*") return AsArgument(AsNum(args[0]) * AsNum(args[1]));
    if (op == "/") return AsArgument(AsNum(args[0]) / AsNum(args[1]));
    if (op == ">") return AsArgument(CompareArgs(args[0], args[1]) > 0);
    if (op == "<") return AsArgument(CompareArgs(args[0], args[1]) < 0);
    if (op == ">=") return AsArgument(CompareArgs(args[0], args[1]) >= 0);
    if (op == "<=") return AsArgument(CompareArgs(args[0], args[1]) <= 0);
    if (op == "==") return AsArgument(CompareArgs(args[0], args[1]) == 0);
    if (op == "!=") return AsArgument(CompareArgs(args[0], args[1]) != 0);
    // Here the C++ operator short-circuits the conversion, so a right operand that is no truth
    // value goes unreported once the left side decides.
    if (op == "&&") return AsArgument(AsBool(args[0]) && AsBool(args[1]));
    if (op == "||") return AsArgument(AsBool(args[0]) || AsBool(args[1]));
    if (op == "!") return AsArgument(!AsBool(args[0]));
    if (op == "min" || op == "max") {
      const double a = AsNum(args[0]);
      const double b = AsNum(args[1]);
      return AsArgument(op == "min" ? (b < a ? b : a) : (b > a ? b : a));
    }
    if (op == "concat") return AsArgument(AsString(args[0]) + AsString(args[1]));
    if (op == "lowercase") return AsArgument(absl::AsciiStrToLower(AsString(args[0])));
    if (op == "uppercase") return AsArgument(absl::AsciiStrToUpper(AsString(args[0])));
    if (op == "dict") return AsDict(args);
    if (op == "list") return AsList(args);
    if (op == "size") {
      // The count is cast because the AsArgument overloads do not accept an int. Text and numbers
      // have no elements and give 0.
      return AsArgument(static_cast<double>(
          args[0].has_dict() ? args[0].dict().arg_size()
                             : args[0].element_size()));
    }
    // An unknown operator yields the empty value without an error, and a rule with that result
    // drops its field.
    return TemplateArgument();
  }

  TemplateArgument EvalParam(const TemplateExpression& expr) {
    const TemplateArgument* value = GetItem(environment_, expr.param());
    if (value == nullptr) {
      RecordError(absl::NotFoundError(absl::StrCat("param: ", expr.param())));
      // Zero stands in for the unbound name so that evaluation can go on and find further errors.
      return AsArgument(0.0);
    }
    return *value;
  }

  TemplateArgument EvalDot(const TemplateExpression& expr) {
    const TemplateArgument dict = EvalExpression(expr.arg(0));
    // The second operand is taken as a name and never evaluated, so the field name needs no
    // binding of its own.
    const std::string& name = expr.arg(1).param();
    const TemplateArgument* value =
        dict.has_dict() ? GetItem(dict.dict(), name) : nullptr;
    if (value == nullptr) {
      RecordError(absl::NotFoundError(absl::StrCat("param field: ", name)));
      return AsArgument(0.0);
    }
    return *value;
  }

  // -------------------------------------------------------------------------
  // Conversions.

  static bool IsNum(const TemplateArgument& value) {
    double unused;
    return value.has_num() ||
           (value.has_str() && absl::SimpleAtod(value.str(), &unused));
  }

  double AsNum(const TemplateArgument& value) {
    if (value.has_num()) return value.num();
    if (value.has_str()) {
      double result;
      if (absl::SimpleAtod(value.str(), &result)) return result;
      RecordError(absl::InvalidArgumentError(value.str()));
    }
    // Lists, dictionaries and empty values count as 0 without an error; just unreadable text is
    // reported.
    return 0;
  }

  static std::string AsString(const TemplateArgument& value) {
    if (value.has_str()) return value.str();
    // StrCat writes six significant digits, so 1234567 turns into "1.23457e+06" here, whereas
    // AsFieldValues writes a number in full.
    if (value.has_num()) return absl::StrCat(value.num());
    return "";
  }

  bool AsBool(const TemplateArgument& value) {
    if (value.has_str()) {
      bool result;
      // Accepts words such as "true", "yes" and "1" and their opposites. The text "2" is an error,
      // although the number 2 is true.
      if (absl::SimpleAtob(value.str(), &result)) return result;
      RecordError(absl::InvalidArgumentError(value.str()));
      return false;
    }
    if (value.has_num()) return value.num() != 0;
    return false;
  }

  // -1, 0 or 1: numerically when both are numbers, else byte-wise as text.
  int CompareArgs(const TemplateArgument& a, const TemplateArgument& b) {
    // "10" against "9" gives 1 as numbers, but "10" against "9x" gives -1 as text, because '1'
    // sorts before '9'.
    if (IsNum(a) && IsNum(b)) {
      const double difference = AsNum(a) - AsNum(b);
      return difference > 0 ? 1 : difference < 0 ? -1 : 0;
    }
    const int order = AsString(a).compare(AsString(b));
    return order > 0 ? 1 : order < 0 ? -1 : 0;
  }

  TemplateArgument AsDict(const std::vector<TemplateArgument>& args) {
    TemplateArgument result;
    if (args.size() % 2 != 0) {
      RecordError(absl::InvalidArgumentError(absl::StrCat(
          "Dict requires an even number of arguments, got: ", args.size())));
      // The result has no dictionary set at this point, so it counts as the empty value and not as
      // an empty dictionary.
      return result;
    }
    TemplateDict* dict = result.mutable_dict();
    for (size_t i = 0; i < args.size(); i += 2) {
      auto* entry = dict->add_arg();
      entry->set_key(AsString(args[i]));
      *entry->mutable_value() = args[i + 1];
    }
    return result;
  }

  static TemplateArgument AsList(const std::vector<TemplateArgument>& args) {
    TemplateArgument result;
    for (const TemplateArgument& arg : args) *result.add_element() = arg;
    return result;
  }

  // Encodes strings and numbers as values of `field_type` and dictionaries
  // as their serialised form; lists and empty values give nothing.
  static absl::Status AsFieldValues(const std::vector<TemplateArgument>& args,
                                    FieldType field_type,
                                    std::vector<FieldValue>* values) {
    for (const TemplateArgument& arg : args) {
      if (arg.has_str() || arg.has_num()) {
        // Numbers travel as text because Serialize takes text and encodes it for the field type;
        // the round-trip form keeps all digits.
        const std::string text =
            arg.has_str() ? arg.str() : strings::RoundTripDtoa(arg.num());
        std::vector<FieldValue> encoded;
        RETURN_IF_ERROR(
            ProtoUtilLite::Serialize({text}, field_type, &encoded));
        values->insert(values->end(), encoded.begin(), encoded.end());
      } else if (arg.has_dict()) {
        values->push_back(arg.dict().SerializeAsString());
      }
    }
    return absl::OkStatus();
  }

  // The rules, without the configuration.
  CalculatorGraphTemplate rules_;
  // The current bindings of names to values.
  TemplateDict environment_;
  // Not owned: the vector belongs to the caller and must outlive this object.
  std::vector<absl::Status>* errors_;

  // Rules and expressions are counted apart, so the deepest allowed rule can still evaluate an
  // expression of full depth.
  int rule_depth_ = 0;
  int eval_depth_ = 0;
  int64_t steps_ = 0;
  size_t bytes_ = 0;
  // Set once a limit is reached: the expansion then winds down.
  bool exhausted_ = false;
};

}  // namespace

absl::Status TemplateExpander::ExpandTemplates(
    const TemplateDict& args, const CalculatorGraphTemplate& templ,
    CalculatorGraphConfig* output) {
  errors_.clear();
  TemplateExpanderImpl impl(&errors_);
  if (!impl.ExpandTemplates(args, templ, output)) {
    // Appended last, so a more specific error found earlier remains the one returned.
    errors_.push_back(absl::InternalError("ExpandTemplates failed"));
  }
  absl::Status status;
  for (const absl::Status& error : errors_) {
    LOG(ERROR) << util::StatusToString(error);
    if (status.ok()) status = error;
  }
  return status;
}

}  // namespace tool
}  // namespace plenthar
