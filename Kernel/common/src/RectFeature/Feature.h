#ifndef KERNEL_COMMON_SRC_RECTFEATURE_FEATURE_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_FEATURE_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/RectFeature/ClassRegistry.h"

// A detector that looks at a rectangular window (patch) of a grey image
// through its integral image. The window's upper-left corner (xA, yA) is in
// integral-image pixels and it covers patchWidth() x scaleA by patchHeight()
// x scaleA pixels; a positive activity means the object is there.
//
// Mirror codes (the uint32 of the five-argument activity): bit 0 mirrors the
// feature left-right inside the patch, bit 1 top-bottom, bit 2 exchanges x
// and y after those; composite features pass the code on unchanged.
//
// Every operation a class does not provide throws ert_Error naming the
// object's own class. Features keep evaluation caches that their const
// activities update: one feature serves one caller at a time.
class erf_Feature : public ebs_Object {
 public:
  erf_Feature() {}
  erf_Feature(const erf_Feature&) : ert_RefCounter(), ebs_Object() {}
  ~erf_Feature() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // There are no fields: copies nothing.
  virtual erf_Feature& operator=(const erf_Feature&) { return *this; }
  // Reference points in patch coordinates; the distance between the first
  // two is the feature's reference distance.
  virtual const ege_Cluster2D& refCluster() const;
  // The graph-node ids of those points.
  virtual const ebs_IntArr& refIdArr() const;
  virtual int32 patchWidth() const;
  virtual int32 patchHeight() const;
  // A float picture of the feature, for inspection.
  virtual void paint(eim_FloatImage& imageA) const;
  virtual float activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                         float scaleA, uint32 mirrorA) const;
  virtual float activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                         float scaleA) const = 0;
  // On an integral image that holds exactly one window.
  virtual float activity(const eim_IntImage& patchA, float scaleA) const;

 protected:
  // The refusal of an operation the object's class does not provide.
  [[noreturn]] void notAvailable(const char* signatureA) const;
};

class erf_ScanParam;

// A feature the multi-scale scans can run over a whole image: it has a
// reference cluster of at least two points, a patch size, the four-argument
// activity and the scale grid it was made for.
class erf_ScanFeature : public erf_Feature {
 public:
  erf_ScanFeature() {}
  erf_ScanFeature(const erf_ScanFeature&)
      : ert_RefCounter(), erf_Feature() {}
  ~erf_ScanFeature() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using erf_Feature::operator=;

  void paint(eim_FloatImage& imageA) const override;

  virtual erf_ScanFeature& operator=(const erf_ScanFeature&) { return *this; }
  virtual const erf_ScanParam& preferredScanParam() const;
};

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_FEATURE_H_
