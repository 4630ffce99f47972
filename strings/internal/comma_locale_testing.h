#ifndef STRINGS_INTERNAL_COMMA_LOCALE_TESTING_H_
#define STRINGS_INTERNAL_COMMA_LOCALE_TESTING_H_

// Test support: a locale whose decimal point is a comma, to show that number
// text and number parsing ignore LC_NUMERIC.

#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace strings {
namespace testing {

// German numbers ("0,5"), compiled once with localedef into a temporary
// directory (package "locales"). Null when that fails.
//
// LOCPATH points at the directory only while the locale is loaded: left set,
// it would hide the system's locale archive from the rest of the process.
// The loaded locale keeps its own copy of the data, so the directory goes
// once it is read.
inline locale_t CommaDecimalLocale() {
  static const locale_t locale = [] {
    char dir[] = "/tmp/comma_locale_XXXXXX";
    if (mkdtemp(dir) == nullptr) return locale_t{};
    const std::string command = std::string("localedef -i de_DE -f UTF-8 ") +
                                dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    // localedef warns (exit status 1) about harmless details of the sources.
    locale_t loaded{};
    if (std::system(command.c_str()) >= 0) {
      const char* old_path = getenv("LOCPATH");
      const std::string saved = old_path == nullptr ? "" : old_path;
      setenv("LOCPATH", dir, 1);
      loaded = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
      if (old_path == nullptr) {
        unsetenv("LOCPATH");
      } else {
        setenv("LOCPATH", saved.c_str(), 1);
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return loaded;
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
