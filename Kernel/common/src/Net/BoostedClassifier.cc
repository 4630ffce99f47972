/*
 * Trains a weighted vote of nets by discrete AdaBoost, evaluates it and streams it. Each round of
 * batchLearn trains a clone of the seed net, measures its weighted error with enn_ccError, turns
 * that into a voting weight and shifts the sample weights towards the samples it got wrong. The
 * voting weights are scaled to sum 1 at the end, which is what makes 0.5 the majority mark for
 * activity. classifiersE and classifierWeightsE run in parallel, entry j of one belonging to entry
 * j of the other.
 */
#include "Kernel/common/src/Net/BoostedClassifier.h"

#include <cmath>

#include "Kernel/common/src/Basic/FloatArrArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// The class id decides which cast is used, so a new array class needs a branch for its size and
// one for its element.
const ebs_Object& enn_getElement(const ebs_Object& arrA, int32 indexA) {
  const uint32 id = arrA.pid().idE;
  int32 size = -1;
  if (id == ebs_FLOAT_ARR_ARR_ID) {
    size = static_cast<const ebs_FloatArrArr&>(arrA).size();
  } else if (id == ebs_OBJECT_LIST_ID || id == ebs_OBJECT_ARR_ID) {
    size = dynamic_cast<const ebs_ObjectCollection&>(arrA).size();
  } else if (id == ets_FLOAT_VEC_ARR_ID) {
    size = static_cast<const ets_FloatVecArr&>(arrA).size();
  } else {
    throw ert_Error(
        "const ebs_Object& enn_getElement( const ebs_Object& arrA, int32 "
        "indexA ):\narrA (%s) is not a recognized array type",
        arrA.pid().nameE);
  }
  // One check covers all the classes before any element is touched; an empty set refuses every
  // index.
  if (indexA < 0 || indexA >= size) {
    throw ert_RangeError(
        "const ebs_Object& enn_getElement( const ebs_Object& arrA, int32 "
        "indexA ):\nindexA = %i outside [0, %i)",
        indexA, size);
  }
  if (id == ebs_FLOAT_ARR_ARR_ID) return static_cast<const ebs_FloatArrArr&>(arrA).arrPtrE[indexA];
  if (id == ets_FLOAT_VEC_ARR_ID) return static_cast<const ets_FloatVecArr&>(arrA).arrPtrE[indexA];
  return dynamic_cast<const ebs_ObjectCollection&>(arrA).object(indexA);
}

float enn_ccError(const enn_Net& netA, const ebs_Object& inObjA,
                  const ebs_FloatArr& refArrA, const ebs_FloatArr& weightArrA,
                  float thresholdA) {
  // Surplus weights are accepted and ignored by the sum below.
  if (weightArrA.size() < refArrA.size()) {
    throw ert_RangeError(
        "float enn_ccError( const enn_Net& netA, const ebs_Object& inObjA, "
        "const ebs_FloatArr& refArrA, const ebs_FloatArr& weightArrA, float "
        "thresholdA ): %i weights for %i references",
        weightArrA.size(), refArrA.size());
  }
  float error = 0.0f;
  for (int32 i = 0; i < refArrA.size(); ++i) {
    const float a = netA.activity(enn_getElement(inObjA, i));
    // Both comparisons are strict, so a value equal to the threshold counts as below it. With
    // references 1, 0, 1, weights 0.5, 0.25, 0.25 and activities 0.9, 0.7, 0.2 at threshold 0.5,
    // the last two are wrong and the error is 0.5. It is a fraction only if the weights sum to 1.
    if ((a > thresholdA) != (refArrA[i] > thresholdA)) error += weightArrA[i];
  }
  return error;
}

// ---- parameters

enn_AdaBoostParam& enn_AdaBoostParam::operator=(const enn_AdaBoostParam& paramA) {
  if (&paramA == this) return *this;
  maxClassifiersE = paramA.maxClassifiersE;
  minWeightE = paramA.minWeightE;
  seedNetworkE = paramA.seedNetworkE;
  seedLearnParamE = paramA.seedLearnParamE;
  return *this;
}

esm_OutStream& enn_AdaBoostParam::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "max classifiers =  ", maxClassifiersE);
  esm_writeAligned(outA, "min weight =       ", minWeightE);
  esm_writeAligned(outA, "seed network =     ", seedNetworkE);
  esm_writeAligned(outA, "seed learn param = ", seedLearnParamE);
  return outA;
}

esm_InStream& enn_AdaBoostParam::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  // Fields are read into a fresh object and assigned at the end, so an exception on the way leaves
  // this one unchanged.
  enn_AdaBoostParam p;
  esm_readField(inA, "max classifiers", p.maxClassifiersE);
  esm_readField(inA, "min weight", p.minWeightE);
  esm_readField(inA, "seed network", p.seedNetworkE);
  esm_readField(inA, "seed learn param", p.seedLearnParamE);
  *this = p;
  return inA;
}

