#ifndef KERNEL_COMMON_SRC_BASIC_CLASSID_H_
#define KERNEL_COMMON_SRC_BASIC_CLASSID_H_

#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

class ebs_Object;
class ebs_LibId;
class ebs_BranchId;

// Creator of a library: a new default instance (count 1) of the class, or
// ert_Error.
typedef ebs_Object* (*ebs_CreateFPtr)(uint32 classIdA);

// The registry entry of one kernel class: its run-time type, its stored type
// tag and the handle through which a default instance is made.
//
// Id layout: branch << 22 | library << 12 | class index. Entries are static
// rows of one class table per library; registration (ebs_LibId::init) links
// each row to its library and to its parent entry.
class ebs_ClassId {
 public:
  uint32 idE;
  const char* nameE;
  const char* parentNameE;
  // Filled at registration.
  mutable const ebs_ClassId* parentE;
  mutable const ebs_LibId* libE;

  ebs_ClassId();
  ebs_ClassId(uint32 idA, const char* nameA, const char* parentNameA);
  ebs_ClassId(const ebs_ClassId& classIdA) = default;
  ebs_ClassId& operator=(const ebs_ClassId& classIdA) = default;
  ~ebs_ClassId() {}

  void rawInit();
  // Id 0, "ebs_NoClass", nothing else.
  void setToNoClass();

  uint32 id() const { return idE; }
  const char* name() const { return nameE; }
  bool operator==(const char* nameA) const;

  // Whether this class is the given one or derives from it.
  bool is(const ebs_ClassId& classIdA) const { return is(classIdA.idE); }
  bool is(uint32 idA) const;
  bool is(const char* nameA) const;

  // Becomes a copy of the registered entry.
  ebs_ClassId& create(uint32 idA);
  ebs_ClassId& create(const char* nameA);
  // A new default instance of the class (count 1); ert_Error for an entry
  // of no registered library.
  ebs_Object* create() const;

  // Text: the name and a blank. Binary: 0, the stream kind, the uint32 id.
  esm_OutStream& write(esm_OutStream& outA) const;
  // Unknown and invalid ids are parse errors of the stream.
  esm_InStream& read(esm_InStream& inA);
  // The next class id without consuming it; no-class when none is
  // registered there.
  esm_InStream& peek(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);

  // Registration into libIdPtrA; called by ebs_LibId::init only.
  const ebs_ClassId& init(const ebs_LibId* libIdPtrA) const;
};

#endif  // KERNEL_COMMON_SRC_BASIC_CLASSID_H_
