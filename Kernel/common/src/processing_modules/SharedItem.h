#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_SHAREDITEM_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_SHAREDITEM_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"

// A named object that a module list lends to the modules inside it. The
// maintenance name travels with the item; lookups use the name alone.
// Stored form: the labelled version header (1.00), "name = ",
// "maintenance name = " (quoted) and "shared ref = " (an object reference).
class epi_SharedItem
    : public ebs_Stored<epi_SharedItem, epi_SHARED_ITEM_ID> {
 public:
  ebs_String nameE;
  ebs_String maintenanceNameE;
  // Owned: assigning an object stores a copy.
  ebs_ObjectRef objectE;

  epi_SharedItem() {}
  epi_SharedItem(const ebs_String& nameA, const ebs_Object& objectA,
                 const ebs_String& maintenanceNameA);
  explicit epi_SharedItem(const ebs_Object& objectA) { operator=(objectA); }
  ~epi_SharedItem() override {}

  epi_SharedItem& operator=(const epi_SharedItem& itemA);
  using ebs_Stored::operator=;
  // Any other item compares equal: contents are not compared.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(epi_SHARED_ITEM_ID);
  }
  void collectivate() override;
  void free() override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_SHAREDITEM_H_
