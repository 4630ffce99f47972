// Fuzz target for the UTF-8 scanners: arbitrary bytes scanned for
// structural and interchange validity, coerced, trimmed, decoded rune by
// rune and case-converted; the spans agree with each other and coerced
// text is valid. The serialised offset map reader gets the same bytes,
// with its "OffEdits1" prefix added.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "base/logging.h"
#include "util/utf8/internal/offsetmap.h"
#include "util/utf8/internal/rune.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/internal/utf8statetable.h"

namespace {

// Names the line of a failed check: the properties here are many.
void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}

}  // namespace

#define Check(condition) CheckAt(condition, __LINE__)

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FLAGS_minloglevel = google::GLOG_FATAL;  // conversions log invalid input
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const int len = static_cast<int>(size);
  const char* const p = bytes.get();
  const absl::string_view text(p, size);

  const int structural = UniLib::SpanStructurallyValid(p, len);
  Check(structural >= 0 && structural <= len);
  Check(UniLib::IsStructurallyValid(p, len) == (structural == len));
  Check(UTF8SpnStructurallyValid(text) == structural);
  const int interchange = UniLib::SpanInterchangeValid(p, len);
  Check(interchange >= 0 && interchange <= structural);
  const int ascii = UniLib::SpanInterchangeValid7BitAscii(p, len);
  Check(ascii >= 0 && ascii <= interchange);
  UniLib::IsUTF8ValidCodepoint(text);
  UniLib::IsValidLatin1(p, len);

  // Every state machine that scans stops inside the text.
  for (const UTF8StateMachineObj* st :
       {&utf8acceptnonsurrogates_obj, &utf8acceptinterchange_obj,
        &utf8scannotfw_obj, &utf8scannotfw_an_obj, &utf8scannothwk_obj}) {
    int consumed = -1;
    const int exit = UTF8GenericScan(st, text, &consumed);
    Check(consumed >= 0 && consumed <= len);
    Check(exit != kExitDone || consumed == len);
    // Skipping ASCII first changes nothing for a table that takes all ASCII.
    int fast_consumed = -1;
    const int fast_exit = UTF8GenericScanFastAscii(st, text, &fast_consumed);
    Check(fast_consumed >= 0 && fast_consumed <= len);
    if (st == &utf8acceptnonsurrogates_obj) {
      Check(fast_exit == exit && fast_consumed == consumed);
    }
  }

  // Coerced text is valid and as long as the input.
  const std::string structural_text =
      UniLib::CoerceToStructurallyValid(p, len, ' ');
  Check(structural_text.size() == size &&
        UniLib::IsStructurallyValid(structural_text));
  const std::string interchange_text =
      UniLib::CoerceToInterchangeValid(text, ' ');
  Check(UniLib::IsInterchangeValid(interchange_text));

  absl::string_view trimmed = text;
  UTF8TrimToChars(&trimmed);
  Check(trimmed.data() >= p && trimmed.data() + trimmed.size() <= p + size);

  // Rune by rune, the lengths add up to the text.
  for (int at = 0; at < len;) {
    Rune r;
    const int n = charntorune(&r, p + at, len - at);
    Check(n >= 0 && n <= len - at && n <= UTFmax);
    if (n == 0) break;
    char again[UTFmax];
    Check(runetochar(again, &r) == runelen(r));
    at += n;
  }
  {
    const std::string terminated(text);
    utflen(terminated.c_str());
    utfnlen(terminated.c_str(), len);
  }

  UniLib::ToLower(text);
  UniLib::ToUpper(text);
  UniLib::ToTitle(text);
  UniLib::ToFolded(text);
  OffsetMap offsets;
  UniLib::ToLowerHack(text, true, &offsets);
  UniLib::FullwidthToHalfwidth(text, false);
  UniLib::UTF8EscapeString(text);
  // The buffer forms with too little room.
  {
    const int room = len / 2;
    std::unique_ptr<char[]> dst(new char[room > 0 ? room : 1]);
    int consumed = -1, filled = -1;
    UniLib::ToLower(p, len, dst.get(), room, &consumed, &filled, nullptr);
    Check(consumed >= 0 && consumed <= len && filled >= 0 && filled <= room);
    UniLib::UTF8EscapeString(p, len, dst.get(), room, &consumed, &filled);
    Check(consumed >= 0 && consumed <= len && filled >= 0 && filled <= room);
  }

  // A serialised offset map, mapped both ways.
  OffsetMap map(std::string("OffEdits1") + std::string(text));
  for (int offset : {0, 1, len}) {
    map.MapForward(offset);
    map.MapBack(offset);
  }
  OffsetMap reread(map.Serialize());
  Check(reread.Serialize() == map.Serialize());
  return 0;
}
