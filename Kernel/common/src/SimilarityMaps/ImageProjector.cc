/*
 * Turns an image with a landmark graph into a feature vector. The landmarks are fitted to a
 * reference graph, the image is warped into a frame of fixed size, and the normalized pixels go
 * through the vector map that the projector holds. Size, reference graph and map must therefore be
 * set or read before projecting. Writing and reading share one field order, with older layouts
 * accepted on reading.
 */
#include "Kernel/common/src/SimilarityMaps/ImageProjector.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/SimilarityMaps/Functions.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

namespace {

// The version written. Reading branches on it: below 101 an alt stands first in place of the
// vector map, and from 102 on the landmark flag follows.
const int32 kIpjVersion = 102;

const char kIpjAlt[] = "alt =";
const char kIpjWidth[] = "width =  ";
const char kIpjHeight[] = "height = ";
const char kIpjGraph[] = "graph =  ";
const char kIpjVectorMap[] = "vector map = ";
const char kIpjNormalize[] = "normalize landmarks = ";

const char kIpjProjectSig[] =
    "void vfs_ImageProjector::project( const eim_ByteImage& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";

}  // namespace

// Call this before a fit, so that too few shared nodes end in an error that names the caller
// through signatureA.
void vfs_requireCommonNodes(const egp_SpatialGraph& refA,
                            const egp_SpatialGraph& graphA,
                            const char* signatureA) {
  ebs_IntArr refIndex, graphIndex;
  egp_commonNodes(refA, graphA, refIndex, graphIndex);
  if (refIndex.size() < 2) {
    throw ert_Error(
        "%s:\nthe reference graph shares %i node id(s) with the landmark "
        "graph; the fit needs at least 2",
        signatureA, refIndex.size());
  }
}

vfs_ImageProjector& vfs_ImageProjector::operator=(
    const vfs_ImageProjector& projectorA) {
  if (this == &projectorA) return *this;
  widthE = projectorA.widthE;
  heightE = projectorA.heightE;
  graphE = projectorA.graphE;
  vectorMapRefE = projectorA.vectorMapRefE;
  normalizeLandmarksE = projectorA.normalizeLandmarksE;
  return *this;
}

void vfs_ImageProjector::project(const eim_ByteImage& imageA,
                                 const egp_SpatialGraph& graphA,
                                 ets_FloatVec& vecA) const {
  const ebs_Object* held = vectorMapRefE.get();
  // The reference can hold an object of any class, so its class is tested before the cast and
  // named in the error.
  if (held == nullptr || !held->is(ets_VECTOR_MAP_ID)) {
    throw ert_Error("%s:\nno vector map (the reference holds %s)", kIpjProjectSig,
                    held == nullptr ? "nothing" : held->pid().nameE);
  }
  const ets_VectorMap& vectorMap = dynamic_cast<const ets_VectorMap&>(*held);
  // The product is formed in int64, as vfs_convert later multiplies the same sizes in int32: 50000
  // x 50000 is 2500000000 and would overflow there.
  if (widthE < 1 || heightE < 1 ||
      static_cast<int64>(widthE) * heightE > 0x7fffffff) {
    throw ert_Error("%s:\nno frame of %i x %i pixels", kIpjProjectSig, widthE,
                    heightE);
  }
  vfs_requireCommonNodes(graphE, graphA, kIpjProjectSig);
  eim_ByteImage frame;
  // The two branches pass the graphs in opposite order, to suit warpInverse here and warp below;
  // swapping one means swapping the other.
  if (normalizeLandmarksE) {
    ege_RBFMap2D map;
    egp_rbfMap2D(graphE, graphA, map, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    frame.warpInverse(imageA, map, widthE, heightE);
  } else {
    const ets_Float2DAlt alt = egp_float2DAlt(graphA, graphE, ets_RIGID_MIRROR);
    frame.warp(imageA, alt, widthE, heightE);
  }
  // The result is built in a local, so vecA keeps its old content if the map throws.
  ets_FloatVec mapped;
  vectorMap.map(vfs_convert(frame), mapped);
  vecA = mapped;
}

// Replaces the held map by a purely linear one: the matrix with a zero vector as long as the
// matrix is high.
void vfs_ImageProjector::mat(const ets_FloatMat& matA) {
  ets_FloatVec zero;
  zero.size(matA.height(), false);
  zero.init(0.0f);
  vectorMapRefE = ets_FloatAlt(zero, matA);
}

esm_OutStream& vfs_ImageProjector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kIpjVersion, true);
  epi_cnv::put(outA, kIpjWidth, widthE);
  epi_cnv::put(outA, kIpjHeight, heightE);
  epi_cnv::put(outA, kIpjGraph, graphE);
  epi_cnv::put(outA, kIpjVectorMap, vectorMapRefE);
  epi_cnv::put(outA, kIpjNormalize, normalizeLandmarksE);
  return outA;
}

esm_InStream& vfs_ImageProjector::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kIpjVersion, true);
  // Read into a copy, so that a failure leaves the projector as it was.
  vfs_ImageProjector read(*this);
  // In this layout the alt comes before the width, so it has to be read first; it then serves as
  // the vector map.
  if (version < 101) {
    ets_FloatAlt alt;
    epi_cnv::get(inA, kIpjAlt, alt);
    read.vectorMapRefE = alt;
  }
  epi_cnv::get(inA, kIpjWidth, read.widthE);
  epi_cnv::get(inA, kIpjHeight, read.heightE);
  epi_cnv::get(inA, kIpjGraph, read.graphE);
  if (version >= 101) epi_cnv::get(inA, kIpjVectorMap, read.vectorMapRefE);
  // A stream below 102 has no such field, so the flag keeps the value this projector had before.
  if (version >= 102) epi_cnv::get(inA, kIpjNormalize, read.normalizeLandmarksE);
  *this = read;
  return inA;
}
