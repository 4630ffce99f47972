/*
 * Builds a face template from patch spectra and stores and loads the settings for it. inProcess
 * takes the image and landmarks from the carrier dcrE, makes one vector per chosen landmark,
 * weights the vectors by error rate and puts the finished cue back into the carrier. In its loops
 * i is a landmark's index into the per-landmark settings and d its place in the template; order
 * maps d to i. The working buffers are mutable members that successive calls overwrite. Writing
 * and reading share one label table, whose order is the stored order.
 */
#include "Kernel/common/src/BinaryCue/Converter.h"

#include <cmath>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/BinaryCue/BitCue.h"
#include "Kernel/common/src/BinaryCue/BitVecArrCue.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/FaceRecognition/SivCue.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/CompactVec.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/VisualCue/IdCue.h"

namespace {

const char kCnvSig[] = "void vfh_Converter::inProcess() const";
const double kCnvPi = 3.14159265358979323846;

// The value of a per-landmark parameter.
float perLandmark(const ebs_ObjectRef& refA, int32 indexA, float defaultA,
                  const char* nameA, const char* fieldA) {
  const ebs_Object* held = refA.get();
  if (held == nullptr) return defaultA;
  // A single value serves whatever index is asked, without a range check.
  if (const auto* one = dynamic_cast<const ebs_FloatObj*>(held)) return one->valueE;
  if (const auto* arr = dynamic_cast<const ebs_FloatArr*>(held)) {
    if (indexA < 0 || indexA >= arr->size()) {
      throw ert_Error("float vfh_Converter::%s( int32 indexA ) const: %s holds %i values, "
                      "landmark %i asked",
                      nameA, fieldA, arr->size(), indexA);
    }
    return (*arr)[indexA];
  }
  throw ert_Error("float vfh_Converter::%s( int32 indexA ) const: %s is invalid", nameA, fieldA);
}

// The frequency of spectrum position (k, j) of a patch of half side hwA.
float frequency(int32 jA, int32 kA, int32 hwA) {
  // The spectrum's centre is at (hwA, hwA). For hwA = 8, position (0, 0) is sqrt(128) away and
  // gives 4.44, while (8, 0) is 8 away and gives pi.
  const float dx = static_cast<float>(hwA - kA), dy = static_cast<float>(hwA - jA);
  const float rho = std::sqrt(dx * dx + dy * dy);
  const float c = static_cast<float>(1.0 / hwA);
  return static_cast<float>(static_cast<double>(rho * c) * kCnvPi);
}

}  // namespace

vfh_Converter::vfh_Converter(const vfh_Converter& cnvA) : vfh_Converter() { operator=(cnvA); }

vfh_Converter::vfh_Converter(const ebs_Object& objectA) : vfh_Converter() {
  operator=(objectA);
}

// Copies the settings; the working members (layoutE, patchE, spectrumE, fftE, vecArrE) are left
// out, since they hold no state a copy needs.
vfh_Converter& vfh_Converter::operator=(const vfh_Converter& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  lmRefE = cnvA.lmRefE;
  refGraphE = cnvA.refGraphE;
  eyeDistanceE = cnvA.eyeDistanceE;
  patchWidthE = cnvA.patchWidthE;
  patchBitE = cnvA.patchBitE;
  warpImageE = cnvA.warpImageE;
  fMinE = cnvA.fMinE;
  fMaxE = cnvA.fMaxE;
  uniMapE = cnvA.uniMapE;
  vectorMapArrE = cnvA.vectorMapArrE;
  eerE = cnvA.eerE;
  thrE = cnvA.thrE;
  regionAnalyzerE = cnvA.regionAnalyzerE;
  subDimE = cnvA.subDimE;
  cueVectorsE = cnvA.cueVectorsE;
  zeroAvgE = cnvA.zeroAvgE;
  normalizeE = cnvA.normalizeE;
  cueBitsE = cnvA.cueBitsE;
  cueFormatIdE = cnvA.cueFormatIdE;
  fermiCenterE = cnvA.fermiCenterE;
  fermiFactorE = cnvA.fermiFactorE;
  minEyeDistanceE = cnvA.minEyeDistanceE;
  minConfidenceE = cnvA.minConfidenceE;
  createBitVecArrCueE = cnvA.createBitVecArrCueE;
  return *this;
}

