/*
 * Gives tracers their default behaviour, where the pose record, reference graph and sample size
 * are refused by throwing. The getters that return by value go through the virtual getSpecs and
 * getRefGraph, so a subclass overriding those gets both forms working.
 */
#include "Kernel/common/src/LocalFeature/Tracer.h"

namespace {

// Marked noreturn because sampleSize must return a value and ends in this call instead.
[[noreturn]] void notAvailable(const char* signatureA, const ebs_Object& objectA) {
  throw ert_Error("%s:\nFunction is not available in %s\n", signatureA,
                  objectA.pid().nameE);
}

}  // namespace

void vlf_Tracer::getRefGraph(egp_SpatialGraph&) const {
  notAvailable("void vlf_Tracer::getRefGraph( egp_SpatialGraph& graphA ) const", *this);
}

void vlf_Tracer::getSpecs(vlf_Specs&) const {
  notAvailable("void vlf_Tracer::getSpecs( vlf_Specs& specsA ) const", *this);
}

vlf_PatchSize vlf_Tracer::sampleSize() const {
  notAvailable("vlf_PatchSize vlf_Tracer::sampleSize() const", *this);
}

void vlf_Tracer::specs(const vlf_Specs&) {
  notAvailable("void vlf_Tracer::specs( const vlf_Specs& specsA )", *this);
}

void vlf_Tracer::refGraph(const egp_SpatialGraph&) {
  notAvailable("void vlf_Tracer::refGraph( const egp_SpatialGraph& graphA )", *this);
}

void vlf_Tracer::initTiling(const eim_ByteImage&, int32, int32, int32, int32, int32,
                            int32) {}

vlf_Specs vlf_Tracer::specs() const {
  vlf_Specs specs;
  getSpecs(specs);
  return specs;
}

egp_SpatialGraph vlf_Tracer::refGraph() const {
  egp_SpatialGraph graph;
  getRefGraph(graph);
  return graph;
}
