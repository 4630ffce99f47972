/*
 * Expands a list of features into channels: the listed features plus quarter-turned and mirrored
 * copies, each kept if its roll range overlaps the requested one. init() must run before any
 * evaluation, since it builds the channels, the selection buffer and the inverse area.
 * quickEvaluate() or associate() then selects channel indices for assocEvaluate(), while
 * evaluate() goes through all channels. Channels are plain pointers into featureListE and
 * variantsE, so a new list needs a new init().
 */
#include "Kernel/common/src/LocalFeature/ChannelArr.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/Specs.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

vlf_ChannelArr& vlf_ChannelArr::operator=(const vlf_ChannelArr& arrA) {
  if (this == &arrA) return *this;
  featureListE = arrA.featureListE;
  // The channels would point into the replaced list, so they are dropped; init() has to build them
  // again.
  channelsE.clear();
  selectedE = 0;
  return *this;
}

// The first feature speaks for the whole list, as init() refuses lists of mixed patch sizes.
int32 vlf_ChannelArr::patchWidth() const {
  return featureListE.size() > 0
             ? static_cast<const vlf_Feature&>(featureListE.object(0)).patchWidth()
             : 0;
}

int32 vlf_ChannelArr::patchHeight() const {
  return featureListE.size() > 0
             ? static_cast<const vlf_Feature&>(featureListE.object(0)).patchHeight()
             : 0;
}

void vlf_ChannelArr::init(float rollStartA, float rollRangeA, int32 patchWidthA,
                          int32 patchHeightA) const {
  // quickEvaluate() turns sums into means with this factor, so its patches must have the size
  // given here; 20x20 gives 0.0025.
  invAreaE = float(1.0 / (double(patchWidthA) * double(patchHeightA)));
  selectedE = 0;
  const float range = rollRangeA >= 1.0f ? rollRangeA : 1.0f;
  // The channels go first because some of them point into variantsE.
  channelsE.clear();
  variantsE.free();
  std::vector<vlf_Feature*> made;
  const auto overlaps = [&](const vlf_Specs& sA) {
    return double(sA.rollOverlap(rollStartA, range)) > 0.01;
  };
  // The copy lives in variantsE and made only points to it, so variantsE must stay as it is until
  // the next init().
  const auto variant = [&](const vlf_Feature& fA, float rollA) {
    ebs_Object& copy = variantsE.add(fA);
    vlf_Feature& f = static_cast<vlf_Feature&>(copy);
    if (rollA != 0) f.roll(rollA);
    made.push_back(&f);
  };
  const int32 pw = patchWidth(), ph = patchHeight();
  for (int32 i = 0; i < featureListE.size(); ++i) {
    // A listed feature serves as a channel itself, without a copy. Channels are modifiable because
    // clippedStages() sets their active stages, which therefore also changes the listed feature.
    vlf_Feature& f = const_cast<vlf_Feature&>(
        static_cast<const vlf_Feature&>(featureListE.object(i)));
    if (f.patchWidth() != pw || f.patchHeight() != ph) {
      throw ert_Error(
          "%s:\ninconsistent feature patch size",
          "void vlf_ChannelArr::init( float rollStartA, float rollRangeA, int32 "
          "patchWidthA, int32 patchHeightA ) const");
    }
    // Turning a copy of the specs tests the overlap before any feature is copied. The turns add
    // up, so after step k the specs stand at k * 90, the angle that variant() gets.
    vlf_Specs s(f.specs());
    if (overlaps(s)) made.push_back(&f);
    for (int32 k = 1; k <= 3; ++k) {
      s.rotate(90);
      if (overlaps(s)) variant(f, float(k * 90));
    }
    // Features with pan 0 get no mirrored variants.
    if (f.specs().panE != 0 || std::isnan(f.specs().panE)) {
      vlf_Specs m(f.specs());
      m.mirrorX();
      // A local object: variant() adds copies of it to variantsE, so no channel points here.
      ebs_ObjectRef mirrored(f);
      static_cast<vlf_Feature&>(*mirrored.get()).mirror(0);
      const vlf_Feature& mf = static_cast<const vlf_Feature&>(*mirrored.get());
      if (overlaps(m)) variant(mf, 0);
      for (int32 k = 1; k <= 3; ++k) {
        m.rotate(90);
        if (overlaps(m)) variant(mf, float(k * 90));
      }
    }
  }
  // Set only at the end, so the error for mixed patch sizes leaves no channels behind.
  channelsE = made;
  // Room for every channel once, which is the most that quickEvaluate() or associate() can select.
  selectionE.size(int32(channelsE.size()), false);
}