float vfh_Converter::fMin(int32 indexA) const {
  return perLandmark(fMinE, indexA, 0.0f, "fMin", "fMinE");
}
// The default lies above the largest frequency, sqrt(2) * pi = 4.44, so without fMaxE no position
// is cut off at the top.
float vfh_Converter::fMax(int32 indexA) const {
  return perLandmark(fMaxE, indexA, 6.2831855f, "fMax", "fMaxE");
}
float vfh_Converter::thr(int32 indexA) const {
  return perLandmark(thrE, indexA, 0.0f, "thr", "thrE");
}
float vfh_Converter::eer(int32 indexA) const {
  return perLandmark(eerE, indexA, 0.0f, "eer", "eerE");
}

ebs_FloatArr vfh_Converter::frqArr(int32 indexA) const {
  const int32 hw = patchWidthE >> 1;
  const float lo = fMin(indexA), hi = fMax(indexA);
  ebs_FloatArr out;
  // The loops and the ring test must stay the same as in inProcess, or the frequencies no longer
  // line up with the vector components before maps and cut. Rows stop short of the centre row, as
  // the magnitudes of a real patch's spectrum repeat point-symmetrically below it. A width of 16
  // visits 8 * 16 = 128 positions.
  for (int32 j = 0; j < hw; ++j) {
    for (int32 k = 0; k < patchWidthE; ++k) {
      const float f = frequency(j, k, hw);
      if (lo <= f && f < hi) out.add(f);
    }
  }
  return out;
}

