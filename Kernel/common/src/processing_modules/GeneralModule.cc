/*
 * Passes carrier, command and storage calls on to a wrapped module, while an empty wrapper does
 * nothing or falls back on epi_Module. A pass has two halves: inProcess() hands the carrier in,
 * then outProcess() fetches the result into the same carrier. Assignment and read() complete the
 * new module in a local pointer before moduleE takes it, so a throw on the way leaves the old
 * module in place.
 */
#include "Kernel/common/src/processing_modules/GeneralModule.h"

#include "Kernel/common/src/Runtime/Error.h"

epi_GeneralModule& epi_GeneralModule::operator=(
    const epi_GeneralModule& moduleA) {
  if (this == &moduleA) return *this;
  if (moduleA.moduleE.isNull()) {
    moduleE.free();
    return *this;
  }
  epi_ModulePtr made;
  // The new module gets the class of the source's wrapped module, so the assignment below works
  // between two objects of the same class.
  made.create(moduleA.moduleE->pid());
  *made = *moduleA.moduleE;
  moduleE = made;
  return *this;
}

ebs_Object& epi_GeneralModule::operator=(const ebs_Object& objectA) {
  if (objectA.is(epi_GENERAL_MODULE_ID)) {
    // An object that bears the id without being of this C++ type falls through to the checks below
    // instead of being cast blindly.
    if (const auto* general = dynamic_cast<const epi_GeneralModule*>(&objectA)) {
      return operator=(*general);
    }
  }
  if (objectA.is(epi_MODULE_ID) &&
      dynamic_cast<const epi_Module*>(&objectA) != nullptr) {
    epi_ModulePtr made;
    made.create(objectA.pid());
    // The cast selects the virtual assignment from ebs_Object, so the override of the created
    // class does the copying.
    static_cast<ebs_Object&>(*made) = objectA;
    moduleE = made;
    return *this;
  }
  throwCannotConvert(
      "ebs_Object& epi_GeneralModule::operator=( const ebs_Object& objectA ) "
      ": cannot convert class '%s&' into '%s&'",
      objectA);
}

const ebs_ClassId& epi_GeneralModule::pid() const {
  return ebs_classOf<epi_GENERAL_MODULE_ID>();
}

esm_OutStream& epi_GeneralModule::write(esm_OutStream& outA) const {
  if (!moduleE.isNull()) moduleE->write(outA);
  return outA;
}

esm_InStream& epi_GeneralModule::read(esm_InStream& inA) {
  // Stored data may name the general module itself, though it never writes
  // its own class id: that header is taken here, as often as it stands, so
  // loading cannot come back to this read without consuming anything.
  for (;;) {
    ebs_ClassId next;
    // peek() leaves the header in the stream, so once another class id ends the loop, load() still
    // finds it whole.
    next.peek(inA);
    if (next.idE != epi_GENERAL_MODULE_ID) break;
    next.read(inA);
  }
  epi_ModulePtr loaded;
  loaded.load(inA);
  moduleE = loaded;
  return inA;
}

void epi_GeneralModule::freeTempData() {
  if (!moduleE.isNull()) moduleE->freeTempData();
}

void epi_GeneralModule::collectivate() {
  if (!moduleE.isNull()) moduleE->collectivate();
}

void epi_GeneralModule::inProcess() const {
  if (moduleE.isNull()) return;
  // Handed over on every pass, because an assignment or read() may have replaced the wrapped
  // module since the last one.
  moduleE->graphicsPtr(graphicsPtrE);
  moduleE->in(dcrE);
}

void epi_GeneralModule::outProcess() const {
  if (moduleE.isNull()) return;
  moduleE->graphicsPtr(graphicsPtrE);
  *moduleE >> dcrE;
}

ebs_ObjectPtr epi_GeneralModule::execute(const ebs_String& commandA,
                                         const ebs_ObjectList& objectListA) {
  // With nothing wrapped, the base class decides how the command is answered.
  if (moduleE.isNull()) return epi_Module::execute(commandA, objectListA);
  return moduleE->execute(commandA, objectListA);
}

const void* epi_GeneralModule::execute(const ebs_String& commandA,
                                       const void* argPtrA) {
  if (moduleE.isNull()) return epi_Module::execute(commandA, argPtrA);
  return moduleE->execute(commandA, argPtrA);
}

bool epi_GeneralModule::executes(const ebs_String& commandA) const {
  return !moduleE.isNull() && moduleE->executes(commandA);
}
