/*
 * Pairs two cues in one object, flattens the pair into a single word array, and compares pairs
 * either as objects or as such arrays. vfh_TwinConverter fills a vfh_TwinCue, and the relators
 * later take it apart again. vfh_TwinRelator and vfh_TwinArrRelator both hand a first similarity
 * to vfh_TwinBand::map, which calls back for the second one only between the two thresholds. Held
 * references are untyped and are checked by twinHeld when they are used, so a wrong object shows
 * up at comparison or conversion, not at assignment. Each write method and its read counterpart
 * must keep the same field order.
 */
#include "Kernel/common/src/BinaryCue/Twin.h"

#include <algorithm>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/SimilarityMaps/SimNormer.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/IdCue.h"

namespace {

// These strings open the error messages and are passed down to the helpers, so an error raised
// deep inside twinHeld still names the public method that was called. They are plain text, so
// renaming a method does not update them.
const char kTwinCueSimSig[] = "float vfh_TwinCue::sim( const evc_Cue& cueA ) const";
const char kTwinExportSig[] = "int32 vfh_TwinCue::exportArr( uint32* arrA, int32 arrSizeA ) const";
const char kTwinRelSig[] =
    "float vfh_TwinRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
const char kTwinRelArrSig[] =
    "float vfh_TwinRelator::sim( const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A, "
    "int32 arr2SizeA ) const";
const char kTwinArrRelSig[] =
    "void vfh_TwinArrRelator::sim( const evc_Cue& cueA, const ebs_ObjectCollection& cueArrA, "
    "ebs_FloatArr& simArrA ) const";
const char kTwinCue1RelSig[] =
    "float vfh_TwinCue1Relator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
const char kTwinCue2RelSig[] =
    "float vfh_TwinCue2Relator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
const char kTwinCnvSig[] = "void vfh_TwinConverter::inProcess() const";

// The object a reference holds as a U (registered as idA); null when
// empty; anything else throws naming the field.
template <class U, uint32 IdA>
const U* twinHeld(const ebs_ObjectRef& refA, const char* sigA, const char* fieldA) {
  const ebs_Object* object = refA.get();
  if (object == nullptr) return nullptr;
  // The registered class id and the C++ type must both match. The id test comes first, so an
  // object with a foreign id is refused without a cast, and a failed cast gives null and ends in
  // the same error.
  const U* typed = object->is(IdA) ? dynamic_cast<const U*>(object) : nullptr;
  if (typed == nullptr) {
    throw ert_Error("%s:\n%s holds a '%s', not a '%s'", sigA, fieldA, object->pid().nameE,
                    ebs_classOf<IdA>().nameE);
  }
  return typed;
}

// The twin the cue is, or the class test's error for argument nameA.
const vfh_TwinCue& twinOf(const evc_Cue& cueA, const char* sigA, const char* nameA) {
  // The result refers to the caller's own object, not to a copy, so it is valid only as long as
  // cueA is.
  const auto* twin = cueA.is(vfh_TWIN_CUE_ID) ? dynamic_cast<const vfh_TwinCue*>(&cueA) : nullptr;
  if (twin == nullptr) {
    throw ert_Error("%s:\n%s (%s) must be vfh_TwinCue", sigA, nameA, cueA.pid().nameE);
  }
  return *twin;
}

// x = numerator / width, 0 for a band of zero width.
float twinRatio(float numeratorA, float widthA) {
  // Only a width of exactly zero is caught, which keeps equal bounds from dividing by zero. The
  // quotient is not clamped here; map() limits its inputs beforehand.
  return widthA == 0.0f ? 0.0f : numeratorA / widthA;
}

// The order here is the stored order, and it must match the pointer tables in vfh_TwinBand::write
// and vfh_TwinBand::read entry by entry. The two weights have to stay last, because write() gives
// the entries from index 10 on their own label width.
const char* const kTwinBandKeys[12] = {"ls 1 bound", "us 1 bound", "ls 2 bound", "us 2 bound",
                                   "ls 1 thr",   "us 1 thr",   "min sim",    "lth sim",
                                   "uth sim",    "max sim",    "wgt 1",      "wgt 2"};

// "<key> =" padded with blanks to widthA characters plus one.
std::string twinPadded(const char* keyA, int32 widthA) {
  // With width 12, "rel 1 ref =" has 11 characters, gets one blank of padding and then the closing
  // blank, 13 in all. A label already as long as the width, or a width of 0, gets just the closing
  // blank.
  std::string label = std::string(keyA) + " =";
  while (static_cast<int32>(label.size()) < widthA) label += ' ';
  return label + ' ';
}

template <class T>
void twinPut(esm_OutStream& outA, const char* keyA, int32 widthA, const T& valueA) {
  esm_writeAligned(outA, twinPadded(keyA, widthA).c_str(), valueA);
}

}  // namespace

