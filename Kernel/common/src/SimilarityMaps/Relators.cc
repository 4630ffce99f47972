/*
 * Turns cue comparisons into similarities, for a pair or for a whole gallery. The pair version has
 * the first cue fill a work vector and reduces it to one number; the gallery version runs a held
 * relator over the elements, or falls back to its base class, and then hands the finished array to
 * an optional normer. Held objects are references of any class, so their type is checked again at
 * each use and not only on reading.
 */
#include "Kernel/common/src/SimilarityMaps/Relators.h"

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/SimilarityMaps/SimNormer.h"
#include "Kernel/common/src/SimilarityMaps/VectorMap.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/VisualCue/Cue.h"

namespace {

const char kSmrScalarMap[] = "scalar map = ";
const char kRsnRelator[] = "relator =    ";
const char kRsnSimNormer[] = "sim normer = ";

}  // namespace

vfs_ScalarMapRelator& vfs_ScalarMapRelator::operator=(
    const vfs_ScalarMapRelator& relatorA) {
  if (this != &relatorA) scalarMapE = relatorA.scalarMapE;
  return *this;
}

float vfs_ScalarMapRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  cue1A.vec(cue2A, workE);
  if (scalarMapE.empty()) {
    float sum = 0.0f;
    for (int32 i = 0; i < workE.size(); ++i) sum += workE[i];
    // This sum is returned as it is; the shift to [0, 1] below applies only to a scalar map's
    // result.
    return sum;
  }
  const auto* map = vfs_mapping::held<ets_ScalarMap>(scalarMapE, ets_SCALAR_MAP_ID);
  if (map == nullptr) {
    throw ert_Error(
        "float vfs_ScalarMapRelator::sim( const evc_Cue& cue1A, const evc_Cue& "
        "cue2A ) const:\nthe scalar map is a '%s'",
        scalarMapE.get()->pid().nameE);
  }
  // A map result of -1 gives 0, 0.5 gives 0.75, and 3 would give 2.
  return static_cast<float>((static_cast<double>(map->map(workE)) + 1.0) * 0.5);
}

esm_OutStream& vfs_ScalarMapRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kSmrScalarMap, scalarMapE);
  return outA;
}

esm_InStream& vfs_ScalarMapRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vfs_mapping::readRef<ets_SCALAR_MAP_ID>(inA, kSmrScalarMap, scalarMapE);
  return inA;
}

vfs_RelatorSimNormerArrRelator& vfs_RelatorSimNormerArrRelator::operator=(
    const vfs_RelatorSimNormerArrRelator& relatorA) {
  if (this == &relatorA) return *this;
  // Copies the base part. The qualified name bypasses this class's own override of the same
  // operator.
  evc_ArrRelator::operator=(static_cast<const evc_ArrRelator&>(relatorA));
  relatorE = relatorA.relatorE;
  simNormerE = relatorA.simNormerE;
  return *this;
}

ebs_FloatArr& vfs_RelatorSimNormerArrRelator::sim(const evc_Cue& cueA,
                                                  const ebs_ObjectCollection& galleryA,
                                                  ebs_FloatArr& simsA) const {
  static const char kSig[] =
      "ebs_FloatArr& vfs_RelatorSimNormerArrRelator::sim( const evc_Cue& cueA, "
      "const ebs_ObjectCollection& collectionA, ebs_FloatArr& simArrA ) const";
  const auto* relator = vfs_mapping::held<evc_Relator>(relatorE, evc_RELATOR_ID);
  // The lookup yields null for an empty reference too, so emptiness is tested separately: nothing
  // held is allowed, a wrong class is not. Both references are checked before simsA changes.
  if (!relatorE.empty() && relator == nullptr) {
    throw ert_Error("%s:\nthe relator is a '%s'", kSig, relatorE.get()->pid().nameE);
  }
  const auto* normer = vfs_mapping::held<vfs_SimNormer>(simNormerE, vfs_SIM_NORMER_ID);
  if (!simNormerE.empty() && normer == nullptr) {
    throw ert_Error("%s:\nthe sim normer is a '%s'", kSig, simNormerE.get()->pid().nameE);
  }
  if (relator != nullptr) {
    const int32 n = galleryA.size();
    simsA.size(n, false);
    for (int32 i = 0; i < n; ++i) {
      // Holds the element for as long as the cue pointer taken from it is in use.
      const ebs_ObjectPtr element = galleryA.objectPtr(i);
      const auto* cue = dynamic_cast<const evc_Cue*>(element.ptr());
      // Also catches an empty element, since the cast of null is null. The throw leaves simsA
      // resized, with only the first i values computed.
      if (cue == nullptr) {
        throw ert_Error("%s:\ngallery element %i is %s, not a cue", kSig, i,
                        element.isNull() ? "empty" : element->pid().nameE);
      }
      simsA[i] = relator->sim(cueA, *cue);
    }
  } else {
    // The base class must be named: a plain call would enter this override again without end.
    evc_ArrRelator::sim(cueA, galleryA, simsA);
  }
  if (normer != nullptr) normer->normalize(simsA);
  return simsA;
}

esm_OutStream& vfs_RelatorSimNormerArrRelator::writeData(esm_OutStream& outA) const {
  evc_ArrRelator::writeData(outA);
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kRsnRelator, relatorE);
  epi_cnv::put(outA, kRsnSimNormer, simNormerE);
  return outA;
}

esm_InStream& vfs_RelatorSimNormerArrRelator::readData(esm_InStream& inA) {
  // The base part comes first, in the order in which writeData puts it.
  evc_ArrRelator::readData(inA);
  ebs_version(inA, pid(), 100, true);
  vfs_mapping::readRef<evc_RELATOR_ID>(inA, kRsnRelator, relatorE);
  vfs_mapping::readRef<vfs_SIM_NORMER_ID>(inA, kRsnSimNormer, simNormerE);
  return inA;
}
