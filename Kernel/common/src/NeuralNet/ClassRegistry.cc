/*
 * Sets up the vin module's class registry on demand. vin_init() first runs the init functions of
 * five other modules and then vin_classRegistryInit(), while a flag private to this code makes
 * later calls return at once. The tests call it before they build a layer or an image.
 */
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/Net/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/BiasedFermiLayer.h"
#include "Kernel/common/src/NeuralNet/BiasedTanhInt8Layer.h"
#include "Kernel/common/src/NeuralNet/BiasedTanhLayer.h"
#include "Kernel/common/src/NeuralNet/BundledConvInt8Layer.h"
#include "Kernel/common/src/NeuralNet/BundledConvLayer.h"
#include "Kernel/common/src/NeuralNet/BundledConvPoolFwdLayer.h"
#include "Kernel/common/src/NeuralNet/BundledConvPoolInt8Layer.h"
#include "Kernel/common/src/NeuralNet/BundledMaxPoolInt8Layer.h"
#include "Kernel/common/src/NeuralNet/BundledMaxPoolLayer.h"
#include "Kernel/common/src/NeuralNet/BundledNormInt8Layer.h"
#include "Kernel/common/src/NeuralNet/BundledNormLayer.h"
#include "Kernel/common/src/NeuralNet/ClinActInt8Layer.h"
#include "Kernel/common/src/NeuralNet/ClinActLayer.h"
#include "Kernel/common/src/NeuralNet/Feature.h"
#include "Kernel/common/src/NeuralNet/FullInt8Layer.h"
#include "Kernel/common/src/NeuralNet/FullLayer.h"
#include "Kernel/common/src/NeuralNet/HmsTileMergeScanInt8Tracer.h"
#include "Kernel/common/src/NeuralNet/HmsTracer.h"
#include "Kernel/common/src/NeuralNet/Image.h"
#include "Kernel/common/src/NeuralNet/ImageArr.h"
#include "Kernel/common/src/NeuralNet/ImageSize.h"
#include "Kernel/common/src/NeuralNet/Int8Feature.h"
#include "Kernel/common/src/NeuralNet/Int8ImageArr.h"
#include "Kernel/common/src/NeuralNet/Int8NetDetector.h"
#include "Kernel/common/src/NeuralNet/Int8NetStack.h"
#include "Kernel/common/src/NeuralNet/NetStack.h"
#include "Kernel/common/src/NeuralNet/NetTracer.h"
#include "Kernel/common/src/NeuralNet/Region.h"
#include "Kernel/common/src/NeuralNet/RlinActInt8Layer.h"
#include "Kernel/common/src/NeuralNet/RlinActLayer.h"
#include "Kernel/common/src/NeuralNet/TanhInt8Layer.h"
#include "Kernel/common/src/NeuralNet/TanhLayer.h"
#include "Kernel/common/src/NeuralNet/TileMergeScanTracer.h"
#include "Kernel/common/src/NeuralNet/TracerSequence.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vin, VIN_CLASS_LIST);

namespace {

// Constant-initialised, so it already reads false if a static constructor elsewhere calls
// vin_init().
bool vinInitDoneG = false;

}  // namespace

void vin_init() {
  if (vinInitDoneG) return;
  // Set before the calls below, so an init function that leads back here returns instead of
  // recursing without end. It also means that an exception part way through is not followed by a
  // second attempt.
  vinInitDoneG = true;
  eim_init();
  enn_init();
  ets_init();
  vbs_init();
  vlf_init();
  // Runs last, after the other modules' init calls; a further module that vin depends on belongs
  // above this line.
  vin_classRegistryInit();
}
