/*
 * Adds a size-dependent offset to the similarity that another cluster relator returns. A
 * comparison goes through wrapped() to the inner relator and then, if the flag for that kind of
 * comparison is set, through map(). The settings are public fields that the comparisons use
 * untested. checkConsistency tests them, and readData calls it after loading, so code that fills
 * the fields by hand has to call it itself.
 */
#include "Kernel/common/src/FaceRecognition/SimMapClusterRelator.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

// The copy constructor default-constructs the bases and then calls this, and readData hands over
// its result the same way. A new setting that is not added here would be lost in both cases.
vfr_SimMapClusterRelator& vfr_SimMapClusterRelator::operator=(
    const vfr_SimMapClusterRelator& relatorA) {
  if (this == &relatorA) return *this;
  clusterRelatorE = relatorA.clusterRelatorE;
  applyToCompareClustersE = relatorA.applyToCompareClustersE;
  applyToCompareToClusterE = relatorA.applyToCompareToClusterE;
  clusterSizeCapE = relatorA.clusterSizeCapE;
  aE = relatorA.aE;
  bE = relatorA.bE;
  tMinE = relatorA.tMinE;
  tMaxE = relatorA.tMaxE;
  return *this;
}

// Looks at the stored reference anew on every call, because clusterRelatorE is public and may be
// empty or hold an object of another class. Both cases end in the same error, and signatureA puts
// the calling method into its text.
const evc_ClusterRelator& vfr_SimMapClusterRelator::wrapped(
    const char* signatureA) const {
  const ebs_Object* object = clusterRelatorE.get();
  const auto* relator = object != nullptr && object->is(evc_CLUSTER_RELATOR_ID)
                            ? dynamic_cast<const evc_ClusterRelator*>(object)
                            : nullptr;
  if (relator == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect clusterRelatorE", signatureA);
  }
  return *relator;
}

float vfr_SimMapClusterRelator::compareClusters(
    const evc_Relator& relatorA, const ebs_ObjectCollection& cluster1A,
    const ebs_ObjectCollection& cluster2A) const {
  const float s =
      wrapped("virtual float vfr_SimMapClusterRelator::compareClusters( const "
              "evc_Relator& relatorA, const ebs_ObjectCollection& cluster1A, "
              "const ebs_ObjectCollection& cluster2A ) const")
          .compareClusters(relatorA, cluster1A, cluster2A);
  // The inner relator has already run at this point, so a missing one throws even when the flag is
  // off.
  if (!applyToCompareClustersE) return s;
  // The size is the number of template pairs: clusters of 10 and 20 give 200. The factors are
  // converted first so that the product is not formed in integers, where large clusters could
  // overflow.
  return map(s, double(cluster1A.size()) * double(cluster2A.size()));
}

float vfr_SimMapClusterRelator::compareToCluster(
    const evc_Relator& relatorA, const evc_Cue& cueA,
    const ebs_ObjectCollection& clusterA) const {
  const float s =
      wrapped("virtual float vfr_SimMapClusterRelator::compareToCluster( const "
              "evc_Relator& relatorA, const evc_Cue& cueA, const "
              "ebs_ObjectCollection& clusterA ) const")
          .compareToCluster(relatorA, cueA, clusterA);
  if (!applyToCompareToClusterE) return s;
  return map(s, double(clusterA.size()));
}

float vfr_SimMapClusterRelator::map(double simA, double sizeA) const {
  const double n = std::min(sizeA, double(clusterSizeCapE));
  // The floor of 1 keeps an empty cluster away from log10(0); it gets the full offset a, like a
  // cluster of one.
  const double l = std::log10(std::max(1.0, n));
  // With a = 0.2, b = 0.05 and size 100, l is 2 and the offset 0.1.
  double o = double(aE) - double(bE) * l;
  // With an offset of 0.1, t min 0.2 and t max 0.8, a similarity of 0.1 gets half the offset and
  // becomes 0.15, and 0.9 also gets half and becomes 0.95. The inner tests avoid a division by
  // zero.
  if (simA < tMinE) {
    if (tMinE != 0) o = o * simA / tMinE;
  } else if (simA > tMaxE) {
    if (tMaxE != 1) o = o * (1 - simA) / (1 - double(tMaxE));
  }
  return float(simA + o);
}

void vfr_SimMapClusterRelator::checkConsistency() const {
  const char* const signature =
      "void vfr_SimMapClusterRelator::checkConsistency() const";
  wrapped(signature);
  // Must precede the last rule, which takes the logarithm of the cap.
  if (clusterSizeCapE < 1) {
    throw ert_Error("%s:\nclusterSizeCapE < 1", signature);
  }
  if (bE < 0) throw ert_Error("%s:\nbE < 0", signature);
  // With b not negative, the offset is largest at size 1, where it equals a. If it fits at t max,
  // the ramp above keeps results at or below 1 for similarities up to 1.
  if (tMaxE + aE > 1.0f) throw ert_Error("%s:\ntMaxE + aE > 1.0", signature);
  // The offset is smallest at the cap, so this one test covers the smaller clusters too. Below t
  // min the ramp scales the result in proportion to the similarity, so it does not turn negative
  // there either.
  if (double(tMinE + aE) - double(bE) * std::log10(double(clusterSizeCapE)) <
      0.0) {
    throw ert_Error(
        "%s:\ntMinE + aE - bE * log10( double( clusterSizeCapE ) ) < 0.0",
        signature);
  }
}

// The order and the label texts, apart from padding, must stay the same as in readData. The
// settings are not tested here.
esm_OutStream& vfr_SimMapClusterRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, vfr_label("cluster relator", 28).c_str(),
                   clusterRelatorE);
  esm_writeAligned(outA, vfr_label("apply to compareClusters", 28).c_str(),
                   applyToCompareClustersE);
  esm_writeAligned(outA, vfr_label("apply to compareToCluster", 28).c_str(),
                   applyToCompareToClusterE);
  esm_writeAligned(outA, vfr_label("cluster size cap", 28).c_str(),
                   clusterSizeCapE);
  esm_writeAligned(outA, vfr_label("a", 8).c_str(), aE);
  esm_writeAligned(outA, vfr_label("b", 8).c_str(), bE);
  esm_writeAligned(outA, vfr_label("t min", 8).c_str(), tMinE);
  esm_writeAligned(outA, vfr_label("t max", 8).c_str(), tMaxE);
  return outA;
}

esm_InStream& vfr_SimMapClusterRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // The fields are collected in a local object, so an exception while one of them is read leaves
  // this object as it was.
  vfr_SimMapClusterRelator read;
  esm_readField(inA, "cluster relator", read.clusterRelatorE);
  esm_readField(inA, "apply to compareClusters", read.applyToCompareClustersE);
  esm_readField(inA, "apply to compareToCluster",
                read.applyToCompareToClusterE);
  esm_readField(inA, "cluster size cap", read.clusterSizeCapE);
  esm_readField(inA, "a", read.aE);
  esm_readField(inA, "b", read.bE);
  esm_readField(inA, "t min", read.tMinE);
  esm_readField(inA, "t max", read.tMaxE);
  // The object keeps what it read, as the check reports on it.
  *this = read;
  checkConsistency();
  return inA;
}
