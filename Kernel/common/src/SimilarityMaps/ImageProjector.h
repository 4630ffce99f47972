#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_IMAGEPROJECTOR_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_IMAGEPROJECTOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/Vec.h"

// Turns a face image and its landmarks into a feature vector: the face is
// brought into a widthE x heightE frame laid out by the reference graph
// graphE (in frame pixels), the frame's pixels become a zero-mean unit
// vector (vfs_convert) and the vector map of vectorMapRefE maps it.
// With normalizeLandmarksE every landmark lands on its reference node (a
// linear radial-basis map over a rigid-with-mirror fit pulls the image into
// the frame); without it a rigid-with-mirror fit alone warps the face.
//
// Stored form: short version header 1.02, then "width =  ", "height = ",
// "graph =  " (the graph as an object), "vector map = " (a reference) and
// "normalize landmarks = ". Version 1.00 held an affine map ("alt =")
// before width, height and graph, which becomes the vector map; 1.01 lacks
// the landmark flag. Fields a version lacks keep their values.
class vfs_ImageProjector
    : public ebs_Stored<vfs_ImageProjector, vfs_IMAGE_PROJECTOR_ID> {
 public:
  int32 widthE = 64;
  int32 heightE = 64;
  egp_SpatialGraph graphE;
  ebs_ObjectRef vectorMapRefE;
  bool normalizeLandmarksE = true;

  vfs_ImageProjector() {}
  vfs_ImageProjector(const vfs_ImageProjector& projectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(projectorA);
  }
  explicit vfs_ImageProjector(const ebs_Object& objectA) { operator=(objectA); }
  ~vfs_ImageProjector() override {}

  using ebs_Stored::operator=;
  // True for any image projector; fields are not compared.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfs_IMAGE_PROJECTOR_ID);
  }
  virtual vfs_ImageProjector& operator=(const vfs_ImageProjector& projectorA);
  void free() override {}

  // The feature vector of the face in imageA with landmarks graphA. A
  // projector without a vector map (or holding something else), a frame
  // without pixels, or fewer than two node ids shared by graphE and graphA
  // throw ert_Error, vecA unchanged.
  void project(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
               ets_FloatVec& vecA) const;
  // The vector map becomes the linear map v -> matA v (an affine map with a
  // zero translation).
  void mat(const ets_FloatMat& matA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Throws ert_Error, with signatureA in front, when the reference graph
// shares fewer than two non-negative node ids with the landmark graph: a
// fit to fewer points fixes neither the scale nor the rotation of a face.
void vfs_requireCommonNodes(const egp_SpatialGraph& refA,
                            const egp_SpatialGraph& graphA,
                            const char* signatureA);

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_IMAGEPROJECTOR_H_
