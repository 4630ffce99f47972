/*
 * Maps a window of an 8-bit image to a window of 8-bit results, with one int32 dot product and one
 * weight image per result. Scale is carried by exponents: the input, each weight image and the
 * output have their own, and they meet only in the requantising shift. Assignment and reading run
 * the same fit test before they change a member, and the forward map indexes the weights on the
 * strength of that test.
 */
#include "Kernel/common/src/NeuralNet/FullInt8Layer.h"

#include <string>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

// Why the weights do not fit the areas; empty when they do.
std::string weightFault(const vin_ImageSize& fAreaA, const vin_ImageSize& rAreaA,
                        const vin_Int8ImageArr& weightsA) {
  char text[160];
  // Multiplied in 64 bits, since two int32 sides can exceed int32. An r area of (3,2) needs 6
  // images; 5 are refused here, before the loop below would index past them. Images beyond the
  // sixth are accepted and not looked at.
  const int64 needed = int64(rAreaA.wE) * rAreaA.hE;
  if (weightsA.sizeE < needed) {
    std::snprintf(text, sizeof(text), "%i weight images for r area (%i,%i)",
                  weightsA.sizeE, rAreaA.wE, rAreaA.hE);
    return text;
  }
  const int64 bytes = int64(fAreaA.wE) * fAreaA.hE;
  for (int32 i = 0; i < needed; ++i) {
    if (weightsA[i].sizeE != bytes) {
      std::snprintf(text, sizeof(text), "weight image %i holds %i bytes, f area (%i,%i)",
                    i, weightsA[i].sizeE, fAreaA.wE, fAreaA.hE);
      return text;
    }
  }
  return std::string();
}

}  // namespace

vin_FullInt8Layer& vin_FullInt8Layer::operator=(const vin_FullInt8Layer& layerA) {
  if (&layerA == this) return *this;
  // The source is tested before the first member is copied, so a refused assignment leaves this
  // layer as it was.
  const std::string fault =
      weightFault(layerA.fAreaE, layerA.rAreaE, layerA.weightImageArrE);
  if (!fault.empty()) {
    throw ert_Error(
        "vin_FullInt8Layer& vin_FullInt8Layer::operator=( const vin_FullInt8Layer& "
        "layerA ):\n%s",
        fault.c_str());
  }
  rExpE = layerA.rExpE;
  fAreaE = layerA.fAreaE;
  rAreaE = layerA.rAreaE;
  weightImageArrE = layerA.weightImageArrE;
  return *this;
}

void vin_FullInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                               const vin_Int8Image& inA, vin_Int8Image& outA,
                               ebs_ObjectStack&) const {
  static const char kSignature[] =
      "void vin_FullInt8Layer::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
      "rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& "
      "stackA ) const";
  inA.checkContains(kSignature, fOffA, fAreaE);
  outA.checkContains(kSignature, rOffA, rAreaE);
  outA.expE = rExpE;
  // The part of the shift that all results share; the weight exponent comes off per image below.
  // With r exp -6 and input and weight exponents of -7, d is 1 and the shift 8: products count in
  // units of 2^-14, the output in units of 2^-6.
  const int64 d = int64(rExpE) - inA.expE;
  for (int32 y = 0; y < rAreaE.hE; ++y) {
    for (int32 x = 0; x < rAreaE.wE; ++x) {
      const vin_Int8Image& weights = weightImageArrE[y * rAreaE.wE + x];
      int32 sum = 0;
      for (int32 r = 0; r < fAreaE.hE; ++r) {
        // Input rows are fetched one by one because the window may lie in a wider image. Weight
        // rows follow each other without gaps: at an f width of 5, row 2 starts at byte 10.
        sum += ebs_dotProduct(inA.arr(vin_Offset(fOffA.xE, fOffA.yE + r), fAreaE),
                              weights.arrPtrE + int64(r) * fAreaE.wE, fAreaE.wE);
      }
      *outA.arr(vin_Offset(rOffA.xE + x, rOffA.yE + y), rAreaE) =
          vin_requantize(sum, d - weights.expE);
    }
  }
}

esm_OutStream& vin_FullInt8Layer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "r exp =            ", rExpE);
  esm_writeAligned(outA, "f area =           ", fAreaE);
  esm_writeAligned(outA, "r area =           ", rAreaE);
  esm_writeAligned(outA, "weight image arr = ", weightImageArrE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_FullInt8Layer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Filled as copies, so that the members change together and only after the areas and weights
  // have been tested.
  int32 rExp = rExpE;
  vin_ImageSize fArea = fAreaE, rArea = rAreaE;
  vin_Int8ImageArr weights = weightImageArrE;
  esm_readKeyedBlock(inA, {esm_key("r exp", rExp), esm_key("f area", fArea),
                           esm_key("r area", rArea),
                           esm_key("weight image arr", weights)});
  vin_checkArea(inA, fArea, "f area");
  vin_checkArea(inA, rArea, "r area");
  const std::string fault = weightFault(fArea, rArea, weights);
  if (!fault.empty()) inA.parseError("%s", fault.c_str());
  rExpE = rExp;
  fAreaE = fArea;
  rAreaE = rArea;
  weightImageArrE = weights;
  return inA;
}
