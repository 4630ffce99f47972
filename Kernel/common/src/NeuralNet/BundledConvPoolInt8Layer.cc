/*
 * Computes convolution and pooling on bytes in one of three ways, chosen by the mode of the
 * prepared weights. Mode 0 multiplies byte patches with the weight images themselves, while modes
 * 1 and 2 widen the patch to 16 bits and use the prepared form. That form is derived from the
 * public fields by init(), which must therefore run after the fields are set and before the
 * forward map; assignment does this itself, and reading gets it by assigning. The forward map
 * checks its regions, works out the shifts, then finishes one output window after the other.
 */
#include "Kernel/common/src/NeuralNet/BundledConvPoolInt8Layer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/ConvGeometry.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const char kPoolFwdSignature[] =
    "void vin_BundledConvPoolInt8Layer::fwdMap( const vin_Offset& fOffA, const "
    "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
    "ebs_ObjectStack& stackA ) const";

// Brings a 64-bit extent into the int32 range, so that an oversized output width fails the
// containment check instead of wrapping: 2800000000 becomes 2147483647.
int32 poolWindowClamp(int64 vA) {
  return vA > 0x7fffffff ? 0x7fffffff : vA < 0 ? 0 : static_cast<int32>(vA);
}


}  // namespace

// Resets the output exponent, both channel counts and the prepared weights. The sizes, steps,
// areas and weight images keep their values.
void vin_BundledConvPoolInt8Layer::rawInit() {
  rExpE = -6;
  fBundleE = rBundleE = 0;
  weightsE = vin_Int8ConvWeights();
}

std::string vin_BundledConvPoolInt8Layer::fault() const {
  return vin_convPoolFault(fBundleE, rBundleE, kernelSizeE, convStepE, poolSizeE, poolStepsE,
                           weightImageArrE);
}

vin_BundledConvPoolInt8Layer& vin_BundledConvPoolInt8Layer::operator=(
    const vin_BundledConvPoolInt8Layer& layerA) {
  if (&layerA == this) return *this;
  const std::string fault = layerA.fault();
  if (!fault.empty()) {
    throw ert_Error(
        "vin_BundledConvPoolInt8Layer& vin_BundledConvPoolInt8Layer::operator=( const "
        "vin_BundledConvPoolInt8Layer& layerA ):\n%s",
        fault.c_str());
  }
  vin_copyConvPoolFields(*this, layerA);
  // The prepared weights depend on the fields just copied, so they are built anew before the layer
  // can run.
  init();
  return *this;
}

void vin_BundledConvPoolInt8Layer::init() {
  const std::string text = fault();
  if (!text.empty()) {
    throw ert_Error("void vin_BundledConvPoolInt8Layer::init():\n%s", text.c_str());
  }
  const vin_ImageSize node = nodeSize();
  // The third argument is the number of taps per channel: f bundle 4 with a 2 x 2 kernel gives a
  // node of 8 x 2 and 16 taps.
  weightsE.prepare(weightImageArrE, rBundleE, node.wE * node.hE, true);
}

void vin_BundledConvPoolInt8Layer::forceMode(int32 modeA) {
  // Tested before anything is switched, so a refused mode leaves the current one in use.
  if (!weightsE.allows(modeA)) {
    throw ert_Error("void vin_BundledConvPoolInt8Layer::forceMode( int32 modeA ):\nmode %i "
                    "does not fit the layer",
                    modeA);
  }
  // The weight images are handed over again because the packed layout goes with the mode.
  weightsE.use(weightImageArrE, modeA);
}

