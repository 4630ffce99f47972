// Records how a text conversion changed lengths (unchanged stretches and
// replacements) and maps byte offsets between source and destination, in
// both directions; maps compose and serialise to a compact byte string
// beginning "OffEdits1".

#ifndef UTIL_UTF8_INTERNAL_OFFSETMAP_H_
#define UTIL_UTF8_INTERNAL_OFFSETMAP_H_

#include <string>

#include <unicode/edits.h>

#include "absl/strings/string_view.h"

class OffsetMap {
 public:
  OffsetMap();
  // Rebuilds a map from its serialised form. A text that does not begin
  // with "OffEdits1" is logged as an error and gives an empty map; a text
  // that ends early gives the records read so far.
  explicit OffsetMap(absl::string_view serialized_offset_map);
  OffsetMap(const OffsetMap& other);
  OffsetMap& operator=(const OffsetMap& other);

  // The checked form of the serialised constructor: false (and an empty
  // *map) when the text does not begin with "OffEdits1".
  static bool FromSerialized(absl::string_view serialized_offset_map,
                             OffsetMap* map);

  void Copy(int n);
  void Replace(int old_length, int new_length);
  void Delete(int n) { Replace(n, 0); }
  void Insert(int n) { Replace(0, n); }
  void Clear();
  // Appends every edit of `other`.
  void AppendAll(const OffsetMap& other);

  int MapForward(int source_offset);
  int MapBack(int destination_offset);
  // The lookups moved back to a character start of the text they point into.
  int MapForwardAligned(int source_offset, const char* source_text,
                        const char* destination_text);
  int MapBackAligned(int destination_offset, const char* source_text,
                     const char* destination_text);

  // h = f followed by g (f maps X to Y, g maps Y to Z). False when the two
  // do not chain.
  static bool ComposeOffsetMap(OffsetMap* g, OffsetMap* f, OffsetMap* h);

  std::string Serialize() const;
  // "{Offsetmap icu::Edits: =3 -1 =2}".
  std::string DebugString() const;

 private:
  bool Parse(absl::string_view serialized);
  icu::Edits::Iterator* Iterator();

  icu::Edits edits_;
  icu::Edits::Iterator iterator_;
  bool iterator_current_ = false;
};

#endif  // UTIL_UTF8_INTERNAL_OFFSETMAP_H_
