// The table through which libmirrowin.so reaches the runner functions.

#include "graph_runner/mirrowin/graph_library.h"

#include "graph_runner/mirrowin/mirrowin.h"

namespace {

void ResetIfCreated() {
  // The singleton is gone after the process-exit teardown; nothing to reset
  // then, and nothing must be created.
  if (::mirrowin::Mirrowin* instance =
          ::mirrowin::Mirrowin::GetInstanceIfCreated()) {
    instance->ResetGraph();
  }
}

constexpr MirrowinGraphFunctions kFunctions = {
#define MIRROWIN_GRAPH_ENTRY(name) &::name,
    PREBUILT_RUNNER_FUNCTIONS(MIRROWIN_GRAPH_ENTRY)
#undef MIRROWIN_GRAPH_ENTRY
    &ResetIfCreated,
};

}  // namespace

extern "C" const MirrowinGraphFunctions* MirrowinGraph_Functions(void) {
  return &kFunctions;
}
