#ifndef KERNEL_COMMON_SRC_TOOLKIT_INT64_H_
#define KERNEL_COMMON_SRC_TOOLKIT_INT64_H_

// The toolkit's signed 64-bit integer for sizes, limits, job parts and ids.
typedef long long vtk_int64;

#endif  // KERNEL_COMMON_SRC_TOOLKIT_INT64_H_
