/*
 * Converts between a spatial graph and a flat form made of parallel arrays and referenced objects,
 * and stores that form in a stream. import packs nodes and edges, create adds the cues, and
 * exportIt unpacks the graph after graphPartFault has found that its parts agree. The fields are
 * public and may change between these calls, so the check runs at use, not when the graph is
 * filled. Typed access to the references goes through held, on which the class check in readData
 * also rests.
 */
#include "Kernel/common/src/VisualCue/CueGraph.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/CueCollection.h"

namespace {

// Gives null both for an empty reference and for an object of another class; readData tells the
// two apart by also asking empty().
template <class T>
const T* held(const ebs_ObjectRef& refA, uint32 idA) {
  const ebs_Object* object = refA.get();
  return object != nullptr && object->is(idA) ? dynamic_cast<const T*>(object)
                                              : nullptr;
}

// Node indices of a connection word: the first from the upper half (sign
// extended), the second from the lower half.
int32 firstNode(int32 wordA) { return wordA >> 16; }
// The mask keeps this within 0 to 65535. The word 65538 gives firstNode 1 and secondNode 2.
int32 secondNode(int32 wordA) { return wordA & 0xFFFF; }

}  // namespace

evc_CueGraph& evc_CueGraph::operator=(const evc_CueGraph& graphA) {
  if (this == &graphA) return *this;
  clusterRefE = graphA.clusterRefE;
  cueCollectionRefE = graphA.cueCollectionRefE;
  integratorRefE = graphA.integratorRefE;
  idArrE = graphA.idArrE;
  groupBitFieldArrE = graphA.groupBitFieldArrE;
  connectionArrE = graphA.connectionArrE;
  cueImageWidthE = graphA.cueImageWidthE;
  cueImageHeightE = graphA.cueImageHeightE;
  spatialTagE = graphA.spatialTagE;
  return *this;
}

bool evc_CueGraph::operator==(const ebs_Object& objectA) const {
  // Has to come first: the cast below is unchecked and relies on the base comparison to refuse
  // another class.
  if (!ebs_Object::operator==(objectA)) return false;
  const auto& other = static_cast<const evc_CueGraph&>(objectA);
  return clusterRefE == other.clusterRefE &&
         cueCollectionRefE == other.cueCollectionRefE &&
         idArrE == other.idArrE &&
         groupBitFieldArrE == other.groupBitFieldArrE &&
         connectionArrE == other.connectionArrE;
}

const ege_Cluster3D* evc_CueGraph::cluster() const {
  return held<ege_Cluster3D>(clusterRefE, ege_CLUSTER3D_ID);
}

const evc_CueCollection* evc_CueGraph::cueCollection() const {
  return held<evc_CueCollection>(cueCollectionRefE, evc_CUE_COLLECTION_ID);
}

const evc_Integrator* evc_CueGraph::integrator() const {
  return held<evc_Integrator>(integratorRefE, evc_INTEGRATOR_ID);
}

evc_CueGraph& evc_CueGraph::import(const egp_SpatialGraph& graphA) {
  // Also drops the cues, which belonged to the old nodes. After import alone, consistent() is
  // false until a collection is set.
  free();
  const ebs_BitField all(0xFFFFFFFFu);
  clusterRefE = graphA.cluster(all);
  idArrE = graphA.idArr(all);
  const int32 n = graphA.numberOfNodes();
  groupBitFieldArrE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    groupBitFieldArrE.arrPtrE[i] = static_cast<int32>(graphA.groupBF(i).wordE);
  }
  const int32 m = graphA.numberOfEdges();
  connectionArrE.size(m, false);
  for (int32 k = 0; k < m; ++k) {
    const egp_Edge& edge = graphA.edge(k);
    // Unsigned arithmetic, because a first index of 32768 or more would overflow int32 in the
    // product. Edge (1, 2) becomes 1 x 65536 + 2 = 65538. Indices up to 32767 (first) and 65535
    // (second) come back unchanged.
    connectionArrE.arrPtrE[k] = static_cast<int32>(
        static_cast<uint32>(edge.indexAE) * 65536u +
        static_cast<uint32>(edge.indexBE));
  }
  spatialTagE = graphA.spatialTagE;
  return *this;
}

