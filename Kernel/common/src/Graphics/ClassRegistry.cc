#include "Kernel/common/src/Graphics/ClassRegistry.h"

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Graphics/BitmapObj.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

ebs_ClassId egr_classIdArrG[11] = {
    ebs_ClassId(0x2000, "egr_NoClass", "egr_NoClass"),
    ebs_ClassId(0x2001, "egr_Bitmap", "egr_NoClass"),
    ebs_ClassId(0x2002, "egr_Bmp", "egr_NoClass"),
    ebs_ClassId(0x2003, "egr_Tiff", "egr_NoClass"),
    ebs_ClassId(0x2004, "egr_Reserved4", "egr_NoClass"),
    ebs_ClassId(0x2005, "egr_Graphics", "ebs_Object"),
    ebs_ClassId(0x2006, "egr_Reserved6", "egr_NoClass"),
    ebs_ClassId(0x2007, "egr_Pgm", "egr_NoClass"),
    ebs_ClassId(0x2008, "egr_Reserved8", "egr_NoClass"),
    ebs_ClassId(0x2009, "egr_Ppm", "egr_NoClass"),
    ebs_ClassId(0x200A, "egr_BitmapObj", "ebs_Object"),
};

namespace {

const int32 kClasses = 11;
bool classRegistryDoneG = false;
bool initDoneG = false;

}  // namespace

int32 egr_numberOfClasses() { return kClasses; }

ebs_Object* egr_create(uint32 classIdA) {
  if (classIdA == 0x2000 + egr_BITMAP_OBJ_ROW) return new egr_BitmapObj();
  uint32 index = classIdA & 0xfff;
  if (index < static_cast<uint32>(kClasses)) {
    throw ert_Error(
        "ebs_Object* egr_create( uint32 classIdA ): creation of class '%s' is "
        "disabled or not implemented",
        egr_classIdArrG[index].nameE);
  }
  throw ert_Error(
      "ebs_Object* egr_create( uint32 classIdA ): cannot create class of type "
      "number '%u' class is not registred",
      classIdA);
}

void egr_classRegistryInit() {
  if (classRegistryDoneG) return;
  classRegistryDoneG = true;
  ebs_registerLib(2, egr_classIdArrG, kClasses, egr_create);
}

void egr_init() {
  if (initDoneG) return;
  initDoneG = true;
  ets_init();
  egr_classRegistryInit();
}
