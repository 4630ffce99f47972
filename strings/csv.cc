/*
 * Writes columns as one delimited line and reads such lines back, along with small key-value
 * texts. The joining functions quote what the splitter would otherwise trim or cut, so with a
 * comma delimiter a non-empty list of columns without NUL bytes survives a round trip. Splitting
 * works inside the caller's buffer: it writes NULs to end the columns and hands out pointers, and
 * the string version runs it on a private copy. SplitStringIntoKeyValuePairs cuts the line into
 * pieces and leaves each to SplitStringIntoKeyValues.
 */
#include "strings/csv.h"

#include <cstring>

#include "absl/strings/ascii.h"
#include "absl/strings/str_split.h"
#include "base/logging.h"

namespace strings {

namespace {
bool IsSpace(char c) { return absl::ascii_isspace(static_cast<unsigned char>(c)); }
}  // namespace

void JoinCSVLineWithDelimiter(const std::vector<std::string>& cols, char delim,
                              std::string* output) {
  CHECK(output) << "output";
  CHECK(output->empty()) << "output->empty()";
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i > 0) output->push_back(delim);
    // A column counts up to its first NUL byte.
    const absl::string_view col(cols[i].c_str());
    const bool quote = col.find(delim) != absl::string_view::npos ||
                       col.find('"') != absl::string_view::npos ||
                       (!col.empty() && (IsSpace(col.front()) || IsSpace(col.back())));
    if (!quote) {
      output->append(col.data(), col.size());
      continue;
    }
    output->push_back('"');
    for (char c : col) {
      if (c == '"') output->push_back('"');
      output->push_back(c);
    }
    output->push_back('"');
  }
}

void JoinCSVLine(const std::vector<std::string>& cols, std::string* output) {
  JoinCSVLineWithDelimiter(cols, ',', output);
}

std::string JoinCSVLine(const std::vector<std::string>& cols) {
  std::string out;
  JoinCSVLine(cols, &out);
  return out;
}

void SplitCSVLineWithDelimiter(char* line, char delim, std::vector<char*>* cols) {
  char* p = line;
  // One column per pass. White space is skipped only up to the delimiter, so a tab delimiter is
  // not swallowed as padding and empty columns between two tabs survive.
  for (;;) {
    while (*p != '\0' && *p != delim && IsSpace(*p)) ++p;
    char* start = p;
    char* next;
    if (delim == ',' && *p == '"') {
      // Copy the quoted text towards the column start, undoubling quotes.
      char* w = p;
      // r starts past the opening quote and w on it, so w stays behind r and writing never reaches
      // unread text. For "b,""c" the column becomes b,"c; without a closing quote it runs to the
      // end of the line.
      char* r = p + 1;
      while (*r != '\0') {
        if (*r == '"') {
          if (r[1] == '"') {
            *w++ = '"';
            r += 2;
            continue;
          }
          ++r;
          break;
        }
        *w++ = *r++;
      }
      next = std::strchr(r, ',');  // text between the quote and it is dropped
      *w = '\0';
    } else {
      // A NUL delimiter never splits: the line ends at its first NUL, and
      // strchr would find the terminator itself.
      next = delim == '\0' ? nullptr : std::strchr(p, delim);
      char* end = next != nullptr ? next : p + std::strlen(p);
      while (end > start && end[-1] != delim && IsSpace(end[-1])) --end;
      *end = '\0';
    }
    cols->push_back(start);
    if (next == nullptr) return;
    p = next + 1;
    // A delimiter at the end of the line opens one more, empty column: "a," gives a and an empty
    // string.
    if (*p == '\0') {
      cols->push_back(p);
      return;
    }
  }
}

void SplitCSVLine(char* line, std::vector<char*>* cols) {
  SplitCSVLineWithDelimiter(line, ',', cols);
}

void SplitCSVLineWithDelimiterForStrings(const std::string& line, char delim,
                                         std::vector<std::string>* cols) {
  // The splitter writes NULs into its input, and the pointers stay valid only while this copy
  // lives, hence the copying into cols below.
  std::string copy = line;  // c_str() adds the terminator
  std::vector<char*> pointers;
  SplitCSVLineWithDelimiter(&copy[0], delim, &pointers);
  for (char* col : pointers) cols->emplace_back(col);
}

bool SplitStringIntoKeyValues(const std::string& line,
                              const std::string& key_value_delimiters,
                              const std::string& value_value_delimiters,
                              std::string* key, std::vector<std::string>* values) {
  key->clear();
  values->clear();
  const size_t pos = line.find_first_of(key_value_delimiters);
  if (pos == std::string::npos) {
    VLOG(1) << "cannot parse key from line: " << line;
    return false;
  }
  *key = line.substr(0, pos);
  // A run of delimiters counts as one: with "= " as delimiters, the value of "k= one" starts at
  // the o. When no value follows, key stays set although the result is false.
  const size_t value_start = line.find_first_not_of(key_value_delimiters, pos + 1);
  if (value_start == std::string::npos) {
    VLOG(1) << "cannot parse value from line: " << line;
    return false;
  }
  const absl::string_view value_text = absl::string_view(line).substr(value_start);
  if (value_value_delimiters.empty()) {
    values->emplace_back(value_text);
  } else {
    for (absl::string_view v : absl::StrSplit(value_text,
                                              absl::ByAnyChar(value_value_delimiters),
                                              absl::SkipEmpty())) {
      values->emplace_back(v);
    }
    if (values->empty()) {
      VLOG(1) << "cannot parse value from line: " << line;
      return false;
    }
  }
  return true;
}

bool SplitStringIntoKeyValuePairs(
    const std::string& line, const std::string& key_value_delimiters,
    const std::string& pair_delimiters,
    std::vector<std::pair<std::string, std::string>>* pairs) {
  pairs->clear();
  std::vector<std::string> pieces;
  if (pair_delimiters.empty()) {
    pieces.push_back(line);
  } else {
    pieces = absl::StrSplit(line, absl::ByAnyChar(pair_delimiters), absl::SkipEmpty());
  }
  bool all_read = true;
  for (const std::string& piece : pieces) {
    std::string key;
    std::vector<std::string> values;
    if (!SplitStringIntoKeyValues(piece, key_value_delimiters, "", &key, &values)) {
      all_read = false;
    }
    // A piece that fails still takes a place: "bad" without a delimiter adds two empty strings,
    // and "k=" adds k with an empty value.
    pairs->emplace_back(key, values.empty() ? std::string() : values[0]);
  }
  return all_read;
}

bool DictionaryParse(absl::string_view text,
                     std::vector<std::pair<std::string, std::string>>* items) {
  for (absl::string_view piece : absl::StrSplit(text, ',', absl::SkipEmpty())) {
    // Empty parts are kept here, so "b:" has two parts and an empty value, while "a:1:2" has three
    // and fails; items added before the failure stay.
    std::vector<absl::string_view> parts = absl::StrSplit(piece, ':');
    if (parts.size() != 2) return false;
    items->emplace_back(std::string(parts[0]), std::string(parts[1]));
  }
  return true;
}

}  // namespace strings
