#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_TESTING_TABLERELATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_TESTING_TABLERELATOR_H_

#include <cstdint>
#include <random>
#include <vector>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// A relator for the clustering tests: evc_IdCue templates compared by a
// symmetric table over their ids (0 until set), the calls counted, and
// image stamps by id when given.
class vfr_TableRelator : public evc_Relator {
 public:
  explicit vfr_TableRelator(int32 nA)
      : nE(nA), simsE(static_cast<size_t>(nA) * nA, 0.0f) {}

  void set(int32 iA, int32 jA, float simA) {
    simsE[size_t(iA) * nE + jA] = simA;
    simsE[size_t(jA) * nE + iA] = simA;
  }
  // Every pair of the ids listed gets simA.
  void group(const std::vector<int32>& idsA, float simA) {
    for (size_t a = 0; a < idsA.size(); ++a) {
      for (size_t b = a + 1; b < idsA.size(); ++b) set(idsA[a], idsA[b], simA);
    }
  }
  // Every pair the cube of a value drawn from [0, 1): about one pair in
  // ten above 0.75, so that links are sparse.
  void randomize(uint32 seedA) {
    std::mt19937 gen(seedA);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int32 i = 0; i < nE; ++i) {
      for (int32 j = i + 1; j < nE; ++j) {
        const float r = u(gen);
        set(i, j, r * r * r);
      }
    }
  }

  std::vector<uint32> stampsE;
  mutable int32 callsE = 0;

  using evc_Relator::sim;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override {
    ++callsE;
    return simsE[size_t(id(cue1A)) * nE + id(cue2A)];
  }
  using evc_Relator::imageStamp;
  uint32 imageStamp(const evc_Cue& cueA) const override {
    return stampsE.empty() ? 0 : stampsE[size_t(id(cueA))];
  }

 private:
  int32 id(const evc_Cue& cueA) const {
    const auto* cue = dynamic_cast<const evc_IdCue*>(&cueA);
    if (cue == nullptr || cue->idE < 0 || cue->idE >= nE) {
      throw ert_Error("vfr_TableRelator: no id cue of the table");
    }
    return cue->idE;
  }

  int32 nE;
  std::vector<float> simsE;
};

// Id cues 0 .. nA - 1.
inline ebs_ObjectArr vfr_idCues(int32 nA) {
  ebs_ObjectArr cues;
  for (int32 i = 0; i < nA; ++i) {
    evc_IdCue cue;
    cue.idE = i;
    cues.add(cue);
  }
  return cues;
}

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_TESTING_TABLERELATOR_H_
