/*
 * Runs the manager operations on the kernel manager held in ref_. A typical call resolves the
 * manager through Loaded(), then checks its model arguments, and only then enters SdkGuard for the
 * kernel call. Source models are read through Held() and give 0 or false when empty, while the
 * targets of Accept and Reject go through Target(), which fills an empty handle first. The load
 * methods put the object into ref_ before its class is checked.
 */
#include "face/sdk/internal/model_manager.h"

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/SdkPlugins/Model.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/SdkPlugins/SdkCueRelator.h"
#include "Kernel/common/src/Toolkit/ModelInputs.h"
#include "base/logging.h"
#include "face/sdk/internal/model.h"
#include "face/sdk/internal/object_load.h"
#include "face/sdk/internal/relator.h"
#include "face/sdk/internal/sdk.h"

namespace brambeth_vision_face_sdk {

namespace {

// The kernel model of a target, created first when it is empty (a target
// handle holds a model or nothing).
vcv_Model& Target(const vcv_ModelManager& manager, ebs_ObjectRef& ref) {
  // Callers run this inside their SdkGuard lambda, so an error while the model is being created is
  // handled like one from the operation itself.
  vcv_Model* model = vtk_model::prepareTarget(manager, ref);
  CHECK(model != nullptr);
  return *model;
}

}  // namespace

ModelManager::ModelManager() : ref_(new ebs_ObjectRef()) {}

// The handle cannot be copied, so no second handle deletes the same holder.
ModelManager::~ModelManager() { delete ref_; }

void ModelManager::CopyFrom(const ModelManager& other) {
  if (this == &other) return;
  // Loaded() is not asked here: a source without a manager is allowed and leaves this handle
  // without one.
  SdkGuard([&] { *ref_ = *other.ref_; });
}

void ModelManager::Load(const char* file) {
  internal::LoadObjectAsNamed(file, ref_);
  internal::RequireLoadedClass(*ref_, vcv_MODEL_MANAGER_ID);
}

void ModelManager::Load(const void* buffer, unsigned int size) {
  // Widening to int64 keeps large sizes positive: 3000000000 would turn negative in a 32-bit int.
  internal::LoadObjectSized(buffer, static_cast<int64>(size), ref_);
  internal::RequireLoadedClass(*ref_, vcv_MODEL_MANAGER_ID);
}

// The const of the handle does not reach the manager behind ref_, so setters and queries share
// this accessor. The const methods bind the result to a const reference to keep from changing it.
vcv_ModelManager& ModelManager::Loaded() const {
  vcv_ModelManager* held = vtk_model::asManager(ref_->get());
  if (held == nullptr) SdkFatal("model manager was not loaded\n");
  return *held;
}

void ModelManager::SetRelator(const Relator& relator) {
  vcv_ModelManager& held = Loaded();
  const evc_Relator* current = internal::CurrentRelator(relator);
  if (current == nullptr) SdkFatal("relator was not loaded\n");
  // The wrapped relator is a temporary that ends with this statement, which is enough because the
  // manager keeps its own copy.
  SdkGuard([&] { held.setRelator(vcv_SdkCueRelator(*current)); });
}

void ModelManager::SetMaxModelSize(int size) {
  vcv_ModelManager& held = Loaded();
  SdkGuard([&] { held.setMaxModelSize(size); });
}

int ModelManager::GetMaxModelSize() const {
  const vcv_ModelManager& held = Loaded();
  return SdkGuard([&] { return held.getMaxModelSize(); });
}

float ModelManager::Compare(const void* template_ptr,
                            const Model& model) const {
  const vcv_ModelManager& held = Loaded();
  const vcv_Model* kernel_model = model.Held();
  // This returns before the template is wrapped in a cue, so with an empty model the template is
  // not looked at.
  if (kernel_model == nullptr) return 0.0f;
  return SdkGuard([&] {
    return held.compare(vcv_SdkCue(template_ptr, false), *kernel_model);
  });
}

float ModelManager::Compare(const Model& model1, const Model& model2) const {
  const vcv_ModelManager& held = Loaded();
  const vcv_Model* first = model1.Held();
  if (first == nullptr) return 0.0f;
  const vcv_Model* second = model2.Held();
  if (second == nullptr) return 0.0f;
  return SdkGuard([&] { return held.compare(*first, *second); });
}

bool ModelManager::Accept(const char* key, const void* template_ptr,
                          Model* model) const {
  const vcv_ModelManager& held = Loaded();
  CHECK(model != nullptr);
  return SdkGuard([&] {
    // C++ leaves the order of these arguments open, so the target may be created before or after
    // the template is wrapped.
    return held.accept(ebs_String(key), vcv_SdkCue(template_ptr, false),
                       Target(held, *model->ref_));
  });
}

const char* ModelManager::Accept(const void* template_ptr,
                                 Model* model) const {
  const vcv_ModelManager& held = Loaded();
  CHECK(model != nullptr);
  return SdkGuard([&] {
    return vtk_model::acceptNewKey(held, template_ptr,
                                   Target(held, *model->ref_));
  });
}

bool ModelManager::Accept(const Model& in_model, Model* out_model) const {
  const vcv_ModelManager& held = Loaded();
  CHECK(out_model != nullptr);
  const vcv_Model* in = in_model.Held();
  // Testing the source before Target() matters when both arguments are the same empty model: the
  // call returns false and creates nothing.
  if (in == nullptr) return false;
  return SdkGuard([&] { return held.accept(*in, Target(held, *out_model->ref_)); });
}

bool ModelManager::Reject(const void* template_ptr, Model* model) const {
  const vcv_ModelManager& held = Loaded();
  CHECK(model != nullptr);
  return SdkGuard([&] {
    return held.reject(vcv_SdkCue(template_ptr, false),
                       Target(held, *model->ref_));
  });
}

bool ModelManager::Reject(const Model& in_model, Model* out_model) const {
  const vcv_ModelManager& held = Loaded();
  CHECK(out_model != nullptr);
  const vcv_Model* in = in_model.Held();
  if (in == nullptr) return false;
  return SdkGuard([&] { return held.reject(*in, Target(held, *out_model->ref_)); });
}

bool ModelManager::Shrink(int size, Model* model) const {
  const vcv_ModelManager& held = Loaded();
  CHECK(model != nullptr);
  vcv_Model* kernel_model = model->Held();
  // Held() is used instead of Target() because an empty model has nothing to remove. The size is
  // not looked at then, so -1 gives false here but ends the process for a filled model.
  if (kernel_model == nullptr) return false;
  return SdkGuard([&] { return held.shrink(size, *kernel_model); });
}

}  // namespace brambeth_vision_face_sdk
