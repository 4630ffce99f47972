#include "Kernel/common/src/NeuralNet/BundledConvInt8Layer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/ConvGeometry.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const char kFwdSignature[] =
    "void vin_BundledConvInt8Layer::fwdMap( const vin_Offset& fOffA, const "
    "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
    "ebs_ObjectStack& stackA ) const";

// A scratch object of class idA from the caller's stack, given back on
// every exit.
template <class T>
class ConvScratch {
 public:
  ConvScratch(ebs_ObjectStack& stackA, uint32 idA)
      : stackE(stackA), objectE(dynamic_cast<T&>(stackA.push(ebs_classId(idA)))) {}
  ~ConvScratch() { stackE.pop(1); }
  T& get() { return objectE; }

 private:
  ebs_ObjectStack& stackE;
  T& objectE;
};

int32 clampedInt32(int64 vA) { return vA > 0x7fffffff ? 0x7fffffff : static_cast<int32>(vA); }

// Sum of aA[j] bA[j] over nA (a multiple of 16) int16 values: 16-by-16-bit
// multiplies, adjacent pairs added into four 32-bit lanes.
int32 dot16(const int16* aA, const int16* bA, int32 nA) {
  __m128i acc = _mm_setzero_si128();
  for (int32 j = 0; j < nA; j += 16) {
    const __m128i* a = reinterpret_cast<const __m128i*>(aA + j);
    const __m128i* b = reinterpret_cast<const __m128i*>(bA + j);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(a), _mm_loadu_si128(b)));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(a + 1), _mm_loadu_si128(b + 1)));
  }
  int32 lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

}  // namespace

void vin_BundledConvInt8Layer::rawInit() {
  rExpE = -6;
  fBundleE = rBundleE = 0;
  kernelSpacingE = ets_Int2DVec(1, 1);
  stepE = ets_Int2DVec(1, 1);
  modeE = 0;
  minWeightExpE = 0;
}

vin_Int8Net& vin_BundledConvInt8Layer::operator=(const vin_Int8Net& netA) {
  if (const auto* other =
          as<vin_BundledConvInt8Layer>(netA, vin_BUNDLED_CONV_INT8_LAYER_ID)) {
    return operator=(*other);
  }
  cannotConvert(netA);
}

vin_BundledConvInt8Layer& vin_BundledConvInt8Layer::operator=(
    const vin_BundledConvInt8Layer& layerA) {
  if (&layerA == this) return *this;
  const std::string fault =
      vin_convFault(layerA.fBundleE, layerA.rBundleE, layerA.kernelSizeE, layerA.kernelSpacingE,
                 layerA.stepE, layerA.rSizeE, layerA.weightImageArrE);
  if (!fault.empty()) {
    throw ert_Error(
        "vin_BundledConvInt8Layer& vin_BundledConvInt8Layer::operator=( const "
        "vin_BundledConvInt8Layer& layerA ):\n%s",
        fault.c_str());
  }
  rExpE = layerA.rExpE;
  fBundleE = layerA.fBundleE;
  rBundleE = layerA.rBundleE;
  kernelSizeE = layerA.kernelSizeE;
  kernelSpacingE = layerA.kernelSpacingE;
  fAreaE = layerA.fAreaE;
  stepE = layerA.stepE;
  rSizeE = layerA.rSizeE;
  rAreaE = layerA.rAreaE;
  weightImageArrE = layerA.weightImageArrE;
  init();
  return *this;
}

vin_ImageSize vin_BundledConvInt8Layer::nodeSize() const {
  return vin_ImageSize(fBundleE * kernelSizeE.wE, kernelSizeE.hE);
}

ets_Int2DVec vin_BundledConvInt8Layer::convStep() const {
  return ets_Int2DVec(fBundleE * stepE.xE, stepE.yE);
}

void vin_BundledConvInt8Layer::init() {
  const std::string fault = vin_convFault(fBundleE, rBundleE, kernelSizeE, kernelSpacingE, stepE,
                                       rSizeE, weightImageArrE);
  if (!fault.empty()) {
    throw ert_Error("void vin_BundledConvInt8Layer::init():\n%s", fault.c_str());
  }
  nodeSizeE = nodeSize();
  convStepE = convStep();
  nodeAreaE = nodeSizeE.wE * nodeSizeE.hE;
  int32 mode = 0;
  if (kernelSpacingE.xE == 1 && kernelSpacingE.yE == 1) {
    if (nodeAreaE % 8 == 0 && rBundleE % 4 == 0) {
      mode = 2;
    } else if (nodeAreaE % 16 == 0) {
      mode = 1;
    }
  }
  minWeightExpE = maxWeightExpE = 0;
  for (int32 k = 0; k < rBundleE; ++k) {
    const int32 e = weightImageArrE[k].expE;
    minWeightExpE = k == 0 ? e : std::min(minWeightExpE, e);
    maxWeightExpE = k == 0 ? e : std::max(maxWeightExpE, e);
  }
  if (maxWeightExpE - minWeightExpE > 8) mode = 0;
  modeE = mode;
  pack(modeE);
}

