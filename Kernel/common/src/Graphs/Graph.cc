/*
 * Supplies the abstract graph's defaults: assignment shares the attached object, while free and
 * painting throw until a derived class overrides them.
 */
#include "Kernel/common/src/Graphs/Graph.h"

#include "Kernel/common/src/Runtime/Error.h"

ebs_Object& egp_Graph::operator=(const ebs_Object& objectA) {
  // The typed assignment called here is virtual, so a derived class's override of it takes part.
  if (const egp_Graph* graph = as<egp_Graph>(objectA, egp_GRAPH_ID)) {
    return operator=(*graph);
  }
  cannotConvert(objectA, true);
}

void egp_Graph::free() {
  throw ert_NotImplementedError("void egp_Graph::free(): not implemented");
}

egp_Graph& egp_Graph::operator=(const egp_Graph& graphA) {
  attachedE = graphA.attachedE;
  return *this;
}

void egp_Graph::paint(const egr_Graphics&, int32, int32) const {
  throw ert_Error(
      "egp_Graph::paint( const egr_Graphics&, int32, int32 ): '%s' cannot be "
      "displayed",
      pid().nameE);
}

void egp_Graph::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  throw ert_Error(
      "egp_Graph::paint( const egr_Graphics&, int32, int32, int32, int32 ): "
      "'%s' cannot be displayed",
      pid().nameE);
}

// Turns the corners into a position and a size: (2, 3) to (12, 8) paints at 2, 3 with width 10 and
// height 5. A class that overrides the overload with width and height thus handles rectangles too.
void egp_Graph::paint(const egr_Graphics& graphicsA,
                      const ets_IntRect& rectA) const {
  paint(graphicsA, rectA.vecMinE.xE, rectA.vecMinE.yE,
        rectA.vecMaxE.xE - rectA.vecMinE.xE,
        rectA.vecMaxE.yE - rectA.vecMinE.yE);
}

const ebs_Object& egp_Graph::attachment() const {
  if (attachedE.isNull()) {
    throw ert_Error(
        "const ebs_Object& egp_Graph::attachment() const: not object attached");
  }
  return *attachedE;
}
