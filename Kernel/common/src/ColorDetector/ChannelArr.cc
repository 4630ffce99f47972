/*
 * Picks from a stored list of features the poses that serve a roll range, and runs them on
 * patches. init() comes first and fills the active list with stored features and with turned or
 * mirrored copies. Then evaluate() feeds the result of each active feature to a receiver, or
 * quickEvaluate() or associate() selects indices into the active list and assocEvaluate() feeds
 * just those. This working state changes in const methods too; assigning, adding or reading
 * features drops it, so init() must run again.
 */
#include "Kernel/common/src/ColorDetector/ChannelArr.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/ColorDetector/Feature.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/ColorDetector/Specs.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// The overlap in degrees beyond which a pose serves a roll range.
const float kMinRollOverlap = 0.01f;

}  // namespace

vcf_ChannelArr& vcf_ChannelArr::operator=(const vcf_ChannelArr& arrA) {
  // Without this test, assigning the array to itself would drop its active features.
  if (this == &arrA) return *this;
  featureListE = arrA.featureListE;
  dropActive();
  return *this;
}

void vcf_ChannelArr::add(const vcf_Feature& featureA) {
  featureListE.add(featureA);
  dropActive();
}

void vcf_ChannelArr::dropActive() const {
  // The active list points into the derived copies, so it is emptied before they are freed.
  activeE.clear();
  derivedE.free();
  selectionE.size(0, false);
  selectionCountE = 0;
}

const vcf_Feature& vcf_ChannelArr::stored(int32 indexA) const {
  return dynamic_cast<const vcf_Feature&>(featureListE.object(indexA));
}

void vcf_ChannelArr::init(float rollStartA, float rollRangeA,
                          int32 patchWidthA, int32 patchHeightA) const {
  invPatchAreaE = 1.0f / static_cast<float>(patchWidthA * patchHeightA);
  dropActive();
  // A roll range of 1 degree or less is widened to 1.
  const float range = rollRangeA > 1 ? rollRangeA : 1.0f;
  const int32 count = featureListE.size();
  // Appends a copy of featureA, turned by turnsA quarter turns, to the
  // derived list and makes it active.
  auto activateCopy = [&](const vcf_Feature& featureA, int32 turnsA) {
    auto& copy = dynamic_cast<vcf_Feature&>(derivedE.add(featureA));
    if (turnsA > 0) copy.roll(90.0f * turnsA);
    activeE.push_back(&copy);
  };
  for (int32 i = 0; i < count; ++i) {
    // The unturned pose uses the stored feature itself, not a copy, so a later clippedStages()
    // changes the stored feature too.
    auto& feature = const_cast<vcf_Feature&>(stored(i));
    if (feature.patchWidth() != stored(0).patchWidth() ||
        feature.patchHeight() != stored(0).patchHeight()) {
      // Drops what earlier features had already activated, so a failed init() leaves nothing
      // active.
      dropActive();
      throw ert_Error(
          "%s:\ninconsistent feature patch size",
          "void vcf_ChannelArr::init( float rollStartA, float rollRangeA, "
          "int32 patchWidthA, int32 patchHeightA ) const");
    }
    vcf_Specs specs = feature.specs();
    if (specs.rollOverlap(rollStartA, range) > kMinRollOverlap) {
      activeE.push_back(&feature);
    }
    // The turns add up to 90, 180 and 270 degrees. The specs are tested first, so a copy is made
    // only for a pose that serves the range.
    for (int32 k = 1; k <= 3; ++k) {
      specs.rotate(90);
      if (specs.rollOverlap(rollStartA, range) > kMinRollOverlap) {
        activateCopy(feature, k);
      }
    }
    // A feature with pan 0 gets no mirrored poses and yields at most four active ones; any other
    // can yield eight.
    if (feature.specs().panE == 0) continue;
    ebs_ObjectRef mirrored(feature);
    auto& mirror = dynamic_cast<vcf_Feature&>(*mirrored.get());
    mirror.mirror(0);
    // Starts again from the feature's own pose, since the loop above left specs turned by 270
    // degrees.
    specs = feature.specs();
    specs.mirrorX();
    if (specs.rollOverlap(rollStartA, range) > kMinRollOverlap) {
      activateCopy(mirror, 0);
    }
    for (int32 k = 1; k <= 3; ++k) {
      specs.rotate(90);
      if (specs.rollOverlap(rollStartA, range) > kMinRollOverlap) {
        activateCopy(mirror, k);
      }
    }
  }
  // Room for every active feature, so the selecting methods can append without checking the size.
  selectionE.size(static_cast<int32>(activeE.size()), false);
}

void vcf_ChannelArr::clippedStages(int32 stagesA) const {
  for (vcf_Feature* feature : activeE) {
    // Counted from the full number of stages, so repeated calls do not add up: clipping 3 of 10
    // leaves 7 each time.
    feature->activeStages(feature->stages() - stagesA);
  }
}

