/*
 * Defines the image module's class table from the shared list and brings the module up once. Code
 * that needs the image classes registered calls eim_init first; repeated calls do nothing.
 */
#include "Kernel/common/src/Image/ClassRegistry.h"

#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Image/BoundaryExtractor.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/Camera.h"
#include "Kernel/common/src/Image/ComplexImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/HistEqualization.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Image/PyramidalImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Image/Sep2DConvolution.h"
#include "Kernel/common/src/Image/ShortImage.h"
#include "Kernel/common/src/Image/StereoImage.h"
#include "Kernel/common/src/Image/ToneDownBckSpp.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(eim, EIM_CLASS_LIST);

namespace {

bool eimInitDoneG = false;

}  // namespace

void eim_init() {
  if (eimInitDoneG) return;
  // Set before the calls below, so a nested eim_init returns immediately instead of recursing.
  eimInitDoneG = true;
  // The tensor and graphics modules are initialised before the image classes are registered.
  ets_init();
  egr_init();
  eim_classRegistryInit();
}
