#ifndef KERNEL_COMMON_SRC_NET_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_NET_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The neural-net module's classes (branch 0, library 13): id 0xD000 + row.
// The interfaces and the learning-parameter base are known by name only;
// the boosted classifier is registered but refused until its code exists.
#define ENN_CLASS_LIST(CLASS, ROW)                                    \
  ROW(enn_NODE_ID, enn_Node, enn_Net)                                 \
  ROW(enn_LAYER_ID, enn_Layer, ebs_Object)                            \
  ROW(enn_NET_ID, enn_Net, ebs_Object)                                \
  ROW(enn_LEARN_PARAM_ID, enn_LearnParam, ebs_Object)                 \
  CLASS(enn_MLP_NODE_ID, enn_MlpNode, enn_Node)                         \
  CLASS(enn_MLP_LAYER_ID, enn_MlpLayer, enn_Layer)                      \
  CLASS(enn_MLP_NET_ID, enn_MlpNet, enn_Net)                            \
  CLASS(enn_MLP_LEARN_PARAM_ID, enn_MlpLearnParam, enn_LearnParam)      \
  CLASS(enn_FAST_MLP_NET_ID, enn_FastMlpNet, enn_Net)                   \
  CLASS(enn_TRAIN_PARAM_ID, enn_TrainParam, ebs_Object)                 \
  CLASS(enn_ACTIVITY_SCHEME_ID, enn_ActivityScheme, ebs_Object)         \
  CLASS(enn_BOOSTED_CLASSIFIER_ID, enn_BoostedClassifier, enn_Net)      \
  CLASS(enn_ADA_BOOST_PARAM_ID, enn_AdaBoostParam, ebs_Object)

// enn_init: once only, ets_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(enn, 13 << 12, ENN_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_NET_CLASSREGISTRY_H_
