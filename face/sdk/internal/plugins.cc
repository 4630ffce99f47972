/*
 * Ties the caller's plug-in classes to kernel objects that call back into them. Each constructor
 * creates the kernel object and registers `this` with free functions, which cast the user pointer
 * back and call the virtual methods. Loading changes the settings of that same object, so a
 * pointer obtained from Plug before a load stays good after it.
 */
#include "face/sdk/internal/plugins.h"

#include <typeinfo>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/SdkPlugins/ConverterPluginModule.h"
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Toolkit/Plugins.h"
#include "face/sdk/internal/data_carrier.h"
#include "face/sdk/internal/sdk.h"

namespace brambeth_vision_face_sdk {
namespace {

// Reads the kernel object's own fields (its class stays) from a file along
// QVM_PATH or from the caller's bytes.
void LoadSettings(ebs_Object& object, const char* file) {
  RequireSdkInitialized();
  SdkGuard([&] {
    object.read(ebs_composePath(file, "QVM_PATH", 4, nullptr).cStr());
  });
}

void LoadSettings(ebs_Object& object, const void* buffer, unsigned size) {
  RequireSdkInitialized();
  SdkGuard([&] {
    esm_InMemStream in(buffer, static_cast<int64>(size), esm_IO_DETECT);
    object.read(in);
  });
}

}  // namespace

// ---- Converter

ConverterPlugin::ConverterPlugin() : plugin_(new vcv_ConverterPluginModule()) {
  // `this` is stored as a void pointer to ConverterPlugin, and the callbacks must cast back to
  // exactly that type. They call pure virtual methods, so none may run before the derived
  // constructor has finished.
  plugin_->init(this, ConverterPluginDcrCallback, ConverterPluginCueCallback);
}

ConverterPlugin::~ConverterPlugin() { delete plugin_; }

void ConverterPlugin::Load(const char* file) { LoadSettings(*plugin_, file); }

void ConverterPlugin::Load(const void* buffer, unsigned size) {
  LoadSettings(*plugin_, buffer, size);
}

ebs_Object* ConverterPlugin::Plug() const { return plugin_; }

// The kernel's carrier is const but Extract takes a mutable one, so it is assigned to a temporary.
// The temporary ends with this call, so Extract must not keep the pointer.
void ConverterPluginDcrCallback(void* user, const epi_CommonDCR& carrier) {
  DataCarrier temporary;
  temporary.dcr() = carrier;
  static_cast<ConverterPlugin*>(user)->Extract(&temporary);
}

float ConverterPluginCueCallback(void* user, int32* id, ebs_ByteArr* body) {
  ConverterPlugin& plugin = *static_cast<ConverterPlugin*>(user);
  // The body has to be sized before FillTemplate gets its pointer and length. typeid on a
  // reference to a polymorphic object gives the caller's derived class, so a refused size, such as
  // -4, can be reported under that class's name.
  vtk_pluginTemplateBody(
      "float ConverterPluginCueCallback( void* user, int* id, ebs_ByteArr* "
      "body )",
      typeid(plugin), plugin.TemplateSize(), body);
  return plugin.FillTemplate(id, body->arrPtrE, body->size());
}

// ---- Relator

RelatorPlugin::RelatorPlugin() : plugin_(new vcv_RelatorPluginRelator()) {
  plugin_->init(this, RelatorPluginSimilarityCallback,
                RelatorPluginThreadSafeCallback);
}

RelatorPlugin::~RelatorPlugin() { delete plugin_; }

void RelatorPlugin::Load(const char* file) { LoadSettings(*plugin_, file); }

void RelatorPlugin::Load(const void* buffer, unsigned size) {
  LoadSettings(*plugin_, buffer, size);
}

ebs_Object* RelatorPlugin::Plug() const { return plugin_; }

// The body pointers go through without a copy, so an implementation that wants the bytes later has
// to copy them itself.
float RelatorPluginSimilarityCallback(void* user, int32 id, const uint8* body1,
                                      int32 size1, const uint8* body2,
                                      int32 size2) {
  return static_cast<RelatorPlugin*>(user)->Similarity(id, body1, size1, body2,
                                                       size2);
}

// Asks the plug-in on each call and stores nothing here, so a changed answer takes effect at the
// next query.
bool RelatorPluginThreadSafeCallback(void* user) {
  return static_cast<RelatorPlugin*>(user)->IsThreadSafe();
}

}  // namespace brambeth_vision_face_sdk
