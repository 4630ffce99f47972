/*
 * Scores an image region with feature cascades. A classifier checks its parts, lets prepare cut
 * the patch and its border out of the image and build the integral images, and then has
 * meanConfidence average a cascade over all positions within the border. These steps share the
 * core's work image, tables and patch, which each process call rewrites although it is const, so
 * prepare must come first and calls on one object must not overlap. The binary classifiers use one
 * cascade or the difference of two, the multi classifier one mean per feature. Their readers also
 * turn the 1.00 layout into today's parts.
 */
#include "Kernel/common/src/LocalFeature/PatchClassifiers.h"

#include <cmath>
#include <functional>
#include <string>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/PatchImageTrafo.h"
#include "Kernel/common/src/NumericOperator/LogitSclOp.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"

namespace {

// These signatures head the error messages, so that the shared helpers report under the name of
// the classifier that called them.
const char kBinProcess[] =
    "float vlf_BinClassifier::process( eim_Image& imageA, const egp_SpatialGraph& graphA ) const";
const char kSymProcess[] =
    "float vlf_BinSymClassifier::process( eim_Image& imageA, const egp_SpatialGraph& graphA ) const";
const char kMultiProcess[] = "float vlf_MultiClassifier::process( .... ) const";

// Gives null for a missing object as well as for one of another class; the callers turn that into
// their own error.
const vlf_Feature* cascadeOf(const ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(vlf_FEATURE_ID)
             ? dynamic_cast<const vlf_Feature*>(objectA)
             : nullptr;
}

void checkImage(const eim_Image& imageA, const char* signatureA) {
  if (!imageA.is(eim_BYTE_IMAGE_ID)) {
    throw ert_Error("%s:\nimageA must be eim_ByteImage", signatureA);
  }
}

void checkTrafo(const ebs_ObjectRef& trafoA, const char* signatureA) {
  // The empty reference has to be caught first, since the class test below goes through the
  // object. prepare casts the transform without a test and depends on this check.
  if (trafoA.empty()) throw ert_Error("%s:\npatch trafo missing", signatureA);
  if (!trafoA.get()->is(vde_IMAGE_TRAFO_ID)) {
    throw ert_Error("%s:\ninvalid patch trafo", signatureA);
  }
}

// The conf operator's value of the mean, or the mean.
float answer(const ebs_ObjectRef& operatorA, float meanA) {
  // A cast of a null pointer gives null, so a missing operator returns the mean as it is, and so
  // does an object that is no scalar operator.
  const auto* op = dynamic_cast<const ets_ScalarOperator*>(operatorA.get());
  return op != nullptr ? op->map(meanA) : meanA;
}

// The tag as a labelled string block.
void writeTag(esm_OutStream& outA, const char* labelA, const ebs_String& tagA) {
  // The label and the line end belong to the text form; the binary form holds the bare block.
  if (outA.text()) outA.write(labelA);
  tagA.writeBlock(outA);
  if (outA.text()) esm_endl(outA);
}

void readTag(esm_InStream& inA, ebs_String& tagA) {
  // The check names the label without its padding, so tags written with differently padded labels
  // are read alike.
  if (inA.text()) inA.check("tag =");
  tagA.readBlock(inA);
}

// The 1.00 layout's reference graph and distance, and conf factor and offset,
// turned into a patch trafo and a logistic conf operator.
struct OldFields {
  ebs_ObjectRef refGraphE;
  float refDistanceE = 0;
  float confFactorE = 0;
  float confOffsetE = 0;
  // The shift is added to the stored offset because the two callers differ: a stored 0.5 becomes
  // -0.5 with a shift of -1 and stays 0.5 with 0.
  void convert(ebs_ObjectRef& trafoA, ebs_ObjectRef& operatorA, float offsetShiftA) const {
    trafoA = vlf_PatchImageTrafo(refGraphE, false, -1, -1,
                                 vde_RefDistance(0, 1, refDistanceE), ets_Float2DVec(0, 0));
    operatorA = vop_LogitSclOp(confFactorE, confOffsetE + offsetShiftA, 0.0f, 1.0f);
  }
};

}  // namespace

// ---- vlf_PatchClassifierCore

