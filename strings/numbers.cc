/*
 * Turns numbers into text and text into numbers. Doubles are printed with 15 digits and read back
 * to see whether 17 are needed; floats get their shortest digits from exact big-integer
 * arithmetic, and a second step lays them out in plain or exponent form. The strict 32-bit parser
 * first strips white space, sign and base prefix, then checks each digit for validity and
 * overflow. The lenient parsers of views run a strto function on a NUL-terminated copy and use its
 * end pointer to tell a parsed zero from no number at all.
 */
#include "strings/numbers.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "absl/base/internal/raw_logging.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/strip.h"
#include "base/logging.h"
#include "strings/internal/c_locale.h"

namespace strings {

namespace {
// The largest finite double less ten units in the last place. Above it a
// 15-digit text can round up past the largest double, so the 17-digit form is
// taken directly.
constexpr double kMaxFifteenDigitMagnitude = 0x1.ffffffffffff5p+1023;
}  // namespace

const char* DoubleToBuffer(double value, char* buffer) {
  // printf and strtod follow LC_NUMERIC; the text must not.
  internal::ScopedCLocale c_locale;
  // NaN compares false, so it falls through to the 17-digit form.
  if (std::fabs(value) <= kMaxFifteenDigitMagnitude) {
    std::snprintf(buffer, kDoubleToBufferSize, "%.*g", 15, value);
    // 0.1 prints as "0.1" and reads back equal. The sum 0.1 + 0.2 prints as "0.3", which reads
    // back as a different double, so it goes on to 17 digits and becomes "0.30000000000000004".
    // Seventeen significant digits identify any finite double.
    if (std::strtod(buffer, nullptr) == value) return buffer;
  }
  std::snprintf(buffer, kDoubleToBufferSize, "%.*g", 17, value);
  return buffer;
}

std::string RoundTripDtoa(double value) {
  char buffer[kDoubleToBufferSize];
  // The conversion to std::string copies the text before the local buffer goes away.
  return DoubleToBuffer(value, buffer);
}

// ---------------------------------------------------------------------------
// Shortest float digits.
//
// Free-format digit generation over exact integers: the value and the two
// half-way points to its neighbouring floats are held as big integers r, m+
// and m- over a common denominator s, scaled by a power of ten so that the
// value lies in [0.1, 1). Digits are produced until the rest r falls within
// m- of the low end or m+ of the high end; the last digit is then rounded
// towards the value. The half-way points belong to the interval when the
// float's significand is even (strtof rounds ties to even).

namespace {

// Unsigned integer of up to kWords 32-bit words, little-endian. Floats need
// about 170 bits (2^128 at the top, 2^-149 times 10^45 at the bottom).
class BigInt {
 public:
  // The array holds one word more than this, so that a final carry or the spill of a shift has a
  // place to go.
  static constexpr int kWords = 8;

  // size_ counts words up to the highest nonzero one, and zero has size 0. Compare depends on
  // this, so each operation has to restore it.
  explicit BigInt(uint64_t v = 0) {
    words_[0] = static_cast<uint32_t>(v);
    words_[1] = static_cast<uint32_t>(v >> 32);
    size_ = words_[1] ? 2 : (words_[0] ? 1 : 0);
  }

  // The 64-bit product cannot overflow: (2^32 - 1)^2 plus a carry below 2^32 is still under 2^64.
  // The factor must not be zero, because there is no Trim here to drop the zero words it would
  // leave.
  void MulSmall(uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const uint64_t p = static_cast<uint64_t>(words_[i]) * factor + carry;
      words_[i] = static_cast<uint32_t>(p);
      carry = p >> 32;
    }
    if (carry) words_[size_++] = static_cast<uint32_t>(carry);
  }

  void MulPow10(int n) {
    // 10^9 is the largest power of ten that fits a 32-bit word, so an exponent of 11 takes one
    // step here and then a factor of 100 from the table.
    for (; n >= 9; n -= 9) MulSmall(1000000000u);
    static constexpr uint32_t kSmall[] = {1,      10,      100,     1000,
                                          10000,  100000,  1000000, 10000000,
                                          100000000};
    if (n > 0) MulSmall(kSmall[n]);
  }

