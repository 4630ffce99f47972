/*
 * Copies, frees and streams a named object together with its maintenance name. writeData and
 * readData go through the same labels in the same order, so a change to one needs the same change
 * in the other.
 */
#include "Kernel/common/src/processing_modules/SharedItem.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Counted in hundredths: 100 appears as 1.00 in the text form.
const int32 kItemVersion = 100;

}  // namespace

epi_SharedItem::epi_SharedItem(const ebs_String& nameA,
                               const ebs_Object& objectA,
                               const ebs_String& maintenanceNameA)
    : nameE(nameA), maintenanceNameE(maintenanceNameA) {
  objectE = objectA;
}

epi_SharedItem& epi_SharedItem::operator=(const epi_SharedItem& itemA) {
  if (this == &itemA) return *this;
  nameE = itemA.nameE;
  maintenanceNameE = itemA.maintenanceNameE;
  objectE = itemA.objectE;
  return *this;
}

void epi_SharedItem::collectivate() {
  // A default-constructed item holds no object yet, so the reference must be tested before it is
  // followed.
  if (!objectE.empty()) objectE.get()->collectivate();
}

void epi_SharedItem::free() {
  nameE.free();
  maintenanceNameE.free();
  objectE.free();
}

esm_OutStream& epi_SharedItem::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kItemVersion, false);
  esm_writeField(outA, "name", nameE);
  esm_writeField(outA, "maintenance name", maintenanceNameE);
  esm_writeField(outA, "shared ref", objectE);
  return outA;
}

esm_InStream& epi_SharedItem::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kItemVersion, false);
  esm_readField(inA, "name", nameE);
  esm_readField(inA, "maintenance name", maintenanceNameE);
  esm_readField(inA, "shared ref", objectE);
  return inA;
}
