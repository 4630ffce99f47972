// Byte-indexed state tables over UTF-8 text and the routine that runs them.
//
// Reading byte b in the state whose row starts at r gives the entry
// state_table[r + b]: below 240 the next state (its row starts at
// start_state_offset + (state << row_shift)), from 240 on an exit code that
// stops the machine. Rows below boundary_region_size (counted from the start
// state) are between characters.

#ifndef UTIL_UTF8_INTERNAL_UTF8STATETABLE_H_
#define UTIL_UTF8_INTERNAL_UTF8STATETABLE_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

class OffsetMap;

// Exit codes of 8-bit tables.
enum {
  kExitOutputFull = 239,  // conversion: destination too small
  kExitBadStructure = 240,  // ill-formed, or the input ends inside a character
  kExitDone,              // everything consumed
  kExitRefused,           // the table refuses the character just read
  kExitSwap1,
  kExitSwap2,
  kExitSwap3,
  kExitSwap2To1,
  kExitSwap3To1,
  kExitSwap3To2,
  kExitRemap,
  kExitRemapWide,
  kExitSwap1Start,
  kExitKanaMark,
  kExitDoAgain,  // 253: hand back to the fast path and go on
};

struct UTF8StateMachineObj {
  uint32_t start_state_offset;
  uint32_t boundary_region_size;
  uint32_t table_size;
  uint32_t max_growth;
  uint32_t row_shift;
  uint32_t entry_bytes;
  // Four copies of the lowest byte the word-at-a-time skip accepts.
  uint32_t fast_low;
  // Four copies of the amount that sets bit 7 of a byte at or above the
  // skip's upper limit (0x80 minus this amount).
  uint32_t fast_high_add;
  const uint8_t* state_table;
  const void* remap_base;
  const uint8_t* remap_string;
  // 256 flags: nonzero for bytes the fast path cannot skip.
  const uint8_t* fast_table;
};

// The same with 16-bit entries.
struct UTF8StateMachineObj_2 {
  uint32_t start_state_offset;
  uint32_t boundary_region_size;
  uint32_t table_size;
  uint32_t max_growth;
  uint32_t row_shift;
  uint32_t entry_bytes;
  uint32_t fast_low;
  uint32_t fast_high_add;
  const uint16_t* state_table;
  const void* remap_base;
  const uint8_t* remap_string;
  const uint8_t* fast_table;
};

// Structural validity: every code point but the surrogates, shortest form.
extern const UTF8StateMachineObj utf8acceptnonsurrogates_obj;
// Interchange validity: no controls but TAB, LF, FF and CR, no DEL, no C1
// controls, no surrogates or noncharacters.
extern const UTF8StateMachineObj utf8acceptinterchange_obj;

// Stop at the first character that the matching width conversion changes.
extern const UTF8StateMachineObj utf8scannotfw_obj;
extern const UTF8StateMachineObj utf8scannotfw_an_obj;
extern const UTF8StateMachineObj utf8scannothwk_obj;

// Conversion tables (row_shift 6; Unicode 12.1 case data).
extern const UTF8StateMachineObj utf8cvtfolded_obj;       // full case folding
extern const UTF8StateMachineObj utf8cvtlower_obj;        // simple lowercase
extern const UTF8StateMachineObj utf8cvtlowerorig_obj;    // + fullwidth alnum
extern const UTF8StateMachineObj utf8cvtlowerorigja_obj;  // + halfwidth kana
extern const UTF8StateMachineObj utf8cvtupper_obj;        // simple uppercase
extern const UTF8StateMachineObj utf8cvttitle_obj;        // simple titlecase
extern const UTF8StateMachineObj utf8cvtfw_obj;           // fullwidth to ASCII
extern const UTF8StateMachineObj utf8cvtfw_an_obj;        // fullwidth alnum
extern const UTF8StateMachineObj utf8cvthwk_obj;          // katakana to halfwidth

// Runs `st` over `str`. Returns kExitDone with every byte consumed, or the
// exit code that stopped it with *bytes_consumed at the start of the
// character that stopped it. Never returns kExitDoAgain.
int UTF8GenericScan(const UTF8StateMachineObj* st, absl::string_view str,
                    int* bytes_consumed);
// Skips ASCII first, then UTF8GenericScan over the rest.
int UTF8GenericScanFastAscii(const UTF8StateMachineObj* st,
                             absl::string_view str, int* bytes_consumed);

