// Settings of the worker threads of a thread pool.

#ifndef FRAMEWORK_DEPS_THREAD_OPTIONS_H_
#define FRAMEWORK_DEPS_THREAD_OPTIONS_H_

#include <set>
#include <string>

namespace plenthar {

class ThreadOptions {
 public:
  ThreadOptions() = default;

  // Validated by the executor factory; worker threads are created with the
  // platform's default attributes.
  ThreadOptions& set_stack_size(int value) {
    stack_size_ = value;
    return *this;
  }
  // Nice increment each worker applies to itself when non-zero.
  ThreadOptions& set_nice_priority_level(int value) {
    nice_priority_level_ = value;
    return *this;
  }
  // Cores the workers may run on; empty means no restriction. Only cores 0
  // to 31 can be named.
  ThreadOptions& set_cpu_set(const std::set<int>& value) {
    cpu_set_ = value;
    return *this;
  }
  ThreadOptions& set_name_prefix(const std::string& value) {
    name_prefix_ = value;
    return *this;
  }

  int stack_size() const { return stack_size_; }
  int nice_priority_level() const { return nice_priority_level_; }
  const std::set<int>& cpu_set() const { return cpu_set_; }
  const std::string& name_prefix() const { return name_prefix_; }

 private:
  int stack_size_ = 0;
  int nice_priority_level_ = 0;
  std::set<int> cpu_set_;
  std::string name_prefix_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_DEPS_THREAD_OPTIONS_H_
