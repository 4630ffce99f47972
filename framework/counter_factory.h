// Counter factories and the set that owns their counters. A graph owns one
// BasicCounterFactory and hands it to its nodes at the start of each run; a
// node's counters are named "<node name>-<short name>".

#ifndef FRAMEWORK_COUNTER_FACTORY_H_
#define FRAMEWORK_COUNTER_FACTORY_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "absl/synchronization/mutex.h"
#include "framework/counter.h"

namespace plenthar {

// Counters by name, in name order.
class CounterSet {
 public:
  CounterSet() = default;
  // Destroys every counter (PublishCounters).
  ~CounterSet();
  CounterSet(const CounterSet&) = delete;
  CounterSet& operator=(const CounterSet&) = delete;

  // The counter of that name, a new CounterType made from `args` when there
  // is none yet. The same name always yields the same counter.
  template <typename CounterType, typename... Args>
  Counter* Emplace(const std::string& name, Args&&... args) {
    absl::WriterMutexLock lock(&mu_);
    std::unique_ptr<Counter>& slot = counters_[name];
    if (slot == nullptr) {
      slot = std::make_unique<CounterType>(std::forward<Args>(args)...);
    }
    return slot.get();
  }

  // The counter of that name, or null.
  Counter* Get(const std::string& name);

  // Every counter's current value by name.
  std::map<std::string, int64_t> GetCountersValues();

  // Logs "Ostrevin Counters:" and then "<name>: <value>" per counter in name
  // order; nothing for an empty set.
  void PrintCounters();

  // Empties the set and destroys its counters; pointers handed out before
  // are dangling afterwards.
  void PublishCounters();

 private:
  absl::Mutex mu_;
  std::map<std::string, std::unique_ptr<Counter>> counters_
      ABSL_GUARDED_BY(mu_);
};

class CounterFactory {
 public:
  CounterFactory() = default;
  virtual ~CounterFactory() = default;
  CounterFactory(const CounterFactory&) = delete;
  CounterFactory& operator=(const CounterFactory&) = delete;

  // The counter of that name, made on first request.
  virtual Counter* GetCounter(const std::string& name) = 0;

  CounterSet* GetCounterSet() { return &counter_set_; }

 private:
  CounterSet counter_set_;
};

// Makes mutex-guarded counters starting at 0.
class BasicCounterFactory : public CounterFactory {
 public:
  ~BasicCounterFactory() override = default;
  Counter* GetCounter(const std::string& name) override;
};

}  // namespace plenthar

#endif  // FRAMEWORK_COUNTER_FACTORY_H_
