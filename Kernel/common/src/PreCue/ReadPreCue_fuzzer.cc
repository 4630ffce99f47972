// Reads one object of any registered class, with the pre-cue table
// registered, as text and as binary; the whole input is also taken as
// landmark-graph data, and a graph that decodes must encode to data that
// decodes to the same node count, ids and positions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/PreCue/ClassRegistry.h"
#include "Kernel/common/src/PreCue/Functions.h"

namespace {

void decodeGraph(const uint8_t* dataA, size_t sizeA) {
  if (sizeA > 1 << 20) return;
  ebs_ByteArr data(static_cast<int32>(sizeA));
  for (size_t i = 0; i < sizeA; ++i) data[static_cast<int32>(i)] = dataA[i];
  egp_SpatialGraph graph;
  try {
    graph = vpt_graphDecode(data);
  } catch (const ert_Error&) {
    return;
  }
  const egp_SpatialGraph again = vpt_graphDecode(vpt_graphEncode(graph));
  if (again.numberOfNodes() != graph.numberOfNodes()) std::abort();
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    if (again.id(i) != graph.id(i) ||
        again.groupBF(i).wordE != graph.groupBF(i).wordE ||
        again.position(i).xE != graph.position(i).xE) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vpt_init();
  decodeGraph(dataA, sizeA);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      kernel_testing::readRewritten(dataA, sizeA, kind);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
