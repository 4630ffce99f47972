/*
 * Drops the temporary entries of an object set and translates identifiers of the old numbering
 * into the current one, singly or for a whole set. epi_convertIdArr() relies on epi_dcrId() for
 * each entry, so an error there ends the conversion of the set.
 */
#include "Kernel/common/src/processing_modules/Functions.h"

#include "Kernel/common/src/Runtime/Error.h"

void epi_removeTempObjects(ebs_ObjectSet& setA) {
  // Taken before the first removal, so the index and the loop bound do not follow the shrinking
  // set.
  const ebs_IntArr ids = setA.ids();
  for (int32 i = 0; i < ids.size(); ++i) {
    if (epi_temporary(static_cast<uint32>(ids[i]))) setA.remove(ids[i]);
  }
}

epi_DCRID epi_dcrId(epi_OldDCRID idA) {
  switch (idA) {
    case epi_OLD_UNUSED:
      return epi_UNUSED;
    // Two old image slots lead to one new slot, so epi_convertIdArr() throws on a set that holds
    // both.
    case epi_OLD_MAIN_IMAGE:
    case epi_OLD_MAIN_BYTE_IMAGE:
      return epi_MAIN_BYTE_IMAGE;
    case epi_OLD_MAIN_ROI_MAP:
      return epi_MAIN_ROI_MAP;
    case epi_OLD_AUDIO_BUFFER:
      return epi_AUDIO_BUFFER;
    case epi_OLD_MAIN_SPATIAL_GRAPH:
      return epi_MAIN_SPATIAL_GRAPH;
    case epi_OLD_MAIN_PLAIN_GRAPH:
      return epi_MAIN_PLAIN_GRAPH;
    case epi_OLD_MAIN_IMAGE_INFO:
      return epi_MAIN_IMAGE_INFO;
    case epi_OLD_MAIN_POI_CLUSTER:
      return epi_MAIN_POI_CLUSTER;
    default:
      break;
  }
  // The user slots and the main cue kept their order.
  if (idA >= epi_OLD_USER_DATA && idA <= epi_OLD_MAIN_CUE) {
    // Keeps the distance from the start of the range: epi_OLD_USER_DATA + 3 becomes epi_USER_DATA
    // + 3. Both enumerations must keep the same order and spacing here.
    return static_cast<epi_DCRID>(idA - epi_OLD_USER_DATA + epi_USER_DATA);
  }
  // So did the temporary ones.
  if (idA >= epi_OLD_TEMP_IMAGE && idA <= epi_OLD_TEMP_ALT) {
    return static_cast<epi_DCRID>(idA - epi_OLD_TEMP_IMAGE + epi_TEMP_IMAGE);
  }
  const char* name = epi_name(idA);
  throw ert_Error(
      "epi_DCRID epi_dcrId( epi_OldDCRID idA ): cannot convert old dcr id "
      "value '%i' '%s'",
      static_cast<int32>(idA), name);
}

void epi_convertIdArr(ebs_ObjectSet& setA) {
  ebs_ObjectSet converted;
  for (int32 i = 0; i < setA.size(); ++i) {
    const epi_DCRID id =
        epi_dcrId(static_cast<epi_OldDCRID>(static_cast<uint32>(setA.ids()[i])));
    converted.insert(static_cast<int32>(id)).ptr(setA.at(i).ptr());
  }
  setA.reference(converted);
}
