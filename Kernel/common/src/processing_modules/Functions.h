#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_FUNCTIONS_H_

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/processing_modules/Types.h"

// Temporary identifiers lie above the boundary in their low 12 bits: their
// entries are scratch data, never stored nor deep-copied. The boundary
// 0xB200 itself is solid.
inline bool epi_temporary(uint32 idA) { return (idA & 0xFFF) > 0x200; }
inline bool epi_solid(uint32 idA) { return !epi_temporary(idA); }

// Removes every entry under a temporary identifier.
void epi_removeTempObjects(ebs_ObjectSet& setA);

// The identifier an old one converts to; an old identifier without a
// successor throws "epi_DCRID epi_dcrId( epi_OldDCRID idA ): cannot convert
// old dcr id value '<value>' '<old name>'" (an unnamed value fails earlier,
// with epi_name's error).
epi_DCRID epi_dcrId(epi_OldDCRID idA);

// Re-keys every entry of setA from old to new identifiers, each object
// shared, not copied. All or nothing: the new set is built aside, so an
// identifier that cannot convert, or two that convert to one, throw and
// leave setA as it was.
void epi_convertIdArr(ebs_ObjectSet& setA);

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_FUNCTIONS_H_
