#ifndef KERNEL_COMMON_SRC_RUNTIME_TMPLSTRING_H_
#define KERNEL_COMMON_SRC_RUNTIME_TMPLSTRING_H_

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>
#include <type_traits>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/RefCounter.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/Types.h"

// The process's current directory, asked with a buffer that doubles while the
// system answers "too small". Any other failure gives the warning of
// esm_currentDir and an empty text. Defined in Functions.cc.
std::string ert_currentDirText();

// Length of a NUL-terminated text; 0 for null.
template <class T>
int32 ert_length(const T* textA) {
  if (textA == nullptr) return 0;
  int32 length = 0;
  while (textA[length] != 0) ++length;
  return length;
}

// True when both NUL-terminated texts are equal element for element (two null
// texts are equal; null equals only null).
template <class T>
bool ert_equal(const T* aA, const T* bA) {
  if (aA == bA) return true;
  if (aA == nullptr || bA == nullptr) return false;
  while (*aA != 0 && *aA == *bA) {
    ++aA;
    ++bA;
  }
  return *aA == *bA;
}

// The kernel's string over characters T (char or wchar_t): the characters in
// the array with a NUL after the last one at all times (so the block always
// exists and holds at least length() + 1 elements), and the length.
template <class T>
class ert_TmplString : public ert_TmplArr<T>, public virtual ert_RefCounter {
 public:
  typedef ert_TmplArr<T> Arr;
  using Arr::arrPtrE;
  using Arr::sizeE;

  ert_TmplString() : lengthE(0) { setEmpty(); }
  ert_TmplString(const T* textA) : lengthE(0) {
    setEmpty();
    operator=(textA);
  }
  ert_TmplString(const ert_TmplString& stringA)
      : ert_RefCounter(), Arr(), lengthE(0) {
    setEmpty();
    operator=(stringA);
  }
  explicit ert_TmplString(T charA) : lengthE(0) {
    setEmpty();
    operator=(charA);
  }
  // The decimal text of valueA ("%i").
  explicit ert_TmplString(int32 valueA) : lengthE(0) {
    setEmpty();
    char text[16];
    std::snprintf(text, sizeof(text), "%i", valueA);
    for (int32 i = 0; text[i] != 0; ++i) operator+=(static_cast<T>(text[i]));
  }
  ~ert_TmplString() override {}

  int32 length() const { return lengthE; }
  bool empty() const { return lengthE == 0; }
  // The NUL-terminated characters; never null.
  const T* cStr() const { return arrPtrE; }
  T& operator[](int32 indexA) { return arrPtrE[indexA]; }
  const T& operator[](int32 indexA) const { return arrPtrE[indexA]; }

  // Replaces the content with a copy of textA (empty for null).
  ert_TmplString& operator=(const T* textA) { return assign(textA, -1); }
  ert_TmplString& operator=(const ert_TmplString& stringA) {
    if (this == &stringA) return *this;
    return assign(stringA.arrPtrE, stringA.lengthE);
  }
  // Takes the array's elements up to its first NUL or its end.
  ert_TmplString& operator=(const ert_TmplArr<T>& arrA) {
    if (static_cast<const ert_TmplArr<T>*>(this) == &arrA) return *this;
    int32 n = 0;
    while (n < arrA.sizeE && arrA.arrPtrE[n] != 0) ++n;
    return assign(arrA.arrPtrE, n);
  }
  ert_TmplString& operator=(T charA) {
    T text[2] = {charA, 0};
    return assign(text, -1);
  }

  // Copies textA up to its first NUL or countA characters, whichever comes
  // first (a negative count means the whole text).
  ert_TmplString& assign(const T* textA, int32 countA) {
    int32 n = 0;
    if (textA != nullptr) {
      while ((countA < 0 || n < countA) && textA[n] != 0) ++n;
    }
    if (overlaps(textA)) {
      ert_TmplString copy;
      copy.assign(textA, n);
      return operator=(copy);
    }
    Arr::size(n + 1, false);
    for (int32 i = 0; i < n; ++i) arrPtrE[i] = textA[i];
    arrPtrE[n] = 0;
    lengthE = n;
    return *this;
  }

  // Makes room for incrementA more characters: when the length plus the
  // increment reaches the element count, the block grows to the larger of
  // twice its count and (needed < 31 ? 32 : needed + 1), keeping the text.
  void checkIncrementSize(int32 incrementA) {
    int32 needed = lengthE + incrementA;
    if (needed >= sizeE) {
      int32 grown = needed < 31 ? 32 : needed + 1;
      if (2 * sizeE > grown) grown = 2 * sizeE;
      Arr::size(grown, true);
    }
  }

