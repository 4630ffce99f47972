/*
 * Runs a sequence of 8-bit networks as one network whose input window is the first layer's and
 * whose result window is the last layer's. Layers sit in one object array, and layer() checks the
 * class of each held object on access, so reading or copying the array leaves a wrong class to be
 * found on first use. The forward map checks that neighbouring areas fit before it runs a layer.
 */
#include "Kernel/common/src/NeuralNet/Int8NetStack.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const char kInt8StackOwner[] = "vin_Int8NetStack";


}  // namespace

vin_Int8Net& vin_Int8NetStack::operator=(const vin_Int8Net& netA) {
  if (const vin_Int8NetStack* other = as<vin_Int8NetStack>(netA, vin_INT8_NET_STACK_ID)) {
    return operator=(*other);
  }
  cannotConvert(netA);
}

vin_Int8NetStack& vin_Int8NetStack::operator=(const vin_Int8NetStack& stackA) {
  if (&stackA == this) return *this;
  layerArrE = stackA.layerArrE;
  return *this;
}

const vin_Int8Net& vin_Int8NetStack::layer(int32 indexA) const {
  return vin_heldNet<vin_Int8Net>(layerArrE, indexA, vin_INT8_NET_ID, kInt8StackOwner);
}

const vin_ImageSize& vin_Int8NetStack::fArea() const {
  if (layers() == 0) {
    throw ert_Error("%s:\nnetwork is empty",
                    "const vin_ImageSize& vin_Int8NetStack::fArea() const");
  }
  return layer(0).fArea();
}

const vin_ImageSize& vin_Int8NetStack::rArea() const {
  if (layers() == 0) {
    throw ert_Error("%s:\nnetwork is empty",
                    "const vin_ImageSize& vin_Int8NetStack::rArea() const");
  }
  return layer(layers() - 1).rArea();
}

void vin_Int8NetStack::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                              const vin_Int8Image& inA, vin_Int8Image& outA,
                              ebs_ObjectStack& stackA) const {
  const int32 n = layers();
  // Nothing to run: outA keeps its values and no error is raised, unlike fArea and rArea.
  if (n == 0) return;
  if (n == 1) {
    layer(0).fwdMap(fOffA, rOffA, inA, outA, stackA);
    return;
  }
  vin_checkChained(*this,
                   "void vin_Int8NetStack::fwdMap( const vin_Offset& fOffA, const "
                   "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& "
                   "rImgA, ebs_ObjectStack& stackA ) const");
  const vin_Offset z(0, 0);
  vin_StackScratch<vin_Int8Image> first(stackA, vin_INT8_IMAGE_ID);
  vin_StackScratch<vin_Int8Image> second(stackA, vin_INT8_IMAGE_ID);
  vin_Int8Image& a = first.get();
  vin_Int8Image& b = second.get();
  // The layer writes its full rArea window at (0, 0), so the scratch image must be sized first.
  b.size(layer(0).rArea());
  layer(0).fwdMap(fOffA, z, inA, b, stackA);
  for (int32 i = 1; i < n - 1; ++i) {
    // Odd layers read b and write a, even ones the reverse. With n = 4: layer 0 fills b, 1 fills
    // a, 2 fills b, and the last reads b as n is even.
    vin_Int8Image& from = i % 2 == 1 ? b : a;
    vin_Int8Image& to = i % 2 == 1 ? a : b;
    to.size(layer(i).rArea());
    layer(i).fwdMap(z, z, from, to, stackA);
  }
  layer(n - 1).fwdMap(z, rOffA, n % 2 == 1 ? a : b, outA, stackA);
}

esm_OutStream& vin_Int8NetStack::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "layer arr = ", layerArrE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_Int8NetStack::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  ebs_ObjectArr arr;
  // Read into a local array, so an error on the way leaves the held layers alone.
  esm_readKeyedBlock(inA, {esm_key("layer arr", arr)});
  layerArrE = arr;
  return inA;
}
