/*
 * Lets C++ plug-in classes act as kernel objects. Each wrapper creates and owns a kernel object
 * and registers itself as the user pointer along with free callback functions. When the kernel
 * calls back, the function casts that pointer to the wrapper and calls its method, such as
 * extract() or similarity(). The user pointer must always name the wrapper that owns the kernel
 * object, so copying has to register it again.
 */
#include "Kernel/common/src/Toolkit/Plugins.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/SdkPlugins/ConverterPluginModule.h"
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Toolkit/Guard.h"
#include "Kernel/common/src/Toolkit/Init.h"

namespace {

const char kPluginCueCallback[] =
    "float vtk_converterPluginCueCallback( void* userA, int32* idA, "
    "ebs_ByteArr* bodyA )";

// The class's name as written in the source.
std::string pluginClassName(const std::type_info& typeA) {
  // Status 0 means the name was demangled; otherwise the raw type name is used. The buffer comes
  // from malloc, hence free() instead of delete, and free() accepts null.
  int status = 0;
  char* name = abi::__cxa_demangle(typeA.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name != nullptr ? name : typeA.name();
  std::free(name);
  return out;
}

// Reads a kernel object's settings from a file along QVM_PATH or from the
// caller's bytes, with the toolkit's texts for the given plug-in class.
void readPluginFile(ebs_Object& objectA, const char* formatA, const char* fileA) {
  // The path lookup runs inside the guard as well, so its errors also carry the file name as the
  // caller gave it.
  vtk_guard(fileA, formatA, [&] {
    objectA.read(ebs_composePath(fileA, "QVM_PATH", 4, nullptr).cStr());
  });
}

void readPluginBuffer(ebs_Object& objectA, const char* signatureA,
                const void* bufferPtrA, uint32 bufferSizeA) {
  vtk_guard(signatureA, "Error in %s:\nReading memory buffer\n%s", [&] {
    esm_InMemStream in(bufferPtrA, static_cast<int64>(bufferSizeA),
                       esm_IO_DETECT);
    objectA.read(in);
  });
}

}  // namespace

void vtk_pluginTemplateBody(const char* signatureA,
                            const std::type_info& pluginClassA, int sizeA,
                            ebs_ByteArr* bodyA) {
  // Refused before bodyA is touched. A size of -1 throws, 0 gives an empty body, and 16 gives 16
  // zero bytes.
  if (sizeA < 0) {
    throw ert_Error(
        "%s:\nplug-in class '%s' gave the template size %i; a template "
        "cannot have a negative size",
        signatureA, pluginClassName(pluginClassA).c_str(), sizeA);
  }
  bodyA->size(sizeA, false);
  // Bytes that the plug-in leaves unwritten are then 0 instead of leftovers. Size 0 skips the
  // call, as there may be no array to point at.
  if (sizeA > 0) std::memset(bodyA->arrPtrE, 0, static_cast<size_t>(sizeA));
}

// ---- Converter

vtk_ConverterPlugin::vtk_ConverterPlugin() : pluginE(nullptr) {
  vtk_init();
  pluginE = new vcv_ConverterPluginModule();
  // The kernel object keeps the address of this wrapper, so the two must live and die together.
  pluginE->init(this, vtk_converterPluginDcrCallback,
                vtk_converterPluginCueCallback);
}

vtk_ConverterPlugin::vtk_ConverterPlugin(const vtk_ConverterPlugin& pluginA)
    : vtk_ConverterPlugin() {
  // The delegated constructor has already made pluginE, which the assignment writes into.
  operator=(pluginA);
}

// Pointers obtained from plug() are invalid from here on.
vtk_ConverterPlugin::~vtk_ConverterPlugin() { delete pluginE; }

vtk_ConverterPlugin& vtk_ConverterPlugin::operator=(
    const vtk_ConverterPlugin& pluginA) {
  if (this == &pluginA) return *this;
  *pluginE = *pluginA.pluginE;
  // The assignment took the other's user pointer too: the copy calls back
  // into itself.
  pluginE->init(this, vtk_converterPluginDcrCallback,
                vtk_converterPluginCueCallback);
  return *this;
}

void vtk_ConverterPlugin::read(const char* fileA) {
  readPluginFile(*pluginE,
           "Error in function vtk_ConverterPlugin::read( fileA )\n"
           "Reading file %s\n%s",
           fileA);
}

void vtk_ConverterPlugin::read(const void* bufferPtrA, uint32 bufferSizeA) {
  readPluginBuffer(*pluginE,
             "void vtk_ConverterPlugin::read( void* bufferPtrA, uint32 "
             "bufferSizeA )",
             bufferPtrA, bufferSizeA);
}

// Ownership stays with the wrapper; the caller must not delete the result or use it after the
// wrapper is gone.
ebs_Object* vtk_ConverterPlugin::plug() const { return pluginE; }

void vtk_converterPluginDcrCallback(void* userA, const epi_CommonDCR& dcrA) {
  // The carrier exists only during this call, so extract() must not keep a reference to it.
  vtk_DCR carrier;
  carrier.dcr() = dcrA;
  static_cast<vtk_ConverterPlugin*>(userA)->extract(carrier);
}

float vtk_converterPluginCueCallback(void* userA, int32* idA,
                                     ebs_ByteArr* bodyA) {
  vtk_ConverterPlugin& plugin = *static_cast<vtk_ConverterPlugin*>(userA);
  // The body is sized and zeroed before its pointer is taken, since resizing may move the array.
  // The class name is needed only for the negative-size error.
  vtk_pluginTemplateBody(kPluginCueCallback, typeid(plugin), plugin.templateSize(),
                         bodyA);
  // Passes the size the body really has, which is the limit for what fillTemplate() may write.
  return plugin.fillTemplate(idA, bodyA->arrPtrE, bodyA->size());
}

// ---- Relator

vtk_RelatorPlugin::vtk_RelatorPlugin() : pluginE(nullptr) {
  vtk_init();
  pluginE = new vcv_RelatorPluginRelator();
  // This wrapper registers a thread-safety query as its second callback, where the converter
  // registers its template callback.
  pluginE->init(this, vtk_relatorPluginSimilarityCallback,
                vtk_relatorPluginThreadSafeCallback);
}

vtk_RelatorPlugin::vtk_RelatorPlugin(const vtk_RelatorPlugin& pluginA)
    : vtk_RelatorPlugin() {
  operator=(pluginA);
}

vtk_RelatorPlugin::~vtk_RelatorPlugin() { delete pluginE; }

vtk_RelatorPlugin& vtk_RelatorPlugin::operator=(
    const vtk_RelatorPlugin& pluginA) {
  if (this == &pluginA) return *this;
  *pluginE = *pluginA.pluginE;
  // Without this, the copy's comparisons would run on pluginA's wrapper, and on a dangling pointer
  // once that one is destroyed.
  pluginE->init(this, vtk_relatorPluginSimilarityCallback,
                vtk_relatorPluginThreadSafeCallback);
  return *this;
}

void vtk_RelatorPlugin::read(const char* fileA) {
  readPluginFile(*pluginE,
           "Error in function vtk_RelatorPlugin::read( fileA )\n"
           "Reading file %s\n%s",
           fileA);
}

void vtk_RelatorPlugin::read(const void* bufferPtrA, uint32 bufferSizeA) {
  // The kernel object is read in place, so plug() returns the same pointer before and after.
  readPluginBuffer(*pluginE,
             "void vtk_RelatorPlugin::read( void* bufferPtrA, uint32 "
             "bufferSizeA )",
             bufferPtrA, bufferSizeA);
}

ebs_Object* vtk_RelatorPlugin::plug() const { return pluginE; }

float vtk_relatorPluginSimilarityCallback(void* userA, int32 idA,
                                          const uint8* body1A, int32 size1A,
                                          const uint8* body2A, int32 size2A) {
  // Each body travels with its own size, so the two templates may differ in length; similarity()
  // has to cope with that.
  return static_cast<vtk_RelatorPlugin*>(userA)->similarity(
      idA, body1A, size1A, body2A, size2A);
}

bool vtk_relatorPluginThreadSafeCallback(void* userA) {
  // Asked of the plug-in on each call and not stored here, so its answer should not change while
  // comparisons run.
  return static_cast<vtk_RelatorPlugin*>(userA)->isThreadSafe();
}
