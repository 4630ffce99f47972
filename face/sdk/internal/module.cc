/*
 * Passes carriers and text commands to a kernel module. Two pointers carry the state: loaded_ owns
 * the module that was read, and in_use_ points either at that module or at a plug-in of the
 * caller's. Calls to the module go through InUse(), so a plug-in takes over without the methods
 * knowing. The parameter setters share Send, which asks whether a command is known before running
 * it.
 */
#include "face/sdk/internal/module.h"

#include <string>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Module.h"
#include "face/sdk/internal/data_carrier.h"
#include "face/sdk/internal/object_load.h"
#include "face/sdk/internal/sdk.h"

namespace brambeth_vision_face_sdk {
namespace {

const char kNoModule[] = "No module loaded! Call 'Load' once.";

// Null gives null, so an empty holder simply means that no module is in use.
epi_Module* AsModule(ebs_Object* object) {
  return object != nullptr && object->is(epi_MODULE_ID)
             ? dynamic_cast<epi_Module*>(object)
             : nullptr;
}

DataCarrier& Require(DataCarrier* carrier, const char* caller) {
  if (carrier == nullptr) SdkFatal(std::string(caller) + ": carrier == nullptr");
  return *carrier;
}

}  // namespace

Module::Module() : loaded_(new ebs_ObjectRef()), in_use_(nullptr) {}

Module::~Module() { delete loaded_; }

void Module::Load(const char* file) {
  // Cleared first because it may point at the object that the load replaces. A plug-in in use is
  // dropped the same way.
  in_use_ = nullptr;
  internal::LoadObject(file, loaded_);
  in_use_ = dynamic_cast<epi_Module*>(
      &internal::RequireLoadedClass(*loaded_, epi_MODULE_ID));
}

void Module::Load(const void* buffer, unsigned size) {
  in_use_ = nullptr;
  internal::LoadObject(buffer, size, loaded_);
  in_use_ = dynamic_cast<epi_Module*>(
      &internal::RequireLoadedClass(*loaded_, epi_MODULE_ID));
}

epi_Module& Module::InUse() const {
  if (in_use_ == nullptr) SdkFatal(kNoModule);
  return *in_use_;
}

void Module::Process(DataCarrier* carrier) const {
  // The module is checked before the carrier, so with both missing the message about the module
  // appears.
  const epi_Module& module = InUse();
  DataCarrier& c = Require(carrier, "Module::Process");
  SdkGuard([&] { module.in(c.dcr()); });
}

bool Module::Retrieve(DataCarrier* carrier) const {
  const epi_Module& module = InUse();
  DataCarrier& c = Require(carrier, "Module::Retrieve");
  return SdkGuard([&] {
    // The assignment replaces what the carrier held, and the flag is then read from the new
    // content.
    c.dcr() = module.out();
    return c.dcr().ready();
  });
}

void* Module::Execute(const char* name, const void* arg) {
  epi_Module& module = InUse();
  return SdkGuard([&] {
    // The kernel returns a pointer to const, while this interface hands out a plain one.
    return const_cast<void*>(module.execute(ebs_String(name), arg));
  });
}

bool Module::CanExecute(const char* name) const {
  const epi_Module& module = InUse();
  return SdkGuard([&] { return module.executes(ebs_String(name)); });
}

bool Module::Send(const char* command, const void* arg) {
  epi_Module& module = InUse();
  return SdkGuard([&] {
    const ebs_String text(command);
    // Execute skips this question and passes any name straight to the module.
    if (!module.executes(text)) return false;
    module.execute(text, arg);
    return true;
  });
}

bool Module::SetDistanceRange(float min, float max) {
  // The array lives only for this call, so the module must read both values before it returns. The
  // single-value setters pass the address of their parameter under the same rule.
  const float range[2] = {min, max};
  return Send("set range", range);
}

bool Module::SetRollAngleRange(float angle) { return Send("set roll", &angle); }

bool Module::SetSensitivity(float value) {
  return Send("set sensitivity", &value);
}

bool Module::SetMaxObjects(float count) {
  return Send("set max objects", &count);
}

bool Module::SetQuality(float value) { return Send("set quality", &value); }

bool Module::SetSmoothness(float value) {
  return Send("set smoothness", &value);
}

bool Module::SetPreTemplateMode(const char* mode) {
  return Send("set pretemplate mode", mode);
}

void Module::SetPlugin(ebs_Object* plugin) {
  if (plugin == nullptr) {
    // A loaded module survives the use of a plug-in, so null can bring it back.
    in_use_ = AsModule(loaded_->get());
    return;
  }
  epi_Module* module = AsModule(plugin);
  if (module == nullptr) {
    SdkFatal(std::string("Object '") + plugin->pid().nameE +
             "' is not a valid plugin\n");
  }
  in_use_ = module;
}

void Module::CopyFrom(const Module& other) {
  // Without this test a self-copy would read from the very object that it replaces.
  if (&other == this) return;
  SdkGuard([&] {
    const ebs_Object* source = other.loaded_->get();
    in_use_ = nullptr;
    if (source == nullptr) {
      loaded_->free();
    } else {
      loaded_->copy(*source);
    }
  });
  // Taken from loaded_ again, so a plug-in that was in use on this handle is dropped too.
  in_use_ = AsModule(loaded_->get());
}

}  // namespace brambeth_vision_face_sdk
