/*
 * Implements the toolkit's handle over a kernel module. Calls reach the kernel through inUseE,
 * which points either at the object held by loadedE or at a caller's plug-in; loadedE alone is
 * owned. Both read() overloads go through load(), which keeps the two fields in step, while
 * assignment and setPlugin() set inUseE themselves. The kernel calls run inside a guard or try
 * block that puts the operation's signature in front of the error, but module() is called before
 * it, so its refusal is not wrapped.
 */
#include "Kernel/common/src/Toolkit/Module.h"

#include <cstring>

#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Toolkit/Guard.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Module.h"

namespace {

const char kModuleIn[] = "void vtk_GeneralModule::in( const vtk_DCR& dcrA ) const";
const char kModuleOut[] = "vtk_DCR vtk_GeneralModule::out() const";
const char kModuleExecute[] =
    "void* vtk_Module::execute( const char* nameA, const void* argPtrA )";
const char kModuleCanExecute[] =
    "bool vtk_Module::canExecute( const char* nameA ) const";
const char kModuleReadBuffer[] =
    "void vtk_GeneralModule::read( void* bufferPtrA, uint32 bufferSizeA )";
const char kModuleSetPlugin[] =
    "void vtk_GeneralModule::setPlugin( ebs_Object* pluginPtrA )";
const char kModuleAssign[] =
    "vtk_GeneralModule& vtk_GeneralModule::operator=( const "
    "vtk_GeneralModule& moduleA )";

// What a module that needs colour tells a caller who handed it grey.
const char kModuleColorHelp[] =
    "This module requires a color image.\n"
    "Use function vtk_DCR::readImage or vtk_DCR::putImage with type "
    "vtk_RGB_BYTE.\n"
    "If your original image is monochrome, pass same values as RGB.\n";

// The module an object is, or null.
epi_Module* moduleOrNull(ebs_Object* objectA) {
  // A null object, another class and a failed cast all give null, so callers can pass an empty
  // reference's content straight in.
  return objectA != nullptr && objectA->is(epi_MODULE_ID)
             ? dynamic_cast<epi_Module*>(objectA)
             : nullptr;
}

const char* moduleClassName(const ebs_Object* objectA) {
  return objectA != nullptr ? objectA->pid().nameE : "NULL";
}

}  // namespace

void vtk_Module::in(const vtk_DCR&) const {
  throw vtk_Error(
      "void vtk_Module::in( const vtk_DCR& dcrA ) const: function is not "
      "available");
}

vtk_DCR vtk_Module::out() const {
  throw vtk_Error("vtk_DCR vtk_Module::out() const: function is not available");
}

void* vtk_Module::execute(const char* nameA, const void* argPtrA) {
  // Fetched outside the guard, so "module is not loaded" arrives without the execute signature in
  // front.
  epi_Module& m = module();
  return vtk_guard(kModuleExecute, [&] {
    // The cast drops const only for the return type. The result may be the caller's own argument
    // pointer, so it is not necessarily writable.
    return const_cast<void*>(m.execute(ebs_String(nameA), argPtrA));
  });
}

bool vtk_Module::canExecute(const char* nameA) const {
  const epi_Module& m = module();
  return vtk_guard(kModuleCanExecute,
                   [&] { return m.executes(ebs_String(nameA)); });
}

// Handing a carrier to a module is the module's in().
vtk_Module& vtk_DCR::operator>>(vtk_Module& moduleA) const {
  moduleA.in(*this);
  return moduleA;
}

// After construction loadedE is never null, only possibly empty; the other methods dereference it
// without a check.
vtk_GeneralModule::vtk_GeneralModule() : loadedE(nullptr), inUseE(nullptr) {
  vtk_init();
  loadedE = new ebs_ObjectRef();
}

// Delegating first gives operator= a valid loadedE to swap with. It also means the destructor runs
// if cloning throws, so the reference is freed.
vtk_GeneralModule::vtk_GeneralModule(const vtk_GeneralModule& moduleA)
    : vtk_GeneralModule() {
  operator=(moduleA);
}

// A plug-in in inUseE is left alone, as it belongs to the caller.
vtk_GeneralModule::~vtk_GeneralModule() { delete loadedE; }

epi_Module& vtk_GeneralModule::module() {
  if (inUseE == nullptr) {
    throw vtk_Error(
        "epi_Module& vtk_GeneralModule::module(): module is not loaded");
  }
  return *inUseE;
}

