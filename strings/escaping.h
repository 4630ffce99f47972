// Backslash escape sequences: the string-literal unescapers, and adding or
// removing single backslashes in front of chosen characters.

#ifndef STRINGS_ESCAPING_H_
#define STRINGS_ESCAPING_H_

#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "strings/charmap.h"

namespace strings {

// Unescapes the NUL-terminated `source` into `dest` (which may be `source`
// itself: the result is never longer) and writes a terminating NUL; returns
// the number of bytes written before it. Understood after a backslash:
// n r t v a b f \ ' " ?, 1 to 3 octal digits, x and any number of hex digits,
// u and 4 hex digits, U and 8 hex digits (as UTF-8). A bad escape is reported
// and skipped; the pass goes on. Reports go to `errors` when it is given,
// otherwise to the log at error severity.
int UnescapeCEscapeSequences(const char* source, char* dest,
                             std::vector<std::string>* errors);
int UnescapeCEscapeSequences(const char* source, char* dest);

// The same for `src` (read up to its first NUL) into `*dest`, which is cut to
// the returned length. `dest` must not be null.
int UnescapeCEscapeString(const std::string& src, std::string* dest,
                          std::vector<std::string>* errors);
int UnescapeCEscapeString(const std::string& src, std::string* dest);
std::string UnescapeCEscapeString(const std::string& src);

// Unescapes like the above but stops at the first bad escape (false, with a
// message in `*error`), and keeps every escape of the value 0 as it is
// written, so that the result never holds a NUL byte.
bool CUnescapeForNullTerminatedString(absl::string_view src, std::string* dest,
                                      std::string* error);

namespace strings_internal {
// Writes `c` as UTF-8 (1 to 4 bytes, no range check) and returns the count.
int EncodeUTF8Char(char* out, char32_t c);
}  // namespace strings_internal

// Appends `src` to `dest` with a backslash before every `c` (or member of
// `chars`). A backslash is escaped only when it is `c` or a member.
void BackslashEscape(absl::string_view src, unsigned char c, std::string* dest);
void BackslashEscape(absl::string_view src, const ztl::Charmap& chars,
                     std::string* dest);

// Appends `src` to `dest`, turning a backslash followed by `c` (or a member)
// into that character; any other backslash stays with what follows it.
void BackslashUnescape(absl::string_view src, unsigned char c,
                       std::string* dest);
void BackslashUnescape(absl::string_view src, const ztl::Charmap& chars,
                       std::string* dest);

// The position of the first `c` (or member) in `src` that no backslash
// escapes, or npos. When the backslash is itself a member, a backslash that
// escapes nothing is found.
size_t BackslashUnescapedFind(absl::string_view src, unsigned char c);
size_t BackslashUnescapedFind(absl::string_view src, const ztl::Charmap& chars);

}  // namespace strings

#endif  // STRINGS_ESCAPING_H_
