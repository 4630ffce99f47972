/*
 * Gives tests small features with predictable scores: one reads a single pixel, one returns preset
 * values and logs its calls, one compares two halves of a summed-area table. e27_init() registers
 * them and is called before they are read from a stream by class. The log and the score table are
 * shared by all turn features in the process.
 */
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"

#include "Kernel/common/src/Stream/Field.h"

EBS_DEFINE_CLASS_MODULE(e27, E27_CLASS_LIST);

void e27_init() {
  static bool done = false;
  if (done) return;
  done = true;
  // The classes registered next name vpf_Feature as their base, so its module comes first.
  vpf_init();
  e27_classRegistryInit();
}

float e27_CornerFeature::activity(const uint8* patchA, int32 imageWidthA,
                                  float avgA, float invDevA) const {
  // A 4 x 4 window at row step 16 reads byte 3 * 16 + 3 = 51.
  const uint8 p = patchA[int64(heightE - 1) * imageWidthA + widthE - 1];
  return biasE + scaleE * (float(p) - avgA) * invDevA;
}

esm_OutStream& e27_CornerFeature::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "width", widthE);
  esm_writeField(outA, "height", heightE);
  esm_writeField(outA, "scale", scaleE);
  return esm_writeField(outA, "bias", biasE);
}

esm_InStream& e27_CornerFeature::readData(esm_InStream& inA) {
  esm_readField(inA, "width", widthE);
  esm_readField(inA, "height", heightE);
  esm_readField(inA, "scale", scaleE);
  return esm_readField(inA, "bias", biasE);
}

std::vector<std::pair<int32, int32>>& e27_TurnFeature::log() {
  // Entries last until a caller clears them, also from one test to the next.
  static std::vector<std::pair<int32, int32>> entries;
  return entries;
}

std::map<std::pair<int32, int32>, float>& e27_TurnFeature::scores() {
  static std::map<std::pair<int32, int32>, float> table;
  return table;
}

float e27_TurnFeature::activity(const uint32*, int32, float) const {
  // Logged before the lookup, so calls without a preset score are recorded too.
  log().emplace_back(idE, turnsE);
  // find() leaves the table unchanged for an unknown pair, where operator[] would insert one.
  const auto it = scores().find({idE, turnsE});
  return it == scores().end() ? 0.0f : it->second;
}

esm_OutStream& e27_TurnFeature::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "id", idE);
  return esm_writeField(outA, "turns", turnsE);
}

esm_InStream& e27_TurnFeature::readData(esm_InStream& inA) {
  esm_readField(inA, "id", idE);
  return esm_readField(inA, "turns", turnsE);
}

float e27_EdgeFeature::activity(const uint32* iPatchA, int32 iWidthA,
                                float invDevA) const {
  // Sums columns c0A up to but excluding c1A over the full height from four table corners.
  // Unsigned subtraction wraps, so the result is right even if the table itself has wrapped, as
  // long as the box sum fits 32 bits.
  auto box = [&](int32 c0A, int32 c1A) {
    const int64 bottom = int64(heightE) * iWidthA;
    return double(uint32(iPatchA[bottom + c1A] - iPatchA[bottom + c0A] -
                         iPatchA[c1A] + iPatchA[c0A]));
  };
  // An odd width leaves the middle column out: width 7 compares columns 0..2 with 4..6. The width
  // must be at least 2 and the height at least 1, or n is 0.
  const int32 half = widthE / 2;
  const double n = double(half) * heightE;
  const double d = (box(0, half) - box(widthE - half, widthE)) / n;
  return float(signE * d * invDevA - biasE);
}

esm_OutStream& e27_EdgeFeature::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "width", widthE);
  esm_writeField(outA, "height", heightE);
  esm_writeField(outA, "sign", signE);
  return esm_writeField(outA, "bias", biasE);
}

esm_InStream& e27_EdgeFeature::readData(esm_InStream& inA) {
  esm_readField(inA, "width", widthE);
  esm_readField(inA, "height", heightE);
  esm_readField(inA, "sign", signE);
  esm_readField(inA, "bias", biasE);
  return inA;
}
