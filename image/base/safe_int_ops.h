// Overflow-checked integer products for image sizes.

#ifndef IMAGE_BASE_SAFE_INT_OPS_H_
#define IMAGE_BASE_SAFE_INT_OPS_H_

#include <cstddef>
#include <cstdint>
#include <limits>

namespace util_intops {

// Sets *product to a * b and returns true when the exact product fits in a
// signed 32-bit integer; otherwise returns false and leaves *product alone.
inline bool SafeMultiply(int32_t a, int32_t b, int32_t* product) {
  const int64_t exact = static_cast<int64_t>(a) * static_cast<int64_t>(b);
  if (exact < std::numeric_limits<int32_t>::min() ||
      exact > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *product = static_cast<int32_t>(exact);
  return true;
}

// Sets *product to a * b and returns true when it fits in a size_t;
// otherwise returns false and leaves *product alone.
inline bool SafeMultiply(size_t a, size_t b, size_t* product) {
  size_t result;
  if (__builtin_mul_overflow(a, b, &result)) return false;
  *product = result;
  return true;
}

}  // namespace util_intops

#endif  // IMAGE_BASE_SAFE_INT_OPS_H_
