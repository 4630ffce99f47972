/*
 * Implements a data carrier: a set of objects keyed by slot id, through which processing steps
 * hand each other images, graphs, infos and single values. Writers create or reuse a slot's object
 * through set(), and readers go through class-checked access that throws when a slot holds an
 * unexpected class. Some metadata lives both in a slot of its own and in the main image info; the
 * getters prefer the slot, so the setters write both. Copy construction and typed assignment share
 * the entry set, while assignment through ebs_Object and copy() duplicate the objects.
 */
#include "Kernel/common/src/processing_modules/CommonDCR.h"

#include <algorithm>
#include <cstring>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Geometry/Object.h"
#include "Kernel/common/src/Graphs/Graph.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/VisualCue/PreCue.h"
#include "Kernel/common/src/processing_modules/Functions.h"

namespace {

// Status word of a newly constructed carrier. Copying and assigning replace it with the source's
// word.
const uint32 kCurrentForm = 0x01000000;

// Null means that the object is no carrier; each caller turns that into an error text of its own.
const epi_CommonDCR* asCarrier(const ebs_Object& objectA) {
  return objectA.is(epi_COMMON_DCR_ID)
             ? dynamic_cast<const epi_CommonDCR*>(&objectA)
             : nullptr;
}

// The held object of a slot, or null for an empty one.
const ebs_Object* heldBy(const ebs_ObjectSet& setA, uint32 idA) {
  // The set is keyed by signed numbers, the slot ids are unsigned. An id that is absent and a slot
  // that exists without an object both end as null.
  const int32 key = static_cast<int32>(idA);
  if (!setA.contains(key)) return nullptr;
  return setA.objectRef(key).get();
}

// Both the registry's class test and the C++ cast have to succeed. messageA is a format with one
// %s, which receives the name of the class actually found.
template <class T>
T* checkedAs(ebs_Object& objectA, uint32 classIdA, const char* messageA) {
  T* typed = objectA.is(classIdA) ? dynamic_cast<T*>(&objectA) : nullptr;
  if (typed == nullptr) throw ert_Error(messageA, objectA.pid().nameE);
  return typed;
}

}  // namespace

epi_CommonDCR::epi_CommonDCR() { statusE.wordE = kCurrentForm; }

// The reference count starts anew instead of being taken from the source, since it counts the
// holders of this object. The entries pointer is taken over, so both carriers refer to the same
// objects; copy() is the way to get separate ones.
epi_CommonDCR::epi_CommonDCR(const epi_CommonDCR& carrierA)
    : ert_RefCounter(), ebs_DataCarrier(), entriesE(carrierA.entriesE) {
  statusE = carrierA.statusE;
}

epi_CommonDCR::epi_CommonDCR(const ebs_Object& objectA) {
  statusE.wordE = kCurrentForm;
  operator=(objectA);
}

epi_CommonDCR& epi_CommonDCR::operator=(const epi_CommonDCR& carrierA) {
  statusE = carrierA.statusE;
  entriesE = carrierA.entriesE;
  return *this;
}

// Ends in the typed assignment and therefore shares the entries, unlike the ebs_Object overload
// below, which duplicates them. The static type of the argument decides which of the two happens.
ebs_DataCarrier& epi_CommonDCR::operator=(const ebs_DataCarrier& carrierA) {
  const epi_CommonDCR* other = asCarrier(carrierA);
  if (other == nullptr) {
    throw ert_Error(
        "ebs_DataCarrier& epi_CommonDCR::operator=( const ebs_DataCarrier& "
        "dataCarrierA ): cannot convert class '%s&' into '%s&'",
        carrierA.pid().nameE, pid().nameE);
  }
  return operator=(*other);
}

