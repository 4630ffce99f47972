// The functions a pipeline runner resolves in libmirrowin.so. They are the
// library's only exported symbols (see libmirrowin.map). None of them throws;
// pointers from the runner are checked before use.

#include <cstring>
#include <string>

#include "graph_runner/mirrowin/mirrowin.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"

using ::mirrowin::kFailed;
using ::mirrowin::kOk;
using ::mirrowin::Mirrowin;

extern "C" {

// A null name is accepted only together with length 0, which sets an empty name; null with length
// 2 is refused before anything is read.
int PrebuiltTavelcorRunner_SetBaseDirectoryName(const char* name,
                                                size_t length) {
  if (name == nullptr && length != 0) return kFailed;
  // Exactly `length` bytes, a zero byte included.
  ::mirrowin::SetBaseDirectoryName(
      length == 0 ? std::string() : std::string(name, length));
  return kOk;
}

// Doesn't touch the singleton, so asking for the version creates nothing.
const char* PrebuiltTavelcorRunner_GetVersion(void) {
  return ::mirrowin::kGraphVersion;
}

int PrebuiltTavelcorRunner_GetErrorCode(void) {
  // Asking for errors must not create the singleton; with no singleton
  // nothing can have failed.
  const Mirrowin* mirrowin = Mirrowin::GetInstanceIfCreated();
  // The 1 means that a failure is recorded, not that this query failed.
  return mirrowin != nullptr && mirrowin->has_error() ? 1 : 0;
}

// A buffer that is too small is not an error: the call still returns kOk and reports the full
// length. With "No error" (8 bytes), a buffer of 7 stays untouched and length becomes 8. A caller
// can therefore ask with a null buffer and size 0, allocate, and ask again.
int PrebuiltTavelcorRunner_GetErrorMessage(char* buffer, size_t buffer_size,
                                           size_t* length) {
  if (length == nullptr || (buffer == nullptr && buffer_size != 0)) {
    return kFailed;
  }
  const Mirrowin* mirrowin = Mirrowin::GetInstanceIfCreated();
  // Held as a local copy, so the reported length and the copied bytes belong to the same text.
  const std::string message = mirrowin != nullptr
                                  ? mirrowin->error_message()
                                  : std::string(::mirrowin::kNoErrorMessage);
  *length = message.size();
  // The text goes out whole or not at all, without a terminating zero.
  if (buffer_size >= message.size()) {
    std::memcpy(buffer, message.data(), message.size());
  }
  return kOk;
}

// Hands out a pointer into the singleton's own string, not a copy, so the runner must not free it.
// The bytes are a serialized message and may contain zeros, so size is needed to read them.
int PrebuiltTavelcorRunner_GetSupportedGraphConfigs(const uint8_t** data,
                                                    size_t* size) {
  if (data == nullptr || size == nullptr) return kFailed;
  // Bound by reference on purpose: a local copy would be gone on return and leave *data dangling.
  const std::string& config = Mirrowin::GetInstance()->supported_graph_config();
  *data = reinterpret_cast<const uint8_t*>(config.data());
  *size = config.size();
  return kOk;
}

// The config is ignored; kOk doesn't mean that it was applied.
int PrebuiltTavelcorRunner_UpdateGraphConfig(const char* /*graph_config*/,
                                             size_t /*length*/) {
  return kOk;
}

// Refuses all input; frames enter through the pixel data function below.
int PrebuiltTavelcorRunner_SetInputStreamData(int32_t /*stream_index*/,
                                              int64_t /*timestamp*/,
                                              const char* /*data*/,
                                              size_t /*length*/) {
  return kFailed;
}

// The stream index is ignored, so frames for any index reach the same singleton call.
int PrebuiltTavelcorRunner_SetInputStreamPixelData(int32_t /*stream_index*/,
                                                   int64_t timestamp,
                                                   const uint8_t* pixels,
                                                   int32_t width,
                                                   int32_t height,
                                                   int32_t step,
                                                   int32_t format) {
  return Mirrowin::GetInstance()->SetInputStreamPixelData(
      timestamp, pixels, width, height, step, format);
}

// A null callback is accepted here; the failure shows only when the graph is started.
int PrebuiltTavelcorRunner_SetOutputStreamCallback(
    PrebuiltTavelcorRunner_OutputStreamCallback callback) {
  Mirrowin::GetInstance()->set_output_stream_callback(callback);
  return kOk;
}

// The callback is dropped, so it is never called.
int PrebuiltTavelcorRunner_SetOutputPixelStreamCallback(
    PrebuiltTavelcorRunner_OutputPixelStreamCallback /*callback*/) {
  return kOk;
}

int PrebuiltTavelcorRunner_SetGraphTerminationCallback(
    PrebuiltTavelcorRunner_GraphTerminationCallback callback) {
  Mirrowin::GetInstance()->set_termination_callback(callback);
  return kOk;
}

int PrebuiltTavelcorRunner_StartGraphExecution(void* cookie) {
  return Mirrowin::GetInstance()->StartGraphExecution(cookie);
}

// With no graph started this succeeds for either value of flush.
int PrebuiltTavelcorRunner_StopGraphExecution(bool flush) {
  return Mirrowin::GetInstance()->StopGraphExecution(flush);
}

int PrebuiltTavelcorRunner_StartGraphProfiling(float /*period*/,
                                               float /*duration*/) {
  return kOk;
}

int PrebuiltTavelcorRunner_StopGraphProfiling(void) { return kOk; }

int PrebuiltTavelcorRunner_ResetGraph(void) {
  return Mirrowin::GetInstance()->ResetGraph();
}

// Leaves both outputs unwritten, so the caller must not read them after the failure.
int PrebuiltTavelcorRunner_GetDebugInfo(const uint8_t** /*data*/,
                                        size_t* /*size*/) {
  return kFailed;
}

}  // extern "C"
