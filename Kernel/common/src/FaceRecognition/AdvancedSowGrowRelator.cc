/*
 * Clusters and compares face templates by passing this relator's stored settings to shared
 * functions: vfr_sowGrow forms and assigns clusters, vfr_clusterSim turns template similarities
 * into one cluster score. The object itself holds only parameters, which operator= copies and
 * writeData stores. Writing still works, but reading a stored relator throws.
 */
#include "Kernel/common/src/FaceRecognition/AdvancedSowGrowRelator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/StdClusterRelator.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

vfr_AdvancedSowGrowRelator& vfr_AdvancedSowGrowRelator::operator=(
    const vfr_AdvancedSowGrowRelator& relatorA) {
  // The copy constructor starts from default values and then calls this operator, so a field added
  // to the class but not copied here would silently keep its default in each copy.
  settingsE = relatorA.settingsE;
  compareClustersPairsCapE = relatorA.compareClustersPairsCapE;
  compareClustersNormE = relatorA.compareClustersNormE;
  compareToClusterNormE = relatorA.compareToClusterNormE;
  return *this;
}

int32 vfr_AdvancedSowGrowRelator::createClusters(
    const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
    ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA) const {
  // Only settingsE comes from this object; templates are related through the caller's relatorA,
  // which may be a different relator.
  return vfr_sowGrow::createClusters(
      settingsE, false,
      "int32 vfr_AdvancedSowGrowRelator::createClusters( const "
      "ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA, "
      "ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA ) const",
      cueArrA, relatorA, idArrA, thrA, maxClusterSizeA);
}

int32 vfr_AdvancedSowGrowRelator::assignClusters(
    const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
    ebs_IntArr& idArrA, float thrA) const {
  return vfr_sowGrow::assignClusters(
      settingsE, false,
      "int32 vfr_AdvancedSowGrowRelator::assignClusters( const "
      "ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA, "
      "ebs_IntArr& idArrA, float thrA ) const",
      cueArrA, relatorA, idArrA, thrA);
}

float vfr_AdvancedSowGrowRelator::compareClusters(
    const ebs_ObjectCollection& cluster1A,
    const ebs_ObjectCollection& cluster2A) const {
  return vfr_clusterSim::compareClusters(
      compareClustersPairsCapE, compareClustersNormE, cluster1A.size(),
      cluster2A.size(), [&](int32 iA, int32 jA) {
        // iA indexes cluster1A and jA cluster2A. The similarity is asked of the first cluster's
        // template, so argument order matters if a template's sim is not symmetric.
        return vfr_sowGrow::cueAt(cluster1A, iA)
            .sim(vfr_sowGrow::cueAt(cluster2A, jA));
      });
}

float vfr_AdvancedSowGrowRelator::compareToCluster(
    const evc_Cue& cueA, const ebs_ObjectCollection& clusterA) const {
  return vfr_clusterSim::compareToCluster(
      compareToClusterNormE, clusterA.size(),
      [&](int32 iA) { return cueA.sim(vfr_sowGrow::cueAt(clusterA, iA)); });
}

esm_InStream& vfr_AdvancedSowGrowRelator::read(esm_InStream&) {
  // Throws before touching the stream. readData calls read, so it ends here as well.
  throw ert_Error(
      "%s:\nvfr_AdvancedSowGrowRelator is deprecated and can no longer be "
      "used.\n\nIf this error occurs while loading relator module RELstd_101, "
      "please switch\nto RELstd_102.",
      "esm_InStream& vfr_AdvancedSowGrowRelator::read( esm_InStream& inA )");
}

esm_OutStream& vfr_AdvancedSowGrowRelator::writeData(
    esm_OutStream& outA) const {
  // The version goes first and the fields follow in a fixed order, with labels padded to the same
  // width of 29. A change to order or labels changes the stored form and needs a new kVersion.
  ebs_version(outA, pid(), kVersion, true);
  settingsE.write(outA, 29);
  esm_writeAligned(outA, vfr_label("compare clusters pairs cap", 29).c_str(),
                   compareClustersPairsCapE);
  vfr_writeNorm(outA, "compare clusters norm", 29, compareClustersNormE);
  vfr_writeNorm(outA, "compare to cluster norm", 29, compareToClusterNormE);
  return outA;
}
