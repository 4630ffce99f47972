/*
 * Implements a graph whose nodes each hold a kernel object, on top of the spatial graph.
 * Assignment first compares topologies: when they match, nodes are updated in place, otherwise the
 * spatial part is rebuilt and the objects are carried over separately or lost, depending on the
 * source. Writing checks the tags before the first byte goes out. Reading collects everything in
 * locals and changes the graph only at the end, so the order of steps in both matters.
 */
#include "Kernel/common/src/Graphs/ObjGraph.h"

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Written to the stream as 1.02 and given to the reader as the version it knows. version() in the
// header returns the same number as a literal, so the two must change together.
const int32 kObjGraphVersionG = 102;
const char kObjGraphG[] = "egp_ObjGraph";

// The text form carries a tag as the rest of a line.
void objGraphCheckTag(const ebs_String& tagA, const char* whichA) {
  // Only the line feed is refused, because it ends the tag for the reader; the check serves the
  // binary form too, where tags are also stored as lines.
  if (std::strchr(tagA.cStr(), '\n') != nullptr) {
    throw ert_Error("esm_OutStream& egp_ObjGraph::write( esm_OutStream& outA "
                    ") const: the %s holds a line feed, which the stored form "
                    "cannot carry",
                    whichA);
  }
}

void objGraphWriteTag(esm_OutStream& outA, const char* labelA,
                      const ebs_String& tagA) {
  if (outA.text()) {
    outA.write(labelA);
    outA.write(" = ");
  }
  outA.write(tagA.cStr());
  esm_endl(outA);
}

}  // namespace

// ---- ebs_Object and graph operations

ebs_Object& egp_ObjGraph::operator=(const ebs_Object& objectA) {
  // The narrower class has to be tried first: an object graph is also a spatial graph, and the
  // spatial assignment would not take over its node objects.
  if (const egp_ObjGraph* other = as<egp_ObjGraph>(objectA, egp_OBJ_GRAPH_ID)) {
    return operator=(*other);
  }
  if (const egp_SpatialGraph* other =
          as<egp_SpatialGraph>(objectA, egp_SPATIAL_GRAPH_ID)) {
    return operator=(*other);
  }
  // Names the raw graph's level directly, past the spatial one. An object that is no graph at all
  // is refused there, which is why the error text speaks of egp_RawGraph.
  return ebs_Stored<egp_RawGraph, egp_RAW_GRAPH_ID, egp_Graph>::operator=(
      objectA);
}

bool egp_ObjGraph::operator==(const ebs_Object& objectA) const {
  if (const egp_ObjGraph* other = as<egp_ObjGraph>(objectA, egp_OBJ_GRAPH_ID)) {
    return operator==(*other);
  }
  // The question is asked the other way round from the cast above: is a spatial graph of objectA's
  // class? That holds for egp_SpatialGraph and its bases, and fails for a class derived from it.
  if (ebs_classOf<egp_SPATIAL_GRAPH_ID>().is(objectA.pid())) {
    return egp_SpatialGraph::operator==(objectA);
  }
  return false;
}

void egp_ObjGraph::copy(const ebs_Object& objectA) {
  const egp_ObjGraph* other = as<egp_ObjGraph>(objectA, egp_OBJ_GRAPH_ID);
  if (other == nullptr) {
    throw ert_Error("ebs_Object& egp_ObjGraph::copy( const ebs_Object& "
                    "objectA ): cannot convert class '%s&' into '%s&'",
                    objectA.pid().nameE, kObjGraphG);
  }
  assign(*other, true);
}

void egp_ObjGraph::collectivate() {
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    // Nodes without an object are skipped. The generic and global objects are not visited.
    if (ebs_Object* held = object(i)) held->collectivate();
  }
}

void egp_ObjGraph::free() {
  egp_SpatialGraph::free();
  objTagE.free();
}

// The static casts in objNode, insertNode and addNode hold only while the graph's nodes are of
// this class or derived from it.
const ebs_ClassId& egp_ObjGraph::nodePid() const {
  return ebs_classOf<egp_OBJ_NODE_ID>();
}

