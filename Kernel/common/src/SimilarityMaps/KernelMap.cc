/*
 * Blends the outputs of several maps by how strongly their kernels respond to the input. map first
 * turns kernel relations into weights, then finds the factor that makes the weights sum to 1, and
 * finally runs the maps one by one, handing each result to addPart through workE. Since weightsE,
 * xmE and workE are members rewritten by map, concurrent calls on one object would mix their data.
 * termsFault holds the count rules for both map and readData, because the public arrays can also
 * be changed after reading.
 */
#include "Kernel/common/src/SimilarityMaps/KernelMap.h"

#include <algorithm>

namespace {

const char kKmVecArr[] = "vec arr =    ";
const char kKmKernelArr[] = "kernel arr = ";
const char kKmMapArr[] = "map arr = ";
const char kKmSpheric[] = "spheric = ";
const char kKmAdditive[] = "additive = ";
const char kKmMainPreMap[] = "main pre map =   ";
const char kKmWeightPreMap[] = "weight pre map = ";
const char kKmFixedMap[] = "fixed map =      ";
const char kKmFixedWeight[] = "fixed weight =   ";
const char kKmBypassWeight[] = "bypass weight = ";

const char kKmMapSig[] =
    "const ets_VectorMap& vfs_KernelMap::map( const ets_FloatVec& inVecA, "
    "ets_FloatVec& outVecA ) const";

// What is wrong with terms of these counts, or null.
const char* termsFault(int32 mapsA, int32 kernelsA, int32 vectorsA) {
  // No terms at all is valid without kernels. Surplus prototypes are accepted too; only a shortage
  // would make map index past the end.
  if (mapsA > 0 && kernelsA == 0) return "terms without a kernel";
  if (vectorsA < mapsA) return "fewer prototype vectors than term maps";
  return nullptr;
}

// The map a reference holds; null when empty. Anything else throws.
const ets_VectorMap* optionalMap(const ebs_ObjectRef& refA, const char* whichA) {
  // An unset reference is a normal case and tells map to skip that stage; only a held object of
  // the wrong class is an error.
  if (refA.empty()) return nullptr;
  const auto* map = vfs_mapping::held<ets_VectorMap>(refA, ets_VECTOR_MAP_ID);
  if (map == nullptr) {
    throw ert_Error("%s:\nthe %s is a '%s', not a vector map", kKmMapSig, whichA,
                    refA.get()->pid().nameE);
  }
  return map;
}

}  // namespace

vfs_KernelMap& vfs_KernelMap::operator=(const vfs_KernelMap& mapA) {
  if (this == &mapA) return *this;
  // The work buffers are left out because map refills them before reading them.
  vecArrE = mapA.vecArrE;
  kernelArrE = mapA.kernelArrE;
  mapArrE = mapA.mapArrE;
  sphericE = mapA.sphericE;
  additiveE = mapA.additiveE;
  mainPreMapE = mapA.mainPreMapE;
  weightPreMapE = mapA.weightPreMapE;
  fixedMapE = mapA.fixedMapE;
  fixedWeightE = mapA.fixedWeightE;
  bypassWeightE = mapA.bypassWeightE;
  return *this;
}

void vfs_KernelMap::free() {
  // The flags, pre maps, fixed map and weights stay, so a freed object with a fixed map still
  // produces that part.
  vecArrE.free();
  kernelArrE.free();
  mapArrE.free();
}

// Consumes workE by scaling it in place, so the caller must refill it before the next part.
void vfs_KernelMap::addPart(float factorA, bool unitA, ets_FloatVec& outA,
                            bool& firstA) const {
  // Normalising comes before the factor, so the part ends up with the factor as its length: (3, 4)
  // with 0.25 becomes (0.6, 0.8), then (0.15, 0.2).
  if (unitA) workE.normalize();
  workE *= factorA;
  if (additiveE) {
    // The first part is assigned because outA is still empty; it fixes the size that later sums
    // rely on.
    if (firstA) {
      outA = workE;
    } else {
      outA += workE;
    }
  } else {
    // The old length is taken before growing. With 3 elements present and 3 to add, outA grows to
    // 6 and positions 3 to 5 are filled.
    const int32 at = outA.size();
    outA.size(at + workE.size(), true);
    std::copy(workE.arrPtrE, workE.arrPtrE + workE.size(), outA.arrPtrE + at);
  }
  firstA = false;
}