// ---- classifier

enn_BoostedClassifier& enn_BoostedClassifier::operator=(
    const enn_BoostedClassifier& netA) {
  if (&netA == this) return *this;
  enn_Net::operator=(netA);
  // Cloning gives the copy nets of its own, so training or changing one classifier cannot alter
  // the other.
  classifiersE.copy(netA.classifiersE, ebs_COPY_CLONE);
  classifierWeightsE = netA.classifierWeightsE;
  sampleWeightsE = netA.sampleWeightsE;
  return *this;
}

const enn_Net& enn_BoostedClassifier::classifier(int32 iA) const {
  // The unchecked cast relies on every element being a net; batchLearn adds nothing else and
  // readData tests for it. Code that fills the public list directly must keep to this.
  return static_cast<const enn_Net&>(classifiersE.object(iA));
}

int32 enn_BoostedClassifier::inNodes() const {
  // The first net speaks for all, since training clones them from one seed; an untrained
  // classifier reports 0.
  return classifiersE.size() == 0 ? 0 : classifier(0).inNodes();
}

float enn_BoostedClassifier::activity(const ebs_Object& inObjA) const {
  float sum = 0.0f;
  // The shorter list sets the limit, so lists of unequal length are not read past their end. With
  // weights 0.5, 0.3, 0.2 and votes yes, no, yes the sum is 0.7; without nets it is 0.
  const int32 n = classifiersE.size() < classifierWeightsE.size()
                      ? classifiersE.size()
                      : classifierWeightsE.size();
  for (int32 j = 0; j < n; ++j) {
    if (classifier(j).activity(inObjA) > 0.5f) sum += classifierWeightsE[j];
  }
  return sum;
}

float enn_BoostedClassifier::batchLearn(const ebs_Object& inObjA,
                                        const ebs_FloatArr& refActivityArrA,
                                        const ebs_Object& learnParamA) {
  const int32 n = refActivityArrA.size();
  int32 pos = 0;
  for (int32 i = 0; i < n; ++i) pos += refActivityArrA[i] > 0.5f ? 1 : 0;
  const int32 neg = n - pos;
  ebs_FloatArr weights;
  weights.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    // One positive and four negatives get 0.5 and 0.125 each, 1 in total. If a class has no
    // samples, its zero divisor is never used and the weights sum to 0.5.
    weights[i] = refActivityArrA[i] > 0.5f ? static_cast<float>(0.5 / pos)
                                           : static_cast<float>(0.5 / neg);
  }
  return batchLearn(inObjA, refActivityArrA, weights, learnParamA);
}