void egp_ObjGraph::paint(const egr_Graphics&, int32, int32, int32,
                         int32) const {
  throw ert_NotImplementedError(
      "egp_ObjGraph::paint( const egr_Graphics&, int32, int32, int32, int32 "
      "): not implemented");
}

egp_RawNode& egp_ObjGraph::insertNode(int32 kA) {
  egp_ObjNode& node =
      static_cast<egp_ObjNode&>(egp_SpatialGraph::insertNode(kA));
  // The clone is made after the base has placed the node; with an empty generic object the node is
  // left as the base made it.
  if (!genericObjectE.empty()) node.objectE = genericObjectE;
  return node;
}

egp_RawNode& egp_ObjGraph::addNode() {
  egp_ObjNode& node = static_cast<egp_ObjNode&>(egp_SpatialGraph::addNode());
  if (!genericObjectE.empty()) node.objectE = genericObjectE;
  return node;
}

// ---- Assignment and comparison

void egp_ObjGraph::assign(const egp_ObjGraph& graphA, bool deepA) {
  // Without this test a deep self-assignment would copy each node onto itself.
  if (this == &graphA) return;
  objTagE = graphA.objTagE;
  const int32 n = graphA.numberOfNodes();
  // Equal topology means that node i here corresponds to node i there, so nodes can be updated
  // where they stand. The graph's own fields are then copied one by one, leaving edges and node
  // instances in place.
  if (equal(graphA, egp_EQUAL_TOPOLOGY)) {
    egp_Graph::operator=(static_cast<const egp_Graph&>(graphA));
    rawTagE = graphA.rawTagE;
    principalMatE = graphA.principalMatE;
    spatialTagE = graphA.spatialTagE;
    for (int32 i = 0; i < n; ++i) {
      if (deepA) {
        objNode(i).copy(graphA.objNode(i));
      } else {
        objNode(i) = graphA.objNode(i);
      }
    }
  } else {
    // The spatial assignment brings no objects, so they follow in a loop of their own, once the
    // nodes exist.
    egp_SpatialGraph::operator=(static_cast<const egp_SpatialGraph&>(graphA));
    for (int32 i = 0; i < n; ++i) {
      const ebs_ObjectRef& from = graphA.objectRef(i);
      ebs_ObjectRef& to = objectRef(i);
      // Has to come before the deep case, which dereferences the source's object.
      if (from.empty()) {
        to.free();
      } else if (deepA) {
        to.copy(*from.get());
      } else {
        to = from;
      }
    }
  }
  genericObjectE = graphA.genericObjectE;
  globalObjectE = graphA.globalObjectE;
}

egp_ObjGraph& egp_ObjGraph::operator=(const egp_SpatialGraph& graphA) {
  // Compared as spatial graphs because graphA may be this very graph seen through its base; going
  // on would risk rebuilding it without its objects.
  if (static_cast<const egp_SpatialGraph*>(this) == &graphA) return *this;
  if (!equal(graphA, egp_EQUAL_TOPOLOGY)) {
    egp_SpatialGraph::operator=(graphA);
    return *this;
  }
  egp_Graph::operator=(static_cast<const egp_Graph&>(graphA));
  rawTagE = graphA.rawTagE;
  principalMatE = graphA.principalMatE;
  spatialTagE = graphA.spatialTagE;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    // Assigning a spatial node to an object node changes the spatial part only, so the object
    // stays.
    objNode(i) = graphA.spatialNode(i);
  }
  return *this;
}

bool egp_ObjGraph::operator==(const egp_ObjGraph& graphA) const {
  // Comes first so that graphs of different size are told apart before the loop indexes graphA's
  // nodes with this graph's count.
  if (!egp_SpatialGraph::operator==(
          static_cast<const egp_SpatialGraph&>(graphA)) ||
      !(objTagE == graphA.objTagE.cStr())) {
    return false;
  }
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (objNode(i) != graphA.objNode(i)) return false;
  }
  return true;
}

// ---- Node objects

