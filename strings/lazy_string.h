// LazyString: a string that allocates nothing until it first gets a value.
// OStringStream: an output stream appending to a caller's string.

#ifndef STRINGS_LAZY_STRING_H_
#define STRINGS_LAZY_STRING_H_

#include <ostream>
#include <streambuf>
#include <string>

#include "absl/strings/string_view.h"

namespace strings {

class LazyString {
 public:
  LazyString() = default;
  LazyString(const LazyString& other) { CopyFrom(other); }
  LazyString& operator=(const LazyString& other) {
    CopyFrom(other);
    return *this;
  }
  ~LazyString() { delete value_; }

  void CopyFrom(const LazyString& other);
  void set(absl::string_view v);
  // Back to the state without storage.
  void clear();
  bool empty() const { return value_ == nullptr || value_->empty(); }
  // The value; a shared empty string while there is none.
  const std::string& get() const { return value_ != nullptr ? *value_ : EmptyString(); }
  bool Equals(const LazyString& other) const { return get() == other.get(); }
  // Whether storage is held.
  bool has_storage() const { return value_ != nullptr; }

  // One process-wide empty string, never freed.
  static const std::string& EmptyString();

 private:
  std::string* value_ = nullptr;
};

// Everything written appends to the target string.
class OStringStream : public std::ostream {
 public:
  explicit OStringStream(std::string* target) : std::ostream(&buffer_), buffer_(target) {}

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::string* target) : target_(target) {}

   protected:
    int_type overflow(int_type c) override {
      if (!traits_type::eq_int_type(c, traits_type::eof())) {
        target_->push_back(traits_type::to_char_type(c));
      }
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      target_->append(s, static_cast<size_t>(n));
      return n;
    }

   private:
    std::string* target_;
  };
  Buffer buffer_;
};

}  // namespace strings

#endif  // STRINGS_LAZY_STRING_H_