  void ShiftLeft(int bits) {
    if (size_ == 0 || bits == 0) return;
    const int word_shift = bits / 32;
    const int bit_shift = bits % 32;
    // Built in a separate array because each source word lands in two target words, and writing in
    // place would overwrite words not yet read.
    uint32_t out[kWords + 1] = {};
    for (int i = 0; i < size_; ++i) {
      const uint64_t w = static_cast<uint64_t>(words_[i]) << bit_shift;
      out[i + word_shift] |= static_cast<uint32_t>(w);
      out[i + word_shift + 1] |= static_cast<uint32_t>(w >> 32);
    }
    // Counts the spill word even when it is zero; Trim then removes it.
    size_ += word_shift + 1;
    for (int i = 0; i < size_; ++i) words_[i] = out[i];
    Trim();
  }

  // this -= other; requires this >= other.
  void Sub(const BigInt& other) {
    int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      int64_t d = static_cast<int64_t>(words_[i]) - borrow -
                  (i < other.size_ ? other.words_[i] : 0);
      // A negative difference takes 2^32 from the next word: 0 - 1 is stored as 0xffffffff with a
      // borrow of 1.
      borrow = d < 0;
      words_[i] = static_cast<uint32_t>(d + (borrow << 32));
    }
    Trim();
  }

  static BigInt Sum(const BigInt& a, const BigInt& b) {
    BigInt out;
    const int n = a.size_ > b.size_ ? a.size_ : b.size_;
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const uint64_t s = static_cast<uint64_t>(i < a.size_ ? a.words_[i] : 0) +
                         (i < b.size_ ? b.words_[i] : 0) + carry;
      out.words_[i] = static_cast<uint32_t>(s);
      carry = s >> 32;
    }
    out.size_ = n;
    if (carry) out.words_[out.size_++] = static_cast<uint32_t>(carry);
    return out;
  }

  static int Compare(const BigInt& a, const BigInt& b) {
    // With no leading zero words, more words means a larger number.
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i) {
      if (a.words_[i] != b.words_[i]) return a.words_[i] < b.words_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void Trim() {
    while (size_ > 0 && words_[size_ - 1] == 0) --size_;
  }

  uint32_t words_[kWords + 1] = {};
  int size_ = 0;
};

