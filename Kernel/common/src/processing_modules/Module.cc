/*
 * Gives processing modules their common behaviour: taking a carrier in, handing a result out,
 * storing a header, and refusing parameters or commands nobody handled. A carrier passes from in()
 * through inProcess() into the module's own carrier, and out() runs outProcess() before handing
 * that carrier on, so in() has to come first for a fresh result. Lookups of shared objects climb
 * the parent links until a list answers. The module pointer adds creation by class id, sharing and
 * loading, with a class check before it takes hold of anything.
 */
#include "Kernel/common/src/processing_modules/Module.h"

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"

namespace {

const char kInWrap[] =
    "const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) "
    "const: In module '%s':\n-> %s";

// Gives null unless both the class id and the C++ type say module, so callers need just one test
// for null and wrong class alike.
const epi_Module* asModule(const ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(epi_MODULE_ID)
             ? dynamic_cast<const epi_Module*>(objectA)
             : nullptr;
}

}  // namespace

epi_Module::epi_Module()
    : moduleIdE(0), processApprovedOnlyE(true), parentE(nullptr) {}

epi_Module::epi_Module(const epi_Module& moduleA)
    : ert_RefCounter(),
      ebs_Object(),
      moduleIdE(0),
      processApprovedOnlyE(true),
      parentE(nullptr) {
  epi_Module::operator=(moduleA);
}

ebs_Object& epi_Module::operator=(const ebs_Object& objectA) {
  const epi_Module* other = asModule(&objectA);
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& epi_Module::operator=( const ebs_Object& objectA ): "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  // The qualified name switches off virtual dispatch. Derived modules route the typed assignment
  // to their converting one, so a virtual call here could bounce between the two without end.
  return epi_Module::operator=(*other);
}

epi_Module& epi_Module::operator=(const epi_Module& moduleA) {
  moduleIdE = moduleA.moduleIdE;
  processApprovedOnlyE = moduleA.processApprovedOnlyE;
  graphicsPtrE = moduleA.graphicsPtrE;
  return *this;
}

const ebs_ClassId& epi_Module::pid() const {
  return ebs_classOf<epi_MODULE_ID>();
}

esm_OutStream& epi_Module::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return writeModuleHeader(outA);
}

esm_InStream& epi_Module::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return readModuleHeader(inA);
}

esm_OutStream& epi_Module::writeModuleHeader(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write("\nepi_Module version =    ");
    ebs_Version(kVersion).write(outA);
    outA.write("\nmodule id =             ");
    outA.write(moduleIdE);
    outA.write("\nprocess approved only = ");
    outA.write(processApprovedOnlyE);
    outA.write("\n");
  } else {
    outA.write(kVersion);
    outA.write(moduleIdE);
    outA.write(processApprovedOnlyE);
  }
  return outA;
}

esm_InStream& epi_Module::readModuleHeader(esm_InStream& inA) {
  ebs_Version stored;
  if (inA.text()) {
    // Only text can show that the header is absent, as the binary form has no label to look for.
    // With the flag off, such a module processes ready and unready carriers alike.
    if (!inA.take("epi_Module version =")) {
      // Data from before the module header.
      moduleIdE = 0;
      processApprovedOnlyE = false;
      return inA;
    }
    stored.read(inA);
  } else {
    int32 version = 0;
    inA.read(version);
    stored = ebs_Version(version);
  }
  ebs_Version(kVersion).checkNewer(stored, pid());
  if (inA.text()) inA.check("module id =");
  inA.read(moduleIdE);
  // Version 201 stores the flag itself; 200 and below go on to the two masks.
  if (stored.version() > 200) {
    if (inA.text()) inA.check("process approved only =");
    inA.read(processApprovedOnlyE);
    return inA;
  }
  // Older data kept two masks of which only bit 31 of the input mask still
  // means something: process approved carriers only.
  ebs_BitField inMask;
  // The output mask carries nothing that is kept, but it must be read so that the stream ends up
  // behind the header.
  ebs_BitField outMask;
  if (inA.text()) inA.check("input process mask =");
  inMask.read(inA);
  if (inA.text()) inA.check("output process mask =");
  outMask.read(inA);
  processApprovedOnlyE = (inMask.wordE & 0x80000000u) != 0;
  const char* file = inA.file() != nullptr ? inA.file() : "";
  // Covers bits 1 to 30. An input mask of 0x80000001 sets the flag silently, while 0x80000002 sets
  // it and also warns; reading goes on either way.
  if ((inMask.wordE & 0x7FFFFFFEu) != 0) {
    ert_warning(
        "esm_InStream& epi_Module::read( esm_InStream& inA ): module %s "
        "reading file %s\nincompatible bits in inprocess mask '%lx'",
        pid().nameE, file, static_cast<unsigned long>(inMask.wordE));
  }
  if (outMask.wordE != 0) {
    ert_warning(
        "esm_InStream& epi_Module::read( esm_InStream& inA ): module %s "
        "reading file %s\nincompatible bits in outprocess mask '%lx'",
        pid().nameE, file, static_cast<unsigned long>(outMask.wordE));
  }
  return inA;
}

ebs_ObjectPtr epi_Module::getParameter(const ebs_String& idStringA) const {
  throw ert_Error(
      "ebs_ObjectPtr epi_Module::getParameter( const ebs_String& idStringA ) "
      "const: '%s' is not handled",
      idStringA.cStr() != nullptr ? idStringA.cStr() : "");
}

void epi_Module::setParameter(const ebs_String& idStringA, const ebs_Object&) {
  throw ert_Error(
      "void epi_Module::setParameter( const ebs_String& idStringA, const "
      "ebs_Object& ): '%s' is not handled",
      idStringA.cStr() != nullptr ? idStringA.cStr() : "");
}