  ert_TmplString& operator+=(T charA) {
    checkIncrementSize(1);
    arrPtrE[lengthE++] = charA;
    arrPtrE[lengthE] = 0;
    return *this;
  }
  ert_TmplString& operator+=(const T* textA) { return append(textA, -1); }
  ert_TmplString& operator+=(const ert_TmplString& stringA) {
    return append(stringA.arrPtrE, stringA.lengthE);
  }

  // Appends textA countA times (nothing for 0 or less).
  ert_TmplString& repeat(const T* textA, int32 countA) {
    ert_TmplString copy(textA);
    for (int32 i = 0; i < countA; ++i) operator+=(copy);
    return *this;
  }

  ert_TmplString operator+(const ert_TmplString& stringA) const {
    ert_TmplString result(*this);
    return result += stringA;
  }
  ert_TmplString operator+(const T* textA) const {
    ert_TmplString result(*this);
    return result += textA;
  }
  ert_TmplString operator+(T charA) const {
    ert_TmplString result(*this);
    return result += charA;
  }

  bool operator==(const ert_TmplString& stringA) const {
    return ert_equal(arrPtrE, stringA.arrPtrE);
  }
  bool operator==(const T* textA) const {
    return ert_equal<T>(arrPtrE, textA == nullptr ? emptyText() : textA);
  }
  bool operator!=(const ert_TmplString& stringA) const {
    return !operator==(stringA);
  }
  bool operator!=(const T* textA) const { return !operator==(textA); }

  // True when this string sorts after stringA: the first differing character
  // over the common length decides (compared unsigned); on a common prefix
  // the longer string sorts after.
  bool operator>(const ert_TmplString& stringA) const {
    int32 common = lengthE < stringA.lengthE ? lengthE : stringA.lengthE;
    for (int32 i = 0; i < common; ++i) {
      Unsigned a = static_cast<Unsigned>(arrPtrE[i]);
      Unsigned b = static_cast<Unsigned>(stringA.arrPtrE[i]);
      if (a != b) return a > b;
    }
    return lengthE > stringA.lengthE;
  }

  // Empties the string, leaving a one-element block with the terminator.
  void free() {
    Arr::deletePtrs();
    setEmpty();
  }

  // countA characters from positionA; the rest when fewer remain; empty when
  // positionA lies beyond the end.
  ert_TmplString subString(int32 positionA, int32 countA) const {
    ert_TmplString result;
    if (positionA < 0) positionA = 0;
    if (positionA >= lengthE || countA <= 0) return result;
    if (countA > lengthE - positionA) countA = lengthE - positionA;
    result.assign(arrPtrE + positionA, countA);
    return result;
  }
  ert_TmplString subString(int32 positionA) const {
    return subString(positionA, lengthE);
  }

  // Whether textA occurs in the string; the second form searches from
  // startA on and stores the position of the first match.
  bool contains(const T* textA) const {
    int32 position = 0;
    return contains(textA, position, 0);
  }
  bool contains(const T* textA, int32& positionA, int32 startA) const {
    int32 n = ert_length(textA);
    if (startA < 0) startA = 0;
    for (int32 i = startA; i + n <= lengthE; ++i) {
      int32 j = 0;
      while (j < n && arrPtrE[i + j] == textA[j]) ++j;
      if (j == n) {
        positionA = i;
        return true;
      }
    }
    return false;
  }
  bool contains(const ert_TmplString& stringA, int32& positionA,
                int32 startA) const {
    return contains(stringA.arrPtrE, positionA, startA);
  }

  // Inserts textA before positionA (0 to length()); a position outside that
  // range throws ert_RangeError.
  ert_TmplString& insert(int32 positionA, const T* textA) {
    if (positionA < 0 || positionA > lengthE) throwInsertError(positionA, textA);
    ert_TmplString tail = subString(positionA);
    ert_TmplString text(textA);
    truncate(positionA);
    operator+=(text);
    return operator+=(tail);
  }
  ert_TmplString& insert(int32 positionA, const ert_TmplString& stringA) {
    return insert(positionA, stringA.arrPtrE);
  }

  // Removes countA characters at positionA; a position at or past the end
  // does nothing, a count reaching the end truncates.
  ert_TmplString& remove(int32 positionA, int32 countA) {
    if (positionA < 0 || positionA >= lengthE || countA <= 0) return *this;
    if (countA >= lengthE - positionA) return truncate(positionA);
    for (int32 i = positionA; i + countA <= lengthE; ++i) {
      arrPtrE[i] = arrPtrE[i + countA];
    }
    lengthE -= countA;
    return *this;
  }

