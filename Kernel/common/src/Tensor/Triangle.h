#ifndef KERNEL_COMMON_SRC_TENSOR_TRIANGLE_H_
#define KERNEL_COMMON_SRC_TENSOR_TRIANGLE_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"

// A triangle of three 3D float corners, typically one face of a mesh built
// from an index triple. Stored with version 1.00: text "{", then the keyed
// corners "p1 = ( x, y, z )" ... one level indented, then "}"; binary the
// nine floats.
class ets_Triangle3D : public ebs_Object {
 public:
  ets_Float3DVec p1E;
  ets_Float3DVec p2E;
  ets_Float3DVec p3E;

  ets_Triangle3D() {}
  ets_Triangle3D(const ets_Triangle3D& triangleA)
      : ert_RefCounter(), ebs_Object(), p1E(triangleA.p1E), p2E(triangleA.p2E),
        p3E(triangleA.p3E) {}
  explicit ets_Triangle3D(const ebs_Object& objectA) { operator=(objectA); }
  ets_Triangle3D(const ets_Int3DVec& indexA, const ets_Float3DVecArr& pointsA) {
    create(indexA, pointsA);
  }
  ets_Triangle3D(const ets_Int3DVec& indexA, const ets_Float2DVecArr& pointsA) {
    create(indexA, pointsA);
  }
  ~ets_Triangle3D() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}
  virtual ets_Triangle3D& operator=(const ets_Triangle3D& triangleA);
  using ebs_Object::write;
  using ebs_Object::read;

  ets_Triangle3D& rawInit();
  // The corners pointsA[indexA.x], [indexA.y] and [indexA.z] (2D points get
  // z = 0). The indices come from mesh files: one outside the array throws
  // ert_RangeError and changes nothing.
  ets_Triangle3D& create(const ets_Int3DVec& indexA, const ets_Float3DVecArr& pointsA);
  ets_Triangle3D& create(const ets_Int3DVec& indexA, const ets_Float2DVecArr& pointsA);

  // The corners' mean, scaled by the float 0.333333.
  ets_Float3DVec center() const;
  // (p2 - p1) x (p3 - p2): normal by the right-hand rule, twice the area
  // long.
  ets_Float3DVec surfaceVec() const;
  // From the smallest to the largest x and y of the corners; being
  // half-open it leaves out the corners on its maximum edges.
  ets_FloatRect boundingBoxXY() const;
  // Inside test in the x/y plane: points on an edge are outside for
  // counter-clockwise corners and inside for clockwise ones.
  bool insideXY(const ets_Float2DVec& pA) const;
  // The map of this triangle's x/y projection onto otherA's, corner to
  // corner; a degenerate projection maps everything onto otherA's p1.
  ets_Float2DAlt prjAlt(const ets_Triangle3D& otherA) const;
  // The corner (0, 1 or 2) whose angle is closest to a right angle.
  int32 baseIndex() const;
};

#endif  // KERNEL_COMMON_SRC_TENSOR_TRIANGLE_H_
