/*
 * Keeps a status and raw storage for a T in one object and lets the status alone decide whether
 * that storage holds a live value. StatusOrData constructs, destroys and switches between the two
 * states; StatusOr derives from it privately and adds the conversions from values, statuses and
 * builders, and the accessors. A status given by a caller passes through EnsureNotOk(), which
 * turns OK into INTERNAL, so the destructor and the accessors can rely on ok() to mean that a T
 * exists. The accessors test ok() before they touch the value.
 */
#ifndef UTIL_TASK_STATUSOR_H_
#define UTIL_TASK_STATUSOR_H_

// util::StatusOr<T>: a value of T, or the error that stands in its place.
// Its status is never OK without a value. Fetching the value of an error ends
// the process with "Attempting to fetch value instead of handling error "
// and the status text; no exception is ever thrown.

#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "absl/base/attributes.h"
#include "absl/status/status.h"
#include "util/task/status_builder.h"

namespace util {

template <typename T>
class StatusOr;

namespace internal_statusor {

class Helper {
 public:
  // An OK status given where an error is expected: logged at DFATAL and
  // replaced by INTERNAL.
  static void HandleInvalidStatusCtorArg(absl::Status* status);
  ABSL_ATTRIBUTE_NORETURN static void Crash(const absl::Status& status);
};

// Used by value(), while operator* uses Helper::Crash(); both log the same text. Being noreturn,
// it lets the accessors go on to data_ without an else branch.
ABSL_ATTRIBUTE_NORETURN void ThrowBadStatusOrAccess(const absl::Status& status);

inline constexpr char kOkStatusCtorText[] =
    "An OK status is not a valid constructor argument to StatusOr<T>";

// True when T can itself be made from a StatusOr<U>. The unwrapping constructors of StatusOr are
// then switched off, so the argument is kept whole: a StatusOr<StatusOr<int>> built from a
// StatusOr<int> holding an error is OK and contains that error, instead of becoming an error
// itself.
template <typename T, typename U>
using IsConstructibleFromStatusOr =
    std::integral_constant<bool,
                           std::is_constructible<T, StatusOr<U>&>::value ||
                               std::is_constructible<T, const StatusOr<U>&>::value ||
                               std::is_constructible<T, StatusOr<U>&&>::value ||
                               std::is_convertible<StatusOr<U>&, T>::value ||
                               std::is_convertible<const StatusOr<U>&, T>::value ||
                               std::is_convertible<StatusOr<U>&&, T>::value>;

// Holds the status and, exactly when it is OK, the value.
template <typename T>
class StatusOrData {
 public:
  // Starts as an error, so data_ stays unconstructed and the destructor leaves it alone.
  StatusOrData() : status_(absl::StatusCode::kUnknown, "") {}
  ~StatusOrData() { Clear(); }

  StatusOrData(const StatusOrData& other) : status_(other.status_) {
    if (other.ok()) MakeValue(other.data_);
  }
  // Copies the status instead of moving it, so that other stays OK and still destroys its
  // moved-from value. The noexcept follows T, which lets std::vector move its elements when it
  // grows.
  StatusOrData(StatusOrData&& other) noexcept(
      std::is_nothrow_move_constructible<T>::value)
      : status_(other.status_) {
    if (other.ok()) MakeValue(std::move(other.data_));
  }
  StatusOrData& operator=(const StatusOrData& other) {
    if (this == &other) return *this;
    if (other.ok()) {
      Assign(other.data_);
    } else {
      AssignStatus(other.status_);
    }
    return *this;
  }
  StatusOrData& operator=(StatusOrData&& other) {
    // Without this check a self-move would run data_ = std::move(data_), which can empty a T such
    // as std::vector.
    if (this == &other) return *this;
    if (other.ok()) {
      Assign(std::move(other.data_));
    } else {
      AssignStatus(other.status_);
    }
    return *this;
  }

  // status_ is left to its default, which is OK and so matches the value made here.
  template <typename... Args>
  explicit StatusOrData(std::in_place_t, Args&&... args) {
    MakeValue(std::forward<Args>(args)...);
  }
  explicit StatusOrData(absl::Status status) : status_(std::move(status)) {
    EnsureNotOk();
  }

