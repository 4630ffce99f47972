/*
 * Computes a single float from a feature vector in three ways: a cascade of thresholded stages, a
 * lookup in a byte table addressed by two projections, and a kernel evaluated against a stored
 * vector. The fields are public and can be set to values that do not fit together, so each map
 * method checks what it needs when called and throws ert_Error. The write and read methods of a
 * class use the same labels in the same order after a version header, so they have to be changed
 * together.
 */
#include "Kernel/common/src/SimilarityMaps/ScalarMaps.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/SimilarityMaps/VectorMap.h"

namespace {

// The labels are shared by writing and reading. Their padding is part of the stored text.
const char kCscMapArr[] = "map arr = ";
const char kCscThrArr[] = "thr arr = ";
const char kCscMapSig[] = "float vfs_CascadeMap::map( const ets_FloatVec& vecA ) const";
const char kH2dVx[] = "vx =         ";
const char kH2dVy[] = "vy =         ";
const char kH2dTx[] = "tx =         ";
const char kH2dTy[] = "ty =         ";
const char kH2dConfImage[] = "conf image = ";
const char kH2dMapSig[] =
    "float vfs_Hist2DScalarMap::map( const ets_FloatVec& vecA ) const";
const char kKsmKernel[] = "kernel = ";
const char kKsmVec[] = "vec =    ";

// ((p - t) + 1) / 2 clamped to [0, 1]; a value that is no number counts as 0.
float unitCoordinate(float pA, float tA) {
  // For example, p = 0.5 with t = 0 gives 0.75, and with t = 0.5 it gives 0.5.
  float x = ((pA - tA) + 1.0f) * 0.5f;
  x = x > 1.0f ? 1.0f : x;
  // A NaN fails both comparisons and ends up as 0 here, so the cell index computed from the result
  // stays inside the table.
  return x >= 0.0f ? x : 0.0f;
}

}  // namespace

vfs_CascadeMap& vfs_CascadeMap::operator=(const vfs_CascadeMap& mapA) {
  if (this == &mapA) return *this;
  mapArrE = mapA.mapArrE;
  thrArrE = mapA.thrArrE;
  return *this;
}

void vfs_CascadeMap::add(const ets_ScalarMap& mapA, float thrA) {
  // Stage and threshold are appended together, which keeps the two arrays the same length.
  mapArrE.add(mapA);
  thrArrE.add(thrA);
}

float vfs_CascadeMap::map(const ets_FloatVec& vecA) const {
  const int32 n = mapArrE.size();
  // Tested before the empty case, so thresholds without stages are refused and do not yield 1.
  if (thrArrE.size() != n) {
    throw ert_Error("%s:\n%i thresholds for %i stages", kCscMapSig,
                    thrArrE.size(), n);
  }
  if (n == 0) return 1.0f;
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    // A stage is checked for its type only when it is reached, so an unusable one behind a failing
    // stage has no effect.
    const float m =
        vfs_mapping::element<ets_ScalarMap, ets_SCALAR_MAP_ID>(mapArrE, i, kCscMapSig)
            .map(vecA);
    const float b = (m - thrArrE[i]) * 0.5f;
    // The sum holds only the stages passed so far. With two stages, a first half-margin of 0.15
    // and a failing second give (0.15 - 2) / 2 = -0.925; a failing first stage gives exactly -1.
    if (b < 0.0f) return (sum - static_cast<float>(n)) / static_cast<float>(n);
    sum += b;
  }
  return sum / static_cast<float>(n);
}

esm_OutStream& vfs_CascadeMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kCscMapArr, mapArrE);
  epi_cnv::put(outA, kCscThrArr, thrArrE);
  return outA;
}

esm_InStream& vfs_CascadeMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Both arrays are read into locals and their lengths compared before the members are replaced.
  ebs_ObjectArr stages;
  vfs_mapping::readArr<ets_SCALAR_MAP_ID>(inA, kCscMapArr, stages);
  ebs_FloatArr thresholds;
  epi_cnv::get(inA, kCscThrArr, thresholds);
  if (thresholds.size() != stages.size()) {
    inA.parseError("%i thresholds for %i stages", thresholds.size(), stages.size());
  }
  mapArrE.reference(stages);
  thrArrE = thresholds;
  return inA;
}

