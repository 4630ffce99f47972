/*
 * Keeps the value in a heap string that the first set creates and clear deletes; copying from an
 * empty string also drops the storage, even if the source holds some.
 */
#include "strings/lazy_string.h"

namespace strings {

void LazyString::CopyFrom(const LazyString& other) {
  if (this == &other) return;
  if (other.empty()) {
    clear();
  } else {
    set(*other.value_);
  }
}

void LazyString::set(absl::string_view v) {
  if (value_ == nullptr) value_ = new std::string;
  value_->assign(v.data(), v.size());
}

void LazyString::clear() {
  delete value_;
  value_ = nullptr;
}

const std::string& LazyString::EmptyString() {
  // Created once, thread-safely, and never destroyed.
  static const std::string* const empty = new std::string;
  return *empty;
}

}  // namespace strings
