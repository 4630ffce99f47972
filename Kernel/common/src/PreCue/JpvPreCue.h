#ifndef KERNEL_COMMON_SRC_PRECUE_JPVPRECUE_H_
#define KERNEL_COMMON_SRC_PRECUE_JPVPRECUE_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/PreCue/ClassRegistry.h"
#include "Kernel/common/src/PreCue/Jpv.h"
#include "Kernel/common/src/VisualCue/PreCue.h"

// A compressed face crop with its landmark graph: the luminance and,
// optionally, the chroma (stored reduced by uv scale) coded by the block
// codec with the parameters that decode them, the graph in the compact
// graph coding, the id and the size of the binary form that update()
// measured. Stored form 1.00: text one labelled line per field; binary an
// int32 count n, n bytes of a binary object stream of the fields and the
// uint32 sum of those bytes ("checksum test failed" when it differs).
class vpt_JpvPreCue
    : public ebs_Stored<vpt_JpvPreCue, vpt_JPV_PRE_CUE_ID, evc_PreCue> {
 public:
  static constexpr int32 kVersion = 100;
  int32 idE = 0;
  int32 widthE = 0;
  int32 heightE = 0;
  int32 binarySizeE = 0;
  ebs_ByteArr yDataE;
  // Empty without chroma.
  ebs_ByteArr uvDataE;
  ebs_ByteArr graphDataE;
  float uvScaleE = 1.0f;
  vpt_JpvParam yParamE;
  vpt_JpvParam uvParamE;

  vpt_JpvPreCue() {}
  vpt_JpvPreCue(const vpt_JpvPreCue& preCueA) : ert_RefCounter(), ebs_Stored() {
    operator=(preCueA);
  }
  explicit vpt_JpvPreCue(const ebs_Object& objectA) { *this = objectA; }
  ~vpt_JpvPreCue() override {}
  using ebs_Stored::operator=;
  eim_PreImage& operator=(const eim_PreImage& preImageA) override;
  evc_PreCue& operator=(const evc_PreCue& preCueA) override;
  virtual vpt_JpvPreCue& operator=(const vpt_JpvPreCue& preCueA);

  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  bool hasByteImage() const override { return true; }
  void getByteImage(eim_ByteImage& imageA) const override;
  bool hasUVByteImage() const override { return uvDataE.size() > 0; }
  void getUVByteImage(eim_UVByteImage& imageA) const override;
  int32 binarySize() const override { return binarySizeE; }
  int32 id() const override { return idE; }
  bool hasGraph() const override { return true; }
  void getGraph(egp_SpatialGraph& graphA) const override;
  // Measures the binary form (written with binary size 0).
  void update();

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void writeFields(esm_OutStream& outA) const;
  void readFields(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_PRECUE_JPVPRECUE_H_