ebs_Object& epi_CommonDCR::operator=(const ebs_Object& objectA) {
  // copy() makes the same test, but testing here first lets the error name the assignment.
  if (asCarrier(objectA) == nullptr) {
    throwCannotConvert(
        "ebs_Object& epi_CommonDCR::operator=( const ebs_Object& objectA ) : "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  copy(objectA);
  return *this;
}

const ebs_ClassId& epi_CommonDCR::pid() const {
  return ebs_classOf<epi_COMMON_DCR_ID>();
}

void epi_CommonDCR::copy(const ebs_Object& objectA) {
  const epi_CommonDCR* other = asCarrier(objectA);
  if (other == nullptr) {
    throw ert_Error(
        "ebs_Object& epi_CommonDCR::copy( const ebs_Object& objectA ): cannot "
        "copy object '%s'",
        objectA.pid().nameE);
  }
  statusE = other->statusE;
  // Held here, so the source entries outlive this carrier's new set when
  // the two shared one (or are one carrier).
  const ert_TmplPtr<ebs_ObjectSet> source = other->entriesE;
  // With a shared set, the copies would otherwise be written into the very objects being read.
  // Letting go of it first makes the loop fill a new set. If the sets differ, this carrier's set
  // stays, and objects under ids that the source lacks remain in it.
  if (source.ptr() == entriesE.ptr()) entriesE.free();
  const ebs_ObjectSet& from = *source;
  for (int32 i = 0; i < from.size(); ++i) {
    const int32 id = from.ids()[i];
    const ebs_Object* object = from.at(i).get();
    // Temporary slots and empty slots are not carried over, so even copying a carrier onto itself
    // drops its temporaries.
    if (epi_temporary(static_cast<uint32>(id)) || object == nullptr) continue;
    entriesE->set(id, object->pid()).copy(*object);
  }
}

void epi_CommonDCR::free() {
  // Gives up this carrier's hold on the set; a carrier that shares the set keeps it.
  entriesE.free();
  ready(false);
}

ebs_ObjectRef& epi_CommonDCR::set(uint32 idA) {
  if (idA == epi_UNUSED) {
    throw ert_Error(
        "ebs_ObjectRef& epi_CommonDCR::set( uint32 dcrIdA ): attempt to set drc "
        "id epi_UNUSED");
  }
  return entriesE->set(toKey(idA));
}

ebs_Object& epi_CommonDCR::set(uint32 idA, const ebs_ClassId& pidA) {
  if (idA == epi_UNUSED) {
    throw ert_Error(
        "ebs_Object& epi_CommonDCR::set( uint32 dcrIDA, ebs_ClassId pidA ): "
        "attempt to set drc id epi_UNUSED");
  }
  ebs_ObjectRef& slot = entriesE->set(toKey(idA));
  // An object of exactly the same class is kept with its content, so references to it stay valid
  // over repeated calls. Any other class, even a derived one, is replaced by a new object.
  if (slot.empty() || slot.get()->pid().idE != pidA.idE) slot.create(pidA);
  return *slot.get();
}

ebs_Object& epi_CommonDCR::set(uint32 idA, const ebs_Object& objectA) {
  // The slot's object is first brought to objectA's class, so the assignment through the base type
  // meets an object of equal class and has nothing to convert.
  ebs_Object& stored = set(idA, objectA.pid());
  stored = objectA;
  return stored;
}

const ebs_ObjectPtr& epi_CommonDCR::insert(uint32 idA,
                                           const ebs_ObjectPtr& ptrA) {
  ebs_ObjectRef& slot = entriesE->insert(toKey(idA));
  // The slot shares the caller's object instead of copying it, so later changes to that object
  // show in the carrier.
  slot.ptr(ptrA);
  return slot.ptr();
}

// ---- Typed access

#define EPI_TYPED_ACCESS(TypeA, NameA, ClassIdA)                              \
  const TypeA& epi_CommonDCR::NameA(uint32 idA) const {                       \
    return *checkedAs<const TypeA>(                                           \
        const_cast<ebs_Object&>(object(idA)), ClassIdA,                       \
        "const " #TypeA "& epi_CommonDCR::" #NameA                            \
        "( uint32 dcrIDA ) const: inproper object pid '%s' does not match");  \
  }                                                                           \
  TypeA& epi_CommonDCR::NameA(uint32 idA) {                                   \
    return *checkedAs<TypeA>(object(idA), ClassIdA,                           \
                             #TypeA "& epi_CommonDCR::" #NameA                \
                                    "( uint32 dcrIDA ): inproper object pid " \
                                    "'%s' does not match");                   \
  }

// Each line yields a const and a non-const accessor. The const one casts const away just to reach
// the common check and returns a const reference again. The class test accepts derived classes,
// which is why graph() can also return the spatial graph.
EPI_TYPED_ACCESS(eim_Image, image, eim_IMAGE_ID)
EPI_TYPED_ACCESS(egp_Graph, graph, egp_GRAPH_ID)
EPI_TYPED_ACCESS(egp_SpatialGraph, spatialGraph, egp_SPATIAL_GRAPH_ID)
EPI_TYPED_ACCESS(eim_ImageInfo, imageInfo, eim_IMAGE_INFO_ID)

#undef EPI_TYPED_ACCESS

const evc_PreCue& epi_CommonDCR::preCue(uint32 idA) const {
  // The same check as in the accessors above, written out because its error text has a different
  // form.
  const ebs_Object& held = object(idA);
  const evc_PreCue* typed = held.is(evc_PRE_CUE_ID)
                                ? dynamic_cast<const evc_PreCue*>(&held)
                                : nullptr;
  if (typed == nullptr) {
    throw ert_Error(
        "const evc_PreCue& epi_CommonDCR::preCue( uint32 dcrIdA ) constobject "
        "pid '%s' does not match evc_PreCue",
        held.pid().nameE);
  }
  return *typed;
}

// There are three outcomes: null for a missing or empty slot, the typed object, or an error when
// the slot holds another class. Callers therefore fall back to other sources only when a value is
// absent, not when it has the wrong type.
template <class T>
const T* epi_CommonDCR::find(uint32 idA, uint32 classIdA,
                             const char* signatureA) const {
  const ebs_Object* object = heldBy(*entriesE, idA);
  if (object == nullptr) return nullptr;
  const T* typed =
      object->is(classIdA) ? dynamic_cast<const T*>(object) : nullptr;
  if (typed == nullptr) {
    throw ert_Error("%s: inproper object pid '%s' does not match", signatureA,
                    object->pid().nameE);
  }
  return typed;
}

// Creates what is missing, so the setters work on an empty carrier. An object of another class in
// the slot is replaced, not reported, and its content is lost.
template <class T>
T& epi_CommonDCR::setAs(uint32 idA, uint32 classIdA) {
  return *checkedAs<T>(set(idA, ebs_classId(classIdA)), classIdA,
                       "epi_CommonDCR::set: '%s' is not the class asked for");
}

// The common fallback of the metadata getters. A wrong class in the info slot is reported under
// the name of imageInfo(), not of the getter that was called.
const eim_ImageInfo* epi_CommonDCR::mainInfo() const {
  return find<eim_ImageInfo>(
      epi_MAIN_IMAGE_INFO, eim_IMAGE_INFO_ID,
      "const eim_ImageInfo& epi_CommonDCR::imageInfo( uint32 dcrIDA ) const");
}

// ---- Metadata

int32 epi_CommonDCR::imageID() const {
  const char* const signature = "int32 epi_CommonDCR::imageID() const";
  // The slot of its own wins over the info: with 7 in epi_IMAGE_ID and 5 in the info, the result
  // is 7. The tag, confidence and time getters follow the same order.
  if (const ebs_IntObj* id =
          find<ebs_IntObj>(epi_IMAGE_ID, ebs_INT_OBJ_ID, signature)) {
    return id->valueE;
  }
  if (const eim_ImageInfo* info = mainInfo()) return info->idE;
  throw ert_Error("%s: no image id information found", signature);
}

int32 epi_CommonDCR::imageNr() const {
  if (const eim_ImageInfo* info = mainInfo()) return info->imageNrE;
  throw ert_Error("int32 epi_CommonDCR::imageNr() const: no image info available");
}

// The reference points into the carrier and lasts no longer than the object it came from.
const ebs_String& epi_CommonDCR::imageTag() const {
  const char* const signature = "const ebs_String& epi_CommonDCR::imageTag() const";
  if (const ebs_StringObj* tag =
          find<ebs_StringObj>(epi_IMAGE_TAG, ebs_STRING_OBJ_ID, signature)) {
    return tag->valueE;
  }
  if (const eim_ImageInfo* info = mainInfo()) return info->imageTagE;
  throw ert_Error("%s: no image tag information availabe", signature);
}

float epi_CommonDCR::confidence() const {
  const char* const signature = "float epi_CommonDCR::confidence() const";
  if (const ebs_FloatObj* value =
          find<ebs_FloatObj>(epi_CONFIDENCE, ebs_FLOAT_OBJ_ID, signature)) {
    return value->valueE;
  }
  if (const eim_ImageInfo* info = mainInfo()) {
    // The info keeps a double, so a value written there directly may lose precision here.
    return static_cast<float>(info->confidenceE);
  }
  throw ert_Error("%s: no image info or confidence object available",
                  signature);
}

double epi_CommonDCR::acquisitionTime() const {
  const char* const signature = "double epi_CommonDCR::acquisitionTime() const";
  if (const ebs_DoubleObj* time = find<ebs_DoubleObj>(
          epi_ACQUISITION_TIME, ebs_DOUBLE_OBJ_ID, signature)) {
    return time->valueE;
  }
  if (const eim_ImageInfo* info = mainInfo()) {
    return info->acquisitionTimeE.seconds();
  }
  throw ert_Error("%s: no image info or acquisition time object available",
                  signature);
}

const ets_FloatRect& epi_CommonDCR::boundingBox() const {
  const char* const signature =
      "const ets_FloatRect& epi_CommonDCR::boundingBox() const";
  // Unlike the getters above, this one does not fall back to the box in the main image info.
  if (const ets_FloatRect* box = find<ets_FloatRect>(
          epi_TOOLKIT_BOUNDING_BOX, ets_FLOAT_RECT_ID, signature)) {
    return *box;
  }
  throw ert_Error("%s: no bounding box available", signature);
}

int32 epi_CommonDCR::trackID() const {
  const ebs_IntObj* id = find<ebs_IntObj>(
      epi_TRACK_ID, ebs_INT_OBJ_ID, "int32 epi_CommonDCR::trackID() const");
  // A missing id is no error here: -1 stands for no track.
  return id != nullptr ? id->valueE : -1;
}

int32 epi_CommonDCR::numberOfNodes() const {
  // Any graph class in the slot is counted, whereas nodePosition() insists on a spatial graph.
  // Without a graph the count is 0.
  const egp_Graph* graph =
      find<egp_Graph>(epi_MAIN_SPATIAL_GRAPH, egp_GRAPH_ID,
                      "int32 epi_CommonDCR::numberOfNodes() const");
  return graph != nullptr ? graph->numberOfNodes() : 0;
}

ets_Float2DVec epi_CommonDCR::nodePosition(int32 indexA) const {
  const char* const signature =
      "ets_Float2DVec epi_CommonDCR::nodePosition( int32 indexA ) const";
  const egp_SpatialGraph* graph = find<egp_SpatialGraph>(
      epi_MAIN_SPATIAL_GRAPH, egp_SPATIAL_GRAPH_ID, signature);
  const int32 count = graph != nullptr ? graph->numberOfNodes() : 0;
  // A missing graph and one without nodes give the same error. This test comes before the range
  // test, whose text would otherwise show the range [0,-1]; with three nodes, index 3 is refused
  // with [0,2].
  if (count == 0) throw ert_Error("%s: no nodes available", signature);
  if (indexA < 0 || indexA >= count) {
    throw ert_RangeError("%s: indexA = %i is out of range [0,%i]", signature,
                         indexA, count - 1);
  }
  const ets_Float3DVec& position = graph->position(indexA);
  // The third coordinate of the stored position is dropped.
  return ets_Float2DVec(position.xE, position.yE);
}

float epi_CommonDCR::classConfidence(epi_ObjectClassType typeA) const {
  const char* const signature =
      "float epi_CommonDCR::classConfidence( epi_ObjectClassId classTypeA )";
  // The lookup has two levels: the class-info slot holds an object set of its own, whose keys are
  // the class types. A gap at either level gives -1, a wrong class at either level throws.
  const ebs_Object* info = heldBy(*entriesE, epi_CLASS_INFO);
  if (info == nullptr) return -1.0f;
  const ebs_ObjectSet* classes =
      info->is(ebs_OBJECT_SET_ID) ? dynamic_cast<const ebs_ObjectSet*>(info)
                                  : nullptr;
  if (classes == nullptr) {
    throw ert_Error(
        "%s:\nThe associated object to epi_CLASS_INFO is '%s' but must be "
        "ebs_ObjectSet",
        signature, info->pid().nameE);
  }
  const ebs_Object* member = heldBy(*classes, static_cast<uint32>(typeA));
  if (member == nullptr) return -1.0f;
  const ebs_FloatObj* value =
      member->is(ebs_FLOAT_OBJ_ID) ? dynamic_cast<const ebs_FloatObj*>(member)
                                   : nullptr;
  if (value == nullptr) {
    throw ert_Error("%s:\nInvalid object '%s' attached to requested class type",
                    signature, member->pid().nameE);
  }
  return value->valueE;
}

void epi_CommonDCR::imageID(int32 idA) {
  // The id is kept in up to three places, and all have to agree. Writing the info alone would
  // leave imageID() returning the old value from epi_IMAGE_ID.
  setAs<eim_ImageInfo>(epi_MAIN_IMAGE_INFO, eim_IMAGE_INFO_ID).idE = idA;
  setAs<ebs_IntObj>(epi_IMAGE_ID, ebs_INT_OBJ_ID).valueE = idA;
  const int32 cueKey = toKey(epi_MAIN_VISUAL_CUE);
  if (entriesE->contains(cueKey)) {
    ebs_Object* cue = entriesE->objectRef(cueKey).get();
    // The cue is updated only if it is present and carries an id; a cue of another class is left
    // alone and none is created.
    if (cue != nullptr && cue->is(evc_ID_CUE_ID)) {
      if (evc_IdCue* idCue = dynamic_cast<evc_IdCue*>(cue)) idCue->idE = idA;
    }
  }
}

void epi_CommonDCR::imageNr(int32 numberA) {
  // The number has no slot of its own, so the info is the single place to write.
  setAs<eim_ImageInfo>(epi_MAIN_IMAGE_INFO, eim_IMAGE_INFO_ID).imageNrE =
      numberA;
}

void epi_CommonDCR::imageTag(const ebs_String& tagA) {
  setAs<eim_ImageInfo>(epi_MAIN_IMAGE_INFO, eim_IMAGE_INFO_ID).imageTagE = tagA;
  // imageTag() reads this object first, so it has to change together with the info.
  setAs<ebs_StringObj>(epi_IMAGE_TAG, ebs_STRING_OBJ_ID).valueE = tagA;
}

void epi_CommonDCR::confidence(float valueA) {
  setAs<eim_ImageInfo>(epi_MAIN_IMAGE_INFO, eim_IMAGE_INFO_ID).confidenceE =
      static_cast<double>(valueA);
  setAs<ebs_FloatObj>(epi_CONFIDENCE, ebs_FLOAT_OBJ_ID).valueE = valueA;
}

void epi_CommonDCR::acquisitionTime(double timeA) {
  setAs<ebs_DoubleObj>(epi_ACQUISITION_TIME, ebs_DOUBLE_OBJ_ID).valueE = timeA;
  setAs<eim_ImageInfo>(epi_MAIN_IMAGE_INFO, eim_IMAGE_INFO_ID)
      .acquisitionTimeE = ebs_Time(timeA, true);
}

// ---- Detections

void epi_CommonDCR::detectionReset(ebs_ObjectSet& setA) {
  // The results of a detection, removed from the set passed in, which need not be this carrier's.
  // The main image, its info, the image id and the track id are not listed and stay.
  static const uint32 kDetectionIds[] = {
      epi_MAIN_SPATIAL_GRAPH, epi_TOOLKIT_GRAPH, epi_POSE_INFO,
      epi_CLASS_INFO,         epi_PRE_CUE,       epi_MAIN_VISUAL_CUE,
      epi_CLASS_TYPE,         epi_CLASS_VALUE,   epi_AGE,
      epi_LIGHT_INFO,         epi_LM_ID,         epi_ATTRIBUTES,
      epi_SURFACE_GRAPH};
  for (uint32 id : kDetectionIds) setA.remove(static_cast<int32>(id));
}

// ---- User data

void epi_CommonDCR::putUserData(const void* dataA, uint32 sizeA) {
  ebs_ByteArr& bytes = setAs<ebs_ByteArr>(epi_USER_DATA, ebs_BYTE_ARR_ID);
  bytes.size(static_cast<int32>(sizeA), false);
  // The carrier keeps its own copy of the bytes. With size 0 nothing is read, so dataA may be null
  // then.
  if (sizeA > 0) std::memcpy(bytes.arrPtrE, dataA, sizeA);
  ready(true);
}

uint32 epi_CommonDCR::getUserData(void* bufferA, uint32 sizeA) const {
  const ebs_ByteArr* bytes = find<ebs_ByteArr>(
      epi_USER_DATA, ebs_BYTE_ARR_ID,
      "uint32 epi_CommonDCR::getUserData( void* bufferA, uint32 sizeA ) const");
  if (bytes == nullptr) return 0;
  // Copies no more than fits: with 10 bytes stored and room for 4, it copies 4 and returns 4. The
  // return value alone does not reveal that data was cut off, and 0 also stands for no data at
  // all.
  const uint32 count = std::min(sizeA, static_cast<uint32>(bytes->size()));
  if (count > 0) std::memcpy(bufferA, bytes->arrPtrE, count);
  return count;
}

// ---- Drawing

void epi_CommonDCR::paint(const egr_Graphics& graphicsA, int32 xA,
                          int32 yA) const {
  // The image is drawn first so that the overlay lies on top. At most one overlay follows, in the
  // order plain graph, spatial graph, point cluster, info box; an earlier one hides the later
  // ones.
  if (heldBy(*entriesE, epi_MAIN_BYTE_IMAGE) != nullptr) {
    image(epi_MAIN_BYTE_IMAGE).paint(graphicsA, xA, yA);
  }
  if (heldBy(*entriesE, epi_MAIN_PLAIN_GRAPH) != nullptr) {
    graph(epi_MAIN_PLAIN_GRAPH).paint(graphicsA, xA, yA);
  } else if (heldBy(*entriesE, epi_MAIN_SPATIAL_GRAPH) != nullptr) {
    graph(epi_MAIN_SPATIAL_GRAPH).paint(graphicsA, xA, yA);
  } else if (const ege_Object2D* cluster = find<ege_Object2D>(
                 epi_MAIN_POI_CLUSTER, ege_OBJECT2D_ID,
                 "void epi_CommonDCR::paint( const egr_Graphics&, int32, "
                 "int32 ) const")) {
    cluster->paint(graphicsA, xA, yA);
  } else if (const eim_ImageInfo* info = mainInfo()) {
    const ets_FloatRect& box = info->boundingBoxE;
    // The width is truncated from the float difference, not from the truncated corners: a box from
    // 10.6 to 20.4 is drawn at offset 10 with width 9.
    graphicsA.drawRect(xA + static_cast<int32>(box.vecMinE.xE),
                       yA + static_cast<int32>(box.vecMinE.yE),
                       static_cast<int32>(box.vecMaxE.xE - box.vecMinE.xE),
                       static_cast<int32>(box.vecMaxE.yE - box.vecMinE.yE));
  }
}

void epi_CommonDCR::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                          int32 widthA, int32 heightA) const {
  if (heldBy(*entriesE, epi_MAIN_BYTE_IMAGE) != nullptr) {
    image(epi_MAIN_BYTE_IMAGE).paint(graphicsA, xA, yA, widthA, heightA);
  }
  if (heldBy(*entriesE, epi_MAIN_PLAIN_GRAPH) != nullptr) {
    graph(epi_MAIN_PLAIN_GRAPH).paint(graphicsA, xA, yA, widthA, heightA);
  } else if (heldBy(*entriesE, epi_MAIN_SPATIAL_GRAPH) != nullptr) {
    graph(epi_MAIN_SPATIAL_GRAPH).paint(graphicsA, xA, yA, widthA, heightA);
  } else if (const ege_Object2D* cluster = find<ege_Object2D>(
                 epi_MAIN_POI_CLUSTER, ege_OBJECT2D_ID,
                 "void epi_CommonDCR::paint( const egr_Graphics&, int32, "
                 "int32, int32, int32 ) const")) {
    const eim_Image* main = heldBy(*entriesE, epi_MAIN_BYTE_IMAGE) != nullptr
                                ? &image(epi_MAIN_BYTE_IMAGE)
                                : nullptr;
    // The cluster's coordinates refer to the main image, so its size is the source extent. Without
    // an image the target size is used, which leaves the scale at 1.
    const ets_FloatRect section(
        0, 0, static_cast<float>(main != nullptr ? main->width() : widthA),
        static_cast<float>(main != nullptr ? main->height() : heightA));
    // The cluster is scaled on a clone, because painting must leave the stored one as it is. The
    // local pointer holds the clone until the drawing is done.
    ebs_ObjectPtr copy = cluster->clone();
    ege_Object2D& scaled = dynamic_cast<ege_Object2D&>(*copy);
    scaled.rescale(*cluster, section, static_cast<float>(widthA),
                   static_cast<float>(heightA));
    scaled.paint(graphicsA, xA, yA);
  } else if (const eim_ImageInfo* info = mainInfo()) {
    // The box scaled from the image's extent (the target's own without an
    // image) into the target rectangle.
    float sx = 1.0f;
    float sy = 1.0f;
    if (const eim_Image* main = find<eim_Image>(
            epi_MAIN_BYTE_IMAGE, eim_IMAGE_ID,
            "const eim_Image& epi_CommonDCR::image( uint32 dcrIDA ) const")) {
      // An image 40 wide drawn into 80 gives a factor of 2, so a box from 10 to 30 is drawn at
      // offset 20 with width 40. An image of zero width keeps the factor 1 and avoids the division
      // by zero.
      if (main->width() > 0) sx = static_cast<float>(widthA) / main->width();
      if (main->height() > 0) sy = static_cast<float>(heightA) / main->height();
    }
    const ets_FloatRect& box = info->boundingBoxE;
    graphicsA.drawRect(
        xA + static_cast<int32>(box.vecMinE.xE * sx),
        yA + static_cast<int32>(box.vecMinE.yE * sy),
        static_cast<int32>((box.vecMaxE.xE - box.vecMinE.xE) * sx),
        static_cast<int32>((box.vecMaxE.yE - box.vecMinE.yE) * sy));
  }
}

// Writes one line per entry in the set's order, the slot number and the class name, with NULL for
// a slot that holds no object.
esm_OutStream& epi_status(const epi_CommonDCR& carrierA, esm_OutStream& outA) {
  const ebs_ObjectSet& entries = carrierA.entries();
  for (int32 i = 0; i < entries.size(); ++i) {
    outA.write(entries.ids()[i]);
    outA.write(" ");
    const ebs_Object* object = entries.at(i).get();
    outA.write(object != nullptr ? object->pid().nameE : "NULL");
    outA.write("\n");
  }
  esm_flush(outA);
  return outA;
}
