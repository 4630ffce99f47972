/*
 * Puts the toolkit's vtk_DCR in front of a kernel epi_CommonDCR: each object owns one carrier, and
 * its methods read or change that carrier. The work largely runs through vtk_guard, which is given
 * the signature to report under and hands back the callable's result, while vtk_carrier helpers
 * deal with images, templates and graphs. Helpers tell what they found through null, false, an
 * Outcome or an ImageFault, and the methods here turn that into a return value or a vtk_Error. The
 * image puts check size first, then drop old detection results, store the pixels and mark the
 * carrier ready, in that order. Size queries go with the getters that fill a caller's buffer.
 */
#include "Kernel/common/src/Toolkit/DCR.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Toolkit/CarrierImages.h"
#include "Kernel/common/src/Toolkit/CarrierQueries.h"
#include "Kernel/common/src/Toolkit/CarrierTemplates.h"
#include "Kernel/common/src/Toolkit/Guard.h"
#include "Kernel/common/src/Toolkit/Signatures.h"

using vtk_carrier::Outcome;
namespace sig = vtk_signatures;

// Each constructor allocates a carrier, which is why the methods use dcrE without a null check.
vtk_DCR::vtk_DCR() : dcrE(new epi_CommonDCR()) {}

// An empty carrier is made first because operator= assigns into an existing one.
vtk_DCR::vtk_DCR(const vtk_DCR& dcrA) : dcrE(new epi_CommonDCR()) {
  operator=(dcrA);
}

// Copies the kernel carrier's content; dcrA itself stays with the caller.
vtk_DCR::vtk_DCR(const epi_CommonDCR& dcrA) : dcrE(new epi_CommonDCR()) {
  operator=(dcrA);
}

// dcrE is owned by this object alone and is not shared by copies.
vtk_DCR::~vtk_DCR() { delete dcrE; }

// Assigns the carriers' contents, not the pointers. Two objects holding the same pointer would
// both delete it.
vtk_DCR& vtk_DCR::operator=(const vtk_DCR& dcrA) {
  if (this != &dcrA) *dcrE = *dcrA.dcrE;
  return *this;
}

// dcrA may be the very carrier this object holds, so the addresses are compared to catch
// self-assignment.
vtk_DCR& vtk_DCR::operator=(const epi_CommonDCR& dcrA) {
  if (dcrE != &dcrA) *dcrE = dcrA;
  return *this;
}

// Uses the carrier's copy() under the guard where operator= uses its assignment. Copying an object
// to itself does nothing.
vtk_DCR& vtk_DCR::copy(const vtk_DCR& dcrA) {
  vtk_guard(sig::kCopy, [&] {
    if (this != &dcrA) dcrE->copy(*dcrA.dcrE);
  });
  return *this;
}

// Calls free() on the carrier but keeps the allocation, so dcrE remains valid for later calls.
void vtk_DCR::free() {
  vtk_guard(sig::kFree, [&] { dcrE->free(); });
}

// Assigns from left to right and returns the target, so a >> b >> c first sets b from a and then c
// from b.
vtk_DCR& vtk_DCR::operator>>(vtk_DCR& dcrA) const { return dcrA = *this; }

// The toolkit's "approved" is the carrier's ready flag, the same one that the image puts set to
// true.
bool vtk_DCR::approved() const {
  return vtk_guard(sig::kApproved, [&] { return dcrE->ready(); });
}

void vtk_DCR::approved(bool approvedA) {
  vtk_guard(sig::kSetApproved, [&] { dcrE->ready(approvedA); });
}

float vtk_DCR::confidence() const {
  return vtk_guard(sig::kConfidence, [&] { return dcrE->confidence(); });
}

void vtk_DCR::confidence(float confidenceA) {
  vtk_guard(sig::kSetConfidence, [&] { dcrE->confidence(confidenceA); });
}

float vtk_DCR::classConfidence(vtk_ObjectClassType classTypeA) const {
  return vtk_guard(sig::kClassConfidence,
                   [&] { return dcrE->classConfidence(classTypeA); });
}

int32 vtk_DCR::trackID() const {
  return vtk_guard(sig::kTrackID, [&] { return dcrE->trackID(); });
}

int32 vtk_DCR::imageID() const {
  return vtk_guard(sig::kImageID, [&] { return dcrE->imageID(); });
}

void vtk_DCR::imageID(int32 imageIDA) {
  vtk_guard(sig::kSetImageID, [&] { dcrE->imageID(imageIDA); });
}

int32 vtk_DCR::imageNr() const {
  return vtk_guard(sig::kImageNr, [&] { return dcrE->imageNr(); });
}

