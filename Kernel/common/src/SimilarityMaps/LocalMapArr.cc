/*
 * Cuts the input into consecutive segments, sends each through the map in the same slot and lays
 * the results end to end. map keeps two positions, one in the input and one in the output, because
 * a segment and its result may differ in length. It also rewrites workE and outSizeE, so one
 * object serves one caller at a time.
 */
#include "Kernel/common/src/SimilarityMaps/LocalMapArr.h"

namespace {

const char kLmaSizeArr[] = "size arr = ";
const char kLmaMapArr[] = "map arr =  ";
const char kLmaMapSig[] =
    "const ets_VectorMap& vfs_LocalMapArr::map( const ets_FloatVec& inVecA, "
    "ets_FloatVec& outVecA ) const";

// What is wrong with the layout, or null.
const char* layoutFault(const ebs_IntArr& sizesA, const ebs_ObjectArr& mapsA) {
  // The sum test in map cannot catch this: lengths 5 and -2 add up to a valid 3.
  for (int32 k = 0; k < sizesA.size(); ++k) {
    if (sizesA[k] < 0) return "a negative segment length";
  }
  // Surplus maps are allowed and go unused, yet the class check below still covers them. Empty
  // slots are allowed too.
  if (mapsA.size() < sizesA.size()) return "fewer maps than segment lengths";
  for (int32 k = 0; k < mapsA.size(); ++k) {
    const ebs_Object* map = mapsA[k].get();
    if (map != nullptr && !map->is(ets_VECTOR_MAP_ID)) {
      return "a map that is no vector map";
    }
  }
  return nullptr;
}

}  // namespace

vfs_LocalMapArr& vfs_LocalMapArr::operator=(const vfs_LocalMapArr& mapA) {
  if (this == &mapA) return *this;
  // outSizeE is not copied; it is only a starting size for the next output.
  sizeArrE = mapA.sizeArrE;
  mapArrE = mapA.mapArrE;
  return *this;
}

void vfs_LocalMapArr::free() {
  sizeArrE.free();
  mapArrE.free();
}

void vfs_LocalMapArr::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const int32 n = inA.size();
  // Summed in 64 bits so that large lengths cannot wrap round to a matching size.
  int64 sum = 0;
  for (int32 k = 0; k < sizeArrE.size(); ++k) sum += sizeArrE[k];
  if (sum != n) {
    throw ert_Error("%s:\n input vector size (%i) differs from local size sum (%lli)",
                    kLmaMapSig, n, static_cast<long long>(sum));
  }
  if (const char* fault = layoutFault(sizeArrE, mapArrE)) {
    throw ert_Error("%s:\n%s", kLmaMapSig, fault);
  }
  // The output would overwrite the input the windows look at.
  if (mappedInPlace(inA, outA)) return;
  // The previous output length serves as a first guess; the true length is known only after the
  // last segment.
  outA.size(outSizeE, false);
  outA.shrink(false);
  int32 at = 0, pos = 0;
  for (int32 k = 0; k < sizeArrE.size(); ++k) {
    // An empty slot drops its segment, but the input position still moves on. Lengths 3, 2, 4 with
    // slot 1 empty map the windows at 0 and 5 and ignore elements 3 and 4.
    if (const ebs_Object* held = mapArrE[k].get()) {
      vfs_mapping::mapWindow(dynamic_cast<const ets_VectorMap&>(*held), inA, at,
                         sizeArrE[k], workE, outA, pos);
    }
    at += sizeArrE[k];
  }
  // Cuts the output to what was written, keeping the contents.
  outA.size(pos, true);
  outSizeE = pos;
}

esm_OutStream& vfs_LocalMapArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kLmaSizeArr, sizeArrE);
  epi_cnv::put(outA, kLmaMapArr, mapArrE);
  return outA;
}

esm_InStream& vfs_LocalMapArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  ebs_IntArr sizes;
  ebs_ObjectArr maps;
  // Local arrays take the data first, so a refused layout leaves the object as it was.
  epi_cnv::get(inA, kLmaSizeArr, sizes);
  epi_cnv::get(inA, kLmaMapArr, maps);
  if (const char* fault = layoutFault(sizes, maps)) inA.parseError("%s", fault);
  sizeArrE = sizes;
  mapArrE.reference(maps);
  return inA;
}
