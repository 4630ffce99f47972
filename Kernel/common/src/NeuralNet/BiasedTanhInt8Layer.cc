/*
 * Copies, writes and reads the 8-bit biased tanh layer while keeping the bias at least as wide and
 * as high as the r area. Assignment and reading share one size test, biasCovers, and run it before
 * they touch the fields. writeData stores the two fields under the keys that readData looks up.
 */
#include "Kernel/common/src/NeuralNet/BiasedTanhInt8Layer.h"

namespace {

bool biasCovers(const vin_Int8Image& biasA, const vin_ImageSize& areaA) {
  return biasA.widthE >= areaA.wE && biasA.heightE >= areaA.hE;
}

}  // namespace

vin_BiasedTanhInt8Layer& vin_BiasedTanhInt8Layer::operator=(
    const vin_BiasedTanhInt8Layer& layerA) {
  if (&layerA == this) return *this;
  if (!biasCovers(layerA.biasE, layerA.rAreaE)) {
    throw ert_Error(
        "vin_BiasedTanhInt8Layer& vin_BiasedTanhInt8Layer::operator=( const "
        "vin_BiasedTanhInt8Layer& layerA ):\nbias (%i,%i) smaller than r area (%i,%i)",
        layerA.biasE.widthE, layerA.biasE.heightE, layerA.rAreaE.wE, layerA.rAreaE.hE);
  }
  rAreaE = layerA.rAreaE;
  biasE = layerA.biasE;
  return *this;
}

esm_OutStream& vin_BiasedTanhInt8Layer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "r area = ", rAreaE);
  esm_writeAligned(outA, "bias =   ", biasE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_BiasedTanhInt8Layer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Reading into locals seeded from the fields leaves the layer as it was when the bias is
  // refused, and tests the pair that will be stored.
  vin_ImageSize area = rAreaE;
  vin_Int8Image bias = biasE;
  esm_readKeyedBlock(inA, {esm_key("r area", area), esm_key("bias", bias)});
  vin_checkArea(inA, area, "r area");
  if (!biasCovers(bias, area)) {
    inA.parseError("bias (%i,%i) smaller than r area (%i,%i)", bias.widthE,
                   bias.heightE, area.wE, area.hE);
  }
  rAreaE = area;
  biasE = bias;
  return inA;
}
