/*
 * Compares a jet with a bunch of jets, reporting the best member's score, and stores one bunch per
 * graph node. The full searches visit every member, while the fast ones rank all members by a
 * similarity and compute disparities just for the top of that ranking. Clustering shrinks a bunch
 * in place by merging or dropping similar members. The bunch array keeps each node's coefficients
 * flat beside a bunch size and lends them out through the single view viewE, which each const
 * cue(i) call points at another node. The bunch graph takes its Gabor parameters from such an
 * array.
 */
#include "Kernel/common/src/GaborCue/APhBunchCue.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "Kernel/common/src/Basic/Sort.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Members the fast search examines: n x fraction rounded (ties to even),
// taken as a 16-bit number as the processor's conversion gives it (a NaN
// or an out-of-range value converts to 0x80000000, whose low half is 0),
// then clamped to 1 .. n.
int32 fastCount(int32 nA, float fractionA) {
  // For example 10 members and a fraction of 0.25 give 2.5, which rounds to 2.
  const double r = std::nearbyint(static_cast<double>(static_cast<float>(nA) * fractionA));
  int32 v = static_cast<int32>(0x80000000u);
  // The range test keeps the cast defined; values that fail it, NaN included, keep the preset
  // above.
  if (r == r && r >= -2147483648.0 && r < 2147483648.0) v = static_cast<int32>(r);
  // A count of 40000 becomes -25536 here, and the lower clamp then makes it 1.
  int32 m = static_cast<int16>(static_cast<uint16>(static_cast<uint32>(v)));
  if (m > nA) m = nA;
  // The lower clamp comes last, so even nA = 0 would yield 1; fastSearch therefore returns for an
  // empty bunch before it asks.
  if (m < 1) m = 1;
  return m;
}

}  // namespace

// ------------------------------------------------------------ bunch

ebs_Object& egc_APhBunchCue::operator=(const ebs_Object& objectA) {
  const egc_APhHomCueArr* arr =
      objectA.is(egc_APH_HOM_CUE_ARR_ID)
          ? dynamic_cast<const egc_APhHomCueArr*>(&objectA)
          : nullptr;
  if (arr == nullptr) {
    throw ert_Error(
        "ebs_Object& egc_APhBunchCue::operator=( const ebs_Object& objectA ) : "
        "cannot convert class '%s&' into '%s&'",
        objectA.pid().nameE, pid().nameE);
  }
  // Reached only after the class check, so a refused object leaves the bunch as it was.
  assignArr(*arr);
  return *this;
}

float egc_APhBunchCue::sim(const egc_APhCue& jetA) const {
  // Starting at 0 means that an empty bunch, or one whose members all correlate negatively, scores
  // 0 and not a negative value.
  float best = 0.0f;
  for (int32 i = 0; i < size(); ++i) {
    const float s = member(i).correlation(jetA);
    if (s > best) best = s;
  }
  return best;
}

float egc_APhBunchCue::sim(const egc_AbsCue& jetA) const {
  float best = 0.0f;
  for (int32 i = 0; i < size(); ++i) {
    // The roles are swapped here: the abs cue does the comparing and the member is its argument.
    const float s = jetA.sim(member(i));
    if (s > best) best = s;
  }
  return best;
}

float egc_APhBunchCue::sim(const evc_Cue& cueA) const {
  // Dispatch is on the exact class id, which is what justifies the static casts; an object with
  // another id ends in the error below.
  if (cueA.pid().id() == egc_APH_CUE_ID) {
    return sim(static_cast<const egc_APhCue&>(cueA));
  }
  if (cueA.pid().id() == egc_ABS_CUE_ID) {
    return sim(static_cast<const egc_AbsCue&>(cueA));
  }
  throw ert_Error(
      "float egc_APhBunchCue::sim( const evc_Cue& cueA ) const: cannot compute "
      "similarity to cueA '%s'",
      cueA.pid().nameE);
}

