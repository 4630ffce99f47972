// Fuzz target for the CSV and key-value readers: arbitrary text split with
// every delimiter kind, and columns joined then split back to themselves.
//
// Input layout: byte 0 the delimiter, then the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_split.h"
#include "strings/csv.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char delim = static_cast<char>(data[0]);
  const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::string> cols;
  strings::SplitCSVLineWithDelimiterForStrings(line, delim, &cols);
  Check(!cols.empty());
  // The in-place split on an exact-size buffer, so that a read past the
  // terminator is caught.
  {
    std::vector<char> buffer(line.c_str(), line.c_str() + line.size() + 1);
    std::vector<char*> pointers;
    strings::SplitCSVLine(buffer.data(), &pointers);
    for (char* p : pointers) {
      Check(p >= buffer.data() && p < buffer.data() + buffer.size());
    }
  }

  // Columns without NUL bytes, joined with commas, split back to themselves.
  std::vector<std::string> pieces =
      absl::StrSplit(line, absl::ByAnyChar(std::string("\0\n", 2)));
  std::string joined;
  strings::JoinCSVLine(pieces, &joined);
  std::vector<std::string> again;
  strings::SplitCSVLineWithDelimiterForStrings(joined, ',', &again);
  Check(again == pieces);

  std::string key;
  std::vector<std::string> values;
  const std::string delims(1, delim);
  strings::SplitStringIntoKeyValues(line, delims, ",;", &key, &values);
  strings::SplitStringIntoKeyValues(line, delims, "", &key, &values);
  std::vector<std::pair<std::string, std::string>> pairs;
  strings::SplitStringIntoKeyValuePairs(line, delims, ",", &pairs);
  std::vector<std::pair<std::string, std::string>> items;
  strings::DictionaryParse(line, &items);
  return 0;
}
