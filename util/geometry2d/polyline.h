#ifndef UTIL_GEOMETRY2D_POLYLINE_H_
#define UTIL_GEOMETRY2D_POLYLINE_H_

// An ordered sequence of points in the plane, read as an open path or, where
// an operation says so, as a closed loop. Operations that read segments need
// at least two points, those that read a point at least one. Functions that
// return a pointer hand a new object to the caller.

#include <ostream>
#include <vector>

#include "util/geometry2d/r2.h"
#include "util/math/vector.h"

class R2Polygon;

class R2Polyline {
 public:
  using Point = util::math::Vector2<double>;

  R2Polyline() = default;

  int size() const { return static_cast<int>(points_.size()); }
  bool empty() const { return points_.empty(); }
  const Point& operator[](int i) const { return points_[i]; }
  const std::vector<Point>& points() const { return points_; }

  // Editing.
  void AddPoint(const Point& p) { points_.push_back(p); }
  bool AddPointDropDuplicates(const Point& p);
  // Inserts p before index i unless it equals the point before that
  // position or the point at it; whether it inserted.
  bool InsertPointDropDuplicates(int i, const Point& p);
  void RemovePoint(int i);
  void Reverse();
  void Reserve(int n) { points_.reserve(n); }
  // Takes over the caller's points, leaving its vector empty.
  void DestructiveReset(std::vector<Point>* points);
  void CopyFrom(const R2Polyline& other) { points_ = other.points_; }
  static R2Polyline* Copy(const R2Polyline& other);

  // segment(i) = p[i+1] - p[i].
  Point segment(int i) const { return points_[i + 1] - points_[i]; }
  Point last_segment() const { return segment(size() - 2); }

  // Measurement and derived paths. Zero-length segments (repeated points)
  // are never divided by their length: their start point stands for them.
  double GetLength() const;
  // The point at path distance d: the end point beyond the length, points
  // on the first segment's line before the start.
  Point GetPoint(double d) const;
  // The box of the points; both corners (0, 0) when empty.
  R2BoundingBox GetBoundingBox() const;
  // The part of the path from distance start to start + length.
  R2Polyline* GetSubline(double start, double length) const;
  // The points with the first moved back by `before` and the last forward
  // by `after` along their segments; null for fewer than two points.
  std::vector<Point>* GetExtended(double before, double after) const;
  // atan2 of GetPoint(d2) - GetPoint(d1), in radians.
  double GetRotationAngle(double d1, double d2) const;
  // Appends points every `step` along the path, starting at its first point
  // (spacing continuous over the vertices), or restarting at every vertex,
  // which is kept.
  void ResamplePoints(double step, std::vector<Point>* out) const;
  void ResamplePointsPreserveOriginals(double step,
                                       std::vector<Point>* out) const;
  // Appends the path shifted sideways by d (positive to the left), with
  // mitred inner corners and bevelled outer ones.
  void OrthogonalShift(double d, R2Polyline* out) const;
  // The band of half-width `width` around the path, lengthened by
  // `extension` at both ends; out is untouched for a negative extension, a
  // width <= 0 or fewer than two points. Defined with R2Polygon
  // (polygon.cc).
  R2Polygon* Extrude(double width) const;
  void Extrude(double width, R2Polygon* out) const;
  R2Polygon* ExtendAndExtrude(double extension, double width) const;
  void ExtendAndExtrude(double extension, double width, R2Polygon* out) const;

  // Queries.
  bool Equals(const R2Polyline& other) const { return points_ == other.points_; }
  // The nearest point of the path.
  Point Project(const Point& p) const;
  bool Intersects(const R2Polyline& other, bool closed) const {
    return Intersects(other, closed, closed);
  }
  bool Intersects(const R2Polyline& other, bool this_closed,
                  bool other_closed) const;
  // other's points occur in order as a contiguous run of this one's.
  bool HasSubRange(const R2Polyline& other) const;
  // The same, reading this polyline as a loop.
  bool HasLoopedSubRange(const R2Polyline& other) const;

 private:
  // The outline of the band of ExtendAndExtrude, for at least two points.
  void BandLoop(double extension, double width, R2Polyline* loop) const;

  std::vector<Point> points_;
};

// "{" the points separated by ", " "}".
std::ostream& operator<<(std::ostream& out, const R2Polyline& path);
void PrintTo(const R2Polyline& path, std::ostream* out);

#endif  // UTIL_GEOMETRY2D_POLYLINE_H_
