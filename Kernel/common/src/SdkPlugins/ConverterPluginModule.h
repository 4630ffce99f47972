#ifndef KERNEL_COMMON_SRC_SDKPLUGINS_CONVERTERPLUGINMODULE_H_
#define KERNEL_COMMON_SRC_SDKPLUGINS_CONVERTERPLUGINMODULE_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Module.h"

typedef void (*vcv_DcrCallback)(void* hostA, const epi_CommonDCR& carrierA);
typedef float (*vcv_CueCallback)(void* hostA, int32* idA, ebs_ByteArr* bodyA);

// The module through which the SDK's caller extracts templates: in() hands
// the carrier (optionally after an image transform of the image, chroma
// image and graph) to the host's carrier callback; each out() asks the
// template callback for the next template's id and body, lays out an
// exported template and puts it under epi_MAIN_VISUAL_CUE with its
// confidence under epi_CONFIDENCE. Only the fetch of the last pending
// carrier starts from that carrier's objects. The host attaches itself with
// init; the attachment and the working state are neither stored nor copied.
//
// Every output carrier has an entry set of its own, and the carrier handed
// to the host one of its own: neither changes the caller's carrier.
//
// Stored form 1.00 after the module header: a keyed block with "image trafo
// ref" and "compact header".
class vcv_ConverterPluginModule
    : public ebs_Stored<vcv_ConverterPluginModule,
                        vcv_CONVERTER_PLUGIN_MODULE_ID, epi_Module> {
 public:
  ebs_ObjectRef imageTrafoRefE;
  bool compactHeaderE = false;

  vcv_ConverterPluginModule() {}
  vcv_ConverterPluginModule(const vcv_ConverterPluginModule& moduleA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(moduleA);
  }
  explicit vcv_ConverterPluginModule(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vcv_ConverterPluginModule() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // The module part, a clone of the transform, the flag, the host and its
  // callbacks; not the pending count nor the output carrier.
  virtual vcv_ConverterPluginModule& operator=(
      const vcv_ConverterPluginModule& moduleA);

  void init(void* hostA, vcv_DcrCallback dcrA, vcv_CueCallback cueA);
  void inProcess() const override;
  void outProcess() const override;
  epi_CommonDCR& outDCR() const override { return outputE; }
  int32 pending() const { return pendingE; }

  // The words' check word, and a template laid out with this module's
  // header setting.
  static int32 checksumOffset(const ebs_IntArr& arrA) {
    return vcv_checksumOffset(arrA);
  }
  vcv_SdkCue createCue(int32 idA, const ebs_ByteArr& dataA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void* hostE = nullptr;
  vcv_DcrCallback dcrCallbackE = nullptr;
  vcv_CueCallback cueCallbackE = nullptr;
  mutable int32 pendingE = 0;
  mutable epi_CommonDCR outputE;
};

#endif  // KERNEL_COMMON_SRC_SDKPLUGINS_CONVERTERPLUGINMODULE_H_
