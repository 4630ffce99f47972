#ifndef KERNEL_COMMON_SRC_IMAGE_TONEDOWNBCKSPP_H_
#define KERNEL_COMMON_SRC_IMAGE_TONEDOWNBCKSPP_H_

#include "Kernel/common/src/Image/BackgrSuppr.h"
#include "Kernel/common/src/Tensor/Line.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// Background tone-down: a pixel's deviation from the background average is
// multiplied by the factor f once for every pixel of distance from the face
// region. Byte and float images (the destination's type decides the
// arithmetic; bytes are truncated). The factor must lie in (0, 1].
//
// Polygon forms: the outside of the polygon is cut into one trapezoid per
// edge (the edge, the bisecting normals at its ends and the image border);
// a pixel's distance is measured perpendicular to the edge it faces.
// Polygons of fewer than 3 vertices give an unchanged copy, edges of length
// 0 are skipped, and rows outside the image are never touched.
class eim_ToneDownBckSpp : public eim_BackgrSuppr {
 public:
  // ---- settings
  double toneDecFactorE;             // 0.8
  eim_PixelAvgType pixelAvgTypeE;    // background ring or polygon vertices
  // ---- constants
  double logWeightLimitE;            // ln 0.1
  double toleranceE;                 // 0.1
  // ---- scratch state of one call
  mutable double avgE;
  mutable int32 widthE, heightE;
  mutable int32 vertexCountE;
  mutable ets_Int2DVec p0E, p1E, p2E, p3E;
  mutable ets_Line startLineE, baseLineE;
  mutable double edgeLengthE;
  mutable ets_Line endLineE;
  mutable ets_Line borderLinesE[4];  // top, left, bottom, right
  mutable ets_Double2DVec crossingsE[2];
  mutable int32 crossingKindsE[2];   // 1 start side, 2 base, 3 end side

  eim_ToneDownBckSpp();
  eim_ToneDownBckSpp(const eim_ToneDownBckSpp& otherA);
  explicit eim_ToneDownBckSpp(const ebs_Object& objectA);
  ~eim_ToneDownBckSpp() override {}

  const ebs_ClassId& pid() const override;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  eim_ToneDownBckSpp& operator=(const eim_ToneDownBckSpp& otherA);

  eim_BackgrSupprType backgrSupprType() const override {
    return eim_TONE_DOWN_BCK_SPP;
  }
  using eim_BackgrSuppr::toneDecFactor;
  // A factor outside (0, 1] throws ert_RangeError and keeps the factor.
  void toneDecFactor(double factorA) override;

  void suppress(eim_Image& imageA, const ets_IntPolygon& polygonA) const override;
  void suppress(const eim_Image& srcImageA, const ets_IntPolygon& polygonA,
                eim_Image& dstImageA) const override;
  void suppress(eim_Image& imageA, int32 widthA) const override {
    suppress(imageA, widthA, imageA);
  }
  void suppress(const eim_Image& srcImageA, int32 widthA,
                eim_Image& dstImageA) const override;
  void suppress(eim_Image& imageA, const ets_IntRect& rectA,
                int32 widthA) const override {
    suppress(imageA, rectA, widthA, imageA);
  }
  void suppress(const eim_Image& srcImageA, const ets_IntRect& rectA,
                int32 widthA, eim_Image& dstImageA) const override;

  // The background averages (into avgE); an empty ring falls back to the
  // image border.
  void computeAvgBackgroundGrayValue(const eim_Image& imageA,
                                     int32 borderDistanceA) const;
  void computeAvgBackgroundGrayValue(const eim_Image& imageA,
                                     const ets_IntRect& rectA,
                                     int32 distanceA) const;
  void compAvgGrayValue(const eim_Image& imageA,
                        const ets_IntPolygon& polygonA) const;
  void computeAvgBackgroundGrayValue(const eim_Image& imageA,
                                     const ets_IntPolygon& polygonA) const;
  void compAvgNodesGrayValue(const eim_Image& imageA,
                             const ets_IntPolygon& polygonA) const;

  // The polygon forms' geometry.
  void prepare(const eim_Image& imageA) const;
  ets_IntPolygon correctOrientation(const ets_IntPolygon& polygonA) const;
  int32 computeTrapezoid(int32 indexA, const ets_IntPolygon& polygonA) const;
  void getYRange(int32& y0A, int32& y1A) const;
  void getXRange(int32 yA, int32& x0A, int32& x1A) const;
  double distanceToBase(int32 xA, int32 yA) const;
  static ets_Double2DVec rotQuartRight(const ets_Double2DVec& vA) {
    return ets_Double2DVec(-vA.yE, vA.xE);
  }
  bool inImage(const ets_Int2DVec& pA) const {
    return pA.xE >= 0 && pA.xE < widthE && pA.yE >= 0 && pA.yE < heightE;
  }
  bool inImageX(int32 xA) const { return xA >= 0 && xA < widthE; }
  bool inImageY(int32 yA) const { return yA >= 0 && yA < heightE; }

  // A stream holding another class warns ("old format detected") and
  // consumes nothing.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;

 private:
  // The common start of the band and rectangle forms: the sizes, the copy,
  // and the averaging depth; false when nothing is to be faded.
  bool begin(const eim_Image& srcA, int32 bandA, eim_Image& dstA,
             int32& depthA) const;
  void checkFactor() const;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_TONEDOWNBCKSPP_H_
