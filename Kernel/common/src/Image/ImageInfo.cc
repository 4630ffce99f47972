/*
 * Initialises, copies, compares and streams the metadata record kept beside an image, and lets a
 * counted pointer take such a record from a general object pointer. Every constructor runs
 * rawInit, and the copying ones then go through assignment. Writing and reading must walk the
 * fields in the same order, because the binary branch writes no labels between them. A new field
 * therefore needs its place in rawInit, assignment, comparison, writeData and readData alike.
 */
#include "Kernel/common/src/Image/ImageInfo.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

eim_ImageInfo::eim_ImageInfo() { rawInit(); }

eim_ImageInfo::eim_ImageInfo(const eim_ImageInfo& infoA)
    : ert_RefCounter(), ebs_Stored(infoA) {
  rawInit();
  operator=(infoA);
}

eim_ImageInfo::eim_ImageInfo(const ebs_Object& objectA) {
  rawInit();
  // Picks the ebs_Object overload, so an object of another class throws and no record comes into
  // being.
  operator=(objectA);
}

// The box, polygon, camera, tag and acquisition time are left alone: during construction they hold
// what their own default constructors gave them, and on a later call they keep their current
// values.
void eim_ImageInfo::rawInit() {
  idE = 0;
  sequenceNrE = -1;
  sequenceCounterE = 0;
  imageNrE = 0;
  principalMatE.setIdentity();
  confidenceE = 0.0;
  backgroundSuppressionE = false;
  histogramEqualizationE = false;
}

eim_ImageInfo& eim_ImageInfo::operator=(const eim_ImageInfo& infoA) {
  if (&infoA == this) return *this;
  idE = infoA.idE;
  sequenceNrE = infoA.sequenceNrE;
  sequenceCounterE = infoA.sequenceCounterE;
  imageNrE = infoA.imageNrE;
  boundingBoxE = infoA.boundingBoxE;
  boundingPolygonE = infoA.boundingPolygonE;
  cameraE = infoA.cameraE;
  imageTagE = infoA.imageTagE;
  principalMatE = infoA.principalMatE;
  acquisitionTimeE = infoA.acquisitionTimeE;
  confidenceE = infoA.confidenceE;
  backgroundSuppressionE = infoA.backgroundSuppressionE;
  histogramEqualizationE = infoA.histogramEqualizationE;
  return *this;
}

bool eim_ImageInfo::operator==(const ebs_Object& objectA) const {
  const eim_ImageInfo* other = as<eim_ImageInfo>(objectA, eim_IMAGE_INFO_ID);
  if (other == nullptr) return false;
  // The tolerance scales with the larger confidence: 0.5 and 0.50004 differ by 4e-5, under the
  // limit of about 5e-5, and count as equal, while 0.5 and 0.5001 do not. Two zeros match because
  // 0 <= 0 holds, but zero matches no other value, and a NaN makes a record unequal even to
  // itself.
  const double c = confidenceE, oc = other->confidenceE;
  return acquisitionTimeE.seconds() == other->acquisitionTimeE.seconds() &&
         idE == other->idE && sequenceNrE == other->sequenceNrE &&
         sequenceCounterE == other->sequenceCounterE &&
         imageNrE == other->imageNrE &&
         boundingBoxE == other->boundingBoxE &&
         boundingPolygonE == other->boundingPolygonE &&
         cameraE == other->cameraE && imageTagE == other->imageTagE &&
         principalMatE == other->principalMatE &&
         std::fabs(c - oc) <= 1e-4 * std::max(std::fabs(c), std::fabs(oc)) &&
         backgroundSuppressionE == other->backgroundSuppressionE &&
         histogramEqualizationE == other->histogramEqualizationE;
}

// Not a reset: the numbers, flags, matrix, camera and time keep their values.
void eim_ImageInfo::free() {
  imageTagE.free();
  boundingPolygonE.free();
}

