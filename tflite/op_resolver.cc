/*
 * Keeps operator registrations in two maps, one keyed by builtin code and version, the other by
 * custom name and version. Adding stores a separate copy for each version in a range, so a lookup
 * is an exact match and never falls back to a neighbouring version. Lookups return pointers into
 * these maps, so the results belong to the resolver and must not outlive it.
 */
#include "tflite/op_resolver.h"

namespace tflite {

const TfLiteRegistration* MutableOpResolver::FindOp(tflite::BuiltinOperator op,
                                                    int version) const {
  auto it = builtins_.find({static_cast<int>(op), version});
  return it == builtins_.end() ? nullptr : &it->second;
}

const TfLiteRegistration* MutableOpResolver::FindOp(const char* op,
                                                    int version) const {
  // Building a std::string from null is undefined, so a missing name is answered as not found.
  if (op == nullptr) return nullptr;
  auto it = customs_.find({std::string(op), version});
  return it == customs_.end() ? nullptr : &it->second;
}

void MutableOpResolver::AddBuiltin(tflite::BuiltinOperator op,
                                   const TfLiteRegistration* registration,
                                   int min_version, int max_version) {
  // Both ends are included: 1 to 3 stores three entries, and a minimum above the maximum stores
  // none. An entry already present for the same code and version is overwritten.
  for (int v = min_version; v <= max_version; ++v) {
    TfLiteRegistration r = *registration;
    r.builtin_code = static_cast<int32_t>(op);
    r.custom_name = nullptr;
    r.version = v;
    builtins_[{static_cast<int>(op), v}] = r;
  }
}

void MutableOpResolver::AddCustom(const char* name,
                                  const TfLiteRegistration* registration,
                                  int min_version, int max_version) {
  for (int v = min_version; v <= max_version; ++v) {
    auto key = std::make_pair(std::string(name), v);
    // Working on a copy leaves the caller's registration untouched while code and version are
    // filled in.
    TfLiteRegistration r = *registration;
    r.builtin_code = tflite::BuiltinOperator_CUSTOM;
    r.version = v;
    customs_[key] = r;
    // Point at the map's own copy of the name, which lives as long as the
    // resolver.
    customs_[key].custom_name = customs_.find(key)->first.first.c_str();
  }
}

}  // namespace tflite