const epi_Module& vtk_GeneralModule::module() const {
  if (inUseE == nullptr) {
    throw vtk_Error(
        "const epi_Module& vtk_GeneralModule::module() const: module is not "
        "loaded");
  }
  return *inUseE;
}

void vtk_GeneralModule::in(const vtk_DCR& dcrA) const {
  const epi_Module& m = module();
  try {
    m.in(dcrA.dcr());
  } catch (const ert_Error& errorA) {
    // The colour case is recognised only by this phrase in the kernel's text; if the wording
    // changes there, callers get the plain message below.
    if (std::strstr(errorA.text(), "Color image required") != nullptr) {
      throw vtk_Error("%s:\n%s\nOriginal Error: %s", kModuleIn, kModuleColorHelp,
                      errorA.text());
    }
    throw vtk_Error("%s:\n%s", kModuleIn, errorA.text());
  }
}

vtk_DCR vtk_GeneralModule::out() const {
  const epi_Module& m = module();
  return vtk_guard(kModuleOut, [&] { return vtk_DCR(m.out()); });
}

vtk_GeneralModule& vtk_GeneralModule::operator=(
    const vtk_GeneralModule& moduleA) {
  // Self-assignment returns before inUseE is touched, so a plug-in in use stays in use.
  if (this == &moduleA) return *this;
  // The clone is made first, so a failed one leaves this handle as it was.
  ebs_ObjectRef clone =
      vtk_guard(kModuleAssign, [&] { return ebs_ObjectRef(*moduleA.loadedE); });
  // The old object moves into the local clone and stays there until return, so inUseE is
  // redirected before that object can go.
  loadedE->swap(clone);
  // Taken from the loaded object, so a plug-in set on either handle is dropped; an empty source
  // gives null.
  inUseE = moduleOrNull(loadedE->get());
  return *this;
}

template <class Load>
void vtk_GeneralModule::load(Load loadA) {
  // Cleared first because the read may replace the object inUseE points at. A plug-in is dropped
  // too, even when the read then fails.
  inUseE = nullptr;
  try {
    loadA();
  } catch (...) {
    // Whatever a failed read left behind is neither kept nor used.
    loadedE->free();
    throw;
  }
  // loadA has already thrown if the object is no module, so this is not null.
  inUseE = moduleOrNull(loadedE->get());
}

void vtk_GeneralModule::read(const char* fileA) {
  load([&] {
    vtk_guard(fileA,
              "Error in function vtk_GeneralModule::read( fileA )\n"
              "Reading file %s\n%s",
              [&] {
                loadedE->read(
                    ebs_composePath(fileA, "QVM_PATH", 4, nullptr).cStr());
              });
    // Checked after the guard has ended, so this message stands alone without the "Reading file"
    // lines.
    if (moduleOrNull(loadedE->get()) == nullptr) {
      throw vtk_Error(
          "vtk_GeneralModule::read( fileA ): invalid object '%s' in file %s",
          moduleClassName(loadedE->get()), fileA);
    }
  });
}

void vtk_GeneralModule::read(const void* bufferPtrA, uint32 bufferSizeA) {
  load([&] {
    vtk_guard(kModuleReadBuffer, "Error in %s:\nReading memory buffer\n%s", [&] {
      esm_InMemStream in(bufferPtrA, static_cast<int64>(bufferSizeA),
                         esm_IO_DETECT);
      loadedE->read(in);
    });
    if (moduleOrNull(loadedE->get()) == nullptr) {
      throw vtk_Error("%s: invalid object '%s' in memory buffer", kModuleReadBuffer,
                      moduleClassName(loadedE->get()));
    }
  });
}

void vtk_GeneralModule::setPlugin(ebs_Object* pluginPtrA) {
  if (pluginPtrA == nullptr) {
    // With nothing loaded this gives null, and module() refuses again.
    inUseE = moduleOrNull(loadedE->get());
    return;
  }
  epi_Module* module = moduleOrNull(pluginPtrA);
  if (module == nullptr) {
    throw vtk_Error(
        "Error in %s:\nObject '%s' is not a valid plugin for this module.\n",
        kModuleSetPlugin, pluginPtrA->pid().nameE);
  }
  // Only the pointer is stored, so the plug-in must outlive its use here. The loaded module stays
  // in loadedE for a later setPlugin(nullptr).
  inUseE = module;
}
