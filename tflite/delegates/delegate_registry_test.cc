/*
 * Checks that lookups follow the lifetime of Register objects. The fake plug-in returns a number
 * fixed by its factory, so the errno it reports tells which registration built it.
 */
#include "tflite/delegates/delegate_registry.h"

#include <memory>

#include "gtest/gtest.h"

namespace tflite {
namespace delegates {
namespace {

class FakePlugin : public DelegatePluginInterface {
 public:
  explicit FakePlugin(int errno_value) : errno_value_(errno_value) {}
  TfLiteDelegatePtr Create() override {
    // The lambda captures nothing, so it converts to the plain function pointer that
    // TfLiteDelegatePtr stores.
    return TfLiteDelegatePtr(new TfLiteDelegate(TfLiteDelegateCreate()),
                             [](TfLiteDelegate* d) { delete d; });
  }
  int GetDelegateErrno(TfLiteDelegate*) override { return errno_value_; }

 private:
  int errno_value_;
};

// The settings table is opaque to the registry; plug-ins alone read it.
const TFLiteSettings& NoSettings() {
  // The type is only declared here, so no real object can be built. The factories in these tests
  // ignore the reference.
  static const char storage[16] = {0};
  return *reinterpret_cast<const TFLiteSettings*>(storage);
}

TEST(DelegatePluginRegistryTest, CreatesByNameAndForgetsWhenUnregistered) {
  EXPECT_EQ(DelegatePluginRegistry::CreateByName("FakePlugin", NoSettings()),
            nullptr);
  {
    // Lives only in this block, so the same lookup gives null before it, a plug-in inside it and
    // null after it.
    DelegatePluginRegistry::Register reg(
        "FakePlugin", [](const TFLiteSettings&) {
          return std::make_unique<FakePlugin>(7);
        });
    auto plugin =
        DelegatePluginRegistry::CreateByName("FakePlugin", NoSettings());
    ASSERT_NE(plugin, nullptr);
    TfLiteDelegatePtr delegate = plugin->Create();
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(plugin->GetDelegateErrno(delegate.get()), 7);
    // Another name must still give null while one factory is registered.
    EXPECT_EQ(DelegatePluginRegistry::CreateByName("GpuPlugin", NoSettings()),
              nullptr);
  }
  EXPECT_EQ(DelegatePluginRegistry::CreateByName("FakePlugin", NoSettings()),
            nullptr);
}

TEST(DelegatePluginRegistryTest, LaterRegistrationShadowsEarlierOne) {
  DelegatePluginRegistry::Register first(
      "Shadowed", [](const TFLiteSettings&) {
        return std::make_unique<FakePlugin>(1);
      });
  {
    // Goes in front of the first entry, so the lookup gives 2 here and 1 once this block ends.
    DelegatePluginRegistry::Register second(
        "Shadowed", [](const TFLiteSettings&) {
          return std::make_unique<FakePlugin>(2);
        });
    auto plugin = DelegatePluginRegistry::CreateByName("Shadowed", NoSettings());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->GetDelegateErrno(nullptr), 2);
  }
  auto plugin = DelegatePluginRegistry::CreateByName("Shadowed", NoSettings());
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->GetDelegateErrno(nullptr), 1);
}

}  // namespace
}  // namespace delegates
}  // namespace tflite