void vfs_KernelMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const int32 m = mapArrE.size();
  // Must precede the loops: it keeps the kernel index below from becoming -1 and the prototype
  // index in range.
  if (const char* fault = termsFault(m, kernelArrE.size(), vecArrE.size())) {
    throw ert_Error("%s:\n%s", kKmMapSig, fault);
  }
  const ets_VectorMap* weightPre = optionalMap(weightPreMapE, "weight pre map");
  const ets_VectorMap* mainPre = optionalMap(mainPreMapE, "main pre map");
  const ets_VectorMap* fixed = optionalMap(fixedMapE, "fixed map");
  weightsE.size(m, false);
  {
    // Weights come from the input or its weight pre map; the main pre map has no influence on
    // them. The block releases this copy early.
    const ets_FloatVec xw = weightPre != nullptr ? weightPre->map(inA) : inA;
    for (int32 i = 0; i < m; ++i) {
      // The last kernel serves the remaining terms: 2 kernels and 4 terms give kernels 0, 1, 1, 1.
      const auto& kernel = vfs_mapping::element<ets_ScalarRelation, ets_SCALAR_RELATION_ID>(
          kernelArrE, std::min(i, kernelArrE.size() - 1), kKmMapSig);
      weightsE[i] = kernel.relation(xw, vecArrE[i]);
    }
  }
  // Weights 1 and 2 with a fixed weight of 1 and no bypass give s = 4 and norm = 0.25, so the
  // factors are 0.25, 0.5 and 0.25. A sum that is not positive gives norm 0 instead of a division.
  float s = 0.0f;
  for (int32 i = 0; i < m; ++i) s += weightsE[i];
  if (fixed != nullptr) s += fixedWeightE;
  s += bypassWeightE;
  const float norm = s > 0.0f ? static_cast<float>(1.0 / static_cast<double>(s)) : 0.0f;
  if (mainPre != nullptr) {
    mainPre->map(inA, xmE);
  } else {
    // This copy is the last read of inA, so outA may be the same vector.
    xmE = inA;
  }
  const int32 parts = m + (fixed != nullptr ? 1 : 0) + (bypassWeightE > 0.0f ? 1 : 0);
  outA.shrink(false);
  // Sized as if each part were as long as xmE, then set back to length 0; addPart grows it by the
  // real lengths, so the estimate need not be exact.
  if (!additiveE) outA.size(parts * xmE.size(), false);
  outA.size(0, true);
  bool first = true;
  for (int32 i = 0; i < m; ++i) {
    vfs_mapping::element<ets_VectorMap, ets_VECTOR_MAP_ID>(mapArrE, i, kKmMapSig)
        .map(xmE, workE);
    addPart(weightsE[i] * norm, sphericE, outA, first);
  }
  if (fixed != nullptr) {
    fixed->map(xmE, workE);
    addPart(fixedWeightE * norm, sphericE, outA, first);
  }
  if (bypassWeightE > 0.0f) {
    workE = xmE;
    // Passing false keeps the bypass at its own length even when spheric is set.
    addPart(norm * bypassWeightE, false, outA, first);
  }
  // A weighted sum of unit vectors is usually shorter than 1: two perpendicular parts at 0.5 give
  // about 0.71.
  if (sphericE) outA.normalize();
}

esm_OutStream& vfs_KernelMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kKmVecArr, vecArrE);
  epi_cnv::put(outA, kKmKernelArr, kernelArrE);
  epi_cnv::put(outA, kKmMapArr, mapArrE);
  epi_cnv::put(outA, kKmSpheric, sphericE);
  epi_cnv::put(outA, kKmAdditive, additiveE);
  epi_cnv::put(outA, kKmMainPreMap, mainPreMapE);
  epi_cnv::put(outA, kKmWeightPreMap, weightPreMapE);
  epi_cnv::put(outA, kKmFixedMap, fixedMapE);
  epi_cnv::put(outA, kKmFixedWeight, fixedWeightE);
  epi_cnv::put(outA, kKmBypassWeight, bypassWeightE);
  return outA;
}

esm_InStream& vfs_KernelMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Read into a copy, so that a refused map stays as it was.
  vfs_KernelMap read;
  // The order of these reads must match writeData, as each field is found by its place in the
  // stream.
  epi_cnv::get(inA, kKmVecArr, read.vecArrE);
  vfs_mapping::readArr<ets_SCALAR_RELATION_ID>(inA, kKmKernelArr, read.kernelArrE);
  vfs_mapping::readArr<ets_VECTOR_MAP_ID>(inA, kKmMapArr, read.mapArrE);
  epi_cnv::get(inA, kKmSpheric, read.sphericE);
  epi_cnv::get(inA, kKmAdditive, read.additiveE);
  vfs_mapping::readRef<ets_VECTOR_MAP_ID>(inA, kKmMainPreMap, read.mainPreMapE);
  vfs_mapping::readRef<ets_VECTOR_MAP_ID>(inA, kKmWeightPreMap, read.weightPreMapE);
  vfs_mapping::readRef<ets_VECTOR_MAP_ID>(inA, kKmFixedMap, read.fixedMapE);
  epi_cnv::get(inA, kKmFixedWeight, read.fixedWeightE);
  epi_cnv::get(inA, kKmBypassWeight, read.bypassWeightE);
  if (const char* fault = termsFault(read.mapArrE.size(), read.kernelArrE.size(),
                                     read.vecArrE.size())) {
    inA.parseError("%s", fault);
  }
  *this = read;
  return inA;
}
