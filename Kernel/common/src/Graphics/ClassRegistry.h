#ifndef KERNEL_COMMON_SRC_GRAPHICS_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_GRAPHICS_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"

// Rows of the graphics module's class table (branch 0, library 2); the class
// id is 0x2000 + row.
enum egr_ClassRow : uint32 {
  egr_NO_CLASS_ROW = 0,
  egr_BITMAP_ROW = 1,
  egr_BMP_ROW = 2,
  egr_TIFF_ROW = 3,
  egr_GRAPHICS_ROW = 5,
  egr_PGM_ROW = 7,
  egr_PPM_ROW = 9,
  egr_BITMAP_OBJ_ROW = 10,
};

extern ebs_ClassId egr_classIdArrG[11];

int32 egr_numberOfClasses();
// A new egr_BitmapObj for its id; ert_Error for every other id.
ebs_Object* egr_create(uint32 classIdA);
// Once only: registers the table as library 2.
void egr_classRegistryInit();
// Once only: ets_init(), then the registration.
void egr_init();

#endif  // KERNEL_COMMON_SRC_GRAPHICS_CLASSREGISTRY_H_
