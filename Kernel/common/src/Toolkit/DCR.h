#ifndef KERNEL_COMMON_SRC_TOOLKIT_DCR_H_
#define KERNEL_COMMON_SRC_TOOLKIT_DCR_H_

#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Toolkit/Error.h"

class eim_ByteImage;
class epi_CommonDCR;
class vtk_Module;

typedef int32 vtk_ObjectClassType;

// Pixel formats of the carrier's image transfer: grey bytes or R, G, B
// triples; the planar put also takes the kernel's YUV formats 3 to 6 by
// value.
enum vtk_ImageType : int32 {
  vtk_GRAY_BYTE = 1,
  vtk_RGB_BYTE = 2,
};

// The toolkit's handle to one data carrier: it owns one kernel carrier for
// its whole life. Assignment (and the constructors from a handle or a
// carrier) shares the other carrier's object set: objects stored later
// through either show in both until one is emptied with free. copy is deep:
// clones of the regular entries (temporary ids, low 12 bits above 0x200,
// are skipped), the target's other entries kept. Every failure throws
// vtk_Error beginning with the operation's signature; kernel errors are
// wrapped after it.
class vtk_DCR {
 public:
  vtk_DCR();
  vtk_DCR(const vtk_DCR& dcrA);
  explicit vtk_DCR(const epi_CommonDCR& dcrA);
  virtual ~vtk_DCR();
  virtual vtk_DCR& operator=(const vtk_DCR& dcrA);
  virtual vtk_DCR& operator=(const epi_CommonDCR& dcrA);

  vtk_DCR& copy(const vtk_DCR& dcrA);
  // A fresh empty object set, not approved.
  void free();
  const epi_CommonDCR& dcr() const { return *dcrE; }
  epi_CommonDCR& dcr() { return *dcrE; }
  // Shares this carrier with the given handle and returns it.
  vtk_DCR& operator>>(vtk_DCR& dcrA) const;
  // Hands this carrier to the module's in() and returns the module.
  vtk_Module& operator>>(vtk_Module& moduleA) const;

  // ---- Carried results
  bool approved() const;
  void approved(bool approvedA);
  float confidence() const;
  void confidence(float confidenceA);
  // -1 for a class the carrier has no confidence for.
  float classConfidence(vtk_ObjectClassType classTypeA) const;
  // -1 without a track id.
  int32 trackID() const;
  int32 imageID() const;
  void imageID(int32 imageIDA);
  int32 imageNr() const;
  void imageNr(int32 imageNrA);
  // strncpy-like; a size of 0 or less writes nothing.
  void getImageTag(char* stringBufA, int32 bufLengthA) const;
  void putImageTag(const char* imageTagA);
  double acquisitionTime() const;
  void setAcquisitionTime(double timeA);
  float age() const;
  void getBoundingBox(float& xMinA, float& yMinA, float& xMaxA,
                      float& yMaxA) const;
  void getBoundingBox(float* xMinPtrA, float* yMinPtrA, float* xMaxPtrA,
                      float* yMaxPtrA) const;
  bool getPoseAngles(float* tiltPtrA, float* panPtrA, float* rollPtrA) const;
  bool getPoseMatrix(float* xxA, float* xyA, float* xzA, float* yxA,
                     float* yyA, float* yzA, float* zxA, float* zyA,
                     float* zzA) const;
  bool getLightInfo(float* xA, float* yA, float* zA, float* ambientA) const;
  uint32 userDataSize() const;
  uint32 getUserData(void* bufferPtrA, uint32 bufferSizeA);
  // Stores a copy of the bytes and approves the carrier.
  void putUserData(const void* bufferPtrA, uint32 bufferSizeA);

  // ---- Landmark graph (the toolkit graph); the index accessors throw for
  // a carrier without a graph and for an index outside it.
  int32 numberOfNodes() const;
  int32 nodeID(int32 indexA) const;
  float nodeXPosition(int32 indexA) const;
  float nodeYPosition(int32 indexA) const;
  float nodeZPosition(int32 indexA) const;
  bool getNodePosition(int32 nodeIdA, float* xPtrA, float* yPtrA,
                       float* zPtrA) const;
  bool getSurfaceNormal(int nodeIdA, float* xPtrA, float* yPtrA,
                        float* zPtrA) const;
  // A main graph of the eyes (ids 0, 1) and mouth (45); points with a
  // coordinate above 1e10 (or NaN) are not given; fewer than two throws and
  // changes nothing.
  void setFaceCoordinates(float xEyeLftA, float yEyeLftA, float xEyeRgtA,
                          float yEyeRgtA, float xMouthCtrA, float yMouthCtrA);