float egc_APhBunchCue::focusSim(const egc_APhCue& jetA, int32 firstA,
                                int32 countA) const {
  float best = 0.0f;
  for (int32 i = 0; i < size(); ++i) {
    const float s = member(i).focusCorrelation(jetA, firstA, countA);
    if (s > best) best = s;
  }
  return best;
}

float egc_APhBunchCue::disp(const egc_APhCue& jetA,
                            ets_Float2DVec& dispA) const {
  dispA = ets_Float2DVec(0.0f, 0.0f);
  float best = 0.0f;
  for (int32 i = 0; i < size(); ++i) {
    ets_Float2DVec work;
    const float s = member(i).disp(jetA, work);
    // The displacement is replaced together with the score, so both come from the same member. The
    // strict comparison keeps the earliest member on a tie, and without a positive score the
    // displacement stays zero.
    if (best < s) {
      dispA = work;
      best = s;
    }
  }
  return best;
}

float egc_APhBunchCue::disp(const evc_Cue& cueA, ets_Float2DVec& dispA) const {
  if (cueA.pid().id() != egc_APH_CUE_ID) {
    throw ert_Error(
        "float egc_APhBunchCue::disp( const evc_Cue& cueA, ets_Float2DVec& "
        "vecA ) const: cannot compute disparity to cueA '%s'",
        cueA.pid().nameE);
  }
  return disp(static_cast<const egc_APhCue&>(cueA), dispA);
}

float egc_APhBunchCue::focusDisp(const egc_APhCue& jetA, int32 firstA,
                                 int32 countA, ets_Float2DVec& dispA) const {
  dispA = ets_Float2DVec(0.0f, 0.0f);
  float best = 0.0f;
  for (int32 i = 0; i < size(); ++i) {
    ets_Float2DVec work;
    const float s = member(i).focusDisp(jetA, firstA, countA, work);
    if (best < s) {
      dispA = work;
      best = s;
    }
  }
  return best;
}

template <class Rank, class Disp>
float egc_APhBunchCue::fastSearch(float fractionA, ets_Float2DVec& dispA,
                                  ebs_FloatArr& workValuesA,
                                  ebs_IntArr& workIndicesA, Rank rankA,
                                  Disp dispOfA) const {
  // Two stages: rankA scores every member, then dispOfA runs on the m best ranked. The result can
  // be lower than that of a full search if the member with the best disparity score ranks below
  // the cut. The work arrays belong to the caller and are resized and overwritten here.
  const int32 n = size();
  dispA = ets_Float2DVec(0.0f, 0.0f);
  workValuesA.size(n, false);
  workIndicesA.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    // The indices are sorted along with the values and so keep naming the members. Ranks 0.2, 0.9,
    // 0.5 give the order 1, 2, 0; a fraction of 0.5 makes 1.5, rounded to 2, so members 1 and 2
    // are examined.
    workIndicesA.arrPtrE[i] = i;
    workValuesA.arrPtrE[i] = rankA(member(i));
  }
  // An empty bunch leaves here, as the sort below would get -1 as its last index.
  if (n == 0) return 0.0f;
  ebs_heapSortDescend<float, int32>(workValuesA, workIndicesA, 0, n - 1);
  const int32 m = fastCount(n, fractionA);
  float best = 0.0f;
  for (int32 k = 0; k < m; ++k) {
    ets_Float2DVec work;
    const float s = dispOfA(member(workIndicesA.arrPtrE[k]), work);
    if (best < s) {
      dispA = work;
      best = s;
    }
  }
  return best;
}

float egc_APhBunchCue::fastDisp(const egc_APhCue& jetA, float fractionA,
                                ets_Float2DVec& dispA, ebs_FloatArr& workValuesA,
                                ebs_IntArr& workIndicesA) const {
  // If the count covers every member, the score equals that of disp, though a tie may pick another
  // member's displacement.
  return fastSearch(
      fractionA, dispA, workValuesA, workIndicesA,
      [&](const egc_APhCue& memberA) { return memberA.correlation(jetA); },
      [&](const egc_APhCue& memberA, ets_Float2DVec& workA) {
        return memberA.disp(jetA, workA);
      });
}

