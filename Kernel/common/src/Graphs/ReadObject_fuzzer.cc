// libFuzzer target: reads one object of any registered class, the geometry
// and graph classes included, from arbitrary bytes, as text and as a binary
// stream. Errors are expected; crashes, hangs and leaks are not. An object
// that reads is written in binary, read back and written again: both
// writes must give the same bytes. A raw graph that reads is also searched
// and edited, which must keep its edges among its nodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/RawGraph.h"
#include "Kernel/common/src/Stream/InMemStream.h"

namespace {

void checkRawGraph(egp_RawGraph& graphA) {
  ebs_IntArr ids = graphA.idArr(ebs_BitField(0xffffffffu));
  ids.add(0x7fffffff);
  ebs_IntArr found = graphA.indexArr(ids);
  for (int32 k = 0; k < found.size(); ++k) {
    if (found[k] >= 0 && graphA.id(found[k]) != ids[k]) std::abort();
  }
  if (graphA.numberOfNodes() > 1) {
    graphA.insertNode(1);
    graphA.connect(0, 1);
    graphA.removeNode(0, egp_NODE_INDEX);
  }
  graphA.removeNode(0x40000000, egp_NODE_GROUP_MASK);
  const int32 n = graphA.numberOfNodes();
  for (int32 e = 0; e < graphA.numberOfEdges(); ++e) {
    const egp_Edge& edge = graphA.edge(e);
    if (edge.indexAE < 0 || edge.indexAE >= n || edge.indexBE < 0 ||
        edge.indexBE >= n || edge.nodeAE.ptr() != &graphA.node(edge.indexAE)) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  egp_init();
  static const uint8_t kEmpty = 0;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      esm_InMemStream in(sizeA > 0 ? dataA : &kEmpty, static_cast<int64>(sizeA),
                         kind);
      ebs_ObjectPtr object;
      object.load(in);
      if (object.isNull()) continue;
      ebs_ByteArr first;
      object->write(first, esm_IO_BINARY);
      ebs_ObjectPtr back;
      back.create(object->pid());
      back->read(first, esm_IO_BINARY);
      ebs_ByteArr second;
      back->write(second, esm_IO_BINARY);
      if (!(first == second)) std::abort();
      if (auto* graph = dynamic_cast<egp_RawGraph*>(object.ptr())) {
        checkRawGraph(*graph);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
