// Counter: a named 64-bit tally that calculators increment while a graph
// runs. Counters are made and owned by a CounterFactory (counter_factory.h).

#ifndef FRAMEWORK_COUNTER_H_
#define FRAMEWORK_COUNTER_H_

#include <cstdint>

namespace plenthar {

class Counter {
 public:
  Counter() = default;
  virtual ~Counter() = default;
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  virtual void Increment() = 0;
  // Negative amounts decrease the value.
  virtual void IncrementBy(int amount) = 0;
  virtual int64_t Get() = 0;
};

}  // namespace plenthar

#endif  // FRAMEWORK_COUNTER_H_
