#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_COMMONDCR_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_COMMONDCR_H_

#include "Kernel/common/src/Basic/Command.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Graphics/Graphics.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Types.h"

class eim_Image;
class eim_ImageInfo;
class eim_ImagePtr;
class egp_Graph;
class egp_SpatialGraph;
class evc_PreCue;

// The data carrier that processing modules take in and hand out: kernel
// objects under data-carrier identifiers (epi_DCRID), and the status word
// of the base, whose bit 31 is the one ready flag and bit 24 marks the
// current stored form.
//
// The entry set is shared: copy construction and the typed assignment let
// two carriers see one set (only the status is copied), so passing a
// carrier from module to module copies no object. copy, the converting
// assignment, construction from an ebs_Object and clone copy deeply, leaving
// the temporary entries out; free gives the carrier a set of its own again.
class epi_CommonDCR : public ebs_DataCarrier {
 public:
  epi_CommonDCR();
  epi_CommonDCR(const epi_CommonDCR& carrierA);
  // A deep copy of another carrier.
  explicit epi_CommonDCR(const ebs_Object& objectA);
  ~epi_CommonDCR() override {}

  // ---- Assignment, lifetime
  epi_CommonDCR& operator=(const epi_CommonDCR& carrierA);
  ebs_DataCarrier& operator=(const ebs_DataCarrier& carrierA) override;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_DataCarrier::read;
  using ebs_DataCarrier::write;
  // Class id, status word, then the solid entries as an ebs_ObjectSet (the
  // temporary ones are left out; the carrier keeps them).
  esm_OutStream& write(esm_OutStream& outA) const override;
  // The class id and status word; a status with bit 24 set is followed by
  // the current entry set, any other by an old-form one (readOldFormat). All
  // or nothing: on success the entries are replaced in the set itself, so
  // carriers sharing it see them too.
  esm_InStream& read(esm_InStream& inA) override;
  // An old-form entry set (binary keys in the old numbering) converted to the
  // current form: bit 24 set, image id, number and tag made to agree, and a
  // main spatial graph given its toolkit copy and bounding box.
  esm_InStream& readOldFormat(esm_InStream& inA);
  // The status word, then fresh copies of the other carrier's solid entries
  // over this carrier's own (entries it lacks stay). A carrier that shares
  // its set with the other, itself included, first gets a set of its own.
  void copy(const ebs_Object& objectA) override;
  // A fresh empty set; the ready flag cleared, the other status bits kept.
  void free() override;

  // ---- Entries
  bool contains(uint32 idA) const { return entries().contains(toKey(idA)); }
  // The slot for idA, created empty when absent; epi_UNUSED is refused.
  ebs_ObjectRef& set(uint32 idA);
  // The object under idA made to be of exactly class pidA: an object of that
  // very class stays as it is, anything else (a derived class too) gives
  // way to a new default one.
  ebs_Object& set(uint32 idA, const ebs_ClassId& pidA);
  // A copy of objectA under idA, made as above and then assigned.
  ebs_Object& set(uint32 idA, const ebs_Object& objectA);
  // A new slot referring to the caller's object (shared); a present id
  // throws.
  const ebs_ObjectPtr& insert(uint32 idA, const ebs_ObjectPtr& ptrA);
  // The slot of idA, which must exist, made to share the object of ptrA;
  // its previous object is released.
  void objectPtr(uint32 idA, const ebs_ObjectPtr& ptrA) {
    entriesE->objectRef(toKey(idA)).ptr(ptrA);
  }
  ebs_Object& object(uint32 idA) { return entriesE->object(toKey(idA)); }
  const ebs_Object& object(uint32 idA) const {
    return entries().object(toKey(idA));
  }
  // An absent id is no error.
  void remove(uint32 idA) { entriesE->remove(toKey(idA)); }
  ebs_ObjectSet& entries() { return *entriesE; }
  const ebs_ObjectSet& entries() const { return *entriesE; }

