#ifndef STRINGS_INTERNAL_COMMA_LOCALE_TESTING_H_
#define STRINGS_INTERNAL_COMMA_LOCALE_TESTING_H_

// Test support: a locale whose decimal point is a comma, to show that number
// text and number parsing ignore LC_NUMERIC.

#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

namespace strings {
namespace testing {

// German numbers ("0,5"), compiled once with localedef into a temporary
// directory (package "locales"). Null when that fails.
inline locale_t CommaDecimalLocale() {
  static const locale_t locale = [] {
    char dir[] = "/tmp/comma_locale_XXXXXX";
    if (mkdtemp(dir) == nullptr) return locale_t{};
    const std::string command = std::string("localedef -i de_DE -f UTF-8 ") +
                                dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    // localedef warns (exit status 1) about harmless details of the sources.
    if (std::system(command.c_str()) < 0) return locale_t{};
    setenv("LOCPATH", dir, 1);
    return newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  }();
  return locale;
}

// Switches the calling thread to CommaDecimalLocale() while in scope.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale() : previous_(uselocale(CommaDecimalLocale())) {}
  ~ScopedCommaLocale() { uselocale(previous_); }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace testing
}  // namespace strings

#endif  // STRINGS_INTERNAL_COMMA_LOCALE_TESTING_H_
