// Fuzz target for the backslash unescapers: arbitrary text unescaped in
// place, into a string and strictly (stopping at the first bad escape); the
// result is never longer than the text and the strict form never holds a
// NUL. Backslash escaping then unescaping gives the text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "strings/charmap.h"
#include "strings/escaping.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t terminated_length = std::strlen(text.c_str());

  // In place on an exact-size buffer, so that a read or write past the
  // terminator is caught.
  {
    std::vector<char> buffer(text.c_str(),
                             text.c_str() + terminated_length + 1);
    std::vector<std::string> errors;
    const int written =
        strings::UnescapeCEscapeSequences(buffer.data(), buffer.data(), &errors);
    Check(written >= 0 && static_cast<size_t>(written) <= terminated_length);
    Check(buffer[written] == '\0');
  }
  {
    std::string dest;
    std::vector<std::string> errors;
    const int written = strings::UnescapeCEscapeString(text, &dest, &errors);
    Check(static_cast<size_t>(written) == dest.size() &&
          dest.size() <= terminated_length);
  }
  {
    std::string dest, error;
    if (strings::CUnescapeForNullTerminatedString(text, &dest, &error)) {
      Check(dest.size() <= text.size());
      Check(dest.find('\0') == std::string::npos || text.find('\0') != std::string::npos);
    } else {
      Check(!error.empty());
    }
  }

  if (size > 0) {
    // With the backslash among the escaped characters, escaping then
    // unescaping gives the text back, and no member is left unescaped.
    const char pair[] = {static_cast<char>(data[0]), '\\'};
    const ztl::Charmap chars(absl::string_view(pair, 2));
    std::string escaped, unescaped;
    strings::BackslashEscape(text, chars, &escaped);
    strings::BackslashUnescape(escaped, chars, &unescaped);
    Check(unescaped == text);
    Check(strings::BackslashUnescapedFind(escaped, chars) == std::string::npos);
    const size_t found = strings::BackslashUnescapedFind(text, chars);
    Check(found == std::string::npos || found < text.size());
    // A single character, the backslash not escaped.
    escaped.clear();
    unescaped.clear();
    strings::BackslashEscape(text, data[0], &escaped);
    strings::BackslashUnescape(escaped, data[0], &unescaped);
    if (text.find('\\') == std::string::npos) Check(unescaped == text);
    const size_t single = strings::BackslashUnescapedFind(text, data[0]);
    Check(single == std::string::npos || single < text.size());
  }
  return 0;
}
