/*
 * Produces a byte image in which the background suppression has been applied around a kept
 * polygon, and marks the accompanying image info as done. inProcess fetches the inputs, prepares
 * the output slots, may stop early on the info's flag, derives the polygon from the chosen image
 * section and then hands the pixel work to backgroundSuppressionE. Inputs and outputs may be the
 * same carrier slots, so the order of holding, setting and flagging matters. writeData and
 * readData mirror each other field by field.
 */
#include "Kernel/common/src/processing_modules/BckSupCnv.h"

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char kBckSig[] = "void epi_BckSupCnv::inProcess() const: ";

const char kBckAction[] = "action type =        ";
const char kBckSection[] = "image section type = ";
const char kBckSuppression[] = "background suppression:";
const char kBckInImage[] = "in image id =       ";
const char kBckInInfo[] = "in image info id =  ";
const char kBckOutImage[] = "out image id =      ";
const char kBckOutInfo[] = "out image info id = ";
const char kBckSubBox[] = "sub bounding box:";

}  // namespace

// Input and output ids are equal by default, so the image and its info are replaced or updated in
// their own slots.
epi_BckSupCnv::epi_BckSupCnv()
    : actionTypeE(epi_ENFORCE),
      imageSectionTypeE(epi_BOUNDING_POLYGON),
      subBoundingBoxE(0.0f, 0.0f, 1.0f, 1.0f),
      inImageIdE(epi_MAIN_BYTE_IMAGE),
      inImageInfoIdE(epi_MAIN_IMAGE_INFO),
      outImageIdE(epi_MAIN_BYTE_IMAGE),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO) {
  processApprovedOnlyE = false;
}

// Every field is listed by hand, so a new one has to be added here as well as in the stored form.
epi_BckSupCnv& epi_BckSupCnv::operator=(const epi_BckSupCnv& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  actionTypeE = cnvA.actionTypeE;
  imageSectionTypeE = cnvA.imageSectionTypeE;
  subBoundingBoxE = cnvA.subBoundingBoxE;
  backgroundSuppressionE = cnvA.backgroundSuppressionE;
  inImageIdE = cnvA.inImageIdE;
  inImageInfoIdE = cnvA.inImageInfoIdE;
  outImageIdE = cnvA.outImageIdE;
  outImageInfoIdE = cnvA.outImageInfoIdE;
  return *this;
}