void vtk_DCR::imageNr(int32 imageNrA) {
  vtk_guard(sig::kSetImageNr, [&] { dcrE->imageNr(imageNrA); });
}

// A null buffer is accepted and leaves nothing written, though the tag is still asked for first.
void vtk_DCR::getImageTag(char* stringBufA, int32 bufLengthA) const {
  vtk_guard(sig::kGetImageTag, [&] {
    const ebs_String& tag = dcrE->imageTag();
    // A size of 0 or less has no room: nothing is written.
    if (stringBufA == nullptr || bufLengthA <= 0) return;
    // A tag without a string counts as an empty one, since strncpy must not be given null.
    std::strncpy(stringBufA, tag.cStr() == nullptr ? "" : tag.cStr(),
                 static_cast<size_t>(bufLengthA));
  });
}

// A null tag is stored as an empty string, so ebs_String is not built from null.
void vtk_DCR::putImageTag(const char* imageTagA) {
  vtk_guard(sig::kPutImageTag, [&] {
    dcrE->imageTag(ebs_String(imageTagA == nullptr ? "" : imageTagA));
  });
}

double vtk_DCR::acquisitionTime() const {
  return vtk_guard(sig::kAcquisitionTime,
                   [&] { return dcrE->acquisitionTime(); });
}

void vtk_DCR::setAcquisitionTime(double timeA) { dcrE->acquisitionTime(timeA); }

// The helper tells an absent age from an invalid one. Both are thrown after the guard has
// returned, each with its own text, and the value is returned only if neither applies.
float vtk_DCR::age() const {
  float value = 0;
  const Outcome outcome = vtk_guard(sig::kAge, vtk_kSigColonLineNl, [&] {
    return vtk_carrier::age(*dcrE, &value);
  });
  if (outcome == Outcome::kAbsent) {
    throw vtk_Error("%s:\nData Carrier does not contain an age value.\n",
                    sig::kAge);
  }
  if (outcome == Outcome::kInvalid) {
    throw vtk_Error("%s:\nInvalid age object in data carrier.\n", sig::kAge);
  }
  return value;
}

// Same work as the pointer form under its own signature; here the four outputs cannot be left out.
void vtk_DCR::getBoundingBox(float& xMinA, float& yMinA, float& xMaxA,
                             float& yMaxA) const {
  box(&xMinA, &yMinA, &xMaxA, &yMaxA, sig::kBoundingBoxRefs);
}

// Null may be passed for a side the caller does not want.
void vtk_DCR::getBoundingBox(float* xMinPtrA, float* yMinPtrA, float* xMaxPtrA,
                             float* yMaxPtrA) const {
  box(xMinPtrA, yMinPtrA, xMaxPtrA, yMaxPtrA, sig::kGetBoundingBox);
}

// Shared body of both getBoundingBox forms; signatureA makes an error name the form that was
// called. The rectangle is fetched into a local first, so the outputs stay unchanged when no box
// is found.
void vtk_DCR::box(float* xMinPtrA, float* yMinPtrA, float* xMaxPtrA,
                  float* yMaxPtrA, const char* signatureA) const {
  ets_FloatRect box;
  const bool found = vtk_guard(signatureA, [&] {
    return vtk_carrier::boundingBox(*dcrE, &box);
  });
  if (!found) {
    throw vtk_Error("%s:\nNo bounding box information available in data "
                    "carrier.",
                    signatureA);
  }
  if (xMinPtrA != nullptr) *xMinPtrA = box.vecMinE.xE;
  if (yMinPtrA != nullptr) *yMinPtrA = box.vecMinE.yE;
  if (xMaxPtrA != nullptr) *xMaxPtrA = box.vecMaxE.xE;
  if (yMaxPtrA != nullptr) *yMaxPtrA = box.vecMaxE.yE;
}

// A carrier without a pose is a normal answer here: false, with the caller's values unchanged,
// because the helper writes into locals. Null outputs are skipped.
bool vtk_DCR::getPoseAngles(float* tiltPtrA, float* panPtrA,
                            float* rollPtrA) const {
  float tilt = 0, pan = 0, roll = 0;
  const bool found = vtk_guard(sig::kGetPoseAngles, vtk_kSigInternal, [&] {
    return vtk_carrier::poseAngles(*dcrE, &tilt, &pan, &roll);
  });
  if (!found) return false;
  if (tiltPtrA != nullptr) *tiltPtrA = tilt;
  if (panPtrA != nullptr) *panPtrA = pan;
  if (rollPtrA != nullptr) *rollPtrA = roll;
  return true;
}