  // Assigns to a live value, but constructs one when there is only raw storage, since T's
  // operator= needs an existing object. The status turns OK after the construction: if T's
  // constructor throws, the old error is still in place and no destructor runs on the storage.
  template <typename U>
  void Assign(U&& value) {
    if (ok()) {
      data_ = std::forward<U>(value);
    } else {
      MakeValue(std::forward<U>(value));
      status_ = absl::OkStatus();
    }
  }
  // The status comes by value, so an argument that refers to this object's own status_ has been
  // copied before status_ is overwritten.
  void AssignStatus(absl::Status status) {
    Clear();
    status_ = std::move(status);
    EnsureNotOk();
  }
  // Destroys the old value and builds a new one, so unlike Assign() it needs no assignment
  // operator in T.
  template <typename... Args>
  void Emplace(Args&&... args) {
    Clear();
    MakeValue(std::forward<Args>(args)...);
    status_ = absl::OkStatus();
  }

  bool ok() const { return status_.ok(); }

 protected:
  absl::Status status_;
  // The anonymous union keeps the compiler from constructing or destroying data_ by itself;
  // MakeValue() and Clear() do both by hand.
  union {
    T data_;
  };

 private:
  // Leaves status_ as it was, so after clearing a value ok() is still true with no T behind it. A
  // caller must put in a new status or value before anything else looks at this object.
  void Clear() {
    if (ok()) data_.~T();
  }
  template <typename... Args>
  void MakeValue(Args&&... args) {
    ::new (static_cast<void*>(&data_)) T(std::forward<Args>(args)...);
  }
  // An OK status that arrives without a value would make the destructor run ~T() on raw storage.
  // Where DFATAL does not end the process, the object carries on as an INTERNAL error.
  void EnsureNotOk() {
    if (ABSL_PREDICT_FALSE(status_.ok())) {
      Helper::HandleInvalidStatusCtorArg(&status_);
    }
  }
};

}  // namespace internal_statusor

template <typename T>
class StatusOr : private internal_statusor::StatusOrData<T> {
  using Base = internal_statusor::StatusOrData<T>;

 public:
  using value_type = T;

  // UNKNOWN with an empty message.
  StatusOr() = default;
  // The base's copy code is instantiated only when used, so a move-only T such as std::unique_ptr
  // works as long as nobody copies the StatusOr.
  StatusOr(const StatusOr&) = default;
  StatusOr(StatusOr&&) = default;
  StatusOr& operator=(const StatusOr&) = default;
  StatusOr& operator=(StatusOr&&) = default;

  // From a status or a builder: that error. An OK status is a programming
  // error and gives INTERNAL.
  StatusOr(const absl::Status& status) : Base(status) {}  // NOLINT
  StatusOr(absl::Status&& status) : Base(std::move(status)) {}  // NOLINT
  StatusOr(const StatusBuilder& builder)  // NOLINT
      : Base(static_cast<absl::Status>(builder)) {}
  StatusOr(StatusBuilder&& builder)  // NOLINT
      : Base(static_cast<absl::Status>(std::move(builder))) {}

  // From a value.
  StatusOr(const T& value) : Base(std::in_place, value) {}  // NOLINT
  StatusOr(T&& value) : Base(std::in_place, std::move(value)) {}  // NOLINT
  // Takes values that convert implicitly to T, such as a string literal for std::string. A T with
  // an explicit constructor needs the std::in_place form: an int does not become a
  // std::vector<int> here. The excluded types have constructors of their own, which this greedy
  // template would otherwise win over for non-const lvalues.
  template <typename U = T,
            typename std::enable_if<
                std::is_constructible<T, U&&>::value &&
                    std::is_convertible<U&&, T>::value &&
                    !std::is_same<std::decay_t<U>, T>::value &&
                    !std::is_same<std::decay_t<U>, StatusOr<T>>::value &&
                    !std::is_same<std::decay_t<U>, absl::Status>::value &&
                    !std::is_same<std::decay_t<U>, StatusBuilder>::value &&
                    !std::is_same<std::decay_t<U>, std::in_place_t>::value,
                int>::type = 0>
  StatusOr(U&& value)  // NOLINT
      : Base(std::in_place, std::forward<U>(value)) {}
  template <typename... Args>
  explicit StatusOr(std::in_place_t, Args&&... args)
      : Base(std::in_place, std::forward<Args>(args)...) {}