void vfh_Converter::inProcess() const {
  vfh_runLandmarks(lmRefE, dcrE);
  // A rejected face ends here, before any layout work.
  if (vfh_rejected(dcrE, minConfidenceE, minEyeDistanceE)) return;
  const eim_Image& image = dcrE.image(epi_MAIN_BYTE_IMAGE);
  const egp_SpatialGraph& landmarks = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  layoutE.start(kCnvSig, refGraphE);
  // -1 keeps the whole selection; 0 passes this test but leaves no vector, so the weight check
  // near the end throws.
  if (cueVectorsE < -1) throw ert_Error("%s:\ncue vectors %i is below -1", kCnvSig, cueVectorsE);
  layoutE.scaleToEyes(kCnvSig, eyeDistanceE);
  const ebs_BitField mask = vfr_nodeMask(patchBitE);
  const int32 hw = patchWidthE >> 1;
  const ege_Cluster2D positions =
      layoutE.patches(kCnvSig, image, landmarks, mask, patchWidthE, warpImageE);
  // The selected landmarks are numbered 0 to n - 1, and the per-landmark settings are indexed by
  // this number, not by node id.
  const int32 n = positions.size();
  // Every per-landmark array must reach the last selected landmark.
  if (n > 0) {
    // The results are dropped; the calls are made for their exceptions, which come before any
    // patch is transformed. Later code reads eer and thr for the chosen landmarks alone, so a
    // short array could otherwise pass unnoticed.
    fMin(n - 1);
    fMax(n - 1);
    eer(n - 1);
    thr(n - 1);
  }
  ebs_IntArr order;
  order.size(n, false);
  for (int32 i = 0; i < n; ++i) order[i] = i;
  if (cueVectorsE != -1 && cueVectorsE < n) {
    ebs_FloatArr rates;
    for (int32 i = 0; i < n; ++i) rates.add(eer(i));
    // Indices by rising error rate, of which the first cueVectorsE stay. Rates 0.3, 0.1, 0.4, 0.2,
    // 0.05 with three vectors give the order 4, 1, 3.
    order = rates.indexArrSorted(ebs_ASCEND);
    order.size(cueVectorsE, true);
  }
  const int32 m = order.size();
  const ets_VectorMap* uniMap = dynamic_cast<const ets_VectorMap*>(uniMapE.get());
  // The cast yields null both for an empty reference and for a wrong class; asking empty() tells
  // the two apart, so that an unset map is simply skipped.
  if (!uniMapE.empty() && uniMap == nullptr) throw ert_Error("%s:\nuni map is no vector map", kCnvSig);
  const auto* maps = dynamic_cast<const ebs_ObjectCollection*>(vectorMapArrE.get());
  if (!vectorMapArrE.empty() && maps == nullptr) {
    throw ert_Error("%s:\nvector map arr is no collection", kCnvSig);
  }
  vecArrE.size(m, true);
  for (int32 d = 0; d < m; ++d) {
    const int32 i = order[d];
    const ets_Float2DVec& p = positions[i];
    // Clamping comes before the conversion because a float outside the int32 range has no defined
    // integer value. A NaN falls out of std::min as 2e9.
    const int32 cx = static_cast<int16>(static_cast<int32>(std::nearbyint(
        std::max(-2e9f, std::min(2e9f, p.xE)))));
    const int32 cy = static_cast<int16>(static_cast<int32>(std::nearbyint(
        std::max(-2e9f, std::min(2e9f, p.yE)))));
    // The rectangle reaches from hw before the centre to hw after it, so a width of 16 places the
    // landmark at patch position (8, 8).
    patchE.copy(layoutE.faceE, ets_IntRect(cx - hw, cy - hw, cx + hw, cy + hw));
    // The patch is toned down towards its rim before it is normalised, so the normalisation sees
    // the values that go into the transform.
    vfr_radialToneDown(patchE);
    vfr_normalize(patchE);
    fftE.transformFwd(patchE, spectrumE);
    ets_FloatVec& v = vecArrE[d];
    // Sized for the whole upper half first; once the ring has been filtered, v is cut to the count
    // found, keeping its values.
    v.size(hw * patchWidthE, false);
    int32 count = 0;
    const float lo = fMin(i), hi = fMax(i);
    for (int32 j = 0; j < hw; ++j) {
      for (int32 k = 0; k < patchWidthE; ++k) {
        const float f = frequency(j, k, hw);
        if (lo <= f && f < hi) {
          const float dx = static_cast<float>(hw - k), dy = static_cast<float>(hw - j);
          // The weight is the distance from the centre in positions, whereas the ring limits
          // compare f, the same distance scaled by pi / hw.
          v[count++] = std::sqrt(dx * dx + dy * dy) * spectrumE.pixels()[j * spectrumE.widthE + k];
        }
      }
    }
    v.size(count, true);
    // An empty ring leaves no components to average.
    if (zeroAvgE && count > 0) {
      const float mean = static_cast<float>(v.mean());
      for (int32 k = 0; k < count; ++k) v[k] -= mean;
    }
    // Gives the maps a vector of unit length; as the maps and the cut can change the length, it is
    // restored after them.
    if (normalizeE) v.normalize();
    if (uniMap != nullptr) v = uniMap->map(v);
    if (maps != nullptr) {
      // Looked up by landmark i, not by place d, so a map stays with its landmark when the error
      // rates reorder the vectors.
      if (i >= maps->size()) throw ert_Error("%s:\nno vector map for landmark %i", kCnvSig, i);
      const auto* map = dynamic_cast<const ets_VectorMap*>(&maps->object(i));
      if (map == nullptr) throw ert_Error("%s:\nvector map %i is no vector map", kCnvSig, i);
      v = map->map(v);
    }
    // Keeps the first subDimE components; -1 keeps the vector whole.
    if (subDimE != -1) v = v.subVec(subDimE, 0);
    if (normalizeE) v.normalize();
  }
  if (!normalizeE) {
    double lengths = 0.0;
    for (int32 d = 0; d < m; ++d) lengths += vecArrE[d].norm();
    // All-zero vectors stay as they are (the divisor would be 0).
    if (lengths > 0.0) {
      // One common factor brings the mean length to 1 and keeps the ratios between vectors:
      // lengths 1 and 3 become 0.5 and 1.5.
      const float f = static_cast<float>(m / lengths);
      for (int32 d = 0; d < m; ++d) vecArrE[d] *= f;
    }
  }
  ebs_FloatArr weights;
  float sum = 0.0f;
  for (int32 d = 0; d < m; ++d) {
    const double e = eer(order[d]);
    // A rate of 0.25 gives 0.0625 / 0.1875 = 1/3 and a rate of 0.5 gives 0. Rates of 0 or less
    // would divide by 0 or turn negative and get 1, so without eerE the landmarks weigh the same.
    const float wd = e > 0.0 ? static_cast<float>((0.5 - e) * (0.5 - e) / ((1.0 - e) * e)) : 1.0f;
    weights.add(wd);
    sum += wd;
  }
  // The setting can still be loaded and stored; it is refused when a face is processed.
  if (!regionAnalyzerE.empty()) {
    throw ert_Error("%s:\nregion analyzer is no int32er supported", kCnvSig);
  }
  // Reached when no landmark is left or when each rate is 0.5; dividing by the sum would then give
  // no usable weights.
  if (!(sum != 0.0f)) throw ert_Error("%s:\nthe landmark weights sum to 0", kCnvSig);
  const float scale = 1.0f / sum;
  for (int32 d = 0; d < m; ++d) weights[d] *= scale;
  vfr_SivCue siv;
  siv.idE = cueFormatIdE;
  for (int32 d = 0; d < m; ++d) {
    if (cueBitsE == 1) {
      siv.vecArrE.add(vfh_BitCue(vecArrE[d]));
    } else if (cueBitsE == 32) {
      siv.vecArrE.add(vecArrE[d]);
    } else {
      siv.vecArrE.add(ets_CompactVec(vecArrE[d], cueBitsE));
    }
    // Taken through order as well, so vector, threshold and weight at place d belong to one
    // landmark.
    siv.thrArrE.add(thr(order[d]));
  }
  siv.wgtArrE = weights;
  siv.fermiCenterE = fermiCenterE;
  siv.fermiFactorE = fermiFactorE;
  ebs_ObjectRef made;
  if (createBitVecArrCueE) {
    made = vfh_BitVecArrCue(siv);
  } else {
    made = siv;
  }
  const int32 imageId = dcrE.imageID();
  // The static cast relies on set creating an object of the class it is given.
  auto& idCue = static_cast<evc_IdCue&>(dcrE.set(epi_MAIN_VISUAL_CUE, ebs_classOf<evc_ID_CUE_ID>()));
  idCue.idE = imageId;
  // Swapped in, so the cue collection just built changes hands without another copy.
  idCue.cueCollectionRefE.swap(made);
}

