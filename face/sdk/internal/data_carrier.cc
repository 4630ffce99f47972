/*
 * Gives callers plain C++ access to one kernel data carrier that the handle owns: its image,
 * templates, landmarks, pose, light and age. Apart from construction and destruction, calls into
 * that carrier run inside SdkGuard, which passes the lambda's result on. Helpers report what went
 * wrong as an outcome or fault code, and the methods turn it into a fatal message, or into false
 * or -1 where absence is an ordinary answer. Putting or reading an image ends in Approve, which
 * sets the state that Approved and Confidence return. Size queries come first, then the matching
 * copy into a caller's buffer.
 */
#include "face/sdk/internal/data_carrier.h"

#include <cstdint>
#include <string>

#include "Kernel/common/src/Toolkit/CarrierImages.h"
#include "Kernel/common/src/Toolkit/CarrierQueries.h"
#include "Kernel/common/src/Toolkit/CarrierTemplates.h"
#include "face/sdk/internal/sdk.h"

namespace brambeth_vision_face_sdk {

using vtk_carrier::Outcome;

// The handle owns this object for its whole life; no method replaces the pointer, only the
// contents behind it.
DataCarrier::DataCarrier() : carrier_(new epi_CommonDCR()) {}

DataCarrier::~DataCarrier() { delete carrier_; }

void DataCarrier::CopyFrom(const DataCarrier& other) {
  SdkGuard([&] {
    // Contents are copied into this handle's own carrier, so two handles never share one and each
    // destructor deletes its own. Copying onto itself is skipped.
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
  // A missing age and a malformed one are told apart, since the first usually means a module was
  // left out of the chain. Both end the process, so a caller gets a number only when there is one.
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

// Any output may be null and is then skipped. A missing box ends the process, unlike a missing
// pose in GetPoseAngles.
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
  // Filled through locals, so the caller's variables keep their values when the answer is false.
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
  // The order is that of the parameters, row by row: yz sits at 3 * 1 + 2 = 5. Swapping entries
  // here would transpose or scramble the matrix without any error.
  float* const outputs[9] = {xx, xy, xz, yx, yy, yz, zx, zy, zz};
  return SdkGuard([&] { return vtk_carrier::poseMatrix(*carrier_, outputs); });
}

bool DataCarrier::GetLightInfo(float* x, float* y, float* z,
                               float* ambient) const {
  const Outcome outcome = SdkGuard(
      [&] { return vtk_carrier::lightInfo(*carrier_, x, y, z, ambient); });
  // Three ways out: true for kOk, the end of the process for malformed light, and false for what
  // remains, such as no light information.
  if (outcome == Outcome::kInvalid) SdkFatal("Light info is invalid");
  return outcome == Outcome::kOk;
}

int DataCarrier::NumberOfNodes() const {
  return SdkGuard([&] { return vtk_carrier::numberOfNodes(*carrier_); });
}

int DataCarrier::NodeID(int index) const {
  return SdkGuard([&] {
    const egp_SpatialGraph* graph = vtk_carrier::landmarkGraph(*carrier_);
    // The null test has to come before numberOfNodes is called. With five nodes, indices 0 to 4
    // give ids; -1, 5 or a carrier without a graph give -1.
    if (index < 0 || graph == nullptr || index >= graph->numberOfNodes()) {
      return -1;
    }
    return graph->id(index);
  });
}

// Takes a node's id, which NodeID yields, and not its index.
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

// Const although it changes the carrier's landmarks: constness covers the pointer, not the object
// it points to.
void DataCarrier::SetNodePosition(int id, float x, float y, float z,
                                  bool reset) const {
  SdkGuard([&] {
    vtk_carrier::setNodePosition(*carrier_, id, x, y, z, reset);
  });
}

void DataCarrier::CheckImageSize(unsigned width, unsigned height,
                                 unsigned channels, const char* caller) {
  if (!vtk_carrier::imageFits(width, height, channels)) {
    // The caller's name heads the message; a null name gives an empty prefix, because building a
    // string from null is undefined.
    SdkFatal(std::string(caller == nullptr ? "" : caller) +
             ":\nImage is too large.\n"
             "Images bigger than 2 Gigabytes arecurrently not supported by "
             "the SDK.\n");
  }
}

namespace {

const char kPutImage[] = "DataCarrier::PutImage";

[[noreturn]] void UnsupportedChannels(int channels) {
  SdkFatal("channels == " + std::to_string(channels) +
           " is not supported! Use value 1 (gray), 3 (RGB), or 4 (RGBA).");
}

// What every put does after the pixels are in.
void Approve(epi_CommonDCR& carrier) {
  carrier.detectionReset();
  carrier.ready(true);
  carrier.confidence(1.0f);
}

}  // namespace

void DataCarrier::PutImage(const unsigned char* pixels, unsigned width,
                           unsigned height, int channels) {
  // Zero is refused before the size check and other bad counts after it, so an oversized image
  // with five channels is reported as too large. The cast turns -1 into 4294967295, which makes a
  // negative count meet the size check as a huge one.
  if (channels == 0) UnsupportedChannels(channels);
  CheckImageSize(width, height, static_cast<unsigned>(channels), kPutImage);
  if (channels != 1 && channels != 3 && channels != 4) {
    UnsupportedChannels(channels);
  }
  // Null pixels are accepted only for an empty image, one with a width or height of 0.
  if (pixels == nullptr && width != 0 && height != 0) {
    SdkFatal("DataCarrier::PutImage: pixels == nullptr");
  }
  SdkGuard([&] {
    const int32 w = static_cast<int32>(width);
    const int32 h = static_cast<int32>(height);
    if (channels == 1) {
      // The last argument is the row stride: grey rows are taken as packed, w bytes each.
      vtk_carrier::putGrey(*carrier_, pixels, w, h, w);
    } else {
      // Packed rows again: 1000 RGBA pixels make a stride of 4000 bytes. The width is widened
      // first so that the product is formed in 64 bits.
      vtk_carrier::putColour(*carrier_, pixels, w, h, channels,
                             int64(w) * channels);
    }
    Approve(*carrier_);
  });
}

void DataCarrier::PutImage(int width, int height, const unsigned char* y,
                           int y_pixel_stride, int y_row_stride,
                           const unsigned char* u, int u_pixel_stride,
                           int u_row_stride, const unsigned char* v,
                           int v_pixel_stride, int v_row_stride,
                           ImageType type) {
  // Anything but GRAY_BYTE is measured as three channels. A negative width or height becomes a
  // very large unsigned number in these casts.
  CheckImageSize(static_cast<unsigned>(width), static_cast<unsigned>(height),
                 type == GRAY_BYTE ? 1 : 3, kPutImage);
  SdkGuard([&] {
    carrier_->detectionReset();
    // The cast only carries the number over, so the values of ImageType must agree with those of
    // epi_ImageFormatType.
    carrier_->putImage(width, height, y, y_pixel_stride, y_row_stride, u,
                       u_pixel_stride, u_row_stride, v, v_pixel_stride,
                       v_row_stride, static_cast<epi_ImageFormatType>(type));
    Approve(*carrier_);
  });
}

void DataCarrier::ReadImage(const char* file) {
  SdkGuard([&] {
    eim_ByteImagePtr image;
    // The file is read into a separate image first; the carrier changes only once that call has
    // returned.
    vtk_carrier::readImageFile(file, *image);
    // A chroma image left from an earlier put would otherwise be paired with the new picture, and
    // GetImage treats differing sizes of the two as fatal.
    carrier_->remove(epi_MAIN_UV_IMAGE);
    carrier_->set(epi_MAIN_BYTE_IMAGE).ptr(ebs_ObjectPtr(*image));
    Approve(*carrier_);
  });
}

int DataCarrier::ImageSize(int channels, int* width, int* height) const {
  using vtk_carrier::ImageFault;
  const vtk_carrier::CarriedImage found =
      SdkGuard([&] { return vtk_carrier::carriedImage(*carrier_, false); });
  if (found.faultE == ImageFault::kBadImage) {
    SdkFatal("Data carrier contains invalid image.");
  }
  if (found.faultE == ImageFault::kBadPreCue) {
    SdkFatal("Data carrier contains invalid pretemplate.");
  }
  if (found.faultE == ImageFault::kNoImage) {
    SdkFatal("Data carrier contains no image or pretemplate.");
  }
  // Formed in 64 bits before the range test: 50000 by 50000 with one channel is 2,500,000,000,
  // above the int limit of 2,147,483,647. The lower bound matters because channels is not checked
  // and may be negative. For 640 by 480 with three channels the result is 921,600.
  const int64 bytes = int64(found.widthE) * found.heightE * channels;
  if (bytes > INT32_MAX || bytes < INT32_MIN) {
    SdkFatal(std::to_string(bytes) + " bytes are more than an int can count.");
  }
  if (width != nullptr) *width = found.widthE;
  if (height != nullptr) *height = found.heightE;
  return static_cast<int>(bytes);
}

void DataCarrier::GetImage(int channels, int* width, int* height,
                           void* buffer, int size) const {
  using vtk_carrier::ImageFault;
  const vtk_carrier::ImageCopy copy = SdkGuard(
      [&] { return vtk_carrier::copyImage(*carrier_, channels, buffer, size); });
  // The fatal cases need no break, as SdkFatal does not return; without that they would run into
  // one another. Width and height are written only for kNone.
  switch (copy.faultE) {
    case ImageFault::kNone:
      break;
    case ImageFault::kNoImage:
      SdkFatal("Data carrier contains no image or pretemplate.");
    case ImageFault::kBadImage:
      SdkFatal("Data carrier contains invalid y-image\n");
    case ImageFault::kBadChroma:
      SdkFatal("Data carrier contains invalid uv-image.\n");
    case ImageFault::kSizeMismatch:
      SdkFatal("Size mismatch between y-image and uv-image.\n");
    case ImageFault::kBadPreCue:
      SdkFatal("Data carrier contains invalid pretremplate.");
    case ImageFault::kBadChannels:
    case ImageFault::kBadPreChannels:
      SdkFatal("Invalid number of channels (use 1 or 3).\n");
    case ImageFault::kBufferTooSmall:
      // The message names the size the copy needed, so a caller can correct the buffer from it.
      SdkFatal("Buffer size too small. " + std::to_string(copy.requiredE) +
               " bytes needed.");
  }
  if (width != nullptr) *width = copy.widthE;
  if (height != nullptr) *height = copy.heightE;
}

int DataCarrier::TemplateSize() const {
  return SdkGuard([&] {
    const evc_Cue* cue = vtk_carrier::carriedCue(*carrier_);
    if (cue == nullptr) SdkFatal("No template available.");
    // Counted in bytes, the unit GetTemplate expects for its buffer size.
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
    // The export counts in 32-bit words, so the byte size is divided by four and a remainder is
    // dropped: 4002 bytes offer 1000 words. What is passed is the room in the buffer, not the
    // template's length.
    return cue->exportArr(static_cast<uint32*>(buffer),
                          static_cast<int32>(size / 4));
  });
}

namespace {

// The pre-template's stored size in bytes; a stored size below 0 is no
// stream's size and ends the process as a corrupt pre-template.
int StoredPreTemplateSize(const evc_PreCue& pre_cue) {
  const int32 bytes = pre_cue.binarySize();
  if (bytes < 0) SdkFatal("Size mismatch; pretemplate is corrupt.");
  return bytes;
}

}  // namespace

int DataCarrier::PreTemplateSize() const {
  return SdkGuard([&] {
    const evc_PreCue* pre_cue = vtk_carrier::carriedPreCue(*carrier_);
    if (pre_cue == nullptr) {
      SdkFatal(
          "No pretemplate available.\n"
          "The converter might not be configured correctly");
    }
    return StoredPreTemplateSize(*pre_cue);
  });
}

int DataCarrier::GetPreTemplate(void* buffer, int size) const {
  return SdkGuard([&] {
    const evc_PreCue* pre_cue = vtk_carrier::carriedPreCue(*carrier_);
    if (pre_cue == nullptr) SdkFatal("No template available.");
    const int32 bytes = pre_cue->binarySize();
    // The separate test for a negative size is needed because a corrupt stored size can be
    // negative too: -3 is not less than -5 and would pass the second test alone.
    if (size < 0 || size < bytes) {
      SdkFatal("Buffer size is too small! " + std::to_string(bytes) +
               " bytes required.");
    }
    // A negative stored size stops here before anything is written, since the left side is tested
    // first. Otherwise the bytes written must match the stored size exactly.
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
    // The object is stored before its class is known; asking the carrier for it as a pre-cue, in
    // the return below, is what checks the class. The two steps cannot be swapped.
    vtk_carrier::storePreTemplate(*carrier_, fresh);
    // Another class than a pre-cue is the carrier's class error.
    return StoredPreTemplateSize(carrier_->preCue(epi_PRE_CUE));
  });
}

// Gives the size for the buffer that writeToMem fills.
int DataCarrier::writeToMemBufferSize() const {
  return SdkGuard([&] { return carrier_->writeToMemSize(); });
}

int DataCarrier::writeToMem(void* buffer, int size) const {
  return SdkGuard([&] { return carrier_->writeToMem(buffer, size); });
}

// Replaces state in the carrier, so it is not const, unlike the two calls that write it out.
int DataCarrier::readFromMem(const void* buffer, int size) {
  return SdkGuard([&] { return carrier_->readFromMem(buffer, size); });
}

}  // namespace brambeth_vision_face_sdk