void vlf_PatchClassifierCore::initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA,
                                  const eim_ByteImage& imageA,
                                  const eim_IntImage& satA) {
  // Sets sizes only; the patch has no valid place in the tables until setPatchPos has run.
  vlf_initPatch(patchA, sizeA, imageA, satA);
}

void vlf_PatchClassifierCore::setPatchPos(vlf_Patch& patchA, int32 xA, int32 yA,
                                    const eim_ByteImage& imageA,
                                    const eim_IntImage& satA,
                                    const eim_IntImage& sqSatA) {
  vlf_setPatchPos(patchA, xA, yA, imageA, satA, sqSatA);
}

void vlf_PatchClassifierCore::prepare(const ebs_ObjectRef& trafoA, const eim_Image& imageA,
                                      const egp_SpatialGraph& graphA,
                                      const vlf_PatchSize& sizeA, int32 borderA,
                                      const char* signatureA) const {
  // Sizes from a stored model: the work image's sides are summed in 64 bits
  // and must stay addressable.
  const int64 w64 = int64(sizeA.widthE) + 2 * int64(borderA);
  // The border counts on both sides: a patch 20 high with border 2 needs 24 rows, which leaves
  // room for the start rows 0 to 4.
  const int64 h64 = int64(sizeA.heightE) + 2 * int64(borderA);
  // With sides of at most 32767 the pixel count stays below 2^30 and so fits an int32.
  if (w64 > 32767 || h64 > 32767) {
    throw ert_Error("%s:\nthe %i x %i patch with border %i is too large", signatureA,
                    sizeA.widthE, sizeA.heightE, borderA);
  }
  const int32 w = int32(w64), h = int32(h64);
  // A negative side is cut to 0 here; the check after the transform then refuses it with a
  // message.
  workE.size(w > 0 ? w : 0, h > 0 ? h : 0);
  // The cast is unchecked and needs checkTrafo to have passed. The transform can change workE, so
  // the size is tested again afterwards.
  static_cast<const vde_ImageTrafo&>(*trafoA.get()).process(imageA, graphA, workE);
  // Every position reads a whole patch inside the work image.
  if (borderA < 0 || sizeA.widthE < 1 || sizeA.heightE < 1 || workE.width() < w ||
      workE.height() < h) {
    throw ert_Error("%s:\nthe work image (%i x %i) does not hold the %i x %i patch "
                    "with border %i",
                    signatureA, workE.width(), workE.height(), sizeA.widthE,
                    sizeA.heightE, borderA);
  }
  // The tables can be built only once the work image is filled, and initPatch takes its row length
  // from satE, so this order is fixed.
  vlf_createSatImages(workE, satE, sqSatE);
  initPatch(patchE, sizeA, workE, satE);
}

float vlf_PatchClassifierCore::discounted(const vlf_Opinion& opinionA, int32 activeA,
                                          float stageBaseA) {
  // Patches that were not rejected keep their confidence unchanged.
  if (opinionA.statusE != -1) return opinionA.confidenceE;
  // The number of active stages that were not passed; below 0 it counts as 0, which makes the
  // factor 1.
  const int32 k = activeA - int32(opinionA.stageE);
  // With confidence -2, base 1.5, five active stages and three passed, the factor is 1.5 squared
  // and the result -4.5. A base above 1 thus makes an early rejection weigh more than a late one.
  return float(double(opinionA.confidenceE) * std::pow(double(stageBaseA), k > 0 ? k : 0));
}

