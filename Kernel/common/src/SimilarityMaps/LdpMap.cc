/*
 * Maps a vector through a set of basis vectors, scaling its component along each, and can then
 * swap the result for the remainder or add the remainder back. map fetches the vectors one at a
 * time through basis, which hides whether an element is stored as a float vector or in compact
 * form. Since the fields are public, map checks sizes itself and does not rely on the checks
 * readData makes with basisFault. readData accepts older layouts by turning them into the current
 * fields.
 */
#include "Kernel/common/src/SimilarityMaps/LdpMap.h"

#include "Kernel/common/src/Tensor/CompactVec.h"
#include "Kernel/common/src/Tensor/VecArr.h"

namespace {

const int32 kLdpVersion = 103;
const char kLdpVecArr[] = "vec arr =   ";
const char kLdpDiagArr[] = "diag arr =      ";
const char kLdpComplementary[] = "complementary = ";
const char kLdpVec[] = "vec = ";
const char kLdpBijective[] = "bijective = ";

const char kLdpMapSig[] =
    "const ets_VectorMap& vfs_LdpMap::map( const ets_FloatVec& inVecA, "
    "ets_FloatVec& outVecA ) const";

// Basis element iA as a float vector in bufferA; null for a class the map
// skips. An empty element throws.
const ets_FloatVec* basis(const ebs_ObjectArr& arrA, int32 iA,
                          ets_FloatVec& bufferA) {
  // The result points either at the stored vector or at bufferA, so it must be used before the
  // next call with the same buffer.
  const ebs_Object* object = arrA[iA].get();
  if (object == nullptr) {
    throw ert_Error("%s:\nbasis vector %i is empty", kLdpMapSig, iA);
  }
  if (const auto* vec = dynamic_cast<const ets_FloatVec*>(object)) return vec;
  if (const auto* compact = dynamic_cast<const ets_CompactVec*>(object)) {
    compact->exportIt(bufferA);
    return &bufferA;
  }
  return nullptr;
}

// What is wrong with a basis, or null.
const char* basisFault(const ebs_ObjectArr& arrA, const ebs_FloatArr& diagA) {
  // Classes and dimensions are not checked here; those show up only in map. With 3 vectors, 0, 3
  // or 5 factors pass and 2 are refused.
  if (arrA.size() == 0) return "the basis is empty";
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (arrA[i].empty()) return "a basis vector is empty";
  }
  if (diagA.size() > 0 && diagA.size() < arrA.size()) {
    return "fewer factors than basis vectors";
  }
  return nullptr;
}

}  // namespace

vfs_LdpMap& vfs_LdpMap::operator=(const vfs_LdpMap& mapA) {
  if (this == &mapA) return *this;
  vecArrE = mapA.vecArrE;
  diagArrE = mapA.diagArrE;
  complementaryE = mapA.complementaryE;
  vecE = mapA.vecE;
  bijectiveE = mapA.bijectiveE;
  return *this;
}

void vfs_LdpMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  // The output is cleared before the input is read.
  if (mappedInPlace(inA, outA)) return;
  const int32 n = inA.size();
  outA.size(n, false);
  outA.init(0.0f);
  // d stays 0 for an empty basis or a first element that is empty or of another class, so a
  // non-empty input is then refused.
  int32 d = 0;
  if (vecArrE.size() > 0 && !vecArrE[0].empty()) {
    const ebs_Object* first = vecArrE[0].get();
    if (const auto* vec = dynamic_cast<const ets_FloatVec*>(first)) d = vec->size();
    if (const auto* compact = dynamic_cast<const ets_CompactVec*>(first)) d = compact->size();
  }
  if (d != n) {
    throw ert_Error("%s:\ninVecA.size() (%i) != inDimL (%i)", kLdpMapSig, n, d);
  }
  if (diagArrE.size() > 0 && diagArrE.size() < vecArrE.size()) {
    throw ert_Error("%s:\n%i factors for %i basis vectors", kLdpMapSig,
                    diagArrE.size(), vecArrE.size());
  }
  ets_FloatVec buffer;
  for (int32 i = 0; i < vecArrE.size(); ++i) {
    const ets_FloatVec* v = basis(vecArrE, i, buffer);
    if (v == nullptr) continue;
    // Each coefficient uses the original input, not what earlier vectors left over. With v = (1,
    // 0), factor 3 and x = (2, 5), c is 2, then 6, and (6, 0) is added.
    float c = *v * inA;  // a basis vector longer than the input throws
    if (diagArrE.size() > 0) c *= diagArrE[i];
    outA += *v * c;
  }
  // Complementary takes precedence when both flags are set. The example above gives (2, 5) - (6,
  // 0) = (-4, 5).
  if (complementaryE) {
    for (int32 j = 0; j < n; ++j) outA[j] = inA[j] - outA[j];
  } else if (bijectiveE) {
    // A second pass without factors finds what the basis does not cover: r = (2, 5) - (2, 0) = (0,
    // 5), so the result is (6, 5). For an orthonormal basis this scales the components inside it
    // and passes the rest unchanged.
    ets_FloatVec r = inA;
    for (int32 i = 0; i < vecArrE.size(); ++i) {
      const ets_FloatVec* v = basis(vecArrE, i, buffer);
      if (v == nullptr) continue;
      r -= *v * (*v * inA);
    }
    outA += r;
  }
  // An empty vecE means no offset. Adding it last keeps it out of the complement and the
  // remainder.
  if (vecE.size() > 0) outA += vecE;
}

esm_OutStream& vfs_LdpMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kLdpVersion, true);
  epi_cnv::put(outA, kLdpVecArr, vecArrE);
  epi_cnv::put(outA, kLdpDiagArr, diagArrE);
  epi_cnv::put(outA, kLdpComplementary, complementaryE);
  epi_cnv::put(outA, kLdpVec, vecE);
  epi_cnv::put(outA, kLdpBijective, bijectiveE);
  return outA;
}

esm_InStream& vfs_LdpMap::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kLdpVersion, true);
  // Read into a copy, so that a refused map stays as it was.
  vfs_LdpMap read(*this);
  // Older streams hold plain float vectors, which are moved one by one into object slots so that
  // map sees a single representation.
  if (version < 102) {
    ets_FloatVecArr vectors;
    epi_cnv::get(inA, kLdpVecArr, vectors);
    read.vecArrE.size(vectors.size());
    for (int32 i = 0; i < vectors.size(); ++i) read.vecArrE[i] = vectors[i];
  } else {
    epi_cnv::get(inA, kLdpVecArr, read.vecArrE);
  }
  epi_cnv::get(inA, kLdpDiagArr, read.diagArrE);
  epi_cnv::get(inA, kLdpComplementary, read.complementaryE);
  // Later versions append fields at the end, so these tests must follow stream order; reading a
  // field the stream lacks would fail.
  if (version >= 101) epi_cnv::get(inA, kLdpVec, read.vecE);
  if (version >= 103) epi_cnv::get(inA, kLdpBijective, read.bijectiveE);
  if (const char* fault = basisFault(read.vecArrE, read.diagArrE)) {
    inA.parseError("%s", fault);
  }
  *this = read;
  return inA;
}
