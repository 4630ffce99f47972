/*
 * Creates counters by name on first request, keeps them owned by a set and hands out raw pointers
 * for callers to increment. The set's mutex guards the name map and each counter's own mutex
 * guards its value, so incrementing through a pointer does not lock the set. Listing takes the
 * set's mutex first and then one counter's at a time.
 */
#include "framework/counter_factory.h"

#include <utility>
#include <vector>

#include "base/logging.h"

namespace plenthar {
namespace {

class BasicCounter : public Counter {
 public:
  void Increment() override {
    absl::MutexLock lock(&mu_);
    ++value_;
  }

  void IncrementBy(int amount) override {
    absl::MutexLock lock(&mu_);
    value_ += static_cast<int64_t>(amount);
  }

  int64_t Get() override {
    absl::ReaderMutexLock lock(&mu_);
    return value_;
  }

 private:
  absl::Mutex mu_;
  int64_t value_ ABSL_GUARDED_BY(mu_) = 0;
};

}  // namespace

CounterSet::~CounterSet() { PublishCounters(); }

Counter* CounterSet::Get(const std::string& name) {
  absl::ReaderMutexLock lock(&mu_);
  auto it = counters_.find(name);
  return it == counters_.end() ? nullptr : it->second.get();
}

std::map<std::string, int64_t> CounterSet::GetCountersValues() {
  absl::ReaderMutexLock lock(&mu_);
  std::map<std::string, int64_t> values;
  // Holding the set's mutex keeps counters from being added or removed, but not from being
  // incremented, so the values need not belong to one moment.
  for (const auto& entry : counters_) {
    values[entry.first] = entry.second->Get();
  }
  return values;
}

void CounterSet::PrintCounters() {
  absl::ReaderMutexLock lock(&mu_);
  if (counters_.empty()) return;
  LOG(INFO) << "Ostrevin Counters:";
  for (const auto& entry : counters_) {
    LOG(INFO) << entry.first << ": " << entry.second->Get();
  }
}

void CounterSet::PublishCounters() {
  std::map<std::string, std::unique_ptr<Counter>> counters;
  {
    absl::WriterMutexLock lock(&mu_);
    counters.swap(counters_);
  }
  // The counters die here, outside the set's mutex.
}

Counter* BasicCounterFactory::GetCounter(const std::string& name) {
  return GetCounterSet()->Emplace<BasicCounter>(name);
}

}  // namespace plenthar
