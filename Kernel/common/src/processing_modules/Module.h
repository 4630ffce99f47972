#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_MODULE_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_MODULE_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Graphics/Graphics.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Types.h"

// Base of every processing module. A caller hands a carrier in with in(),
// which assigns it to the module's own carrier (sharing its entries) and runs
// inProcess() unless the module takes ready carriers only and this one is
// not; out() runs outProcess() and hands out a carrier sharing the own
// carrier's entries, whose ready flag it then clears, so each processed input
// gives one ready output. Modules are steered by text commands and reach
// named objects of the module lists around them through sharePtr.
//
// The working state (the own carrier above all) is mutable: in, out and
// the processing steps are const.
//
// Stored form after the class id: text "\n", "epi_Module version =    2.01 ",
// "module id =             <id>" and "process approved only = <bool>", one
// line each; binary the int32 201, the int32 id and the flag byte. A derived
// class writes its own fields after it.
class epi_Module : public ebs_Object {
 public:
  static const int32 kVersion = 201;

  int32 moduleIdE;
  // in() runs inProcess() only for ready carriers.
  bool processApprovedOnlyE;
  mutable epi_CommonDCR dcrE;
  egr_GraphicsPtr graphicsPtrE;

  epi_Module();
  // Default-made, then assigned through the typed assignment.
  epi_Module(const epi_Module& moduleA);
  ~epi_Module() override {}

  // ---- ebs_Object
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;
  void free() override {}

  // ---- The module protocol, in slot order
  // The carrier out() hands out.
  virtual epi_CommonDCR& outDCR() const { return dcrE; }
  virtual void inProcess() const {}
  virtual void outProcess() const {}
  // Module id, flag and graphics output (shared); never the carrier nor the
  // parent. Derived modules route it to their converting assignment.
  virtual epi_Module& operator=(const epi_Module& moduleA);
  // An output is waiting: outDCR() is ready.
  virtual explicit operator bool() const { return outDCR().ready(); }
  virtual epi_DataFlowType dataFlowType() const { return epi_DATA_PROCESS; }
  virtual const egr_GraphicsPtr& graphicsPtr() const { return graphicsPtrE; }
  virtual ebs_ObjectPtr getParameter(const ebs_String& idStringA) const;
  virtual void graphicsPtr(const egr_GraphicsPtr& graphicsPtrA) {
    graphicsPtrE = graphicsPtrA;
  }
  virtual void setParameter(const ebs_String& idStringA, const ebs_Object&);
  virtual const epi_Module& in(const epi_CommonDCR& commonDCRA) const;
  virtual epi_CommonDCR out() const;
  virtual void reset() const {}
  // Commands this class does not know end here and throw.
  virtual ebs_ObjectPtr execute(const ebs_String& commandA,
                                const ebs_ObjectList& objectListA);
  virtual const void* execute(const ebs_String& commandA, const void* argPtrA);
  virtual bool executes(const ebs_String&) const { return false; }
  // The shared object of that name of the nearest enclosing list holding
  // it; empty when none does.
  virtual ebs_ObjectPtr sharePtr(const ebs_String& nameA) const;

  // The object behind sharePtr (not a copy); throws when there is none.
  const ebs_Object& share(const ebs_String& nameA) const;

  // The enclosing module list (not owned); set and cleared by the list.
  epi_Module* parent() const { return parentE; }
  void parent(epi_Module* parentA) { parentE = parentA; }

 protected:
  // The module header alone, after the class id.
  esm_OutStream& writeModuleHeader(esm_OutStream& outA) const;
  esm_InStream& readModuleHeader(esm_InStream& inA);

 private:
  epi_Module* parentE;
};

// Shared pointer to a module: creates modules by class id (modules only),
// shares modules held by object pointers and loads them from streams and
// files.
class epi_ModulePtr : public ert_TmplPtr<epi_Module> {
 public:
  epi_ModulePtr() {}
  epi_ModulePtr(epi_Module* moduleA) : ert_TmplPtr<epi_Module>(moduleA) {}
  epi_ModulePtr(const epi_ModulePtr& ptrA) : ert_TmplPtr<epi_Module>(ptrA) {}
  ~epi_ModulePtr() override {}
  epi_ModulePtr& operator=(const epi_ModulePtr& ptrA) {
    ert_TmplPtr<epi_Module>::operator=(ptrA);
    return *this;
  }

  // A new default module of the class; other classes throw and change
  // nothing.
  epi_ModulePtr& create(const ebs_ClassId& classIdA);
  // Empty gives empty; a module is shared; anything else throws and keeps
  // what was held.
  epi_ModulePtr& operator=(const ebs_ObjectPtr& objectPtrA);
  // As above with the referenced object, loaded from its file when needed.
  epi_ModulePtr& operator=(const ebs_ObjectFRPtr& objectFRPtrA);
  // One object (inline or a file reference), which must be a module.
  esm_InStream& load(esm_InStream& inA);
  // The file as named (no search path), its kind detected.
  void load(const char* fileNameA);

  // Binary: a presence byte, then the module; text: the module or nothing.
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
};

// Assigns the module's out() to the carrier (sharing its entries).
epi_CommonDCR& operator>>(const epi_Module& moduleA, epi_CommonDCR& carrierA);

// The module of index nA (from 0) among the modules of class classIdA (or
// derived) in the tree under moduleA, depth first, members in list order; a
// matching module is not searched inside. countA counts the matches passed.
// Empty when the tree holds nA or fewer.
epi_ModulePtr epi_recSearchModulePtr(const epi_Module& moduleA,
                                     const ebs_ClassId& classIdA, int32 nA,
                                     int32& countA);
epi_ModulePtr epi_recSearchModulePtr(const epi_Module& moduleA,
                                     const ebs_ClassId& classIdA, int32 nA);

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_MODULE_H_