// ---- vfh_TwinCue

vfh_TwinCue& vfh_TwinCue::operator=(const vfh_TwinCue& cueA) {
  if (this == &cueA) return *this;
  cue1E = cueA.cue1E;
  cue2E = cueA.cue2E;
  return *this;
}

// The caller passes its own signature so that a type error is reported under the operation that
// needed the cue. Null means absent, and each caller decides whether that is an error.
const evc_Cue* vfh_TwinCue::cue1(const char* signatureA) const {
  return twinHeld<evc_Cue, evc_CUE_ID>(cue1E, signatureA, "cue1RefE");
}

const evc_Cue* vfh_TwinCue::cue2(const char* signatureA) const {
  return twinHeld<evc_Cue, evc_CUE_ID>(cue2E, signatureA, "cue2RefE");
}

int32 vfh_TwinCue::exportArrSize() const {
  const evc_Cue* c1 = cue1("int32 vfh_TwinCue::exportArrSize() const");
  const evc_Cue* c2 = cue2("int32 vfh_TwinCue::exportArrSize() const");
  // The fixed words are the size word, the class id and the check word, which makes 3; an absent
  // cue adds a single 0 word. Nested sizes of 10 and 6 words give 13 + 6 = 19, and a twin without
  // cues gives 4 + 1 = 5. The sum is formed in 64 bits so that two large nested sizes cannot
  // overflow before the limit is tested.
  const int64 n = (c1 != nullptr ? int64(c1->exportArrSize()) + 3 : 4) +
                  (c2 != nullptr ? int64(c2->exportArrSize()) : 1);
  // The template's first word holds the size in bytes, 4 * n. At this limit that is 0x7FFFFFFC,
  // which still fits a signed 32-bit value.
  if (n > 0x1FFFFFFF) {
    throw ert_Error("int32 vfh_TwinCue::exportArrSize() const:\nthe template of %lli words is too large",
                    static_cast<long long>(n));
  }
  return static_cast<int32>(n);
}

int32 vfh_TwinCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  const evc_Cue* c1 = cue1(kTwinExportSig);
  const evc_Cue* c2 = cue2(kTwinExportSig);
  const int32 n = exportArrSize();
  if (arrSizeA < n) throw ert_Error("%s:\narrSizeA < exportArrSize()", kTwinExportSig);
  // h accumulates the sum, modulo 2^32, of the words before the check word. It starts with the
  // size word and the class id, the two words this method supplies itself; a 0 word for an absent
  // cue adds nothing.
  uint32 h = 4u * static_cast<uint32>(n) + vfh_TWIN_CUE_ID;
  // Words 0 and 1 are skipped here and filled in after both nested cues have been written.
  int32 used = 2;
  for (const evc_Cue* c : {c1, c2}) {
    if (c != nullptr) {
      const int32 written = c->exportArr(arrA + used, arrSizeA - used);
      // The count is checked before it moves the write position, since a zero, negative or
      // oversized value would put the next write in the wrong place.
      if (written < 1 || written > arrSizeA - used) {
        throw ert_Error("%s:\na nested cue wrote %i words into %i", kTwinExportSig, written,
                        arrSizeA - used);
      }
      used += written;
      // Subtracting 1 equals adding 0xFFFFFFFF modulo 2^32. That is the word sum of a template
      // closed by the rule used below, so a nested template counts in h without its words being
      // read again.
      h -= 1u;
    } else {
      arrA[used++] = 0;
    }
    // A nested cue that wrote more than it announced leaves no room.
    if (used >= arrSizeA) throw ert_Error("%s:\narrSizeA < exportArrSize()", kTwinExportSig);
  }
  arrA[0] = 4u * static_cast<uint32>(n);
  arrA[1] = vfh_TWIN_CUE_ID;
  // Because h + ~h is 0xFFFFFFFF, this word brings the sum of the whole template to that value. An
  // enclosing template can then account for this one with the same subtraction of 1.
  arrA[used] = ~h;
  return n;
}

