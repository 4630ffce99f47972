/*
 * Turns the steadiness of a face over a run of frames into a confidence. A run validates the
 * parameters, lets init() size the two buffers, drives alignE from the carrier's image to a
 * feature vector and stores two mapped versions of it in the slot picked by the frame counter. The
 * counter and buffers are mutable state that outlives a run, so reset(), a changed buffer size and
 * readData() each restart the count. Storing and reading share one field list.
 */
#include "Kernel/common/src/FaceRecognition/LiveCheckModule.h"

#include <cmath>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/FaceRecognition/ModuleFields.h"

namespace {

const char kLcSig[] = "void vfr_LiveCheckModule::inProcess() const";
const char kLcReset[] = "reset";

// The stored parameters in stream order.
struct LcFields {
  // M is const when writing and mutable when reading, so one list serves both. The last argument
  // is the version that brought the field: a 1.00 stream skips the one marked 101.
  template <class M, class Step>
  void operator()(M& mA, Step stepA) const {
    stepA("ref graph =         ", mA.refGraphE, 100);
    stepA("scale factor =      ", mA.scaleFactorE, 100);
    stepA("work width =        ", mA.workWidthE, 100);
    stepA("hist equalization = ", mA.histEqualizationE, 100);
    stepA("gabor param =       ", mA.gaborParamE, 100);
    stepA("analyzer ref = ", mA.analyzerE, 100);
    stepA("buf size = ", mA.bufSizeE, 100);
    stepA("fermi factor = ", mA.fermiFactorE, 101);
  }
};

// The analyzer's map under idA; a missing id throws the set's error.
const ets_VectorMap& analyzerMap(const ebs_ObjectSet& analyzerA, int32 idA) {
  const ebs_Object& object = analyzerA.object(idA);
  const auto* map = object.is(ets_VECTOR_MAP_ID)
                        ? dynamic_cast<const ets_VectorMap*>(&object)
                        : nullptr;
  // Covers both a wrong type id and a failed cast, so callers get a usable reference or an
  // exception.
  if (map == nullptr) {
    throw ert_Error("%s:\nanalyzer map %i is a '%s', not a vector map", kLcSig, idA,
                    object.pid().nameE);
  }
  return *map;
}

}  // namespace

vfr_LiveCheckModule::vfr_LiveCheckModule(const vfr_LiveCheckModule& moduleA)
    : vfr_LiveCheckModule() {
  // The delegated constructor has already set the run state to its defaults, and the assignment
  // adds the parameters alone.
  operator=(moduleA);
}

vfr_LiveCheckModule::vfr_LiveCheckModule(const ebs_Object& objectA)
    : vfr_LiveCheckModule() {
  operator=(objectA);
}

vfr_LiveCheckModule& vfr_LiveCheckModule::operator=(const vfr_LiveCheckModule& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  // Buffers, counter and initializedE stay those of the target; init() notices if the copied
  // buffer size no longer fits them.
  refGraphE = moduleA.refGraphE;
  scaleFactorE = moduleA.scaleFactorE;
  workWidthE = moduleA.workWidthE;
  histEqualizationE = moduleA.histEqualizationE;
  gaborParamE = moduleA.gaborParamE;
  analyzerE = moduleA.analyzerE;
  bufSizeE = moduleA.bufSizeE;
  fermiFactorE = moduleA.fermiFactorE;
  return *this;
}

void vfr_LiveCheckModule::collectivate() {
  if (!refGraphE.empty()) refGraphE.get()->collectivate();
  if (!analyzerE.empty()) analyzerE.get()->collectivate();
}

bool vfr_LiveCheckModule::executes(const ebs_String& commandA) const {
  return commandA == kLcReset;
}

ebs_ObjectPtr vfr_LiveCheckModule::execute(const ebs_String& commandA,
                                           const ebs_ObjectList& objectListA) {
  if (!(commandA == kLcReset)) return epi_Module::execute(commandA, objectListA);
  reset();
  return ebs_ObjectPtr();
}

const void* vfr_LiveCheckModule::execute(const ebs_String& commandA,
                                         const void* argPtrA) {
  if (!(commandA == kLcReset)) return epi_Module::execute(commandA, argPtrA);
  reset();
  return nullptr;
}

void vfr_LiveCheckModule::init() const {
  // Buffers of another size (the buf size changed, or was assigned, after a
  // run) would be written outside: they start again at the new size.
  if (initializedE && bufferE[0].size() == bufSizeE) return;
  bufferE[0].size(bufSizeE, false);
  bufferE[1].size(bufSizeE, false);
  // Counting from 0 holds the confidence back until the resized slots have all been written.
  reset();
  initializedE = true;
}

