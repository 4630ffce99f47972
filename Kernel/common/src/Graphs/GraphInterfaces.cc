/*
 * Default bodies behind the graph plug-in interfaces: some are expressed through a sibling method,
 * the others throw an error naming the object's class. The two defaults of an operator call each
 * other, and a flag in the operator stops the loop when neither is overridden. A map creator
 * stores its newest map in currentE, checks that it exists and has the right type, and hands out a
 * reference to it.
 */
#include "Kernel/common/src/Graphs/GraphMerger.h"
#include "Kernel/common/src/Graphs/GraphOperator.h"
#include "Kernel/common/src/Graphs/SpatialMap.h"
#include "Kernel/common/src/Graphs/VectorMap2DCreator.h"
#include "Kernel/common/src/Runtime/Error.h"

// ---- egp_GraphMerger

egp_SpatialGraph egp_GraphMerger::merge(const egp_SpatialGraph& graph1A,
                                        const egp_SpatialGraph& graph2A) const {
  egp_SpatialGraph result;
  merge(graph1A, graph2A, result);
  return result;
}

// ---- egp_GraphOperator

// Marks a default body of an operator as running; entering the other
// default while it runs means neither operation was overridden.
class egp_GraphOperatorDefault {
 public:
  egp_GraphOperatorDefault(const egp_GraphOperator& opA,
                           const char* signatureA)
      : opE(opA) {
    // An operator that overrides neither method gets here by way of map, modify, throw. The
    // destructor does not run for an object whose constructor throws, so the flag stays set until
    // the outer guard clears it during unwinding.
    if (opE.inDefaultE) {
      throw ert_NotImplementedError(
          "%s: %s overrides neither modify nor map", signatureA,
          opE.pid().nameE);
    }
    opE.inDefaultE = true;
  }
  ~egp_GraphOperatorDefault() { opE.inDefaultE = false; }
  // A copy's destructor would clear the flag while the default body is still running.
  egp_GraphOperatorDefault(const egp_GraphOperatorDefault&) = delete;
  egp_GraphOperatorDefault& operator=(const egp_GraphOperatorDefault&) = delete;

 private:
  const egp_GraphOperator& opE;
};

void egp_GraphOperator::modify(egp_SpatialGraph& graphA) const {
  egp_GraphOperatorDefault running(
      *this, "void egp_GraphOperator::modify( egp_SpatialGraph& graphA ) const");
  // A separate target keeps graphA intact while map still reads it.
  egp_SpatialGraph mapped;
  map(graphA, mapped);
  static_cast<ebs_Object&>(graphA) = mapped;
}

void egp_GraphOperator::map(const egp_SpatialGraph& inA,
                            egp_SpatialGraph& outA) const {
  egp_GraphOperatorDefault running(
      *this,
      "void egp_GraphOperator::map( const egp_SpatialGraph& inGraphA, "
      "egp_SpatialGraph& outGraphA ) const");
  // Has to come first, because modify works in place on outA.
  static_cast<ebs_Object&>(outA) = inA;
  modify(outA);
}

// ---- egp_SpatialMap

void egp_SpatialMap::map(const egp_SpatialGraph&, egp_SpatialGraph&) const {
  throw ert_Error(
      "%s:\nFunction is not implemented in %s",
      "void egp_SpatialMap::map( const egp_SpatialGraph& inGraphA, "
      "egp_SpatialGraph& outGraphA ) const",
      pid().nameE);
}

void egp_SpatialMap::map(const egp_Graph& inA, egp_SpatialGraph& outA) const {
  const egp_SpatialGraph* spatial =
      inA.is(egp_SPATIAL_GRAPH_ID) ? dynamic_cast<const egp_SpatialGraph*>(&inA)
                                   : nullptr;
  if (spatial == nullptr) {
    throw ert_Error(
        "%s:\nMapping %s -> %s not implemented in %s",
        "void egp_SpatialMap::map( const egp_Graph& inGraphA, "
        "egp_SpatialGraph& outGraphA ) const",
        inA.pid().nameE, outA.pid().nameE, pid().nameE);
  }
  // The static type now selects the spatial overload; passing inA would call this method again
  // without end.
  map(*spatial, outA);
}

// ---- egp_VectorMap2DCreator

ebs_ObjectPtr egp_VectorMap2DCreator::mapPtr(const egp_SpatialGraph&,
                                             const egp_SpatialGraph&) const {
  throw ert_Error(
      "%s:\nfunction is not implemented in %s\n",
      "ebs_ObjectPtr egp_VectorMap2DCreator::mapPtr( const egp_SpatialGraph& "
      "srcA, const egp_SpatialGraph& dstA ) const",
      pid().nameE);
}

ebs_ObjectPtr egp_VectorMap2DCreator::invMapPtr(const egp_SpatialGraph&,
                                                const egp_SpatialGraph&) const {
  throw ert_Error(
      "%s:\nfunction is not implemented in %s\n",
      "ebs_ObjectPtr egp_VectorMap2DCreator::invMapPtr( const "
      "egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA ) const",
      pid().nameE);
}

const ets_VectorMap2D& egp_VectorMap2DCreator::checked(
    const char* signatureA) const {
  // Must precede the type test, which dereferences currentE.
  if (currentE.isNull()) {
    throw ert_Error("%s:\n%s created no map\n", signatureA, pid().nameE);
  }
  const ets_VectorMap2D* map =
      currentE->is(ets_VECTOR_MAP2D_ID)
          ? dynamic_cast<const ets_VectorMap2D*>(currentE.ptr())
          : nullptr;
  if (map == nullptr) {
    throw ert_Error("%s:\n%s created invalid map (%s)\n", signatureA,
                    pid().nameE, currentE->pid().nameE);
  }
  return *map;
}

const ets_VectorMap2D& egp_VectorMap2DCreator::map(
    const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA) const {
  // If mapPtr throws, currentE keeps the earlier map. On success the new object takes its place,
  // so a reference from an earlier map or invMap call should not be used after this.
  currentE = mapPtr(srcA, dstA);
  return checked(
      "const ets_VectorMap2D& egp_VectorMap2DCreator::map( const "
      "egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA ) const");
}

const ets_VectorMap2D& egp_VectorMap2DCreator::invMap(
    const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA) const {
  // Uses the same currentE as map, so asking for the inverse replaces the forward map; a caller
  // must finish with one before requesting the other from this creator.
  currentE = invMapPtr(srcA, dstA);
  return checked(
      "const ets_VectorMap2D& egp_VectorMap2DCreator::invMap( const "
      "egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA ) const");
}
