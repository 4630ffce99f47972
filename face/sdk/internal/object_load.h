// Loading kernel objects into the SDK's handles: every load passes the
// initialisation gate, looks a relative file name up along QVM_PATH (the
// first root under which the file is readable; absolute names and names
// found under no root are used as given) or reads a memory buffer with the
// stream kind detected, and ends the process on a kernel error.

#ifndef FACE_SDK_INTERNAL_OBJECT_LOAD_H_
#define FACE_SDK_INTERNAL_OBJECT_LOAD_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Runtime/Types.h"

namespace brambeth_vision_face_sdk {
namespace internal {

// `ref` holds the object read (or nothing, for a stored null reference).
void LoadObject(const char* file, ebs_ObjectRef* ref);
void LoadObject(const void* buffer, unsigned size, ebs_ObjectRef* ref);
// The same with the file opened under the name exactly as given (no
// QVM_PATH lookup), and over a buffer whose size may be negative (read as
// an empty buffer): the loads of stored galleries and their managers.
void LoadObjectAsNamed(const char* file, ebs_ObjectRef* ref);
void LoadObjectSized(const void* buffer, int64 size, ebs_ObjectRef* ref);

// The object `ref` holds when it is of class `class_id` or derives from it;
// otherwise the process ends with "Incorrect object loaded: " and the class
// name of what was read (nothing after it when the stream held no object).
ebs_Object& RequireLoadedClass(const ebs_ObjectRef& ref, uint32 class_id);

}  // namespace internal
}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_OBJECT_LOAD_H_
