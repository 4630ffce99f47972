#ifndef KERNEL_COMMON_SRC_GRAPHS_GRAPH_H_
#define KERNEL_COMMON_SRC_GRAPHS_GRAPH_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphics/Graphics.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Rect.h"

// The abstract graph: what every graph class answers, and an attached
// object that assignment shares (never copies). Stored as the class header
// alone. A graph draws only when its class says how; the base refuses.
class egp_Graph : public ebs_Stored<egp_Graph, egp_GRAPH_ID> {
 public:
  // Empty after construction.
  ebs_ObjectPtr attachedE;

  egp_Graph() {}
  egp_Graph(const egp_Graph& graphA) : ert_RefCounter(), ebs_Stored() {
    attachedE = graphA.attachedE;
  }

  // A graph (or derived) by the typed assignment; anything else throws
  // ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Throws ert_NotImplementedError.
  void free() override;

  // Shares graphA's attached object.
  virtual egp_Graph& operator=(const egp_Graph& graphA);
  // The class of the nodes this graph creates.
  virtual const ebs_ClassId& nodePid() const = 0;
  virtual int32 versionNr() const { return 102; }
  virtual int32 numberOfNodes() const = 0;
  virtual int32 numberOfEdges() const = 0;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA,
                     const ets_Int2DVec& offsetA) const {
    paint(graphicsA, offsetA.xE, offsetA.yE);
  }
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                     int32 widthA, int32 heightA) const;
  virtual void paint(const egr_Graphics& graphicsA,
                     const ets_IntRect& rectA) const;

  // The attached object; ert_Error when there is none.
  const ebs_Object& attachment() const;
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_GRAPH_H_
