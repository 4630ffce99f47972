#include "Kernel/common/src/Toolkit/DCR.h"

#include <cstring>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Toolkit/CarrierQueries.h"
#include "Kernel/common/src/Toolkit/CarrierTemplates.h"
#include "Kernel/common/src/Toolkit/Guard.h"
#include "Kernel/common/src/Toolkit/Signatures.h"

using vtk_carrier::Outcome;
namespace sig = vtk_signatures;

vtk_DCR::vtk_DCR() : dcrE(new epi_CommonDCR()) {}

vtk_DCR::vtk_DCR(const vtk_DCR& dcrA) : dcrE(new epi_CommonDCR()) {
  operator=(dcrA);
}

vtk_DCR::vtk_DCR(const epi_CommonDCR& dcrA) : dcrE(new epi_CommonDCR()) {
  operator=(dcrA);
}

vtk_DCR::~vtk_DCR() { delete dcrE; }

vtk_DCR& vtk_DCR::operator=(const vtk_DCR& dcrA) {
  if (this != &dcrA) *dcrE = *dcrA.dcrE;
  return *this;
}

vtk_DCR& vtk_DCR::operator=(const epi_CommonDCR& dcrA) {
  if (dcrE != &dcrA) *dcrE = dcrA;
  return *this;
}

vtk_DCR& vtk_DCR::copy(const vtk_DCR& dcrA) {
  vtk_guard(sig::kCopy, [&] {
    if (this != &dcrA) dcrE->copy(*dcrA.dcrE);
  });
  return *this;
}

void vtk_DCR::free() {
  vtk_guard(sig::kFree, [&] { dcrE->free(); });
}

vtk_DCR& vtk_DCR::operator>>(vtk_DCR& dcrA) const { return dcrA = *this; }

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

void vtk_DCR::getImageTag(char* stringBufA, int32 bufLengthA) const {
  vtk_guard(sig::kGetImageTag, [&] {
    const ebs_String& tag = dcrE->imageTag();
    // A size of 0 or less has no room: nothing is written.
    if (stringBufA == nullptr || bufLengthA <= 0) return;
    std::strncpy(stringBufA, tag.cStr() == nullptr ? "" : tag.cStr(),
                 static_cast<size_t>(bufLengthA));
  });
}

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

void vtk_DCR::getBoundingBox(float& xMinA, float& yMinA, float& xMaxA,
                             float& yMaxA) const {
  box(&xMinA, &yMinA, &xMaxA, &yMaxA, sig::kBoundingBoxRefs);
}

void vtk_DCR::getBoundingBox(float* xMinPtrA, float* yMinPtrA, float* xMaxPtrA,
                             float* yMaxPtrA) const {
  box(xMinPtrA, yMinPtrA, xMaxPtrA, yMaxPtrA, sig::kGetBoundingBox);
}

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
  float* const outputs[9] = {xxA, xyA, xzA, yxA, yyA, yzA, zxA, zyA, zzA};
  return vtk_guard(sig::kGetPoseMatrix, vtk_kSigInternal, [&] {
    return vtk_carrier::poseMatrix(*dcrE, outputs);
  });
}

bool vtk_DCR::getLightInfo(float* xA, float* yA, float* zA,
                           float* ambientA) const {
  const Outcome outcome = vtk_guard(sig::kGetLightInfo, vtk_kSigInternal, [&] {
    return vtk_carrier::lightInfo(*dcrE, xA, yA, zA, ambientA);
  });
  if (outcome == Outcome::kInvalid) {
    throw vtk_Error("%s:\nLight info is invalid\n", sig::kGetLightInfo);
  }
  return outcome == Outcome::kOk;
}