  // ---- Typed access: the object under the id, of the class or a derived
  // one; otherwise "... inproper object pid '<class>' does not match".
  const eim_Image& image(uint32 idA) const;
  eim_Image& image(uint32 idA);
  const egp_Graph& graph(uint32 idA) const;
  egp_Graph& graph(uint32 idA);
  const egp_SpatialGraph& spatialGraph(uint32 idA) const;
  egp_SpatialGraph& spatialGraph(uint32 idA);
  const eim_ImageInfo& imageInfo(uint32 idA) const;
  eim_ImageInfo& imageInfo(uint32 idA);
  const evc_PreCue& preCue(uint32 idA) const;

  // ---- Metadata: each reader takes its own entry first and falls back to
  // the main image info. An entry of another class than the carrier itself
  // stores there is refused like a typed access, never reinterpreted.
  int32 imageID() const;
  int32 imageNr() const;
  const ebs_String& imageTag() const;
  float confidence() const;
  double acquisitionTime() const;
  const ets_FloatRect& boundingBox() const;
  // -1 without a track id.
  int32 trackID() const;
  // The main spatial graph's node count, 0 without one.
  int32 numberOfNodes() const;
  // x and y of node indexA of the main spatial graph.
  ets_Float2DVec nodePosition(int32 indexA) const;
  // The confidence stored for a class type, -1 without one.
  float classConfidence(epi_ObjectClassType typeA) const;

  // Writers: the image info and the dedicated entry alike. The image id also
  // labels an identified cue (evc_IdCue) under epi_MAIN_VISUAL_CUE.
  void imageID(int32 idA);
  void imageNr(int32 numberA);
  void imageTag(const ebs_String& tagA);
  void confidence(float valueA);
  void acquisitionTime(double timeA);

  // ---- Status
  bool ready() const { return (status().wordE >> 31) != 0; }
  void ready(bool flagA) { statusE.setBit(31, flagA); }

  // ---- Detections
  // Drops the entries of the last detection (graphs, pose, class results,
  // pre-cue, visual cue, light, landmarks, attributes, surface); images,
  // metadata, user data and the bounding box stay.
  void detectionReset() { detectionReset(*entriesE); }
  static void detectionReset(ebs_ObjectSet& setA);

  // ---- The caller's raw bytes
  // Stores a copy and marks the carrier ready.
  void putUserData(const void* dataA, uint32 sizeA);
  // Copies at most sizeA stored bytes into bufferA; returns the count (0
  // without user data).
  uint32 getUserData(void* bufferA, uint32 sizeA) const;

  // ---- Memory block: a 12-byte header (total size, 0xCDC0CDC1, the byte
  // sum of the body) and the carrier written to a binary stream of kind 4.
  // The total size writeToMem needs.
  int32 writeToMemSize() const;
  // Writes the block into memA and returns its total size; a block that does
  // not fit in sizeA bytes throws before anything is written.
  int32 writeToMem(void* memA, int32 sizeA) const;
  // Checks the header (size, identifier, sum, in this order) and reads the
  // carrier from the body, which must end within the block's own total;
  // returns that total. A refused block changes nothing.
  int32 readFromMem(const void* memA, int32 sizeA);

  // ---- Camera frames: luminance into epi_MAIN_BYTE_IMAGE; the chroma of
  // the YUV types into epi_MAIN_UV_IMAGE at full size (4:2:0 samples
  // replicated to 2 x 2 blocks, NV21 chroma rescaled); epi_GRAY_BYTE
  // removes the chroma image. Sample (c, r) of a plane lies at
  // plane + r * rowStride + c * pixelStride. Negative sizes or row strides
  // and pixel strides below 1 are refused before anything changes; a wrong
  // type, a missing chroma plane or an odd size for 4:2:0 are refused after
  // the luminance was stored. The ready flag is left to the caller.
  void putImage(int32 widthA, int32 heightA, const uint8* yA,
                int32 yPixelStrideA, int32 yRowStrideA, const uint8* uA,
                int32 uPixelStrideA, int32 uRowStrideA, const uint8* vA,
                int32 vPixelStrideA, int32 vRowStrideA,
                epi_ImageFormatType typeA);
  // The same with the byte length of each plane: a plane too short for the
  // samples the sizes and strides address is refused before anything
  // changes. Callers that know their buffers use this form.
  void putImage(int32 widthA, int32 heightA, const uint8* yA, int64 yLengthA,
                int32 yPixelStrideA, int32 yRowStrideA, const uint8* uA,
                int64 uLengthA, int32 uPixelStrideA, int32 uRowStrideA,
                const uint8* vA, int64 vLengthA, int32 vPixelStrideA,
                int32 vRowStrideA, epi_ImageFormatType typeA);