float vlf_PatchClassifierCore::meanConfidence(const vlf_Feature& featureA,
                                              const vlf_Feature* negativeA,
                                              int32 activeA, float stageBaseA,
                                              int32 borderA,
                                              const char* signatureA) const {
  // Both cascades are checked before the first evaluation. One that works on a smaller patch is
  // accepted, a larger one would read beyond the window.
  for (const vlf_Feature* f : {&featureA, negativeA}) {
    if (f == nullptr) continue;
    const int32 w = f->patchWidth(), h = f->patchHeight();
    if (w > patchE.widthE || h > patchE.heightE) {
      throw ert_Error("%s:\nthe feature works on %ix%i patches, the patch is %ix%i",
                      signatureA, w, h, patchE.widthE, patchE.heightE);
    }
  }
  // Positions per axis: border 0 gives the single position, border 2 gives 5 and so 25 evaluations
  // of each cascade.
  const int32 n = 2 * borderA + 1;
  vlf_Opinion opinion;
  auto run = [&](const vlf_Feature& fA) {
    // The opinion is reused and a cascade adds to what it finds, so each run has to start from
    // zero.
    opinion.activityE = 0;
    opinion.stageE = 0;
    opinion.stagesE = 0;
    // A cascade that leaves the status alone is therefore treated as a rejection and discounted.
    opinion.statusE = -1;
    opinion.confidenceE = 0;
    fA.evaluate(patchE, opinion);
    return discounted(opinion, activeA, stageBaseA);
  };
  float sum = 0;
  for (int32 y = 0; y < n; ++y) {
    for (int32 x = 0; x < n; ++x) {
      // The position is also the offset in the work image, so x = y = borderA is the centred
      // patch.
      setPatchPos(patchE, x, y, workE, satE, sqSatE);
      sum += run(featureA);
      // Both cascades see the same position, so the sum collects their differences.
      if (negativeA != nullptr) sum -= run(*negativeA);
    }
  }
  // Divided by the positions and not by the evaluations: with border 1, a confidence of 3 against
  // 1 everywhere gives 18 / 9 = 2.
  return sum / float(n * n);
}

// ---- vlf_BinClassifier

vlf_BinClassifier& vlf_BinClassifier::operator=(const vlf_BinClassifier& classifierA) {
  // The core's work buffers are left out of the copy because prepare refills them before they are
  // read.
  if (this == &classifierA) return *this;
  tagE = classifierA.tagE;
  patchSizeE = classifierA.patchSizeE;
  borderE = classifierA.borderE;
  featureSwitchE = classifierA.featureSwitchE;
  patchTrafoE = classifierA.patchTrafoE;
  featureE = classifierA.featureE;
  stageBaseE = classifierA.stageBaseE;
  confOperatorE = classifierA.confOperatorE;
  return *this;
}

float vlf_BinClassifier::process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const {
  checkImage(imageA, kBinProcess);
  checkTrafo(patchTrafoE, kBinProcess);
  if (featureE.empty()) throw ert_Error("%s:\nfeature missing", kBinProcess);
  const vlf_Feature* feature = nullptr;
  // Without a switch featureE is itself the cascade; with one it must be a collection from which
  // the switch picks.
  if (featureSwitchE.empty()) {
    feature = cascadeOf(featureE.get());
    if (feature == nullptr) throw ert_Error("%s:\ninvalid feature", kBinProcess);
  } else {
    const ebs_Object* s = featureSwitchE.get();
    if (!s->is(vcl_SWITCH_ID)) {
      throw ert_Error("%s:\ninvalid switch %s", kBinProcess, s->pid().nameE);
    }
    const auto* features = dynamic_cast<const ebs_ObjectCollection*>(featureE.get());
    if (features == nullptr) {
      throw ert_Error("%s:\ninvalid feature (ebs_ObjectCollection required when switchE "
                      "is defined)",
                      kBinProcess);
    }
    // The switch judges the original image and graph, since the work image has not been made yet.
    const int32 i = static_cast<const vcl_Switch&>(*s).process(imageA, graphA);
    // The index comes from a configurable object, so it is checked before it reaches the
    // collection.
    if (i < 0 || i >= features->size()) {
      throw ert_Error("%s:\nindex %i out of range", kBinProcess, i);
    }
    // The chosen element must be a cascade like the single feature.
    const ebs_Object* element = features->objectPtr(i).ptr();
    feature = cascadeOf(element);
    if (feature == nullptr) {
      throw ert_Error("%s:\nelement %i of the features (%s) is no vlf_Feature", kBinProcess,
                      i, element != nullptr ? element->pid().nameE : "no object");
    }
  }
  // Runs after the feature has been settled, so a wrong configuration fails before any image work
  // is done.
  prepare(patchTrafoE, imageA, graphA, patchSizeE, borderE, kBinProcess);
  // Discounting uses the chosen cascade's own number of active stages, which may differ from one
  // element to the next.
  const float mean =
      meanConfidence(*feature, nullptr, feature->activeStages(), stageBaseE, borderE,
                     kBinProcess);
  return answer(confOperatorE, mean);
}