void epi_BckSupCnv::inProcess() const {
  // One slot cannot hold the output image and its info: making the second
  // would release the first while it is being written.
  if (outImageIdE == outImageInfoIdE) {
    throw ert_Error("%sout image id and out image info id are both '%s'",
                    kBckSig, epi_name(outImageIdE));
  }
  // The input image and info stay alive while the output slots may replace
  // them.
  const eim_Image& img = dcrE.image(inImageIdE);
  // img is a plain reference; without this hold it would dangle once the output slot receives a
  // different object.
  const ebs_ObjectPtr imageHold =
      dcrE.entries().objectPtr(static_cast<int32>(inImageIdE));
  ert_TmplPtr<eim_ImageInfo> inInfo;
  if (inImageInfoIdE != epi_UNUSED) {
    // The const_cast only satisfies the pointer type. The input info is modified only when the
    // output id leads to the same object.
    inInfo.ptr(const_cast<eim_ImageInfo*>(&dcrE.imageInfo(inImageInfoIdE)));
  }
  auto& out = static_cast<eim_Image&>(
      dcrE.set(outImageIdE, ebs_classOf<eim_BYTE_IMAGE_ID>()));
  ert_TmplPtr<eim_ImageInfo> outInfo;
  if (outImageInfoIdE != epi_UNUSED) {
    outInfo.ptr(static_cast<eim_ImageInfo*>(
        &dcrE.set(outImageInfoIdE, ebs_classOf<eim_IMAGE_INFO_ID>())));
    // Copied before the early returns below, so the output info carries the input's fields even
    // when no pixels are processed.
    if (!inInfo.isNull() && outInfo.ptr() != inInfo.ptr()) *outInfo = *inInfo;
  }
  // Unless the action is epi_ENFORCE, an input info already flagged ends the work here. Without an
  // input info there is no flag to consult and processing goes on.
  if (actionTypeE != epi_ENFORCE && !inInfo.isNull() &&
      inInfo->backgroundSuppressionE) {
    return;
  }
  ets_IntPolygon kept;
  switch (imageSectionTypeE) {
    case epi_BOUNDING_BOX:
      // The box is stored in the info, so without an info there is nothing to keep and the call
      // ends without an error.
      if (inInfo.isNull()) return;
      kept = ets_IntPolygon(
          eim_subBoundingBox(inInfo->boundingBoxE, subBoundingBoxE));
      break;
    // Takes its box from the image itself, so this section also works with inImageInfoIdE set to
    // epi_UNUSED.
    case epi_WHOLE_IMAGE:
    {
      ets_IntRect box;
      if (!epi_cnv::intSubBox(img.boundingBox(), subBoundingBoxE, box)) {
        throw ert_Error("%ssub bounding box is out of range", kBckSig);
      }
      kept = ets_IntPolygon(box);
      break;
    }
    case epi_BOUNDING_POLYGON:
      if (inInfo.isNull()) return;
      // An info without a polygon is an error, unlike a missing info, which ends the call quietly.
      if (inInfo->boundingPolygonE.size() == 0) {
        throw ert_Error("%sno bounding polygon available", kBckSig);
      }
      kept = ets_IntPolygon(inInfo->boundingPolygonE);
      break;
    default:
      throw ert_Error("%sunhandled image section type %s", kBckSig,
                      epi_name(imageSectionTypeE));
  }
  backgroundSuppressionE.suppress(img, kept, out);
  // Set only after suppress has returned, so an exception there does not set the flag. A later run
  // with an action other than epi_ENFORCE stops early because of it.
  if (!outInfo.isNull()) outInfo->backgroundSuppressionE = true;
}

esm_OutStream& epi_BckSupCnv::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  epi_cnv::putVersion(outA, pid(), kVersion);
  epi_cnv::put(outA, kBckAction, actionTypeE);
  epi_cnv::put(outA, kBckSection, imageSectionTypeE);
  epi_cnv::putLine(outA, kBckSuppression);
  // The nested object writes its own form after its label line; the line break that follows
  // belongs to the text form only.
  backgroundSuppressionE.write(outA);
  if (outA.text()) outA.write("\n");
  epi_cnv::put(outA, kBckInImage, inImageIdE);
  epi_cnv::put(outA, kBckInInfo, inImageInfoIdE);
  epi_cnv::put(outA, kBckOutImage, outImageIdE);
  epi_cnv::put(outA, kBckOutInfo, outImageInfoIdE);
  epi_cnv::putLine(outA, kBckSubBox);
  subBoundingBoxE.writeData(outA);
  if (outA.text()) outA.write("\n");
  epi_cnv::putEnd(outA, pid());
  return outA;
}

// Has to follow the order of writeData, nested objects and their label lines included.
esm_InStream& epi_BckSupCnv::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  epi_cnv::getVersion(inA, pid(), kVersion);
  epi_cnv::get(inA, kBckAction, actionTypeE);
  epi_cnv::get(inA, kBckSection, imageSectionTypeE);
  epi_cnv::checkLine(inA, kBckSuppression);
  backgroundSuppressionE.read(inA);
  epi_cnv::get(inA, kBckInImage, inImageIdE);
  epi_cnv::get(inA, kBckInInfo, inImageInfoIdE);
  epi_cnv::get(inA, kBckOutImage, outImageIdE);
  epi_cnv::get(inA, kBckOutInfo, outImageInfoIdE);
  epi_cnv::checkLine(inA, kBckSubBox);
  subBoundingBoxE.readData(inA);
  epi_cnv::getEnd(inA);
  return inA;
}