evc_CueGraph& evc_CueGraph::create(const egp_SpatialGraph& graphA,
                                   const evc_CueCollection& cuesA) {
  free();
  import(graphA);
  // The number of cues is not compared with the nodes here; consistent() does that.
  cueCollectionRefE = cuesA;
  return *this;
}

const char* evc_CueGraph::graphPartFault() const {
  const ege_Cluster3D* points = cluster();
  if (points == nullptr) return "no position cluster";
  const int32 n = points->size();
  if (idArrE.size() != n || groupBitFieldArrE.size() != n) {
    return "positions, ids and group bit fields differ in number";
  }
  for (int32 k = 0; k < connectionArrE.size(); ++k) {
    const int32 word = connectionArrE.arrPtrE[k];
    // secondNode needs no test below 0, since its mask leaves no sign. With n = 3, the word 3
    // fails by its second index and 3 << 16 by its first.
    if (firstNode(word) < 0 || firstNode(word) >= n || secondNode(word) >= n) {
      return "a connection names a missing node";
    }
  }
  return nullptr;
}

bool evc_CueGraph::consistent() const {
  const ege_Cluster3D* points = cluster();
  const evc_CueCollection* cues = cueCollection();
  // The order of these terms matters: a null fault text proves that points is not null before it
  // is read.
  return graphPartFault() == nullptr && cues != nullptr &&
         cues->size() == points->size();
}

const evc_CueGraph& evc_CueGraph::exportIt(egp_SpatialGraph& graphA) const {
  const ege_Cluster3D* points = cluster();
  if (points == nullptr) {
    throw ert_Error(
        "const evc_CueGraph& evc_CueGraph::export( egp_SpatialGraph& graphA ) "
        "const: no position cluster");
  }
  return exportIt(*points, graphA);
}

const evc_CueGraph& evc_CueGraph::exportIt(const ege_Cluster3D& clusterA,
                                           egp_SpatialGraph& graphA) const {
  const ege_Cluster3D* points = cluster();
  // A graph without a cluster of its own passes this test and is refused by graphPartFault below.
  if (points != nullptr && clusterA.size() != points->size()) {
    throw ert_Error(
        "const evc_CueGraph& evc_CueGraph::export( const ege_Cluster3D& "
        "clusterA, egp_SpatialGraph& graphA ) const: clusterA and *this have "
        "different number of nodes");
  }
  if (const char* fault = graphPartFault()) {
    throw ert_Error(
        "const evc_CueGraph& evc_CueGraph::export( const ege_Cluster3D& "
        "clusterA, egp_SpatialGraph& graphA ) const: the graph is not "
        "consistent: %s",
        fault);
  }
  const int32 n = idArrE.size();
  // graphA is first touched here, which is what keeps it unchanged when a check above throws.
  // Further checks belong above this line.
  graphA.free();
  graphA.numberOfNodes(n);
  for (int32 i = 0; i < n; ++i) {
    graphA.position(i, clusterA.arrPtrE[i]);
    graphA.id(i, idArrE.arrPtrE[i]);
    // Goes back through uint32 because a group word with bit 31 set is held as a negative int32.
    graphA.groupBF(i, ebs_BitField(static_cast<uint32>(groupBitFieldArrE.arrPtrE[i])));
  }
  for (int32 k = 0; k < connectionArrE.size(); ++k) {
    const int32 word = connectionArrE.arrPtrE[k];
    graphA.connect(firstNode(word), secondNode(word));
  }
  graphA.spatialTagE = spatialTagE;
  return *this;
}

void evc_CueGraph::paint(const egr_Graphics& graphicsA, int32 xA,
                         int32 yA) const {
  egp_SpatialGraph graph;
  // Throws for an inconsistent graph before anything is drawn.
  exportIt(graph);
  graph.paint(graphicsA, xA, yA);
}