esm_OutStream& eim_ImageInfo::writeData(esm_OutStream& outA) const {
  if (!outA.text()) {
    // The version leads so that readData can refuse a newer block before it reads a field.
    ebs_Version(200).write(outA);
    imageTagE.writeBlock(outA);
    acquisitionTimeE.write(outA);
    outA.write(idE);
    outA.write(sequenceNrE);
    outA.write(sequenceCounterE);
    outA.write(imageNrE);
    boundingBoxE.writeData(outA);
    boundingPolygonE.write(outA);
    cameraE.write(outA);
    principalMatE.write(outA);
    outA.write(confidenceE);
    outA.write(backgroundSuppressionE);
    outA.write(histogramEqualizationE);
    return outA;
  }
  // readData checks for these labels word by word, so a changed label must be changed there as
  // well.
  outA.write("version = ");
  ebs_Version(200).write(outA);
  outA.write("\nacquisition time = ");
  acquisitionTimeE.write(outA);
  // This label has no leading line break, unlike those after it, because the text form of the time
  // already ends its line.
  outA.write("image tag =        ");
  imageTagE.write(outA);
  outA.write("\nid =               ");
  outA.write(idE);
  outA.write("\nsequence number =  ");
  outA.write(sequenceNrE);
  outA.write("\nsequence counter = ");
  outA.write(sequenceCounterE);
  outA.write("\nimage number =     ");
  outA.write(imageNrE);
  outA.write("\nbounding box:\n");
  boundingBoxE.writeData(outA);
  outA.write("\nbounding polygon =\n");
  boundingPolygonE.write(outA);
  outA.write("\ncamera param:\n");
  cameraE.write(outA);
  outA.write("\nprincipal matrix:\n");
  principalMatE.write(outA);
  outA.write("\nconfidence =  ");
  outA.write(confidenceE);
  outA.write("\nbackground suppression =  ");
  outA.write(backgroundSuppressionE);
  outA.write("\nhistogram equalization =  ");
  outA.write(histogramEqualizationE);
  outA.write("\n");
  return outA;
}

esm_InStream& eim_ImageInfo::readData(esm_InStream& inA) {
  const bool text = inA.text();
  if (text) inA.check("version =");
  ebs_Version version;
  version.read(inA);
  // Throws for a version above 200 while the record is still untouched. Older blocks are read in
  // the same layout, with no branch on the number.
  ebs_Version(200).checkNewer(version, pid());
  if (text) {
    inA.check("acquisition time =");
    esm_spc(inA);
    acquisitionTimeE.read(inA);
    inA.check("image tag =");
    esm_spc(inA);
    // Takes the rest of the line after the blanks that pad the label, so a tag's own leading
    // blanks do not survive the text form.
    imageTagE.readLine(inA);
  } else {
    imageTagE.readBlock(inA);
    acquisitionTimeE.read(inA);
  }
  if (text) inA.check("id =");
  // From here on both forms share one order. Values go straight into this record, so a read that
  // throws partway leaves the earlier fields already replaced.
  inA.read(idE);
  if (text) inA.check("sequence number =");
  inA.read(sequenceNrE);
  if (text) inA.check("sequence counter =");
  inA.read(sequenceCounterE);
  if (text) inA.check("image number =");
  inA.read(imageNrE);
  if (text) inA.check("bounding box:");
  boundingBoxE.readData(inA);
  if (text) inA.check("bounding polygon =");
  boundingPolygonE.read(inA);
  if (text) inA.check("camera param:");
  cameraE.read(inA);
  if (text) inA.check("principal matrix:");
  principalMatE.read(inA);
  if (text) inA.check("confidence =");
  inA.read(confidenceE);
  if (text) inA.check("background suppression =");
  inA.read(backgroundSuppressionE);
  if (text) inA.check("histogram equalization =");
  inA.read(histogramEqualizationE);
  return inA;
}

eim_ImageInfoPtr& eim_ImageInfoPtr::operator=(const ebs_ObjectPtr& objectPtrA) {
  attach(objectPtrA.ptr(),
         "eim_ImageInfoPtr& eim_ImageInfoPtr::operator=( const ebs_ObjectPtr& "
         "objectPtrA ): pointer references wrong object ",
         "");
  return *this;
}

eim_ImageInfoPtr& eim_ImageInfoPtr::operator=(
    const ebs_ObjectFRPtr& objectFRPtrA) {
  // A reference with neither a loaded object nor a file name counts as empty. It has to be caught
  // before the dereference below, which would have nothing to fetch.
  if (!objectFRPtrA.loaded() && objectFRPtrA.file().empty()) {
    ert_TmplPtr<eim_ImageInfo>::free();
    return *this;
  }
  attach(&*objectFRPtrA,
         "eim_ImageInfoPtr& eim_ImageInfoPtr::operator=( const "
         "ebs_ObjectFRPtr& objectFRPtrA ): pointer references wrong object ",
         "");
  return *this;
}
