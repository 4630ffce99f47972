// Writes the generated tables of the UTF-8 utilities as one C++ source file:
// the rune classification and case tables (Unicode 6.1, from ICU's character
// data limited by character age) and the byte-indexed state tables of the
// UTF-8 automaton. Run at build time:
//
//   gen_utf8_tables <output.cc>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <unicode/uversion.h>

#include <array>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Character data limited to one Unicode version.

// Whether `c` is assigned in Unicode 6.1.
bool InUnicode61(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  if (age[0] == 0 && age[1] == 0) return false;  // unassigned
  return age[0] < 6 || (age[0] == 6 && age[1] <= 1);
}

// A simple case mapping as Unicode 6.1 had it: none when either side is
// younger.
UChar32 Map61(UChar32 c, UChar32 (*map)(UChar32)) {
  if (!InUnicode61(c)) return c;
  const UChar32 m = map(c);
  return InUnicode61(m) ? m : c;
}

// ---------------------------------------------------------------------------
// Output helpers.

std::string out;

void Emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Emit(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  out += buf;
}

void EmitRuneArray(const std::string& name, const std::vector<int32_t>& values,
                   int width) {
  Emit("extern const Rune %s[] = {", name.c_str());
  for (size_t i = 0; i < values.size(); ++i) {
    if (i % (width * 4) == 0) Emit("\n   ");
    Emit(" %d,", values[i]);
  }
  if (values.empty()) Emit(" 0");
  Emit("\n};\nextern const int %s_size = %zu;\n\n", name.c_str(),
       values.size() / width);
}

// ---------------------------------------------------------------------------
// Rune tables.

// Splits a set of code points into ranges (runs of two or more), alternating
// runs (every other code point, three or more) and singles.
void EmitClassTables(const std::string& base, const std::set<UChar32>& set,
                     bool ranges, bool alternating, bool singles) {
  std::vector<int32_t> r, p, s;
  std::vector<UChar32> points(set.begin(), set.end());
  size_t i = 0;
  while (i < points.size()) {
    const UChar32 c = points[i];
    size_t j = i;
    while (j + 1 < points.size() && points[j + 1] == points[j] + 1) ++j;
    if (j > i || !alternating) {
      if (j > i || !singles) {
        r.push_back(c);
        r.push_back(points[j]);
      } else {
        s.push_back(c);
      }
      i = j + 1;
      continue;
    }
    // Every other code point, as long as the one between is absent.
    size_t k = i;
    while (k + 1 < points.size() && points[k + 1] == points[k] + 2 &&
           (k + 2 >= points.size() || points[k + 2] != points[k + 1] + 1)) {
      ++k;
    }
    if (k >= i + 2) {
      p.push_back(c);
      p.push_back(points[k]);
      i = k + 1;
    } else {
      s.push_back(c);
      ++i;
    }
  }
  if (ranges) EmitRuneArray(base + "r", r, 2);
  if (alternating) EmitRuneArray(base + "p", p, 2);
  if (singles) EmitRuneArray(base + "s", s, 1);
}

constexpr int32_t kBias = 1048576;

// Splits a case mapping into range triples (runs with one delta), alternating
// triples (every other code point with one delta) and single pairs.
void EmitCaseTables(const std::string& base, UChar32 (*map)(UChar32)) {
  std::vector<std::pair<UChar32, int32_t>> mapped;  // code point, delta
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const UChar32 m = Map61(c, map);
    if (m != c) mapped.push_back({c, m - c});
  }
  std::vector<int32_t> r, p, s;
  size_t i = 0;
  while (i < mapped.size()) {
    const auto [c, d] = mapped[i];
    size_t j = i;
    while (j + 1 < mapped.size() && mapped[j + 1].first == mapped[j].first + 1 &&
           mapped[j + 1].second == d) {
      ++j;
    }
    if (j > i) {
      r.insert(r.end(), {c, mapped[j].first, d + kBias});
      i = j + 1;
      continue;
    }
    size_t k = i;
    while (k + 1 < mapped.size() && mapped[k + 1].first == mapped[k].first + 2 &&
           mapped[k + 1].second == d) {
      ++k;
    }
    if (k > i) {
      p.insert(p.end(), {c, mapped[k].first, d + kBias});
      i = k + 1;
    } else {
      s.insert(s.end(), {c, d + kBias});
      ++i;
    }
  }
  EmitRuneArray(base + "r", r, 3);
  EmitRuneArray(base + "p", p, 3);
  EmitRuneArray(base + "s", s, 2);
}