vfs_Hist2DScalarMap& vfs_Hist2DScalarMap::operator=(const vfs_Hist2DScalarMap& mapA) {
  if (this == &mapA) return *this;
  vxE = mapA.vxE;
  txE = mapA.txE;
  tyE = mapA.tyE;
  confImageE = mapA.confImageE;
  vyE = mapA.vyE;
  return *this;
}

float vfs_Hist2DScalarMap::map(const ets_FloatVec& vecA) const {
  const int32 w = confImageE.widthE;
  const int32 h = confImageE.heightE;
  // Must precede the index arithmetic, since a width or height of 0 would make the last index -1.
  if (w < 1 || h < 1) throw ert_Error("%s:\nthe confidence image is empty", kH2dMapSig);
  if (vxE.size() > vecA.size() || vyE.size() > vecA.size()) {
    throw ert_Error("%s:\ndirections of %i and %i elements for a vector of %i",
                    kH2dMapSig, vxE.size(), vyE.size(), vecA.size());
  }
  const float x = unitCoordinate(vxE * vecA, txE);
  const float y = unitCoordinate(vyE * vecA, tyE);
  // Scaling by w - 1 sends 0 to the first column and 1 to the last. With w = 3, x = 0.25 gives 0.5
  // and rounds to column 0, while 0.75 gives 1.5 and rounds to column 2.
  const long c = std::lrint(static_cast<float>(w - 1) * x);
  const long r = std::lrint(static_cast<float>(h - 1) * y);
  // Rows follow each other with w bytes each. The largest byte, 255, gives 0.99609375, so the
  // result stays below 1.
  return static_cast<float>(confImageE.pixels()[r * w + c]) * 0.00390625f;
}

esm_OutStream& vfs_Hist2DScalarMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kH2dVx, vxE);
  epi_cnv::put(outA, kH2dVy, vyE);
  epi_cnv::put(outA, kH2dTx, txE);
  epi_cnv::put(outA, kH2dTy, tyE);
  epi_cnv::put(outA, kH2dConfImage, confImageE);
  return outA;
}

esm_InStream& vfs_Hist2DScalarMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // The members are filled in the order writeData uses. Whether the directions fit a vector is
  // left to map, which knows its length.
  epi_cnv::get(inA, kH2dVx, vxE);
  epi_cnv::get(inA, kH2dVy, vyE);
  epi_cnv::get(inA, kH2dTx, txE);
  epi_cnv::get(inA, kH2dTy, tyE);
  epi_cnv::get(inA, kH2dConfImage, confImageE);
  return inA;
}

vfs_KernelScalarMap& vfs_KernelScalarMap::operator=(const vfs_KernelScalarMap& mapA) {
  if (this == &mapA) return *this;
  kernelE = mapA.kernelE;
  vecE = mapA.vecE;
  return *this;
}

float vfs_KernelScalarMap::map(const ets_FloatVec& vecA) const {
  const auto* kernel = vfs_mapping::held<ets_ScalarRelation>(kernelE, ets_SCALAR_RELATION_ID);
  if (kernel == nullptr) {
    throw ert_Error(
        "float vfs_KernelScalarMap::map( const ets_FloatVec& vecA ) const:\nno "
        "kernel (the reference holds %s)",
        kernelE.empty() ? "nothing" : kernelE.get()->pid().nameE);
  }
  // The input comes first and the stored vector second, which matters for a relation that is not
  // symmetric.
  return kernel->relation(vecA, vecE);
}

esm_OutStream& vfs_KernelScalarMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kKsmKernel, kernelE);
  epi_cnv::put(outA, kKsmVec, vecE);
  return outA;
}

esm_InStream& vfs_KernelScalarMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vfs_mapping::readRef<ets_SCALAR_RELATION_ID>(inA, kKsmKernel, kernelE);
  epi_cnv::get(inA, kKsmVec, vecE);
  return inA;
}
