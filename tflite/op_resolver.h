// Maps the operators named by a model to the kernels that run them.
#ifndef TFLITE_OP_RESOLVER_H_
#define TFLITE_OP_RESOLVER_H_

#include <map>
#include <string>
#include <utility>

#include "tflite/c/common.h"
#include "tflite/schema/schema_generated.h"

namespace tflite {

class OpResolver {
 public:
  virtual ~OpResolver() = default;
  // The kernel of a builtin operator at the given version, or null.
  virtual const TfLiteRegistration* FindOp(tflite::BuiltinOperator op,
                                           int version) const = 0;
  // The kernel of a custom operator by name, or null.
  virtual const TfLiteRegistration* FindOp(const char* op,
                                           int version) const = 0;
};

// An op resolver filled by hand.
class MutableOpResolver : public OpResolver {
 public:
  const TfLiteRegistration* FindOp(tflite::BuiltinOperator op,
                                   int version) const override;
  const TfLiteRegistration* FindOp(const char* op, int version) const override;

  // Registers `registration` for every version in [min_version, max_version].
  void AddBuiltin(tflite::BuiltinOperator op,
                  const TfLiteRegistration* registration, int min_version = 1,
                  int max_version = 1);
  void AddCustom(const char* name, const TfLiteRegistration* registration,
                 int min_version = 1, int max_version = 1);

 private:
  std::map<std::pair<int, int>, TfLiteRegistration> builtins_;
  std::map<std::pair<std::string, int>, TfLiteRegistration> customs_;
};

}  // namespace tflite

#endif  // TFLITE_OP_RESOLVER_H_
