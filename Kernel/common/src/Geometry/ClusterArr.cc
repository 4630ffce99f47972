/*
 * Compares, copies and streams arrays of clusters, with one template body serving both 2D and 3D.
 * The writer emits version, count and clusters, and the reader takes them back in that same order,
 * so a change to one needs the matching change to the other. Because the bodies live here and not
 * in the header, the instantiations at the end supply the code that other units link to.
 */
#include "Kernel/common/src/Geometry/ClusterArr.h"

#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/VecList.h"

namespace {

// Written ahead of the data and compared with the stored version on reading.
const int32 kClusterArrVersionG = 100;

}  // namespace

template <class C, class Self, uint32 IdA>
bool ege_ClusterArrT<C, Self, IdA>::operator==(const ebs_Object& objectA) const {
  const Self* other = this->template as<Self>(objectA, IdA);
  // An object that does not convert to Self compares unequal instead of raising an error.
  if (other == nullptr || other->sizeE != sizeE) return false;
  for (int32 i = 0; i < sizeE; ++i) {
    if (!(arrPtrE[i] == other->arrPtrE[i])) return false;
  }
  return true;
}

template <class C, class Self, uint32 IdA>
void ege_ClusterArrT<C, Self, IdA>::assignFrom(const ege_ClusterArrT& arrA) {
  if (this == &arrA) return;
  size(arrA.sizeE);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = arrA.arrPtrE[i];
}

template <class C, class Self, uint32 IdA>
esm_OutStream& ege_ClusterArrT<C, Self, IdA>::writeData(
    esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write(this->pid().nameE);
    outA.write(" version = ");
  }
  ebs_Version(kClusterArrVersionG).write(outA);
  if (outA.text()) {
    esm_endl(outA);
    outA.write("size = ");
  }
  outA.write(sizeE);
  if (outA.text()) outA.write(" ( ");
  for (int32 i = 0; i < sizeE; ++i) {
    // Binary streams get neither separators nor brackets, so there the count alone tells where the
    // clusters end.
    if (outA.text() && i > 0) outA.write(", ");
    arrPtrE[i].write(outA);
  }
  if (outA.text()) outA.write(" )");
  return outA;
}

template <class C, class Self, uint32 IdA>
esm_InStream& ege_ClusterArrT<C, Self, IdA>::readData(esm_InStream& inA) {
  const ebs_ClassId& cid = ebs_classOf<IdA>();
  if (inA.text()) {
    inA.check(cid.nameE);
    inA.check("version =");
  }
  ebs_Version stored;
  stored.read(inA);
  ebs_Version(kClusterArrVersionG).checkNewer(stored, cid);
  int32 count = 0;
  esm_readField(inA, "size", count);
  if (count < 0) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): negative "
                   "cluster count %i",
                   cid.nameE, count);
  }
  std::vector<C> clusters =
      ets_readVecList<C>(inA, cid, count, "(", ",", "cluster", ")");
  // Reached only once the whole list has been parsed, so a throw above leaves the old clusters in
  // place.
  size(count);
  for (int32 i = 0; i < count; ++i) arrPtrE[i] = clusters[i];
  return inA;
}

template class ege_ClusterArrT<ege_Cluster2D, ege_Cluster2DArr,
                               ege_CLUSTER2D_ARR_ID>;
template class ege_ClusterArrT<ege_Cluster3D, ege_Cluster3DArr,
                               ege_CLUSTER3D_ARR_ID>;