float vfh_TwinCue::sim(const evc_Cue& cueA) const {
  if (!cueA.is(vfh_TWIN_CUE_ID) || dynamic_cast<const vfh_TwinCue*>(&cueA) == nullptr) {
    throw ert_Error("%s:\ncueA (%s) must be %s", kTwinCueSimSig, cueA.pid().nameE, "vfh_TwinCue");
  }
  const auto& other = static_cast<const vfh_TwinCue&>(cueA);
  const evc_Cue* a1 = cue1(kTwinCueSimSig);
  const evc_Cue* b1 = other.cue1(kTwinCueSimSig);
  if (a1 == nullptr || b1 == nullptr) {
    throw ert_Error("%s:\ncue1 of either vfh_TwinCue is empty", kTwinCueSimSig);
  }
  // The first pair is compared before the second cues are even looked up, so a missing second cue
  // on either side simply returns s1. With both present the two count equally: 0.8 and 0.6 give
  // 0.7.
  const float s1 = a1->sim(*b1);
  const evc_Cue* a2 = cue2(kTwinCueSimSig);
  const evc_Cue* b2 = other.cue2(kTwinCueSimSig);
  if (a2 == nullptr || b2 == nullptr) return s1;
  const float s2 = a2->sim(*b2);
  return (s1 + s2) * 0.5f;
}

esm_OutStream& vfh_TwinCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "cue 1 ref = ", cue1E);
  esm_writeAligned(outA, "cue 2 ref = ", cue2E);
  return outA;
}

esm_InStream& vfh_TwinCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Both references are read into locals and swapped in at the end, so an exception during reading
  // leaves the cue's present contents in place. The former contents are released with the locals.
  ebs_ObjectRef c1, c2;
  esm_readField(inA, "cue 1 ref", c1);
  esm_readField(inA, "cue 2 ref", c2);
  cue1E.swap(c1);
  cue2E.swap(c2);
  return inA;
}

// ---- vfh_TwinBand

float vfh_TwinBand::map(float sA, const std::function<bool(float&)>& secondA) const {
  // Both threshold tests are strict, so a similarity exactly on a threshold belongs to the middle
  // band. In the low band, a bound of 0.2, a threshold of 0.4 and results from 0 to 0.3 map s =
  // 0.3 to x = 0.5 and so to 0.15; anything below 0.2 is raised to the bound and gives minSimE.
  if (sA < ls1ThrE) {
    const float x = twinRatio(std::max(sA, ls1BoundE) - ls1BoundE, ls1ThrE - ls1BoundE);
    return minSimE + x * (lthSimE - minSimE);
  }
  if (sA > us1ThrE) {
    // Here the similarity is cut off at the upper bound, so x reaches at most 1 and the result
    // stops at maxSimE. If bound and threshold coincide, x is 0 and every value above the
    // threshold gives uthSimE.
    const float x = twinRatio(std::min(sA, us1BoundE) - us1ThrE, us1BoundE - us1ThrE);
    return uthSimE + x * (maxSimE - uthSimE);
  }
  float t = 0.0f;
  float x;
  // The callback may be an expensive comparison or may throw, and it runs only on this path. An
  // empty function object counts as having no second similarity.
  if (secondA && secondA(t)) {
    // lo and hi are the blend's values at the lower and upper corners, so the weights need not add
    // up to 1. With both weights 1, first thresholds 0.4 and 0.6 and second bounds 0.2 and 0.8, lo
    // is 0.6 and hi is 1.4; s = 0.5 and t = 0.7 blend to 1.2, so x = 0.75. Two zero weights make
    // lo equal hi, and the result is lthSimE.
    const float lo = wgt1E * ls1ThrE + wgt2E * ls2BoundE;
    const float hi = wgt1E * us1ThrE + wgt2E * us2BoundE;
    const float c = wgt1E * sA + wgt2E * t;
    const float clamped = std::max(lo, std::min(hi, c));
    x = twinRatio(clamped - lo, hi - lo);
  } else {
    x = twinRatio(sA - ls1ThrE, us1ThrE - ls1ThrE);
  }
  return lthSimE + x * (uthSimE - lthSimE);
}

