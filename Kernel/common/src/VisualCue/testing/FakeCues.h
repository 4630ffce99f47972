#ifndef KERNEL_COMMON_SRC_VISUALCUE_TESTING_FAKECUES_H_
#define KERNEL_COMMON_SRC_VISUALCUE_TESTING_FAKECUES_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/VisualCue/Cue.h"
#include "Kernel/common/src/VisualCue/CueArr.h"
#include "Kernel/common/src/VisualCue/CueImage.h"
#include "Kernel/common/src/VisualCue/PreCue.h"
#include "Kernel/common/src/VisualCue/Trafo.h"

// Test classes of the cue module's interfaces, registered in a library of
// their own (28, which no kernel module uses) so that the registry, object
// references and templates can create them by class id.
#define E28_CLASS_LIST(CLASS, ROW)                                             \
  CLASS(e28_FIXED_CUE_ID, e28_FixedCue, evc_Cue)                               \
  CLASS(e28_FAKE_CUE_IMAGE_ID, e28_FakeCueImage, evc_CueImage)                 \
  CLASS(e28_FAKE_TRAFO_ID, e28_FakeTrafo, evc_Trafo)                           \
  CLASS(e28_FAKE_PRE_CUE_ID, e28_FakePreCue, evc_PreCue)                       \
  CLASS(e28_FAKE_PRE_CUE_CREATOR_ID, e28_FakePreCueCreator, evc_PreCueCreator) \
  CLASS(e28_OTHER_CUE_IMAGE_ID, e28_OtherCueImage, e28_FakeCueImage)           \
  CLASS(e28_OTHER_TRAFO_ID, e28_OtherTrafo, e28_FakeTrafo)                     \
  CLASS(e28_MARKED_CUE_ARR_ID, e28_MarkedCueArr, evc_CueArr)

EBS_DECLARE_CLASS_MODULE(e28, 28 << 12, E28_CLASS_LIST);

// A cue whose flat template has a chosen number of words: w0 the bytes,
// w1 the class id, w2 the value, zeros, the check word last. Its
// similarity to another fixed cue is 1 / (1 + |difference of values|) plus
// its own bias (so it compares asymmetrically when the biases differ); its
// displacement is (value, -value) with that similarity.
class e28_FixedCue : public ebs_Stored<e28_FixedCue, e28_FIXED_CUE_ID, evc_Cue> {
 public:
  int32 wordsE = 11;
  int32 valueE = 0;
  float biasE = 0.0f;

  e28_FixedCue() {}
  e28_FixedCue(int32 wordsA, int32 valueA) : wordsE(wordsA), valueE(valueA) {}
  using ebs_Stored::operator=;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }

  int32 formatId() const override { return 5; }
  int32 exportArrSize() const override { return wordsE; }
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A cue image of widthE x heightE whose cue at (x, y) is a fixed cue of
// value baseE + int(x) + 10 int(y) and bias 0.5.
class e28_FakeCueImage
    : public ebs_Stored<e28_FakeCueImage, e28_FAKE_CUE_IMAGE_ID, evc_CueImage> {
 public:
  int32 widthE = 0;
  int32 heightE = 0;
  int32 baseE = 0;
  mutable int32 readsE = 0;  // cue(x, y) calls

  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  const evc_Cue& cue(float xA, float yA) const override;
  using evc_CueImage::cue;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable e28_FixedCue cueE;
};

// Fills fake cue images of the image's size with base offsetE.
class e28_FakeTrafo : public ebs_Stored<e28_FakeTrafo, e28_FAKE_TRAFO_ID, evc_Trafo> {
 public:
  int32 offsetE = 0;

  using ebs_Stored::operator==;
  bool operator==(const evc_Trafo& trafoA) const override;
  const ebs_ClassId& cueImagePid() const override;
  void transform(const eim_Image& imageA, evc_CueImage& cueImageA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A pre-cue of a size and an id. It has a grey image, a chroma image or a
// graph when the has flag of that part is set; the parts are copied by
// assignment but not stored.
class e28_FakePreCue : public evc_PreCue {
 public:
  int32 widthE = 0;
  int32 heightE = 0;
  int32 idE = 0;
  bool hasByteE = false;
  bool hasUVE = false;
  bool hasGraphE = false;
  eim_ByteImage byteImageE;
  eim_UVByteImage uvImageE;
  egp_SpatialGraph graphE;

  const ebs_ClassId& pid() const override { return ebs_classOf<e28_FAKE_PRE_CUE_ID>(); }
  using evc_PreCue::operator=;
  evc_PreCue& operator=(const evc_PreCue& preCueA) override;
  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  int32 binarySize() const override { return widthE * heightE; }
  int32 id() const override { return idE; }
  bool hasByteImage() const override { return hasByteE; }
  // Without a grey image the base's refusal.
  void getByteImage(eim_ByteImage& imageA) const override;
  bool hasUVByteImage() const override { return hasUVE; }
  void getUVByteImage(eim_UVByteImage& imageA) const override;
  bool hasGraph() const override { return hasGraphE; }
  void getGraph(egp_SpatialGraph& graphA) const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
};

// Makes fake pre-cues of the image's size.
class e28_FakePreCueCreator
    : public ebs_Stored<e28_FakePreCueCreator, e28_FAKE_PRE_CUE_CREATOR_ID,
                        evc_PreCueCreator> {
 public:
  const ebs_ClassId& preCueId() const override;
  void createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                    int32 idA, evc_PreCue& preCueA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

// A fake cue image of a class of its own.
class e28_OtherCueImage
    : public ebs_Stored<e28_OtherCueImage, e28_OTHER_CUE_IMAGE_ID,
                        e28_FakeCueImage> {
 public:
  esm_OutStream& writeData(esm_OutStream& outA) const {
    return e28_FakeCueImage::writeData(outA);
  }
  esm_InStream& readData(esm_InStream& inA) {
    return e28_FakeCueImage::readData(inA);
  }
};

// The fake transform filling e28_OtherCueImage.
class e28_OtherTrafo
    : public ebs_Stored<e28_OtherTrafo, e28_OTHER_TRAFO_ID, e28_FakeTrafo> {
 public:
  const ebs_ClassId& cueImagePid() const override;
  esm_OutStream& writeData(esm_OutStream& outA) const {
    return e28_FakeTrafo::writeData(outA);
  }
  esm_InStream& readData(esm_InStream& inA) {
    return e28_FakeTrafo::readData(inA);
  }
};

// A cue array of a class of its own that takes the cues of any cue array.
class e28_MarkedCueArr
    : public ebs_Stored<e28_MarkedCueArr, e28_MARKED_CUE_ARR_ID, evc_CueArr> {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using evc_CueArr::operator=;
  esm_OutStream& writeData(esm_OutStream& outA) const {
    return evc_CueArr::writeData(outA);
  }
  esm_InStream& readData(esm_InStream& inA) {
    return evc_CueArr::readData(inA);
  }
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_TESTING_FAKECUES_H_