bool vtk_DCR::getPoseMatrix(float* xxA, float* xyA, float* xzA, float* yxA,
                            float* yyA, float* yzA, float* zxA, float* zyA,
                            float* zzA) const {
  // Row by row, so an element sits at 3 * row + column: yzA is at 3 * 1 + 2 = 5. The helper
  // depends on this order.
  float* const outputs[9] = {xxA, xyA, xzA, yxA, yyA, yzA, zxA, zyA, zzA};
  return vtk_guard(sig::kGetPoseMatrix, vtk_kSigInternal, [&] {
    return vtk_carrier::poseMatrix(*dcrE, outputs);
  });
}

// An absent light info returns false, while an invalid one throws. The output pointers go straight
// to the helper.
bool vtk_DCR::getLightInfo(float* xA, float* yA, float* zA,
                           float* ambientA) const {
  const Outcome outcome = vtk_guard(sig::kGetLightInfo, vtk_kSigInternal, [&] {
    return vtk_carrier::lightInfo(*dcrE, xA, yA, zA, ambientA);
  });
  // Checked before the return so that an invalid object is not mistaken for an absent one.
  if (outcome == Outcome::kInvalid) {
    throw vtk_Error("%s:\nLight info is invalid\n", sig::kGetLightInfo);
  }
  return outcome == Outcome::kOk;
}

uint32 vtk_DCR::userDataSize() const {
  return vtk_guard(sig::kUserDataSize, [&]() -> uint32 {
    // No user data means size 0; the object is asked for only once it is known to be there.
    if (!dcrE->contains(epi_USER_DATA)) return 0;
    return static_cast<uint32>(ebs_ByteArr(dcrE->object(epi_USER_DATA)).size());
  });
}

uint32 vtk_DCR::getUserData(void* bufferPtrA, uint32 bufferSizeA) {
  return vtk_guard(sig::kGetUserData, [&] {
    return dcrE->getUserData(bufferPtrA, bufferSizeA);
  });
}

void vtk_DCR::putUserData(const void* bufferPtrA, uint32 bufferSizeA) {
  vtk_guard(sig::kPutUserData,
            [&] { dcrE->putUserData(bufferPtrA, bufferSizeA); });
}

int32 vtk_DCR::numberOfNodes() const {
  return vtk_guard(sig::kNumberOfNodes,
                   [&] { return vtk_carrier::numberOfNodes(*dcrE); });
}

// Common lookup for the node getters. It returns an untyped pointer into the carrier's graph,
// which the callers cast back to egp_SpatialNode, read at once and do not keep.
const void* vtk_DCR::node(int32 indexA, const char* signatureA,
                          const char* missingA) const {
  const egp_SpatialGraph* graph =
      vtk_guard(signatureA, [&] { return vtk_carrier::landmarkGraph(*dcrE); });
  // missingA lets each caller say which information it was after.
  if (graph == nullptr) throw vtk_Error("%s: %s", signatureA, missingA);
  // Nothing outside the graph's nodes is read.
  if (indexA < 0 || indexA >= graph->numberOfNodes()) {
    // A graph of 5 nodes reports the range 0 .. 4. An empty graph refuses every index and reports
    // 0 .. -1.
    throw vtk_Error("%s:\nnode index %i outside 0 .. %i", signatureA, indexA,
                    graph->numberOfNodes() - 1);
  }
  return &graph->spatialNode(indexA);
}

// Takes a position in the graph, from 0 to numberOfNodes() - 1, and returns the ID stored there.
// getNodePosition() takes a node ID instead.
int32 vtk_DCR::nodeID(int32 indexA) const {
  return static_cast<const egp_SpatialNode*>(
             node(indexA, sig::kNodeID, "no node ID information available"))
      ->idE;
}

// Axis 0 is x, 1 is y and any other value is z. The index is checked in node(), and signatureA
// makes an error name the public getter.
float vtk_DCR::coordinate(int32 indexA, int32 axisA,
                          const char* signatureA) const {
  const ets_Float3DVec& p =
      static_cast<const egp_SpatialNode*>(
          node(indexA, signatureA, "no position information available"))
          ->positionE;
  return axisA == 0 ? p.xE : (axisA == 1 ? p.yE : p.zE);
}

float vtk_DCR::nodeXPosition(int32 indexA) const {
  return coordinate(indexA, 0, sig::kNodeXPosition);
}

float vtk_DCR::nodeYPosition(int32 indexA) const {
  return coordinate(indexA, 1, sig::kNodeYPosition);
}

float vtk_DCR::nodeZPosition(int32 indexA) const {
  return coordinate(indexA, 2, sig::kNodeZPosition);
}

// Goes by node ID rather than index and reports through its return value, where nodeXPosition()
// throws for an index out of range.
bool vtk_DCR::getNodePosition(int32 nodeIdA, float* xPtrA, float* yPtrA,
                              float* zPtrA) const {
  return vtk_guard(sig::kGetNodePosition, [&] {
    return vtk_carrier::nodePosition(vtk_carrier::landmarkGraph(*dcrE),
                                     nodeIdA, xPtrA, yPtrA, zPtrA);
  });
}

