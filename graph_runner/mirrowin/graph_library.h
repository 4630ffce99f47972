// The face graph's side of libmirrowin.so: libmirrowin_graph.so holds the
// graph, its registrations and the runner functions, and hands them to the
// thin libmirrowin.so through one table. libmirrowin.so can then be unloaded
// (resetting a running graph as it goes) while the graph library, whose
// registrations live in process-wide registries, stays loaded.
#ifndef GRAPH_RUNNER_MIRROWIN_GRAPH_LIBRARY_H_
#define GRAPH_RUNNER_MIRROWIN_GRAPH_LIBRARY_H_

#include "graph_runner/mirrowin/prebuilt_runner.h"

struct MirrowinGraphFunctions {
#define MIRROWIN_GRAPH_MEMBER(name) decltype(&::name) name;
  PREBUILT_RUNNER_FUNCTIONS(MIRROWIN_GRAPH_MEMBER)
#undef MIRROWIN_GRAPH_MEMBER
  // Resets a running graph as PrebuiltTavelcorRunner_ResetGraph does, without
  // creating the singleton when there is none (or none any more).
  void (*ResetIfCreated)(void);
};

extern "C" {
// The graph library's only exported symbol; the table lives as long as the
// process.
PREBUILT_RUNNER_EXPORT const MirrowinGraphFunctions* MirrowinGraph_Functions(
    void);
}

#endif  // GRAPH_RUNNER_MIRROWIN_GRAPH_LIBRARY_H_