const epi_Module& epi_Module::in(const epi_CommonDCR& commonDCRA) const {
  dcrE = commonDCRA;
  // The carrier is already stored at this point. When processing is skipped, a module with the
  // default outDCR() and outProcess() hands the unready input on unchanged.
  if (!processApprovedOnlyE || commonDCRA.ready()) {
    try {
      inProcess();
    } catch (const ert_Error& e) {
      // Each enclosing module adds its own class name, so an error from a nested list reads as a
      // path from the outermost module to the failing one.
      throw ert_Error(kInWrap, pid().nameE, e.text());
    }
  }
  return *this;
}

epi_CommonDCR epi_Module::out() const {
  outProcess();
  epi_CommonDCR& source = outDCR();
  // The copy must be made before the flag is cleared, or the result would go out unready. A second
  // out() without new input gives an unready carrier unless outProcess() sets the flag again.
  epi_CommonDCR result(source);
  source.ready(false);
  return result;
}

ebs_ObjectPtr epi_Module::execute(const ebs_String& commandA,
                                  const ebs_ObjectList&) {
  throw ert_Error(
      "ebs_ObjectPtr epi_Module::execute( const ebs_String& commandA, const "
      "ebs_ObjectList& ): no function matches comand '%s'",
      commandA.cStr() != nullptr ? commandA.cStr() : "");
}

const void* epi_Module::execute(const ebs_String& commandA, const void*) {
  throw ert_Error(
      "virtual void* epi_Module::execute( const ebs_String& commandA, void* ): "
      "no function matches command '%s'",
      commandA.cStr() != nullptr ? commandA.cStr() : "");
}

// The base holds no shared objects and just asks the parent; a module without a parent ends the
// search with an empty pointer.
ebs_ObjectPtr epi_Module::sharePtr(const ebs_String& nameA) const {
  return parentE != nullptr ? parentE->sharePtr(nameA) : ebs_ObjectPtr();
}

const ebs_Object& epi_Module::share(const ebs_String& nameA) const {
  const ebs_ObjectPtr shared = sharePtr(nameA);
  if (shared.isNull()) {
    throw ert_Error(
        "const ebs_Object& epi_Module::share( const ebs_String& nameA ) "
        "const:\nshared object of name '%s' not found",
        nameA.cStr() != nullptr ? nameA.cStr() : "");
  }
  // The enclosing list keeps the object alive.
  return *shared;
}

// ---- epi_ModulePtr

epi_ModulePtr& epi_ModulePtr::create(const ebs_ClassId& classIdA) {
  if (!classIdA.is(epi_MODULE_ID)) {
    throw ert_Error(
        "epi_ModulePtr& epi_ModulePtr::create( const ebs_ClassId& classIdA ): "
        "'%s' is not derived from epi_Module",
        classIdA.nameE);
  }
  ebs_ObjectPtr made;
  // The temporary pointer takes over the new object, so it is released if the assignment below
  // throws.
  made.adopt(classIdA.create());
  return operator=(made);
}

epi_ModulePtr& epi_ModulePtr::operator=(const ebs_ObjectPtr& objectPtrA) {
  if (objectPtrA.isNull()) {
    free();
    return *this;
  }
  const epi_Module* module = asModule(objectPtrA.ptr());
  if (module == nullptr) {
    throw ert_Error(
        "epi_ModulePtr& epi_ModulePtr::operator=( const ebs_ObjectPtr& "
        "objectPtrA ): referenced class '%s' is not an 'epi_Module'",
        objectPtrA->pid().nameE);
  }
  ptr(const_cast<epi_Module*>(module));
  return *this;
}

epi_ModulePtr& epi_ModulePtr::operator=(const ebs_ObjectFRPtr& objectFRPtrA) {
  // A loaded object without a file name is not empty: only a reference with neither object nor
  // file clears the pointer.
  if (!objectFRPtrA.loaded() && objectFRPtrA.file().empty()) {
    free();
    return *this;
  }
  ebs_Object* object = objectFRPtrA.get();
  const epi_Module* module = asModule(object);
  if (module == nullptr) {
    throw ert_Error(
        "epi_ModulePtr& epi_ModulePtr::operator=( const ebs_ObjectFRPtr& "
        "objectFRPtrA ): referenced class '%s' is not an 'epi_Module'",
        object != nullptr ? object->pid().nameE : "ebs_NoClass");
  }
  ptr(const_cast<epi_Module*>(module));
  return *this;
}

esm_InStream& epi_ModulePtr::load(esm_InStream& inA) {
  // The class is checked after the object has been read, so a wrong class throws with the stream
  // already past it.
  operator=(ebs_ObjectPtr(inA));
  return inA;
}

void epi_ModulePtr::load(const char* fileNameA) {
  esm_InFStream in(ert_String(fileNameA), esm_IO_DETECT);
  load(in);
}

esm_OutStream& epi_ModulePtr::write(esm_OutStream& outA) const {
  // Text has no presence mark; an empty pointer writes nothing there, and read() decides by
  // peeking at the next class id.
  if (!outA.text()) outA.write(!isNull());
  if (!isNull()) ptr()->write(outA);
  return outA;
}

esm_InStream& epi_ModulePtr::read(esm_InStream& inA) {
  // Cleared first, so a failed or absent module leaves the pointer empty rather than holding the
  // former one.
  free();
  if (inA.text()) {
    ebs_ClassId next;
    next.peek(inA);
    if (next.idE != 0 && next.is(epi_MODULE_ID)) load(inA);
    return inA;
  }
  bool present = false;
  inA.read(present);
  if (present) load(inA);
  return inA;
}

epi_CommonDCR& operator>>(const epi_Module& moduleA, epi_CommonDCR& carrierA) {
  carrierA = moduleA.out();
  return carrierA;
}
