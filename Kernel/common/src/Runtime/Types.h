#ifndef KERNEL_COMMON_SRC_RUNTIME_TYPES_H_
#define KERNEL_COMMON_SRC_RUNTIME_TYPES_H_

// Fixed-width integer names used throughout the kernel and in its messages.
// int64 and uint64 are spelled as long long so that they stay distinct from
// long, which the streams treat as a 32-bit value of its own.
typedef signed char int8;
typedef unsigned char uint8;
typedef short int16;
typedef unsigned short uint16;
typedef int int32;
typedef unsigned int uint32;
typedef long long int64;
typedef unsigned long long uint64;

static_assert(sizeof(int8) == 1 && sizeof(uint8) == 1, "8-bit types");
static_assert(sizeof(int16) == 2 && sizeof(uint16) == 2, "16-bit types");
static_assert(sizeof(int32) == 4 && sizeof(uint32) == 4, "32-bit types");
static_assert(sizeof(int64) == 8 && sizeof(uint64) == 8, "64-bit types");

// printf-style argument checking for the kernel's formatting functions.
// Placed in front of a declaration or definition; for member functions the
// implicit object argument counts as argument 1.
#if defined(__GNUC__)
#define ERT_PRINTF_FORMAT(format_index, first_arg) \
  [[gnu::format(printf, format_index, first_arg)]]
#else
#define ERT_PRINTF_FORMAT(format_index, first_arg)
#endif

#endif  // KERNEL_COMMON_SRC_RUNTIME_TYPES_H_