void vfh_TwinBand::write(esm_OutStream& outA, int32 widthA, int32 wgtWidthA) const {
  const float* values[12] = {&ls1BoundE, &us1BoundE, &ls2BoundE, &us2BoundE,
                             &ls1ThrE,   &us1ThrE,   &minSimE,   &lthSimE,
                             &uthSimE,   &maxSimE,   &wgt1E,     &wgt2E};
  for (int32 k = 0; k < 12; ++k) {
    twinPut(outA, kTwinBandKeys[k], k < 10 ? widthA : wgtWidthA, *values[k]);
  }
}

void vfh_TwinBand::read(esm_InStream& inA) {
  // The values are collected in a separate band and assigned together, so an exception at a later
  // key does not leave a mixture of old and new parameters.
  vfh_TwinBand band;
  float* values[12] = {&band.ls1BoundE, &band.us1BoundE, &band.ls2BoundE, &band.us2BoundE,
                       &band.ls1ThrE,   &band.us1ThrE,   &band.minSimE,   &band.lthSimE,
                       &band.uthSimE,   &band.maxSimE,   &band.wgt1E,     &band.wgt2E};
  for (int32 k = 0; k < 12; ++k) esm_readField(inA, kTwinBandKeys[k], *values[k]);
  *this = band;
}

// ---- vfh_TwinRelator

vfh_TwinRelator& vfh_TwinRelator::operator=(const vfh_TwinRelator& relatorA) {
  if (this == &relatorA) return *this;
  rel1E = relatorA.rel1E;
  rel2E = relatorA.rel2E;
  bandE = relatorA.bandE;
  return *this;
}

float vfh_TwinRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const vfh_TwinCue& a = twinOf(cue1A, kTwinRelSig, "cue1A");
  const vfh_TwinCue& b = twinOf(cue2A, kTwinRelSig, "cue2A");
  const evc_Cue* a1 = a.cue1(kTwinRelSig);
  const evc_Cue* b1 = b.cue1(kTwinRelSig);
  if (a1 == nullptr || b1 == nullptr) {
    throw ert_Error("%s:\ncue1 of either vfh_TwinCue is empty", kTwinRelSig);
  }
  // Both relators are resolved before the first comparison, so a wrongly typed rel2E throws even
  // if the second cues turn out not to be needed.
  const auto* rel1 = twinHeld<evc_Relator, evc_RELATOR_ID>(rel1E, kTwinRelSig, "rel1RefE");
  const auto* rel2 = twinHeld<evc_Relator, evc_RELATOR_ID>(rel2E, kTwinRelSig, "rel2RefE");
  const float s = rel1 != nullptr ? rel1->sim(*a1, *b1) : a1->sim(*b1);
  // The second cues are fetched inside the callback, so neither their lookup nor their comparison
  // happens outside the middle band. Returning false makes map() interpolate on the first
  // similarity alone.
  return bandE.map(s, [&](float& tA) {
    const evc_Cue* a2 = a.cue2(kTwinRelSig);
    const evc_Cue* b2 = b.cue2(kTwinRelSig);
    if (a2 == nullptr || b2 == nullptr) return false;
    tA = rel2 != nullptr ? rel2->sim(*a2, *b2) : a2->sim(*b2);
    return true;
  });
}

