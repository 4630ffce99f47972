/*
 * Gives the cue interfaces small implementations whose results can be worked out by hand from a
 * few integers. A fake transform passes the image's size and its own offset to a fake cue image,
 * which makes a fixed cue for each position asked for; fixed cues then compare by their values.
 * The stream functions write and read the same fields in the same order, so both sides of a pair
 * have to change together.
 */
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"

#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(e28, E28_CLASS_LIST);

void e28_init() {
  static bool done = false;
  if (done) return;
  // Set before the calls below, so a nested call returns at once.
  done = true;
  evc_init();
  e28_classRegistryInit();
}

int32 e28_FixedCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  // Four words are the least that hold size, class id, value and check word without overlap.
  if (arrSizeA < wordsE || wordsE < 4) throw ert_Error("e28_FixedCue::exportArr: no room");
  uint32 sum = 0;
  for (int32 i = 0; i < wordsE; ++i) arrA[i] = 0;
  arrA[0] = static_cast<uint32>(wordsE) * 4u;
  arrA[1] = pid().idE;
  arrA[2] = static_cast<uint32>(valueE);
  for (int32 i = 0; i < wordsE; ++i) sum += arrA[i];
  // The last word is still zero while summing, so storing ~sum makes all words add up to
  // 0xFFFFFFFF.
  arrA[wordsE - 1] = ~sum;
  return wordsE;
}

// Turns the byte count back into words, 44 >> 2 = 11, and returns the words used, which may be
// fewer than arrSizeA. The template carries no bias, so biasE keeps its value.
int32 e28_FixedCue::importArr(const uint32* arrA, int32 arrSizeA) {
  const uint32 n = arrA[0] >> 2;
  if (n < 4 || n > static_cast<uint32>(arrSizeA) || arrA[1] != pid().idE) {
    throw ert_Error("e28_FixedCue::importArr: not a fixed cue");
  }
  wordsE = static_cast<int32>(n);
  valueE = static_cast<int32>(arrA[2]);
  return wordsE;
}

// Values 3 and 5 with a bias of 0.5 here give 1 / (1 + 2) + 0.5, about 0.83. The other cue's bias
// plays no part, and a cue of another class makes the reference cast throw std::bad_cast.
float e28_FixedCue::sim(const evc_Cue& cueA) const {
  const e28_FixedCue& other = dynamic_cast<const e28_FixedCue&>(cueA);
  return 1.0f / (1.0f + std::fabs(static_cast<float>(valueE - other.valueE))) +
         biasE;
}

// The vector depends on this cue alone: a value of 3 gives (3, -3) whatever cueA holds.
float e28_FixedCue::disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const {
  vecA = ets_Float2DVec(static_cast<float>(valueE), -static_cast<float>(valueE));
  return sim(cueA);
}

esm_OutStream& e28_FixedCue::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "words", wordsE);
  esm_writeField(outA, "value", valueE);
  esm_writeField(outA, "bias", biasE);
  return outA;
}

esm_InStream& e28_FixedCue::readData(esm_InStream& inA) {
  esm_readField(inA, "words", wordsE);
  esm_readField(inA, "value", valueE);
  esm_readField(inA, "bias", biasE);
  return inA;
}

// Returns the one cue held by the image, so the next call overwrites what an earlier reference
// shows. Casts cut the fraction off: base 100 at (2.7, 3.2) gives 100 + 2 + 30 = 132.
const evc_Cue& e28_FakeCueImage::cue(float xA, float yA) const {
  ++readsE;
  cueE.valueE = baseE + static_cast<int32>(xA) + 10 * static_cast<int32>(yA);
  cueE.biasE = 0.5f;
  return cueE;
}

esm_OutStream& e28_FakeCueImage::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "width", widthE);
  esm_writeField(outA, "height", heightE);
  esm_writeField(outA, "base", baseE);
  return outA;
}

esm_InStream& e28_FakeCueImage::readData(esm_InStream& inA) {
  esm_readField(inA, "width", widthE);
  esm_readField(inA, "height", heightE);
  esm_readField(inA, "base", baseE);
  return inA;
}

