// Named initialisation functions registered by static objects, grouped by a
// type name, with dependencies between initialisers of one type. Running a
// type runs each registered initialiser once, after the ones it depends on.
// Process initialisation runs the type "module".
//
//   REGISTER_MODULE_INITIALIZER(my_tables, { BuildTables(); });
//   REGISTER_MODULE_INITIALIZER_SEQUENCE(cpuid, my_tables);  // cpuid first
#ifndef BASE_INITIALIZER_H_
#define BASE_INITIALIZER_H_

#include <set>
#include <string>

class ZandroInitializer {
 public:
  using Function = void (*)();

  struct Dependency {
    Dependency(const char* n, ZandroInitializer* i) : name(n), initializer(i) {}
    std::string name;
    ZandroInitializer* initializer;
  };

  // Records that `dependency` runs before `name`.
  class DependencyRegisterer {
   public:
    DependencyRegisterer(const char* type, const char* name,
                         ZandroInitializer* initializer,
                         const Dependency& dependency);
  };

  // A second object with the same type and name is fatal.
  ZandroInitializer(const char* type, const char* name, Function function);
  ZandroInitializer(const ZandroInitializer&) = delete;
  ZandroInitializer& operator=(const ZandroInitializer&) = delete;

  // Runs every initialiser of `type` that has not run; nothing for an
  // unknown type.
  static void RunInitializers(const char* type);
  // Runs this initialiser (after its dependencies) unless it ran.
  void Require();

  const std::string& type() const { return type_; }
  const std::string& name() const { return name_; }
  bool done() const { return done_; }

  class TypeData;

 private:
  friend class TypeData;

  std::string type_;
  std::string name_;
  Function function_;
  bool done_ = false;
  bool is_active_ = false;
};

// The names of the "module" initialisers running now.
void ZandroInitializerGetModuleRunning(std::set<std::string>* running);

#define OW_INITIALIZER_CONCAT_(a, b) a##b
#define OW_INITIALIZER_CONCAT(a, b) OW_INITIALIZER_CONCAT_(a, b)

// Registers initialiser `name` of type "module" with the statement `body`.
#define REGISTER_MODULE_INITIALIZER(name, body)                        \
  namespace {                                                          \
  void zandro_init_module_##name() { body; }                           \
  }                                                                    \
  ZandroInitializer zandro_initializer_module_##name(                  \
      "module", #name, &zandro_init_module_##name)

// `name1` runs before `name2` (both "module" initialisers).
#define REGISTER_MODULE_INITIALIZER_SEQUENCE(name1, name2)                   \
  extern ZandroInitializer zandro_initializer_module_##name1;                \
  extern ZandroInitializer zandro_initializer_module_##name2;                \
  static ZandroInitializer::DependencyRegisterer OW_INITIALIZER_CONCAT(      \
      zandro_initializer_dependency_, __LINE__)(                             \
      "module", #name2, &zandro_initializer_module_##name2,                  \
      ZandroInitializer::Dependency(#name1, &zandro_initializer_module_##name1))

#endif  // BASE_INITIALIZER_H_