float vfh_TwinRelator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                           int32 arr2SizeA) const {
  // Sizes count words. At least two are needed before the class id in word 1 may be read.
  if (arr1SizeA < 2 || arr2SizeA < 2) throw ert_Error("%s:\ninconsistent cue data", kTwinRelArrSig);
  if (arr1A[1] != vfh_TWIN_CUE_ID) throw ert_Error("%s:\ncues have incorrect class id", kTwinRelArrSig);
  if (arr1A[1] != arr2A[1]) throw ert_Error("%s:\ncues have different class ids", kTwinRelArrSig);
  // The nested first template starts at word 2 and must fit in the words
  // after it, leaving at least the word where the second one starts.
  const int32 remaining1 = arr1SizeA - 2, remaining2 = arr2SizeA - 2;
  if (remaining1 < 1 || remaining2 < 1) throw ert_Error("%s:\ninconsistent cue data", kTwinRelArrSig);
  if (arr1A[2] == 0 || arr2A[2] == 0) {
    throw ert_Error("%s:\ncue1 of either twin cue is empty", kTwinRelArrSig);
  }
  // A size word holds bytes, so dividing by 4 gives words. k must be strictly less than the words
  // left, because the word right after the first nested template is read as the start of the
  // second. For a template of 12 words with a first nested size of 20 bytes, 10 words remain, k is
  // 5, the second starts at word 7 and 5 words are left. The comparison is unsigned, so a huge
  // size word cannot pass as a negative number.
  const uint32 k1 = arr1A[2] / 4, k2 = arr2A[2] / 4;
  if (k1 < 2 || k1 >= static_cast<uint32>(remaining1) || k2 < 2 ||
      k2 >= static_cast<uint32>(remaining2)) {
    throw ert_Error("%s:\ninconsistent cue data", kTwinRelArrSig);
  }
  // Unlike the object form, raw words have no similarity method of their own to fall back on, so
  // both relators must be set, even if the second is never called.
  if (rel1E.empty()) throw ert_Error("%s:\nno relator 1 assigned", kTwinRelArrSig);
  if (rel2E.empty()) throw ert_Error("%s:\nno relator 2 assigned", kTwinRelArrSig);
  const auto* rel1 = twinHeld<evc_Relator, evc_RELATOR_ID>(rel1E, kTwinRelArrSig, "rel1RefE");
  const auto* rel2 = twinHeld<evc_Relator, evc_RELATOR_ID>(rel2E, kTwinRelArrSig, "rel2RefE");
  // The length passed on is everything left in the buffer, not k1 or k2, so it is an upper limit
  // and not the size of the nested template itself.
  const float s = rel1->sim(arr1A + 2, remaining1, arr2A + 2, remaining2);
  return bandE.map(s, [&](float& tA) {
    const uint32* second1 = arr1A + 2 + k1;
    const uint32* second2 = arr2A + 2 + k2;
    const int32 left1 = remaining1 - static_cast<int32>(k1);
    const int32 left2 = remaining2 - static_cast<int32>(k2);
    if (second1[0] == 0 || second2[0] == 0) return false;
    // A present second template's size word must fit as well.
    const uint32 m1 = second1[0] / 4, m2 = second2[0] / 4;
    if (m1 < 2 || m1 > static_cast<uint32>(left1) || m2 < 2 || m2 > static_cast<uint32>(left2)) {
      throw ert_Error("%s:\ninconsistent cue data", kTwinRelArrSig);
    }
    tA = rel2->sim(second1, left1, second2, left2);
    return true;
  });
}

esm_OutStream& vfh_TwinRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  twinPut(outA, "rel 1 ref", 12, rel1E);
  twinPut(outA, "rel 2 ref", 12, rel2E);
  bandE.write(outA, 12, 0);
  return outA;
}

esm_InStream& vfh_TwinRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // A temporary relator takes all the fields, and this object changes only after the last one has
  // been read. The keys must be requested in the order writeData puts them.
  vfh_TwinRelator r;
  esm_readField(inA, "rel 1 ref", r.rel1E);
  esm_readField(inA, "rel 2 ref", r.rel2E);
  r.bandE.read(inA);
  rel1E.swap(r.rel1E);
  rel2E.swap(r.rel2E);
  bandE = r.bandE;
  return inA;
}

// ---- vfh_TwinArrRelator

vfh_TwinArrRelator& vfh_TwinArrRelator::operator=(const vfh_TwinArrRelator& relatorA) {
  if (this == &relatorA) return *this;
  // The array relator's own part has to be copied explicitly, since the assignments below cover
  // only the members added by this class.
  evc_ArrRelator::operator=(static_cast<const evc_ArrRelator&>(relatorA));
  rel1E = relatorA.rel1E;
  simNormer1E = relatorA.simNormer1E;
  rel2E = relatorA.rel2E;
  simNormer2E = relatorA.simNormer2E;
  bandE = relatorA.bandE;
  return *this;
}

