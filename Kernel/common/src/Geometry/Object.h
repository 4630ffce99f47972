#ifndef KERNEL_COMMON_SRC_GEOMETRY_OBJECT_H_
#define KERNEL_COMMON_SRC_GEOMETRY_OBJECT_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Graphics/Graphics.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// The abstract bases of the module's 2D and 3D geometric objects. They hold
// no fields; as kernel objects two of them are equal when their classes are.
// Their converting assignments take any object of their own family and
// change nothing.
class ege_Object2D : public ebs_Stored<ege_Object2D, ege_OBJECT2D_ID> {
 public:
  void rawInit() {}
  ege_Object2D& operator=(const ege_Object2D&) { return *this; }
  ebs_Object& operator=(const ebs_Object& objectA) override;

  virtual ets_Float2DVec center() const = 0;
  // Throws ert_NotImplementedError: an object draws only when its class
  // says how.
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA,
                     const ets_Int2DVec& offsetA) const {
    paint(graphicsA, offsetA.xE, offsetA.yE);
  }
  virtual ege_Object2D& move(const ets_Float2DVec& vecA) = 0;
  virtual ege_Object2D& scale(float factorA, const ets_Float2DVec& centerA) = 0;
  virtual ege_Object2D& rotate(float angleA, const ets_Float2DVec& centerA) = 0;
  // Maps sectionA of object2DA's coordinates onto a target of the given size
  // (and back).
  virtual ege_Object2D& rescale(const ege_Object2D& object2DA,
                                const ets_FloatRect& sectionA,
                                float tgtWidthA, float tgtHeightA) = 0;
  virtual ege_Object2D& invRescale(const ege_Object2D& object2DA,
                                   const ets_FloatRect& sectionA,
                                   float srcWidthA, float srcHeightA) = 0;
  virtual ege_Object2D& transform(const ets_VectorMap2D& mapA) = 0;
};

// Stored as the class header and a version line of its own,
// "ege_Object3D version = 1.00 ".
class ege_Object3D : public ebs_Stored<ege_Object3D, ege_OBJECT3D_ID> {
 public:
  void rawInit() {}
  ege_Object3D& operator=(const ege_Object3D&) { return *this; }
  ebs_Object& operator=(const ebs_Object& objectA) override;

  virtual ets_Float3DVec center() const = 0;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA,
                     const ets_Int2DVec& offsetA) const {
    paint(graphicsA, offsetA.xE, offsetA.yE);
  }
  virtual ege_Object3D& move(const ets_Float3DVec& vecA) = 0;
  virtual ege_Object3D& scale(float factorA, const ets_Float3DVec& centerA) = 0;
  virtual ege_Object3D& transform(const ets_VectorMap3D& mapA) = 0;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GEOMETRY_OBJECT_H_
