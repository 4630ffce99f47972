#ifndef KERNEL_COMMON_SRC_NEURALNET_INT8CONVWEIGHTS_H_
#define KERNEL_COMMON_SRC_NEURALNET_INT8CONVWEIGHTS_H_

#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/NeuralNet/Int8ImageArr.h"

// The weights of an 8-bit convolution laid out for its computation, shared
// by the convolution and the convolution-pooling layers. Mode 0 uses the
// weight images themselves; modes 1 and 2 use int16 copies pre-scaled by
// 2^(exponent - smallest exponent), so that one shift serves all channels:
// mode 1 channel after channel, mode 2 in groups of four channels with each
// channel's two weights of a pair of node positions in turn. Modes 1 and 2
// need dense taps, an exponent spread of at most 8 and a node area that is
// a multiple of 16 (mode 1) or of 8 with a multiple of 4 channels (mode 2);
// prepare() takes mode 2 before 1 before 0.
class vin_Int8ConvWeights {
 public:
  void prepare(const vin_Int8ImageArr& weightsA, int32 channelsA, int32 nodeAreaA,
               bool denseA);
  // Whether modeA fits the weights (as prepare() would allow it).
  bool allows(int32 modeA) const;
  // Lays the weights out for modeA (it must be allowed).
  void use(const vin_Int8ImageArr& weightsA, int32 modeA);

  int32 mode() const { return modeE; }
  int32 minExp() const { return minExpE; }
  const ebs_ShortArr& packed() const { return packedE; }

  // Mode 1: channel kA's sum over the int16 patch.
  int32 sum(const int16* patchA, int32 kA) const;
  // Mode 2: the sums of channels kA .. kA + 3 (kA a multiple of 4).
  void sum4(const int16* patchA, int32 kA, int32* sumsA) const;

 private:
  ebs_ShortArr packedE;
  int32 channelsE = 0;
  int32 nodeAreaE = 0;
  int32 minExpE = 0;
  int32 maxExpE = 0;
  bool denseE = false;
  int32 modeE = 0;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_INT8CONVWEIGHTS_H_