ebs_FloatArr& vfh_TwinArrRelator::sim(const evc_Cue& cueA, const ebs_ObjectCollection& cueArrA,
                                      ebs_FloatArr& simArrA) const {
  const int32 n = cueArrA.size();
  // The array serves as working storage throughout: first similarities, their normalized values,
  // banded results and final results replace one another in the same slots.
  simArrA.size(n, false);
  // The collection's elements, each of which must be a cue.
  auto element = [&](int32 iA) -> const evc_Cue& {
    const ebs_Object& object = cueArrA.object(iA);
    const auto* cue = dynamic_cast<const evc_Cue*>(&object);
    if (cue == nullptr) {
      throw ert_Error("%s:\nelement %i of cueArrA (%s) is no cue", kTwinArrRelSig, iA,
                      object.pid().nameE);
    }
    return *cue;
  };
  const ebs_Object* rel1 = rel1E.get();
  if (rel1 != nullptr && rel1->is(evc_RELATOR_ID) && dynamic_cast<const evc_Relator*>(rel1)) {
    const auto& relator = dynamic_cast<const evc_Relator&>(*rel1);
    // A plain relator is called once per element, while an array relator further down gets the
    // whole collection in one call.
    for (int32 i = 0; i < n; ++i) simArrA[i] = relator.sim(cueA, element(i));
  } else if (rel1 != nullptr && rel1->is(evc_ARR_RELATOR_ID) &&
             dynamic_cast<const evc_ArrRelator*>(rel1)) {
    dynamic_cast<const evc_ArrRelator&>(*rel1).sim(cueA, cueArrA, simArrA);
    // The steps below index the array up to n, so an array relator that changed its length must be
    // stopped here.
    if (simArrA.size() != n) {
      throw ert_Error("%s:\nrel1RefE gave %i similarities for %i cues", kTwinArrRelSig,
                      simArrA.size(), n);
    }
  } else {
    throw ert_Error("%s:\n: rel1RefE must either be evc_Relator or evc_ArrRelator", kTwinArrRelSig);
  }
  const auto* normer1 =
      twinHeld<vfs_SimNormer, vfs_SIM_NORMER_ID>(simNormer1E, kTwinArrRelSig, "simNormer1RefE");
  // This runs before the band mapping, so the band's bounds and thresholds apply to normalized
  // similarities whenever a normer is set.
  if (normer1 != nullptr) normer1->normalize(simArrA);
  const ebs_Object* rel2 = rel2E.get();
  const auto* relator2 = rel2 != nullptr && rel2->is(evc_RELATOR_ID)
                             ? dynamic_cast<const evc_Relator*>(rel2)
                             : nullptr;
  // The second relator is mandatory, even when the collection is empty or no element falls into
  // the middle band.
  if (relator2 == nullptr) throw ert_Error("%s:\n: rel2RefE must be evc_Relator", kTwinArrRelSig);
  for (int32 i = 0; i < n; ++i) {
    // The old value is passed to map() by value before its slot is overwritten, so working in
    // place is sound.
    simArrA[i] = bandE.map(simArrA[i], [&](float& tA) {
      const float t = relator2->sim(cueA, element(i));
      // Written as a negated test so that NaN is rejected together with negative values. The -1
      // that vfh_TwinCue2Relator returns for a missing second cue therefore leads to interpolation
      // on the first similarity alone.
      if (!(t >= 0.0f)) return false;
      tA = t;
      return true;
    });
  }
  const auto* normer2 =
      twinHeld<vfs_SimNormer, vfs_SIM_NORMER_ID>(simNormer2E, kTwinArrRelSig, "simNormer2RefE");
  if (normer2 != nullptr) normer2->normalize(simArrA);
  return simArrA;
}

esm_OutStream& vfh_TwinArrRelator::writeData(esm_OutStream& outA) const {
  // The base class part precedes this class's version header, and readData relies on that order.
  evc_ArrRelator::writeData(outA);
  ebs_version(outA, pid(), 100, true);
  twinPut(outA, "rel 1 ref", 18, rel1E);
  twinPut(outA, "sim normer 1 ref", 18, simNormer1E);
  twinPut(outA, "rel 2 ref", 18, rel2E);
  twinPut(outA, "sim normer 2 ref", 18, simNormer2E);
  bandE.write(outA, 18, 18);
  return outA;
}

