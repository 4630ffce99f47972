#ifndef KERNEL_COMMON_SRC_TOOLKIT_RELATORDATA_H_
#define KERNEL_COMMON_SRC_TOOLKIT_RELATORDATA_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Runtime/Types.h"

class evc_Relator;

// The toolkit relator handle's data block, for the handles that work with
// its relator. The loaded reference holds a relator or nothing; the current
// relator is that relator, a plug-in of the caller's, or null.
struct vtk_RelatorData {
  const void* const* galleryE = nullptr;  // the caller's, not owned
  uint32 gallerySizeE = 0;
  bool consistencyCheckE = true;
  ebs_ObjectRef loadedRelatorE;
  evc_Relator* currentRelatorE = nullptr;  // not owned
};

#endif  // KERNEL_COMMON_SRC_TOOLKIT_RELATORDATA_H_
