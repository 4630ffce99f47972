#ifndef KERNEL_COMMON_SRC_GEOMETRY_OBJECTPTR_H_
#define KERNEL_COMMON_SRC_GEOMETRY_OBJECTPTR_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Geometry/Object.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"

// Shared pointers to the module's objects: to an object of class T (row IdA)
// or of a class derived from it. They share, never copy. The pointers to the
// abstract bases (AnyClassA) load whatever class the stream names, the
// cluster pointers always a cluster of their own class. A loaded object is
// held only once it has been read whole.
template <class T, uint32 IdA, bool AnyClassA>
class ege_PtrT : public ert_TmplPtr<T> {
 public:
  ege_PtrT() {}
  // A null pointer empties this one; an object of another class throws
  // ert_Error and this pointer keeps what it held.
  ege_PtrT& operator=(const ebs_ObjectPtr& objectPtrA);
  // A new default object of the class (which must be T or derived).
  ege_PtrT& create(const ebs_ClassId& classIdA);
  ege_PtrT& load(esm_InStream& inA);
  // Opens the file (kind recognised from its bytes) and loads from it.
  ege_PtrT& load(const char* fileA);
};

typedef ege_PtrT<ege_Object2D, ege_OBJECT2D_ID, true> ege_Object2DPtr;
typedef ege_PtrT<ege_Object3D, ege_OBJECT3D_ID, true> ege_Object3DPtr;
typedef ege_PtrT<ege_Cluster2D, ege_CLUSTER2D_ID, false> ege_Cluster2DPtr;
typedef ege_PtrT<ege_Cluster3D, ege_CLUSTER3D_ID, false> ege_Cluster3DPtr;

#endif  // KERNEL_COMMON_SRC_GEOMETRY_OBJECTPTR_H_