// Shortest digits of a positive finite float: value = 0.d1d2...dn * 10^k.
// Returns n; the digits are ASCII in `digits` (at most 9, plus room).
int ShortestFloatDigits(float value, char* digits, int* k_out) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  const uint32_t fraction = bits & 0x7fffff;
  const int biased = static_cast<int>((bits >> 23) & 0xff);
  // Normal floats have an implicit leading bit that is not stored. Subnormals lack it and share
  // the fixed exponent -149, so the smallest float is f = 1, e = -149.
  const uint64_t f = biased == 0 ? fraction : (fraction | 0x800000u);
  const int e = biased == 0 ? -149 : biased - 150;
  const bool inclusive = (f % 2) == 0;
  // The float below a power of two lies at half the distance of the one above.
  const bool unequal_gaps = fraction == 0 && biased > 1;

  BigInt r, s, m_plus, m_minus;
  // Everything is multiplied by 2 so that half a gap is a whole number, or by 4 when the lower gap
  // is half the upper one. In both branches r / s is the value, and m_plus / s and m_minus / s are
  // the distances to the half-way points.
  if (e >= 0) {
    r = BigInt(f);
    r.ShiftLeft(e + (unequal_gaps ? 2 : 1));
    s = BigInt(unequal_gaps ? 4 : 2);
    m_plus = BigInt(1);
    m_plus.ShiftLeft(e + (unequal_gaps ? 1 : 0));
    m_minus = BigInt(1);
    m_minus.ShiftLeft(e);
  } else {
    r = BigInt(f << (unequal_gaps ? 2 : 1));
    s = BigInt(1);
    s.ShiftLeft(-e + (unequal_gaps ? 2 : 1));
    m_plus = BigInt(unequal_gaps ? 2 : 1);
    m_minus = BigInt(1);
  }

  // Scale so that r / s lies in [0.1, 1) (allowing for the high bound).
  int k = static_cast<int>(std::ceil(std::log10(static_cast<double>(value))));
  if (k >= 0) {
    s.MulPow10(k);
  } else {
    r.MulPow10(-k);
    m_plus.MulPow10(-k);
    m_minus.MulPow10(-k);
  }
  // Tells whether the upper half-way point has reached 1 on the current scale; an even significand
  // counts touching it as reaching it.
  auto high_reaches = [&](const BigInt& rr, const BigInt& mp, const BigInt& ss) {
    const int c = BigInt::Compare(BigInt::Sum(rr, mp), ss);
    return inclusive ? c >= 0 : c > 0;
  };
  // For 1.0 the estimate is k = 0 and r / s is exactly 1, so s grows tenfold and k becomes 1,
  // giving 0.1 * 10^1.
  while (high_reaches(r, m_plus, s)) {
    s.MulSmall(10);
    ++k;
  }
  // Moves the other way while a tenfold increase still stays below 1; otherwise the first digit
  // could be a useless 0. The products are tried on copies and kept only when they do not reach s.
  for (;;) {
    BigInt r10 = r, mp10 = m_plus;
    r10.MulSmall(10);
    mp10.MulSmall(10);
    if (high_reaches(r10, mp10, s)) break;
    r = r10;
    m_plus = mp10;
    m_minus.MulSmall(10);
    --k;
  }

  int n = 0;
  for (;;) {
    // All three must grow together, since they share the denominator s. As r was below s, ten
    // times r holds s at most nine times, and the subtractions below count the digit.
    r.MulSmall(10);
    m_plus.MulSmall(10);
    m_minus.MulSmall(10);
    int digit = 0;
    while (BigInt::Compare(r, s) >= 0) {
      r.Sub(s);
      ++digit;
    }
    // `low` means that stopping with this digit already reads back as the value; `high` means that
    // the next digit up does.
    const int c_low = BigInt::Compare(r, m_minus);
    const bool low = inclusive ? c_low <= 0 : c_low < 0;
    const bool high = high_reaches(r, m_plus, s);
    if (!low && !high) {
      digits[n++] = static_cast<char>('0' + digit);
      continue;
    }
    if (low && high) {
      // Both neighbours read back: take the closer one to the value.
      BigInt twice = r;
      twice.ShiftLeft(1);
      const int c = BigInt::Compare(twice, s);
      // Doubling r compares the remainder with one half. An exact tie goes to the even digit, and
      // the result may be 10, which is stored as the character after '9' and resolved below.
      if (c > 0 || (c == 0 && digit % 2 == 1)) ++digit;
    } else if (high) {
      ++digit;
    }
    digits[n++] = static_cast<char>('0' + digit);
    break;
  }
  // A rounded-up 9 carries into the digits before it.
  int i = n - 1;
  // With a last digit of 10, "1" and 10 would become "2" and "0", and the zero is then dropped.
  while (i > 0 && digits[i] > '9') {
    digits[i] = '0';
    ++digits[--i];
  }
  if (digits[0] > '9') {
    // A lone 10 turns into "1" one power of ten higher, so the value is unchanged.
    digits[0] = '1';
    ++k;
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  *k_out = k;
  return n;
}

// Writes at least two exponent digits, as printf does: 8 gives "e+08". Returns the position after
// the last digit and writes no NUL, which is left to the caller.
char* AppendExponent(char* p, int exponent) {
  *p++ = 'e';
  *p++ = exponent < 0 ? '-' : '+';
  if (exponent < 0) exponent = -exponent;
  if (exponent >= 100) *p++ = static_cast<char>('0' + exponent / 100);
  *p++ = static_cast<char>('0' + exponent / 10 % 10);
  *p++ = static_cast<char>('0' + exponent % 10);
  return p;
}

}  // namespace