// Every outcome but kOk becomes false, so the caller cannot tell an absent normal from an invalid
// one.
bool vtk_DCR::getSurfaceNormal(int nodeIdA, float* xPtrA, float* yPtrA,
                               float* zPtrA) const {
  return vtk_guard(sig::kGetSurfaceNormal, [&] {
    return vtk_carrier::surfaceNormal(*dcrE, nodeIdA, xPtrA, yPtrA, zPtrA) ==
           Outcome::kOk;
  });
}

// The helper decides whether enough positions were given; its false becomes the error below, after
// the guard has returned.
void vtk_DCR::setFaceCoordinates(float xEyeLftA, float yEyeLftA,
                                 float xEyeRgtA, float yEyeRgtA,
                                 float xMouthCtrA, float yMouthCtrA) {
  const bool done = vtk_guard(sig::kSetFaceCoordinates, [&] {
    return vtk_carrier::setFaceCoordinates(*dcrE, xEyeLftA, yEyeLftA, xEyeRgtA,
                                           yEyeRgtA, xMouthCtrA, yMouthCtrA);
  });
  if (!done) {
    throw vtk_Error("%s:\nToo few face coordinates. At least two positions on "
                    "the face must be specified.",
                    sig::kSetFaceCoordinates);
  }
}

// The puts call this before they change the carrier, so an image refused for its size leaves the
// old content and detection results in place.
void vtk_DCR::checkImageSize(uint32 widthA, uint32 heightA, uint32 channelsA,
                             const char* signatureA) {
  if (!vtk_carrier::imageFits(widthA, heightA, channelsA)) {
    throw vtk_Error(
        "%s:\nImage is too large.\nImages bigger than 2 Gigabytes are "
        "currently not supported by the SDK.",
        signatureA);
  }
}

namespace {

// The bytes between row starts of an interleaved put: rowStrideA, or the
// row's own bytes for 0. A stride below the row's bytes would read rows
// over each other and past the buffer's end: it is refused.
int64 rowBytes(uint32 rowStrideA, uint32 widthA, int32 pixelBytesA,
               const char* signatureA) {
  // Widened before multiplying: a width of 2000000000 with 3 bytes per pixel gives 6000000000,
  // which 32 bits cannot hold.
  const int64 row = int64(widthA) * pixelBytesA;
  if (rowStrideA == 0) return row;
  // For 100 RGB pixels a row has 300 bytes: a stride of 0 yields 300, 299 is refused, and 304 is
  // returned as it is, leaving 4 bytes between rows.
  if (rowStrideA < row) {
    throw vtk_Error("%s:\nrowStrideA (%u) is below the %lli bytes of a row",
                    signatureA, rowStrideA, static_cast<long long>(row));
  }
  return rowStrideA;
}

// An image with a side of 0 has no pixels to read, so null is accepted for it.
void requirePixels(const void* bufferPtrA, uint32 widthA, uint32 heightA,
                   const char* signatureA) {
  if (bufferPtrA == nullptr && widthA != 0 && heightA != 0) {
    throw vtk_Error("%s:\nbufferPtrA == NULL", signatureA);
  }
}

}  // namespace

// Interleaved put for grey and RGB. Size, buffer and stride are checked before the guard, so those
// refusals leave the carrier as it was.
void vtk_DCR::putImage(const void* bufferPtrA, uint32 widthA, uint32 heightA,
                       vtk_ImageType typeA, uint32 rowStrideA) {
  const char* const signature = sig::kPutImage;
  const uint8* pixels = static_cast<const uint8*>(bufferPtrA);
  // The signed values are used only after checkImageSize() has accepted the unsigned ones.
  const int32 width = static_cast<int32>(widthA);
  const int32 height = static_cast<int32>(heightA);
  if (typeA == vtk_GRAY_BYTE || typeA == vtk_RGB_BYTE) {
    // Bytes per pixel, used for the size limit as well as for the row length.
    const int32 pixelBytes = typeA == vtk_GRAY_BYTE ? 1 : 3;
    checkImageSize(widthA, heightA, pixelBytes, signature);
    requirePixels(bufferPtrA, widthA, heightA, signature);
    const int64 row = rowBytes(rowStrideA, widthA, pixelBytes, signature);
    vtk_guard(signature, [&] {
      // Old detection results belong to the former image and go first. The ready flag is set last,
      // so a put that throws on the way does not reach it.
      dcrE->detectionReset();
      if (typeA == vtk_GRAY_BYTE) {
        vtk_carrier::putGrey(*dcrE, pixels, width, height, row);
      } else {
        vtk_carrier::putColour(*dcrE, pixels, width, height, 3, row);
      }
      dcrE->ready(true);
    });
    return;
  }
  // The detection results go for any type, even one then refused.
  vtk_guard(signature, [&] { dcrE->detectionReset(); });
  throw vtk_Error("%s:\ninvalid type value '%i'", signature,
                  static_cast<int32>(typeA));
}