  // ---- Pre-cues (prepared images with their landmark graph)
  // Each part the pre-cue has (grey image, chroma image, graph) replaces the
  // main byte image, chroma image or main spatial graph; a part it lacks
  // removes that entry. The status stays.
  void setMainImageGraph(const evc_PreCue& preCueA);
  // Turns the pre-cue under epi_PRE_CUE into a detection: a fresh entry set
  // holding only the main byte image, the main spatial graph and its toolkit
  // copy, and the chroma image when the pre-cue has one; the carrier is then
  // ready, its other status bits kept. False, and nothing changed, without a
  // pre-cue. The new set is complete before it replaces the old one, so a
  // pre-cue that cannot give its parts leaves the carrier as it was.
  bool convertPreCueIntoDetection();

  // ---- Drawing: the main image, then the first of the plain graph, the
  // spatial graph, the point cluster and the image info's bounding box.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  // The same, rescaled from the main image's extent into the rectangle.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const;

 private:
  static int32 toKey(uint32 idA) { return static_cast<int32>(idA); }
  // The object under idA, or null when there is no entry or its slot is
  // empty; an object that is no T (registered as classIdA) throws
  // "<signatureA>: inproper object pid '%s' does not match".
  template <class T>
  const T* find(uint32 idA, uint32 classIdA, const char* signatureA) const;
  template <class T>
  T& setAs(uint32 idA, uint32 classIdA);
  const eim_ImageInfo* mainInfo() const;
  // The status word and entry set that reading a stream would give, without
  // touching this carrier; statusA is the status read so far.
  void readStaged(esm_InStream& inA, uint32 statusA,
                  epi_CommonDCR& stagedA) const;
  static void readOldStaged(esm_InStream& inA, epi_CommonDCR& stagedA);
  // Takes over the staged status and entries (the entries in place).
  void commit(const epi_CommonDCR& stagedA);
  struct Planes;
  void storeImage(const Planes& planesA);

  ebs_ObjectSetPtr entriesE;
};

// One line per entry in ascending id order, "<id> <class name>", then a
// flush.
esm_OutStream& epi_status(const epi_CommonDCR& carrierA, esm_OutStream& outA);

// ---- Images into a carrier. Each sets the ready flag and makes sure the
// image tag and image id entries exist (an existing ebs_StringObj and
// ebs_IntObj keep their values); detection results of an earlier image stay.
//
// The image behind the pointer, shared: a byte image becomes the main byte
// image (the chroma image is removed), a luminance-and-chroma image gives
// both, an RGB image is split into both; other images are refused.
epi_CommonDCR& operator>>(const eim_ImagePtr& imagePtrA,
                          epi_CommonDCR& commonDCRA);
// A copy of the image (an RGB image copied as luminance and chroma), then as
// above.
epi_CommonDCR& operator>>(const eim_Image& imageA, epi_CommonDCR& commonDCRA);
// The image that the file holds, the name looked up along QVM_PATH.
epi_CommonDCR& operator>>(const char* fileA, epi_CommonDCR& commonDCRA);
// A copy of the pre-cue under epi_PRE_CUE; refused when the carrier holds a
// main byte image. The ready flag stays.
epi_CommonDCR& operator>>(const evc_PreCue& preCueA, epi_CommonDCR& commonDCRA);
// Any image turned into grey bytes, then as the pointer form.
void epi_setMainByteImage(epi_CommonDCR& commonDCRA, const eim_Image& imageA);
// A byte image shared; any other image as above.
void epi_setMainByteImage(epi_CommonDCR& commonDCRA,
                          const eim_ImagePtr& imagePtrA);

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_COMMONDCR_H_
