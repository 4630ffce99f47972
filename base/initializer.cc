/*
 * Keeps a table of named functions for each type name and runs them at most once each,
 * dependencies first. The constructors fill the tables; RunInitializers and Require then open a
 * run, walk the dependencies depth first and call the functions. One mutex guards the tables but
 * is released around each function call, so a function may itself register, require or query.
 * Registration after a type's first run is logged and still takes effect. Entries are never
 * removed, so a registered object must outlive later runs of its type.
 */
#include "base/initializer.h"

#include <pthread.h>

#include <map>

#include "absl/base/const_init.h"
#include "absl/synchronization/mutex.h"
#include "base/cycle_timer.h"
#include "base/logging.h"
#include "base/logging_glue.h"

namespace {

struct InitializerData {
  ZandroInitializer* initializer_obj = nullptr;
  std::set<std::string> dependencies;
  // Kept apart from the pointer because a DependencyRegisterer can store the address of a global
  // whose constructor has not run yet.
  bool initializer_obj_constructed = false;
};

// Guards every table below.
ABSL_CONST_INIT absl::Mutex table_lock(absl::kConstInit);
std::set<std::string>* module_running = nullptr;

}  // namespace

class ZandroInitializer::TypeData {
 public:
  explicit TypeData(const std::string& type) : type_(type) {}

  static TypeData* Get(const std::string& type) {
    // Created on first use and never freed, so registration from constructors of globals works in
    // whatever order they run.
    static auto* table = new std::map<std::string, TypeData*>;
    TypeData*& data = (*table)[type];
    if (data == nullptr) data = new TypeData(type);
    return data;
  }

  InitializerData* GetInitializerData(const std::string& name,
                                      ZandroInitializer* init) {
    if (some_executed_) {
      LOG(ERROR) << "Registering initializer '" << name
                 << "' too late: some initializers of type '" << type_
                 << "' have executed";
    }
    // Creates an empty entry for a new name. std::map keeps the address valid when other names are
    // inserted later.
    InitializerData* idata = &initializer_by_name_[name];
    if (init != nullptr) {
      if (idata->initializer_obj != nullptr) {
        // The same object may arrive twice, through a dependency declaration and through its own
        // constructor; only a different object under this name is fatal.
        CHECK(idata->initializer_obj == init)
            << "There is more than one initializer with name '" << name << "'";
      } else {
        idata->initializer_obj = init;
      }
    }
    return idata;
  }

  void RunAll() {
    BeginRun();
    // Functions run unlocked and may add names during this walk. The map's iterators survive that,
    // but a new name is reached in this pass only if it sorts after the current one.
    for (auto& entry : initializer_by_name_) {
      if (entry.second.initializer_obj != nullptr) {
        RunIfNecessary(entry.second.initializer_obj);
      } else {
        RunIfNecessary(entry.first);
      }
    }
    EndRun();
  }

  void RunOne(ZandroInitializer* init) {
    BeginRun();
    if (current_ != nullptr) {
      VLOG(4) << "Requiring     " << type_ << ":" << init->name_ << " from "
              << type_ << ":" << current_->name_;
    } else {
      VLOG(4) << "Requiring     " << type_ << ":" << init->name_;
    }
    RunIfNecessary(init);
    EndRun();
  }

