#include "face/sdk/internal/data_carrier.h"

#include <string>

#include "Kernel/common/src/Toolkit/CarrierQueries.h"
#include "Kernel/common/src/Toolkit/CarrierTemplates.h"
#include "face/sdk/internal/sdk.h"

namespace brambeth_vision_face_sdk {

using vtk_carrier::Outcome;

DataCarrier::DataCarrier() : carrier_(new epi_CommonDCR()) {}

DataCarrier::~DataCarrier() { delete carrier_; }

void DataCarrier::CopyFrom(const DataCarrier& other) {
  SdkGuard([&] {
    if (&other != this) carrier_->copy(*other.carrier_);
  });
}

bool DataCarrier::Approved() const {
  return SdkGuard([&] { return carrier_->ready(); });
}

float DataCarrier::Confidence() const {
  return SdkGuard([&] { return carrier_->confidence(); });
}

float DataCarrier::ClassConfidence(int class_type) const {
  return SdkGuard([&] { return carrier_->classConfidence(class_type); });
}

int DataCarrier::trackID() const {
  return SdkGuard([&] { return carrier_->trackID(); });
}

void DataCarrier::SetAcquisitionTime(double time) {
  SdkGuard([&] { carrier_->acquisitionTime(time); });
}

float DataCarrier::Age() const {
  float age = 0;
  const Outcome outcome =
      SdkGuard([&] { return vtk_carrier::age(*carrier_, &age); });
  if (outcome == Outcome::kAbsent) {
    SdkFatal(
        "No age object in data carrier.\n"
        "You probably missed a preceding age estimator module.\n");
  }
  if (outcome == Outcome::kInvalid) {
    SdkFatal("Invalid age object in data carrier.");
  }
  return age;
}

void DataCarrier::GetBoundingBox(float* x_min, float* y_min, float* x_max,
                                 float* y_max) const {
  ets_FloatRect box;
  const bool found =
      SdkGuard([&] { return vtk_carrier::boundingBox(*carrier_, &box); });
  if (!found) {
    SdkFatal(":\nNo bounding box information available in data carrier.");
  }
  if (x_min != nullptr) *x_min = box.vecMinE.xE;
  if (y_min != nullptr) *y_min = box.vecMinE.yE;
  if (x_max != nullptr) *x_max = box.vecMaxE.xE;
  if (y_max != nullptr) *y_max = box.vecMaxE.yE;
}

bool DataCarrier::GetPoseAngles(float* tilt, float* pan, float* roll) const {
  float t = 0, p = 0, r = 0;
  const bool found =
      SdkGuard([&] { return vtk_carrier::poseAngles(*carrier_, &t, &p, &r); });
  if (!found) return false;
  if (tilt != nullptr) *tilt = t;
  if (pan != nullptr) *pan = p;
  if (roll != nullptr) *roll = r;
  return true;
}

bool DataCarrier::GetPoseMatrix(float* xx, float* xy, float* xz, float* yx,
                                float* yy, float* yz, float* zx, float* zy,
                                float* zz) const {
  float* const outputs[9] = {xx, xy, xz, yx, yy, yz, zx, zy, zz};
  return SdkGuard([&] { return vtk_carrier::poseMatrix(*carrier_, outputs); });
}

bool DataCarrier::GetLightInfo(float* x, float* y, float* z,
                               float* ambient) const {
  const Outcome outcome = SdkGuard(
      [&] { return vtk_carrier::lightInfo(*carrier_, x, y, z, ambient); });
  if (outcome == Outcome::kInvalid) SdkFatal("Light info is invalid");
  return outcome == Outcome::kOk;
}

int DataCarrier::NumberOfNodes() const {
  return SdkGuard([&] { return vtk_carrier::numberOfNodes(*carrier_); });
}

int DataCarrier::NodeID(int index) const {
  return SdkGuard([&] {
    const egp_SpatialGraph* graph = vtk_carrier::landmarkGraph(*carrier_);
    if (index < 0 || graph == nullptr || index >= graph->numberOfNodes()) {
      return -1;
    }
    return graph->id(index);
  });
}

bool DataCarrier::GetNodePosition(int id, float* x, float* y, float* z) const {
  return SdkGuard([&] {
    return vtk_carrier::nodePosition(vtk_carrier::landmarkGraph(*carrier_), id,
                                     x, y, z);
  });
}

bool DataCarrier::GetSurfaceNormal(int id, float* x, float* y,
                                   float* z) const {
  return SdkGuard([&] {
    const Outcome outcome = vtk_carrier::surfaceNormal(*carrier_, id, x, y, z);
    // Another class under the surface graph id: the kernel's class error.
    if (outcome == Outcome::kInvalid) carrier_->spatialGraph(epi_SURFACE_GRAPH);
    return outcome == Outcome::kOk;
  });
}

void DataCarrier::SetNodePosition(int id, float x, float y, float z,
                                  bool reset) const {
  SdkGuard([&] {
    vtk_carrier::setNodePosition(*carrier_, id, x, y, z, reset);
  });
}

int DataCarrier::TemplateSize() const {
  return SdkGuard([&] {
    const evc_Cue* cue = vtk_carrier::carriedCue(*carrier_);
    if (cue == nullptr) SdkFatal("No template available.");
    return vtk_carrier::templateBytes(*cue);
  });
}

int DataCarrier::GetTemplate(void* buffer, unsigned size) const {
  return SdkGuard([&] {
    const evc_Cue* cue = vtk_carrier::carriedCue(*carrier_);
    if (cue == nullptr) SdkFatal("No template available.");
    const int32 bytes = vtk_carrier::templateBytes(*cue);
    if (size < static_cast<unsigned>(bytes)) {
      SdkFatal("Buffer size is too small! " + std::to_string(bytes) +
               " bytes required.");
    }
    return cue->exportArr(static_cast<uint32*>(buffer),
                          static_cast<int32>(size / 4));
  });
}

int DataCarrier::PreTemplateSize() const {
  return SdkGuard([&] {
    const evc_PreCue* pre_cue = vtk_carrier::carriedPreCue(*carrier_);
    if (pre_cue == nullptr) {
      SdkFatal(
          "No pretemplate available.\n"
          "The converter might not be configured correctly");
    }
    return pre_cue->binarySize();
  });
}

int DataCarrier::GetPreTemplate(void* buffer, int size) const {
  return SdkGuard([&] {
    const evc_PreCue* pre_cue = vtk_carrier::carriedPreCue(*carrier_);
    if (pre_cue == nullptr) SdkFatal("No template available.");
    const int32 bytes = pre_cue->binarySize();
    if (size < 0 || size < bytes) {
      SdkFatal("Buffer size is too small! " + std::to_string(bytes) +
               " bytes required.");
    }
    if (bytes < 0 || vtk_carrier::writePreCue(*pre_cue, buffer, size) != bytes) {
      SdkFatal("Size mismatch; pretemplate is corrupt.");
    }
    return bytes;
  });
}

int DataCarrier::PutPreTemplate(const void* bytes, int count) const {
  return SdkGuard([&] {
    ebs_ObjectRef fresh;
    vtk_carrier::readObject(bytes, count, fresh);
    vtk_carrier::storePreTemplate(*carrier_, fresh);
    // Another class than a pre-cue is the carrier's class error.
    return carrier_->preCue(epi_PRE_CUE).binarySize();
  });
}

int DataCarrier::writeToMemBufferSize() const {
  return SdkGuard([&] { return carrier_->writeToMemSize(); });
}

int DataCarrier::writeToMem(void* buffer, int size) const {
  return SdkGuard([&] { return carrier_->writeToMem(buffer, size); });
}

int DataCarrier::readFromMem(const void* buffer, int size) {
  return SdkGuard([&] { return carrier_->readFromMem(buffer, size); });
}

}  // namespace brambeth_vision_face_sdk
