/*
 * Scores windows of packed bits, where each uint32 is one column and its low bits are the rows,
 * and stores and registers the two feature classes that do so. Both scores mask each column to the
 * window's height before counting, so bits beyond the window have no effect. Reading fills a
 * temporary and checks its window size before assigning it to the object.
 */
#include "Kernel/common/src/bit_image_detectors/testing/TestFeature.h"

#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"

EBS_DEFINE_CLASS_MODULE(e25, E25_CLASS_LIST);

void e25_init() {
  // Set before the work below, so a nested call returns at once.
  static bool done = false;
  if (done) return;
  done = true;
  vbf_init();
  e25_classRegistryInit();
}

float e25_TestFeature::activity(const uint32* patchA) const {
  ++callsE;
  if (!countBitsE) return activityE;
  // Shifting a 32-bit value by 32 is undefined, so full height has its own case; height 8 gives
  // 0xFF.
  const uint32 rows =
      heightE >= 32 ? 0xFFFFFFFFu : (heightE <= 0 ? 0 : (1u << heightE) - 1);
  int32 set = 0;
  for (int32 j = 0; j < widthE; ++j) set += vbf_bitSum32(patchA[j] & rows);
  return float(set) / float(widthE * heightE);
}

esm_OutStream& e25_TestFeature::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "activity", activityE);
  esm_writeField(outA, "count bits", countBitsE);
  esm_writeField(outA, "width", widthE);
  esm_writeField(outA, "height", heightE);
  return outA;
}

// The final assignment copies only the stored fields, so callsE keeps its count across a read.
esm_InStream& e25_TestFeature::readData(esm_InStream& inA) {
  e25_TestFeature read;
  esm_readField(inA, "activity", read.activityE);
  esm_readField(inA, "count bits", read.countBitsE);
  esm_readField(inA, "width", read.widthE);
  esm_readField(inA, "height", read.heightE);
  // The window must fit a patch: at most 32 rows, a sane column count.
  if (read.widthE < 1 || read.widthE > 256 || read.heightE < 1 ||
      read.heightE > 32) {
    inA.parseError("e25_TestFeature: window %i x %i", read.widthE,
                   read.heightE);
  }
  *this = read;
  return inA;
}

namespace {

uint32 rowMask(int32 heightA) {
  return heightA >= 32 ? 0xFFFFFFFFu : (heightA <= 0 ? 0 : (1u << heightA) - 1);
}

}  // namespace

e25_PatchFeature::e25_PatchFeature(const uint32* patchA, int32 widthA,
                                   int32 heightA)
    : widthE(widthA), heightE(heightA) {
  wordsE.size(widthA, false);
  for (int32 j = 0; j < widthA; ++j) wordsE[j] = int32(patchA[j] & rowMask(heightA));
}

float e25_PatchFeature::activity(const uint32* patchA) const {
  const uint32 rows = rowMask(heightE);
  int32 differ = 0;
  for (int32 j = 0; j < widthE; ++j) {
    // XOR leaves a 1 where the bits differ. The mask is needed on this side too, since words read
    // from a stream are not masked on reading.
    differ += vbf_bitSum32((patchA[j] ^ uint32(wordsE[j])) & rows);
  }
  // For an 8 x 8 window, 16 differing bits give 1 - 32/64 = 0.5, and all 64 give -1.
  return 1.0f - 2.0f * float(differ) / float(widthE * heightE);
}

esm_OutStream& e25_PatchFeature::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "width", widthE);
  esm_writeField(outA, "height", heightE);
  esm_writeField(outA, "words", wordsE);
  return outA;
}

esm_InStream& e25_PatchFeature::readData(esm_InStream& inA) {
  e25_PatchFeature read;
  esm_readField(inA, "width", read.widthE);
  esm_readField(inA, "height", read.heightE);
  esm_readField(inA, "words", read.wordsE);
  // activity() indexes wordsE up to widthE, so the two sizes must agree.
  if (read.widthE < 1 || read.heightE < 1 || read.heightE > 32 ||
      read.wordsE.size() != read.widthE) {
    inA.parseError("e25_PatchFeature: window %i x %i with %i words", read.widthE,
                   read.heightE, read.wordsE.size());
  }
  *this = read;
  return inA;
}