int32 vlf_ChannelArr::quickEvaluate(const vlf_Patch& patchA, float minVarianceA) const {
  const int64 r = patchA.intWidthE;
  const int64 w = patchA.widthE, h = patchA.heightE;
  const uint32* i = patchA.sumE;
  const uint32* q = patchA.sqSumE;
  // Patch sum from four corners of the integral image. Unsigned arithmetic wraps, so the result is
  // right even if the table has overflowed, as long as the patch's own sum fits in 32 bits.
  const uint32 s = i[0] + i[h * r + w] - i[w] - i[h * r];
  const uint32 qs = q[0] + q[h * r + w] - q[w] - q[h * r];
  const float mean = float(s) * invAreaE;
  // Mean of the squares minus square of the mean: pixels 0, 0, 2, 2 give 8 / 4 - 1 = 1.
  const float variance = float(qs) * invAreaE - mean * mean;
  // With a minimum of 0 or more this also keeps a zero variance out of the division below.
  if (minVarianceA >= variance) return 0;
  selectedE = 0;
  const float norm = 1.0f / std::sqrt(variance);
  for (size_t c = 0; c < channelsE.size(); ++c) {
    if (channelsE[c]->evaluate(patchA, norm) >= 0) selectionE[selectedE++] = int32(c);
  }
  return selectedE;
}

// Selects the channels whose pose lies inside the specs of some channel selected in otherA, so
// otherA must have made its selection first. The break keeps a channel from being entered twice.
void vlf_ChannelArr::associate(const vlf_ChannelArr& otherA) const {
  selectedE = 0;
  for (size_t c = 0; c < channelsE.size(); ++c) {
    const vlf_Specs& s = channelsE[c]->specs();
    for (int32 k = 0; k < otherA.selectedE; ++k) {
      const vlf_Specs& t = otherA.channel(otherA.selectionE[k]).specs();
      if (t.inside(s.tiltE, s.panE, s.rollE, 0.1f)) {
        selectionE[selectedE++] = int32(c);
        break;
      }
    }
  }
}

void vlf_ChannelArr::evaluateChannel(int32 iA, const vlf_Patch& patchA,
                                     const vlf_OpinionSink& sinkA) const {
  // opinionE is shared by all calls, and features such as vlf_Branch add to the incoming activity,
  // so each channel needs a fresh start. The sink is fed whatever the status.
  opinionE.activityE = 0;
  opinionE.stageE = 0;
  opinionE.stagesE = 0;
  opinionE.confidenceE = 0;
  opinionE.statusE = -1;
  const vlf_Feature& c = *channelsE[size_t(iA)];
  c.evaluate(patchA, opinionE);
  sinkA.feed(patchA, opinionE, c.specs(), iA);
}

void vlf_ChannelArr::assocEvaluate(const vlf_Patch& patchA,
                                   const vlf_OpinionSink& sinkA) const {
  // Uses the selection last left in this object by quickEvaluate() or associate().
  for (int32 k = 0; k < selectedE; ++k) evaluateChannel(selectionE[k], patchA, sinkA);
}

void vlf_ChannelArr::evaluate(const vlf_Patch& patchA,
                              const vlf_OpinionSink& sinkA) const {
  for (size_t c = 0; c < channelsE.size(); ++c) evaluateChannel(int32(c), patchA, sinkA);
}

void vlf_ChannelArr::clippedStages(int32 nA) const {
  // Counts from stages() and not from the current active number: 10 stages with nA = 3 leave 7.
  for (vlf_Feature* c : channelsE) c->activeStages(c->stages() - nA);
}

esm_OutStream& vlf_ChannelArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  return esm_writeAligned(outA, "feature list = ", featureListE);
}

esm_InStream& vlf_ChannelArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Emptied first: the channels point into the list, and a failed read
  // must not leave them pointing into a replaced one.
  channelsE.clear();
  selectedE = 0;
  featureListE.free();
  // The list is checked here before it is taken over, since the other methods cast its objects to
  // vlf_Feature without a test. A refused list leaves featureListE empty.
  ebs_ObjectList list;
  esm_readField(inA, "feature list", list);
  for (int32 i = 0; i < list.size(); ++i) {
    const ebs_ObjectPtr p = list.objectPtr(i);
    if (p.isNull() || !p->is(vlf_FEATURE_ID)) {
      throw ert_Error("%s:\nincorrect feature (%s)",
                      "esm_InStream& vlf_ChannelArr::read( esm_InStream& inA )",
                      p.isNull() ? "NULL" : p->pid().nameE);
    }
  }
  featureListE = list;
  return inA;
}
