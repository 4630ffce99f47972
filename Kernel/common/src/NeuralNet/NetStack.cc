/*
 * Chains float networks so that they act as one: layer i reads what layer i - 1 wrote. The areas,
 * weight range, NaN test, forward pass and 8-bit conversion all reach their layers through
 * layer(), which resolves the held object as a float network at each use. An assignment or a read
 * therefore does not go through that check itself. Both stored forms end in one assignment to the
 * layer array.
 */
#include "Kernel/common/src/NeuralNet/NetStack.h"

#include <algorithm>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/Int8NetStack.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const char kFloatStackOwner[] = "vin_NetStack";
// fArea() and rArea() return references, so the empty stack needs an object that outlives the
// call.
const vin_ImageSize kEmptyArea;

}  // namespace

vin_Net& vin_NetStack::operator=(const vin_Net& netA) {
  if (const vin_NetStack* other = as<vin_NetStack>(netA, vin_NET_STACK_ID)) {
    return operator=(*other);
  }
  cannotConvert(netA);
}

vin_NetStack& vin_NetStack::operator=(const vin_NetStack& stackA) {
  if (&stackA == this) return *this;
  layerArrE = stackA.layerArrE;
  return *this;
}

const vin_Net& vin_NetStack::layer(int32 indexA) const {
  return vin_heldNet<vin_Net>(layerArrE, indexA, vin_NET_ID, kFloatStackOwner);
}

const vin_ImageSize& vin_NetStack::fArea() const {
  return layers() == 0 ? kEmptyArea : layer(0).fArea();
}

const vin_ImageSize& vin_NetStack::rArea() const {
  return layers() == 0 ? kEmptyArea : layer(layers() - 1).rArea();
}

void vin_NetStack::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                          const vin_Image& inA, vin_Image& outA) const {
  const int32 n = layers();
  if (n == 0) return;
  if (n == 1) {
    layer(0).fwdMap(fOffA, rOffA, inA, outA);
    return;
  }
  // The check comes before the first layer runs, so a mismatch between layers is found before outA
  // is written.
  vin_checkChained(*this,
                   "void vin_NetStack::fwdMap( const vin_Offset& fOffA, const "
                   "vin_Offset& rOffA, const vin_Image& fImgA, vin_Image& rImgA ) "
                   "const");
  const vin_Offset z(0, 0);
  vin_Image result(layer(0).rArea(), 0.0f);
  layer(0).fwdMap(fOffA, z, inA, result);
  // A layer must not read the image it is writing, so each intermediate is copied here before
  // result is reshaped. With three layers, layer 0 fills result, layer 1 reads the copy and
  // refills result, and layer 2 reads result and writes outA.
  vin_Image previous;
  for (int32 i = 1; i < n - 1; ++i) {
    previous = result;
    result.init(layer(i).rArea(), 0.0f);
    layer(i).fwdMap(z, z, previous, result);
  }
  layer(n - 1).fwdMap(z, rOffA, result, outA);
}

float vin_NetStack::minWeight() const {
  if (layers() == 0) return 0;
  // Seeding with layer 0 instead of 0 keeps the true minimum when every weight is positive.
  float result = layer(0).minWeight();
  for (int32 i = 1; i < layers(); ++i) result = std::min(result, layer(i).minWeight());
  return result;
}

float vin_NetStack::maxWeight() const {
  if (layers() == 0) return 0;
  float result = layer(0).maxWeight();
  for (int32 i = 1; i < layers(); ++i) result = std::max(result, layer(i).maxWeight());
  return result;
}

bool vin_NetStack::hasNan() const {
  for (int32 i = 0; i < layers(); ++i) {
    if (layer(i).hasNan()) return true;
  }
  return false;
}

ebs_ObjectRef vin_NetStack::convertToInt8() const {
  vin_Int8NetStack converted;
  converted.layerArrE.size(layers());
  for (int32 i = 0; i < layers(); ++i) {
    converted.layerArrE.arrPtrE[i] = layer(i).convertToInt8();
  }
  ebs_ObjectRef result;
  result = converted;
  return result;
}

esm_OutStream& vin_NetStack::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "layer arr = ", layerArrE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_NetStack::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  ebs_ObjectArr arr;
  if (!inA.text()) {
    esm_readValue(inA, arr);
  } else {
    inA.check("{");
    if (inA.take("layer arr =")) {
      esm_readValue(inA, arr);
      inA.check("}");
    } else {
      // The bare form: the layers themselves, in order.
      ebs_ObjectList list;
      while (!inA.take("}")) {
        // Tested on each round, so an unclosed list ends as a parse error and not in another read.
        if (inA._eof()) inA.parseError("'}' expected");
        list.add().read(inA);
      }
      arr = list;
    }
  }
  // Reached only once either form is complete; an error thrown earlier leaves the old layers in
  // place.
  layerArrE = arr;
  return inA;
}
