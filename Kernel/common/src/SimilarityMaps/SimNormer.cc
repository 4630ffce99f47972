/*
 * Rescales a list of similarity values in place, so that a value's result generally depends on the
 * others in the list. Some normers shift by a mean, others multiply by one common factor, and two
 * are composites that run other normers in sequence or only on the values inside a window. Length
 * and order of the list are kept, which the window normer relies on to put results back. Stored
 * forms start with a version header, followed by the fields if the class has them.
 */
#include "Kernel/common/src/SimilarityMaps/SimNormer.h"

#include <cmath>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/SimilarityMaps/VectorMap.h"

namespace {

const char kNormFactor[] = "factor = ";
const char kNormArr[] = "arr = ";
const char kNormMinSim[] = "min sim = ";
const char kNormMaxSim[] = "max sim = ";
const char kNormSimNormer[] = "sim normer = ";

// ((1 - m) + s) / 2 for every value.
void centre(ebs_FloatArr& simsA, float mA) {
  for (int32 i = 0; i < simsA.size(); ++i) {
    // A value equal to m lands on 0.5. If m and the values lie in [0, 1], the results do too.
    simsA[i] = ((1.0f - mA) + simsA[i]) * 0.5f;
  }
}

void scale(ebs_FloatArr& simsA, float fA) {
  for (int32 i = 0; i < simsA.size(); ++i) simsA[i] *= fA;
}

// The header-only forms.
esm_OutStream& writeBare(esm_OutStream& outA, const ebs_ClassId& cidA) {
  // The class id is passed in because these helpers serve several classes and write nothing but
  // the header.
  ebs_version(outA, cidA, 100, true);
  return outA;
}
esm_InStream& readBare(esm_InStream& inA, const ebs_ClassId& cidA) {
  ebs_version(inA, cidA, 100, true);
  return inA;
}

}  // namespace

void vfs_AvgSimNormer::normalize(ebs_FloatArr& simsA) const {
  // The mean is taken before centre changes the first value. For an empty array it is still
  // computed, but nothing is changed.
  centre(simsA, static_cast<float>(simsA.mean()));
}

esm_OutStream& vfs_AvgSimNormer::writeData(esm_OutStream& outA) const {
  return writeBare(outA, pid());
}
esm_InStream& vfs_AvgSimNormer::readData(esm_InStream& inA) {
  return readBare(inA, pid());
}
esm_OutStream& vfs_DummySimNormer::writeData(esm_OutStream& outA) const {
  return writeBare(outA, pid());
}
esm_InStream& vfs_DummySimNormer::readData(esm_InStream& inA) {
  return readBare(inA, pid());
}

void vfs_MaxQSimNormer::normalize(ebs_FloatArr& simsA) const {
  // The division truncates: 8 values give k = 2, 7 give k = 1, and fewer than 4 leave the array
  // unchanged.
  const int32 k = simsA.size() / 4;
  if (k < 1) return;
  // Sorts indices and not the values, so the results keep their places. For {0.2, 0.9, 0.4, 0.6},
  // k is 1 and the reference mean 0.9, giving {0.15, 0.5, 0.25, 0.35}.
  const ebs_IntArr order = simsA.indexArrSorted(ebs_DESCEND);
  float sum = 0.0f;
  for (int32 i = 0; i < k; ++i) sum += simsA[order[i]];
  centre(simsA, sum / static_cast<float>(k));
}

esm_OutStream& vfs_MaxQSimNormer::writeData(esm_OutStream& outA) const {
  return writeBare(outA, pid());
}
esm_InStream& vfs_MaxQSimNormer::readData(esm_InStream& inA) {
  return readBare(inA, pid());
}

template <class Self, uint32 IdA>
esm_OutStream& vfs_FactorSimNormer<Self, IdA>::writeData(esm_OutStream& outA) const {
  ebs_version(outA, this->pid(), 100, true);
  epi_cnv::put(outA, kNormFactor, factorE);
  return outA;
}

template <class Self, uint32 IdA>
esm_InStream& vfs_FactorSimNormer<Self, IdA>::readData(esm_InStream& inA) {
  ebs_version(inA, this->pid(), 100, true);
  epi_cnv::get(inA, kNormFactor, factorE);
  return inA;
}

// The template's method bodies are visible only in this source file, so a further class built on
// the template needs its own line here or its methods will not link.
template class vfs_FactorSimNormer<vfs_L1SimNormer, vfs_L1_SIM_NORMER_ID>;
template class vfs_FactorSimNormer<vfs_L2SimNormer, vfs_L2_SIM_NORMER_ID>;
template class vfs_FactorSimNormer<vfs_StdDevSimNormer, vfs_STD_DEV_SIM_NORMER_ID>;

void vfs_L1SimNormer::normalize(ebs_FloatArr& simsA) const {
  float a = 0.0f;
  for (int32 i = 0; i < simsA.size(); ++i) a += std::fabs(simsA[i]);
  // Afterwards the mean absolute value equals factorE: {1, -3} with factor 1 has a = 4 and becomes
  // {0.5, -1.5}. An empty or all-zero array is left alone, which avoids dividing by zero.
  if (a > 0.0f) scale(simsA, (static_cast<float>(simsA.size()) * factorE) / a);
}

