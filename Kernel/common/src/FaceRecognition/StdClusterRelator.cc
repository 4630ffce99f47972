/*
 * Compares clusters of templates by giving the fold functions of vfr_clusterSim a lambda that asks
 * the passed template relator for the similarity of two members, picked by index. The settings (a
 * pairs cap and one norm for each kind of comparison) go through writeData and readData in the
 * same order, so the two must change together. Reading fills a scratch object first, so a refused
 * field leaves the target's settings as they were.
 */
#include "Kernel/common/src/FaceRecognition/StdClusterRelator.h"

#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/SowGrow.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

// Zero is refused too: with a cap of 0 no pair would be drawn, and the fold over no pairs returns
// 0 whatever the clusters hold.
void vfr_clusterSim::checkCap(const char* signatureA, int32 capA) {
  if (capA != -1 && capA < 1) {
    throw ert_Error("%s:\npairs cap %i must be -1 or positive", signatureA,
                    capA);
  }
}

void vfr_writeNorm(esm_OutStream& outA, const char* labelA, int32 widthA,
                   vfr_SimNorm normA) {
  if (outA.text()) outA.write(vfr_label(labelA, widthA).c_str());
  outA << normA;
  if (outA.text()) esm_endl(outA);
}

// Only text streams carry a label; in binary the value follows directly.
void vfr_readNorm(esm_InStream& inA, const char* labelA, vfr_SimNorm& normA) {
  if (inA.text()) inA.check((std::string(labelA) + " =").c_str());
  vfr_readChecked(inA, normA);
}

vfr_StdClusterRelator& vfr_StdClusterRelator::operator=(
    const vfr_StdClusterRelator& relatorA) {
  compareClustersPairsCapE = relatorA.compareClustersPairsCapE;
  compareClustersNormE = relatorA.compareClustersNormE;
  compareToClusterNormE = relatorA.compareToClusterNormE;
  return *this;
}

float vfr_StdClusterRelator::compareClusters(
    const evc_Relator& relatorA, const ebs_ObjectCollection& cluster1A,
    const ebs_ObjectCollection& cluster2A) const {
  // With the default cap of 10000, clusters of 50 and 60 members give 3000 pairs and are compared
  // in full. Two clusters of 100 give exactly 10000, which is not below the cap, so 10000 pairs
  // are drawn and some may repeat.
  return vfr_clusterSim::compareClusters(
      compareClustersPairsCapE, compareClustersNormE, cluster1A.size(),
      cluster2A.size(), [&](int32 iA, int32 jA) {
        return relatorA.sim(vfr_sowGrow::cueAt(cluster1A, iA),
                            vfr_sowGrow::cueAt(cluster2A, jA));
      });
}

float vfr_StdClusterRelator::compareToCluster(
    const evc_Relator& relatorA, const evc_Cue& cueA,
    const ebs_ObjectCollection& clusterA) const {
  return vfr_clusterSim::compareToCluster(
      compareToClusterNormE, clusterA.size(), [&](int32 iA) {
        return relatorA.sim(cueA, vfr_sowGrow::cueAt(clusterA, iA));
      });
}

esm_OutStream& vfr_StdClusterRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, vfr_label("compare clusters pairs cap", 29).c_str(),
                   compareClustersPairsCapE);
  vfr_writeNorm(outA, "compare clusters norm", 29, compareClustersNormE);
  vfr_writeNorm(outA, "compare to cluster norm", 29, compareToClusterNormE);
  return outA;
}

esm_InStream& vfr_StdClusterRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vfr_StdClusterRelator read;
  esm_readField(inA, "compare clusters pairs cap", read.compareClustersPairsCapE);
  vfr_clusterSim::checkCap(
      "virtual esm_InStream& vfr_StdClusterRelator::read( esm_InStream& inA )",
      read.compareClustersPairsCapE);
  vfr_readNorm(inA, "compare clusters norm", read.compareClustersNormE);
  vfr_readNorm(inA, "compare to cluster norm", read.compareToClusterNormE);
  *this = read;
  return inA;
}
