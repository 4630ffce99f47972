/*
 * Finds each landmark of a graph in a byte image by searching a small region for the window that
 * best matches that landmark's bit feature. process() has fitE work out the expected node
 * positions, warps the image into that frame, searches it with scannerE, then leaves node
 * selection and deformation to fitE. Both members are mutable scratch state, so calls on one
 * detector must not overlap, and actArr() reports on the latest process() call. The stream methods
 * carry just the settings and the nodes.
 */
#include "Kernel/common/src/bit_image_detectors/LocalScanDetector.h"

#include <cfloat>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"

namespace {

const char kScanProcess[] =
    "float vbf_LocalScanDetector::process( const eim_ByteImage& imageA, const "
    "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";

}  // namespace

// The scratch members fitE and scannerE are not copied, since process() fills them afresh;
// actArr() on the target therefore says nothing about the source's last run.
vbf_LocalScanDetector& vbf_LocalScanDetector::operator=(
    const vbf_LocalScanDetector& detectorA) {
  if (this == &detectorA) return *this;
  patchWidthE = detectorA.patchWidthE;
  patchHeightE = detectorA.patchHeightE;
  scanWidthE = detectorA.scanWidthE;
  scanHeightE = detectorA.scanHeightE;
  refGraphE = detectorA.refGraphE;
  featureArrE = detectorA.featureArrE;
  bitParamE = detectorA.bitParamE;
  pcaMapE = detectorA.pcaMapE;
  dimPcaSubSpaceE = detectorA.dimPcaSubSpaceE;
  nodesE = detectorA.nodesE;
  return *this;
}

float vbf_LocalScanDetector::process(const eim_ByteImage& imageA,
                                     const egp_SpatialGraph& inGraphA,
                                     egp_SpatialGraph& outGraphA) const {
  const int32 pw = patchWidthE, ph = patchHeightE;
  if (pw < 1 || ph < 1 || ph > 32) {
    throw ert_Error("%s:\nthe patch %i x %i is no bit window", kScanProcess, pw, ph);
  }
  const egp_SpatialGraph* ref =
      refGraphE.empty() ? nullptr : dynamic_cast<const egp_SpatialGraph*>(refGraphE.get());
  const ebs_ObjectCollection* features =
      featureArrE.empty() ? nullptr
                          : dynamic_cast<const ebs_ObjectCollection*>(featureArrE.get());
  // A failed dynamic_cast also gives null, so a reference to an object of the wrong type ends in
  // the same error as an empty one.
  if (ref == nullptr || features == nullptr) {
    throw ert_Error("%s:\nthe reference graph or the feature collection is missing",
                    kScanProcess);
  }
  const vbf_BitParam& param = vbf_bitParamOf(bitParamE, kScanProcess);
  const int32 n = nodesE.size();
  // The returned features are dropped here; asking for them all up front lets an error about one
  // surface before the warp and the scan.
  for (int32 i = 0; i < n; ++i) vbf_windowFeature(*features, i, pw, ph, kScanProcess);

  // Half the size of a search region: a patch 20 wide with a scan width of 10 gives sx = 15, so
  // the region runs from 15 left to 15 right of the expected position.
  const float sx = float(pw + scanWidthE) * 0.5f;
  const float sy = float(ph + scanHeightE) * 0.5f;
  int32 width = 0, height = 0;
  // The half sizes passed are one pixel larger than sx and sy, which leaves room for the rounding
  // of the region corners below.
  fitE.frame(inGraphA, *ref, nodesE.nodesE, sx + 1, sy + 1, width, height,
             kScanProcess);
  eim_filterWarp(fitE.workImageE, imageA, fitE.altE, width, height, 2.0f, true,
                 false);
  scannerE.patchWidthE = pw;
  scannerE.patchHeightE = ph;
  scannerE.minScaleE = 1;
  scannerE.maxScaleE = -1;
  scannerE.scaleStepE = 0;
  scannerE.borderWidthE = 0;
  scannerE.borderHeightE = 0;
  scannerE.assign(fitE.workImageE, param);

  fitE.actArrE.size(n, false);
  fitE.foundE.size(n);
  for (int32 i = 0; i < n; ++i) {
    const ets_Float2DVec e = fitE.expectedE[i];
    scannerE.scanRegion(ets_IntRect(vbf_round16(e.xE - sx), vbf_round16(e.yE - sy),
                                    vbf_round16(e.xE + sx), vbf_round16(e.yE + sy)));
    float best = -FLT_MAX;
    // Without a window there is no index to turn into a position, so the node is settled here and
    // the feature search is skipped.
    if (scannerE.positions() == 0) {
      fitE.foundE[i] = e;
      fitE.actArrE[i] = best;
      continue;
    }
    const vbf_Feature& feature = vbf_windowFeature(*features, i, pw, ph, kScanProcess);
    int32 index = 0;
    best = vbf_bestWindow(scannerE, feature, [this] { return scannerE.next(1); }, index);
    const ets_Float3DVec p = scannerE.pos(index);
    // pos() gives the window's corner, while nodes are placed by window centre: a corner at x = 7
    // with a patch 20 wide puts the node at 17.
    fitE.foundE[i] = ets_Float2DVec(p.xE + float(pw) * 0.5f, p.yE + float(ph) * 0.5f);
    fitE.actArrE[i] = best;
  }

  const int32 k = fitE.selectNodes();
  if (!fitE.deform()) {
    // Callers may pass the same graph as input and output, in which case the copy is needless. No
    // earlier step writes outGraphA, so an exception before this point leaves it untouched.
    if (&outGraphA != &inGraphA) outGraphA = inGraphA;
    return 0;
  }
  // Taken before the shape model is applied, so the PCA correction does not change the returned
  // confidence.
  const float confidence = fitE.confidence(&fitE.nodeOrderE, k, n);
  if (!pcaMapE.empty()) pcaMap(fitE.workGraphE, fitE.workGraphE);
  outGraphA = fitE.workGraphE;
  return confidence;
}

