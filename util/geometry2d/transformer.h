#ifndef UTIL_GEOMETRY2D_TRANSFORMER_H_
#define UTIL_GEOMETRY2D_TRANSFORMER_H_

// The affine map x' = M·x + t of the plane, applied to points, boxes,
// polylines and polygons.

#include "util/geometry2d/polygon.h"
#include "util/geometry2d/polyline.h"
#include "util/geometry2d/r2.h"
#include "util/math/matrix2x2.h"
#include "util/math/vector.h"

class R2Transformer {
 public:
  using Point = util::math::Vector2<double>;

  R2Transformer() : translation_(0, 0) {}
  R2Transformer(const util::math::Matrix2x2<double>& matrix,
                const Point& translation)
      : matrix_(matrix), translation_(translation) {}

  const util::math::Matrix2x2<double>& matrix() const { return matrix_; }
  const Point& translation() const { return translation_; }

  // Non-negative diagonal and zero off-diagonal.
  bool IsScaleOnly() const;

  Point TransformPoint(const Point& p) const { return matrix_ * p + translation_; }
  // Exact for a scale-only matrix; otherwise the box of the four mapped
  // corners.
  R2BoundingBox TransformBoundingBox(const R2BoundingBox& box) const;
  void TransformPolyline(R2Polyline* path) const;
  void TransformPolyline(const R2Polyline& in, R2Polyline* out) const;
  void TransformPolygon(R2Polygon* polygon) const { polygon->Transform(*this); }
  void TransformPolygon(const R2Polygon& in, R2Polygon* out) const;

 private:
  util::math::Matrix2x2<double> matrix_;
  Point translation_;
};

#endif  // UTIL_GEOMETRY2D_TRANSFORMER_H_
