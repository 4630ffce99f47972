#ifndef KERNEL_COMMON_SRC_IMAGE_BACKGRSUPPR_H_
#define KERNEL_COMMON_SRC_IMAGE_BACKGRSUPPR_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Tensor/Polygon.h"
#include "Kernel/common/src/Tensor/Rect.h"

// Background suppression: fades what lies outside a face region (a polygon,
// a rectangle or a band along the border) towards the background's average
// grey. Abstract; its stored form is the class header alone.
class eim_BackgrSuppr : public ebs_Object {
 public:
  eim_BackgrSuppr() {}
  eim_BackgrSuppr(const eim_BackgrSuppr&) : ert_RefCounter(), ebs_Object() {}
  ~eim_BackgrSuppr() override {}

  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override {
    return ebs_Object::write(outA);
  }
  esm_InStream& read(esm_InStream& inA) override { return readChecked(inA); }
  using ebs_Object::read;
  using ebs_Object::write;
  eim_BackgrSuppr& operator=(const eim_BackgrSuppr&) { return *this; }
  using ebs_Object::operator=;

  virtual eim_BackgrSupprType backgrSupprType() const = 0;
  // Neither is implemented here.
  virtual double toneDecFactor();
  virtual void toneDecFactor(double factorA);
  virtual void suppress(eim_Image& imageA,
                        const ets_IntPolygon& polygonA) const = 0;
  virtual void suppress(const eim_Image& srcImageA,
                        const ets_IntPolygon& polygonA,
                        eim_Image& dstImageA) const = 0;
  virtual void suppress(eim_Image& imageA, int32 widthA) const = 0;
  virtual void suppress(const eim_Image& srcImageA, int32 widthA,
                        eim_Image& dstImageA) const = 0;
  virtual void suppress(eim_Image& imageA, const ets_IntRect& rectA,
                        int32 widthA) const = 0;
  virtual void suppress(const eim_Image& srcImageA, const ets_IntRect& rectA,
                        int32 widthA, eim_Image& dstImageA) const = 0;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_BACKGRSUPPR_H_
