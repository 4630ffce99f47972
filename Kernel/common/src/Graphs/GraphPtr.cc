/*
 * Converts, creates, loads and stores two kinds of graph pointer: a plain shared one and one that
 * also carries a file name. Conversions pass through graphPtrAsGraph, so an object that is no
 * graph is turned away before it reaches the pointer. Creation and loading build their result in a
 * local pointer first, and the file-name pointer borrows egp_GraphPtr for both, which keeps the
 * class check in one place.
 */
#include "Kernel/common/src/Graphs/GraphPtr.h"

#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"

namespace {

const char kGraphG[] = "egp_Graph";

// objectA as a graph, null when it is none.
egp_Graph* graphPtrAsGraph(ebs_Object* objectA) {
  // The class id is asked first and the cast made only for graphs. Null passes straight through,
  // so a caller that must tell "no object" from "wrong class" has to test the object itself.
  if (objectA == nullptr || !objectA->is(egp_GRAPH_ID)) return nullptr;
  return dynamic_cast<egp_Graph*>(objectA);
}

}  // namespace

// ---- egp_GraphPtr

egp_GraphPtr& egp_GraphPtr::operator=(const ebs_ObjectPtr& objectPtrA) {
  if (objectPtrA.isNull()) {
    free();
    return *this;
  }
  egp_Graph* graph = graphPtrAsGraph(objectPtrA.ptr());
  // Null was dealt with above, so a null graph here means a wrong class, and objectPtrA can be
  // dereferenced for the message.
  if (graph == nullptr) {
    throw ert_Error(
        "egp_GraphPtr& egp_GraphPtr::operator=( const ebs_ObjectPtr& "
        "objectPtrA ): cannot convert '%s&' into '%s&'",
        objectPtrA->pid().nameE, kGraphG);
  }
  ptr(graph);
  return *this;
}

egp_GraphPtr& egp_GraphPtr::operator=(const ebs_ObjectFRPtr& objectFRPtrA) {
  // With neither an object nor a file name there is nothing to fetch, so get() is not asked.
  if (!objectFRPtrA.loaded() && objectFRPtrA.file().empty()) {
    free();
    return *this;
  }
  ebs_Object* object = objectFRPtrA.get();
  if (object == nullptr) {
    free();
    return *this;
  }
  // Any graph class is taken, as every other conversion of the graph
  // pointers does.
  egp_Graph* graph = graphPtrAsGraph(object);
  if (graph == nullptr) {
    throw ert_Error(
        "egp_GraphPtr& egp_GraphPtr::operator=( const ebs_ObjectFRPtr& "
        "objectFRPtrA ): pointer references wrong class '%s'",
        object->pid().nameE);
  }
  ptr(graph);
  return *this;
}

egp_GraphPtr& egp_GraphPtr::create(const ebs_ClassId& classIdA) {
  if (!classIdA.is(egp_GRAPH_ID)) {
    throw ert_Error(
        "egp_GraphPtr::create( const ebs_ClassId& classIdA ): request to "
        "create a class '%s' that is not derived from egp_Graph",
        classIdA.nameE == nullptr ? "" : classIdA.nameE);
  }
  ebs_ObjectPtr made;
  made.create(classIdA);
  return operator=(made);
}

esm_InStream& egp_GraphPtr::load(esm_InStream& inA) {
  ebs_ObjectPtr loaded;
  // Read into a local pointer: when loading or the class check throws, the graph held so far
  // stays.
  loaded.load(inA);
  operator=(loaded);
  return inA;
}

void egp_GraphPtr::load(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  load(in);
}

esm_OutStream& egp_GraphPtr::write(esm_OutStream& outA) const {
  // Binary needs the bool because nothing else marks an absent graph; in text, read() recognises
  // that case by peeking at the next class header.
  if (!outA.text()) outA.write(!isNull());
  if (!isNull()) ptr()->write(outA);
  return outA;
}

esm_InStream& egp_GraphPtr::read(esm_InStream& inA) {
  // Emptied before anything is read, so unlike load() a failed read leaves no old graph behind.
  free();
  if (inA.text()) {
    ebs_ClassId next;
    // The header is only peeked at because load() needs it again. When the next object is no
    // graph, the stream stays where it was for the next reader.
    next.peek(inA);
    if (next.idE != 0 && next.is(egp_GRAPH_ID)) load(inA);
    return inA;
  }
  bool present = false;
  inA.read(present);
  if (present) load(inA);
  return inA;
}

// ---- egp_GraphFRPtr

egp_GraphFRPtr::egp_GraphFRPtr(egp_Graph& graphA, const char* fileA) {
  if (fileA != nullptr) file(fileA);
  ptrE.ptr(&graphA);
}

egp_GraphFRPtr::egp_GraphFRPtr(egp_Graph* graphA, const char* fileA) {
  if (fileA != nullptr) file(fileA);
  ptrE.ptr(graphA);
}

egp_GraphFRPtr& egp_GraphFRPtr::operator=(const ebs_ObjectFRPtr& objectFRPtrA) {
  ebs_Object* object = objectFRPtrA.objectPtr().ptr();
  egp_Graph* graph = graphPtrAsGraph(object);
  // Tested before either member changes, so a refused object leaves both the graph and the file
  // name. A reference without an object passes: the graph is dropped and the name still taken
  // over.
  if (object != nullptr && graph == nullptr) {
    throw ert_Error(
        "egp_GraphFRPtr& egp_GraphFRPtr::operator=( const ebs_ObjectFRPtr& "
        "objectFRPtrA ): cannot convert '%s&' into '%s&'",
        object->pid().nameE, kGraphG);
  }
  ptrE.ptr(graph);
  file(objectFRPtrA.file());
  return *this;
}

egp_GraphFRPtr& egp_GraphFRPtr::operator=(const ebs_ObjectPtr& objectPtrA) {
  egp_Graph* graph = graphPtrAsGraph(objectPtrA.ptr());
  if (!objectPtrA.isNull() && graph == nullptr) {
    throw ert_Error(
        "egp_GraphFRPtr& egp_GraphFRPtr::operator=( const ebs_ObjectPtr& "
        "objectPtrA ): connot convert '%s&' into '%s&'",
        objectPtrA->pid().nameE, kGraphG);
  }
  ptrE.ptr(graph);
  return *this;
}

const egp_GraphFRPtr& egp_GraphFRPtr::create(const ebs_ClassId& classIdA) const {
  egp_GraphPtr made;
  made.create(classIdA);
  ptrE = made;
  return *this;
}

egp_GraphFRPtr::operator ebs_ObjectFRPtr() const {
  ebs_ObjectFRPtr result(fileE);
  // Assigned only when a graph is held; otherwise the result carries the name alone and can still
  // be loaded later.
  if (loaded()) result = ebs_ObjectPtr(ptrE.ptr());
  return result;
}

esm_InStream& egp_GraphFRPtr::load(esm_InStream& inA) const {
  egp_GraphPtr loaded;
  loaded.load(inA);
  ptrE = loaded;
  return inA;
}

void egp_GraphFRPtr::load() const {
  const ebs_String path =
      ebs_composePath(fileE.cStr(), "QVM_PATH", 4, nullptr);
  // Lives until the function returns, and so spans the opening of the file and the whole read.
  ebs_FileChainGuard guard(path.cStr());
  esm_InFStream in(path, esm_IO_DETECT);
  if (in.length() != 0) {
    load(in);
  } else {
    ptrE.free();
  }
}