namespace {

// The position in this table is the label number that readData passes to get, and writeData walks
// through it in sequence. The padding is part of the stored text, including the wider gap after
// "min confidence =".
const char* const kCnvLabels[24] = {
    "lm ref =          ", "ref graph =       ", "eye distance =    ", "patch width =     ",
    "patch bit =       ", "warp image =      ", "f min =           ", "f max =           ",
    "uni map =         ", "vector map arr =  ", "eer =             ", "thr =             ",
    "region analyzer = ", "sub dim =         ", "cue vectors =     ", "zero avg =        ",
    "normalize =       ", "cue bits =        ", "cue format id =   ", "fermi center =    ",
    "fermi factor =    ", "min eye distance = ", "min confidence =         ",
    "create bit vec arr cue = "};

// Turns a padded label into the bare field name: "eer =" with its blanks first loses the blanks,
// then the last two characters, leaving "eer".
template <class T>
void get(esm_InStream& inA, int32 labelA, T& valueA) {
  std::string label(kCnvLabels[labelA]);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  label.resize(label.size() - 2);  // " ="
  esm_readField(inA, label.c_str(), valueA);
}

}  // namespace

esm_OutStream& vfh_Converter::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  // k advances with each write, so a field added or moved here must be added or moved in the
  // table, and the numbers in readData must follow.
  int32 k = 0;
  esm_writeAligned(outA, kCnvLabels[k++], lmRefE);
  esm_writeAligned(outA, kCnvLabels[k++], refGraphE);
  esm_writeAligned(outA, kCnvLabels[k++], eyeDistanceE);
  esm_writeAligned(outA, kCnvLabels[k++], patchWidthE);
  esm_writeAligned(outA, kCnvLabels[k++], patchBitE);
  esm_writeAligned(outA, kCnvLabels[k++], warpImageE);
  esm_writeAligned(outA, kCnvLabels[k++], fMinE);
  esm_writeAligned(outA, kCnvLabels[k++], fMaxE);
  esm_writeAligned(outA, kCnvLabels[k++], uniMapE);
  esm_writeAligned(outA, kCnvLabels[k++], vectorMapArrE);
  esm_writeAligned(outA, kCnvLabels[k++], eerE);
  esm_writeAligned(outA, kCnvLabels[k++], thrE);
  esm_writeAligned(outA, kCnvLabels[k++], regionAnalyzerE);
  esm_writeAligned(outA, kCnvLabels[k++], subDimE);
  esm_writeAligned(outA, kCnvLabels[k++], cueVectorsE);
  esm_writeAligned(outA, kCnvLabels[k++], zeroAvgE);
  esm_writeAligned(outA, kCnvLabels[k++], normalizeE);
  esm_writeAligned(outA, kCnvLabels[k++], cueBitsE);
  esm_writeAligned(outA, kCnvLabels[k++], cueFormatIdE);
  esm_writeAligned(outA, kCnvLabels[k++], fermiCenterE);
  esm_writeAligned(outA, kCnvLabels[k++], fermiFactorE);
  esm_writeAligned(outA, kCnvLabels[k++], minEyeDistanceE);
  esm_writeAligned(outA, kCnvLabels[k++], minConfidenceE);
  esm_writeAligned(outA, kCnvLabels[k++], createBitVecArrCueE);
  return outA;
}

