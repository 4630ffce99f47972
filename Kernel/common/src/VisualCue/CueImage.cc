/*
 * Reads an image's cues at given points and either copies them into a cue array or compares them
 * with given cues. All of this rests on cue(xA, yA), which the derived image supplies and whose
 * result lasts only until the next call, so each cue is copied or compared before another is read.
 * The array comparisons share compareAll(), which checks the counts, sizes the outputs and hands
 * point i and cue i to the one-point sim() or disp() in the chosen order.
 */
#include "Kernel/common/src/VisualCue/CueImage.h"

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/VisualCue/CueArr.h"

bool evc_CueImage::cue(const ebs_ClassId& classIdA) const {
  return classIdA.is(evc_CUE_ID);
}

const ebs_ClassId& evc_CueImage::cueCollectionPid() const {
  return ebs_classOf<evc_CUE_ARR_ID>();
}

evc_CueCollection& evc_CueImage::extractCues(const ege_Cluster2D& pointsA,
                                             evc_CueCollection& outA) const {
  evc_CueArr* out =
      outA.is(evc_CUE_ARR_ID) ? dynamic_cast<evc_CueArr*>(&outA) : nullptr;
  // Checked before anything is resized, so a refused collection keeps its contents.
  if (out == nullptr) {
    throw ert_Error(
        "virtual evc_CueCollection& extractCues( const ege_Cluster2D& "
        "clusterA, evc_CueCollection& outCueCollectionA ) const: cannot store "
        "extracted cues into '%s'",
        outA.pid().nameE);
  }
  const int32 n = pointsA.size();
  out->arrE.size(n);
  // Without a point there is no cue to take a class from: outA is left empty and the image is not
  // read.
  if (n == 0) return outA;
  // The first cue sets the class of the elements. It is copied before the loop starts, since the
  // next cue() call ends its validity.
  const evc_Cue& first = cue(pointsA.arrPtrE[0].xE, pointsA.arrPtrE[0].yE);
  out->init(first.pid());
  dynamic_cast<evc_Cue&>(out->arrE.object(0)) = first;
  for (int32 i = 1; i < n; ++i) {
    dynamic_cast<evc_Cue&>(out->arrE.object(i)) =
        cue(pointsA.arrPtrE[i].xE, pointsA.arrPtrE[i].yE);
  }
  return outA;
}

// A derived image that names another class in cueCollectionPid() must also override the
// two-argument form, which takes cue arrays only.
evc_CueCollectionPtr evc_CueImage::extractCues(const ege_Cluster2D& pointsA) const {
  evc_CueCollectionPtr collection;
  collection.create(cueCollectionPid());
  extractCues(pointsA, *collection);
  return collection;
}

// cueA must not come from an earlier cue() call on this image, because the read made here ends
// that reference's validity.
float evc_CueImage::sim(float xA, float yA, const evc_Cue& cueA) const {
  return cue(xA, yA).sim(cueA);
}

float evc_CueImage::sim(const evc_Cue& cueA, float xA, float yA) const {
  return cueA.sim(cue(xA, yA));
}

float evc_CueImage::disp(float xA, float yA, const evc_Cue& cueA,
                         ets_Float2DVec& vecA) const {
  return cue(xA, yA).disp(cueA, vecA);
}

float evc_CueImage::disp(const evc_Cue& cueA, float xA, float yA,
                         ets_Float2DVec& vecA) const {
  return cueA.disp(cue(xA, yA), vecA);
}

template <class Compare>
void evc_CueImage::compareAll(const ege_Cluster2D& pointsA,
                              const evc_CueCollection& cuesA,
                              ebs_FloatArr& simsA, ets_Float2DVecArr* dispsA,
                              Compare compareA) const {
  const int32 n = pointsA.size();
  // Surplus cues are ignored: 3 points with 5 cues use cues 0 to 2, while 3 points with 2 cues
  // throw.
  if (cuesA.size() < n) {
    throw ert_RangeError(
        "void evc_CueImage::simArr/dispArr:\n%i points but only %i cues", n,
        cuesA.size());
  }
  simsA.size(n, false);
  if (dispsA != nullptr) dispsA->size(n, false);
  // Stands in for the displacement when none is wanted; the simArr() callbacks ignore it.
  ets_Float2DVec work;
  for (int32 i = 0; i < n; ++i) {
    const ets_Float2DVec& p = pointsA.arrPtrE[i];
    simsA.arrPtrE[i] = compareA(p.xE, p.yE, cuesA.cue(i),
                                dispsA != nullptr ? (*dispsA)[i] : work);
  }
}

void evc_CueImage::simArr(const ege_Cluster2D& pointsA,
                          const evc_CueCollection& cuesA,
                          ebs_FloatArr& outA) const {
  // The callback goes through the virtual one-point sim(), so a derived class that overrides that
  // form changes the array form too.
  compareAll(pointsA, cuesA, outA, nullptr,
             [this](float x, float y, const evc_Cue& c, ets_Float2DVec&) {
               return sim(x, y, c);
             });
}

void evc_CueImage::simArr(const evc_CueCollection& cuesA,
                          const ege_Cluster2D& pointsA,
                          ebs_FloatArr& outA) const {
  compareAll(pointsA, cuesA, outA, nullptr,
             [this](float x, float y, const evc_Cue& c, ets_Float2DVec&) {
               return sim(c, x, y);
             });
}

void evc_CueImage::dispArr(const ege_Cluster2D& pointsA,
                           const evc_CueCollection& cuesA, ebs_FloatArr& simsA,
                           ets_Float2DVecArr& dispsA) const {
  compareAll(pointsA, cuesA, simsA, &dispsA,
             [this](float x, float y, const evc_Cue& c, ets_Float2DVec& d) {
               return disp(x, y, c, d);
             });
}

void evc_CueImage::dispArr(const evc_CueCollection& cuesA,
                           const ege_Cluster2D& pointsA, ebs_FloatArr& simsA,
                           ets_Float2DVecArr& dispsA) const {
  compareAll(pointsA, cuesA, simsA, &dispsA,
             [this](float x, float y, const evc_Cue& c, ets_Float2DVec& d) {
               return disp(c, x, y, d);
             });
}
