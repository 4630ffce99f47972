#ifndef KERNEL_COMMON_SRC_GRAPHS_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_GRAPHS_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The graph module's classes (branch 0, library 7): id 0x7000 + row. Rows of
// classes the module has no code for are reserved: registered, so that
// their names resolve and class tests walk through them, but never created.
// The edge is a plain class that owns a row.
#define EGP_CLASS_LIST(CLASS, ROW)                                     \
  ROW(egp_BUNCH_GRAPH_ID, egp_BunchGraph, egp_JetGraph)                \
  ROW(egp_BUNCH_NODE_ID, egp_BunchNode, egp_JetNode)                   \
  ROW(egp_EDGE_ID, egp_Edge, egp_NoClass)                              \
  ROW(egp_GRAPH_ID, egp_Graph, ebs_Object)                             \
  ROW(egp_JET_GRAPH_ID, egp_JetGraph, egp_SpatialGraph)                \
  ROW(egp_JET_NODE_ID, egp_JetNode, egp_SpatialNode)                   \
  CLASS(egp_OBJ_GRAPH_ID, egp_ObjGraph, egp_SpatialGraph)              \
  CLASS(egp_OBJ_NODE_ID, egp_ObjNode, egp_SpatialNode)                 \
  ROW(egp_PLAIN_GRAPH_ID, egp_PlainGraph, egp_JetGraph)                \
  ROW(egp_PLAIN_GRAPH_LIST_ID, egp_PlainGraphList, egp_NoClass)        \
  ROW(egp_PLAIN_NODE_ID, egp_PlainNode, egp_JetNode)                   \
  CLASS(egp_RAW_GRAPH_ID, egp_RawGraph, egp_Graph)                     \
  CLASS(egp_RAW_NODE_ID, egp_RawNode, ebs_Object)                      \
  CLASS(egp_SPATIAL_GRAPH_ID, egp_SpatialGraph, egp_RawGraph)          \
  CLASS(egp_SPATIAL_NODE_ID, egp_SpatialNode, egp_RawNode)             \
  ROW(egp_JET_NET_GRAPH_ID, egp_JetNetGraph, egp_JetGraph)             \
  ROW(egp_JET_NET_NODE_ID, egp_JetNetNode, egp_JetNode)                \
  ROW(egp_SPATIAL_MAP_ID, egp_SpatialMap, ebs_Object)                  \
  ROW(egp_VECTOR_MAP2D_CREATOR_ID, egp_VectorMap2DCreator, ebs_Object) \
  ROW(egp_GRAPH_METRIC_ID, egp_GraphMetric, ebs_Object)                \
  CLASS(egp_STD_GRAPH_METRIC_ID, egp_StdGraphMetric, egp_GraphMetric)  \
  ROW(egp_GRAPH_MERGER_ID, egp_GraphMerger, ebs_Object)                \
  ROW(egp_GRAPH_OPERATOR_ID, egp_GraphOperator, ebs_Object)            \
  ROW(egp_RIGID_FIT_ID, egp_RigidFit, ebs_Object)                      \
  CLASS(egp_STD_RIGID_FIT_ID, egp_StdRigidFit, egp_RigidFit)

// egp_init: once only, ege_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(egp, 7 << 12, EGP_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_GRAPHS_CLASSREGISTRY_H_