// A transform of an unrelated class compares unequal, while one derived from this class passes the
// cast and is compared by offset alone.
bool e28_FakeTrafo::operator==(const evc_Trafo& trafoA) const {
  const e28_FakeTrafo* other = dynamic_cast<const e28_FakeTrafo*>(&trafoA);
  return other != nullptr && other->offsetE == offsetE;
}

const ebs_ClassId& e28_FakeTrafo::cueImagePid() const {
  return ebs_classOf<e28_FAKE_CUE_IMAGE_ID>();
}

void e28_FakeTrafo::transform(const eim_Image& imageA,
                              evc_CueImage& cueImageA) const {
  // The cast also accepts classes derived from the fake cue image, which lets e28_OtherTrafo
  // inherit this function unchanged.
  e28_FakeCueImage& out = dynamic_cast<e28_FakeCueImage&>(cueImageA);
  out.widthE = imageA.width();
  out.heightE = imageA.height();
  out.baseE = offsetE;
}

esm_OutStream& e28_FakeTrafo::writeData(esm_OutStream& outA) const {
  return esm_writeField(outA, "offset", offsetE);
}

esm_InStream& e28_FakeTrafo::readData(esm_InStream& inA) {
  return esm_readField(inA, "offset", offsetE);
}

// A pre-cue of another class is ignored without an error, and the target stays as it was.
evc_PreCue& e28_FakePreCue::operator=(const evc_PreCue& preCueA) {
  if (const e28_FakePreCue* other = dynamic_cast<const e28_FakePreCue*>(&preCueA)) {
    widthE = other->widthE;
    heightE = other->heightE;
    idE = other->idE;
    hasByteE = other->hasByteE;
    hasUVE = other->hasUVE;
    hasGraphE = other->hasGraphE;
    byteImageE = other->byteImageE;
    uvImageE = other->uvImageE;
    graphE = other->graphE;
  }
  return *this;
}

esm_OutStream& e28_FakePreCue::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  esm_writeField(outA, "width", widthE);
  esm_writeField(outA, "height", heightE);
  return esm_writeField(outA, "id", idE);
}

// The has flags and their parts are not in the stream, so they keep the values they had before
// reading.
esm_InStream& e28_FakePreCue::read(esm_InStream& inA) {
  readChecked(inA);
  esm_readField(inA, "width", widthE);
  esm_readField(inA, "height", heightE);
  return esm_readField(inA, "id", idE);
}

const ebs_ClassId& e28_FakePreCueCreator::preCueId() const {
  return ebs_classOf<e28_FAKE_PRE_CUE_ID>();
}

// The graph is ignored, and the has flags of the target are left as they are.
void e28_FakePreCueCreator::createPreCue(const eim_Image& imageA,
                                         const egp_SpatialGraph&, int32 idA,
                                         evc_PreCue& preCueA) const {
  e28_FakePreCue& out = dynamic_cast<e28_FakePreCue&>(preCueA);
  out.widthE = imageA.width();
  out.heightE = imageA.height();
  out.idE = idA;
}

void e28_FakePreCue::getByteImage(eim_ByteImage& imageA) const {
  if (!hasByteE) return evc_PreCue::getByteImage(imageA);
  imageA = byteImageE;
}

void e28_FakePreCue::getUVByteImage(eim_UVByteImage& imageA) const {
  if (!hasUVE) return evc_PreCue::getUVByteImage(imageA);
  imageA = uvImageE;
}

void e28_FakePreCue::getGraph(egp_SpatialGraph& graphA) const {
  if (!hasGraphE) return evc_PreCue::getGraph(graphA);
  graphA = graphE;
}

const ebs_ClassId& e28_OtherTrafo::cueImagePid() const {
  return ebs_classOf<e28_OTHER_CUE_IMAGE_ID>();
}

ebs_Object& e28_MarkedCueArr::operator=(const ebs_Object& objectA) {
  if (const evc_CueArr* arr = as<evc_CueArr>(objectA, evc_CUE_ARR_ID)) {
    // Assigning an array to itself skips the copy.
    if (arr != this) evc_CueArr::operator=(*arr);
    return *this;
  }
  // No return follows, so this call must not come back.
  cannotConvert(objectA);
}