float egc_APhBunchCue::fastFocusDisp(const egc_APhCue& jetA, float fractionA,
                                     int32 firstA, int32 countA,
                                     ets_Float2DVec& dispA,
                                     ebs_FloatArr& workValuesA,
                                     ebs_IntArr& workIndicesA) const {
  // Both stages use the same coefficient range, so the ranking is made on the part of the jet that
  // is then measured.
  return fastSearch(
      fractionA, dispA, workValuesA, workIndicesA,
      [&](const egc_APhCue& memberA) {
        return memberA.focusCorrelation(jetA, firstA, countA);
      },
      [&](const egc_APhCue& memberA, ets_Float2DVec& workA) {
        return memberA.focusDisp(jetA, firstA, countA, workA);
      });
}

// Repeatedly takes the most similar pair and reduces it to one jet, until no pair exceeds
// thresholdA or a single jet is left. The members are normalised first, and that change stays in
// the bunch even if nothing is merged.
void egc_APhBunchCue::cluster(float thresholdA, bool useDispA, bool combineA) {
  const int32 n = size();
  for (int32 i = 0; i < n; ++i) const_cast<egc_APhCue&>(member(i)).normalize();
  auto similarity = [&](const egc_APhCue& aA, const egc_APhCue& bA) {
    ets_Float2DVec work;
    return useDispA ? aA.disp(bA, work) : aA.sim(bA);
  };
  // A flat n x n table addressed by the original member numbers. The product is formed in size_t
  // because 50000 members already need 2.5e9 entries, more than an int32 holds.
  std::vector<float> s(static_cast<size_t>(n) * n, 0.0f);
  auto at = [&](int32 aA, int32 bA) -> float& {
    return s[static_cast<size_t>(aA) * n + bA];
  };
  for (int32 o = 0; o < n; ++o) {
    // Each pair is computed once, with the higher-numbered jet as the first operand, and mirrored.
    // The diagonal keeps its 0, which the sums further down rely on.
    const egc_APhCue t(member(o));
    for (int32 j = 0; j < o; ++j) {
      const float v = similarity(t, member(j));
      at(o, j) = v;
      at(j, o) = v;
    }
  }
  // The surviving members by original number, in ascending order. Erasing an entry leaves the
  // table valid, since its rows are never renumbered.
  std::vector<int32> left;
  for (int32 i = 0; i < n; ++i) left.push_back(i);
  // Any value above the threshold would do; it only lets the loop start.
  float best = 1.0f + thresholdA;
  while (best > thresholdA && left.size() >= 2) {
    // The pair (1, 0) exists because at least two members are left. The search keeps b below a, so
    // p is always the later position.
    best = at(left[1], left[0]);
    size_t p = 1, q = 0;
    for (size_t a = 0; a < left.size(); ++a) {
      for (size_t b = 0; b < a; ++b) {
        if (at(left[a], left[b]) > best) {
          best = at(left[a], left[b]);
          p = a;
          q = b;
        }
      }
    }
    // A pair exactly at the threshold is kept apart.
    if (best <= thresholdA) break;
    const int32 memberA = left[p];
    const int32 memberB = left[q];
    if (combineA) {
      // The merged jet takes the place of the earlier member, and the later one leaves the list.
      // The table row and column of the earlier member must be recomputed, as they still describe
      // the jet before merging.
      egc_APhCue tB(member(memberB));
      const egc_APhCue tA(member(memberA));
      tB.combineByPhaseShift(tA);
      this->cue(memberB, tB);
      for (int32 k : left) {
        const float v = similarity(tB, member(k));
        at(memberB, k) = v;
        at(k, memberB) = v;
      }
      // The loop above also compared the merged jet with itself; this restores the zero diagonal.
      at(memberB, memberB) = 0.0f;
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(p));
    } else {
      // Drops the jet with the larger total similarity to the rest, and the later one on a tie.
      // With similarities 0-1: 0.9, 0-2: 0.8, 1-2: 0.3 and threshold 0.5, member 0 totals 1.7
      // against 1.2 for member 1 and is dropped; 0.3 then ends the loop.
      float sumA = 0.0f, sumB = 0.0f;
      for (int32 k : left) {
        sumA += at(memberA, k);
        sumB += at(memberB, k);
      }
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(sumB > sumA ? q : p));
    }
  }
  // init resets this bunch, so survivors and parameters are taken from a copy made beforehand.
  const egc_APhBunchCue copy(*this);
  init(static_cast<int32>(left.size()), copy.gaborParam());
  for (size_t k = 0; k < left.size(); ++k) {
    this->cue(static_cast<int32>(k),
              static_cast<const egc_APhCue&>(copy.cue(left[k])));
  }
}

