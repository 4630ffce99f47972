/*
 * Computes a weighted sum of two vector maps, where a scalar map supplies the weight, and streams
 * the five references involved. The references are resolved afresh at each mapping, so a replaced
 * one takes effect with the next call. Both terms pass through the same work vector, one after the
 * other, which fixes the order of the steps. Writing and reading share the label constants and
 * must keep the same field order.
 */
#include "Kernel/common/src/SimilarityMaps/BiMap.h"

namespace {

// These labels are part of the stored form, padding included; changing one affects both writing
// and reading.
const char kBiScalarMap[] = "scalar map = ";
const char kBiMapQ[] = "map Q =      ";
const char kBiMapR[] = "map R =      ";
const char kBiWeightPreMap[] = "weight pre map = ";
const char kBiMainPreMap[] = "main pre map =   ";

const char kBiMapSig[] =
    "const ets_VectorMap& vfs_BiMap::map( const ets_FloatVec& inVecA, "
    "ets_FloatVec& outVecA ) const";

// The pre map a reference holds; null when empty. Anything but a vector
// map throws.
const ets_VectorMap* preMap(const ebs_ObjectRef& refA, const char* whichA) {
  if (refA.empty()) return nullptr;
  const ets_VectorMap* map = vfs_mapping::held<ets_VectorMap>(refA, ets_VECTOR_MAP_ID);
  if (map == nullptr) {
    throw ert_Error("%s:\nthe %s is a '%s', not a vector map", kBiMapSig, whichA,
                    refA.get()->pid().nameE);
  }
  return map;
}

}  // namespace

vfs_BiMap& vfs_BiMap::operator=(const vfs_BiMap& mapA) {
  // Self-assignment would otherwise clone each reference onto itself.
  if (this == &mapA) return *this;
  scalarMapRefE = mapA.scalarMapRefE;
  mapQRefE = mapA.mapQRefE;
  mapRRefE = mapA.mapRRefE;
  weightPreMapRefE = mapA.weightPreMapRefE;
  mainPreMapRefE = mapA.mainPreMapRefE;
  return *this;
}

// Afterwards map throws for the missing scalar map until a new one is set.
void vfs_BiMap::free() {
  scalarMapRefE.free();
  mapQRefE.free();
  mapRRefE.free();
}

void vfs_BiMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const ets_ScalarMap* scalarMap =
      vfs_mapping::held<ets_ScalarMap>(scalarMapRefE, ets_SCALAR_MAP_ID);
  if (scalarMap == nullptr) {
    throw ert_Error("%s:\nMissing or incorrect scalar map", kBiMapSig);
  }
  const ets_VectorMap* mapQ = vfs_mapping::held<ets_VectorMap>(mapQRefE, ets_VECTOR_MAP_ID);
  if (mapQ == nullptr) {
    throw ert_Error("%s:\nMissing or incorrect vector map 1", kBiMapSig);
  }
  const ets_VectorMap* mapR = vfs_mapping::held<ets_VectorMap>(mapRRefE, ets_VECTOR_MAP_ID);
  if (mapR == nullptr) {
    throw ert_Error("%s:\nMissing or incorrect vector map 2", kBiMapSig);
  }
  // Both pre maps are resolved before any output is written, so one of the wrong class also throws
  // with outA unchanged.
  const ets_VectorMap* weightPre = preMap(weightPreMapRefE, "weight pre map");
  const ets_VectorMap* mainPre = preMap(mainPreMapRefE, "main pre map");
  // The second term reads the input again after the first was stored.
  if (mappedInPlace(inA, outA)) return;
  const float h = weightPre != nullptr ? scalarMap->map(weightPre->map(inA))
                                       : scalarMap->map(inA);
  if (mainPre != nullptr) {
    mapQ->map(mainPre->map(inA), workE);
  } else {
    mapQ->map(inA, workE);
  }
  // With h = 0.25, a Q value of 8 and an R value of 4, outA first receives 2 and then gains 0.75 *
  // 4 = 3, giving 5.
  workE *= h;
  outA = workE;
  // The Q term is already in outA, so the work vector is free for R. The main pre map runs a
  // second time, as its first result was not kept.
  if (mainPre != nullptr) {
    mapR->map(mainPre->map(inA), workE);
  } else {
    mapR->map(inA, workE);
  }
  workE *= 1.0f - h;
  outA += workE;
}

esm_OutStream& vfs_BiMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kBiScalarMap, scalarMapRefE);
  epi_cnv::put(outA, kBiMapQ, mapQRefE);
  epi_cnv::put(outA, kBiMapR, mapRRefE);
  epi_cnv::put(outA, kBiWeightPreMap, weightPreMapRefE);
  epi_cnv::put(outA, kBiMainPreMap, mainPreMapRefE);
  return outA;
}

esm_InStream& vfs_BiMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // The members change only after all five references were read, so a failure midway keeps the old
  // maps.
  ebs_ObjectRef refs[5];
  const char* labels[5] = {kBiScalarMap, kBiMapQ, kBiMapR, kBiWeightPreMap, kBiMainPreMap};
  for (int i = 0; i < 5; ++i) epi_cnv::get(inA, labels[i], refs[i]);
  // The swap hands the old objects to the local array, which lets go of them on return.
  scalarMapRefE.swap(refs[0]);
  mapQRefE.swap(refs[1]);
  mapRRefE.swap(refs[2]);
  weightPreMapRefE.swap(refs[3]);
  mainPreMapRefE.swap(refs[4]);
  return inA;
}