// Takes one pass for the mean and one for the squared distances. For (0, 0) and (2, 0) the mean is
// (1, 0), the distances sum to 2 and the result is 2 / 1 = 2.
float vfr_LiveCheckModule::variance(const ets_FloatVecArr& arrA) {
  const int32 n = arrA.size();
  ets_FloatVec mean;
  for (int32 i = 0; i < n; ++i) mean += arrA[i];
  mean *= static_cast<float>(1.0 / n);
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) sum += (arrA[i] - mean).norm2();
  return sum / static_cast<float>(n - 1);
}

void vfr_LiveCheckModule::inProcess() const {
  // Checked before init(), because the value is both a buffer length and the divisor that picks
  // the slot.
  if (bufSizeE < 1) throw ert_Error("%s:\nbuf size %i is below 1", kLcSig, bufSizeE);
  const ebs_Object* analyzerObject = analyzerE.get();
  const auto* analyzer = dynamic_cast<const ebs_ObjectSet*>(analyzerObject);
  // The cast gives null for a missing analyzer as well as for a wrong type; the first is allowed
  // and the second is refused.
  if (analyzerObject != nullptr && analyzer == nullptr) {
    throw ert_Error("%s:\nthe analyzer is a '%s', not an object set", kLcSig,
                    analyzerObject->pid().nameE);
  }
  init();
  const eim_ByteImage& image =
      vfr_FaceAlignment::byteImage(dcrE.image(epi_MAIN_BYTE_IMAGE), kLcSig);
  const egp_SpatialGraph& landmarks = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  const egp_SpatialGraph& reference = vfr_FaceAlignment::reference(refGraphE, kLcSig);
  // The order matters: these calls work on state held in alignE, and magnitudes() reads what the
  // earlier steps left there.
  alignE.prepare(reference, scaleFactorE, false, workWidthE, landmarks, kLcSig);
  alignE.alignAffine(image, landmarks, workWidthE, workWidthE, true);
  alignE.enhance(false, histEqualizationE);
  alignE.extractJets(gaborParamE);
  featureE = alignE.magnitudes();
  float confidence = 0.0f;
  if (analyzer != nullptr) {
    const ets_VectorMap& map0 = analyzerMap(*analyzer, 0);
    const ets_VectorMap& map1 = analyzerMap(*analyzer, 1);
    // Both maps run before either buffer changes.
    ets_FloatVec mapped0, mapped1;
    map0.map(featureE, mapped0);
    map1.map(featureE, mapped1);
    // With 10 slots, frames 0 to 9 fill the buffers and frame 10 overwrites slot 0, the oldest.
    const int32 slot = frameCounterE % bufSizeE;
    bufferE[0][slot] = mapped0;
    bufferE[1][slot] = mapped1;
    // The counter is raised at the end of the run, so with 10 slots the first rating comes at
    // counter 9, the tenth frame.
    if (frameCounterE >= bufSizeE - 1) {
      const float d = variance(bufferE[0]) - variance(bufferE[1]);
      // Equal variances give 0.5. With d = 0.002 and a factor of 500, e is exp(-1), about 0.368,
      // and the confidence about 0.73.
      const float e = std::exp(-d * fermiFactorE);
      confidence = static_cast<float>(1.0 / (1.0 + static_cast<double>(e)));
    }
  }
  dcrE.confidence(confidence);
  ++frameCounterE;
}

esm_OutStream& vfr_LiveCheckModule::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  vfr_putFields(outA, *this, LcFields());
  return outA;
}

esm_InStream& vfr_LiveCheckModule::readData(esm_InStream& inA) {
  // Read into a copy, so that a refused module stays as it was.
  vfr_LiveCheckModule read(*this);
  read.readModuleHeader(inA);
  vfr_getFields(inA, ebs_version(inA, pid(), kVersion, true), read, LcFields());
  // Both checks come before the assignment to this module; an empty analyzer reference passes.
  if (read.bufSizeE < 1) inA.parseError("buf size %i is below 1", read.bufSizeE);
  if (!read.analyzerE.empty() && !read.analyzerE.get()->is(ebs_OBJECT_SET_ID)) {
    inA.parseError("the analyzer is a '%s', not an object set",
                   read.analyzerE.get()->pid().nameE);
  }
  *this = read;
  // Makes the next init() start over even if the size read equals the old one, so frames from
  // before the reading do not mix with later ones.
  initializedE = false;
  frameCounterE = 0;
  return inA;
}
