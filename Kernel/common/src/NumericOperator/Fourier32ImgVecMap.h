#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_FOURIER32IMGVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_FOURIER32IMGVECMAP_H_

#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImageVecMap.h"
#include "Kernel/common/src/NumericOperator/Operator.h"
#include "Kernel/common/src/Tensor/Vec.h"

// A 32 x 32 grey image to the radius-weighted magnitudes of its spatial
// frequencies inside a ring, in 16-bit fixed point: the image faded towards
// its mean outside a disc of radius 12 (slope 1/2), a two-dimensional
// 32-point transform (fft32, rows then columns, divided by 32 per pass),
// and for every frequency of the upper half of the centred spectrum with
// f min <= radius < f max (radians per pixel, pi at half the sampling
// rate) the value 4 rho |F|, optionally scaled to unit length. The window
// and the selection are computed once into tables; the second pass covers
// only the rows holding selected frequencies (right-half frequencies are
// read at their mirror).
//
// Stored form 1.00: "f min = ", "f max = ", "normalize = " (optional when
// read).
class vop_Fourier32ImgVecMap
    : public vop_Stored<vop_Fourier32ImgVecMap, vop_FOURIER32_IMG_VEC_MAP_ID,
                        eim_ImageVecMap> {
 public:
  float fMinE = 0.0f;
  float fMaxE = 0.0f;
  bool normalizeE = true;

  vop_Fourier32ImgVecMap() {}
  vop_Fourier32ImgVecMap(const vop_Fourier32ImgVecMap& mapA)
      : ert_RefCounter(), vop_Stored() {
    operator=(mapA);
  }
  explicit vop_Fourier32ImgVecMap(const ebs_Object& objectA) { operator=(objectA); }
  ~vop_Fourier32ImgVecMap() override {}

  // The settings; the tables are rebuilt at the next map.
  virtual vop_Fourier32ImgVecMap& operator=(const vop_Fourier32ImgVecMap& mapA);
  using vop_Stored::operator=;
  void free() override {}

  using eim_ImageVecMap::map;
  // A 32 x 32 eim_ByteImage only.
  void map(const eim_Image& imageA, ets_FloatVec& vecA) const override;
  // The same values without the selection tables, always of unit length;
  // also only for a 32 x 32 byte image.
  void fastMap(const eim_ByteImage& imageA, ets_FloatVec& vecA) const;
  // The 32-point forward transform, divided by 32, in place on 32 (real,
  // imaginary) pairs; position q then holds frequency q - 16.
  static void fft32(int16* dataA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void buildWindow() const;
  void buildSelection() const;
  // The faded image into the buffer (rows of 32 complex values).
  void load(const eim_ByteImage& imageA) const;
  // The ring in E = 16 (dx^2 + dy^2) units: [low, high).
  void ring(int32& lowA, int32& highA) const;

  mutable std::vector<int16> windowE;
  mutable std::vector<int16> positionE;
  mutable std::vector<int32> weightE;
  mutable std::vector<int16> bufferE;
  mutable int32 firstRowE = 32;
  mutable int32 lastRowE = 0;
  mutable bool builtE = false;
  mutable ets_FloatVec fastE;
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_FOURIER32IMGVECMAP_H_
