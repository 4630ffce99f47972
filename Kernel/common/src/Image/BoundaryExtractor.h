#ifndef KERNEL_COMMON_SRC_IMAGE_BOUNDARYEXTRACTOR_H_
#define KERNEL_COMMON_SRC_IMAGE_BOUNDARYEXTRACTOR_H_

#include <algorithm>
#include <vector>

#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/ImagePtr.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/TmplList.h"
#include "Kernel/common/src/Tensor/Polygon.h"

// outA = inA convolved with kernelA (mirrored in both axes, single-precision
// sums, rows outer), the borders continued periodically. A kernel larger
// than the image throws ert_RangeError.
template <class O, class I, class K>
void eim_convolution(eim_TmplImage<O>& outA, const eim_TmplImage<I>& inA,
                     const eim_TmplImage<K>& kernelA) {
  const int32 kw = kernelA.widthE, kh = kernelA.heightE;
  const int32 w = inA.widthE, h = inA.heightE;
  if (kw > w || kh > h) {
    throw ert_RangeError("eim_convolution: kernel too large for this image");
  }
  const int32 hx = (kw - 1) >> 1, hy = (kh - 1) >> 1;
  const int32 pw = w + kw - 1, ph = h + kh - 1;
  // The padded image in single precision, converted once.
  std::vector<float> padded(size_t(pw) * ph);
  for (int32 py = 0; py < ph; ++py) {
    const I* row = inA.pixels() + int64((py - hy + h) % h) * w;
    float* out = padded.data() + int64(py) * pw;
    for (int32 px = 0; px < pw; ++px) {
      out[px] = static_cast<float>(row[(px - hx + w) % w]);
    }
  }
  outA.size(w, h);
  const K* k = kernelA.pixels();
  const int32 last = kw * kh - 1;
  // A whole output row at a time, each pixel summing its taps rows outer and
  // columns inner, as the pixel-by-pixel sum does.
  std::vector<float> sums(static_cast<size_t>(w));
  for (int32 y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (int32 r = 0; r < kh; ++r) {
      for (int32 c = 0; c < kw; ++c) {
        const float weight = static_cast<float>(k[last - (r * kw + c)]);
        const float* p = padded.data() + int64(y + r) * pw + c;
        float* s = sums.data();
        for (int32 x = 0; x < w; ++x) s[x] += p[x] * weight;
      }
    }
    O* out = outA.pixels() + int64(y) * w;
    for (int32 x = 0; x < w; ++x) out[x] = static_cast<O>(sums[x]);
  }
}

// Turns the bright region of a grey image into an outline polygon: edge
// pixels by a 3 x 3 high-pass filter, the 4-connected chain of them from the
// first in raster order (the longest branch at a fork, the earlier one on a
// tie), thinned with the max arc error. Forks are traced on an explicit stack
// within a work bound, so a mask of many spurs is refused (ert_Error) rather
// than exhausting the stack or the time.
class eim_BoundaryExtractor : public ebs_Object {
 public:
  float maxArcErrorE;
  // The input itself when it is a byte image, else its byte conversion;
  // held only while extract runs.
  mutable eim_ImagePtr workImageE;
  mutable ets_IntRect workRectE;
  eim_FloatImage kernelE;  // -0.125 around 1.0; not stored or assigned
  mutable eim_FloatImage edgeImageE;

  eim_BoundaryExtractor();
  eim_BoundaryExtractor(const eim_BoundaryExtractor& otherA);
  explicit eim_BoundaryExtractor(const ebs_Object& objectA);
  ~eim_BoundaryExtractor() override {}

  const ebs_ClassId& pid() const override;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual eim_BoundaryExtractor& operator=(const eim_BoundaryExtractor& otherA);
  // Any extractor: the max arc error is not compared.
  bool operator==(const ebs_Object& objectA) const override;
  void free() override {}

  // The outline of imageA (the polygon emptied first; empty without edges).
  void extract(const eim_Image& imageA, ets_IntPolygon& polygonA) const;
  // The steps of extract.
  void prepareWorkImage(const eim_Image& imageA) const;
  bool findOutlineVertex(const eim_FloatImage& imageA, ets_Int2DVec& vertexA) const;
  static bool edgePixel(float vA) { return vA > 0.0f; }
  // Follows the chain from its last point, erasing traced pixels.
  void connectNeighborVertices(eim_FloatImage& imageA,
                               ert_TmplList<ets_Int2DVec>& chainA) const;
  void copy(const ert_TmplList<ets_Int2DVec>& chainA,
            ets_IntPolygon& polygonA) const;

  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_BOUNDARYEXTRACTOR_H_
