#ifndef KERNEL_COMMON_SRC_TOOLKIT_TESTING_CARRIERSAMPLES_H_
#define KERNEL_COMMON_SRC_TOOLKIT_TESTING_CARRIERSAMPLES_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/PreCue/SclPreCue.h"
#include "Kernel/common/src/PreCue/SclPreCueCreator.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/testing/Objects.h"

// Carrier contents that the handles' tests of both layers share.
namespace vtk_testing {

// A flat template of wordsA words: word 0 its size in bytes, a body that
// differs word by word, the last word making all words sum to 0xFFFFFFFF.
inline std::vector<uint32> sealedTemplate(int32 wordsA) {
  std::vector<uint32> words(static_cast<size_t>(wordsA));
  words[0] = static_cast<uint32>(4 * wordsA);
  for (int32 i = 1; i + 1 < wordsA; ++i) words[i] = 0x01000193u * i;
  uint32 sum = 0;
  for (int32 i = 0; i + 1 < wordsA; ++i) sum += words[i];
  words[wordsA - 1] = ~sum;
  return words;
}

// A real pre-template: the scaled pre-cue of a 300 x 200 grey ramp with
// eyes 60 apart, a 20 x 10 crop (made without any training).
inline vpt_SclPreCue sclPreCue(int32 idA = 7) {
  vpt_SclPreCueCreator creator;
  egp_SpatialGraph reference;
  const float points[4][2] = {{0, 0}, {60, 0}, {30, 30}, {30, -30}};
  for (int32 i = 0; i < 4; ++i) {
    reference.addNode();
    reference.id(i, i);
    reference.position(i, ets_Float3DVec(points[i][0], points[i][1], 0));
  }
  creator.refGraphE = reference;
  creator.refDistanceE = 60;
  creator.refWidthE = 20;
  creator.refHeightE = 10;
  eim_ByteImage image(300, 200, false);
  for (int32 i = 0; i < 300 * 200; ++i) {
    image.pixels()[i] = static_cast<uint8>(i % 300 + 3 * (i / 300));
  }
  egp_SpatialGraph landmarks = reference;
  for (int32 i = 0; i < 4; ++i) {
    const ets_Float3DVec p = landmarks.position(i);
    landmarks.position(i, ets_Float3DVec(p.xE + 100, p.yE + 50, 0));
  }
  vpt_SclPreCue made;
  creator.createPreCue(image, landmarks, idA, made);
  return made;
}

// The binary object stream of any kernel object.
template <class T>
std::string binaryStream(const T& objectA) {
  return kernel_testing::text(objectA, esm_IO_BINARY);
}

}  // namespace vtk_testing

#endif  // KERNEL_COMMON_SRC_TOOLKIT_TESTING_CARRIERSAMPLES_H_
