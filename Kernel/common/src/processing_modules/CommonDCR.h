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
class egp_Graph;
class egp_SpatialGraph;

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

  // Writers: the image info and the dedicated entry alike.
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

  ebs_ObjectSetPtr entriesE;
};

// One line per entry in ascending id order, "<id> <class name>", then a
// flush.
esm_OutStream& epi_status(const epi_CommonDCR& carrierA, esm_OutStream& outA);

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_COMMONDCR_H_