 private:
  void BeginRun() ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock) {
    const pthread_t self = pthread_self();
    table_lock.Await(absl::Condition(
        +[](TypeData* t) {
          return t->active_runs_ == 0 ||
                 pthread_equal(t->running_thread_, pthread_self());
        },
        this));
    // Only the outermost run records its thread. A function that calls Require on its own type
    // raises the count from 1 to 2, and the thread stays recorded until the count is back at 0.
    if (active_runs_ == 0) running_thread_ = self;
    ++active_runs_;
  }
  void EndRun() { --active_runs_; }

  // An entry named only by a dependency declaration, never constructed.
  void RunIfNecessary(const std::string& name) {
    // The flag is set only after the pointer is stored, so an entry with a null pointer ends the
    // process here instead of being skipped.
    auto it = initializer_by_name_.find(name);
    CHECK(it != initializer_by_name_.end() &&
          it->second.initializer_obj_constructed)
        << ": Wow! We've managed to attempt to run initializer '" << name
        << "' of type " << type_
        << " before it has been registered via its global ZandroInitializer "
           "object constructor execution.";
  }

  void RunIfNecessary(ZandroInitializer* init) {
    // The mark stays set while the dependencies and the function run, so meeting it again means
    // the initialiser is waiting for itself.
    CHECK(!init->is_active_) << ": Cycle involving initializer '" << init->name_
                             << "'of type " << type_;
    const std::string name = init->name_;
    auto it = initializer_by_name_.find(name);
    CHECK(it != initializer_by_name_.end() &&
          it->second.initializer_obj_constructed)
        << ": Wow! We've managed to attempt to run initializer '" << name
        << "' of type " << type_
        << " before it has been registered via its global ZandroInitializer "
           "object constructor execution.";
    if (init->done_) return;
    VLOG(4) << "Initializing  " << type_ << ":" << name;
    init->is_active_ = true;
    WallTimer timer;
    timer.Start();
    ZandroInitializer* previous = current_;
    current_ = init;
    some_executed_ = true;
    // Copied because a dependency's function runs unlocked and may declare more dependencies for
    // this name; those do not join this pass.
    const std::set<std::string> dependencies = it->second.dependencies;
    for (const std::string& dependency : dependencies) {
      VLOG(4) << "Dependency on " << type_ << ":" << dependency << " from "
              << type_ << ":" << name;
      auto dep_init = initializer_by_name_.find(dependency);
      CHECK(dep_init != initializer_by_name_.end());
      if (dep_init->second.initializer_obj == nullptr) {
        RunIfNecessary(dependency);
      } else {
        RunIfNecessary(dep_init->second.initializer_obj);
      }
    }
    const bool module = type_ == "module";
    // Listed only once its dependencies have finished, so two names appear together only when a
    // running function starts another module.
    if (module) {
      if (module_running == nullptr) module_running = new std::set<std::string>;
      module_running->insert(name);
    }
    // The mutex is not reentrant and the function may call back into the registry. The caller's
    // MutexLock expects to own it on return, hence the Lock afterwards.
    table_lock.Unlock();
    init->function_();
    table_lock.Lock();
    if (module) module_running->erase(name);
    current_ = previous;
    init->done_ = true;
    init->is_active_ = false;
    const int64_t ms = timer.GetInMs();
    if (ms > 100 && base_logging::FlagsParsed()) {
      LOG(INFO) << "Finished      " << type_ << ":" << name << " in " << ms
                << " ms";
    } else {
      VLOG(4) << "Finished      " << type_ << ":" << name << " in " << ms
              << " ms";
    }
  }

  friend class ZandroInitializer;

  const std::string type_;
  std::map<std::string, InitializerData> initializer_by_name_;
  ZandroInitializer* current_ = nullptr;
  bool some_executed_ = false;
  int active_runs_ = 0;
  pthread_t running_thread_{};
};

ZandroInitializer::ZandroInitializer(const char* type, const char* name,
                                     Function function)
    : type_(type), name_(name), function_(function) {
  absl::MutexLock lock(&table_lock);
  InitializerData* idata = TypeData::Get(type_)->GetInitializerData(name_, this);
  CHECK(!idata->initializer_obj_constructed)
      << ": Multiple occurrences of initializer '" << name_ << "'";
  idata->initializer_obj_constructed = true;
}

ZandroInitializer::DependencyRegisterer::DependencyRegisterer(
    const char* type, const char* name, ZandroInitializer* initializer,
    const Dependency& dependency) {
  absl::MutexLock lock(&table_lock);
  TypeData* data = TypeData::Get(type);
  InitializerData* idata = data->GetInitializerData(name, initializer);
  if (!idata->dependencies.insert(dependency.name).second) {
    LOG(ERROR) << "Repeated dependency declaration to run '" << dependency.name
               << "' before '" << name << "'";
  }
  // Makes an entry for the dependency even when its object is null; the lookup in RunIfNecessary
  // relies on finding one.
  data->GetInitializerData(dependency.name, dependency.initializer);
}

void ZandroInitializer::RunInitializers(const char* type) {
  absl::MutexLock lock(&table_lock);
  TypeData::Get(type)->RunAll();
}

void ZandroInitializer::Require() {
  absl::MutexLock lock(&table_lock);
  TypeData::Get(type_)->RunOne(this);
}

void ZandroInitializerGetModuleRunning(std::set<std::string>* running) {
  absl::MutexLock lock(&table_lock);
  running->clear();
  if (module_running != nullptr) *running = *module_running;
}