std::set<UChar32> Collect(const std::function<bool(UChar32)>& pred) {
  std::set<UChar32> set;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (InUnicode61(c) && pred(c)) set.insert(c);
  }
  return set;
}

void AddRange(std::set<UChar32>* set, UChar32 lo, UChar32 hi) {
  for (UChar32 c = lo; c <= hi; ++c) set->insert(c);
}

void EmitRuneTables() {
  Emit("// ---- Rune classification and case tables (Unicode 6.1) ----\n\n");
  // White space and ideographs are fixed lists.
  std::set<UChar32> space;
  for (auto [lo, hi] : std::vector<std::pair<UChar32, UChar32>>{
           {0x09, 0x0D}, {0x20, 0x20}, {0x85, 0x85}, {0xA0, 0xA0},
           {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029},
           {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
           {0xFEFF, 0xFEFF}}) {
    AddRange(&space, lo, hi);
  }
  EmitClassTables("__isspace", space, true, false, false);
  std::set<UChar32> ideographic;
  for (auto [lo, hi] : std::vector<std::pair<UChar32, UChar32>>{
           {0x3006, 0x3007}, {0x3021, 0x3029}, {0x3038, 0x303A},
           {0x3400, 0x4DB5}, {0x4E00, 0x9FBB}, {0xF900, 0xFA2D},
           {0x20000, 0x2A6D6}, {0x2F800, 0x2FA1D}}) {
    AddRange(&ideographic, lo, hi);
  }
  EmitClassTables("__isideographic", ideographic, true, false, false);

  EmitClassTables("__isdigit",
                  Collect([](UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }),
                  true, false, false);
  EmitClassTables("__isalpha", Collect([](UChar32 c) {
                    return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
                  }),
                  true, false, true);
  std::set<UChar32> upper =
      Collect([](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_UPPERCASE); });
  // Greek titlecase letters with prosgegrammeni count as upper case too.
  AddRange(&upper, 0x1F88, 0x1F8F);
  AddRange(&upper, 0x1F98, 0x1F9F);
  AddRange(&upper, 0x1FA8, 0x1FAF);
  upper.insert({0x1FBC, 0x1FCC, 0x1FFC});
  EmitClassTables("__isupper", upper, true, true, true);
  EmitClassTables("__islower",
                  Collect([](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_LOWERCASE); }),
                  true, true, true);
  EmitClassTables("__istitle", Collect([](UChar32 c) {
                    const UChar32 lower = Map61(c, u_tolower);
                    return lower != c && Map61(lower, u_totitle) == c;
                  }),
                  true, true, true);
  EmitCaseTables("__toupper", u_toupper);
  EmitCaseTables("__tolower", u_tolower);
  EmitCaseTables("__totitle", u_totitle);
}

// ---------------------------------------------------------------------------
// State tables with 256-entry rows (row_shift 8).

constexpr int kExitBadStructure = 240;
constexpr int kExitRefused = 242;
constexpr int kExitDoAgain = 253;

struct ScanTableSpec {
  std::string name;
  int boundary_rows;
  // kExitRefused for a refused code point, 0 for an accepted one. Called for
  // every code point with a well-formed encoding, surrogates included.
  std::function<int(UChar32)> outcome;
  // Entry of an ASCII byte in a boundary row.
  std::function<int(int row, int byte)> ascii_entry;
  uint32_t fast_low;
  uint32_t fast_high_add;
  // Bytes the fast path may not skip.
  std::function<bool(int byte)> fast_stop;
};

class ScanTableBuilder {
 public:
  explicit ScanTableBuilder(const ScanTableSpec& spec) : spec_(spec) {
    rows_.resize(spec.boundary_rows);
  }