esm_InStream& vfh_TwinArrRelator::readData(esm_InStream& inA) {
  evc_ArrRelator::readData(inA);
  ebs_version(inA, pid(), 100, true);
  vfh_TwinArrRelator r;
  esm_readField(inA, "rel 1 ref", r.rel1E);
  esm_readField(inA, "sim normer 1 ref", r.simNormer1E);
  esm_readField(inA, "rel 2 ref", r.rel2E);
  esm_readField(inA, "sim normer 2 ref", r.simNormer2E);
  r.bandE.read(inA);
  rel1E.swap(r.rel1E);
  simNormer1E.swap(r.simNormer1E);
  rel2E.swap(r.rel2E);
  simNormer2E.swap(r.simNormer2E);
  bandE = r.bandE;
  return inA;
}

// ---- vfh_TwinCue1Relator, vfh_TwinCue2Relator

namespace {

// Their common stored form: version 1.00 and "relator = ".
esm_OutStream& twinWriteRelator(esm_OutStream& outA, const ebs_ClassId& pidA,
                                const ebs_ObjectRef& relatorA) {
  // The caller's class id goes into the version header, so the two relator classes share this
  // layout but remain distinguishable by that id.
  ebs_version(outA, pidA, 100, true);
  esm_writeAligned(outA, "relator = ", relatorA);
  return outA;
}

esm_InStream& twinReadRelator(esm_InStream& inA, const ebs_ClassId& pidA,
                              ebs_ObjectRef& relatorA) {
  ebs_version(inA, pidA, 100, true);
  // Reading into a local first keeps the relator already held if the field cannot be read.
  ebs_ObjectRef r;
  esm_readField(inA, "relator", r);
  relatorA.swap(r);
  return inA;
}

}  // namespace

vfh_TwinCue1Relator& vfh_TwinCue1Relator::operator=(const vfh_TwinCue1Relator& relatorA) {
  if (this != &relatorA) relatorE = relatorA.relatorE;
  return *this;
}

float vfh_TwinCue1Relator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const vfh_TwinCue& a = twinOf(cue1A, kTwinCue1RelSig, "cue1A");
  const vfh_TwinCue& b = twinOf(cue2A, kTwinCue1RelSig, "cue2A");
  const evc_Cue* a1 = a.cue1(kTwinCue1RelSig);
  const evc_Cue* b1 = b.cue1(kTwinCue1RelSig);
  if (a1 == nullptr || b1 == nullptr) {
    throw ert_Error("%s:\ncue1 of either vfh_TwinCue is empty", kTwinCue1RelSig);
  }
  const auto* relator = twinHeld<evc_Relator, evc_RELATOR_ID>(relatorE, kTwinCue1RelSig, "relatorRefE");
  // The cues were checked before the relator was resolved, so a missing first cue is reported
  // ahead of a wrongly typed relator.
  return relator != nullptr ? relator->sim(*a1, *b1) : a1->sim(*b1);
}

esm_OutStream& vfh_TwinCue1Relator::writeData(esm_OutStream& outA) const {
  return twinWriteRelator(outA, pid(), relatorE);
}

esm_InStream& vfh_TwinCue1Relator::readData(esm_InStream& inA) {
  return twinReadRelator(inA, pid(), relatorE);
}

vfh_TwinCue2Relator& vfh_TwinCue2Relator::operator=(const vfh_TwinCue2Relator& relatorA) {
  if (this != &relatorA) relatorE = relatorA.relatorE;
  return *this;
}

float vfh_TwinCue2Relator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const vfh_TwinCue& a = twinOf(cue1A, kTwinCue2RelSig, "cue1A");
  const vfh_TwinCue& b = twinOf(cue2A, kTwinCue2RelSig, "cue2A");
  const evc_Cue* a2 = a.cue2(kTwinCue2RelSig);
  const evc_Cue* b2 = b.cue2(kTwinCue2RelSig);
  // A missing second cue is an ordinary outcome here, not an error. -1 marks it, and the relator
  // is not even looked up in that case.
  if (a2 == nullptr || b2 == nullptr) return -1.0f;
  const auto* relator = twinHeld<evc_Relator, evc_RELATOR_ID>(relatorE, kTwinCue2RelSig, "relatorRefE");
  return relator != nullptr ? relator->sim(*a2, *b2) : a2->sim(*b2);
}