  // From a StatusOr of a convertible type.
  template <typename U,
            typename std::enable_if<
                !std::is_same<T, U>::value &&
                    std::is_constructible<T, const U&>::value &&
                    !internal_statusor::IsConstructibleFromStatusOr<T, U>::value,
                int>::type = 0>
  StatusOr(const StatusOr<U>& other)  // NOLINT
      : Base(other.ok() ? Base(std::in_place, *other) : Base(other.status())) {}
  template <typename U,
            typename std::enable_if<
                !std::is_same<T, U>::value &&
                    std::is_constructible<T, U&&>::value &&
                    !internal_statusor::IsConstructibleFromStatusOr<T, U>::value,
                int>::type = 0>
  StatusOr(StatusOr<U>&& other)  // NOLINT
      : Base(other.ok() ? Base(std::in_place, *std::move(other))
                        : Base(other.status())) {}

  StatusOr& operator=(const absl::Status& status) {
    this->AssignStatus(status);
    return *this;
  }
  StatusOr& operator=(absl::Status&& status) {
    this->AssignStatus(std::move(status));
    return *this;
  }
  StatusOr& operator=(StatusBuilder&& builder) {
    this->AssignStatus(static_cast<absl::Status>(std::move(builder)));
    return *this;
  }
  // Handles T itself as well, unlike the converting constructor. Statuses and builders are
  // excluded so that they set the error even when T could be made from them.
  template <typename U = T,
            typename std::enable_if<
                std::is_constructible<T, U&&>::value &&
                    std::is_assignable<T&, U&&>::value &&
                    !std::is_same<std::decay_t<U>, StatusOr<T>>::value &&
                    !std::is_same<std::decay_t<U>, absl::Status>::value &&
                    !std::is_same<std::decay_t<U>, StatusBuilder>::value,
                int>::type = 0>
  StatusOr& operator=(U&& value) {
    this->Assign(std::forward<U>(value));
    return *this;
  }

  template <typename... Args>
  T& emplace(Args&&... args) {
    this->Emplace(std::forward<Args>(args)...);
    return this->data_;
  }

  ABSL_MUST_USE_RESULT bool ok() const { return this->status_.ok(); }
  const absl::Status& status() const& { return this->status_; }
  // An OK status_ is not moved from, because that could leave it not OK and the destructor would
  // then skip the live value.
  absl::Status status() && {
    return ok() ? absl::OkStatus() : std::move(this->status_);
  }

  const T& value() const& {
    if (!ok()) internal_statusor::ThrowBadStatusOrAccess(this->status_);
    return this->data_;
  }
  T& value() & {
    if (!ok()) internal_statusor::ThrowBadStatusOrAccess(this->status_);
    return this->data_;
  }
  const T&& value() const&& {
    if (!ok()) internal_statusor::ThrowBadStatusOrAccess(this->status_);
    return std::move(this->data_);
  }
  // Returns a reference into this object and moves nothing itself; the value is taken when the
  // caller constructs or assigns from it. The object stays OK with a moved-from value, and the
  // reference must not outlive it.
  T&& value() && {
    if (!ok()) internal_statusor::ThrowBadStatusOrAccess(this->status_);
    return std::move(this->data_);
  }

  // Checked like value(), so dereferencing an error ends the process in release builds too.
  const T& operator*() const& {
    if (!ok()) internal_statusor::Helper::Crash(this->status_);
    return this->data_;
  }
  T& operator*() & {
    if (!ok()) internal_statusor::Helper::Crash(this->status_);
    return this->data_;
  }
  const T&& operator*() const&& {
    if (!ok()) internal_statusor::Helper::Crash(this->status_);
    return std::move(this->data_);
  }
  T&& operator*() && {
    if (!ok()) internal_statusor::Helper::Crash(this->status_);
    return std::move(this->data_);
  }
  // Goes through operator*, and so through its check.
  const T* operator->() const { return &**this; }
  T* operator->() { return &**this; }

  // The default is converted to T only for an error, though the caller's argument expression is
  // evaluated either way.
  template <typename U>
  T value_or(U&& default_value) const& {
    if (ok()) return this->data_;
    return static_cast<T>(std::forward<U>(default_value));
  }
  template <typename U>
  T value_or(U&& default_value) && {
    if (ok()) return std::move(this->data_);
    return static_cast<T>(std::forward<U>(default_value));
  }

  // Ignores the value or error explicitly.
  void IgnoreError() const {}
};

}  // namespace util

#endif  // UTIL_TASK_STATUSOR_H_
