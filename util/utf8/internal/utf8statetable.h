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

#include "absl/strings/string_view.h"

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

#endif  // UTIL_UTF8_INTERNAL_UTF8STATETABLE_H_
