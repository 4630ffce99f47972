#ifndef BASE_CALLBACK_H_
#define BASE_CALLBACK_H_

// Legacy callback objects: Callback1 (one argument) and Callback2 (two),
// invoked through their virtual Run. A permanent callback may run any number
// of times and is deleted by its owner.
//
//   void Store(std::vector<Packet>* out, const Packet& p) { out->push_back(p); }
//   Callback1<const Packet&>* cb = NewPermanentCallback(&Store, &packets);
//   cb->Run(packet);
//   delete cb;

#include <utility>

#include "base/context.h"

// A callable object without arguments or result. Every closure carries an
// empty execution context, built with it and destroyed with it.
class Closure {
 public:
  virtual ~Closure() = default;
  // True when the closure may run more than once.
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual void Run() = 0;

 protected:
  Closure() = default;

 private:
  virtual void UnusedKeyMethod();

  base::Context context_{0};
};

struct CallbackUtils_ {
  // Fatal: a single-use callback called `name` was run a second time.
  [[noreturn]] static void FailIsRepeatable(const char* name);
};

// Does nothing; usable as an empty callback.
void DoNothing();

template <typename Arg1>
class Callback1 {
 public:
  virtual ~Callback1() = default;
  // True when the callback may run more than once.
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual void Run(Arg1 arg1) = 0;

 protected:
  Callback1() = default;

 private:
  // Empty: building it allocates nothing and touches no per-thread state.
  base::Context context_{0};
};

template <typename Arg1, typename Arg2>
class Callback2 {
 public:
  virtual ~Callback2() = default;
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual void Run(Arg1 arg1, Arg2 arg2) = 0;

 protected:
  Callback2() = default;

 private:
  base::Context context_{0};
};

namespace base {
namespace internal {

template <typename Bound, typename Arg1>
class PermanentFunctionCallback1 : public Callback1<Arg1> {
 public:
  using Function = void (*)(Bound, Arg1);
  PermanentFunctionCallback1(Function function, Bound bound)
      : function_(function), bound_(std::move(bound)) {}
  bool IsRepeatable() const override { return true; }
  void Run(Arg1 arg1) override { function_(bound_, std::forward<Arg1>(arg1)); }

 private:
  Function function_;
  Bound bound_;
};

template <typename Bound, typename Arg1, typename Arg2>
class PermanentFunctionCallback2 : public Callback2<Arg1, Arg2> {
 public:
  using Function = void (*)(Bound, Arg1, Arg2);
  PermanentFunctionCallback2(Function function, Bound bound)
      : function_(function), bound_(std::move(bound)) {}
  bool IsRepeatable() const override { return true; }
  void Run(Arg1 arg1, Arg2 arg2) override {
    function_(bound_, std::forward<Arg1>(arg1), std::forward<Arg2>(arg2));
  }

 private:
  Function function_;
  Bound bound_;
};

}  // namespace internal
}  // namespace base

// A permanent callback that calls function(first_argument, argument) on every
// Run(argument). The caller owns it.
template <typename Bound, typename Arg1, typename Value>
Callback1<Arg1>* NewPermanentCallback(void (*function)(Bound, Arg1),
                                      Value first_argument) {
  return new base::internal::PermanentFunctionCallback1<Bound, Arg1>(
      function, Bound(std::move(first_argument)));
}

template <typename Bound, typename Arg1, typename Arg2, typename Value>
Callback2<Arg1, Arg2>* NewPermanentCallback(void (*function)(Bound, Arg1, Arg2),
                                            Value first_argument) {
  return new base::internal::PermanentFunctionCallback2<Bound, Arg1, Arg2>(
      function, Bound(std::move(first_argument)));
}

#endif  // BASE_CALLBACK_H_