  void Build() {
    // Lead bytes: the n-byte forms and the code points below each lead.
    std::array<int, 256> leads;
    leads.fill(kExitBadStructure);
    for (int b = 0xC2; b <= 0xDF; ++b) leads[b] = Inner((b & 0x1F) << 6, 1, 0x80, 0x7FF);
    for (int b = 0xE0; b <= 0xEF; ++b) leads[b] = Inner((b & 0x0F) << 12, 2, 0x800, 0xFFFF);
    for (int b = 0xF0; b <= 0xF4; ++b) {
      leads[b] = Inner((b & 0x07) << 18, 3, 0x10000, 0x10FFFF);
    }
    for (int row = 0; row < spec_.boundary_rows; ++row) {
      std::array<int, 256>& r = rows_[row];
      for (int b = 0; b < 256; ++b) r[b] = b < 0x80 ? spec_.ascii_entry(row, b) : leads[b];
    }
  }

  void Emit() const {
    const std::string& n = spec_.name;
    ::Emit("static const uint8_t %s_state[] = {", n.c_str());
    for (size_t row = 0; row < rows_.size(); ++row) {
      ::Emit("\n    // state %zu", row);
      for (int b = 0; b < 256; ++b) {
        if (b % 16 == 0) ::Emit("\n   ");
        ::Emit(" %d,", rows_[row][b]);
      }
    }
    ::Emit("\n};\n\nstatic const uint8_t %s_fast[256] = {", n.c_str());
    for (int b = 0; b < 256; ++b) {
      if (b % 16 == 0) ::Emit("\n   ");
      ::Emit(" %d,", spec_.fast_stop(b) ? 1 : 0);
    }
    ::Emit("\n};\n\nextern const UTF8StateMachineObj %s_obj = {\n", n.c_str());
    ::Emit("    0,        // start_state_offset\n");
    ::Emit("    %d,  // boundary_region_size\n", spec_.boundary_rows * 256);
    ::Emit("    %zu,  // table_size\n", rows_.size() * 256);
    ::Emit("    0,        // max_growth\n");
    ::Emit("    8,        // row_shift\n");
    ::Emit("    1,        // entry_bytes\n");
    ::Emit("    0x%08x,  // fast_low\n", spec_.fast_low);
    ::Emit("    0x%08x,  // fast_high_add\n", spec_.fast_high_add);
    ::Emit("    %s_state,\n    nullptr,\n    nullptr,\n    %s_fast,\n};\n\n",
           n.c_str(), n.c_str());
  }

 private:
  // The state after a prefix whose code points start at `base`, with
  // `remaining` continuation bytes to come; code points outside [min, max]
  // are overlong or out of range.
  int Inner(UChar32 base, int remaining, UChar32 min, UChar32 max) {
    std::array<int, 256> row;
    row.fill(kExitBadStructure);
    const int shift = 6 * (remaining - 1);
    for (int c = 0x80; c <= 0xBF; ++c) {
      const UChar32 lo = base | ((c & 0x3F) << shift);
      const UChar32 hi = lo + (1 << shift) - 1;
      if (hi < min || lo > max) continue;
      row[c] = remaining == 1 ? spec_.outcome(lo) : Inner(lo, remaining - 1, min, max);
    }
    auto it = index_.find(row);
    if (it != index_.end()) return it->second;
    const int state = static_cast<int>(rows_.size());
    if (state >= kExitBadStructure - 1) {
      std::fprintf(stderr, "too many states in %s\n", spec_.name.c_str());
      std::exit(1);
    }
    rows_.push_back(row);
    index_[row] = state;
    return state;
  }

  ScanTableSpec spec_;
  std::vector<std::array<int, 256>> rows_;
  std::map<std::array<int, 256>, int> index_;
};

bool IsSurrogate(UChar32 c) { return c >= 0xD800 && c <= 0xDFFF; }

bool InterchangeValid(UChar32 c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
  if (c < 0x7F) return true;
  if (c < 0xA0) return false;
  if (IsSurrogate(c)) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  if ((c & 0xFFFE) == 0xFFFE) return false;
  return c <= 0x10FFFF;
}