void vfs_L2SimNormer::normalize(ebs_FloatArr& simsA) const {
  float q = 0.0f;
  for (int32 i = 0; i < simsA.size(); ++i) q += simsA[i] * simsA[i];
  if (q > 0.0f) {
    // Makes the root mean square equal to factorE. {3, 4} with factor 1 has q = 25 and is scaled
    // by sqrt(2 / 25), about 0.283, so the squares then sum to 2.
    scale(simsA, std::sqrt(static_cast<float>(simsA.size()) / q) * factorE);
  }
}

void vfs_StdDevSimNormer::normalize(ebs_FloatArr& simsA) const {
  const int32 n = simsA.size();
  if (n < 1) return;
  float sum = 0.0f, sumSq = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    sum += simsA[i];
    sumSq += simsA[i] * simsA[i];
  }
  const float mu = sum / static_cast<float>(n);
  // Mean of squares minus square of the mean, divided by n and not n - 1. {1, 3} gives 5 - 4 = 1.
  const float variance = sumSq / static_cast<float>(n) - mu * mu;
  // Rounding can push the variance of nearly equal values slightly below zero, where the square
  // root would be NaN. Such input counts as having no spread and is scaled by 1.
  const float sd = variance > 0.0f ? std::sqrt(variance) : 0.0f;
  // Only the spread is set to factorE; the mean is not removed but scaled along with the values.
  scale(simsA, sd > 0.0f ? factorE / sd : 1.0f);
}

vfs_SimNormerArr& vfs_SimNormerArr::operator=(const vfs_SimNormerArr& normerA) {
  if (this != &normerA) arrE = normerA.arrE;
  return *this;
}

void vfs_SimNormerArr::normalize(ebs_FloatArr& simsA) const {
  // Each normer works on the output of the one before, so their order matters. With no normers the
  // values stay as they are.
  for (int32 i = 0; i < arrE.size(); ++i) {
    vfs_mapping::element<vfs_SimNormer, vfs_SIM_NORMER_ID>(
        arrE, i, "void vfs_SimNormerArr::normalize( ebs_FloatArr& simArrA ) const")
        .normalize(simsA);
  }
}

esm_OutStream& vfs_SimNormerArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kNormArr, arrE);
  return outA;
}

esm_InStream& vfs_SimNormerArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vfs_mapping::readArr<vfs_SIM_NORMER_ID>(inA, kNormArr, arrE);
  return inA;
}

vfs_WindowSimNormer& vfs_WindowSimNormer::operator=(
    const vfs_WindowSimNormer& normerA) {
  if (this == &normerA) return *this;
  minSimE = normerA.minSimE;
  maxSimE = normerA.maxSimE;
  simNormerE = normerA.simNormerE;
  return *this;
}

void vfs_WindowSimNormer::rawInit() {
  minSimE = 0.0f;
  maxSimE = 1.0f;
}

void vfs_WindowSimNormer::normalize(ebs_FloatArr& simsA) const {
  // An empty reference means no change, whereas a held object that is not a normer is an error.
  if (simNormerE.empty()) return;
  const auto* inner = vfs_mapping::held<vfs_SimNormer>(simNormerE, vfs_SIM_NORMER_ID);
  if (inner == nullptr) {
    throw ert_Error(
        "void vfs_WindowSimNormer::normalize( ebs_FloatArr& simArrA ) const:\n"
        "the sim normer is a '%s', not a normer",
        simNormerE.get()->pid().nameE);
  }
  const float w = maxSimE - minSimE;
  // If maxSimE is not above minSimE, no value can pass the window test below, so this quotient is
  // never used.
  const float r = 1.0f / w;
  ebs_FloatArr window;
  ebs_IntArr positions;
  for (int32 i = 0; i < simsA.size(); ++i) {
    const float s = simsA[i];
    // The window is half open: a value equal to maxSimE stays untouched, as does a NaN, which
    // fails both comparisons.
    if (minSimE <= s && s < maxSimE) {
      window.add((s - minSimE) * r);
      positions.add(i);
    }
  }
  if (window.size() == 0) return;
  // The inner normer sees only the window, stretched to [0, 1), so values outside do not affect
  // its statistics.
  inner->normalize(window);
  for (int32 k = 0; k < positions.size(); ++k) {
    // Undoes the stretch without clamping. For the window 0.5 to 1 with vfs_AvgSimNormer inside,
    // {0.2, 0.6, 0.8} puts 0.2 and 0.6 into the window; these become 0.4 and 0.6, and the result
    // is {0.2, 0.7, 0.8}.
    simsA[positions[k]] = window[k] * w + minSimE;
  }
}

esm_OutStream& vfs_WindowSimNormer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kNormMinSim, minSimE);
  epi_cnv::put(outA, kNormMaxSim, maxSimE);
  epi_cnv::put(outA, kNormSimNormer, simNormerE);
  return outA;
}

esm_InStream& vfs_WindowSimNormer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  epi_cnv::get(inA, kNormMinSim, minSimE);
  epi_cnv::get(inA, kNormMaxSim, maxSimE);
  vfs_mapping::readRef<vfs_SIM_NORMER_ID>(inA, kNormSimNormer, simNormerE);
  return inA;
}
