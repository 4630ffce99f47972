#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_CONVERTER_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_CONVERTER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Module.h"

// The processing module that turns the carrier's face image and landmark
// graph into a quantised template (epi_MAIN_VISUAL_CUE): the feature vector
// of the optional landmark module's output, quantised, stamped with the
// format id and the image stamp, normalised through the optional relator,
// with the creator's confidence under epi_CONFIDENCE on request. It can
// instead store the face as a pre-template (epi_PRE_CUE: a compressed crop
// with its graph, mode "out"), make the template from the pre-template
// ("in"; also in mode "off" for a carrier holding only a pre-template), or
// put image and graph back from it ("restore").
//
// Commands: "get template id" (the address of the format id), "set
// pretemplate mode" with "off", "in", "out" or "restore" (the first seven
// characters, any case; "out" makes the default pre-template creator when
// none is set).
//
// Stored form: the module part, short version header 1.02, then "lm ref
// =", "feature vector creator ref =", "qtz ref =", "cue format id =", "norm
// relator ref =", "set confidence =" (1.02), "pre cue mode =", "pre cue
// creator =" (1.01); older versions keep the defaults of what they lack.
class vqc_Converter
    : public ebs_Stored<vqc_Converter, vqc_CONVERTER_ID, epi_Module> {
 public:
  static const int32 kVersion = 102;

  enum PreCueMode : int32 { kOff = 0, kOut = 1, kIn = 2, kRestore = 3 };

  // Empty or an epi_Module run on the carrier first.
  ebs_ObjectRef lmRefE;
  // A vcv_FeatureVectorCreator.
  ebs_ObjectRef featureVectorCreatorRefE;
  // A vqc_Quantizer.
  ebs_ObjectRef qtzRefE;
  int32 cueFormatIdE = 0;
  // Empty or a vqc_Relator.
  ebs_ObjectRef normRelatorRefE;
  bool setConfidenceE = false;
  int32 preCueModeE = kOff;
  // The evc_PreCueCreator of mode out.
  ebs_ObjectRef preCueCreatorE;

  vqc_Converter() {}
  vqc_Converter(const vqc_Converter& converterA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(converterA);
  }
  explicit vqc_Converter(const ebs_Object& objectA) { operator=(objectA); }
  ~vqc_Converter() override {}
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // The module part and the eight fields.
  virtual vqc_Converter& operator=(const vqc_Converter& converterA);

  void inProcess() const override;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The template from the image and its graph, stored in the carrier.
  void makeTemplate(const class eim_ByteImage& imageA,
                    const class egp_SpatialGraph& graphA) const;
};

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_CONVERTER_H_