const char* FloatToBuffer(float value, char* buffer) {
  char* p = buffer;
  if (std::isnan(value)) {
    std::strcpy(buffer, "nan");
    return buffer;
  }
  // signbit also catches -0, which a comparison with zero would miss, so it prints as "-0". From
  // here on the value is not negative.
  if (std::signbit(value)) {
    *p++ = '-';
    value = -value;
  }
  if (std::isinf(value)) {
    std::strcpy(p, "inf");
    return buffer;
  }
  if (value == 0) {
    std::strcpy(p, "0");
    return buffer;
  }

  if (value >= 1.0f && value < 1e8f) {
    // The integer part alone when it reads back as the value.
    const double v = value;
    const double below = std::nextafter(value, 0.0f);
    const double integer = std::floor(v);
    // The integer reads back as the value when it lies closer than half the gap to the float
    // below. Floats from 2^23 up have no fraction, so in this range they all leave here with every
    // digit written out.
    if (v - integer < (v - below) / 2) {
      p += std::snprintf(p, kFloatToBufferSize - (p - buffer), "%.0f", integer);
      *p = '\0';
      return buffer;
    }
  }

  char digits[16];
  int k;
  const int n = ShortestFloatDigits(value, digits, &k);
  // The digits mean 0.d1d2... * 10^k, so k is the place of the decimal point: "5" with k = 0 gives
  // "0.5", "1" with k = -3 gives "0.0001", and "25" with k = 1 gives "2.5".
  if (value >= 1e-4f && value < 1e8f) {
    if (k <= 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = k; i < 0; ++i) *p++ = '0';
      for (int i = 0; i < n; ++i) *p++ = digits[i];
    } else {
      for (int i = 0; i < k; ++i) *p++ = i < n ? digits[i] : '0';
      if (n > k) {
        *p++ = '.';
        for (int i = k; i < n; ++i) *p++ = digits[i];
      }
    }
  } else {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = '.';
      for (int i = 1; i < n; ++i) *p++ = digits[i];
    }
    // One digit stands before the point here, so the exponent is one less than k: 1e8 has digit
    // "1" and k = 9, and prints as "1e+08".
    p = AppendExponent(p, k - 1);
  }
  *p = '\0';
  return buffer;
}

std::string RoundTripFtoa(float value) {
  char buffer[kFloatToBufferSize];
  return FloatToBuffer(value, buffer);
}

// ---------------------------------------------------------------------------

namespace {
constexpr char kHexDigits[] = "0123456789abcdef";

// Fills exactly 16 characters from the right and adds no NUL. High digits that are zero come out
// as '0', which gives the fixed width.
void PutHex64(uint64_t v, char* out) {
  for (int i = 15; i >= 0; --i) {
    out[i] = kHexDigits[v & 0xf];
    v >>= 4;
  }
}
}  // namespace

std::string FpToString(uint64_t fp) {
  std::string out(16, '0');
  PutHex64(fp, &out[0]);
  return out;
}

std::string Uint128ToHexString(absl::uint128 value) {
  std::string out(32, '0');
  PutHex64(absl::Uint128High64(value), &out[0]);
  PutHex64(absl::Uint128Low64(value), &out[16]);
  return out;
}

// Digits come out lowest first and are reversed while copying: 71 yields 'z' (35) and then '1',
// written as "1z". The first check also keeps buf_size - 1 from wrapping around.
size_t u64tostr_base36(uint64_t value, size_t buf_size, char* buf) {
  ABSL_RAW_CHECK(buf_size > 0, "Buffer size must be positive.");
  ABSL_RAW_CHECK(buf != nullptr, "Output buffer must not be nullptr.");
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // The largest uint64 takes 13 digits in base 36.
  char reversed[16];
  size_t n = 0;
  do {
    reversed[n++] = kDigits[value % 36];
    value /= 36;
  } while (value != 0);
  // Decided before anything is written, so a text that does not fit leaves buf unchanged.
  if (n > buf_size - 1) return 0;
  for (size_t i = 0; i < n; ++i) buf[i] = reversed[n - 1 - i];
  buf[n] = '\0';
  return n;
}

std::string ItoaKMGT(int64_t value) {
  std::string out;
  // The magnitude of the most negative value still fits an unsigned.
  uint64_t m = static_cast<uint64_t>(value);
  if (value < 0) {
    out = "-";
    m = 0 - m;
  }
  const char* suffix = "";
  // Each limit is twice the next unit, so a shifted number is at least 2 and precision is not cut
  // down to a single unit: 2047 stays "2047", 2048 becomes "2K". The sign is already split off, so
  // -3000 truncates towards zero to "-2K".
  if (m < (uint64_t{1} << 11)) {
  } else if (m < (uint64_t{1} << 21)) {
    m >>= 10;
    suffix = "K";
  } else if (m < (uint64_t{1} << 31)) {
    m >>= 20;
    suffix = "M";
  } else if (m < (uint64_t{1} << 41)) {
    m >>= 30;
    suffix = "G";
  } else {
    m >>= 40;
    suffix = "T";
  }
  out += std::to_string(m);
  out += suffix;
  return out;
}

