/*
 * Converts text between multibyte and wide strings in the current locale, and reads the wall clock
 * and the working directory. Both conversions empty the target, check the kind, measure the result
 * and only then convert, so a throw or a warning leaves the target empty.
 */
#include "Kernel/common/src/Runtime/Functions.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"

namespace {

bool ert_initDoneG = false;

}  // namespace

void ert_convert(const ert_TmplString<char>& sourceA,
                 ert_TmplString<wchar_t>& targetA, ert_MBCSType kindA) {
  static const char* const kSignature =
      "void ert_convert( const ert_TmplString< char >&, "
      "ert_TmplString< wchar_t >&, ert_MBCSType )";
  targetA.free();
  if (kindA != ert_MBCS_LOCALE) {
    throw ert_Error("%s: unknown mbcs type", kSignature);
  }
  // With a null destination the call only counts the wide characters, without the terminator, and
  // returns -1 for an invalid sequence.
  size_t count = std::mbstowcs(nullptr, sourceA.cStr(), 0);
  if (count == static_cast<size_t>(-1)) {
    ert_warning("%s: could not convert wide character string", kSignature);
    return;
  }
  std::vector<wchar_t> wide(count + 1, 0);
  std::mbstowcs(wide.data(), sourceA.cStr(), count + 1);
  targetA.assign(wide.data(), static_cast<int32>(count));
}

void ert_convert(const ert_TmplString<wchar_t>& sourceA,
                 ert_TmplString<char>& targetA, ert_MBCSType kindA) {
  static const char* const kSignature =
      "void ert_convert( const ert_TmplString< wchar_t >&, "
      "ert_TmplString< char >&, ert_MBCSType )";
  targetA.free();
  // This test must come before the general one below, which would otherwise report the reserved
  // kind as unknown.
  if (kindA == ert_MBCS_RESERVED) {
    throw ert_NotImplementedError("%s: not yet implemented", kSignature);
  }
  if (kindA != ert_MBCS_LOCALE) {
    throw ert_Error("%s: unknown mbcs type", kSignature);
  }
  size_t count = std::wcstombs(nullptr, sourceA.cStr(), 0);
  if (count == static_cast<size_t>(-1)) {
    ert_warning("%s: could not convert wide character string", kSignature);
    return;
  }
  std::vector<char> narrow(count + 1, 0);
  std::wcstombs(narrow.data(), sourceA.cStr(), count + 1);
  targetA.assign(narrow.data(), static_cast<int32>(count));
}

void ert_init() {
  if (ert_initDoneG) return;
  ert_initDoneG = true;
}

void ert_getSecUsec(uint64* secondsA, uint32* microsecondsA) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  if (secondsA != nullptr) *secondsA = static_cast<uint64>(now.tv_sec);
  if (microsecondsA != nullptr) {
    *microsecondsA = static_cast<uint32>(now.tv_usec);
  }
}

// Tries 32 bytes and doubles while getcwd reports ERANGE, so a path of 40 characters plus
// terminator succeeds with 64. Other errors end the loop, and the caller gets a warning and an
// empty string.
std::string ert_currentDirText() {
  std::vector<char> buffer(32);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      return std::string(buffer.data());
    }
    if (errno != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  ert_warning("ert_String esm_currentDir(): cannot determine current directory");
  return std::string();
}