// Leading bytes of `str` that are structurally valid UTF-8.
int UTF8SpnStructurallyValid(absl::string_view str);
int UTF8SpnStructurallyValidCharStar(const char* str, int len);

// Copies `src` to `dst` (which may be or overlap it) replacing every byte
// that begins an invalid sequence by `replace_char`. Returns dst.
char* UTF8CoerceToStructurallyValid(absl::string_view src, char* dst,
                                    char replace_char);

// ---- Conversion ----
//
// The replacing machine copies src to dst byte by byte and lets the exits of
// a conversion table patch the bytes of the character just copied. Counts:
// source bytes consumed, destination bytes filled, characters changed.
// Length changes are recorded into `offsets` when it is given. A destination
// shorter than the source is refused at once (kExitOutputFull, nothing
// consumed); a growing replacement that would leave no room for the rest of
// the source at one byte per byte stops with kExitOutputFull before the
// character.

// One pass; may return kExitDoAgain inside ASCII runs.
int UTF8GenericReplaceInternal(const UTF8StateMachineObj* st, const char* src,
                               int src_len, char* dst, int dst_len,
                               bool is_plain_text, int* bytes_consumed,
                               int* bytes_filled, int* chars_changed,
                               OffsetMap* offsets);
// Passes until the machine stops with something else than kExitDoAgain.
int UTF8GenericReplace(const UTF8StateMachineObj* st, absl::string_view src,
                       char* dst, int dst_len, bool is_plain_text,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, OffsetMap* offsets);

// Case folding, with ASCII runs lowered by a fast routine.
int UTF8ToFoldedReplace(absl::string_view src, char* dst, int dst_len,
                        int* bytes_consumed, int* bytes_filled,
                        int* chars_changed);
// Lowering with utf8cvtlower_obj (use_new_tables), else
// utf8cvtlowerorigja_obj (ja_hack) or utf8cvtlowerorig_obj.
int UTF8ToLowerReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, bool use_new_tables, bool ja_hack,
                       OffsetMap* offsets);
// One pass each (callers loop on kExitDoAgain).
int UTF8ToUpperReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed);
int UTF8ToTitleReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed);
// Lowers src (with utf8cvtlowerorigja_obj) into *out; returns the number of
// characters changed.
int UTF8ToLowerShort(const char* src, int len, std::string* out);

// Trims *s to whole characters: incomplete characters at the end and
// continuation bytes at the start go.
void UTF8TrimToChars(absl::string_view* s);

// ---- 16-bit tables ----
//
// Entries with bit 15 set are exit codes 0x7F10 + the 8-bit code; the
// functions return the 8-bit code. Replacement bytes come from companion
// entries (low byte, or high then low byte).
int UTF8GenericReplaceTwoByte(const UTF8StateMachineObj_2* st,
                              absl::string_view src, char* dst, int dst_len,
                              bool is_plain_text, int* bytes_consumed,
                              int* bytes_filled, int* chars_changed,
                              OffsetMap* offsets);
// Walks whole characters and stops at the first whose final entry is
// nonzero: kExitDone with the bytes before it (all when none is found), or
// kExitBadStructure at a bad lead byte or a character cut off by the end.
int UTF8GenericScanTwoByte(const UTF8StateMachineObj_2* st,
                           absl::string_view str, int* bytes_consumed);

// ---- Property tables ----
//
// Tables whose last entry read for a character is a property byte. The
// forms with a length consume the character (one byte and 0 for a bad or
// cut-off one); the "Has" forms read a NUL-terminated text and tell whether
// the property is nonzero.
uint8_t UTF8GenericProperty(const UTF8StateMachineObj* st, const uint8_t** src,
                            int* len);
bool UTF8HasGenericProperty(const UTF8StateMachineObj& st, const char* src);
uint8_t UTF8GenericPropertyBigOneByte(const UTF8StateMachineObj* st,
                                      const uint8_t** src, int* len);
bool UTF8HasGenericPropertyBigOneByte(const UTF8StateMachineObj& st,
                                      const char* src);
uint8_t UTF8GenericPropertyTwoByte(const UTF8StateMachineObj_2* st,
                                   const uint8_t** src, int* len);
bool UTF8HasGenericPropertyTwoByte(const UTF8StateMachineObj_2& st,
                                   const char* src);

#endif  // UTIL_UTF8_INTERNAL_UTF8STATETABLE_H_
