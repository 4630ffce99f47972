/* Compiled as C: the runner header must serve plain C runners. */
#include "graph_runner/mirrowin/prebuilt_runner.h"

#include <stddef.h>

static void IgnoreOutput(void* cookie, int32_t stream_index, int64_t timestamp,
                         const uint8_t* data, size_t size) {
  (void)cookie;
  (void)stream_index;
  (void)timestamp;
  (void)data;
  (void)size;
}

/* Calls the functions from C that need no graph; 0 when every result is the
 * documented one. */
int PrebuiltRunnerCallsFromC(void) {
  const uint8_t* data = NULL;
  size_t size = 0;
  int wrong = 0;
  wrong += PrebuiltTavelcorRunner_GetSupportedGraphConfigs(&data, &size) !=
           PREBUILT_RUNNER_OK;
  wrong += data == NULL || size == 0;
  wrong += PrebuiltTavelcorRunner_SetOutputStreamCallback(&IgnoreOutput) !=
           PREBUILT_RUNNER_OK;
  wrong += PrebuiltTavelcorRunner_SetOutputStreamCallback(NULL) !=
           PREBUILT_RUNNER_OK;
  wrong += PrebuiltTavelcorRunner_GetDebugInfo(&data, &size) !=
           PREBUILT_RUNNER_FAILED;
  wrong += PrebuiltTavelcorRunner_StopGraphExecution(false) !=
           PREBUILT_RUNNER_OK;
  return wrong;
}
