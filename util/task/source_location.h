#ifndef UTIL_TASK_SOURCE_LOCATION_H_
#define UTIL_TASK_SOURCE_LOCATION_H_

#include <cstdint>

namespace util {

// A file name (a string that lives for the whole process) and a line.
// `SourceLocation::current()` as a default argument captures the caller's
// position.
class SourceLocation {
 public:
  constexpr SourceLocation() = default;
  constexpr SourceLocation(std::uint32_t line, const char* file_name)
      : line_(line), file_name_(file_name) {}

  static constexpr SourceLocation current(
      std::uint32_t line = __builtin_LINE(),
      const char* file_name = __builtin_FILE()) {
    return SourceLocation(line, file_name);
  }

  constexpr std::uint32_t line() const { return line_; }
  constexpr const char* file_name() const { return file_name_; }

 private:
  std::uint32_t line_ = 0;
  const char* file_name_ = "";
};

}  // namespace util

// The position of the macro's use.
#define UTIL_LOC ::util::SourceLocation(__LINE__, __FILE__)

#endif  // UTIL_TASK_SOURCE_LOCATION_H_
