#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_GENERALMODULE_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_GENERALMODULE_H_

#include "Kernel/common/src/processing_modules/Module.h"

// A module wrapping another one, which does the work: the general module
// hands its carrier in and takes the wrapped module's result, forwards
// commands, and is stored as the module it wraps (nothing when empty), so a
// class-id reader gives back the wrapped class. It processes every carrier.
class epi_GeneralModule : public epi_Module {
 public:
  epi_ModulePtr moduleE;

  epi_GeneralModule() { processApprovedOnlyE = false; }
  epi_GeneralModule(const epi_GeneralModule& moduleA)
      : ert_RefCounter(), epi_Module() {
    processApprovedOnlyE = false;
    operator=(moduleA);
  }
  explicit epi_GeneralModule(const ebs_Object& objectA) {
    processApprovedOnlyE = false;
    operator=(objectA);
  }
  ~epi_GeneralModule() override {}

  // A deep copy of the other's wrapped module (empty when it has none); the
  // general module's own id, flag and graphics stay.
  epi_GeneralModule& operator=(const epi_GeneralModule& moduleA);
  // A general module as above; any other module is wrapped as a deep copy.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using epi_Module::read;
  using epi_Module::write;
  void free() override { moduleE.free(); }
  void freeTempData() override;
  void collectivate() override;

  void inProcess() const override;
  void outProcess() const override;
  ebs_ObjectPtr execute(const ebs_String& commandA,
                        const ebs_ObjectList& objectListA) override;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;
  virtual int32 versionNr() const { return 105; }
};

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_GENERALMODULE_H_
