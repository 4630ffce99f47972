// The image kernels over `halide_buffer_t` descriptors.
//
// Every kernel runs on the caller's thread, allocates nothing and returns 0
// on success, or the negative runtime error code of its first failed
// argument check, having written nothing. A buffer argument with a null host
// pointer and no device handle is a bounds query: the kernel fills in the
// shape it needs and returns 0 without touching pixels.
//
// Each kernel also has an "_argv" entry point taking its arguments as an
// array (buffers as `halide_buffer_t*`, scalars as pointers to their value)
// and a "_metadata" entry point describing its arguments.

#ifndef FRAME_BUFFER_IMAGE_KERNELS_H_
#define FRAME_BUFFER_IMAGE_KERNELS_H_

#include "HalideRuntime.h"

#define FRAME_BUFFER_EXPORT __attribute__((visibility("default")))

// Grey planes: 2 dimensions (x, y), x stride 1.
FRAME_BUFFER_EXPORT int gray_resize_halide(halide_buffer_t* src_y, float scale_x,
                                           float scale_y, halide_buffer_t* dst_y);
FRAME_BUFFER_EXPORT int gray_resize_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* gray_resize_halide_metadata();

FRAME_BUFFER_EXPORT int gray_rotate_halide(halide_buffer_t* src_y, int rotation_angle,
                                           halide_buffer_t* dst_y);
FRAME_BUFFER_EXPORT int gray_rotate_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* gray_rotate_halide_metadata();

FRAME_BUFFER_EXPORT int gray_flip_halide(halide_buffer_t* src_y, bool flip_vertical,
                                         halide_buffer_t* dst_y);
FRAME_BUFFER_EXPORT int gray_flip_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* gray_flip_halide_metadata();

#endif  // FRAME_BUFFER_IMAGE_KERNELS_H_
