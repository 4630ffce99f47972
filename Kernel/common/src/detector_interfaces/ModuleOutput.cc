/*
 * Chooses the image a module works on from an object set, and refills a module's output carrier
 * from a working set, sharing the objects except for the image info.
 */
#include "Kernel/common/src/detector_interfaces/ModuleOutput.h"

#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/processing_modules/Types.h"

const eim_Image& vde_moduleImage(const ebs_ObjectSet& setA, bool colourA,
                                 ebs_ObjectPtr& holderA,
                                 const char* signatureA) {
  // Without a chroma entry a colour request falls through to the byte image alone.
  if (colourA && setA.contains(epi_MAIN_UV_IMAGE)) {
    holderA.create(ebs_classOf<eim_SEGM_LC_BYTE_IMAGE_ID>());
    auto& combined = static_cast<eim_SegmLCByteImage&>(*holderA);
    combined.imagePtr(setA.objectPtr(epi_MAIN_BYTE_IMAGE),
                      setA.objectPtr(epi_MAIN_UV_IMAGE));
    return combined;
  }
  const ebs_Object& object = setA.object(epi_MAIN_BYTE_IMAGE);
  const eim_Image* image =
      object.is(eim_IMAGE_ID) ? dynamic_cast<const eim_Image*>(&object) : nullptr;
  if (image == nullptr) {
    throw ert_Error("%s:\nepi_MAIN_BYTE_IMAGE holds '%s', which is no image",
                    signatureA, object.pid().nameE);
  }
  return *image;
}

void vde_freshOutput(epi_CommonDCR& dcrA, const ebs_ObjectSet& workingSetA) {
  dcrA.free();
  for (int32 i = 0; i < workingSetA.size(); ++i) {
    dcrA.insert(static_cast<uint32>(workingSetA.ids()[i]),
                workingSetA.at(i).ptr());
  }
  // The entry may exist but hold nothing, so the pointer is tested before the object is cloned.
  if (dcrA.contains(epi_MAIN_IMAGE_INFO) &&
      dcrA.set(epi_MAIN_IMAGE_INFO).get() != nullptr) {
    dcrA.set(epi_MAIN_IMAGE_INFO).ptr(dcrA.object(epi_MAIN_IMAGE_INFO).clone());
  }
  // These go after the copying loop because the working set may itself carry them, and they would
  // otherwise show up as results in the new output.
  for (uint32 id : {epi_CONFIDENCE, epi_TOOLKIT_BOUNDING_BOX, epi_POSE_INFO,
                    epi_MAIN_SPATIAL_GRAPH, epi_TOOLKIT_GRAPH}) {
    dcrA.remove(id);
  }
}