  // ---- Images in. Every put replaces the carried image, removes the
  // earlier detection results and approves the carrier; the confidence
  // stays.
  //
  // Throws (signatureA first) when widthA x heightA x channelsA exceeds
  // 2147483647 bytes.
  static void checkImageSize(uint32 widthA, uint32 heightA, uint32 channelsA,
                             const char* signatureA);
  // Grey bytes or R, G, B triples, rows rowStrideA bytes apart (0: rows
  // without padding). A stride below a row's bytes is refused before the
  // carrier changes; a type other than grey or RGB is refused after the
  // detection results were removed.
  void putImage(const void* bufferPtrA, uint32 widthA, uint32 heightA,
                vtk_ImageType typeA, uint32 rowStrideA);
  void putGrayByteImage(const void* bufferPtrA, uint32 widthA, uint32 heightA,
                        uint32 rowStrideA);
  // R, G, B triples kept as their luminance only.
  void putRGBInGrayscaleImage(const void* bufferPtrA, uint32 widthA,
                              uint32 heightA, uint32 rowStrideA);
  // Planes with their pixel and row strides, in the kernel carrier's
  // formats (1, 3 to 6), which the kernel checks.
  void putImage(int widtA, int heightA, const void* yBufferPtrA,
                int yPixelStrideA, int yRowStrideA, const void* uBufferPtrA,
                int uPixelStrideA, int uRowStrideA, const void* vBufferPtrA,
                int vPixelStrideA, int vRowStrideA, vtk_ImageType typeA);
  // An image file (the name looked up along QVM_PATH) as grey, or as
  // colour.
  void readGrayByteImage(const char* fileA);
  void readImage(const char* fileA);

  // ---- Images out: the main image, else the pre-template rendered.
  // Bytes of the image as typeA; width and height are written (non-null
  // outputs) before a type other than grey or RGB is refused.
  int imageSize(vtk_ImageType typeA, int* widthPtrA, int* heightPtrA) const;
  // The image as grey bytes or R, G, B triples; a failure writes neither
  // the buffer nor the outputs.
  void getImage(vtk_ImageType typeA, int* widthPtrA, int* heightPtrA,
                void* bufferPtrA, int bufferSizeA) const;
  // Sides of the main image, else of the toolkit image.
  int32 imageWidth() const;
  int32 imageHeight() const;
  // The first bufferSizeA (at most all) bytes of the grey main image, else
  // of the toolkit image; returns their number.
  uint32 getGrayByteImage(void* bufferPtrA, uint32 bufferSizeA);

  // ---- Templates: the carried cue's flat words (an id cue's wrapped cue),
  // 4 bytes each; no template throws.
  uint32 templateSize() const;
  // Copies the words into a buffer of at least templateSize() bytes and
  // returns their number.
  uint32 getTemplate(void* bufferPtrA, uint32 bufferSizeA) const;

  // ---- Pre-templates: the carried pre-cue's binary object stream.
  // 0 without a pre-template.
  uint32 preTemplateSize() const;
  // Writes the stream into the buffer and returns its bytes.
  uint32 getPreTemplate(void* bufferPtrA, uint32 bufferSizeA) const;
  // The object those bytes (or the file, its name used as given) hold
  // becomes the carried pre-template, of whatever class; a read that fails
  // leaves the carried one as it was. Other results and the ready flag stay.
  void putPreTemplate(const void* bufferPtrA, unsigned int bufferSizeA);
  void readPreTemplate(const char* fileA);
  // The carried pre-cue's image and landmarks become the detection results
  // (nothing happens without one).
  void convertPreTemplateIntoDetection();

  // ---- Persistence: the memory block (stream size + 12) and files.
  uint32 writeMemSize() const;
  int32 write(void* bufferPtrA, int32 bufferSizeA) const;
  int32 read(const void* bufferPtrA, int32 bufferSizeA);
  void write(const char* fileA) const;
  void read(const char* fileA);

 private:
  // The node at indexA of the landmark graph, or a vtk_Error.
  const void* node(int32 indexA, const char* signatureA,
                   const char* missingA) const;
  float coordinate(int32 indexA, int32 axisA, const char* signatureA) const;
  // The grey image under 0xB001, else 0xB21E (class-checked), or null.
  const eim_ByteImage* toolkitImage(const char* signatureA) const;
  int32 side(bool widthA, const char* signatureA) const;
  void box(float* xMinPtrA, float* yMinPtrA, float* xMaxPtrA, float* yMaxPtrA,
           const char* signatureA) const;

  epi_CommonDCR* dcrE;
};

#endif  // KERNEL_COMMON_SRC_TOOLKIT_DCR_H_
