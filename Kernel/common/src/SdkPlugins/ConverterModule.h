#ifndef KERNEL_COMMON_SRC_SDKPLUGINS_CONVERTERMODULE_H_
#define KERNEL_COMMON_SRC_SDKPLUGINS_CONVERTERMODULE_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Turns the face of its carrier into a template: an optional landmark
// module and an optional scorer run first (their carrier confidence becomes
// the score; without a scorer a score tag names the attribute holding it,
// else the preset score counts), then the cue creator makes the template
// from image, graph and score, stored with the score. Pre-template modes:
// "out" (1) stores a pre-template instead, "in" (2) makes the template from
// a carrier's pre-template, "restore" (3) turns a pre-template back into
// image, UV image and graph; "off" (0) converts directly, or through the
// pre-template when the carrier brings nothing else. Commands "get template
// id" and "set pretemplate mode". Any such module equals any other.
//
// Stored form: the module part, short version header 1.01, then "preset
// score", "lm ref", "scorer ref", "score tag" (a quoted block), "cue
// creator", "pre cue creator", "process mode"; 1.00 lacks the preset score,
// the scorer and the score tag.
class vcv_ConverterModule
    : public ebs_Stored<vcv_ConverterModule, vcv_CONVERTER_MODULE_ID, epi_Module> {
 public:
  static const int32 kVersion = 101;

  float presetScoreE = 0.7f;
  ebs_ObjectRef lmRefE;      // epi_Module
  ebs_ObjectRef scorerRefE;  // epi_Module
  ebs_String scoreTagE;
  ebs_ObjectRef cueCreatorE;     // vcv_CueCreator
  ebs_ObjectRef preCueCreatorE;  // evc_PreCueCreator
  int32 processModeE = 0;        // 0 off, 1 out, 2 in, 3 restore

  vcv_ConverterModule() {}
  vcv_ConverterModule(const vcv_ConverterModule& moduleA) : ert_RefCounter(), ebs_Stored() {
    operator=(moduleA);
  }
  explicit vcv_ConverterModule(const ebs_Object& objectA) { operator=(objectA); }
  ~vcv_ConverterModule() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vcv_ConverterModule& operator=(const vcv_ConverterModule& moduleA);

  void inProcess() const override;
  // "get template id": the address of the template id (refreshed from the
  // cue creator; -1 until there is one). "set pretemplate mode": argPtrA a
  // zero-terminated mode name; returns null.
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  using epi_Module::execute;
  bool executes(const ebs_String& commandA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  int32 templateIdE = -1;
};

#endif  // KERNEL_COMMON_SRC_SDKPLUGINS_CONVERTERMODULE_H_