esm_OutStream& egc_APhBunchCue::write(esm_OutStream& outA) const {
  egc_APhHomCueArr::write(outA);
  ebs_version(outA, pid(), 100, true);
  return outA;
}

esm_InStream& egc_APhBunchCue::read(esm_InStream& inA) {
  // Reads into a temporary, so an exception on the way leaves this bunch unchanged. The version
  // record follows the base data, as in write.
  egc_APhBunchCue read;
  read.egc_APhHomCueArr::read(inA);
  ebs_version(inA, pid(), 100, true);
  assignArr(read);
  return inA;
}

// ------------------------------------------------------------ bunch array

egc_APhBunchCueArr& egc_APhBunchCueArr::operator=(const egc_APhBunchCueArr& arrA) {
  // Needed because init would clear the bunch sizes of the very array being copied.
  if (this == &arrA) return *this;
  init(arrA.size(), arrA.gaborParamE);
  for (int32 i = 0; i < arrA.size(); ++i) nodeDataE[i] = arrA.nodeDataE[i];
  bunchSizeArrE = arrA.bunchSizeArrE;
  return *this;
}

void egc_APhBunchCueArr::init(int32 nA, const egc_GaborParam& paramA) {
  nodeDataE.size(nA, false);
  bunchSizeArrE.size(nA, false);
  bunchSizeArrE.init(0);
  gaborParamE = paramA;
  // The view holds no jets yet but already has the parameters, so its jetSize() is the length that
  // cue(iA, bunchA) checks against.
  viewE.init(0, paramA);
}

void egc_APhBunchCueArr::cue(int32 iA, const egc_APhBunchCue& bunchA) {
  if (iA < 0 || iA >= size() || bunchA.jetSize() != viewE.jetSize()) {
    throw ert_RangeError(
        "void egc_APhBunchCueArr::cue( int32 iA, const egc_APhBunchCue& "
        "bunchA ): node %i of %i, jets of %i coefficients for %i",
        iA, size(), bunchA.jetSize(), viewE.jetSize());
  }
  // Size and coefficients must change together, since the const cue(iA) pairs them to form its
  // view.
  bunchSizeArrE.arrPtrE[iA] = bunchA.size();
  nodeDataE[iA] = bunchA.arrE;
}

const evc_Cue& egc_APhBunchCueArr::cue(int32 iA) const {
  if (iA < 0 || iA >= size()) {
    checkIndex(iA, "const evc_Cue& egc_APhBunchCueArr::cue( int32 iA ) const");
  }
  // The returned reference is the shared viewE, not a copy: the next call points it at another
  // node. Copy the bunch to hold two nodes at once, and do not call this from several threads on
  // one array.
  viewE.setExternalData(bunchSizeArrE.arrPtrE[iA], nodeDataE[iA].arrPtrE);
  return viewE;
}

ebs_ObjectPtr egc_APhBunchCueArr::createTrafo(int32 precisionA) const {
  return egc_createTrafo(ebs_classOf<egc_APH_CUE_ID>(), gaborParamE, precisionA);
}