esm_OutStream& vbf_LocalScanDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =       ", patchWidthE);
  esm_writeAligned(outA, "patch height =      ", patchHeightE);
  esm_writeAligned(outA, "scan width =        ", scanWidthE);
  esm_writeAligned(outA, "scan height =       ", scanHeightE);
  esm_writeAligned(outA, "ref graph =         ", refGraphE);
  // In binary form the node cluster sits between the reference graph and the features, and
  // readData() must take it from the same place; in text form the nodes are left to writeTail().
  if (!outA.text()) nodesE.nodesE.write(outA);
  esm_writeAligned(outA, "feature arr =       ", featureArrE);
  esm_writeAligned(outA, "bit param =         ", bitParamE);
  esm_writeAligned(outA, "pca map =           ", pcaMapE);
  esm_writeAligned(outA, "dim pca sub space = ", dimPcaSubSpaceE);
  nodesE.writeTail(outA);
  return outA;
}

esm_InStream& vbf_LocalScanDetector::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reading into a separate object means that an exception part way through leaves this detector
  // as it was.
  vbf_LocalScanDetector read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "scan width", read.scanWidthE);
  esm_readField(inA, "scan height", read.scanHeightE);
  esm_readField(inA, "ref graph", read.refGraphE);
  if (!inA.text()) read.nodesE.nodesE.read(inA);
  esm_readField(inA, "feature arr", read.featureArrE);
  esm_readField(inA, "bit param", read.bitParamE);
  esm_readField(inA, "pca map", read.pcaMapE);
  esm_readField(inA, "dim pca sub space", read.dimPcaSubSpaceE);
  read.nodesE.readTail(inA);
  read.nodesE.check(inA, "esm_InStream& vbf_LocalScanDetector::read( esm_InStream& inA )");
  *this = read;
  return inA;
}
