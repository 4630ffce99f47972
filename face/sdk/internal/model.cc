/*
 * Implements the model handle as an owned kernel reference that holds a model or nothing. Queries
 * that make sense on an empty handle go through Held and answer for null, while those that need a
 * model go through NonEmpty, which ends the process. Kernel work that can fail runs inside
 * SdkGuard, and reads check the class of the object after loading it.
 */
#include "face/sdk/internal/model.h"

#include <climits>
#include <string>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/SdkPlugins/Model.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Toolkit/ModelInputs.h"
#include "face/sdk/internal/object_load.h"
#include "face/sdk/internal/sdk.h"

namespace brambeth_vision_face_sdk {

namespace {

// Saturates instead of wrapping: 3000000000 bytes come back as 2147483647, not as a negative
// number.
int ClampInt(int64 value) {
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// A buffer for the caller of exactly `size` bytes.
void* Allocate(int64 size) {
  // A size beyond an int skips MemAlloc and falls into the same fatal path as a failed allocation.
  // For zero bytes a null pointer is accepted.
  void* buffer = size > INT_MAX ? nullptr : MemAlloc(static_cast<int>(size));
  if (buffer == nullptr && size > 0) {
    SdkFatal("cannot allocate " + std::to_string(size) + " bytes");
  }
  return buffer;
}

}  // namespace

Model::Model() : ref_(new ebs_ObjectRef()) {}

Model::~Model() { delete ref_; }

void Model::CopyFrom(const Model& other) {
  // Copying a handle onto itself changes nothing, so it returns before the reference is touched.
  if (this == &other) return;
  SdkGuard([&] { *ref_ = *other.ref_; });
}

vcv_Model* Model::Held() const { return vtk_model::asModel(ref_->get()); }

vcv_Model& Model::NonEmpty() const {
  vcv_Model* held = Held();
  if (held == nullptr) SdkFatal("model is empty\n");
  return *held;
}

int Model::Size() const {
  const vcv_Model* held = Held();
  return held == nullptr ? 0 : held->size();
}

const char* Model::Key(int index) const {
  const vcv_Model& held = NonEmpty();
  // Valid indexes run from 0 to the size minus 1, so a held model without entries rejects every
  // index.
  if (index < 0 || index >= held.size()) SdkFatal("index is out of range\n");
  return vtk_model::text(held.key(index));
}

bool Model::Contains(const char* key) const {
  const vcv_Model* held = Held();
  return held != nullptr && held->contains(ebs_String(key));
}

void Model::Remove(const char* key) {
  vcv_Model* held = Held();
  if (held == nullptr) return;
  SdkGuard([&] { held->removeByKey(ebs_String(key)); });
}

void Model::RemoveAll() { ref_->free(); }

int Model::GetTemplate(const char* key, void* buffer, int size) const {
  const vcv_Model& held = NonEmpty();
  return SdkGuard([&] {
    const evc_Cue& cue = held.cueByKey(ebs_String(key));
    // The size is compared before the export, so a buffer that is too small is not written at all.
    if (size < vtk_model::templateBytes(cue)) SdkFatal("buffer is too small\n");
    return ClampInt(vtk_model::exportTemplate(cue, buffer, size));
  });
}

int Model::GetTemplate(const char* key, unsigned int** buffer) const {
  const vcv_Model& held = NonEmpty();
  return SdkGuard([&] {
    const evc_Cue& cue = held.cueByKey(ebs_String(key));
    const int64 bytes = vtk_model::templateBytes(cue);
    if (buffer != nullptr) {
      void* made = Allocate(bytes);
      // SdkGuard sees the exception only after it leaves this lambda, so the buffer has to be
      // released here before rethrowing. The caller's pointer is set only once the export has
      // succeeded.
      try {
        vtk_model::exportTemplate(cue, made, bytes);
      } catch (...) {
        MemFree(made);
        throw;
      }
      *buffer = static_cast<unsigned int*>(made);
    }
    return ClampInt(bytes);
  });
}

void Model::ReplaceTemplate(const char* key, const void* new_template) {
  vcv_Model& held = NonEmpty();
  const ebs_String kernel_key(key);
  // Checked ahead of the replacement so that the message can name the key, and so that this call
  // never adds an entry.
  if (!held.contains(kernel_key)) {
    SdkFatal(std::string("key ") + vtk_model::text(kernel_key) +
             " not found in model");
  }
  // The model stores its own checked copy; the caller's words are only read
  // during the call.
  SdkGuard([&] { held.replace(kernel_key, vcv_SdkCue(new_template, false)); });
}

void Model::Write(const char* file) const {
  SdkGuard([&] { ref_->write(file, esm_IO_BINARY); });
}

int Model::Write(unsigned char* buffer, int size) const {
  return SdkGuard(
      [&] { return ClampInt(vtk_model::write(*ref_, buffer, size)); });
}

int Model::Write(unsigned char** buffer) const {
  return SdkGuard([&] {
    // The stream is written once and kept, so the size returned and the bytes copied come from the
    // same writing, and a null buffer still gets the size.
    const vtk_model::Written written(*ref_);
    if (buffer != nullptr) {
      void* made = Allocate(written.size());
      written.copyTo(made);
      *buffer = static_cast<unsigned char*>(made);
    }
    return ClampInt(written.size());
  });
}

void Model::Read(const char* file) {
  internal::LoadObjectAsNamed(file, ref_);
  // The check looks at what the load left in ref_, so the model held before the call is not kept
  // for comparison or return.
  internal::RequireLoadedClass(*ref_, vcv_MODEL_ID);
}

void Model::Read(const void* buffer, int size) {
  internal::LoadObjectSized(buffer, size, ref_);
  internal::RequireLoadedClass(*ref_, vcv_MODEL_ID);
}

}  // namespace brambeth_vision_face_sdk
