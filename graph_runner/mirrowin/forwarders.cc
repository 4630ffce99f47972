// libmirrowin.so itself: the seventeen runner functions, each handing its
// call to libmirrowin_graph.so, and the reset of a running graph when the
// library is unloaded. It registers nothing process-wide, so it can be
// unloaded and loaded again; the graph library it needs stays loaded.

#include <dlfcn.h>
#include <limits.h>

#include <cstdio>
#include <string>

#include "graph_runner/mirrowin/graph_library.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"

namespace {

// The graph library, opened by this library's own handle rather than as a
// needed library: then the graph library never takes this library's symbol
// scope into its own, and nothing of the dynamic loader's bookkeeping for
// this library stays behind once it is unloaded.
void* graph_handle = nullptr;
const MirrowinGraphFunctions* graph_functions = nullptr;

__attribute__((constructor)) void OpenGraphLibrary() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&OpenGraphLibrary), &info) == 0 ||
      info.dli_fname == nullptr) {
    return;
  }
  // The directory this library was loaded from, resolved by the loader.
  void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (self == nullptr) return;
  char origin[PATH_MAX + 1] = {};
  const bool found = dlinfo(self, RTLD_DI_ORIGIN, origin) == 0;
  dlclose(self);
  if (!found) return;
  const std::string path = std::string(origin) + "/libmirrowin_graph.so";
  graph_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (graph_handle == nullptr) {
    fprintf(stderr, "%s\n", dlerror());
    return;
  }
  using Table = const MirrowinGraphFunctions* (*)();
  const auto table = reinterpret_cast<Table>(
      dlsym(graph_handle, "MirrowinGraph_Functions"));
  if (table != nullptr) graph_functions = table();
}

// At dlclose (and at process exit) no worker thread of a graph started
// through this library may go on calling the runner's callback. From inside
// that callback the reset is refused, as ResetGraph refuses it; after the
// graph library's own teardown at exit there is nothing left to reset.
__attribute__((destructor)) void ResetRunningGraph() {
  if (graph_functions != nullptr) graph_functions->ResetIfCreated();
  graph_functions = nullptr;
  // The graph library stays mapped (it cannot be unloaded); this only
  // returns the reference taken above.
  if (graph_handle != nullptr) dlclose(graph_handle);
  graph_handle = nullptr;
}

constexpr int kFailed = PREBUILT_RUNNER_FAILED;

}  // namespace

// Without the graph library every function fails.
#define FORWARD(name, ...)                                             \
  (graph_functions != nullptr ? graph_functions->name(__VA_ARGS__)     \
                              : kFailed)

extern "C" {

int PrebuiltTavelcorRunner_SetBaseDirectoryName(const char* name,
                                                size_t length) {
  return FORWARD(PrebuiltTavelcorRunner_SetBaseDirectoryName, name, length);
}

const char* PrebuiltTavelcorRunner_GetVersion(void) {
  return graph_functions != nullptr
             ? graph_functions->PrebuiltTavelcorRunner_GetVersion()
             : "";
}

int PrebuiltTavelcorRunner_GetErrorCode(void) {
  return FORWARD(PrebuiltTavelcorRunner_GetErrorCode);
}

int PrebuiltTavelcorRunner_GetErrorMessage(char* buffer, size_t buffer_size,
                                           size_t* length) {
  return FORWARD(PrebuiltTavelcorRunner_GetErrorMessage, buffer, buffer_size,
                                                        length);
}

int PrebuiltTavelcorRunner_GetSupportedGraphConfigs(const uint8_t** data,
                                                    size_t* size) {
  return FORWARD(PrebuiltTavelcorRunner_GetSupportedGraphConfigs, data, size);
}

int PrebuiltTavelcorRunner_UpdateGraphConfig(const char* graph_config,
                                             size_t length) {
  return FORWARD(PrebuiltTavelcorRunner_UpdateGraphConfig, graph_config, length);
}

int PrebuiltTavelcorRunner_SetInputStreamData(int32_t stream_index,
                                              int64_t timestamp,
                                              const char* data,
                                              size_t length) {
  return FORWARD(PrebuiltTavelcorRunner_SetInputStreamData, 
      stream_index, timestamp, data, length);
}

int PrebuiltTavelcorRunner_SetInputStreamPixelData(
    int32_t stream_index, int64_t timestamp, const uint8_t* pixels,
    int32_t width, int32_t height, int32_t step, int32_t format) {
  return FORWARD(PrebuiltTavelcorRunner_SetInputStreamPixelData, 
      stream_index, timestamp, pixels, width, height, step, format);
}

int PrebuiltTavelcorRunner_SetOutputStreamCallback(
    PrebuiltTavelcorRunner_OutputStreamCallback callback) {
  return FORWARD(PrebuiltTavelcorRunner_SetOutputStreamCallback, callback);
}

int PrebuiltTavelcorRunner_SetOutputPixelStreamCallback(
    PrebuiltTavelcorRunner_OutputPixelStreamCallback callback) {
  return FORWARD(PrebuiltTavelcorRunner_SetOutputPixelStreamCallback, callback);
}

int PrebuiltTavelcorRunner_SetGraphTerminationCallback(
    PrebuiltTavelcorRunner_GraphTerminationCallback callback) {
  return FORWARD(PrebuiltTavelcorRunner_SetGraphTerminationCallback, callback);
}

int PrebuiltTavelcorRunner_StartGraphExecution(void* cookie) {
  return FORWARD(PrebuiltTavelcorRunner_StartGraphExecution, cookie);
}

int PrebuiltTavelcorRunner_StopGraphExecution(bool flush) {
  return FORWARD(PrebuiltTavelcorRunner_StopGraphExecution, flush);
}

int PrebuiltTavelcorRunner_StartGraphProfiling(float period, float duration) {
  return FORWARD(PrebuiltTavelcorRunner_StartGraphProfiling, period, duration);
}

int PrebuiltTavelcorRunner_StopGraphProfiling(void) {
  return FORWARD(PrebuiltTavelcorRunner_StopGraphProfiling);
}

int PrebuiltTavelcorRunner_ResetGraph(void) {
  return FORWARD(PrebuiltTavelcorRunner_ResetGraph);
}

int PrebuiltTavelcorRunner_GetDebugInfo(const uint8_t** data, size_t* size) {
  return FORWARD(PrebuiltTavelcorRunner_GetDebugInfo, data, size);
}

}  // extern "C"