// Errors name putImage's signature, since the whole work is done there.
void vtk_DCR::putGrayByteImage(const void* bufferPtrA, uint32 widthA,
                               uint32 heightA, uint32 rowStrideA) {
  putImage(bufferPtrA, widthA, heightA, vtk_GRAY_BYTE, rowStrideA);
}

// The input is RGB, so size and stride are counted with 3 bytes per pixel, although the pixels are
// handed on as luminance. Otherwise it follows the same order as putImage().
void vtk_DCR::putRGBInGrayscaleImage(const void* bufferPtrA, uint32 widthA,
                                     uint32 heightA, uint32 rowStrideA) {
  const char* const signature = sig::kPutRGBInGrayscaleImage;
  checkImageSize(widthA, heightA, 3, signature);
  requirePixels(bufferPtrA, widthA, heightA, signature);
  const int64 row = rowBytes(rowStrideA, widthA, 3, signature);
  vtk_guard(signature, [&] {
    dcrE->detectionReset();
    vtk_carrier::putLuminance(*dcrE, static_cast<const uint8*>(bufferPtrA),
                              static_cast<int32>(widthA),
                              static_cast<int32>(heightA), row);
    dcrE->ready(true);
  });
}

// Planar put: Y, U and V each come with a buffer, a pixel stride and a row stride of their own.
void vtk_DCR::putImage(int widtA, int heightA, const void* yBufferPtrA,
                       int yPixelStrideA, int yRowStrideA,
                       const void* uBufferPtrA, int uPixelStrideA,
                       int uRowStrideA, const void* vBufferPtrA,
                       int vPixelStrideA, int vRowStrideA,
                       vtk_ImageType typeA) {
  const char* const signature = sig::kPutPlanarImage;
  // Counted with 3 channels whatever typeA is, so 1000 by 1000 counts as 3000000 bytes. The sides
  // are cast to unsigned, which turns -1 into 4294967295.
  checkImageSize(static_cast<uint32>(widtA), static_cast<uint32>(heightA), 3,
                 signature);
  vtk_guard(signature, [&] {
    dcrE->detectionReset();
    // Strides and pointers go on as given. typeA is cast to the kernel's enum by its number, so
    // the values of both enums have to agree.
    dcrE->putImage(widtA, heightA, static_cast<const uint8*>(yBufferPtrA),
                   yPixelStrideA, yRowStrideA,
                   static_cast<const uint8*>(uBufferPtrA), uPixelStrideA,
                   uRowStrideA, static_cast<const uint8*>(vBufferPtrA),
                   vPixelStrideA, vRowStrideA,
                   static_cast<epi_ImageFormatType>(typeA));
    dcrE->ready(true);
  });
}

// The file is read into a local image first. A file that fails to read therefore leaves the
// carrier's detection results in place.
void vtk_DCR::readGrayByteImage(const char* fileA) {
  vtk_guard(sig::kReadGrayByteImage, [&] {
    eim_ByteImagePtr image;
    vtk_carrier::readImageFile(fileA, *image);
    dcrE->detectionReset();
    eim_ImagePtr(*image) >> *dcrE;
  });
}

// Same steps as readGrayByteImage() with an RGB image as the target; the type of the local decides
// what the file is read into.
void vtk_DCR::readImage(const char* fileA) {
  vtk_guard(sig::kReadImage, [&] {
    eim_RGBByteImagePtr image;
    vtk_carrier::readImageFile(fileA, *image);
    dcrE->detectionReset();
    eim_ImagePtr(*image) >> *dcrE;
  });
}

namespace {

// The channels of an output type; 0 for any other type.
int32 channelsOf(vtk_ImageType typeA) {
  // Callers use the 0 as a mark for a type to refuse, so it must not become a real channel count.
  return typeA == vtk_GRAY_BYTE ? 1 : (typeA == vtk_RGB_BYTE ? 3 : 0);
}

}  // namespace