uint32 vtk_DCR::userDataSize() const {
  return vtk_guard(sig::kUserDataSize, [&]() -> uint32 {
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

const void* vtk_DCR::node(int32 indexA, const char* signatureA,
                          const char* missingA) const {
  const egp_SpatialGraph* graph =
      vtk_guard(signatureA, [&] { return vtk_carrier::landmarkGraph(*dcrE); });
  if (graph == nullptr) throw vtk_Error("%s: %s", signatureA, missingA);
  // Nothing outside the graph's nodes is read.
  if (indexA < 0 || indexA >= graph->numberOfNodes()) {
    throw vtk_Error("%s:\nnode index %i outside 0 .. %i", signatureA, indexA,
                    graph->numberOfNodes() - 1);
  }
  return &graph->spatialNode(indexA);
}

int32 vtk_DCR::nodeID(int32 indexA) const {
  return static_cast<const egp_SpatialNode*>(
             node(indexA, sig::kNodeID, "no node ID information available"))
      ->idE;
}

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

bool vtk_DCR::getNodePosition(int32 nodeIdA, float* xPtrA, float* yPtrA,
                              float* zPtrA) const {
  return vtk_guard(sig::kGetNodePosition, [&] {
    return vtk_carrier::nodePosition(vtk_carrier::landmarkGraph(*dcrE),
                                     nodeIdA, xPtrA, yPtrA, zPtrA);
  });
}

bool vtk_DCR::getSurfaceNormal(int nodeIdA, float* xPtrA, float* yPtrA,
                               float* zPtrA) const {
  return vtk_guard(sig::kGetSurfaceNormal, [&] {
    return vtk_carrier::surfaceNormal(*dcrE, nodeIdA, xPtrA, yPtrA, zPtrA) ==
           Outcome::kOk;
  });
}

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
    if (bufferSizeA < static_cast<uint32>(bytes)) {
      throw vtk_Error("%s:\nBuffer size is too small - %i bytes required.",
                      sig::kGetTemplate, bytes);
    }
    return static_cast<uint32>(cue->exportArr(
        static_cast<uint32*>(bufferPtrA), static_cast<int32>(bufferSizeA / 4)));
  });
}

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

uint32 vtk_DCR::getPreTemplate(void* bufferPtrA, uint32 bufferSizeA) const {
  const char* const signature = sig::kGetPreTemplate;
  return vtk_guard(signature, vtk_kSigInternal, [&]() -> uint32 {
    const evc_PreCue* preCue = vtk_carrier::carriedPreCue(*dcrE);
    if (preCue == nullptr) {
      throw vtk_Error("%s:\nNo pre-template available.", signature);
    }
    const int32 size = preCue->binarySize();
    if (int64(bufferSizeA) < size) {
      throw vtk_Error("%s:\nbufferSizeA (%i) too small (%i bytes required)",
                      signature, static_cast<int32>(bufferSizeA), size);
    }
    if (size < 0 ||
        vtk_carrier::writePreCue(*preCue, bufferPtrA, bufferSizeA) != size) {
      throw vtk_Error("%s:\nsize mismatch; pre-template is corrupted",
                      signature);
    }
    return static_cast<uint32>(size);
  });
}

void vtk_DCR::putPreTemplate(const void* bufferPtrA, unsigned int bufferSizeA) {
  vtk_guard(sig::kPutPreTemplate, vtk_kSigColonLineNl, [&] {
    ebs_ObjectRef fresh;
    vtk_carrier::readObject(bufferPtrA, bufferSizeA, fresh);
    vtk_carrier::storePreTemplate(*dcrE, fresh);
  });
}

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

uint32 vtk_DCR::writeMemSize() const {
  return vtk_guard(sig::kWriteMemSize, [&] {
    return static_cast<uint32>(dcrE->writeToMemSize());
  });
}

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
  vtk_guard(sig::kWriteFile, [&] { dcrE->ebs_Object::write(fileA, esm_IO_BINARY); });
}

void vtk_DCR::read(const char* fileA) {
  vtk_guard(sig::kReadFile, [&] { dcrE->ebs_Object::read(fileA); });
}