void EmitAcceptanceTables() {
  Emit("// ---- Acceptance tables ----\n\n");
  ScanTableSpec structural{
      "utf8acceptnonsurrogates",
      1,
      [](UChar32 c) { return IsSurrogate(c) ? kExitRefused : 0; },
      [](int, int) { return 0; },
      0x20202020,
      0,
      [](int b) { return b >= 0x80; }};
  ScanTableBuilder s(structural);
  s.Build();
  s.Emit();

  // Four boundary rows count consecutive ASCII characters; the fourth hands
  // the run back to the fast path.
  ScanTableSpec interchange{
      "utf8acceptinterchange",
      4,
      [](UChar32 c) { return InterchangeValid(c) ? 0 : kExitRefused; },
      [](int row, int b) {
        if (!InterchangeValid(b)) return kExitRefused;
        return row < 3 ? row + 1 : kExitDoAgain;
      },
      0x20202020,
      0x01010101,
      [](int b) { return !(b < 0x80 && InterchangeValid(b)); }};
  ScanTableBuilder i(interchange);
  i.Build();
  i.Emit();
}


// ---------------------------------------------------------------------------
// Conversion data (Unicode 12.1).

bool InUnicode121(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  if (age[0] == 0 && age[1] == 0) return false;
  return age[0] < 12 || (age[0] == 12 && age[1] <= 1);
}

std::string Utf8(UChar32 c) {
  char buf[4];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, c);
  return std::string(buf, n);
}

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    out += Utf8(c);
  }
  return out;
}

// Simple case mapping of Unicode 12.1 as UTF-8, or empty when unchanged.
std::string Simple121(UChar32 c, UChar32 (*map)(UChar32)) {
  if (!InUnicode121(c)) return "";
  const UChar32 m = map(c);
  if (m == c || !InUnicode121(m)) return "";
  return Utf8(m);
}