uint64_t atoi_kmgt(const char* s) {
  char* end;
  const uint64_t n = std::strtoull(s, &end, 10);
  // An empty text also ends here and gives 0.
  if (*end == '\0') return n;
  int shift;
  const char suffix = absl::ascii_toupper(static_cast<unsigned char>(*end));
  switch (suffix) {
    case 'K': shift = 10; break;
    case 'M': shift = 20; break;
    case 'G': shift = 30; break;
    case 'T': shift = 40; break;
    default:
      LOG(ERROR) << "Invalid mnemonic: '" << *end
                 << "'; should be one of 'K', 'M', 'G', and 'T'.";
      return 0;
  }
  // Tested before shifting, because the lost high bits could not be detected afterwards. For 'T'
  // the largest number that still fits is 16777215.
  if (n > (std::numeric_limits<uint64_t>::max() >> shift)) {
    return std::numeric_limits<uint64_t>::max();
  }
  return n << shift;
}

char* FastTimeToBuffer(time_t seconds, char* buffer) {
  // Zero stands for the current time, so the epoch itself cannot be printed.
  if (seconds == 0) seconds = std::time(nullptr);
  struct tm tm;
  if (gmtime_r(&seconds, &tm) == nullptr || tm.tm_year + 1900 < 0 ||
      tm.tm_year + 1900 > 9999) {
    // Fits the same buffer: 8 characters, at most 20 for a 64-bit number, and the NUL.
    std::snprintf(buffer, kFastTimeToBufferSize, "Invalid:%lld",
                  static_cast<long long>(seconds));
    return buffer;
  }
  static constexpr char kWeekdays[7][4] = {"Sun", "Mon", "Tue", "Wed",
                                           "Thu", "Fri", "Sat"};
  static constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr",
                                          "May", "Jun", "Jul", "Aug",
                                          "Sep", "Oct", "Nov", "Dec"};
  const char* weekday =
      tm.tm_wday >= 0 && tm.tm_wday < 7 ? kWeekdays[tm.tm_wday] : "Xxx";
  const char* month = tm.tm_mon >= 0 && tm.tm_mon < 12 ? kMonths[tm.tm_mon] : "Xxx";
  char* p = buffer;
  // Writes exactly two digits. Together with the three-letter names and the year in two halves
  // (1994 as 19 and 94), this keeps the text at 29 characters. The names come from fixed tables,
  // so the locale has no influence.
  auto put2 = [&p](int v) {
    *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
  };
  auto put = [&p](const char* s) {
    while (*s) *p++ = *s++;
  };
  put(weekday);
  put(", ");
  put2(tm.tm_mday);
  *p++ = ' ';
  put(month);
  *p++ = ' ';
  const int year = tm.tm_year + 1900;
  put2(year / 100);
  put2(year % 100);
  *p++ = ' ';
  put2(tm.tm_hour);
  *p++ = ':';
  put2(tm.tm_min);
  *p++ = ':';
  put2(tm.tm_sec);
  put(" GMT");
  *p = '\0';
  return buffer;
}

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Walks both texts in step. Digit runs are compared without being converted, so numbers of any
// length work and nothing can overflow.
int AutoDigitStrCmp(absl::string_view a, absl::string_view b, bool strict) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const size_t a_start = i, b_start = j;
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      const size_t a_zeros = i - a_start, b_zeros = j - b_start;
      const size_t a_sig = i, b_sig = j;
      while (i < a.size() && IsDigit(a[i])) ++i;
      while (j < b.size() && IsDigit(b[j])) ++j;
      const size_t a_len = i - a_sig, b_len = j - b_sig;
      // Without leading zeros the longer run is the larger number, so "2" sorts before "10". At
      // equal length the byte order of the digits is the numeric order. A run of zeros alone has
      // length 0 here.
      if (a_len != b_len) return a_len < b_len ? -1 : 1;
      const int c = a.substr(a_sig, a_len).compare(b.substr(b_sig, b_len));
      if (c != 0) return c < 0 ? -1 : 1;
      // The zeros decide at once, before the rest of the texts is looked at: "a01b" sorts before
      // "a1a" in strict mode.
      if (strict && a_zeros != b_zeros) return a_zeros > b_zeros ? -1 : 1;
      continue;
    }
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i == a.size() && j == b.size()) return 0;
  // One text is used up while the other goes on, and the shorter one sorts first.
  return i == a.size() ? -1 : 1;
}