esm_OutStream& vlf_BinClassifier::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeTag(outA, "tag =            ", tagE);
  esm_writeAligned(outA, "patch size =     ", patchSizeE);
  esm_writeAligned(outA, "border =         ", borderE);
  esm_writeAligned(outA, "feature switch = ", featureSwitchE);
  esm_writeAligned(outA, "patch trafo =    ", patchTrafoE);
  esm_writeAligned(outA, "feature =        ", featureE);
  esm_writeAligned(outA, "stage base =     ", stageBaseE);
  return esm_writeAligned(outA, "conf operator =  ", confOperatorE);
}

esm_InStream& vlf_BinClassifier::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Starting from a copy lets a field that the stored layout lacks, such as the feature switch,
  // keep its present value. This object changes only in the final assignment, after every read has
  // succeeded.
  vlf_BinClassifier read(*this);
  OldFields old;
  readTag(inA, read.tagE);
  esm_readField(inA, "patch size", read.patchSizeE);
  esm_readField(inA, "border", read.borderE);
  // In text the label itself shows whether the field is there. The binary form has no label to
  // look for, so the version has to decide.
  if (inA.text() ? inA.take("feature switch =") : version >= 102) {
    esm_readValue(inA, read.featureSwitchE);
  }
  if (version >= 101) {
    esm_readField(inA, "patch trafo", read.patchTrafoE);
  } else if (version == 100) {
    // The 1.00 layout holds a graph and a distance in the place of the transform; they are kept
    // until the conversion below.
    esm_readField(inA, "ref graph", old.refGraphE);
    esm_readField(inA, "ref distance", old.refDistanceE);
  }
  esm_readField(inA, "feature", read.featureE);
  esm_readField(inA, "stage base", read.stageBaseE);
  if (version >= 101) {
    esm_readField(inA, "conf operator", read.confOperatorE);
  } else if (version == 100) {
    esm_readField(inA, "conf factor", old.confFactorE);
    esm_readField(inA, "conf offset", old.confOffsetE);
    // The conversion has to wait until here, because the old fields stand on both sides of the
    // feature and the stage base. This classifier lowers the old offset by 1.
    old.convert(read.patchTrafoE, read.confOperatorE, -1.0f);
  }
  *this = read;
  return inA;
}

// ---- vlf_BinSymClassifier

vlf_BinSymClassifier& vlf_BinSymClassifier::operator=(const vlf_BinSymClassifier& classifierA) {
  // As in vlf_BinClassifier, only the configuration is copied and not the work buffers.
  if (this == &classifierA) return *this;
  tagE = classifierA.tagE;
  patchSizeE = classifierA.patchSizeE;
  borderE = classifierA.borderE;
  patchTrafoE = classifierA.patchTrafoE;
  posFeatureE = classifierA.posFeatureE;
  negFeatureE = classifierA.negFeatureE;
  stageBaseE = classifierA.stageBaseE;
  confOperatorE = classifierA.confOperatorE;
  return *this;
}

float vlf_BinSymClassifier::process(const eim_Image& imageA,
                                    const egp_SpatialGraph& graphA) const {
  checkImage(imageA, kSymProcess);
  checkTrafo(patchTrafoE, kSymProcess);
  if (posFeatureE.empty()) throw ert_Error("%s:\npositive feature missing", kSymProcess);
  if (negFeatureE.empty()) throw ert_Error("%s:\nnegative feature missing", kSymProcess);
  const vlf_Feature* pos = cascadeOf(posFeatureE.get());
  if (pos == nullptr) throw ert_Error("%s:\ninvalid positive feature", kSymProcess);
  const vlf_Feature* neg = cascadeOf(negFeatureE.get());
  if (neg == nullptr) throw ert_Error("%s:\ninvalid negative feature", kSymProcess);
  prepare(patchTrafoE, imageA, graphA, patchSizeE, borderE, kSymProcess);
  const int32 a = pos->activeStages();
  // One stage count discounts both cascades, so they must agree on it, or their confidences could
  // not be set against each other.
  if (a != neg->activeStages()) throw ert_Error("%s:\nactive stages mismatch", kSymProcess);
  // The operator is given the mean difference, which is 0 when both cascades answer alike at every
  // position.
  return answer(confOperatorE, meanConfidence(*pos, neg, a, stageBaseE, borderE, kSymProcess));
}

