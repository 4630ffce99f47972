/*
 * Reads kernel objects from files or memory into an ebs_ObjectRef and checks the class of what was
 * read. The loaders insist on an initialised SDK before they touch the input, then read inside
 * SdkGuard. They do not check the class themselves, so a caller that needs a certain one calls
 * RequireLoadedClass after the load.
 */
#include "face/sdk/internal/object_load.h"

#include <string>

#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "face/sdk/internal/sdk.h"

namespace brambeth_vision_face_sdk {
namespace internal {

void LoadObject(const char* file, ebs_ObjectRef* ref) {
  RequireSdkInitialized();
  SdkGuard([&] {
    const ebs_String path = ebs_composePath(file, "QVM_PATH", 4, nullptr);
    ref->read(path.cStr());
  });
}

void LoadObject(const void* buffer, unsigned size, ebs_ObjectRef* ref) {
  LoadObjectSized(buffer, static_cast<int64>(size), ref);
}

void LoadObjectAsNamed(const char* file, ebs_ObjectRef* ref) {
  RequireSdkInitialized();
  SdkGuard([&] { ref->read(file); });
}

void LoadObjectSized(const void* buffer, int64 size, ebs_ObjectRef* ref) {
  RequireSdkInitialized();
  SdkGuard([&] {
    esm_InMemStream in(buffer, size, esm_IO_DETECT);
    ref->read(in);
  });
}

// The null test comes first because a stored null reference leaves `ref` empty. The result refers
// to the object `ref` holds, so it must not be used after `ref` is reloaded or freed.
ebs_Object& RequireLoadedClass(const ebs_ObjectRef& ref, uint32 class_id) {
  ebs_Object* object = ref.get();
  if (object == nullptr || !object->is(class_id)) {
    SdkFatal(std::string("Incorrect object loaded: ") +
             (object != nullptr ? object->pid().nameE : ""));
  }
  return *object;
}

}  // namespace internal
}  // namespace brambeth_vision_face_sdk