// Returns the bytes needed for the image in the asked type and, through the pointers, its sides.
// Either pointer may be null.
int vtk_DCR::imageSize(vtk_ImageType typeA, int* widthPtrA,
                       int* heightPtrA) const {
  const char* const signature = sig::kImageSize;
  using vtk_carrier::ImageFault;
  const vtk_carrier::CarriedImage found =
      vtk_guard(signature, vtk_kSigInternal, [&] {
        vtk_carrier::CarriedImage image = vtk_carrier::carriedImage(*dcrE, false);
        if (image.faultE == ImageFault::kBadImage) {
          // Thrown inside the guard as a kernel error, unlike the two faults below, which are
          // thrown as vtk_Error once the guard has returned.
          throw ert_Error("%s:\ndata carrier contains invalid image (%s)",
                          signature, image.classNameE);
        }
        return image;
      });
  if (found.faultE == ImageFault::kBadPreCue) {
    throw vtk_Error("%s:\ndata carrier contains invalid pretremplate (%s)",
                    signature, found.classNameE);
  }
  if (found.faultE == ImageFault::kNoImage) {
    throw vtk_Error("%s:\ndata carrier contains no image or pretemplate",
                    signature);
  }
  // A count no int holds is refused before the outputs change; only the
  // refused type comes after them.
  const int32 channels = channelsOf(typeA);
  // Computed in 64 bits: 30000 by 30000 in RGB is 2700000000, above the 2147483647 an int holds,
  // and is refused; in grey it is 900000000 and passes. An unknown type gives 0 and passes too, to
  // be refused further down.
  const int64 bytes = int64(found.widthE) * found.heightE * channels;
  if (bytes > INT32_MAX) {
    throw vtk_Error("%s:\n%lli bytes are more than an int can count",
                    signature, static_cast<long long>(bytes));
  }
  // Runs before the type is judged, so a caller with an invalid type still gets width and height
  // along with the error.
  if (widthPtrA != nullptr) *widthPtrA = found.widthE;
  if (heightPtrA != nullptr) *heightPtrA = found.heightE;
  if (channels == 0) {
    throw vtk_Error("%s:\nInvalid typeA (%i). Use vtk_GRAY_BYTE or "
                    "vtk_RGB_BYTE",
                    signature, static_cast<int32>(typeA));
  }
  return static_cast<int>(bytes);
}

// The helper does the copying and reports a fault, and this method supplies the text for it. Width
// and height are written only after the switch, so a throw leaves them unchanged.
void vtk_DCR::getImage(vtk_ImageType typeA, int* widthPtrA, int* heightPtrA,
                       void* bufferPtrA, int bufferSizeA) const {
  const char* const signature = sig::kGetImage;
  using vtk_carrier::ImageFault;
  const vtk_carrier::ImageCopy copy =
      vtk_guard(signature, vtk_kSigInternal, [&] {
        // An unknown type goes in as 0 channels; the helper is left to judge it, and its fault
        // picks the message.
        return vtk_carrier::copyImage(*dcrE, channelsOf(typeA), bufferPtrA,
                                      bufferSizeA);
      });
  // There is no default: a value added to ImageFault needs a case here, or it would pass as
  // success.
  switch (copy.faultE) {
    case ImageFault::kNone:
      break;
    case ImageFault::kNoImage:
      throw vtk_Error("%s:\ndata carrier contains no image or pretemplate",
                      signature);
    case ImageFault::kBadImage:
      throw vtk_Error("%s:\nData carrier contains invalid y-image (%s).\n",
                      signature, copy.classNameE);
    case ImageFault::kBadChroma:
      throw vtk_Error("%s:\nData carrier contains invalid uv-image (%s).\n",
                      signature, copy.classNameE);
    case ImageFault::kSizeMismatch:
      throw vtk_Error("%s:\nSize mismatch between y-image and uv-image.\n",
                      signature);
    case ImageFault::kBadPreCue:
      throw vtk_Error("%s:\ndata carrier contains invalid pretremplate (%s)\n",
                      signature, copy.classNameE);
    case ImageFault::kBadChannels:
      throw vtk_Error("%s:\nInvalid typeA (%i). Use vtk_GRAY_BYTE or "
                      "vtk_RGB_BYTE.\n",
                      signature, static_cast<int32>(typeA));
    // The message lacks the full stop that kBadChannels has, so the two cases cannot be merged
    // without changing a text.
    case ImageFault::kBadPreChannels:
      throw vtk_Error("%s:\nInvalid typeA (%i). Use vtk_GRAY_BYTE or "
                      "vtk_RGB_BYTE\n",
                      signature, static_cast<int32>(typeA));
    case ImageFault::kBufferTooSmall:
      // The required size is a 64-bit count and may be larger than the int the caller can pass.
      throw vtk_Error("%s:\nBuffer size (%i) too small. %lli bytes required.\n",
                      signature, bufferSizeA,
                      static_cast<long long>(copy.requiredE));
  }
  if (widthPtrA != nullptr) *widthPtrA = copy.widthE;
  if (heightPtrA != nullptr) *heightPtrA = copy.heightE;
}

