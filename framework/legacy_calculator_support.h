// The context or contract that the current thread is working on, for code
// that is not handed it: calculators of the legacy interface and the
// expectation functions of older node classes.

#ifndef FRAMEWORK_LEGACY_CALCULATOR_SUPPORT_H_
#define FRAMEWORK_LEGACY_CALCULATOR_SUPPORT_H_

namespace plenthar {

class CalculatorContext;
class CalculatorContract;

class LegacyCalculatorSupport {
 public:
  // Installs a pointer as the thread's current T for the object's lifetime;
  // the previous value comes back when it ends, so scopes nest.
  // T is CalculatorContext or CalculatorContract.
  template <typename T>
  class Scoped {
   public:
    explicit Scoped(T* object) : saved_(current_) { current_ = object; }
    ~Scoped() { current_ = saved_; }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    // The thread's current T, or null.
    static T* current() { return current_; }

   private:
    T* const saved_;
    static thread_local T* current_;
  };
};

template <typename T>
thread_local T* LegacyCalculatorSupport::Scoped<T>::current_ = nullptr;

}  // namespace plenthar

#endif  // FRAMEWORK_LEGACY_CALCULATOR_SUPPORT_H_
