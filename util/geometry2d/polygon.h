#ifndef UTIL_GEOMETRY2D_POLYGON_H_
#define UTIL_GEOMETRY2D_POLYGON_H_

// A planar polygon: one outer loop and any number of holes, each a closed
// R2Polyline stored without a repeated closing point. Containment follows
// the even-odd rule. Loop 0 is the outer loop, loop k >= 1 hole k - 1.

#include <memory>
#include <ostream>
#include <vector>

#include "util/geometry2d/polyline.h"
#include "util/geometry2d/r2.h"

class R2Transformer;

class R2Polygon {
 public:
  using Point = util::math::Vector2<double>;

  R2Polygon() = default;
  R2Polygon(const R2Polygon& other);
  R2Polygon& operator=(R2Polygon other) {
    swap(*this, other);
    return *this;
  }
  explicit R2Polygon(const R2Polyline& loop) { Reset(loop); }
  explicit R2Polygon(const R2BoundingBox& box) { Reset(box); }
  friend void swap(R2Polygon& a, R2Polygon& b);

  // Replace everything by one outer loop.
  void Reset(const R2Polyline& loop);
  // The box's corners counter-clockwise from min_point.
  void Reset(const R2BoundingBox& box);
  void DestructiveReset(R2Polyline* loop);
  // Drops a closing point equal to the first and sets the bounding box;
  // the polygon must have no holes yet.
  void Init();
  // Appends a copy of `loop` as a hole (closing point dropped); the box is
  // not changed.
  void AddHole(const R2Polyline& loop);
  void ClearLoops();
  static R2Polygon* Copy(const R2Polygon& other);
  void CopyFrom(const R2Polygon& other) { *this = other; }

  int num_loops() const {
    return static_cast<int>(holes_.size()) + (outer_.empty() ? 0 : 1);
  }
  const R2Polyline& outer() const { return outer_; }
  int num_holes() const { return static_cast<int>(holes_.size()); }
  const R2Polyline& hole(int i) const { return *holes_[i]; }
  const R2Polyline& loop(int k) const { return k == 0 ? outer_ : hole(k - 1); }
  // The box of the outer loop.
  const R2BoundingBox& bounding_box() const { return bounding_box_; }

  // Positive for a counter-clockwise outer loop; holes subtract.
  double SignedArea() const;
  Point GetCentroid() const;
  bool Contains(const Point& p) const;
  bool Contains(const R2BoundingBox& box) const;
  // Shapes that share boundary points are not contained.
  bool Contains(const R2Polygon& other) const;
  bool Contains(const R2Polyline& path) const;
  bool Intersects(const R2Polygon& other) const;
  bool Intersects(const R2Polyline& path) const;
  bool Equals(const R2Polygon& other) const;
  // Maps every loop by `t`; defined with R2Transformer (transformer.cc).
  void Transform(const R2Transformer& t);

 private:
  R2Polyline outer_;
  std::vector<std::unique_ptr<R2Polyline>> holes_;
  R2BoundingBox bounding_box_;
};

// "[" the loops separated by ", " "]".
std::ostream& operator<<(std::ostream& out, const R2Polygon& polygon);
void PrintTo(const R2Polygon& polygon, std::ostream* out);

#endif  // UTIL_GEOMETRY2D_POLYGON_H_
