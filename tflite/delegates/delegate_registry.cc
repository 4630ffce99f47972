/*
 * Keeps a process-wide list of named factories behind one mutex. A Register object adds its entry
 * when constructed and removes it when destroyed, while CreateByName takes the first entry that
 * matches from the front.
 */
#include "tflite/delegates/delegate_registry.h"

#include <mutex>
#include <utility>
#include <vector>

namespace tflite {
namespace delegates {
namespace {

struct Entry {
  std::string name;
  int id;
  DelegatePluginRegistry::CreatorFunction creator;
};

struct Registry {
  std::mutex mutex;
  int next_id = 0;
  // Later registrations first, so they shadow earlier ones of the same name.
  std::vector<Entry> entries;
};

Registry& GetRegistry() {
  // Allocated once and not deleted, so Register objects destroyed during static teardown still
  // find a live mutex and list.
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

std::unique_ptr<DelegatePluginInterface> DelegatePluginRegistry::CreateByName(
    const std::string& name, const TFLiteSettings& settings) {
  CreatorFunction creator;
  {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const Entry& e : r.entries) {
      if (e.name == name) {
        // Copied, because the entry may be erased as soon as the lock is released.
        creator = e.creator;
        break;
      }
    }
  }
  // The factory runs outside the lock: it may itself consult the registry.
  if (!creator) return nullptr;
  return creator(settings);
}

DelegatePluginRegistry::Register::Register(const std::string& name,
                                           CreatorFunction creator_function)
    : name_(name) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  id_ = r.next_id++;
  r.entries.insert(r.entries.begin(),
                   Entry{name, id_, std::move(creator_function)});
}

DelegatePluginRegistry::Register::~Register() {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
    // Compares ids rather than names, so destroying the older of two same-named registrations
    // leaves the newer one in place.
    if (it->id == id_) {
      r.entries.erase(it);
      break;
    }
  }
}

}  // namespace delegates
}  // namespace tflite