void vin_BundledConvInt8Layer::forceMode(int32 modeA) {
  const bool packable = kernelSpacingE.xE == 1 && kernelSpacingE.yE == 1 &&
                        maxWeightExpE - minWeightExpE <= 8;
  if (modeA == 0 || (modeA == 1 && packable && nodeAreaE % 16 == 0) ||
      (modeA == 2 && packable && nodeAreaE % 8 == 0 && rBundleE % 4 == 0)) {
    modeE = modeA;
    pack(modeE);
    return;
  }
  throw ert_Error("void vin_BundledConvInt8Layer::forceMode( int32 modeA ):\nmode %i "
                  "does not fit the layer",
                  modeA);
}

void vin_BundledConvInt8Layer::pack(int32 modeA) {
  if (modeA == 0) {
    packedE.size(0, false);
    return;
  }
  packedE.size(rBundleE * nodeAreaE, false);
  int16* packed = packedE.arrPtrE;
  for (int32 k = 0; k < rBundleE; ++k) {
    const vin_Int8Image& w = weightImageArrE[k];
    const int32 factor = 1 << (w.expE - minWeightExpE);
    for (int32 j = 0; j < nodeAreaE; ++j) {
      const int16 v = static_cast<int16>(w.arrPtrE[j] * factor);
      if (modeA == 1) {
        packed[k * nodeAreaE + j] = v;
      } else {
        // Groups of four channels; per pair of node positions, each
        // channel's two weights in turn.
        const int32 group = k / 4, lane = k % 4;
        packed[group * 4 * nodeAreaE + (j / 2) * 8 + lane * 2 + j % 2] = v;
      }
    }
  }
}

void vin_BundledConvInt8Layer::checkWindows(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                            const vin_Int8Image& inA,
                                            const vin_Int8Image& outA) const {
  if (rSizeE.wE == 0 || rSizeE.hE == 0) return;
  inA.checkContains(kFwdSignature, fOffA,
                    vin_convReadWindow(fBundleE, kernelSizeE, kernelSpacingE, stepE, rSizeE));
  outA.checkContains(kFwdSignature, rOffA,
                     vin_ImageSize(clampedInt32(int64(rSizeE.wE) * rBundleE), rSizeE.hE));
}

void vin_BundledConvInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                      const vin_Int8Image& inA, vin_Int8Image& outA,
                                      ebs_ObjectStack& stackA) const {
  checkWindows(fOffA, rOffA, inA, outA);
  if (modeE == 0) {
    fwdMapGeneral(fOffA, rOffA, inA, outA, stackA);
  } else {
    fwdMapPacked(fOffA, rOffA, inA, outA, stackA);
  }
}

void vin_BundledConvInt8Layer::fwdMapGeneral(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                             const vin_Int8Image& inA, vin_Int8Image& outA,
                                             ebs_ObjectStack& stackA) const {
  ConvScratch<vin_Int8Image> scratch(stackA, vin_INT8_IMAGE_ID);
  vin_Int8Image& patch = scratch.get();
  patch.size(nodeSizeE);
  outA.expE = rExpE;
  const int32 d = rExpE - inA.expE;
  const bool dense = kernelSpacingE.xE == 1 && kernelSpacingE.yE == 1;
  for (int32 y = 0; y < rSizeE.hE; ++y) {
    for (int32 x = 0; x < rSizeE.wE; ++x) {
      const vin_Offset at(fOffA.xE + x * convStepE.xE, fOffA.yE + y * convStepE.yE);
      if (dense) {
        inA.getSubImage(at, nodeSizeE, patch);
      } else {
        inA.getSubImage(at, kernelSpacingE, kernelSizeE, fBundleE, patch);
      }
      signed char* to = outA.arr(vin_Offset(rOffA.xE + x * rBundleE, rOffA.yE + y), rAreaE);
      for (int32 k = 0; k < rBundleE; ++k) {
        const vin_Int8Image& w = weightImageArrE[k];
        to[k] = vin_requantize(patch * w, d - w.expE);
      }
    }
  }
}