void egp_ObjGraph::object(int32 iA, const ebs_Object& objectA) {
  egp_ObjNode& node = objNode(iA);
  ebs_Object* held = node.object();
  // Asks whether the held object is of objectA's class or derived from it, not the reverse. A held
  // ege_BallCluster2D therefore takes in an ege_Cluster2D and keeps its own class, while a held
  // ege_Cluster2D is replaced when a ball cluster is stored.
  if (held != nullptr && held->is(objectA.pid())) {
    *held = objectA;
  } else {
    node.objectE = objectA;
  }
}

void egp_ObjGraph::pid(int32 iA, const ebs_ClassId& cidA) {
  egp_ObjNode& node = objNode(iA);
  const ebs_Object* held = node.object();
  // Compares the ids and does not use is(), which would also let a derived class stay.
  if (held != nullptr && held->pid().idE == cidA.idE) return;
  node.objectE.create(cidA);
}

void egp_ObjGraph::pid(const ebs_ClassId& cidA) {
  for (int32 i = 0; i < numberOfNodes(); ++i) pid(i, cidA);
}

// ---- Stored form

esm_OutStream& egp_ObjGraph::writeData(esm_OutStream& outA) const {
  // All three checks come before the first write, so a refused tag leaves no half-written graph in
  // the stream.
  objGraphCheckTag(rawTagE, "raw tag");
  objGraphCheckTag(spatialTagE, "spatial tag");
  objGraphCheckTag(objTagE, "obj tag");
  ebs_Version(kObjGraphVersionG).write(outA);
  objGraphWriteTag(outA, "raw tag", rawTagE);
  objGraphWriteTag(outA, "spatial tag", spatialTagE);
  objGraphWriteTag(outA, "obj tag", objTagE);
  writePrincipalAxes(outA);
  writeCountedLists(outA, true);
  if (outA.text()) outA.write("generic object ref = ");
  genericObjectE.write(outA);
  if (outA.text()) {
    esm_endl(outA);
    outA.write("global object ref = ");
  }
  globalObjectE.write(outA);
  if (outA.text()) esm_endl(outA);
  return outA;
}

esm_InStream& egp_ObjGraph::readData(esm_InStream& inA) {
  // A stream marked with a newer version, such as 1.03, is refused here, before any field is read.
  const int32 version =
      ebs_Version(inA, ebs_Version(kObjGraphVersionG), pid()).version();
  // Everything is read aside and checked before the graph changes.
  const std::string rawTag = readTagLine(inA, "raw tag");
  const std::string spatialTag = readTagLine(inA, "spatial tag");
  const std::string objTag = readTagLine(inA, "obj tag");
  // A scratch graph, used because readPrincipalAxes stores its result in a graph; only its matrix
  // is taken over below.
  egp_SpatialGraph axes;
  axes.readPrincipalAxes(inA);
  std::vector<egp_NodePtr> nodes;
  std::vector<egp_Edge> edges;
  readCountedLists(inA, kObjGraphG, nodes, edges);
  ebs_ObjectRef generic;
  ebs_ObjectRef global;
  // Versions compare as whole numbers, 1.01 being 101. A 1.00 stream ends before this reference
  // and a 1.01 stream before the next, so looking for them there would fail.
  if (version >= 101) {
    if (inA.text()) inA.check("generic object ref =");
    egp_ObjNode::readObjectRef(inA, generic);
  }
  if (version >= 102) {
    if (inA.text()) inA.check("global object ref =");
    egp_ObjNode::readObjectRef(inA, global);
  }
  // From here on the graph changes. Whatever can be wrong with the stream must have been found
  // above.
  rawTagE = rawTag.c_str();
  spatialTagE = spatialTag.c_str();
  objTagE = objTag.c_str();
  principalMatE = axes.principalMatE;
  takeRead(nodes, edges);
  // The version is tested again because swapping in the unread local would empty the object that
  // an older stream has to leave alone. After the swap the local destroys the former object.
  if (version >= 101) genericObjectE.swap(generic);
  if (version >= 102) globalObjectE.swap(global);
  return inA;
}