esm_OutStream& vfh_TwinCue2Relator::writeData(esm_OutStream& outA) const {
  return twinWriteRelator(outA, pid(), relatorE);
}

esm_InStream& vfh_TwinCue2Relator::readData(esm_InStream& inA) {
  return twinReadRelator(inA, pid(), relatorE);
}

// ---- vfh_TwinConverter

vfh_TwinConverter& vfh_TwinConverter::operator=(const vfh_TwinConverter& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  cnv1E = cnvA.cnv1E;
  cnv2E = cnvA.cnv2E;
  return *this;
}

namespace {

const epi_Module& twinConverterIn(const ebs_ObjectRef& refA, const char* fieldA) {
  // Testing for empty first matters: twinHeld returns null only for an empty reference and throws
  // for a wrong type, so the dereference below has an object.
  if (refA.empty()) throw ert_Error("%s:\n%s is empty", kTwinCnvSig, fieldA);
  return *twinHeld<epi_Module, epi_MODULE_ID>(refA, kTwinCnvSig, fieldA);
}

// The object under epi_MAIN_VISUAL_CUE (an id cue's wrapped one); null
// when there is none.
const ebs_ObjectRef* twinMainCue(epi_CommonDCR& dcrA) {
  // The returned pointer leads to a reference held elsewhere, in the carrier or in the id cue
  // stored there. It has to be used before another module writes to the carrier, and inProcess
  // copies from it at once.
  if (!dcrA.contains(epi_MAIN_VISUAL_CUE)) return nullptr;
  const ebs_ObjectRef& ref = dcrA.set(epi_MAIN_VISUAL_CUE);
  if (ref.empty()) return nullptr;
  if (const auto* id = dynamic_cast<const evc_IdCue*>(ref.get())) return &id->cueCollectionRefE;
  return &ref;
}

}  // namespace

void vfh_TwinConverter::inProcess() const {
  const epi_Module& c1 = twinConverterIn(cnv1E, "cnv1RefE");
  const epi_Module& c2 = twinConverterIn(cnv2E, "cnv2RefE");
  evc_IdCue idCue;
  // The image id is taken before either converter runs, so nothing they do to the carrier can
  // alter the id stored with the twin.
  idCue.idE = dcrE.imageID();
  // The twin is created inside idCue and twin is a reference to it, so filling twin below also
  // fills what is stored at the end.
  auto& twin = static_cast<vfh_TwinCue&>(idCue.create(ebs_classOf<vfh_TWIN_CUE_ID>()));
  c1.in(dcrE);
  c1 >> dcrE;
  const ebs_ObjectRef* first = twinMainCue(dcrE);
  if (first == nullptr) return;
  // The first cue must be taken over before converter 2 runs, because that converter delivers its
  // cue in the same carrier entry.
  twin.cue1E = *first;
  c2.in(dcrE);
  c2 >> dcrE;
  // A missing second cue is accepted, and the twin is then stored with its first cue alone.
  if (const ebs_ObjectRef* second = twinMainCue(dcrE)) twin.cue2E = *second;
  // This replaces whatever the converters left in the entry, so later modules find the id cue with
  // the twin there.
  dcrE.set(epi_MAIN_VISUAL_CUE, idCue);
}

esm_OutStream& vfh_TwinConverter::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "cnv 1 ref = ", cnv1E);
  esm_writeAligned(outA, "cnv 2 ref = ", cnv2E);
  return outA;
}

esm_InStream& vfh_TwinConverter::readData(esm_InStream& inA) {
  // Reading goes into a copy that starts with this module's present state, and the copy is
  // assigned back only once the header and both converters have been read.
  vfh_TwinConverter c(*this);
  c.readModuleHeader(inA);
  ebs_version(inA, pid(), 100, true);
  esm_readField(inA, "cnv 1 ref", c.cnv1E);
  esm_readField(inA, "cnv 2 ref", c.cnv2E);
  *this = c;
  return inA;
}
