// The image kernels over `halide_buffer_t` descriptors.
//
// Every kernel runs on the caller's thread, allocates nothing and returns 0
// on success, or the negative runtime error code of its first failed
// argument check, having written nothing. A buffer argument with a null host
// pointer and no device handle is a bounds query: the kernel fills in the
// shape it needs and returns 0 without touching pixels; its `dim` array
// must have room for the kernel's dimension count.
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

// Interleaved RGB(A): 3 dimensions (x, y, channel), x stride = channel
// count, channel stride 1.
FRAME_BUFFER_EXPORT int rgb_flip_halide(halide_buffer_t* src_rgb, bool flip_vertical,
                                        halide_buffer_t* dst_rgb);
FRAME_BUFFER_EXPORT int rgb_flip_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* rgb_flip_halide_metadata();

FRAME_BUFFER_EXPORT int rgb_resize_halide(halide_buffer_t* src_rgb, float scale_x,
                                          float scale_y, halide_buffer_t* dst_rgb);
FRAME_BUFFER_EXPORT int rgb_resize_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* rgb_resize_halide_metadata();

FRAME_BUFFER_EXPORT int rgb_rotate_halide(halide_buffer_t* src_rgb, int rotation_angle,
                                          halide_buffer_t* dst_rgb);
FRAME_BUFFER_EXPORT int rgb_rotate_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* rgb_rotate_halide_metadata();

// YUV 4:2:0: a luma plane (as grey) and a chroma plane of
// ((width + 1) / 2) x ((height + 1) / 2) x 2 (channel 0 V, 1 U), any strides.
FRAME_BUFFER_EXPORT int yuv_flip_halide(halide_buffer_t* src_y, halide_buffer_t* src_uv,
                                        bool flip_vertical, halide_buffer_t* dst_y,
                                        halide_buffer_t* dst_uv);
FRAME_BUFFER_EXPORT int yuv_flip_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* yuv_flip_halide_metadata();

FRAME_BUFFER_EXPORT int yuv_resize_halide(halide_buffer_t* src_y, halide_buffer_t* src_uv,
                                          float scale_x, float scale_y, halide_buffer_t* dst_y,
                                          halide_buffer_t* dst_uv);
FRAME_BUFFER_EXPORT int yuv_resize_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* yuv_resize_halide_metadata();

FRAME_BUFFER_EXPORT int yuv_rotate_halide(halide_buffer_t* src_y, halide_buffer_t* src_uv,
                                          int rotation_angle, halide_buffer_t* dst_y,
                                          halide_buffer_t* dst_uv);
FRAME_BUFFER_EXPORT int yuv_rotate_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* yuv_rotate_halide_metadata();

// Colour conversions.
FRAME_BUFFER_EXPORT int rgb_yuv_halide(halide_buffer_t* rgb, halide_buffer_t* dst_y,
                                       halide_buffer_t* dst_uv);
FRAME_BUFFER_EXPORT int rgb_yuv_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* rgb_yuv_halide_metadata();

// `halve`: one output pixel per chroma sample, from the top-left luma pixel
// of its 2 x 2 block. Three- and four-channel outputs must be at least 16
// pixels wide.
FRAME_BUFFER_EXPORT int yuv_rgb_halide(halide_buffer_t* src_y, halide_buffer_t* src_uv,
                                       bool halve, halide_buffer_t* rgb);
FRAME_BUFFER_EXPORT int yuv_rgb_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* yuv_rgb_halide_metadata();

FRAME_BUFFER_EXPORT int rgb_gray_halide(halide_buffer_t* rgb, halide_buffer_t* convert);
FRAME_BUFFER_EXPORT int rgb_gray_halide_argv(void** args);
FRAME_BUFFER_EXPORT const halide_filter_metadata_t* rgb_gray_halide_metadata();

#endif  // FRAME_BUFFER_IMAGE_KERNELS_H_