  // Replaces every occurrence of fromA by toA, scanning left to right and
  // continuing after each inserted text. An empty fromA changes nothing.
  ert_TmplString& replace(const ert_TmplString& fromA,
                          const ert_TmplString& toA) {
    if (fromA.lengthE == 0) return *this;
    ert_TmplString from(fromA), to(toA);  // either may be this string
    ert_TmplString result;
    int32 start = 0, position = 0;
    while (contains(from.arrPtrE, position, start)) {
      result.append(arrPtrE + start, position - start);
      result += to;
      start = position + from.lengthE;
    }
    if (start == 0) return *this;
    result.append(arrPtrE + start, lengthE - start);
    return operator=(result);
  }

  // Every character to lower case, in place (per byte for char).
  ert_TmplString& lower() {
    for (int32 i = 0; i < lengthE; ++i) arrPtrE[i] = toLower(arrPtrE[i]);
    return *this;
  }

  // Every backslash to a slash, in place.
  ert_TmplString& correctDirSeparators() {
    for (int32 i = 0; i < lengthE; ++i) {
      if (arrPtrE[i] == T('\\')) arrPtrE[i] = T('/');
    }
    return *this;
  }

  // Path properties.
  // True for "/..." and for a drive path such as "C:/...".
  bool absolutePath() const {
    if (lengthE > 0 && arrPtrE[0] == T('/')) return true;
    if (lengthE > 2 && arrPtrE[1] == T(':') && arrPtrE[2] == T('/')) {
      T c = arrPtrE[0];
      return (c >= T('A') && c <= T('Z')) || (c >= T('a') && c <= T('z'));
    }
    return false;
  }
  // The text behind the last "." (across "/" as well); empty without a dot.
  ert_TmplString lastExt() const {
    for (int32 i = lengthE - 1; i >= 0; --i) {
      if (arrPtrE[i] == T('.')) return subString(i + 1);
    }
    return ert_TmplString();
  }
  // The directory part: up to the last "/", "\" or ":"; a colon stays in
  // the result, and so does a slash right after a colon (a drive root such
  // as "D:/"). Empty without a separator.
  ert_TmplString pathName() const {
    for (int32 i = lengthE - 1; i >= 0; --i) {
      T c = arrPtrE[i];
      if (c == T(':')) return subString(0, i + 1);
      if (c == T('/') || c == T('\\')) {
        if (c == T('/') && i >= 2 && arrPtrE[i - 1] == T(':')) {
          return subString(0, i + 1);
        }
        return subString(0, i);
      }
    }
    return ert_TmplString();
  }
  // Normalises the path in place: separators made "/", a relative path
  // prefixed with the current directory and "/", every "/./" reduced to "/",
  // and every "/../" removed together with the segment before it. A "/../"
  // with no segment before it gives a warning and ends the normalisation,
  // leaving the rest as it is.
  ert_TmplString& normalizePath() {
    correctDirSeparators();
    if (!absolutePath()) {
      std::string dir = ert_currentDirText();
      ert_TmplString prefix;
      for (char c : dir) prefix += static_cast<T>(static_cast<unsigned char>(c));
      prefix += T('/');
      prefix += *this;
      operator=(prefix);
    }
    static const T kCurrent[] = {T('/'), T('.'), T('/'), 0};
    static const T kParent[] = {T('/'), T('.'), T('.'), T('/'), 0};
    int32 position = 0;
    while (contains(kCurrent, position, position)) remove(position, 2);
    position = 0;
    while (contains(kParent, position, position)) {
      int32 previous = position - 1;
      while (previous >= 0 && arrPtrE[previous] != T('/')) --previous;
      if (previous < 0) {
        ert_warning(
            "void ert_TmplString< T >::normalizePath(): processed path "
            "contains parent directory string '..' but parent directory "
            "cannot be determined");
        break;
      }
      remove(previous + 1, position + 3 - previous);
      position = previous;
    }
    return *this;
  }

  // The text after the last "/", ":" or "\".
  ert_TmplString fileName() const {
    for (int32 i = lengthE - 1; i >= 0; --i) {
      T c = arrPtrE[i];
      if (c == T('/') || c == T(':') || c == T('\\')) return subString(i + 1);
    }
    return *this;
  }
  // Cuts the string at the last "." that follows the last "/" or "\".
  ert_TmplString& removeLastExt() {
    for (int32 i = lengthE - 1; i >= 0; --i) {
      T c = arrPtrE[i];
      if (c == T('/') || c == T('\\')) break;
      if (c == T('.')) return truncate(i);
    }
    return *this;
  }

  // Number conversions of the leading text (0 when there is none).
  int32 toInt32() const {
    return static_cast<int32>(std::strtol(narrow().c_str(), nullptr, 10));
  }
  double toDouble() const { return atof(narrow().c_str()); }
  float toFloat() const { return static_cast<float>(toDouble()); }
  static double atof(const char* textA) {
    return textA == nullptr ? 0.0 : std::strtod(textA, nullptr);
  }

