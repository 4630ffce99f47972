/*
 * Hands out one shared "C" locale from a function-local static, whose initialisation is
 * thread-safe.
 */
#include "strings/internal/c_locale.h"

namespace strings {
namespace internal {

locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

}  // namespace internal
}  // namespace strings