int32 vcf_ChannelArr::quickEvaluate(const vcf_Patch& patchA,
                                    float minVarianceA) const {
  const float s1 = static_cast<float>(
      patchA.linSum(0, 0, 0, patchA.widthE, patchA.heightE));
  const float s2 = static_cast<float>(
      patchA.sqrSum(0, 0, 0, patchA.widthE, patchA.heightE));
  const float mean = s1 * invPatchAreaE;
  // Mean of the squares less the square of the mean. Four pixels 2, 4, 4, 6 have sums 16 and 72,
  // so the variance is 18 - 16 = 2.
  const float variance = s2 * invPatchAreaE - mean * mean;
  // With a minimum of 0 or more, a flat patch stops here before the root and the division below.
  if (minVarianceA >= variance) return 0;
  selectionCountE = 0;
  const float invDev = 1.0f / std::sqrt(variance);
  for (int32 i = 0; i < activeCount(); ++i) {
    if (activeE[i]->evaluate(patchA, invDev) >= 0) {
      selectionE[selectionCountE++] = i;
    }
  }
  return selectionCountE;
}

// Selects the active features whose pose lies inside that of a feature selected in preA, so preA
// must have made its selection first.
void vcf_ChannelArr::associate(const vcf_ChannelArr& preA) const {
  selectionCountE = 0;
  for (int32 i = 0; i < activeCount(); ++i) {
    const vcf_Specs& mine = activeE[i]->specs();
    for (int32 j = 0; j < preA.selectionCountE; ++j) {
      const vcf_Specs& other = preA.activeE[preA.selectionE[j]]->specs();
      if (other.inside(mine.tiltE, mine.panE, mine.rollE, 0.1f)) {
        selectionE[selectionCountE++] = i;
        // One match is enough; going on could select the same feature twice and overrun the
        // selection.
        break;
      }
    }
  }
}

void vcf_ChannelArr::feedOne(int32 featureA, int32 indexA,
                             const vcf_Patch& patchA,
                             const vcf_FeedReceiver& receiverA) const {
  const vcf_Feature& feature = *activeE[featureA];
  // One work object serves all features, so it is cleared before each, and its contents last only
  // until the next one is fed.
  workE.reset();
  feature.evaluate(patchA, workE);
  receiverA.feed(patchA, workE, feature.specs(), indexA);
}

void vcf_ChannelArr::evaluate(const vcf_Patch& patchA,
                              const vcf_FeedReceiver& receiverA) const {
  for (int32 i = 0; i < activeCount(); ++i) feedOne(i, i, patchA, receiverA);
}

void vcf_ChannelArr::assocEvaluate(const vcf_Patch& patchA,
                                   const vcf_FeedReceiver& receiverA) const {
  for (int32 k = 0; k < selectionCountE; ++k) {
    // The receiver gets the position in the selection, not the active index: a selection of 2 and
    // 5 is fed as 0 and 1.
    feedOne(selectionE[k], k, patchA, receiverA);
  }
}

int32 vcf_ChannelArr::patchWidth() const {
  return featureListE.size() > 0 ? stored(0).patchWidth() : 0;
}

int32 vcf_ChannelArr::patchHeight() const {
  return featureListE.size() > 0 ? stored(0).patchHeight() : 0;
}

vcf_ColorFormat vcf_ChannelArr::colorFormat() const {
  // With nothing active, as before init(), this is the default; otherwise the first active feature
  // speaks for all.
  if (activeE.empty()) return vcf_YRGB;
  return static_cast<vcf_ColorFormat>(activeE[0]->specs().colorFormatE);
}

esm_OutStream& vcf_ChannelArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "feature list = ", featureListE);
  return outA;
}

esm_InStream& vcf_ChannelArr::readData(esm_InStream& inA) {
  const char* const signature =
      "esm_InStream& vcf_ChannelArr::read( esm_InStream& inA )";
  ebs_version(inA, pid(), kVersion, true);
  // The current features are replaced only after every element has passed the checks, so a refused
  // list leaves them as they were. stored() relies on these checks when it casts.
  ebs_ObjectList list;
  esm_readField(inA, "feature list", list);
  for (int32 i = 0; i < list.size(); ++i) {
    const ebs_ObjectRef& element = list[i];
    if (element.empty()) throw ert_Error("%s:\nmissing feature", signature);
    const ebs_Object& object = *element.get();
    if (!object.is(vcf_FEATURE_ID) ||
        dynamic_cast<const vcf_Feature*>(&object) == nullptr) {
      throw ert_Error("%s:\ninvalid feature (%s); must inherit vcf_Feature",
                      signature, object.pid().nameE);
    }
  }
  featureListE = list;
  dropActive();
  return inA;
}
