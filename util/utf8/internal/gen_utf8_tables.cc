// Writes the generated tables of the UTF-8 utilities as one C++ source file:
// the rune classification and case tables (Unicode 6.1, from ICU's character
// data limited by character age) and the byte-indexed state tables of the
// UTF-8 automaton. Run at build time:
//
//   gen_utf8_tables <output.cc>

#include <unicode/uchar.h>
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
  FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() ||
      std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
