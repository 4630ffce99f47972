#ifndef KERNEL_COMMON_SRC_PRECUE_SCLPRECUE_H_
#define KERNEL_COMMON_SRC_PRECUE_SCLPRECUE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/PreCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/PreCue.h"

// An uncompressed face crop at a normalised scale: the grey crop, the
// landmark graph in crop coordinates and an id, with the size and a hash of
// the binary form that update() measured. Stored form 1.01: text one
// labelled line per field; binary an int32 count n, n bytes of a binary
// object stream of the fields and the uint32 sum of those bytes ("checksum
// test failed" when it differs). Binary data of 1.00 holds the fields
// directly. It has no chroma.
class vpt_SclPreCue
    : public ebs_Stored<vpt_SclPreCue, vpt_SCL_PRE_CUE_ID, evc_PreCue> {
 public:
  static constexpr int32 kVersion = 101;
  int32 idE = 0;
  eim_ByteImage imageE;
  egp_SpatialGraph graphE;
  int32 binarySizeE = 0;
  uint32 hashE = 0;

  vpt_SclPreCue() {}
  vpt_SclPreCue(const vpt_SclPreCue& preCueA) : ert_RefCounter(), ebs_Stored() {
    operator=(preCueA);
  }
  explicit vpt_SclPreCue(const ebs_Object& objectA) { *this = objectA; }
  ~vpt_SclPreCue() override {}
  using ebs_Stored::operator=;
  eim_PreImage& operator=(const eim_PreImage& preImageA) override;
  evc_PreCue& operator=(const evc_PreCue& preCueA) override;
  virtual vpt_SclPreCue& operator=(const vpt_SclPreCue& preCueA);

  int32 width() const override { return imageE.widthE; }
  int32 height() const override { return imageE.heightE; }
  bool hasByteImage() const override { return true; }
  void getByteImage(eim_ByteImage& imageA) const override { imageA = imageE; }
  int32 binarySize() const override { return binarySizeE; }
  int32 id() const override { return idE; }
  bool hasGraph() const override { return true; }
  void getGraph(egp_SpatialGraph& graphA) const override { graphA = graphE; }
  // Measures the binary form (written with size and hash 0): its byte
  // count, and the sum of its bytes b_i shifted left by i mod 4 bits.
  void update();

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void writeFields(esm_OutStream& outA) const;
  void readFields(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_PRECUE_SCLPRECUE_H_
