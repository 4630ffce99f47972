// Comma-separated lines and simple key-value texts.

#ifndef STRINGS_CSV_H_
#define STRINGS_CSV_H_

#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"

namespace strings {

// Joins columns with `delim`; a column holding the delimiter or a double
// quote, or beginning or ending with white space, is written between double
// quotes with its quotes doubled. `output` must be given and empty.
void JoinCSVLineWithDelimiter(const std::vector<std::string>& cols, char delim,
                              std::string* output);
void JoinCSVLine(const std::vector<std::string>& cols, std::string* output);
std::string JoinCSVLine(const std::vector<std::string>& cols);

// Splits a NUL-terminated line in place, appending a pointer per column.
// Quoted columns are recognised only with a comma delimiter.
void SplitCSVLineWithDelimiter(char* line, char delim, std::vector<char*>* cols);
void SplitCSVLine(char* line, std::vector<char*>* cols);
void SplitCSVLineWithDelimiterForStrings(const std::string& line, char delim,
                                         std::vector<std::string>* cols);

// "key<kv>value1<vv>value2": the key before the first key-value delimiter,
// the values after the delimiters (split at any value-value delimiter when
// there are some). False when there is no key or no value.
bool SplitStringIntoKeyValues(const std::string& line,
                              const std::string& key_value_delimiters,
                              const std::string& value_value_delimiters,
                              std::string* key, std::vector<std::string>* values);
// Pairs separated by any of `pair_delimiters`; every piece is appended, the
// result is true when every piece was read.
bool SplitStringIntoKeyValuePairs(
    const std::string& line, const std::string& key_value_delimiters,
    const std::string& pair_delimiters,
    std::vector<std::pair<std::string, std::string>>* pairs);
// "a:1,b:2": pieces at "," (empty ones skipped), each exactly "key:value".
bool DictionaryParse(absl::string_view text,
                     std::vector<std::pair<std::string, std::string>>* items);

}  // namespace strings

#endif  // STRINGS_CSV_H_
