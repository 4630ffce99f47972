#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_MODULELIST_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_MODULELIST_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Runtime/TmplList.h"
#include "Kernel/common/src/processing_modules/Module.h"
#include "Kernel/common/src/processing_modules/SharedItemManager.h"

// A module made of modules, in one of four modes: sequential (each member
// on the previous member's result), highest confidence (each member on its
// own copy of the input, the best result kept, the later one on a tie),
// first approval (as the former, stopping at the first ready result) and a
// memory-efficient highest confidence (copies of the members are tried, a
// copy of the best one, the earlier on a tie, then runs on the input).
//
// The list's data flow follows its members: a source first makes it a
// source, else a sink last a sink, else a processing step. It forwards a
// command to the one member accepting it and lends its shared items to
// every module inside it. Members are the list's own: adding copies a
// module, and a member's parent pointer names the list exactly while it is
// a member.
class epi_ModuleList : public epi_Module,
                       private ert_TmplList<epi_ModulePtr> {
 public:
  typedef ert_TmplList<epi_ModulePtr> List;
  static const int32 kListVersion = 201;

  epi_ModuleListMode modeE;
  epi_SharedItemManager sharedItemManagerE;

  epi_ModuleList();
  epi_ModuleList(const epi_ModuleList& listA);
  explicit epi_ModuleList(const ebs_ObjectFList& fileListA);
  explicit epi_ModuleList(const ebs_Object& objectA);
  // Members that live on elsewhere no longer name the list.
  ~epi_ModuleList() override;

  // ---- Assignment
  // Deep copies of the members, mode, module base and shared items.
  epi_ModuleList& operator=(const epi_ModuleList& listA);
  // The modules of a file list (or an object list), in order, each loaded
  // and copied; mode 1, process every carrier. Id, graphics and shared
  // items stay.
  epi_ModuleList& operator=(const ebs_ObjectFList& fileListA);
  epi_ModuleList& operator=(const ebs_ObjectList& listA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }

  // ---- ebs_Object
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using epi_Module::read;
  using epi_Module::write;
  void collectivate() override;
  // Releases the members; everything else stays.
  void free() override;
  void freeTempData() override;

  // ---- Members
  int32 size() const { return List::size(); }
  // A deep copy of moduleA placed at the end or before position indexA.
  epi_Module& add(const epi_Module& moduleA);
  epi_Module& insert(int32 indexA, const epi_Module& moduleA);
  // A new default module of the class (modules only).
  epi_Module& insert(int32 indexA, const ebs_ClassId& classIdA);
  // An index outside the list changes nothing.
  void remove(int32 indexA);
  epi_Module& module(int32 indexA);
  const epi_Module& module(int32 indexA) const;
  // The pointer holding member indexA.
  const epi_ModulePtr& modulePtr(int32 indexA) const;
  ebs_ClassId pid(int32 indexA) const { return module(indexA).pid(); }
  // The position of the nA-th member of the class (or derived); size()
  // when there is none.
  int32 index(const ebs_ClassId& classIdA, int32 nA) const;
  void setParentPtrs();
  void setDataFlowType();

  // ---- The module protocol
  void inProcess() const override;
  void outProcess() const override;
  explicit operator bool() const override;
  epi_DataFlowType dataFlowType() const override { return dataFlowTypeE; }
  using epi_Module::graphicsPtr;
  void graphicsPtr(const egr_GraphicsPtr& graphicsPtrA) override;
  void reset() const override;
  ebs_ObjectPtr execute(const ebs_String& commandA,
                        const ebs_ObjectList& objectListA) override;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;
  // The list's own item of that name first, then the enclosing lists'.
  ebs_ObjectPtr sharePtr(const ebs_String& nameA) const override;

 private:
  epi_Module& member(int32 indexA) const { return *List::operator[](indexA); }
  epi_Module& append(int32 indexA, const epi_ModulePtr& moduleA);
  // The one member accepting the command, null for none; two throw.
  epi_Module* commandTaker(const ebs_String& commandA,
                           const char* signatureA) const;
  // The modules among a collection's elements, in order, as file lists
  // convert.
  void assignModules(const ebs_ObjectCollection& collectionA);
  // Runs the members on copies of the carrier and keeps the best result.
  void selectBest(bool firstApprovalA) const;
  void selectBestMemoryEfficient() const;
  esm_InStream& readList(esm_InStream& inA);

  epi_DataFlowType dataFlowTypeE;
};

// Shared pointer to a module list, loaded from streams and files.
class epi_ModuleListPtr : public ert_TmplPtr<epi_ModuleList> {
 public:
  // A new list read from the stream.
  esm_InStream& load(esm_InStream& inA);
  // The file as named (no search path), its kind detected.
  void load(const char* fileNameA);
};

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_MODULELIST_H_
