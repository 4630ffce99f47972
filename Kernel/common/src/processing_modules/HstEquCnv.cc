/*
 * Takes an image and its info from the data carrier, equalises the image over a chosen section and
 * puts both results into the output slots. inProcess() checks the slots, holds the inputs, makes
 * the outputs, copies the info and sets the flag last. writeData() and readData() mirror each
 * other: labels, field order and version must change in both together, or stored modules no longer
 * load.
 */
#include "Kernel/common/src/processing_modules/HstEquCnv.h"

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char kHstSig[] = "void epi_HstEquCnv::inProcess() const: ";

// The labels belong to the stored form and serve both writing and reading. Those with a value on
// the same line are padded to 24 columns.
const char kHstAction[] = "action type =           ";
const char kHstSection[] = "image section type =    ";
const char kHstInImage[] = "in image id =           ";
const char kHstInInfo[] = "in image info id =      ";
const char kHstOutImage[] = "out image id =          ";
const char kHstOutInfo[] = "out image info id =     ";
const char kHstEqualizer[] = "histogram equalization:";

}  // namespace

// Input and output ids are the same by default, so the converter works in place.
epi_HstEquCnv::epi_HstEquCnv()
    : actionTypeE(epi_ENFORCE),
      imageSectionTypeE(epi_BOUNDING_BOX),
      inImageIdE(epi_MAIN_BYTE_IMAGE),
      inImageInfoIdE(epi_MAIN_IMAGE_INFO),
      outImageIdE(epi_MAIN_BYTE_IMAGE),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO) {
  processApprovedOnlyE = false;
}

epi_HstEquCnv& epi_HstEquCnv::operator=(const epi_HstEquCnv& cnvA) {
  if (this == &cnvA) return *this;
  // The cast picks the assignment of the module part alone; the members of this class follow by
  // hand. A new member needs a line here and in both writeData() and readData().
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  actionTypeE = cnvA.actionTypeE;
  imageSectionTypeE = cnvA.imageSectionTypeE;
  inImageIdE = cnvA.inImageIdE;
  inImageInfoIdE = cnvA.inImageInfoIdE;
  outImageIdE = cnvA.outImageIdE;
  outImageInfoIdE = cnvA.outImageInfoIdE;
  histEqualizationE = cnvA.histEqualizationE;
  return *this;
}

void epi_HstEquCnv::inProcess() const {
  if (!dcrE.contains(inImageIdE)) {
    throw ert_Error("input image '%s' not found in data carrier",
                    epi_name(inImageIdE));
  }
  if (!dcrE.contains(inImageInfoIdE)) {
    throw ert_Error("input image info '%s' not found in data carrier",
                    epi_name(inImageInfoIdE));
  }
  // One slot cannot hold the output image and its info: making the second
  // would release the first while it is being written.
  if (outImageIdE == outImageInfoIdE) {
    throw ert_Error("%sout image id and out image info id are both '%s'",
                    kHstSig, epi_name(outImageIdE));
  }
  // The inputs stay alive while the output slots may replace them.
  const ebs_ObjectPtr imageHold =
      dcrE.entries().objectPtr(static_cast<int32>(inImageIdE));
  const ebs_ObjectPtr infoHold =
      dcrE.entries().objectPtr(static_cast<int32>(inImageInfoIdE));
  // Both inputs are looked up before the output slots are made; with in-place ids a later lookup
  // could find the new output instead.
  const eim_Image& img = dcrE.image(inImageIdE);
  const eim_ImageInfo& inInfo = dcrE.imageInfo(inImageInfoIdE);
  auto& out = static_cast<eim_Image&>(
      dcrE.set(outImageIdE, ebs_classOf<eim_BYTE_IMAGE_ID>()));
  auto& outInfo = static_cast<eim_ImageInfo&>(
      dcrE.set(outImageInfoIdE, ebs_classOf<eim_IMAGE_INFO_ID>()));
  // In place, the output slot may still hold the very same info object, which then needs no copy.
  if (&outInfo != &inInfo) outInfo = inInfo;
  // The info has been copied by now, but a separate output image stays as set() made it, without
  // the input's pixels. Under epi_WAIVE a flagged image is skipped here; under epi_ENFORCE it is
  // equalised again.
  if (actionTypeE != epi_ENFORCE && inInfo.histogramEqualizationE) return;
  switch (imageSectionTypeE) {
    case epi_BOUNDING_BOX:
      histEqualizationE.equalize(img, ets_IntRect(inInfo.boundingBoxE), out);
      break;
    case epi_WHOLE_IMAGE:
      histEqualizationE.equalize(img, img.boundingBox(), out);
      break;
    case epi_BOUNDING_POLYGON:
      // The output slots already exist when this throws, but the output flag still has the input's
      // value.
      if (inInfo.boundingPolygonE.size() == 0) {
        throw ert_Error("%sno bounding polygon available", kHstSig);
      }
      histEqualizationE.equalize(img, inInfo.boundingPolygonE, out);
      break;
    default:
      throw ert_Error("%sunhandled image section type %s", kHstSig,
                      epi_name(imageSectionTypeE));
  }
  // Set after the equaliser has returned, so an error on the way does not mark an image as
  // equalised that was not.
  outInfo.histogramEqualizationE = true;
}

esm_OutStream& epi_HstEquCnv::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  epi_cnv::putVersion(outA, pid(), kVersion);
  epi_cnv::put(outA, kHstAction, actionTypeE);
  epi_cnv::put(outA, kHstSection, imageSectionTypeE);
  epi_cnv::put(outA, kHstInImage, inImageIdE);
  epi_cnv::put(outA, kHstInInfo, inImageInfoIdE);
  epi_cnv::put(outA, kHstOutImage, outImageIdE);
  epi_cnv::put(outA, kHstOutInfo, outImageInfoIdE);
  epi_cnv::putLine(outA, kHstEqualizer);
  histEqualizationE.write(outA);
  // In the text form the end mark needs a line of its own; the binary form gets no extra byte.
  if (outA.text()) outA.write("\n");
  epi_cnv::putEnd(outA, pid());
  return outA;
}

// Fields are read straight into the object, so an error part of the way leaves the earlier ones
// already changed.
esm_InStream& epi_HstEquCnv::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  epi_cnv::getVersion(inA, pid(), kVersion);
  epi_cnv::get(inA, kHstAction, actionTypeE);
  epi_cnv::get(inA, kHstSection, imageSectionTypeE);
  epi_cnv::get(inA, kHstInImage, inImageIdE);
  epi_cnv::get(inA, kHstInInfo, inImageInfoIdE);
  epi_cnv::get(inA, kHstOutImage, outImageIdE);
  epi_cnv::get(inA, kHstOutInfo, outImageInfoIdE);
  epi_cnv::checkLine(inA, kHstEqualizer);
  histEqualizationE.read(inA);
  epi_cnv::getEnd(inA);
  return inA;
}
