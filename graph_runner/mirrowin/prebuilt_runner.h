/*
 * Functions that a pipeline runner calls on a prebuilt graph library
 * (libmirrowin.so). Plain C so that any runner can load the library with
 * dlopen() and resolve the functions by name.
 *
 * Results: 0 success, 1 failure or not supported, 3 graph already started.
 * The functions never throw. They may be called from any thread, several at
 * once: a start, stop or reset waits for one under way on another thread,
 * and frames fed from several threads enter the graph one at a time (a frame
 * whose timestamp is not later than the last one taken is refused, whichever
 * thread sent it). The output callback runs on a worker thread of the graph,
 * with no lock of the library held, so it may call the functions too; from
 * inside it, though, StopGraphExecution and ResetGraph answer 1 and change
 * nothing, and so does StartGraphExecution before a start succeeded (each
 * would wait for the very callback that asks).
 */
#ifndef GRAPH_RUNNER_MIRROWIN_PREBUILT_RUNNER_H_
#define GRAPH_RUNNER_MIRROWIN_PREBUILT_RUNNER_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define PREBUILT_RUNNER_EXPORT __attribute__((visibility("default")))
#else
#define PREBUILT_RUNNER_EXPORT
#endif

/* The seventeen exported functions, for runners that resolve them by name:
 * PREBUILT_RUNNER_FUNCTIONS(X) expands X(name) once for each. */
#define PREBUILT_RUNNER_FUNCTIONS(X)                     \
  X(PrebuiltTavelcorRunner_SetBaseDirectoryName)         \
  X(PrebuiltTavelcorRunner_GetVersion)                   \
  X(PrebuiltTavelcorRunner_GetErrorCode)                 \
  X(PrebuiltTavelcorRunner_GetErrorMessage)              \
  X(PrebuiltTavelcorRunner_GetSupportedGraphConfigs)     \
  X(PrebuiltTavelcorRunner_UpdateGraphConfig)            \
  X(PrebuiltTavelcorRunner_SetInputStreamData)           \
  X(PrebuiltTavelcorRunner_SetInputStreamPixelData)      \
  X(PrebuiltTavelcorRunner_SetOutputStreamCallback)      \
  X(PrebuiltTavelcorRunner_SetOutputPixelStreamCallback) \
  X(PrebuiltTavelcorRunner_SetGraphTerminationCallback)  \
  X(PrebuiltTavelcorRunner_StartGraphExecution)          \
  X(PrebuiltTavelcorRunner_StopGraphExecution)           \
  X(PrebuiltTavelcorRunner_StartGraphProfiling)          \
  X(PrebuiltTavelcorRunner_StopGraphProfiling)           \
  X(PrebuiltTavelcorRunner_ResetGraph)                   \
  X(PrebuiltTavelcorRunner_GetDebugInfo)

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the functions below. */
enum {
  PREBUILT_RUNNER_OK = 0,
  PREBUILT_RUNNER_FAILED = 1,
  PREBUILT_RUNNER_ALREADY_STARTED = 3,
};

/* The frames PrebuiltTavelcorRunner_SetInputStreamPixelData takes: each side
 * from 1 to PREBUILT_RUNNER_MAX_FRAME_SIDE pixels, and the frame, each side
 * rounded up to whole blocks of PREBUILT_RUNNER_FRAME_BLOCK_SIDE pixels (the
 * detector's grid), covering at most PREBUILT_RUNNER_MAX_PADDED_FRAME_AREA
 * pixels (7680 x 4320 fits; 8192 x 8192 does not). Within the range no frame
 * costs the library more than 256 MiB over what 640 x 480 frames cost. */
enum {
  PREBUILT_RUNNER_MAX_FRAME_SIDE = 8192,
  PREBUILT_RUNNER_FRAME_BLOCK_SIDE = 128,
  PREBUILT_RUNNER_MAX_PADDED_FRAME_AREA = 33554432, /* 8192 x 4096 */
};

/* Pixel formats of PrebuiltTavelcorRunner_SetInputStreamPixelData. */
enum {
  PREBUILT_RUNNER_PIXEL_FORMAT_RGBA = 1, /* 4 bytes a pixel; grey = mean of 3 */
  PREBUILT_RUNNER_PIXEL_FORMAT_GRAY8 = 2,
};