// Common body of imageWidth() and imageHeight(). The main byte image is tried first and the
// toolkit image second; the first one held gives the answer.
int32 vtk_DCR::side(bool widthA, const char* signatureA) const {
  const int32 found = vtk_guard(signatureA, [&]() -> int32 {
    // The casts give the list a single element type, which the braces need.
    for (uint32 id : {uint32(epi_MAIN_BYTE_IMAGE), uint32(epi_TOOLKIT_IMAGE)}) {
      if (vtk_carrier::held(*dcrE, id) == nullptr) continue;
      const eim_Image& image = dcrE->image(id);
      return widthA ? image.width() : image.height();
    }
    // -1 marks "no image". A side of 0 is still a valid answer, so the test below is for values
    // under 0.
    return -1;
  });
  if (found < 0) {
    throw vtk_Error("%s: data carrier does not contain proper image",
                    signatureA);
  }
  return found;
}

int32 vtk_DCR::imageWidth() const { return side(true, sig::kImageWidth); }

int32 vtk_DCR::imageHeight() const { return side(false, sig::kImageHeight); }

// Searches in the same order as side() but returns the image itself, which must be a byte image.
// The pointer leads into the carrier and is valid only as long as the carrier keeps that image.
const eim_ByteImage* vtk_DCR::toolkitImage(const char* signatureA) const {
  const epi_CommonDCR& carrier = *dcrE;
  const eim_ByteImage* found = vtk_guard(signatureA, [&] {
    const eim_ByteImage* image = nullptr;
    for (uint32 id : {uint32(epi_MAIN_BYTE_IMAGE), uint32(epi_TOOLKIT_IMAGE)}) {
      if (vtk_carrier::held(carrier, id) == nullptr) continue;
      // Another image class is the kernel's class error, never read as
      // grey bytes.
      image = &dynamic_cast<const eim_ByteImage&>(
          carrier.entries()
              .objectRef(static_cast<int32>(id))
              .object(ebs_classOf<eim_BYTE_IMAGE_ID>()));
      // The first id held settles the search; the second is not tried as a fallback.
      break;
    }
    return image;
  });
  if (found == nullptr) {
    throw vtk_Error("%s: data carrier does not contain proper image",
                    signatureA);
  }
  return found;
}

// Copies as much as fits and returns that number instead of refusing a short buffer: with 307200
// pixels and 1000 bytes of room, 1000 bytes are copied.
uint32 vtk_DCR::getGrayByteImage(void* bufferPtrA, uint32 bufferSizeA) {
  const eim_ByteImage& image = *toolkitImage(sig::kGetGrayByteImage);
  const uint32 count =
      std::min(bufferSizeA, static_cast<uint32>(image.size()));
  // With nothing to copy memcpy is skipped, so a size of 0 may come with a null buffer.
  if (count > 0) std::memcpy(bufferPtrA, image.pixels(), count);
  return count;
}

// Gives the byte count that getTemplate() demands of its buffer. A missing template is an error
// here, whereas preTemplateSize() answers 0 for a missing pre-template.
uint32 vtk_DCR::templateSize() const {
  return vtk_guard(sig::kTemplateSize, vtk_kSigInternal, [&]() -> uint32 {
    const evc_Cue* cue = vtk_carrier::carriedCue(*dcrE);
    if (cue == nullptr) {
      throw vtk_Error("%s:\nNo template available.", sig::kTemplateSize);
    }
    return static_cast<uint32>(vtk_carrier::templateBytes(*cue));
  });
}

uint32 vtk_DCR::getTemplate(void* bufferPtrA, uint32 bufferSizeA) const {
  return vtk_guard(sig::kGetTemplate, vtk_kSigInternal, [&]() -> uint32 {
    const evc_Cue* cue = vtk_carrier::carriedCue(*dcrE);
    if (cue == nullptr) {
      throw vtk_Error("%s:\nNo template available.", sig::kGetTemplate);
    }
    const int32 bytes = vtk_carrier::templateBytes(*cue);
    // The room is checked in bytes before anything is written to the buffer.
    if (bufferSizeA < static_cast<uint32>(bytes)) {
      throw vtk_Error("%s:\nBuffer size is too small - %i bytes required.",
                      sig::kGetTemplate, bytes);
    }
    // exportArr() counts in 32-bit words: 1026 bytes of room are passed as 256 words and the last
    // 2 bytes stay unused. The buffer is written as uint32 and must be aligned for it.
    return static_cast<uint32>(cue->exportArr(
        static_cast<uint32*>(bufferPtrA), static_cast<int32>(bufferSizeA / 4)));
  });
}

