#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_CONVERTER_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_CONVERTER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/FaceAlignment.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Keys of the cue mapper, the object set of optional float-cue parameters.
enum vfr_CueMapperKey : int32 {
  vfr_MAPPER_MAPS = 1,           // collection of vector maps, applied in order
  vfr_MAPPER_FERMI_CENTER = 2,   // ebs_FloatObj
  vfr_MAPPER_FERMI_FACTOR = 3,   // ebs_FloatObj
  vfr_MAPPER_FORMAT_BITS = 4,    // ebs_IntObj, OR-ed into the format id
  vfr_MAPPER_OBSOLETE = 8,       // marks a mapper kind no longer supported
  vfr_MAPPER_OBSOLETE_KIND = 9,  // ebs_IntObj: 2 the second obsolete kind
};

// The text command the template converters answer with their templates'
// format id.
extern const char vfr_TEMPLATE_ID_COMMAND[];

// Entry keyA of a cue mapper as class T (registered as idA); null when the
// mapper has none, another class throws naming signatureA.
template <class T>
const T* vfr_mapperEntry(const ebs_ObjectSet& mapperA, int32 keyA, uint32 idA,
                         const char* signatureA) {
  if (!mapperA.contains(keyA)) return nullptr;
  const ebs_Object& entry = mapperA.object(keyA);
  const T* value = entry.is(idA) ? dynamic_cast<const T*>(&entry) : nullptr;
  if (value == nullptr) {
    throw ert_Error("%s:\ncue mapper key %i holds a '%s', not a '%s'", signatureA, keyA,
                    entry.pid().nameE, ebs_classId(idA).nameE);
  }
  return value;
}
// vecA through the vector maps of the mapper's key 1, in order.
void vfr_applyCueMaps(const ebs_ObjectSet& mapperA, ets_FloatVec& vecA, const char* signatureA);
// vecA cut to its first dimA components (-1: all of them).
void vfr_cutVec(ets_FloatVec& vecA, int32 dimA);

// Turns the carrier's face image and landmarks into a Gabor-jet template:
// the reference graph (scaled about its centre, optionally centred in the
// work image) is fitted to the landmarks by a rigid-with-mirror transform
// that warps the face into the square work image, then bent onto the
// landmarks by a linear radial-basis map; the work image is optionally
// equalised inside the bent graph's box, and one magnitude-and-phase jet is
// taken at every bent node. The carrier then holds, under
// epi_MAIN_VISUAL_CUE, an evc_IdCue with the carrier's image id and the
// template: the jet array, or a unit float cue of the jet magnitudes (with
// the image projectors' outputs appended, optionally mapped, cut and
// quantised by the cue mapper), or a unit float cue of the complex jet
// coefficients. The entry is stored only once the template is made, so a
// failed conversion never pairs the new image id with an old template.
//
// Stored form: the module part, short version header 1.09, then
// "lm ref", "ref graph", "scale factor", "work width", "hist equalization",
// "gabor param" (labels padded to 20 columns), "create abs float cue",
// "create cpl float cue", "sub space dim", "cue bits", "cue format id
// overlay", "cue mapper ref", "center graph", "image projector ref" and
// "ipj sub dim". Older versions lack the later fields (lm ref came with
// 1.08 although it is stored first), which then keep their values.
class vfr_Converter
    : public ebs_Stored<vfr_Converter, vfr_CONVERTER_ID, epi_Module> {
 public:
  static const int32 kVersion = 109;

  ebs_ObjectRef lmRefE;         // epi_Module run before the conversion
  ebs_ObjectRef refGraphRefE;   // egp_SpatialGraph in work-image pixels
  float scaleFactorE = 1.0f;
  int32 workWidthE = 128;
  bool histEqualizationE = true;
  egc_GaborParam gaborParamE;
  bool createAbsFloatCueE = false;
  bool createCplFloatCueE = false;
  int32 subSpaceDimE = -1;      // -1 keeps every mapped component
  int32 cueBitsE = 32;          // 32 keeps a float cue
  int32 cueFormatIdOverlayE = 0;
  ebs_ObjectRef cueMapperRefE;  // ebs_ObjectSet keyed by vfr_CueMapperKey
  bool centerGraphE = false;
  // A vfs_ImageProjector or a collection of them.
  ebs_ObjectRef imageProjectorRefE;
  int32 ipjSubDimE = -1;        // -1 keeps every projector component

  vfr_Converter();
  vfr_Converter(const vfr_Converter& cnvA);
  explicit vfr_Converter(const ebs_Object& objectA);
  ~vfr_Converter() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // The module part and every stored field; no work member.
  virtual vfr_Converter& operator=(const vfr_Converter& cnvA);
  void collectivate() override;

  void inProcess() const override;
  void reset() const override {}
  // "get template id": a new ebs_IntObj holding cueFormatId().
  ebs_ObjectPtr execute(const ebs_String& commandA,
                        const ebs_ObjectList& objectListA) override;
  // "get template id": the address of an int32 holding cueFormatId().
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // The overlay, OR-ed with the mapper's format bits when it has them.
  int32 cueFormatId() const;
  // A default float cue (format 0, Fermi centre 0, factor 20) holding vecA
  // scaled to unit length.
  ebs_ObjectRef createCue(const ets_FloatVec& vecA) const;
  // The mapped cue: vecA through the mapper's maps, cut to sub space dim,
  // scaled to unit length, with the mapper's Fermi parameters and format
  // bits; quantised to cue bits unless they are 32.
  ebs_ObjectRef createCue(const ebs_ObjectSet& mapperA,
                          const ets_FloatVec& vecA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The projectors' outputs, each of unit length, joined and cut.
  ets_FloatVec projectorVec() const;
  ebs_ObjectRef magnitudeCue() const;
  ebs_ObjectRef complexCue() const;

  mutable vfr_FaceAlignment alignE;
  int32 templateIdE = 0;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_CONVERTER_H_
