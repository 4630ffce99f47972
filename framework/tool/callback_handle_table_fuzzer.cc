// Fuzz target for handle texts read from options: any text, and any edit of
// a live handle's text, must find the registered object only when it is that
// handle's exact text and the type asked for matches; a stale handle finds
// nothing.
//
// Input layout: byte 0 chooses the mode. Even: the rest is the handle text.
// Odd: the rest is a list of (position, xor) byte pairs applied to the text
// of a live handle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/tool/callback_handle_table.h"

namespace {

using ::plenthar::tool::CallbackHandle;
using ::plenthar::tool::CallbackHandleTable;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const auto live_object = std::make_shared<int>(7);
  static CallbackHandle* const live =
      new CallbackHandle(CallbackHandleTable::Register(live_object));
  static const std::string stale = [] {
    CallbackHandle handle =
        CallbackHandleTable::Register(std::make_shared<int>(8));
    return handle.text();
  }();

  std::string text;
  if (data[0] % 2 == 0) {
    text.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    text = (data[0] & 2) ? stale : live->text();
    for (size_t i = 1; i + 1 < size; i += 2) {
      text[data[i] % text.size()] ^= static_cast<char>(data[i + 1]);
    }
  }

  const std::shared_ptr<int> found = CallbackHandleTable::Lookup<int>(text);
  const bool is_live = text == live->text();
  Check((found != nullptr) == is_live);
  if (found != nullptr) Check(found == live_object);
  Check(CallbackHandleTable::IsLive(text) == is_live);
  // The right handle under the wrong type finds nothing.
  Check(CallbackHandleTable::Lookup<std::string>(text) == nullptr);
  return 0;
}
