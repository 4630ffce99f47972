// Opaque handles to live objects that a graph configuration refers to.
//
// Some options messages (the callback packet factory's, the callback
// calculator's) name an object of the running process: a container that
// collects packets, or a callback. Options can be parsed from bytes that come
// from anywhere, so they must never carry an address that the framework
// would write through. Instead the process registers the object here and
// puts the returned handle text into the options; readers of the options
// look the handle up and get the object back only when
//   - the text is a well-formed handle,
//   - it is still registered (its CallbackHandle has not been destroyed),
//   - the object is still alive (the table holds only a weak reference), and
//   - it was registered with the type that the reader asks for.
// Anything else gives null, which readers report as an invalid handle.
// Handle ids are never reused, and each handle carries a random part, so a
// forged or stale text does not reach a newer object.
//
//   auto packets = std::make_shared<std::vector<plenthar::Packet>>();
//   plenthar::tool::CallbackHandle handle =
//       plenthar::tool::CallbackHandleTable::Register(packets);
//   options.set_pointer(handle.text());
//   ...
//   std::shared_ptr<std::vector<plenthar::Packet>> target =
//       plenthar::tool::CallbackHandleTable::Lookup<
//           std::vector<plenthar::Packet>>(options.pointer());
//
// Readers keep the shared pointer they got, so the object outlives every
// callback made from it even if its owner lets go of it first.

#ifndef FRAMEWORK_TOOL_CALLBACK_HANDLE_TABLE_H_
#define FRAMEWORK_TOOL_CALLBACK_HANDLE_TABLE_H_

#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "absl/strings/string_view.h"

namespace plenthar {
namespace tool {

// The registration of one object; unregisters it when destroyed or reset.
// Move-only.
class CallbackHandle {
 public:
  CallbackHandle() = default;
  CallbackHandle(CallbackHandle&& other) noexcept
      : text_(std::move(other.text_)) {
    other.text_.clear();
  }
  CallbackHandle& operator=(CallbackHandle&& other) noexcept;
  CallbackHandle(const CallbackHandle&) = delete;
  CallbackHandle& operator=(const CallbackHandle&) = delete;
  ~CallbackHandle() { Reset(); }

  // The handle text to put into options; empty when nothing is registered.
  const std::string& text() const { return text_; }
  bool registered() const { return !text_.empty(); }

  // Unregisters the object; the handle text becomes stale.
  void Reset();

 private:
  friend class CallbackHandleTable;
  explicit CallbackHandle(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

class CallbackHandleTable {
 public:
  // Registers `object`, which must not be null, under a new handle.
  template <typename T>
  static CallbackHandle Register(std::shared_ptr<T> object) {
    return CallbackHandle(Insert(std::shared_ptr<void>(std::move(object)),
                                 std::type_index(typeid(T))));
  }

  // The object registered under `handle` as a T, or null when the text is
  // malformed, unknown, unregistered, its object is gone or it was
  // registered with another type.
  template <typename T>
  static std::shared_ptr<T> Lookup(absl::string_view handle) {
    return std::static_pointer_cast<T>(
        Find(handle, std::type_index(typeid(T))));
  }

  // True when `handle` is registered and its object alive, whatever its type.
  static bool IsLive(absl::string_view handle);

 private:
  friend class CallbackHandle;

  static std::string Insert(std::shared_ptr<void> object, std::type_index type);
  static std::shared_ptr<void> Find(absl::string_view handle,
                                    std::type_index type);
  static void Erase(absl::string_view handle);
};

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_CALLBACK_HANDLE_TABLE_H_
