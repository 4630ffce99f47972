#ifndef KERNEL_COMMON_SRC_TOOLKIT_MODULE_H_
#define KERNEL_COMMON_SRC_TOOLKIT_MODULE_H_

#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Toolkit/DCR.h"
#include "Kernel/common/src/Toolkit/Error.h"

class ebs_Object;
class ebs_ObjectRef;
class epi_Module;

// The toolkit's processing-module handle: carriers go in through in() and
// come back through out(); text commands go to the module in use. The base
// holds no module: its in() and out() refuse, and module() is the
// implementation's. Failures throw vtk_Error beginning with the operation's
// signature; the "module is not loaded" refusal of module() reaches the
// caller of in, out, execute and canExecute unchanged.
class vtk_Module {
 public:
  virtual ~vtk_Module() {}
  virtual epi_Module& module() = 0;
  virtual const epi_Module& module() const = 0;
  virtual void in(const vtk_DCR& dcrA) const;
  virtual vtk_DCR out() const;

  // The module's answer (its result pointer) to the command.
  void* execute(const char* nameA, const void* argPtrA);
  bool canExecute(const char* nameA) const;
};

// The handle over a kernel module read from a model file (the name looked
// up along QVM_PATH) or a memory block. A plug-in module the caller owns may
// stand in for the loaded one (setPlugin). Copies clone the loaded module
// and never carry a plug-in.
class vtk_GeneralModule : public vtk_Module {
 public:
  vtk_GeneralModule();
  // An empty handle assigned from moduleA.
  vtk_GeneralModule(const vtk_GeneralModule& moduleA);
  ~vtk_GeneralModule() override;

  // The module in use; none throws "module is not loaded".
  epi_Module& module() override;
  const epi_Module& module() const override;
  void in(const vtk_DCR& dcrA) const override;
  vtk_DCR out() const override;
  // Clones the other's loaded module (or empties this one), which becomes
  // the module in use.
  virtual vtk_GeneralModule& operator=(const vtk_GeneralModule& moduleA);

  // The module read becomes loaded and in use. An object that is no module,
  // or a failed read, leaves nothing loaded and no module in use.
  void read(const char* fileA);
  void read(const void* bufferPtrA, uint32 bufferSizeA);
  // A module of the caller's (not owned) comes into use; null returns to
  // the loaded module, or none. Any other object is refused and changes
  // nothing.
  void setPlugin(ebs_Object* pluginPtrA);

 private:
  template <class Load>
  void load(Load loadA);

  ebs_ObjectRef* loadedE;
  epi_Module* inUseE;
};

#endif  // KERNEL_COMMON_SRC_TOOLKIT_MODULE_H_
