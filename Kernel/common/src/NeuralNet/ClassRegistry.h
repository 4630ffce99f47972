#ifndef KERNEL_COMMON_SRC_NEURALNET_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_NEURALNET_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The network library's classes (vision branch, library 0x432): id 0x432000
// + row. The two network bases are abstract.
#define VIN_CLASS_LIST(CLASS, ROW)                                              \
  CLASS(vin_IMAGE_SIZE_ID, vin_ImageSize, ebs_Object)                           \
  CLASS(vin_REGION_ID, vin_Region, ebs_Object)                                  \
  CLASS(vin_IMAGE_ID, vin_Image, eim_FloatImage)                                \
  CLASS(vin_IMAGE_ARR_ID, vin_ImageArr, ebs_Object)                             \
  ROW(vin_NET_ID, vin_Net, ets_VectorMap)                                       \
  CLASS(vin_NET_STACK_ID, vin_NetStack, vin_Net)                                \
  CLASS(vin_BIASED_FERMI_LAYER_ID, vin_BiasedFermiLayer, vin_Net)               \
  CLASS(vin_BIASED_TANH_LAYER_ID, vin_BiasedTanhLayer, vin_Net)                 \
  CLASS(vin_BUNDLED_CONV_LAYER_ID, vin_BundledConvLayer, vin_Net)               \
  CLASS(vin_BUNDLED_CONV_POOL_FWD_LAYER_ID, vin_BundledConvPoolFwdLayer,        \
      vin_Net)                                                                  \
  CLASS(vin_BUNDLED_MAX_POOL_LAYER_ID, vin_BundledMaxPoolLayer, vin_Net)        \
  CLASS(vin_BUNDLED_NORM_LAYER_ID, vin_BundledNormLayer, vin_Net)               \
  CLASS(vin_CLIN_ACT_LAYER_ID, vin_ClinActLayer, vin_Net)                       \
  CLASS(vin_FULL_LAYER_ID, vin_FullLayer, vin_Net)                              \
  CLASS(vin_RLIN_ACT_LAYER_ID, vin_RlinActLayer, vin_Net)                       \
  CLASS(vin_TANH_LAYER_ID, vin_TanhLayer, vin_Net)                              \
  CLASS(vin_FEATURE_ID, vin_Feature, vlf_Feature)                               \
  CLASS(vin_INT8_IMAGE_ID, vin_Int8Image, ebs_Object)                           \
  CLASS(vin_INT8_IMAGE_ARR_ID, vin_Int8ImageArr, ebs_Object)                    \
  ROW(vin_INT8_NET_ID, vin_Int8Net, ebs_Object)                                 \
  CLASS(vin_INT8_NET_STACK_ID, vin_Int8NetStack, vin_Int8Net)                   \
  CLASS(vin_BIASED_TANH_INT8_LAYER_ID, vin_BiasedTanhInt8Layer, vin_Int8Net)    \
  CLASS(vin_BUNDLED_CONV_INT8_LAYER_ID, vin_BundledConvInt8Layer, vin_Int8Net)  \
  CLASS(vin_BUNDLED_CONV_POOL_INT8_LAYER_ID, vin_BundledConvPoolInt8Layer,      \
      vin_Int8Net)                                                              \
  CLASS(vin_BUNDLED_MAX_POOL_INT8_LAYER_ID, vin_BundledMaxPoolInt8Layer,        \
      vin_Int8Net)                                                              \
  CLASS(vin_BUNDLED_NORM_INT8_LAYER_ID, vin_BundledNormInt8Layer, vin_Int8Net)  \
  CLASS(vin_CLIN_ACT_INT8_LAYER_ID, vin_ClinActInt8Layer, vin_Int8Net)          \
  CLASS(vin_FULL_INT8_LAYER_ID, vin_FullInt8Layer, vin_Int8Net)                 \
  CLASS(vin_INT8_FEATURE_ID, vin_Int8Feature, vlf_Feature)                      \
  CLASS(vin_RLIN_ACT_INT8_LAYER_ID, vin_RlinActInt8Layer, vin_Int8Net)          \
  CLASS(vin_TANH_INT8_LAYER_ID, vin_TanhInt8Layer, vin_Int8Net)                 \
  CLASS(vin_NET_TRACER_ID, vin_NetTracer, vlf_Tracer)                           \
  CLASS(vin_TRACER_SEQUENCE_ID, vin_TracerSequence, vlf_Tracer)                \
  CLASS(vin_TILE_MERGE_SCAN_TRACER_ID, vin_TileMergeScanTracer, vlf_Tracer)     \
  CLASS(vin_TILE_MERGE_SCAN_INT8_TRACER_ID, vin_TileMergeScanInt8Tracer,        \
      vlf_Tracer)                                                               \
  CLASS(vin_INT8_NET_DETECTOR_ID, vin_Int8NetDetector, vtp_Detector)            \
  CLASS(vin_HMS_TRACER_ID, vin_HmsTracer, vlf_Tracer)                           \
  CLASS(vin_HMS_TILE_MERGE_SCAN_INT8_TRACER_ID, vin_HmsTileMergeScanInt8Tracer, \
      vlf_Tracer)

// vin_init: once only, the image, neural-net, tensor, vision base and
// local-feature libraries, then the registration.
EBS_DECLARE_CLASS_MODULE(vin, 0x432000, VIN_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_NEURALNET_CLASSREGISTRY_H_
