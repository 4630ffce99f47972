/*
 * Finds the gallery entries most similar to a probe by ranking the cluster centres first and then
 * scanning the members of the best clusters. The search trusts no stored index: it checks the
 * relator, the ready flag and the index arrays, in that order, before it reads a cue. Building,
 * saving and loading cluster data all end in one helper that throws, so the arrays must be filled
 * by a derived class. The stream functions carry the three parameters and no cluster data.
 */
#include "Kernel/common/src/Search/RandomFlatCluster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const int32 kFlatVersion = 100;

// Being noreturn lets clusterStep, which has a result type, end without a return statement.
[[noreturn]] void needThreads(const char* signatureA) {
  throw ert_Error(
      "%s:\nThis function uses the Threads library.\nPlease make sure "
      "qvm_SDK_DISABLE_THREADS is not defined",
      signatureA);
}

const char* const kSearchSignature =
    "int32 vcs_RandomFlatCluster::search( const evc_Cue& probeA, int32 sizeA, "
    "ebs_IntArr& idxArrA, ebs_FloatArr& simArrA ) const";

}  // namespace

void vcs_RandomFlatCluster::assign(const ebs_ObjectCollection&,
                                   const evc_Relator&) {
  needThreads(
      "void vcs_RandomFlatCluster::assign( const ebs_ObjectCollection& "
      "cueArrA, const evc_Relator& relatorA )");
}

int32 vcs_RandomFlatCluster::clusterStep(float*) {
  needThreads("int32 vcs_RandomFlatCluster::clusterStep()");
}

void vcs_RandomFlatCluster::saveClusterData(esm_OutStream&) const {
  needThreads(
      "void vcs_RandomFlatCluster::saveClusterData( esm_OutStream& outA ) "
      "const");
}

void vcs_RandomFlatCluster::loadClusterData(esm_InStream&) {
  needThreads(
      "void vcs_RandomFlatCluster::loadClusterData( esm_InStream& inA )");
}

int32 vcs_RandomFlatCluster::search(const evc_Cue& probeA, int32 sizeA,
                                    ebs_IntArr& idxArrA,
                                    ebs_FloatArr& simArrA) const {
  const evc_Relator* relator = galleryE.relator();
  if (relator == nullptr) {
    throw ert_Error("%s:\nrelator missing ('assign' was not called)",
                    kSearchSignature);
  }
  // readyE starts true, so a searcher that never got a gallery fails at the relator check above,
  // not here.
  if (!readyE) {
    throw ert_Error(
        "%s:\nSearch engine is not ready for search; assignment and/or "
        "clustering missing",
        kSearchSignature);
  }
  // Cluster data may come from a file: every index it holds is checked
  // before the search follows it.
  const int32 k = centresE;
  const int32 gallerySize = galleryE.size();
  // rangeE needs k + 1 entries because cluster c ends where rangeE[c + 1] begins. Once one test
  // fails, the loops below stop before they index further.
  bool consistent = gallerySize == orderE.size() && k >= 0 &&
                    k <= orderE.size() && (k == 0 || rangeE.size() > k);
  for (int32 j = 0; consistent && j < orderE.size(); ++j) {
    consistent = orderE[j] >= 0 && orderE[j] < gallerySize;
  }
  for (int32 c = 0; consistent && c < k; ++c) {
    consistent = rangeE[c] >= 0 && rangeE[c] <= rangeE[c + 1] &&
                 rangeE[c + 1] <= orderE.size();
  }
  if (!consistent) {
    throw ert_Error(
        "%s:\nIndex array mismatch (possibly incorrct cluster data loaded)",
        kSearchSignature);
  }
  const int32 size = std::max(sizeA, 0);
  const float lowest = std::numeric_limits<float>::lowest();
  idxArrA.shrink(false);
  simArrA.shrink(false);
  idxArrA.size(size, false);
  simArrA.size(size, false);
  // Leaves before the addresses of the first elements are taken; both result arrays are already
  // empty here.
  if (size == 0) return 0;
  idxArrA.init(-1);
  simArrA.init(lowest);

  // One spare entry keeps the pointers valid when there are no centres.
  std::vector<int32> centreIdx(size_t(k) + 1, -1);
  std::vector<float> centreSim(size_t(k) + 1, lowest);
  for (int32 i = 0; i < k; ++i) {
    const int32 g = orderE[i];
    const float sim = relator->sim(probeA, *galleryE.cuesE[size_t(g)]);
    // The ranked list grows by one with each centre, hence the length i + 1.
    vcs_log(i, sim, &centreIdx[0], &centreSim[0], i + 1);
    // Centres are gallery entries too and compete for the results here, so the centre of a cluster
    // that is not visited can still be returned.
    vcs_log(g, sim, &idxArrA[0], &simArrA[0], std::min(i + 1, size));
  }

  // The comparison stays in float so that a huge product is never converted to int32. With 10
  // clusters and density 0.25 the product 2.5 rounds to 2 in the default rounding mode.
  const float wanted = std::nearbyint(float(clustersE) * searchDensityE);
  int32 m = 1;
  if (wanted >= float(k)) {
    m = k;
  } else if (wanted > 1.0f) {
    m = int32(wanted);
  }
  // Matters when there are no centres: the starting value 1 must then drop to 0.
  m = std::min(m, k);
  for (int32 b = 0; b < m; ++b) {
    const int32 c = centreIdx[b];
    for (int32 j = rangeE[c]; j < rangeE[c + 1]; ++j) {
      const int32 g = orderE[j];
      const float sim = relator->sim(probeA, *galleryE.cuesE[size_t(g)]);
      vcs_log(g, sim, &idxArrA[0], &simArrA[0], size);
    }
  }

  // Gallery indices are never negative, so the first -1 left from the preset marks the end of the
  // hits.
  int32 found = 0;
  while (found < size && idxArrA[found] != -1) ++found;
  idxArrA.size(found, true);
  simArrA.size(found, true);
  return found;
}

esm_OutStream& vcs_RandomFlatCluster::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kFlatVersion, false);
  // The labels are padded to one width so that the values line up. readData expects the same
  // fields in the same order.
  esm_writeAligned(outA, "random seed =    ", randomSeedE);
  esm_writeAligned(outA, "clusters =       ", clustersE);
  esm_writeAligned(outA, "search density = ", searchDensityE);
  return outA;
}

esm_InStream& vcs_RandomFlatCluster::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kFlatVersion, false);
  // Reading into a local object keeps this one's parameters unchanged if a field is missing or
  // malformed. The assignment then copies the parameters and leaves cluster data alone.
  vcs_RandomFlatCluster read;
  esm_readField(inA, "random seed", read.randomSeedE);
  esm_readField(inA, "clusters", read.clustersE);
  esm_readField(inA, "search density", read.searchDensityE);
  *this = read;
  return inA;
}
