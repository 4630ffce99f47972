// Process-wide registry of delegate plug-ins, looked up by name.
//
// A plug-in makes delegates configured by a TFLiteSettings table (from the
// acceleration configuration schema). Plug-ins register at load time:
//
//   TFLITE_REGISTER_DELEGATE_FACTORY_FUNCTION(MyPlugin, MyPlugin::New);
//
// registers the factory under the name "MyPlugin". A library holding such a
// registration must be linked whole (ALWAYSLINK).
#ifndef TFLITE_DELEGATES_DELEGATE_REGISTRY_H_
#define TFLITE_DELEGATES_DELEGATE_REGISTRY_H_

#include <functional>
#include <memory>
#include <string>

#include "tflite/c/common.h"

namespace tflite {

// Defined by the acceleration configuration schema; plug-ins that read
// their settings include its generated header.
struct TFLiteSettings;

namespace delegates {

using TfLiteDelegatePtr =
    std::unique_ptr<TfLiteDelegate, void (*)(TfLiteDelegate*)>;

class DelegatePluginInterface {
 public:
  virtual ~DelegatePluginInterface() = default;
  // A new delegate with the deleter that releases it.
  virtual TfLiteDelegatePtr Create() = 0;
  // The plug-in's error number for a delegate it created (0 when none).
  virtual int GetDelegateErrno(TfLiteDelegate* from_delegate) = 0;
};

class DelegatePluginRegistry {
 public:
  using CreatorFunction = std::function<std::unique_ptr<DelegatePluginInterface>(
      const TFLiteSettings&)>;

  // A new plug-in from the factory registered under `name`, or null when no
  // factory has that name.
  static std::unique_ptr<DelegatePluginInterface> CreateByName(
      const std::string& name, const TFLiteSettings& settings);

  // Registers a factory for the lifetime of the object; a later
  // registration under the same name replaces the earlier one until it is
  // destroyed. Tests may create these on the stack.
  class Register {
   public:
    Register(const std::string& name, CreatorFunction creator_function);
    ~Register();
    Register(const Register&) = delete;
    Register& operator=(const Register&) = delete;

   private:
    std::string name_;
    int id_;
  };
};

}  // namespace delegates
}  // namespace tflite

#define TFLITE_REGISTER_DELEGATE_FACTORY_FUNCTION_VNAME(name, f) \
  static auto* g_delegate_plugin_##name##_ =                     \
      new ::tflite::delegates::DelegatePluginRegistry::Register(#name, f);
#define TFLITE_REGISTER_DELEGATE_FACTORY_FUNCTION(name, f) \
  TFLITE_REGISTER_DELEGATE_FACTORY_FUNCTION_VNAME(name, f)

#endif  // TFLITE_DELEGATES_DELEGATE_REGISTRY_H_