esm_OutStream& egc_APhBunchCueArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "gabor param =    ", gaborParamE);
  esm_writeAligned(outA, "bunch size arr = ", bunchSizeArrE);
  esm_writeAligned(outA, "number of cues = ", size());
  for (int32 i = 0; i < size(); ++i) {
    nodeDataE[i].write(outA);
    if (outA.text()) esm_endl(outA);
  }
  return outA;
}

esm_InStream& egc_APhBunchCueArr::readData(esm_InStream& inA) {
  static const char kSignature[] =
      "esm_InStream& egc_APhBunchCueArr::read( esm_InStream& inA )";
  ebs_version(inA, pid(), 100, true);
  egc_GaborParam param;
  ebs_IntArr sizes;
  int32 n = 0;
  esm_readField(inA, "gabor param", param);
  esm_readField(inA, "bunch size arr", sizes);
  esm_readField(inA, "number of cues", n);
  // Checked before init and the loop, which use n as the array size and as the bound for indexing
  // sizes.
  if (n < 0 || sizes.size() != n) {
    inA.parseError("%s: %i nodes for %i bunch sizes", kSignature, n,
                   sizes.size());
  }
  egc_APhBunchCueArr read;
  read.init(n, param);
  // Held in 64 bits so that the product below cannot wrap: 65536 jets of 65536 coefficients would
  // come out as 0 in 32 bits and match an empty node. Three jets of 40 coefficients require a node
  // of 120.
  const int64 jetSize = param.size();
  for (int32 i = 0; i < n; ++i) {
    read.nodeDataE[i].read(inA);
    // cue(i) views bunch size x jet size coefficients of the node data.
    if (sizes.arrPtrE[i] < 0 ||
        sizes.arrPtrE[i] * jetSize != read.nodeDataE[i].size()) {
      inA.parseError("%s: node %i holds %i coefficients for %i jets of %i",
                     kSignature, i, read.nodeDataE[i].size(), sizes.arrPtrE[i],
                     static_cast<int32>(jetSize));
    }
  }
  // Set after init, which zeroed the sizes. This array is assigned last, so an exception while
  // reading leaves it untouched.
  read.bunchSizeArrE = sizes;
  *this = read;
  return inA;
}

// ------------------------------------------------------------ bunch graph

const egc_GaborParam& egc_APhBunchGraph::gaborParam() const {
  const ebs_Object* cues = cueCollectionRefE.get();
  // An empty reference and a collection of another class both end in the error below, the former
  // with an empty class name.
  const auto* bunches = cues != nullptr && cues->is(egc_APH_BUNCH_CUE_ARR_ID)
                            ? dynamic_cast<const egc_APhBunchCueArr*>(cues)
                            : nullptr;
  if (bunches == nullptr) {
    throw ert_Error(
        "const egc_GaborParam& egc_APhBunchGraph::gaborParam() const: cannot "
        "extract gabor parameter form cue data collection '%s'",
        cues != nullptr ? cues->pid().nameE : "");
  }
  // The reference points into the collection and stays valid only as long as that object does.
  return bunches->gaborParamE;
}

ebs_ObjectPtr egc_APhBunchGraph::createTrafo(int32 precisionA) const {
  // Fails with the error of gaborParam() if the graph does not hold a bunch array.
  return egc_createTrafo(ebs_classOf<egc_APH_CUE_ID>(), gaborParam(), precisionA);
}

esm_OutStream& egc_APhBunchGraph::writeData(esm_OutStream& outA) const {
  evc_CueGraph::writeData(outA);
  ebs_version(outA, pid(), 100, false);
  return outA;
}

esm_InStream& egc_APhBunchGraph::readData(esm_InStream& inA) {
  // The base data precede the version record, in the order writeData puts them.
  evc_CueGraph::readData(inA);
  ebs_version(inA, pid(), 100, false);
  return inA;
}
