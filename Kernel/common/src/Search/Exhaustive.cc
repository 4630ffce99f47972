/*
 * Finds the gallery cues most similar to a probe by comparing it with each of them. assign must
 * come first: it stores the relator and pointers to the cues, which search then walks in gallery
 * order, passing each similarity to vcs_log to keep the ranked result arrays.
 */
#include "Kernel/common/src/Search/Exhaustive.h"

#include <limits>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const int32 kVersion = 100;

}  // namespace

void vcs_log(int32 indexA, float simA, int32* indicesA, float* simsA,
             int32 lengthA) {
  // Written as a negated comparison so that a NaN similarity is dropped as well.
  if (lengthA <= 0 || !(simA > simsA[lengthA - 1])) return;
  int32 at = lengthA - 1;
  // In 0.9, 0.5, 0.3 a new 0.6 pushes 0.5 to the last place and lands in the middle. The strict
  // comparison keeps equal similarities in order of arrival.
  while (at > 0 && simsA[at - 1] < simA) {
    indicesA[at] = indicesA[at - 1];
    simsA[at] = simsA[at - 1];
    --at;
  }
  indicesA[at] = indexA;
  simsA[at] = simA;
}

void vcs_Gallery::assign(const ebs_ObjectCollection& galleryA,
                         const evc_Relator& relatorA) {
  std::vector<const evc_Cue*> cues(static_cast<size_t>(galleryA.size()));
  for (int32 i = 0; i < galleryA.size(); ++i) {
    const ebs_Object* object = galleryA.objectPtr(i).ptr();
    cues[size_t(i)] = dynamic_cast<const evc_Cue*>(object);
    if (cues[size_t(i)] == nullptr) {
      throw ert_Error(
          "%s:\ngallery entry %i is no cue",
          "void vcs_Exhaustive::assign( const ebs_ObjectCollection& cueArrA, "
          "const evc_Relator& relatorA )",
          i);
    }
  }
  // Members change only after every entry has passed, so a throw above keeps the former gallery.
  relatorE = relatorA;
  cuesE.swap(cues);
}

const evc_Relator* vcs_Gallery::relator() const {
  return dynamic_cast<const evc_Relator*>(relatorE.get());
}

void vcs_Exhaustive::assign(const ebs_ObjectCollection& galleryA,
                            const evc_Relator& relatorA) {
  galleryE.assign(galleryA, relatorA);
}

int32 vcs_Exhaustive::search(const evc_Cue& probeA, int32 sizeA,
                             ebs_IntArr& idxArrA, ebs_FloatArr& simArrA) const {
  const evc_Relator* relator = galleryE.relator();
  if (relator == nullptr) {
    throw ert_Error("%s:\nRelator missing. Call function 'assign' first.",
                    "int32 vcs_Exhaustive::search( .... )");
  }
  const int32 n = sizeA < 0 ? 0 : std::min(sizeA, galleryE.size());
  idxArrA.size(n, false);
  simArrA.size(n, false);
  if (n == 0) return 0;
  idxArrA.init(0);
  // The lowest float marks free places, which any greater similarity displaces.
  simArrA.init(std::numeric_limits<float>::lowest());
  for (int32 i = 0; i < galleryE.size(); ++i) {
    const float sim = relator->sim(probeA, *galleryE.cuesE[size_t(i)]);
    vcs_log(i, sim, &idxArrA[0], &simArrA[0], n);
  }
  return n;
}

esm_OutStream& vcs_Exhaustive::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  return outA;
}

esm_InStream& vcs_Exhaustive::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  return inA;
}
