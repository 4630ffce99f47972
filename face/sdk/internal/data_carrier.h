// The face SDK's handle to one data carrier: it owns one kernel carrier
// for its whole life and is not copied (CopyFrom copies contents deeply).
// Broken preconditions and kernel errors end the process with a fatal log;
// data that is simply absent answers false, 0 or -1.

#ifndef FACE_SDK_INTERNAL_DATA_CARRIER_H_
#define FACE_SDK_INTERNAL_DATA_CARRIER_H_

class epi_CommonDCR;

namespace brambeth_vision_face_sdk {

// Planar pixel formats, passed to the kernel carrier by value.
enum ImageType : int {
  GRAY_BYTE = 1,
  RGB_BYTE = 2,
  YUV_420_888_NATIVE = 3,
  YUV_444_888_NATIVE = 4,
  YUV_420_888_NV21 = 5,
  YUV_444_888_NV21 = 6,
};

class DataCarrier {
 public:
  DataCarrier();
  DataCarrier(const DataCarrier&) = delete;
  DataCarrier& operator=(const DataCarrier&) = delete;
  virtual ~DataCarrier();

  // Clones of the source's regular entries (temporary ids skipped), its
  // status bits; entries only the target holds stay.
  void CopyFrom(const DataCarrier& other);

  // ---- Carried results
  bool Approved() const;
  float Confidence() const;
  // -1 for a class without confidence.
  float ClassConfidence(int class_type) const;
  // -1 without a track id.
  int trackID() const;
  void SetAcquisitionTime(double time);
  float Age() const;
  void GetBoundingBox(float* x_min, float* y_min, float* x_max,
                      float* y_max) const;
  bool GetPoseAngles(float* tilt, float* pan, float* roll) const;
  bool GetPoseMatrix(float* xx, float* xy, float* xz, float* yx, float* yy,
                     float* yz, float* zx, float* zy, float* zz) const;
  bool GetLightInfo(float* x, float* y, float* z, float* ambient) const;

  // ---- Landmark graph (the toolkit graph)
  int NumberOfNodes() const;
  // -1 for an index outside the graph or a carrier without one.
  int NodeID(int index) const;
  // The first node with `id` into every non-null output; false, outputs
  // untouched, when there is none.
  bool GetNodePosition(int id, float* x, float* y, float* z) const;
  bool GetSurfaceNormal(int id, float* x, float* y, float* z) const;
  // Node `id` of the main graph moved to (x, y, z), appended when absent;
  // `reset` first removes every detection result and starts an empty main
  // graph. The toolkit graph then copies the main graph.
  void SetNodePosition(int id, float x, float y, float z, bool reset) const;

  // ---- Images in. Every put replaces the carried image, removes the
  // earlier detection results, approves the carrier and sets the confidence
  // to 1.
  //
  // Ends the process (naming `caller`) when width x height x channels
  // exceeds 2147483647 bytes.
  static void CheckImageSize(unsigned width, unsigned height,
                             unsigned channels, const char* caller);
  // Interleaved pixels without row padding: 1 channel grey, 3 R, G, B, 4
  // R, G, B and a byte that is not read.
  void PutImage(const unsigned char* pixels, unsigned width, unsigned height,
                int channels);
  // Planes with their pixel and row strides, in the kernel carrier's
  // formats (1, 3 to 6), which the kernel checks.
  void PutImage(int width, int height, const unsigned char* y,
                int y_pixel_stride, int y_row_stride, const unsigned char* u,
                int u_pixel_stride, int u_row_stride, const unsigned char* v,
                int v_pixel_stride, int v_row_stride, ImageType type);
  // A grey image file (the name looked up along QVM_PATH).
  void ReadImage(const char* file);

  // ---- Images out: the main image, else the pre-template rendered.
  // width x height x channels for any channel count.
  int ImageSize(int channels, int* width, int* height) const;
  // The image as grey bytes (1 channel) or R, G, B triples (3); a failure
  // writes neither the buffer nor the outputs.
  void GetImage(int channels, int* width, int* height, void* buffer,
                int size) const;

  // ---- Templates: the carried cue's flat words (an id cue's wrapped cue),
  // 4 bytes each.
  int TemplateSize() const;
  // Copies the words into a buffer of at least TemplateSize() bytes and
  // returns their number.
  int GetTemplate(void* buffer, unsigned size) const;

  // ---- Pre-templates: the carried pre-cue's binary object stream.
  int PreTemplateSize() const;
  // Writes the stream into the buffer and returns its bytes.
  int GetPreTemplate(void* buffer, int size) const;
  // The pre-cue those bytes hold becomes the carried pre-template; returns
  // its size. Other results and the approval stay.
  int PutPreTemplate(const void* bytes, int count) const;

  // ---- Persistence: the memory block (stream size + 12).
  int writeToMemBufferSize() const;
  int writeToMem(void* buffer, int size) const;
  int readFromMem(const void* buffer, int size);

  const epi_CommonDCR& dcr() const { return *carrier_; }
  epi_CommonDCR& dcr() { return *carrier_; }

 private:
  epi_CommonDCR* carrier_;
};

}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_DATA_CARRIER_H_
