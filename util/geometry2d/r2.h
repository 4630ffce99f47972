#ifndef UTIL_GEOMETRY2D_R2_H_
#define UTIL_GEOMETRY2D_R2_H_

// Planar geometry in double coordinates: the axis-aligned bounding box and
// the segment predicates the polylines, polygons and clippers share.

#include <ostream>

#include "util/math/vector.h"

class R2BoundingBox {
 public:
  R2BoundingBox() = default;
  R2BoundingBox(const util::math::Vector2<double>& min,
                const util::math::Vector2<double>& max)
      : min_point(min), max_point(max) {}

  // Grows the box to hold p.
  void Union(const util::math::Vector2<double>& p);
  // Boxes are closed: the border is inside.
  bool Contains(const util::math::Vector2<double>& p) const;
  bool Contains(const R2BoundingBox& b) const;
  // Touching boxes intersect.
  bool Intersects(const R2BoundingBox& b) const;

  util::math::Vector2<double> min_point;
  util::math::Vector2<double> max_point;
};

std::ostream& operator<<(std::ostream& out, const R2BoundingBox& box);
void PrintTo(const R2BoundingBox& box, std::ostream* out);

namespace R2 {

using Point = util::math::Vector2<double>;

// (c - a) × (c - b): positive when a, b, c turn counter-clockwise, negative
// clockwise, 0 collinear, in floating point.
double Sign(const Point& a, const Point& b, const Point& c);
// The exact sign of the same cross product: +1.0, -1.0 or 0.0.
double ExactSign(const Point& a, const Point& b, const Point& c);
// The segments cross properly (not at an endpoint or along each other).
bool SegmentsCross(const Point& a, const Point& b, const Point& c,
                   const Point& d);
// The closed segments share a point; `where` (may be null) receives one.
bool SegmentsIntersect(const Point& a, const Point& b, const Point& c,
                       const Point& d, Point* where);
// p lies on the closed segment a-b.
bool SegmentContains(const Point& a, const Point& b, const Point& p);
// Euclidean distance from p to the closed segment a-b.
double SegmentPointDistance(const Point& a, const Point& b, const Point& p);
// The segment crosses the vertical line through p strictly between its
// endpoints' x and strictly above p.
bool CrossesAbove(const Point& a, const Point& b, const Point& p);

}  // namespace R2

#endif  // UTIL_GEOMETRY2D_R2_H_