esm_InStream& vfh_Converter::readData(esm_InStream& inA) {
  // Read into a copy, so that a failure leaves the converter as it was.
  vfh_Converter c(*this);
  c.readModuleHeader(inA);
  // The version read from the stream decides which fields follow. Those an older form lacks keep
  // the value c copied from this converter, not the class default.
  const int32 v = ebs_version(inA, pid(), kVersion, true);
  get(inA, 0, c.lmRefE);
  get(inA, 1, c.refGraphE);
  get(inA, 2, c.eyeDistanceE);
  get(inA, 3, c.patchWidthE);
  get(inA, 4, c.patchBitE);
  if (v >= 101) get(inA, 5, c.warpImageE);
  get(inA, 6, c.fMinE);
  get(inA, 7, c.fMaxE);
  if (v >= 102) get(inA, 8, c.uniMapE);
  get(inA, 9, c.vectorMapArrE);
  get(inA, 10, c.eerE);
  get(inA, 11, c.thrE);
  // Up to 1.02 the cue bits follow thr directly; 1.03 puts zero avg and normalize before them, and
  // 1.04 adds sub dim and the Fermi values. From 1.05 on the region analyzer is there too.
  if (v <= 102) {
    get(inA, 17, c.cueBitsE);
    get(inA, 18, c.cueFormatIdE);
  } else if (v == 103) {
    get(inA, 15, c.zeroAvgE);
    get(inA, 16, c.normalizeE);
    get(inA, 17, c.cueBitsE);
    get(inA, 18, c.cueFormatIdE);
  } else if (v == 104) {
    get(inA, 13, c.subDimE);
    get(inA, 15, c.zeroAvgE);
    get(inA, 16, c.normalizeE);
    get(inA, 17, c.cueBitsE);
    get(inA, 18, c.cueFormatIdE);
    get(inA, 19, c.fermiCenterE);
    get(inA, 20, c.fermiFactorE);
  } else {
    get(inA, 12, c.regionAnalyzerE);
    get(inA, 13, c.subDimE);
    // Stored between sub dim and zero avg, not at the end, so the test has to stand at this point
    // of the sequence.
    if (v >= 107) get(inA, 14, c.cueVectorsE);
    get(inA, 15, c.zeroAvgE);
    get(inA, 16, c.normalizeE);
    get(inA, 17, c.cueBitsE);
    get(inA, 18, c.cueFormatIdE);
    get(inA, 19, c.fermiCenterE);
    get(inA, 20, c.fermiFactorE);
    if (v >= 106) get(inA, 21, c.minEyeDistanceE);
    if (v >= 108) {
      get(inA, 22, c.minConfidenceE);
      get(inA, 23, c.createBitVecArrCueE);
    }
  }
  *this = c;
  return inA;
}