std::string Folded121(UChar32 c) {
  if (!InUnicode121(c)) return "";
  UChar in[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(in, n, c);
  UChar out[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = u_strFoldCase(out, 8, in, n, U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return "";
  const std::u16string folded(reinterpret_cast<const char16_t*>(out), len);
  const std::string utf8 = Utf8(folded);
  return utf8 == Utf8(c) ? "" : utf8;
}

// The compatibility decomposition of one character (halfwidth forms).
UChar32 Decomposition(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  icu::UnicodeString d;
  if (U_FAILURE(status) || !nfkd->getDecomposition(c, d) || d.countChar32() != 1) {
    return c;
  }
  return d.char32At(0);
}

std::string LowerOrig(UChar32 c) {
  if (c >= 0xFF10 && c <= 0xFF19) return std::string(1, static_cast<char>('0' + c - 0xFF10));
  if (c >= 0xFF21 && c <= 0xFF3A) return std::string(1, static_cast<char>('a' + c - 0xFF21));
  if (c >= 0xFF41 && c <= 0xFF5A) return std::string(1, static_cast<char>('a' + c - 0xFF41));
  return Simple121(c, u_tolower);
}

bool IsKanaMarkBase(UChar32 c) {
  return c == 0xFF73 || (c >= 0xFF76 && c <= 0xFF84) || (c >= 0xFF8A && c <= 0xFF8E);
}

std::string Fullwidth(UChar32 c) {
  if (c == 0x3000) return " ";
  if (c >= 0xFF01 && c <= 0xFF5E) return std::string(1, static_cast<char>(c - 0xFF01 + 0x21));
  if (c == 0xFF5F) return Utf8(0x2985);
  if (c == 0xFF60) return Utf8(0x2986);
  static const UChar32 kSigns[] = {0xA2, 0xA3, 0xAC, 0xAF, 0xA6, 0xA5, 0x20A9};
  if (c >= 0xFFE0 && c <= 0xFFE6) return Utf8(kSigns[c - 0xFFE0]);
  return "";
}

std::string FullwidthAlternate(UChar32 c) {
  switch (c) {
    case 0xFF02: return "&quot;";
    case 0xFF06: return "&amp;";
    case 0xFF07: return "&apos;";
    case 0xFF1C: return "&lt;";
    case 0xFF1E: return "&gt;";
    default: return "";
  }
}

std::string FullwidthAlnum(UChar32 c) {
  if ((c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
      (c >= 0xFF41 && c <= 0xFF5A)) {
    return std::string(1, static_cast<char>(c - 0xFF01 + 0x21));
  }
  return "";
}

// Fullwidth katakana and punctuation to halfwidth.
std::string HalfwidthKatakana(UChar32 c) {
  static const std::map<UChar32, UChar32> kToHalf = [] {
    std::map<UChar32, UChar32> m;
    for (UChar32 h = 0xFF61; h <= 0xFF9F; ++h) m[Decomposition(h)] = h;
    m[0x309B] = 0xFF9E;
    m[0x309C] = 0xFF9F;
    return m;
  }();
  const bool listed = c == 0x3001 || c == 0x3002 || (c >= 0x300C && c <= 0x300F) ||
                      c == 0x3099 || c == 0x309A || c == 0x309B || c == 0x309C ||
                      (c >= 0x30A1 && c <= 0x30ED) || c == 0x30EF ||
                      (c >= 0x30F2 && c <= 0x30F4) || c == 0x30F7 ||
                      (c >= 0x30FA && c <= 0x30FC);
  if (!listed) return "";
  if (c == 0x300E) return Utf8(0xFF62);
  if (c == 0x300F) return Utf8(0xFF63);
  auto it = kToHalf.find(c);
  if (it != kToHalf.end()) return Utf8(it->second);
  // A voiced or semi-voiced kana: the base and the halfwidth mark.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString d;
  if (U_FAILURE(status) || !nfd->getDecomposition(c, d) || d.countChar32() != 2) return "";
  auto base = kToHalf.find(d.char32At(0));
  auto mark = kToHalf.find(d.char32At(d.moveIndex32(0, 1)));
  if (base == kToHalf.end() || mark == kToHalf.end()) return "";
  return Utf8(base->second) + Utf8(mark->second);
}

// ---------------------------------------------------------------------------
// Conversion tables (row_shift 6).
//
// Layout in blocks of 64 entries: blocks 0-3 the start row, 4-7 its
// companion row for kExitSwap1Start, 8-11 the row after one unchanged ASCII
// character (state 8, which hands ASCII runs back with kExitDoAgain), 12-13
// unused; then the inner states. A state s reads its entries for the
// continuation bytes from block s + 2 and its companion values from the
// blocks after it.

constexpr int kStateAfterAscii = 8;
constexpr int kFirstInnerBlock = 14;
constexpr int kBoundaryRegion = 12 * 64;

enum ConvExit {
  kSwap1 = 243, kSwap2, kSwap3, kSwap2To1, kSwap3To1, kSwap3To2, kRemap,
  kRemapWide, kSwap1Start, kKanaMark,
};

struct Change {
  std::string to;   // replacement (plain text)
  std::string alt;  // replacement when the text is not plain text, if any
  bool kana_mark = false;
};

struct ConvSpec {
  std::string name;
  // Whether `c` changes, and how.
  std::function<bool(UChar32, Change*)> change;
  uint32_t fast_low;
  uint32_t fast_high_add;
};

class ConvTableBuilder {
 public:
  explicit ConvTableBuilder(const ConvSpec& spec) : spec_(spec) {
    blocks_.resize(kFirstInnerBlock);
    for (auto& b : blocks_) b.fill(0);
  }

  void Build() {
    std::array<int, 256> leads;
    leads.fill(kExitBadStructure);
    for (int b = 0xC2; b <= 0xDF; ++b) leads[b] = Inner((b & 0x1F) << 6, 1, 0x80, 0x7FF);
    for (int b = 0xE0; b <= 0xEF; ++b) leads[b] = Inner((b & 0x0F) << 12, 2, 0x800, 0xFFFF);
    for (int b = 0xF0; b <= 0xF4; ++b) {
      leads[b] = Inner((b & 0x07) << 18, 3, 0x10000, 0x10FFFF);
    }
    for (int b = 0; b < 256; ++b) {
      int start = leads[b], after_ascii = leads[b];
      if (b < 0x80) {
        Change ch;
        if (spec_.change(b, &ch)) {
          if (ch.to.size() != 1 || !ch.alt.empty()) Fail("ASCII must map to one byte");
          start = kSwap1Start;
          Set(256 + b, static_cast<uint8_t>(ch.to[0]));
        } else {
          start = kStateAfterAscii;
        }
        after_ascii = kExitDoAgain;
      }
      Set(b, start);
      Set(kStateAfterAscii * 64 + b, after_ascii);
    }
  }

  void Emit() const {
    const std::string& n = spec_.name;
    ::Emit("static const uint8_t %s_state[] = {", n.c_str());
    for (size_t block = 0; block < blocks_.size(); ++block) {
      if (block >= kFirstInnerBlock && block - 2 < state_of_block_.size() &&
          state_of_block_[block - 2]) {
        ::Emit("\n    // state %zu", block - 2);
      }
      for (int i = 0; i < 64; ++i) {
        if (i % 16 == 0) ::Emit("\n   ");
        ::Emit(" %d,", blocks_[block][i]);
      }
    }
    ::Emit("\n};\n\nstatic const uint8_t %s_remap_base[] = {", n.c_str());
    for (size_t i = 0; i < remap_.size(); ++i) {
      if (i % 4 == 0) ::Emit("\n   ");
      ::Emit(" %d,", remap_[i]);
    }
    if (remap_.empty()) ::Emit(" 0");
    ::Emit("\n};\n\nstatic const uint8_t %s_remap_string[] = {", n.c_str());
    for (size_t i = 0; i < remap_string_.size(); ++i) {
      if (i % 16 == 0) ::Emit("\n   ");
      ::Emit(" %d,", static_cast<uint8_t>(remap_string_[i]));
    }
    if (remap_string_.empty()) ::Emit(" 0");
    ::Emit("\n};\n\nstatic const uint8_t %s_fast[256] = {", n.c_str());
    for (int b = 0; b < 256; ++b) {
      if (b % 16 == 0) ::Emit("\n   ");
      const uint32_t low = spec_.fast_low & 0xFF;
      const uint32_t high = 0x80 - (spec_.fast_high_add & 0xFF);
      ::Emit(" %d,", (static_cast<uint32_t>(b) >= low && static_cast<uint32_t>(b) < high) ? 0 : 1);
    }
    ::Emit("\n};\n\nextern const UTF8StateMachineObj %s_obj = {\n", n.c_str());
    ::Emit("    0,        // start_state_offset\n");
    ::Emit("    %d,  // boundary_region_size\n", kBoundaryRegion);
    ::Emit("    %zu,  // table_size\n", blocks_.size() * 64);
    ::Emit("    12,       // max_growth\n");
    ::Emit("    6,        // row_shift\n");
    ::Emit("    1,        // entry_bytes\n");
    ::Emit("    0x%08x,  // fast_low\n", spec_.fast_low);
    ::Emit("    0x%08x,  // fast_high_add\n", spec_.fast_high_add);
    ::Emit("    %s_state,\n    %s_remap_base,\n    %s_remap_string,\n    %s_fast,\n};\n\n",
           n.c_str(), n.c_str(), n.c_str(), n.c_str());
  }

 private:
  [[noreturn]] void Fail(const char* what) const {
    std::fprintf(stderr, "%s: %s\n", spec_.name.c_str(), what);
    std::exit(1);
  }

  void Set(size_t entry, int value) {
    while (blocks_.size() * 64 <= entry) {
      blocks_.emplace_back();
      blocks_.back().fill(0);
    }
    blocks_[entry / 64][entry % 64] = value;
  }

  int AddRemap(int delete_count, const std::string& to, const std::string& alt) {
    const std::string key = std::to_string(delete_count) + "|" + to + "|" + alt;
    auto it = remap_index_.find(key);
    if (it != remap_index_.end()) return it->second;
    const int index = static_cast<int>(remap_.size() / 4);
    auto add = [&](const std::string& bytes, bool alternate_follows) {
      size_t offset = remap_string_.find(bytes);
      if (offset == std::string::npos || bytes.empty()) {
        offset = remap_string_.size();
        remap_string_ += bytes;
      }
      remap_.push_back(static_cast<uint8_t>(delete_count));
      remap_.push_back(static_cast<uint8_t>(bytes.size() | (alternate_follows ? 0x80 : 0)));
      remap_.push_back(static_cast<uint8_t>(offset & 0xFF));
      remap_.push_back(static_cast<uint8_t>(offset >> 8));
    };
    add(to, !alt.empty());
    if (!alt.empty()) add(alt, false);
    if (remap_string_.size() > 0xFFFF || remap_.size() / 4 > 0xFFFF) Fail("remap overflow");
    remap_index_[key] = index;
    return index;
  }

  // The exit for a changed character and its companion values (first the
  // value at stride 1, then 2 and 3).
  int ExitFor(UChar32 c, const Change& ch, std::vector<int>* comp) {
    const std::string from = Utf8(c);
    const std::string& to = ch.to;
    const size_t l = from.size(), n = to.size();
    auto remap = [&](const std::string& alt, int exit) {
      const int index = AddRemap(static_cast<int>(l), to, alt);
      comp->push_back(index & 0xFF);
      if (index > 0xFF) {
        if (exit != kRemap) Fail("kana remap index too large");
        comp->push_back(index >> 8);
        return static_cast<int>(kRemapWide);
      }
      return exit;
    };
    if (ch.kana_mark) return remap("", kKanaMark);
    if (!ch.alt.empty()) return remap(ch.alt, kRemap);
    if (n == l) {
      size_t first_diff = 0;
      while (first_diff < l && from[first_diff] == to[first_diff]) ++first_diff;
      const size_t changed = l - first_diff;
      if (changed >= 1 && changed <= 3) {
        for (size_t k = 0; k < changed; ++k) comp->push_back(static_cast<uint8_t>(to[l - 1 - k]));
        return changed == 1 ? kSwap1 : changed == 2 ? kSwap2 : kSwap3;
      }
    }
    if (l == 2 && n == 1) {
      comp->push_back(static_cast<uint8_t>(to[0]));
      return kSwap2To1;
    }
    if (l == 3 && n == 1) {
      comp->push_back(static_cast<uint8_t>(to[0]));
      return kSwap3To1;
    }
    if (l == 3 && n == 2) {
      comp->push_back(static_cast<uint8_t>(to[1]));
      comp->push_back(static_cast<uint8_t>(to[0]));
      return kSwap3To2;
    }
    return remap("", kRemap);
  }

  int Inner(UChar32 base, int remaining, UChar32 min, UChar32 max) {
    std::array<int, 64> entries;
    entries.fill(kExitBadStructure);
    std::array<std::array<int, 64>, 3> comps;
    for (auto& c : comps) c.fill(0);
    size_t ncomp = 0;
    const int shift = 6 * (remaining - 1);
    for (int c = 0x80; c <= 0xBF; ++c) {
      const UChar32 lo = base | ((c & 0x3F) << shift);
      const UChar32 hi = lo + (1 << shift) - 1;
      if (hi < min || lo > max) continue;
      if (remaining > 1) {
        entries[c - 0x80] = Inner(lo, remaining - 1, min, max);
        continue;
      }
      Change ch;
      if ((lo >= 0xD800 && lo <= 0xDFFF) || !spec_.change(lo, &ch)) {
        entries[c - 0x80] = 0;
        continue;
      }
      std::vector<int> comp;
      entries[c - 0x80] = ExitFor(lo, ch, &comp);
      for (size_t k = 0; k < comp.size(); ++k) comps[k][c - 0x80] = comp[k];
      ncomp = std::max(ncomp, comp.size());
    }
    std::vector<int> key(entries.begin(), entries.end());
    for (size_t k = 0; k < ncomp; ++k) key.insert(key.end(), comps[k].begin(), comps[k].end());
    auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    const size_t data_block = blocks_.size();
    const int state = static_cast<int>(data_block) - 2;
    if (state >= kExitOutputFull) Fail("too many states");
    blocks_.push_back(entries);
    for (size_t k = 0; k < ncomp; ++k) blocks_.push_back(comps[k]);
    if (state_of_block_.size() <= static_cast<size_t>(state)) state_of_block_.resize(state + 1);
    state_of_block_[state] = true;
    index_[key] = state;
    return state;
  }

  static constexpr int kExitOutputFull = 239;

  ConvSpec spec_;
  std::vector<std::array<int, 64>> blocks_;
  std::vector<bool> state_of_block_;
  std::map<std::vector<int>, int> index_;
  std::vector<uint8_t> remap_;
  std::string remap_string_;
  std::map<std::string, int> remap_index_;
};

bool SetChange(const std::string& to, Change* ch) {
  if (to.empty()) return false;
  ch->to = to;
  return true;
}

std::vector<ConvSpec> ConversionSpecs() {
  auto lower_orig_ja = [](UChar32 c, Change* ch) {
    if (c >= 0xFF65 && c <= 0xFF9F) {
      ch->to = Utf8(Decomposition(c));
      ch->kana_mark = IsKanaMarkBase(c);
      return true;
    }
    return SetChange(LowerOrig(c), ch);
  };
  auto fw = [](UChar32 c, Change* ch) {
    if (!SetChange(Fullwidth(c), ch)) return false;
    ch->alt = FullwidthAlternate(c);
    return true;
  };
  return {
      {"utf8cvtfolded", [](UChar32 c, Change* ch) { return SetChange(Folded121(c), ch); },
       0x5B5B5B5B, 0},
      {"utf8cvtlower",
       [](UChar32 c, Change* ch) { return SetChange(Simple121(c, u_tolower), ch); },
       0x5B5B5B5B, 0},
      {"utf8cvtlowerorig", [](UChar32 c, Change* ch) { return SetChange(LowerOrig(c), ch); },
       0x5B5B5B5B, 0},
      {"utf8cvtlowerorigja", lower_orig_ja, 0x5B5B5B5B, 0},
      {"utf8cvtupper",
       [](UChar32 c, Change* ch) { return SetChange(Simple121(c, u_toupper), ch); },
       0x20202020, 0x1F1F1F1F},
      {"utf8cvttitle",
       [](UChar32 c, Change* ch) { return SetChange(Simple121(c, u_totitle), ch); },
       0x20202020, 0x1F1F1F1F},
      {"utf8cvtfw", fw, 0x20202020, 0},
      {"utf8cvtfw_an", [](UChar32 c, Change* ch) { return SetChange(FullwidthAlnum(c), ch); },
       0x20202020, 0},
      {"utf8cvthwk",
       [](UChar32 c, Change* ch) { return SetChange(HalfwidthKatakana(c), ch); },
       0x20202020, 0},
  };
}

void EmitConversionTables() {
  Emit("// ---- Conversion tables (Unicode 12.1) ----\n\n");
  for (const ConvSpec& spec : ConversionSpecs()) {
    ConvTableBuilder builder(spec);
    builder.Build();
    builder.Emit();
  }
  // Scanning tables: stop at the first character the matching width
  // conversion changes. They run on validated text: surrogates pass.
  const std::vector<std::pair<std::string, std::function<bool(UChar32)>>> scans = {
      {"utf8scannotfw", [](UChar32 c) { return !Fullwidth(c).empty(); }},
      {"utf8scannotfw_an", [](UChar32 c) { return !FullwidthAlnum(c).empty(); }},
      {"utf8scannothwk", [](UChar32 c) { return !HalfwidthKatakana(c).empty(); }},
  };
  for (const auto& scan : scans) {
    // A named copy: a structured binding cannot be captured before C++20.
    const std::function<bool(UChar32)> changes = scan.second;
    ScanTableSpec spec{scan.first,
                       1,
                       [changes](UChar32 c) { return changes(c) ? kExitRefused : 0; },
                       [changes](int, int b) { return changes(b) ? kExitRefused : 0; },
                       0x20202020,
                       0,
                       [](int b) { return b >= 0x80; }};
    ScanTableBuilder builder(spec);
    builder.Build();
    builder.Emit();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.cc>\n", argv[0]);
    return 2;
  }
  Emit("// Generated by gen_utf8_tables from ICU %s character data; do not edit.\n\n",
       U_ICU_VERSION);
  Emit("#include <cstdint>\n\n");
  Emit("#include \"util/utf8/internal/rune.h\"\n");
  Emit("#include \"util/utf8/internal/utf8statetable.h\"\n\n");
  EmitRuneTables();
  EmitAcceptanceTables();
  EmitConversionTables();
  FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() ||
      std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