void vin_BundledConvPoolInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                          const vin_Int8Image& inA, vin_Int8Image& outA,
                                          ebs_ObjectStack& stackA) const {
  const int32 sw = poolStepsE.wE, sh = poolStepsE.hE;
  const int32 pw = poolSizeE.wE, ph = poolSizeE.hE;
  const vin_ImageSize node = nodeSize();
  if (sw > 0 && sh > 0) {
    if (pw > 0 && ph > 0) {
      inA.checkContains(
          kPoolFwdSignature, fOffA,
          vin_convPoolReadWindow(fBundleE, kernelSizeE, convStepE, poolSizeE, poolStepsE));
    }
    outA.checkContains(kPoolFwdSignature, rOffA,
                       vin_ImageSize(poolWindowClamp(int64(sw) * rBundleE), sh));
  }
  outA.expE = rExpE;
  const int32 mode = weightsE.mode();
  // A raw sum counts in units of 2 to the power of input exponent plus weight exponent, so the
  // shift to the output is r exp minus both. With r exp -3, input -7 and smallest weight exponent
  // -6, d is 4 and s is 10. Modes 1 and 2 share s across the channels; mode 0 subtracts each
  // weight image's own exponent from d later.
  const int64 d = int64(rExpE) - inA.expE;
  const int64 s = d - weightsE.minExp();
  vin_StackScratch<vin_Int8Image> patchImage(stackA, vin_INT8_IMAGE_ID);
  vin_StackScratch<ebs_ShortArr> patch16(stackA, ebs_SHORT_ARR_ID);
  // Just the scratch object that the mode reads is given a size.
  if (mode == 0) {
    patchImage.get().size(node);
  } else {
    patch16.get().size(node.wE * node.hE, false);
  }
  std::vector<int32> maxima(rBundleE);
  for (int32 py = 0; py < sh; ++py) {
    for (int32 px = 0; px < sw; ++px) {
      signed char* to = outA.arr(vin_Offset(rOffA.xE + px * rBundleE, rOffA.yE + py), rAreaE);
      // The lowest byte value is the neutral start for a maximum, and it is also the result that
      // stays when the pool is empty.
      if (mode == 2) std::fill(to, to + rBundleE, static_cast<signed char>(-128));
      // The lowest int32, written as a difference because 2147483648 is not an int literal in C++.
      std::fill(maxima.begin(), maxima.end(), int32(-2147483647 - 1));
      for (int32 wy = 0; wy < ph; ++wy) {
        for (int32 wx = 0; wx < pw; ++wx) {
          const vin_Offset at = patchAt(fOffA, px, py, wx, wy);
          if (mode == 0) {
            inA.getSubImage(at, node, patchImage.get());
            for (int32 k = 0; k < rBundleE; ++k) {
              maxima[k] = std::max(maxima[k], patchImage.get() * weightImageArrE[k]);
            }
            continue;
          }
          int16* p = patch16.get().arrPtrE;
          inA.getSubImage(at, node, p);
          if (mode == 1) {
            for (int32 k = 0; k < rBundleE; ++k) maxima[k] = std::max(maxima[k], weightsE.sum(p, k));
            continue;
          }
          // Four channels are summed and stored at once, so this relies on r bundle being a
          // multiple of 4. With 6 channels the second group would reach bytes 6 and 7, which lie
          // beyond this window's output.
          for (int32 k = 0; k < rBundleE; k += 4) {
            int32 sums[4];
            weightsE.sum4(p, k, sums);
            for (int32 c = 0; c < 4; ++c) {
              to[k + c] = std::max(to[k + c], vin_requantize(sums[c], s));
            }
          }
        }
      }
      if (mode == 2) continue;
      // Modes 0 and 1 requantise once per channel and window, after the largest raw sum is known,
      // where mode 2 has done so at each position.
      for (int32 k = 0; k < rBundleE; ++k) {
        // No window position: the maximum of nothing, -128.
        to[k] = pw > 0 && ph > 0
                    ? vin_requantize(maxima[k], mode == 0 ? d - weightImageArrE[k].expE : s)
                    : static_cast<signed char>(-128);
      }
    }
  }
}

esm_OutStream& vin_BundledConvPoolInt8Layer::writeData(esm_OutStream& outA) const {
  // Neither the mode nor the packed weights are written; they are rebuilt from these fields when
  // the layer is read.
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "r exp =            ", rExpE);
  esm_writeAligned(outA, "f bundle =         ", fBundleE);
  esm_writeAligned(outA, "r bundle =         ", rBundleE);
  esm_writeAligned(outA, "kernel size =      ", kernelSizeE);
  esm_writeAligned(outA, "f area =           ", fAreaE);
  esm_writeAligned(outA, "conv step =        ", convStepE);
  esm_writeAligned(outA, "pool size =        ", poolSizeE);
  esm_writeAligned(outA, "pool steps =       ", poolStepsE);
  esm_writeAligned(outA, "r area =           ", rAreaE);
  esm_writeAligned(outA, "weight image arr = ", weightImageArrE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_BundledConvPoolInt8Layer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // The fields are copied one by one into a fresh layer, since the copy constructor would throw if
  // the present ones did not fit together. Until the final assignment a failed read leaves this
  // layer, its mode and its packed weights alone.
  vin_BundledConvPoolInt8Layer read;
  read.rExpE = rExpE;
  read.fBundleE = fBundleE;
  read.rBundleE = rBundleE;
  read.kernelSizeE = kernelSizeE;
  read.fAreaE = fAreaE;
  read.convStepE = convStepE;
  read.poolSizeE = poolSizeE;
  read.poolStepsE = poolStepsE;
  read.rAreaE = rAreaE;
  read.weightImageArrE = weightImageArrE;
  esm_readKeyedBlock(inA, {esm_key("r exp", read.rExpE), esm_key("f bundle", read.fBundleE),
                           esm_key("r bundle", read.rBundleE),
                           esm_key("kernel size", read.kernelSizeE),
                           esm_key("f area", read.fAreaE), esm_key("conv step", read.convStepE),
                           esm_key("pool size", read.poolSizeE),
                           esm_key("pool steps", read.poolStepsE),
                           esm_key("r area", read.rAreaE),
                           esm_key("weight image arr", read.weightImageArrE)});
  vin_checkArea(inA, read.fAreaE, "f area");
  vin_checkArea(inA, read.rAreaE, "r area");
  // A misfit is reported through the stream before the assignment, which repeats the check and
  // then prepares the weights.
  const std::string text = read.fault();
  if (!text.empty()) inA.parseError("%s", text.c_str());
  *this = read;
  return inA;
}
