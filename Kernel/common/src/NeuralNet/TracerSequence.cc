/*
 * Holds a chain of tracers as generic objects and passes each call on to them through tracer(),
 * which checks an element's class before use. Evaluation stops at the first nonzero result, while
 * tiling and shared-data calls go to each element in turn. Assignment and readData fill the
 * members first and call update() last, because registration uses whatever object sharedDataE
 * holds at that moment. readData parses into a local sequence and takes over its contents only
 * after each element has passed the tracer check.
 */
#include "Kernel/common/src/NeuralNet/TracerSequence.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

// These texts head the error messages, and the tests compare them literally. Failures inside
// readData are reported under the name of read.
const char kSequenceEvaluateSig[] =
    "int32 vin_TracerSequence::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& wayPointA ) "
    "const";
const char kSequenceReadSig[] = "esm_InStream& vin_TracerSequence::read( esm_InStream& inA )";

}  // namespace

// The tracers are cloned, so evaluating or wiring one sequence does not touch the other's tracers.
// The self-check keeps the array from being copied onto itself.
vin_TracerSequence& vin_TracerSequence::operator=(const vin_TracerSequence& sequenceA) {
  if (this == &sequenceA) return *this;
  tracerArrE.copy(sequenceA.tracerArrE, ebs_COPY_CLONE);
  refGraphE = sequenceA.refGraphE;
  specsE = sequenceA.specsE;
  sampleSizeE = sequenceA.sampleSizeE;
  sharedDataE = sequenceA.sharedDataE;
  update();
  return *this;
}

void vin_TracerSequence::free() {
  tracerArrE.free();
  refGraphE.free();
  specsE.free();
}

vlf_Tracer& vin_TracerSequence::tracer(int32 iA, const char* sigA) const {
  // The array is public and can hold an empty element or an object of another class, so both cases
  // are told apart here. The pointer stays null when either the class id test or the cast fails.
  ebs_Object* held = tracerArrE[iA].get();
  if (held == nullptr) throw ert_Error("%s:\ntracer %i is empty", sigA, iA);
  auto* tracer = held->is(vlf_TRACER_ID) ? dynamic_cast<vlf_Tracer*>(held) : nullptr;
  if (tracer == nullptr) {
    throw ert_Error("%s:\ntracer %i (%s) is no vlf_Tracer", sigA, iA, held->pid().nameE);
  }
  return *tracer;
}

void vin_TracerSequence::getRefGraph(egp_SpatialGraph& graphA) const {
  if (refGraphE.empty()) {
    throw ert_Error("%s:\nno ref graph specified",
                    "void vin_TracerSequence::getRefGraph( egp_SpatialGraph& graphA ) const");
  }
  // The reference yields only an ebs_Object, so the target is viewed as one too and the assignment
  // from a generic object does the copying.
  static_cast<ebs_Object&>(graphA) = *refGraphE.get();
}

void vin_TracerSequence::getSpecs(vlf_Specs& specsA) const {
  if (specsE.empty()) {
    throw ert_Error("%s:\nno specs specified",
                    "void vin_TracerSequence::getSpecs( vlf_Specs& specsA ) const");
  }
  static_cast<ebs_Object&>(specsA) = *specsE.get();
}

int32 vin_TracerSequence::evaluate(const eim_ByteImage& imageA,
                                   vlf_WayPoint& wayPointA) const {
  // The result is the way point's status, not the last tracer's return value. With no tracers the
  // loop does nothing and the status the point came in with is returned, even if that is -1.
  for (int32 i = 0; i < tracerArrE.size(); ++i) {
    if (tracer(i, kSequenceEvaluateSig).evaluate(imageA, wayPointA) != 0) break;
  }
  return wayPointA.statusE;
}

void vin_TracerSequence::initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A,
                                    int32 xStepA, int32 yStepA, int32 xStepsA,
                                    int32 yStepsA) {
  // Elements are checked one at a time, so a bad element at index 2 throws after tracers 0 and 1
  // have already been set up.
  for (int32 i = 0; i < tracerArrE.size(); ++i) {
    tracer(i,
           "void vin_TracerSequence::initTiling( const eim_ByteImage& srcA, int32 x0A, int32 "
           "y0A, int32 xStepA, int32 yStepA, int32 xStepsA, int32 yStepsA )")
        .initTiling(srcA, x0A, y0A, xStepA, yStepA, xStepsA, yStepsA);
  }
}

void vin_TracerSequence::registerShared(const ebs_Object& sharedA) {
  for (int32 i = 0; i < tracerArrE.size(); ++i) {
    tracer(i, "void vin_TracerSequence::registerShared( const ebs_Object& sharedA )")
        .registerShared(sharedA);
  }
}

void vin_TracerSequence::clearShared(const ebs_Object& sharedA) {
  for (int32 i = 0; i < tracerArrE.size(); ++i) {
    tracer(i, "void vin_TracerSequence::clearShared( const ebs_Object& sharedA )")
        .clearShared(sharedA);
  }
}

// Call this after changing tracerArrE or sharedDataE directly; a tracer added later is not
// registered by itself. Without a shared object nothing is registered.
void vin_TracerSequence::update() {
  if (const ebs_Object* shared = sharedDataE.get()) registerShared(*shared);
}

esm_OutStream& vin_TracerSequence::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 101, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "tracer arr =    ", tracerArrE);
  esm_writeAligned(outA, "ref graph ref = ", refGraphE);
  esm_writeAligned(outA, "specs ref =     ", specsE);
  esm_writeAligned(outA, "sample size =   ", sampleSizeE);
  esm_writeAligned(outA, "shared data =   ", sharedDataE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vin_TracerSequence::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), 101, true);
  // Reading into a local object leaves this sequence's tracers, graph, specs and sample size as
  // they were if parsing or the element check throws.
  vin_TracerSequence r;
  // Binary data of 1.00 has no shared data entry, so the object already held is carried over and
  // survives such a read.
  r.sharedDataE.ptr(sharedDataE.ptr());
  if (inA.text() || version > 100) {
    esm_readKeyedBlock(inA, {esm_key("tracer arr", r.tracerArrE),
                             esm_key("ref graph ref", r.refGraphE),
                             esm_key("specs ref", r.specsE), esm_key("sample size", r.sampleSizeE),
                             esm_key("shared data", r.sharedDataE)});
  } else {
    esm_readKeyedBlock(inA, {esm_key("tracer arr", r.tracerArrE),
                             esm_key("ref graph ref", r.refGraphE),
                             esm_key("specs ref", r.specsE),
                             esm_key("sample size", r.sampleSizeE)});
  }
  // Refused here rather than at the first evaluation.
  for (int32 i = 0; i < r.tracerArrE.size(); ++i) r.tracer(i, kSequenceReadSig);
  // The read objects move in without a second copy.
  tracerArrE.copy(r.tracerArrE, ebs_COPY_REFERENCE);
  refGraphE.ptr(r.refGraphE.ptr());
  specsE.ptr(r.specsE.ptr());
  sampleSizeE = r.sampleSizeE;
  sharedDataE.ptr(r.sharedDataE.ptr());
  update();
  return inA;
}