esm_OutStream& vlf_BinSymClassifier::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  // This label is not padded like the ones below; readTag accepts either form.
  writeTag(outA, "tag = ", tagE);
  esm_writeAligned(outA, "patch size =    ", patchSizeE);
  esm_writeAligned(outA, "border =        ", borderE);
  esm_writeAligned(outA, "patch trafo =   ", patchTrafoE);
  esm_writeAligned(outA, "pos feature =   ", posFeatureE);
  esm_writeAligned(outA, "neg feature =   ", negFeatureE);
  esm_writeAligned(outA, "stage base =    ", stageBaseE);
  return esm_writeAligned(outA, "conf operator = ", confOperatorE);
}

esm_InStream& vlf_BinSymClassifier::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Read into a copy, so that a failure part way leaves this classifier as it was.
  vlf_BinSymClassifier read(*this);
  OldFields old;
  readTag(inA, read.tagE);
  esm_readField(inA, "patch size", read.patchSizeE);
  esm_readField(inA, "border", read.borderE);
  if (version >= 101) {
    esm_readField(inA, "patch trafo", read.patchTrafoE);
  } else if (version == 100) {
    // The same old pair as in vlf_BinClassifier, again held back until factor and offset have been
    // read.
    esm_readField(inA, "ref graph", old.refGraphE);
    esm_readField(inA, "ref distance", old.refDistanceE);
  }
  esm_readField(inA, "pos feature", read.posFeatureE);
  esm_readField(inA, "neg feature", read.negFeatureE);
  esm_readField(inA, "stage base", read.stageBaseE);
  if (version >= 101) {
    esm_readField(inA, "conf operator", read.confOperatorE);
  } else if (version == 100) {
    esm_readField(inA, "conf factor", old.confFactorE);
    esm_readField(inA, "conf offset", old.confOffsetE);
    // The old offset is taken over unchanged here, unlike in vlf_BinClassifier.
    old.convert(read.patchTrafoE, read.confOperatorE, 0.0f);
  }
  *this = read;
  return inA;
}

// ---- vlf_MultiClassifier

vlf_MultiClassifier& vlf_MultiClassifier::operator=(const vlf_MultiClassifier& classifierA) {
  if (this == &classifierA) return *this;
  patchSizeE = classifierA.patchSizeE;
  borderE = classifierA.borderE;
  patchTrafoE = classifierA.patchTrafoE;
  stageBaseE = classifierA.stageBaseE;
  featureArrE = classifierA.featureArrE;
  vectorMapE = classifierA.vectorMapE;
  confFactorE = classifierA.confFactorE;
  confOffsetE = classifierA.confOffsetE;
  tagListE = classifierA.tagListE;
  classValMapE = classifierA.classValMapE;
  confMapE = classifierA.confMapE;
  return *this;
}

const char* vlf_MultiClassifier::classTag(int32 classIndexA) const {
  // An index outside the list gives an empty tag, which also covers the -1 that process reports
  // when there are no classes.
  if (classIndexA < 0 || classIndexA >= tagListE.size()) return "";
  const char* tag = tagListE[classIndexA].cStr();
  return tag != nullptr ? tag : "";
}

void vlf_MultiClassifier::createSatImages(const eim_ByteImage& imageA) const {
  // Writes the same tables that prepare fills, so it replaces those of the last processed image.
  vlf_createSatImages(imageA, satE, sqSatE);
}

