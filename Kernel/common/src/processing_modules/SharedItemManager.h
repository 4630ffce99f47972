#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_SHAREDITEMMANAGER_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_SHAREDITEMMANAGER_H_

#include "Kernel/common/src/processing_modules/SharedItem.h"

// The shared items of a module list, in insertion order, with unique names
// when they were all inserted through insert(). Stored form: the labelled
// version header (1.00) and "shared item list = " with the items as an
// ebs_ObjectList.
class epi_SharedItemManager
    : public ebs_Stored<epi_SharedItemManager, epi_SHARED_ITEM_MANAGER_ID> {
 public:
  ebs_ObjectList itemListE;

  epi_SharedItemManager() {}
  explicit epi_SharedItemManager(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~epi_SharedItemManager() override {}

  epi_SharedItemManager& operator=(const epi_SharedItemManager& managerA);
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(epi_SHARED_ITEM_MANAGER_ID);
  }
  void collectivate() override { itemListE.collectivate(); }
  void free() override { itemListE.free(); }

  int32 size() const { return itemListE.size(); }
  bool empty() const { return itemListE.size() == 0; }
  // The item at a position.
  const epi_SharedItem& item(int32 indexA) const;
  // The position of the first item of that name, or -1.
  int32 index(const ebs_String& nameA) const;
  // The item's own object, not a copy.
  const ebs_Object& shared(int32 indexA) const;
  const ebs_Object& shared(const ebs_String& nameA) const;
  // A pointer sharing the object of the item of that name; empty when there
  // is none.
  ebs_ObjectPtr sharedPtr(const ebs_String& nameA) const;
  // Replaces the object and maintenance name of an item of the same name,
  // or appends a copy.
  const epi_SharedItem& insert(const epi_SharedItem& itemA);
  const epi_SharedItem& insert(const ebs_String& nameA,
                               const ebs_Object& objectA,
                               const ebs_String& maintenanceNameA);
  // Always throws: the format it served is gone.
  ebs_ObjectList trainableData() const;
  // Inserts the items a flat list describes: groups of an object, its name
  // and optionally a maintenance name (string objects); string-list objects
  // between groups are skipped.
  void insertTrainableData(const ebs_ObjectList& trainableDataA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  // Refuses a list holding anything but items.
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_SHAREDITEMMANAGER_H_
