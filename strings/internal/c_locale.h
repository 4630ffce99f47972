#ifndef STRINGS_INTERNAL_C_LOCALE_H_
#define STRINGS_INTERNAL_C_LOCALE_H_

#include <locale.h>

namespace strings {
namespace internal {

// The "C" locale, made once and never freed.
locale_t CLocale();

// Makes the calling thread format and parse numbers in the "C" locale while
// in scope, whatever LC_NUMERIC the process set (printf's and strtod's
// decimal point follow it otherwise). Thread-local: other threads are not
// affected.
class ScopedCLocale {
 public:
  ScopedCLocale() : previous_(uselocale(CLocale())) {}
  ~ScopedCLocale() { uselocale(previous_); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace internal
}  // namespace strings

#endif  // STRINGS_INTERNAL_C_LOCALE_H_