int AutoDigitStrCmpZ(const char* a, const char* b, bool strict) {
  return AutoDigitStrCmp(a, b, strict);
}

// A NUL is not a hex digit, so a text shorter than n returns false at its terminator without
// reading beyond it. With n at 0 the answer is true.
bool HexDigitsPrefix(const char* s, int n) {
  for (int i = 0; i < n; ++i) {
    if (!absl::ascii_isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Number parsing.

namespace internal {

int32_t StrToInt32(const char* s, char** end, int base) {
  ScopedCLocale c_locale;
  errno = 0;
  const long long v = std::strtoll(s, end, base);
  // A text such as "99999999999" fits 64 bits, so strtoll reports no error and ERANGE has to be
  // set here. If strtoll itself overflows, its own limit is clamped in the same way.
  if (v > std::numeric_limits<int32_t>::max()) {
    errno = ERANGE;
    return std::numeric_limits<int32_t>::max();
  }
  if (v < std::numeric_limits<int32_t>::min()) {
    errno = ERANGE;
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(v);
}

// strtoull applies the minus sign in 64 bits, so the sign is looked up again to recover the
// magnitude and test it against 32 bits. "-2" arrives as 2^64 - 2, has magnitude 2 and gives
// 4294967294. `end` must not be null, as it is read below.
uint32_t StrToUInt32(const char* s, char** end, int base) {
  ScopedCLocale c_locale;
  errno = 0;
  const unsigned long long v = std::strtoull(s, end, base);
  if (*end == s) return 0;
  const char* p = s;
  while (absl::ascii_isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  const unsigned long long magnitude = negative ? 0 - v : v;
  // The errno test is needed besides the magnitude: on overflow strtoull returns 2^64 - 1, and
  // with a minus sign that would negate to a harmless-looking 1.
  if (errno == ERANGE || magnitude > std::numeric_limits<uint32_t>::max()) {
    errno = ERANGE;
    return std::numeric_limits<uint32_t>::max();
  }
  const uint32_t m = static_cast<uint32_t>(magnitude);
  return negative ? 0 - m : m;
}

}  // namespace internal

namespace {

// A NUL-terminated copy of a view: on the stack below 48 characters.
class TerminatedCopy {
 public:
  explicit TerminatedCopy(absl::string_view text) {
    // Strictly less, which leaves a byte for the NUL: 47 characters is the longest text kept on
    // the stack.
    if (text.size() < sizeof(buffer_)) {
      if (!text.empty()) std::memcpy(buffer_, text.data(), text.size());
      buffer_[text.size()] = '\0';
      data_ = buffer_;
    } else {
      heap_.assign(text.data(), text.size());
      data_ = heap_.c_str();
    }
  }
  const char* c_str() const { return data_; }

 private:
  char buffer_[48];
  std::string heap_;
  // Points into this same object or its heap_ string, so a copied object would still point at the
  // original. Use it in place as a local.
  const char* data_;
};

template <typename T, typename Convert>
T Leading(absl::string_view text, T deflt, Convert convert) {
  TerminatedCopy copy(text);
  char* end;
  const T v = convert(copy.c_str(), &end);
  // Only the end pointer decides, so a real 0 is returned as 0, and an out-of-range number comes
  // back as the limit that `convert` chose.
  return end == copy.c_str() ? deflt : v;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool safe_strtou64_base(absl::string_view text, uint64_t* value, int base) {
  return absl::numbers_internal::safe_strtou64_base(text, value, base);
}

// The digit check comes first because the general parser also takes signs, white space and a "0x"
// prefix. Texts refused here leave *fp unchanged.
bool StringToFp(absl::string_view text, uint64_t* fp) {
  if (text.size() != 16) return false;
  for (char c : text) {
    if (HexValue(c) < 0) return false;
  }
  return safe_strtou64_base(text, fp, 16);
}

bool HexStringToUint128(absl::string_view text, absl::uint128* value) {
  *value = 0;
  if (text.empty() || text.size() > 32) return false;
  uint64_t high = 0, low = 0;
  // The last 16 digits form the low half and those before them the high half. With 17 digits split
  // is 1, so "10000000000000000" gives high 1 and low 0.
  const size_t split = text.size() > 16 ? text.size() - 16 : 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int d = HexValue(text[i]);
    if (d < 0) return false;
    if (i < split) {
      high = high << 4 | static_cast<uint64_t>(d);
    } else {
      low = low << 4 | static_cast<uint64_t>(d);
    }
  }
  *value = absl::MakeUint128(high, low);
  return true;
}

// Works on local copies and stores the three results only on success, so a failing call leaves the
// caller's text, base and negative flag as they were.
bool safe_parse_sign_and_base(absl::string_view* text, int* base_ptr,
                              bool* negative_ptr) {
  if (text->data() == nullptr) return false;
  absl::string_view t = absl::StripAsciiWhitespace(*text);
  if (t.empty()) return false;
  int base = *base_ptr;
  bool negative = false;
  if (t[0] == '-' || t[0] == '+') {
    negative = t[0] == '-';
    t.remove_prefix(1);
    if (t.empty()) return false;
  }
  if (base == 16) {
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      t.remove_prefix(2);
      if (t.empty()) return false;
    }
  } else if (base == 0) {
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      base = 16;
      t.remove_prefix(2);
      if (t.empty()) return false;
    } else if (t[0] == '0') {
      // The zero is dropped as a prefix, so "0" alone succeeds with an empty text. The digit loop
      // of the caller then runs zero times and yields 0.
      base = 8;
      t.remove_prefix(1);
    } else {
      base = 10;
    }
  } else if (base < 2 || base > 36) {
    return false;
  }
  *text = t;
  *base_ptr = base;
  *negative_ptr = negative;
  return true;
}

bool safe_uint_internal(absl::string_view text, uint32_t* value_p, int base) {
  *value_p = 0;
  bool negative;
  // A failed parse leaves `negative` unset; the short circuit keeps it from being read.
  if (!safe_parse_sign_and_base(&text, &base, &negative) || negative) return false;
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  uint32_t value = 0;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // 36 is no valid digit in any permitted base, so characters that are neither digits nor
    // letters fail the comparison below.
    int digit = 36;
    if (u >= '0' && u <= '9') {
      digit = u - '0';
    } else if (absl::ascii_isalpha(u)) {
      digit = absl::ascii_tolower(u) - 'a' + 10;
    }
    if (digit >= base) {
      *value_p = value;
      return false;
    }
    // Tests the product first and then the sum, both without overflowing. In base 10, 429496729
    // followed by 5 gives exactly 4294967295, while a following 6 is refused.
    if (value > kMax / static_cast<uint32_t>(base) ||
        value * static_cast<uint32_t>(base) > kMax - static_cast<uint32_t>(digit)) {
      *value_p = kMax;
      return false;
    }
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  }
  *value_p = value;
  return true;
}

// Goes through 32 bits even where size_t is wider, so the limit is the same on every platform. The
// partial or saturated value is passed on after a failure too.
bool safe_strtosize_t_base(absl::string_view text, size_t* value, int base) {
  uint32_t v;
  const bool ok = safe_uint_internal(text, &v, base);
  *value = v;
  return ok;
}

int32_t ParseLeadingInt32Value(absl::string_view text, int32_t deflt) {
  return Leading<int32_t>(text, deflt, [](const char* s, char** e) {
    return internal::StrToInt32(s, e, 0);
  });
}
uint32_t ParseLeadingUInt32Value(absl::string_view text, uint32_t deflt) {
  return Leading<uint32_t>(text, deflt, [](const char* s, char** e) {
    return internal::StrToUInt32(s, e, 0);
  });
}
// With the base fixed at 10, "0x10" reads as 0: the parse stops at the 'x', and the default is not
// used because one digit was read.
int32_t ParseLeadingDec32Value(absl::string_view text, int32_t deflt) {
  return Leading<int32_t>(text, deflt, [](const char* s, char** e) {
    return internal::StrToInt32(s, e, 10);
  });
}
uint32_t ParseLeadingUDec32Value(absl::string_view text, uint32_t deflt) {
  return Leading<uint32_t>(text, deflt, [](const char* s, char** e) {
    return internal::StrToUInt32(s, e, 10);
  });
}
// strtoll saturates at the long long limits itself, so this needs no clamping step like the 32-bit
// parsers.
int64_t ParseLeadingInt64Value(absl::string_view text, int64_t deflt) {
  return Leading<int64_t>(text, deflt, [](const char* s, char** e) {
    return static_cast<int64_t>(std::strtoll(s, e, 0));
  });
}
uint64_t ParseLeadingUInt64Value(absl::string_view text, uint64_t deflt) {
  return Leading<uint64_t>(text, deflt, [](const char* s, char** e) {
    return static_cast<uint64_t>(std::strtoull(s, e, 0));
  });
}
uint64_t ParseLeadingHex64Value(absl::string_view text, uint64_t deflt) {
  return Leading<uint64_t>(text, deflt, [](const char* s, char** e) {
    return static_cast<uint64_t>(std::strtoull(s, e, 16));
  });
}
int64_t ParseLeadingDec64Value(absl::string_view text, int64_t deflt) {
  return Leading<int64_t>(text, deflt, [](const char* s, char** e) {
    return static_cast<int64_t>(std::strtoll(s, e, 10));
  });
}
uint64_t ParseLeadingUDec64Value(absl::string_view text, uint64_t deflt) {
  return Leading<uint64_t>(text, deflt, [](const char* s, char** e) {
    return static_cast<uint64_t>(std::strtoull(s, e, 10));
  });
}

double ParseLeadingDoubleValue(const char* s, double deflt) {
  internal::ScopedCLocale c_locale;
  char* end;
  // strtod sets errno on a range error but does not clear it on success, so an old error would
  // otherwise turn a good number into the default.
  errno = 0;
  const double v = std::strtod(s, &end);
  if (end == s || errno != 0) return deflt;
  return v;
}

bool ParseLeadingBoolValue(absl::string_view text, bool deflt) {
  text = absl::StripLeadingAsciiWhitespace(text);
  size_t n = 0;
  while (n < text.size() && absl::ascii_isalnum(static_cast<unsigned char>(text[n]))) ++n;
  // Takes the whole run of letters and digits, so "false!" yields "false" while "nope" is not
  // mistaken for "no". A text such as "10" is a two-character word and gives the default.
  const absl::string_view word = text.substr(0, n);
  if (word.size() == 1) {
    switch (word[0]) {
      case '0': case 'n': case 'N': return false;
      case '1': case 'y': case 'Y': return true;
      default: return deflt;
    }
  }
  if (absl::EqualsIgnoreCase(word, "no") || absl::EqualsIgnoreCase(word, "false")) {
    return false;
  }
  if (absl::EqualsIgnoreCase(word, "yes") || absl::EqualsIgnoreCase(word, "true")) {
    return true;
  }
  return deflt;
}

int32_t ParseInt32Prefix(absl::string_view text, size_t* consumed, int base) {
  TerminatedCopy copy(text);
  char* end;
  const int32_t v = internal::StrToInt32(copy.c_str(), &end, base);
  // Offsets in the copy equal offsets in `text`. Skipped white space, the sign and a base prefix
  // are counted too: "-0x10!" in base 0 gives 5.
  if (consumed != nullptr) *consumed = static_cast<size_t>(end - copy.c_str());
  return v;
}

int64_t ParseInt64Prefix(absl::string_view text, size_t* consumed, int base) {
  TerminatedCopy copy(text);
  char* end;
  const int64_t v = std::strtoll(copy.c_str(), &end, base);
  if (consumed != nullptr) *consumed = static_cast<size_t>(end - copy.c_str());
  return v;
}

void ConsumeStrayLeadingZeroes(std::string* s) {
  if (s->size() < 2 || (*s)[0] != '0') return;
  const size_t first = s->find_first_not_of('0');
  // When there are only zeros, all but the last are erased so that the number keeps one digit.
  s->erase(0, first == std::string::npos ? s->size() - 1 : first);
}

}  // namespace strings
