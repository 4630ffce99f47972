#include "util/geometry2d/transformer.h"

#include <algorithm>
#include <vector>

using Point = R2Transformer::Point;

bool R2Transformer::IsScaleOnly() const {
  return matrix_(0, 0) >= 0 && matrix_(1, 1) >= 0 && matrix_(1, 0) == 0 &&
         matrix_(0, 1) == 0;
}

R2BoundingBox R2Transformer::TransformBoundingBox(
    const R2BoundingBox& box) const {
  if (IsScaleOnly()) {
    return R2BoundingBox(TransformPoint(box.min_point),
                         TransformPoint(box.max_point));
  }
  const Point corners[] = {
      TransformPoint(box.min_point),
      TransformPoint(Point(box.min_point.x(), box.max_point.y())),
      TransformPoint(box.max_point),
      TransformPoint(Point(box.max_point.x(), box.min_point.y()))};
  R2BoundingBox result(corners[0], corners[0]);
  for (const Point& c : corners) result.Union(c);
  return result;
}

void R2Transformer::TransformPolyline(R2Polyline* path) const {
  std::vector<Point> points = path->points();
  for (Point& p : points) p = TransformPoint(p);
  path->DestructiveReset(&points);
}

void R2Transformer::TransformPolyline(const R2Polyline& in,
                                      R2Polyline* out) const {
  std::vector<Point> none;
  out->DestructiveReset(&none);
  out->Reserve(in.size());
  for (const Point& p : in.points()) out->AddPoint(TransformPoint(p));
}

void R2Transformer::TransformPolygon(const R2Polygon& in,
                                     R2Polygon* out) const {
  if (in.num_loops() == 0) {
    out->ClearLoops();
    return;
  }
  R2Polyline outer;
  TransformPolyline(in.outer(), &outer);
  out->Reset(outer);
  for (int i = 0; i < in.num_holes(); ++i) {
    R2Polyline hole;
    TransformPolyline(in.hole(i), &hole);
    out->AddHole(hole);
  }
}

// A member of the polygon, defined here so that only the transformer knows
// both: polygons know no transformer.
void R2Polygon::Transform(const R2Transformer& t) {
  if (outer_.empty() && holes_.empty()) return;
  t.TransformPolyline(&outer_);
  for (auto& hole : holes_) t.TransformPolyline(hole.get());
  if (t.IsScaleOnly()) {
    bounding_box_ = t.TransformBoundingBox(bounding_box_);
  } else {
    bounding_box_ = outer_.GetBoundingBox();
  }
}