  // Replaces the content with the whole printf-formatted text, however long.
  // A format the C library refuses leaves the string empty.
  ERT_PRINTF_FORMAT(2, 3) ert_TmplString& printf(const char* formatA, ...) {
    va_list argsA;
    va_start(argsA, formatA);
    vprintf(formatA, argsA);
    va_end(argsA);
    return *this;
  }
  ert_TmplString& vprintf(const char* formatA, va_list argsA) {
    char buffer[1024];
    va_list copy;
    va_copy(copy, argsA);
    int needed = formatA != nullptr
                     ? std::vsnprintf(buffer, sizeof(buffer), formatA, copy)
                     : 0;
    va_end(copy);
    if (needed < 0) return assignNarrow("", 0);
    if (needed < static_cast<int>(sizeof(buffer))) {
      return assignNarrow(buffer, needed);
    }
    ert_TmplArr<char> large(needed + 1);
    va_copy(copy, argsA);
    needed = std::vsnprintf(large.arrPtrE, needed + 1, formatA, copy);
    va_end(copy);
    return assignNarrow(large.arrPtrE, needed < 0 ? 0 : needed);
  }

 private:
  typedef typename std::conditional<sizeof(T) == 1, unsigned char,
                                    uint32>::type Unsigned;

  static const T* emptyText() {
    static const T text[1] = {0};
    return text;
  }
  static T toLower(T cA) {
    if (sizeof(T) == 1) {
      return static_cast<T>(std::tolower(static_cast<unsigned char>(cA)));
    }
    return static_cast<T>(std::towlower(static_cast<wint_t>(cA)));
  }

  void setEmpty() {
    Arr::size(1, false);
    arrPtrE[0] = 0;
    lengthE = 0;
  }
  bool overlaps(const T* textA) const {
    return textA != nullptr && arrPtrE != nullptr && textA >= arrPtrE &&
           textA < arrPtrE + sizeE;
  }
  ert_TmplString& truncate(int32 lengthA) {
    lengthE = lengthA;
    arrPtrE[lengthE] = 0;
    return *this;
  }
  ert_TmplString& append(const T* textA, int32 countA) {
    int32 n = 0;
    if (textA != nullptr) {
      while ((countA < 0 || n < countA) && textA[n] != 0) ++n;
    }
    if (n == 0) return *this;
    if (overlaps(textA)) {
      ert_TmplString copy;
      copy.assign(textA, n);
      return append(copy.arrPtrE, n);
    }
    checkIncrementSize(n);
    for (int32 i = 0; i < n; ++i) arrPtrE[lengthE + i] = textA[i];
    lengthE += n;
    arrPtrE[lengthE] = 0;
    return *this;
  }
  // Assigns narrow characters, widened one by one for wide strings.
  ert_TmplString& assignNarrow(const char* textA, int32 countA) {
    Arr::size(countA + 1, false);
    for (int32 i = 0; i < countA; ++i) {
      arrPtrE[i] = static_cast<T>(static_cast<unsigned char>(textA[i]));
    }
    arrPtrE[countA] = 0;
    lengthE = countA;
    return *this;
  }
  // The characters as narrow text (for number conversions and messages);
  // wide characters beyond ASCII become '?'.
  std::string narrow() const {
    std::string text;
    text.reserve(lengthE);
    for (int32 i = 0; i < lengthE; ++i) {
      Unsigned c = static_cast<Unsigned>(arrPtrE[i]);
      text += (sizeof(T) == 1 || c < 128) ? static_cast<char>(c) : '?';
    }
    return text;
  }
  [[noreturn]] void throwInsertError(int32 positionA, const T* textA) const {
    std::string self = narrow();
    std::string text = ert_TmplString(textA).narrow();
    throw ert_RangeError(
        "ert_TmplString< T >& ert_TmplString< T >::insert( int32 positionA, "
        "const T* subCStringA ): insertion past end of string at position "
        "%i;*this: '%s', subString: '%s', length = %i",
        positionA, self.c_str(), text.c_str(), lengthE);
  }

  int32 lengthE;
};

template <class T>
ert_TmplString<T> operator+(const T* textA, const ert_TmplString<T>& stringA) {
  ert_TmplString<T> result(textA);
  return result += stringA;
}
template <class T>
ert_TmplString<T> operator+(T charA, const ert_TmplString<T>& stringA) {
  ert_TmplString<T> result(charA);
  return result += stringA;
}

// The kernel's 8-bit string as used by the runtime and stream modules;
// ebs_String adds its stream forms.
typedef ert_TmplString<char> ert_String;

#endif  // KERNEL_COMMON_SRC_RUNTIME_TMPLSTRING_H_