ebs_ObjectPtr evc_CueGraph::createTrafo(int32) const {
  const evc_CueCollection* cues = cueCollection();
  if (cues == nullptr) {
    throw ert_Error(
        "ebs_ObjectPtr evc_CueGraph::createTrafo( int32 precisionA ) const: "
        "the graph holds no cues");
  }
  return cues->createTrafo(0);
}

void evc_CueGraph::collectivate() {
  if (ebs_Object* cues = cueCollectionRefE.get()) cues->collectivate();
  if (ebs_Object* points = clusterRefE.get()) points->collectivate();
}

void evc_CueGraph::free() {
  clusterRefE.free();
  cueCollectionRefE.free();
  idArrE.size(0, false);
  groupBitFieldArrE.size(0, false);
  connectionArrE.size(0, false);
}

esm_OutStream& evc_CueGraph::writeData(esm_OutStream& outA) const {
  // 102 is the 1.02 of the header. The order of the fields below is the format, and readData takes
  // them in the same order, so a new field needs a higher version and a guard there.
  ebs_version(outA, pid(), 102, false);
  esm_writeField(outA, "spatial tag", spatialTagE);
  esm_writeField(outA, "cluster ref", clusterRefE);
  esm_writeField(outA, "cue collection ref", cueCollectionRefE);
  esm_writeField(outA, "integrator ref", integratorRefE);
  esm_writeField(outA, "id arr", idArrE);
  // The label brings its own equals sign and two blanks, which are part of the stored text.
  esm_writeAligned(outA, "group bit field arr =  ", groupBitFieldArrE);
  esm_writeField(outA, "connection arr", connectionArrE);
  esm_writeField(outA, "cue image width", cueImageWidthE);
  esm_writeField(outA, "cue image height", cueImageHeightE);
  return outA;
}

esm_InStream& evc_CueGraph::readData(esm_InStream& inA) {
  static const char kSignature[] =
      "esm_InStream& evc_CueGraph::read( esm_InStream& inA )";
  const int32 version = ebs_version(inA, pid(), 102, false);
  // Reading goes into a copy, so an error thrown midway leaves this graph as it was, and a field
  // that an older version lacks keeps its present value.
  evc_CueGraph read(*this);
  if (version >= 101) esm_readField(inA, "spatial tag", read.spatialTagE);
  esm_readField(inA, "cluster ref", read.clusterRefE);
  esm_readField(inA, "cue collection ref", read.cueCollectionRefE);
  if (version >= 102) esm_readField(inA, "integrator ref", read.integratorRefE);
  esm_readField(inA, "id arr", read.idArrE);
  esm_readField(inA, "group bit field arr", read.groupBitFieldArrE);
  esm_readField(inA, "connection arr", read.connectionArrE);
  esm_readField(inA, "cue image width", read.cueImageWidthE);
  esm_readField(inA, "cue image height", read.cueImageHeightE);
  // The references are used as their fields' classes.
  if ((!read.clusterRefE.empty() && read.cluster() == nullptr) ||
      (!read.cueCollectionRefE.empty() && read.cueCollection() == nullptr) ||
      (!read.integratorRefE.empty() && read.integrator() == nullptr)) {
    inA.parseError("%s: a reference holds an object of the wrong class",
                   kSignature);
  }
  // The qualified call runs exactly this class's assignment, even on an object of a derived class.
  evc_CueGraph::operator=(read);
  return inA;
}

evc_CueGraphPtr& evc_CueGraphPtr::operator=(const ebs_ObjectPtr& objectPtrA) {
  // Null is settled first because the class test below dereferences objectPtrA.
  if (objectPtrA.isNull()) {
    free();
    return *this;
  }
  evc_CueGraph* graph = objectPtrA->is(evc_CUE_GRAPH_ID)
                            ? dynamic_cast<evc_CueGraph*>(objectPtrA.ptr())
                            : nullptr;
  if (graph == nullptr) {
    throw ert_Error(
        "evc_CueGraphPtr& evc_CueGraphPtr::operator=( const ebs_ObjectPtr& "
        "objectPtrA ): cannot assign pointer to '%s'",
        objectPtrA->pid().nameE);
  }
  ptr(graph);
  return *this;
}