float enn_BoostedClassifier::batchLearn(const ebs_Object& inObjA,
                                        const ebs_FloatArr& refActivityArrA,
                                        const ebs_FloatArr& weightArrA,
                                        const ebs_Object& learnParamA) {
  const enn_AdaBoostParam p(learnParamA);
  // A seed is demanded only if there are rounds to run; with none, the call just empties the
  // classifier.
  if (p.maxClassifiersE > 0 &&
      (p.seedNetworkE.empty() || !p.seedNetworkE.get()->is(enn_NET_ID))) {
    throw ert_Error(
        "float enn_BoostedClassifier::batchLearn( const ebs_Object& inObjA, "
        "const ebs_FloatArr& refActivityArrA, const ebs_FloatArr& weightArrA, "
        "const ebs_Object& learnParamA ):\nthe seed network is no net");
  }
  if (weightArrA.size() < refActivityArrA.size()) {
    throw ert_RangeError(
        "float enn_BoostedClassifier::batchLearn( ... ): %i weights for %i "
        "references",
        weightArrA.size(), refActivityArrA.size());
  }
  const int32 rounds = p.maxClassifiersE > 0 ? p.maxClassifiersE : 0;
  // The checks above come first, so a call they refuse keeps the earlier training result.
  classifiersE.size(0);
  classifierWeightsE.size(0, false);
  // The formula for alpha takes the error as a fraction of 1, so the caller's weights should sum
  // to 1; they are used as given in the first round and normalised after each kept one.
  sampleWeightsE = weightArrA;
  // Without learn parameters for the seed, the net receives the boosting parameters themselves.
  const ebs_Object& learnParam =
      p.seedLearnParamE.empty() ? static_cast<const ebs_Object&>(p) : *p.seedLearnParamE.get();
  for (int32 t = 0; t < rounds; ++t) {
    // Every round starts from the seed's state, not from the net trained before.
    ebs_ObjectPtr copy = p.seedNetworkE.get()->clone();
    enn_Net& net = static_cast<enn_Net&>(*copy);
    net.batchLearn(inObjA, refActivityArrA, sampleWeightsE, learnParam);
    float err = enn_ccError(net, inObjA, refActivityArrA, sampleWeightsE, 0.5f);
    // A perfect round keeps a finite weight: an infinite one would turn the
    // normalised weights into NaN.
    if (err < 1e-7f) err = 1e-7f;
    // An error of 0.2 gives 0.5 ln 4, about 0.69; 0.5 gives 0, and a larger error a negative
    // weight. The floor on err caps alpha at about 8.06.
    const float alpha =
        static_cast<float>(0.5 * std::log((1.0 - static_cast<double>(err)) / err));
    // The net of this round is dropped and the sample weights stay as they were. A weight equal to
    // the minimum is still kept.
    if (alpha < p.minWeightE) break;
    classifiersE.add(net);
    classifierWeightsE.add(alpha);
    // With error 0.2 the factors are 2 and 0.5: the wrong samples go from 0.2 to 0.4 in total, the
    // right ones from 0.8 to 0.4. After normalising, each group holds half, so the next net gains
    // nothing by repeating this one's votes.
    const float up = std::exp(alpha), down = std::exp(-alpha);
    for (int32 i = 0; i < sampleWeightsE.size() && i < refActivityArrA.size(); ++i) {
      const float a = net.activity(enn_getElement(inObjA, i));
      sampleWeightsE[i] *= (a > 0.5f) != (refActivityArrA[i] > 0.5f) ? up : down;
    }
    const float s = sampleWeightsE.sum();
    const float inv = 1.0f / s;
    for (int32 i = 0; i < sampleWeightsE.size(); ++i) sampleWeightsE[i] *= inv;
  }
  float total = 0.0f;
  for (int32 j = 0; j < classifierWeightsE.size(); ++j) total += classifierWeightsE[j];
  // Rounds of weight 0 alone leave nothing to normalise by.
  if (classifierWeightsE.size() > 0 && total > 0.0f) {
    // Weights of 0.69 and 1.10 become about 0.39 and 0.61, so a unanimous vote gives 1.
    const float inv = 1.0f / total;
    for (int32 j = 0; j < classifierWeightsE.size(); ++j) classifierWeightsE[j] *= inv;
  }
  // Measured with the caller's weights, not the shifted ones in sampleWeightsE. If no round was
  // kept, every positive sample counts as wrong.
  return enn_ccError(*this, inObjA, refActivityArrA, weightArrA, 0.5f);
}

esm_OutStream& enn_BoostedClassifier::writeData(esm_OutStream& outA) const {
  enn_Net::writeData(outA);
  ebs_version(outA, pid(), 101, false);
  esm_writeField(outA, "classifiers", classifiersE);
  esm_writeField(outA, "classifier weights", classifierWeightsE);
  esm_writeField(outA, "sample weights", sampleWeightsE);
  return outA;
}

esm_InStream& enn_BoostedClassifier::readData(esm_InStream& inA) {
  enn_Net::readData(inA);
  const int32 version = ebs_version(inA, pid(), 101, false);
  enn_BoostedClassifier read;
  // An older version leaves the temporary empty, and the assignments at the end then clear
  // whatever this object held.
  if (version >= 101) {
    esm_readField(inA, "classifiers", read.classifiersE);
    esm_readField(inA, "classifier weights", read.classifierWeightsE);
    esm_readField(inA, "sample weights", read.sampleWeightsE);
    // Equal counts are needed because nets and weights pair by index; the loop stops at the first
    // element that fails.
    bool nets = read.classifiersE.size() == read.classifierWeightsE.size();
    for (int32 j = 0; nets && j < read.classifiersE.size(); ++j) {
      // A stored element may be an empty reference: no net at all.
      nets = !read.classifiersE.objectPtr(j).isNull() &&
             read.classifiersE.object(j).is(enn_NET_ID) &&
             dynamic_cast<const enn_Net*>(&read.classifiersE.object(j)) != nullptr;
    }
    if (!nets) {
      inA.parseError(
          "esm_InStream& enn_BoostedClassifier::read( esm_InStream& inA ): %i "
          "classifiers (not all nets) for %i weights",
          read.classifiersE.size(), read.classifierWeightsE.size());
    }
  }
  // A reference copy is enough here, unlike in operator=: the temporary that holds the nets goes
  // away on return.
  classifiersE.copy(read.classifiersE, ebs_COPY_REFERENCE);
  classifierWeightsE = read.classifierWeightsE;
  sampleWeightsE = read.sampleWeightsE;
  return inA;
}
