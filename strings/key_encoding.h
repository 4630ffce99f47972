// Numbers as fixed-length big-endian byte strings whose unsigned
// lexicographic order is the numeric order, and back.

#ifndef STRINGS_KEY_ENCODING_H_
#define STRINGS_KEY_ENCODING_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

namespace strings {

void KeyFromUint32(uint32_t value, std::string* key);
void KeyFromUint64(uint64_t value, std::string* key);

// Negative numbers before positive ones; -0.0 and +0.0 share one key, which
// reads back as +0.0.
void KeyFromFloat(float value, std::string* key);
void KeyFromDouble(double value, std::string* key);
std::string FloatToKey(float value);
std::string DoubleToKey(double value);
// A key shorter than 4 (8) bytes is logged as an error and gives NaN.
float KeyToFloat(absl::string_view key);
double KeyToDouble(absl::string_view key);

// Signed integers, ascending.
void OrderedStringFromInt32(int32_t value, std::string* out);
void OrderedStringFromInt64(int64_t value, std::string* out);
std::string Int32ToOrderedString(int32_t value);
std::string Int64ToOrderedString(int64_t value);
// A key of another length than 4 (8) bytes is logged as an error and gives
// 0; the checked forms return false for it.
int32_t OrderedStringToInt32(absl::string_view key);
int64_t OrderedStringToInt64(absl::string_view key);
bool OrderedStringToInt32(absl::string_view key, int32_t* value);
bool OrderedStringToInt64(absl::string_view key, int64_t* value);

// Signed integers, descending.
void ReverseOrderedStringFromInt32(int32_t value, std::string* out);
void ReverseOrderedStringFromInt64(int64_t value, std::string* out);
std::string Int32ToReverseOrderedString(int32_t value);
std::string Int64ToReverseOrderedString(int64_t value);
int32_t ReverseOrderedStringToInt32(absl::string_view key);
int64_t ReverseOrderedStringToInt64(absl::string_view key);
bool ReverseOrderedStringToInt32(absl::string_view key, int32_t* value);
bool ReverseOrderedStringToInt64(absl::string_view key, int64_t* value);

}  // namespace strings

#endif  // STRINGS_KEY_ENCODING_H_