// No pre-template is a normal state and gives 0; a stored size that cannot be right is an error.
uint32 vtk_DCR::preTemplateSize() const {
  return vtk_guard(sig::kPreTemplateSize, vtk_kSigInternal, [&]() -> uint32 {
    const evc_PreCue* preCue = vtk_carrier::carriedPreCue(*dcrE);
    if (preCue == nullptr) return 0;
    const int32 size = preCue->binarySize();
    // A stored size below 0 is never a stream's size.
    if (size < 0) {
      throw vtk_Error("%s:\nsize mismatch; pre-template is corrupted",
                      sig::kPreTemplateSize);
    }
    return static_cast<uint32>(size);
  });
}

// Writes the pre-template's stream into the caller's buffer and returns its length, which is the
// size that preTemplateSize() reports.
uint32 vtk_DCR::getPreTemplate(void* bufferPtrA, uint32 bufferSizeA) const {
  const char* const signature = sig::kGetPreTemplate;
  return vtk_guard(signature, vtk_kSigInternal, [&]() -> uint32 {
    const evc_PreCue* preCue = vtk_carrier::carriedPreCue(*dcrE);
    if (preCue == nullptr) {
      throw vtk_Error("%s:\nNo pre-template available.", signature);
    }
    const int32 size = preCue->binarySize();
    // Compared in 64 bits so that a negative size stays negative and is caught by the next check.
    // As uint32, -1 would be 4294967295 and be reported as a buffer that is too small.
    if (int64(bufferSizeA) < size) {
      throw vtk_Error("%s:\nbufferSizeA (%i) too small (%i bytes required)",
                      signature, static_cast<int32>(bufferSizeA), size);
    }
    // The sign is tested first, so nothing is written for a corrupted size. After that the bytes
    // written must match the size announced; on a mismatch the buffer may already have been
    // changed.
    if (size < 0 ||
        vtk_carrier::writePreCue(*preCue, bufferPtrA, bufferSizeA) != size) {
      throw vtk_Error("%s:\nsize mismatch; pre-template is corrupted",
                      signature);
    }
    return static_cast<uint32>(size);
  });
}

// Reads into a local reference before touching the carrier, so bytes that cannot be read do not
// replace a stored pre-template.
void vtk_DCR::putPreTemplate(const void* bufferPtrA, unsigned int bufferSizeA) {
  vtk_guard(sig::kPutPreTemplate, vtk_kSigColonLineNl, [&] {
    ebs_ObjectRef fresh;
    vtk_carrier::readObject(bufferPtrA, bufferSizeA, fresh);
    vtk_carrier::storePreTemplate(*dcrE, fresh);
  });
}

// File form of putPreTemplate(): the object is again read completely before it is stored.
void vtk_DCR::readPreTemplate(const char* fileA) {
  vtk_guard(sig::kReadPreTemplate, vtk_kSigColonLineNl, [&] {
    ebs_ObjectRef fresh;
    fresh.read(fileA);
    vtk_carrier::storePreTemplate(*dcrE, fresh);
  });
}

void vtk_DCR::convertPreTemplateIntoDetection() {
  vtk_guard(sig::kConvertPreTemplate, vtk_kSigColonLineNl,
            [&] { dcrE->convertPreCueIntoDetection(); });
}

// Size for the whole carrier as write() puts it into memory. It is unsigned here, while write()
// takes a signed size.
uint32 vtk_DCR::writeMemSize() const {
  return vtk_guard(sig::kWriteMemSize, [&] {
    return static_cast<uint32>(dcrE->writeToMemSize());
  });
}

// Buffer and size go to the carrier unchecked by this method, and the carrier's own return value
// is passed back.
int32 vtk_DCR::write(void* bufferPtrA, int32 bufferSizeA) const {
  return vtk_guard(sig::kWriteMem,
                   [&] { return dcrE->writeToMem(bufferPtrA, bufferSizeA); });
}

int32 vtk_DCR::read(const void* bufferPtrA, int32 bufferSizeA) {
  // The reading form names the writing form's signature.
  return vtk_guard(sig::kWriteMem,
                   [&] { return dcrE->readFromMem(bufferPtrA, bufferSizeA); });
}

void vtk_DCR::write(const char* fileA) const {
  // The qualified name calls the base class's file form directly, without virtual dispatch or
  // hiding by another write(). The file is written in binary.
  vtk_guard(sig::kWriteFile, [&] { dcrE->ebs_Object::write(fileA, esm_IO_BINARY); });
}

void vtk_DCR::read(const char* fileA) {
  // No format is passed when reading, unlike in the writing form above.
  vtk_guard(sig::kReadFile, [&] { dcrE->ebs_Object::read(fileA); });
}