/* Receives one output packet: the bytes of a serialized message, valid only
 * during the call. The cookie is the one given to StartGraphExecution. This
 * library sends one graph_runner.face.FaceOutput (face_output.proto) per
 * frame with a face, at the frame's timestamp; its box is in the pixels of
 * a 640x480 frame whatever the size of the frames sent: scale by
 * width / 640 and height / 480 for the frame's own pixels. */
typedef void (*PrebuiltTavelcorRunner_OutputStreamCallback)(
    void* cookie, int32_t stream_index, int64_t timestamp,
    const uint8_t* data, size_t size);

/* Receives one output frame (not produced by this library). */
typedef void (*PrebuiltTavelcorRunner_OutputPixelStreamCallback)(
    void* cookie, int32_t stream_index, int64_t timestamp,
    const uint8_t* pixels, int32_t width, int32_t height, int32_t step,
    int32_t format);

/* Told that the graph ended (stored; this library never calls it). */
typedef void (*PrebuiltTavelcorRunner_GraphTerminationCallback)(
    void* cookie, const uint8_t* data, size_t size);

/* Directory of the model files; `length` bytes are copied from `name`.
 * Takes effect at the next start. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_SetBaseDirectoryName(
    const char* name, size_t length);

/* The library's version text, "0.1". */
PREBUILT_RUNNER_EXPORT const char* PrebuiltTavelcorRunner_GetVersion(void);

/* 1 once a failure has been recorded, else 0. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_GetErrorCode(void);

/* Text of the last recorded failure, or "No error". Its length goes to
 * `*length`; the text (no terminating zero) goes to `buffer` only when
 * `buffer_size` is at least that length. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_GetErrorMessage(
    char* buffer, size_t buffer_size, size_t* length);

/* A serialized graph_runner.Options message describing the supported graph.
 * The bytes stay valid for the life of the process. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_GetSupportedGraphConfigs(
    const uint8_t** data, size_t* size);

/* Accepted and ignored. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_UpdateGraphConfig(
    const char* graph_config, size_t length);

/* Semantic input is not supported: returns 1. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_SetInputStreamData(
    int32_t stream_index, int64_t timestamp, const char* data, size_t length);

/* Adds one frame of `width` x `height` pixels in the given pixel format at
 * `timestamp`, as an 8-bit grey frame. `step` is honoured: it is the number
 * of bytes from the start of one row of `pixels` to the next, at least the
 * packed row (`width` bytes in format 2, 4 x `width` in format 1); a smaller
 * step, 0 included, means packed rows. `pixels` must hold `height` - 1 such
 * steps and one packed row, spanning at most 2147483647 bytes. Answers 0
 * when the graph took the frame, else 1. A frame outside the range above
 * (or without pixels) is refused before anything is allocated, with the
 * reason recorded for the error queries; so is a timestamp not later than
 * the last frame's, and any refusal by the graph. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_SetInputStreamPixelData(
    int32_t stream_index, int64_t timestamp, const uint8_t* pixels,
    int32_t width, int32_t height, int32_t step, int32_t format);

PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_SetOutputStreamCallback(
    PrebuiltTavelcorRunner_OutputStreamCallback callback);

/* Accepted and ignored. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_SetOutputPixelStreamCallback(
    PrebuiltTavelcorRunner_OutputPixelStreamCallback callback);

PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_SetGraphTerminationCallback(
    PrebuiltTavelcorRunner_GraphTerminationCallback callback);

/* Starts the graph once per process; `cookie` comes back with each output.
 * Answers once every node of the graph has opened: 0 when the graph runs,
 * 1 when it cannot (a model or anchor file missing or unreadable, no output
 * callback, ...), with the failure recorded for the error queries and no
 * graph left behind, so that a later start (say after a new base directory)
 * can succeed; 3 after a start with a non-null cookie succeeded. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_StartGraphExecution(
    void* cookie);

/* Closes the graph's inputs and, unless `flush`, cancels the run. Does not
 * wait. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_StopGraphExecution(
    bool flush);

/* Accepted and ignored. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_StartGraphProfiling(
    float period, float duration);
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_StopGraphProfiling(void);

/* Cancels the run, waits for it and destroys the graph. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_ResetGraph(void);

/* Not supported: returns 1. */
PREBUILT_RUNNER_EXPORT int PrebuiltTavelcorRunner_GetDebugInfo(
    const uint8_t** data, size_t* size);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* GRAPH_RUNNER_MIRROWIN_PREBUILT_RUNNER_H_ */