void vin_BundledConvInt8Layer::fwdMapPacked(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                            const vin_Int8Image& inA, vin_Int8Image& outA,
                                            ebs_ObjectStack& stackA) const {
  ConvScratch<ebs_ShortArr> scratch(stackA, ebs_SHORT_ARR_ID);
  ebs_ShortArr& patchArr = scratch.get();
  patchArr.size(nodeAreaE, false);
  int16* patch = patchArr.arrPtrE;
  outA.expE = rExpE;
  // One shift for all channels: the packed weights carry 2^(e_k - min).
  const int32 s = rExpE - inA.expE - minWeightExpE;
  const int16* packed = packedE.arrPtrE;
  for (int32 y = 0; y < rSizeE.hE; ++y) {
    for (int32 x = 0; x < rSizeE.wE; ++x) {
      inA.getSubImage(vin_Offset(fOffA.xE + x * convStepE.xE, fOffA.yE + y * convStepE.yE),
                      nodeSizeE, patch);
      signed char* to = outA.arr(vin_Offset(rOffA.xE + x * rBundleE, rOffA.yE + y), rAreaE);
      if (modeE == 1) {
        for (int32 k = 0; k < rBundleE; ++k) {
          to[k] = vin_requantize(dot16(patch, packed + int64(k) * nodeAreaE, nodeAreaE), s);
        }
        continue;
      }
      for (int32 k = 0; k < rBundleE; k += 4) {
        const int16* w = packed + int64(k) * nodeAreaE;
        __m128i acc = _mm_setzero_si128();
        for (int32 j = 0; j < nodeAreaE; j += 2) {
          const int32 pair = int32(uint16(patch[j])) | (int32(uint16(patch[j + 1])) << 16);
          acc = _mm_add_epi32(
              acc, _mm_madd_epi16(_mm_set1_epi32(pair),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + j * 4))));
        }
        int32 lanes[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
        for (int32 c = 0; c < 4; ++c) to[k + c] = vin_requantize(lanes[c], s);
      }
    }
  }
}

esm_OutStream& vin_BundledConvInt8Layer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "r exp =            ", rExpE);
  esm_writeAligned(outA, "f bundle =         ", fBundleE);
  esm_writeAligned(outA, "r bundle =         ", rBundleE);
  esm_writeAligned(outA, "kernel size =      ", kernelSizeE);
  esm_writeAligned(outA, "kernel spacing =   ", kernelSpacingE);
  esm_writeAligned(outA, "f area =           ", fAreaE);
  esm_writeAligned(outA, "step =             ", stepE);
  esm_writeAligned(outA, "r size =           ", rSizeE);
  esm_writeAligned(outA, "r area =           ", rAreaE);
  esm_writeAligned(outA, "weight image arr = ", weightImageArrE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_BundledConvInt8Layer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  int32 rExp = rExpE, fBundle = fBundleE, rBundle = rBundleE;
  vin_ImageSize kernelSize = kernelSizeE, fArea = fAreaE, rSize = rSizeE, rArea = rAreaE;
  ets_Int2DVec spacing = kernelSpacingE, step = stepE;
  vin_Int8ImageArr weights = weightImageArrE;
  esm_readKeyedBlock(inA, {esm_key("r exp", rExp), esm_key("f bundle", fBundle),
                           esm_key("r bundle", rBundle), esm_key("kernel size", kernelSize),
                           esm_key("kernel spacing", spacing), esm_key("f area", fArea),
                           esm_key("step", step), esm_key("r size", rSize),
                           esm_key("r area", rArea), esm_key("weight image arr", weights)});
  vin_checkArea(inA, fArea, "f area");
  vin_checkArea(inA, rArea, "r area");
  const std::string fault = vin_convFault(fBundle, rBundle, kernelSize, spacing, step, rSize, weights);
  if (!fault.empty()) inA.parseError("%s", fault.c_str());
  rExpE = rExp;
  fBundleE = fBundle;
  rBundleE = rBundle;
  kernelSizeE = kernelSize;
  kernelSpacingE = spacing;
  fAreaE = fArea;
  stepE = step;
  rSizeE = rSize;
  rAreaE = rArea;
  weightImageArrE = weights;
  init();
  return inA;
}