float vlf_MultiClassifier::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                   ebs_FloatArr& classValuesA, int32* bestClassA,
                                   float* scoreA) const {
  checkImage(imageA, kMultiProcess);
  checkTrafo(patchTrafoE, kMultiProcess);
  if (featureArrE.empty()) throw ert_Error("%s:\nfeature arr missing", kMultiProcess);
  const auto* features = dynamic_cast<const ebs_ObjectCollection*>(featureArrE.get());
  if (features == nullptr) throw ert_Error("%s:\ninvalid feature array", kMultiProcess);
  if (features->size() == 0) throw ert_Error("%s:\nno features available", kMultiProcess);
  // Every element is tested before the image work starts, and the loop further down dereferences
  // the cascades on the strength of this.
  for (int32 k = 0; k < features->size(); ++k) {
    if (cascadeOf(features->objectPtr(k).ptr()) == nullptr) {
      throw ert_Error("%s:\ninvalid feature", kMultiProcess);
    }
  }
  // One work image and one pair of tables serve all features; meanConfidence only moves the patch
  // about in them.
  prepare(patchTrafoE, imageA, graphA, patchSizeE, borderE, kMultiProcess);
  const int32 m = features->size();
  ets_FloatVec v;
  v.size(m, false);
  for (int32 k = 0; k < m; ++k) {
    const vlf_Feature& f = *cascadeOf(features->objectPtr(k).ptr());
    v[k] = meanConfidence(f, nullptr, f.activeStages(), stageBaseE, borderE, kMultiProcess);
  }
  // The vector map is optional and may change the length, so the tags are counted against its
  // result: three features mapped to five values need five tags.
  if (const auto* map = dynamic_cast<const ets_VectorMap*>(vectorMapE.get())) v = map->map(v);
  if (v.size() != tagListE.size()) throw ert_Error("%s:\nnumber of tags mismatch", kMultiProcess);
  for (int32 i = 0; i < v.size(); ++i) {
    // Factor and offset act on each value before the logistic step, so they set its slope and its
    // centre.
    v[i] = float(vlf_logit(double(v[i] * confFactorE + confOffsetE)));
  }
  classValuesA.size(v.size(), false);
  int32 best = 0;
  for (int32 i = 0; i < v.size(); ++i) {
    classValuesA[i] = v[i];
    // The strict comparison keeps the first of equal values: 0.2, 0.7, 0.7 gives class 1.
    if (v[i] > v[best]) best = i;
  }
  // With no values best is still 0, which would name a class that does not exist, so -1 is
  // reported.
  if (bestClassA != nullptr) *bestClassA = v.size() > 0 ? best : -1;
  const auto* classValMap = dynamic_cast<const ets_ScalarMap*>(classValMapE.get());
  // Without a class value map the caller's score is not written, so it should be set beforehand.
  if (scoreA != nullptr && classValMap != nullptr) *scoreA = classValMap->map(v);
  // The default answer is the winning value; the size test keeps v[0] from being read when there
  // are no classes.
  float confidence = v.size() > 0 ? v[best] : 0.0f;
  const auto* confMap = dynamic_cast<const ets_ScalarMap*>(confMapE.get());
  if (scoreA != nullptr && confMap != nullptr) confidence = confMap->map(v);
  return confidence;
}

esm_OutStream& vlf_MultiClassifier::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "patch size =    ", patchSizeE);
  esm_writeAligned(outA, "border =        ", borderE);
  esm_writeAligned(outA, "patch trafo =   ", patchTrafoE);
  esm_writeAligned(outA, "stage base =    ", stageBaseE);
  esm_writeAligned(outA, "feature arr =   ", featureArrE);
  esm_writeAligned(outA, "vector map =    ", vectorMapE);
  esm_writeAligned(outA, "conf factor =   ", confFactorE);
  esm_writeAligned(outA, "conf offset =   ", confOffsetE);
  // The tag list writes itself as a block, so its label and line end are added by hand, in text
  // form only.
  if (outA.text()) outA.write("tag list = ");
  tagListE.writeBlock(outA);
  if (outA.text()) esm_endl(outA);
  esm_writeAligned(outA, "class val map = ", classValMapE);
  return esm_writeAligned(outA, "conf map =      ", confMapE);
}

esm_InStream& vlf_MultiClassifier::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vlf_MultiClassifier read(*this);
  // The fields must be read in exactly the order in which writeData puts them out.
  esm_readField(inA, "patch size", read.patchSizeE);
  esm_readField(inA, "border", read.borderE);
  esm_readField(inA, "patch trafo", read.patchTrafoE);
  esm_readField(inA, "stage base", read.stageBaseE);
  esm_readField(inA, "feature arr", read.featureArrE);
  esm_readField(inA, "vector map", read.vectorMapE);
  esm_readField(inA, "conf factor", read.confFactorE);
  esm_readField(inA, "conf offset", read.confOffsetE);
  // Matches the label written by hand in writeData; in binary the block follows directly.
  if (inA.text()) inA.check("tag list =");
  read.tagListE.readBlock(inA);
  esm_readField(inA, "class val map", read.classValMapE);
  esm_readField(inA, "conf map", read.confMapE);
  *this = read;
  return inA;
}
