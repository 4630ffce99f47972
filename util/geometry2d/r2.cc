#include "util/geometry2d/r2.h"

#include <algorithm>
#include <cmath>

#include "util/math/exactfloat/exactfloat.h"

using util::math::Vector2;

void R2BoundingBox::Union(const Vector2<double>& p) {
  min_point = Vector2<double>(std::min(min_point.x(), p.x()),
                              std::min(min_point.y(), p.y()));
  max_point = Vector2<double>(std::max(max_point.x(), p.x()),
                              std::max(max_point.y(), p.y()));
}

bool R2BoundingBox::Contains(const Vector2<double>& p) const {
  return min_point.x() <= p.x() && p.x() <= max_point.x() &&
         min_point.y() <= p.y() && p.y() <= max_point.y();
}

bool R2BoundingBox::Contains(const R2BoundingBox& b) const {
  return Contains(b.min_point) && Contains(b.max_point);
}

bool R2BoundingBox::Intersects(const R2BoundingBox& b) const {
  return b.max_point.x() >= min_point.x() && max_point.x() >= b.min_point.x() &&
         b.max_point.y() >= min_point.y() && max_point.y() >= b.min_point.y();
}

std::ostream& operator<<(std::ostream& out, const R2BoundingBox& box) {
  return out << "[" << box.min_point << ", " << box.max_point << "]";
}

void PrintTo(const R2BoundingBox& box, std::ostream* out) { *out << box; }

namespace R2 {

double Sign(const Point& a, const Point& b, const Point& c) {
  return (c - a).CrossProd(c - b);
}

double ExactSign(const Point& a, const Point& b, const Point& c) {
  if (a == b || b == c || c == a) return 0.0;
  const Vector2<ExactFloat> xa(a), xb(b), xc(c);
  const ExactFloat det = (xc - xa).CrossProd(xc - xb);
  if (det.is_nan() || det.is_zero()) return 0.0;
  return det.sign_bit() ? -1.0 : 1.0;
}

bool SegmentsCross(const Point& a, const Point& b, const Point& c,
                   const Point& d) {
  return Sign(a, b, c) * Sign(a, b, d) < 0 && Sign(c, d, a) * Sign(c, d, b) < 0;
}

namespace {

// a × b of two points taken as vectors.
double Cross(const Point& a, const Point& b) { return a.CrossProd(b); }

}  // namespace

bool SegmentsIntersect(const Point& a, const Point& b, const Point& c,
                       const Point& d, Point* where) {
  const double s1 = Sign(a, b, c), s2 = Sign(a, b, d);
  const double s3 = Sign(c, d, a), s4 = Sign(c, d, b);
  const double p = s1 * s2, q = s3 * s4;
  const bool cross = p < 0 && q < 0;
  bool answer;
  if (p == 0 && a != b) {
    answer = SegmentContains(a, b, c) || SegmentContains(a, b, d) || cross;
  } else if (q != 0 || std::isnan(q) || c == d) {
    answer = cross;
  } else {
    answer = SegmentContains(c, d, a) || SegmentContains(c, d, b) || cross;
  }
  if (answer && where != nullptr) {
    const double v = Cross(a - b, c - d);
    if (v != 0 || std::isnan(v)) {
      *where = (Cross(a, b) * (c - d) - (a - b) * Cross(c, d)) / v;
    } else if (SegmentPointDistance(c, d, a) == 0) {
      *where = a;
    } else if (SegmentPointDistance(a, b, c) == 0) {
      *where = c;
    } else if (SegmentPointDistance(c, d, b) == 0) {
      *where = b;
    }
  }
  return answer;
}

bool SegmentContains(const Point& a, const Point& b, const Point& p) {
  return Sign(a, b, p) == 0 && (p - b).DotProd(p - a) <= 0;
}

double SegmentPointDistance(const Point& a, const Point& b, const Point& p) {
  const Point l = b - a;
  const double length2 = l.Norm2();
  if (length2 < 2.220446049250313e-16) return (p - a).Norm();
  const double t = (p - a).DotProd(l) / length2;
  if (t <= 0) return (p - a).Norm();
  if (t >= 1) return (p - b).Norm();
  return (p - (a + t * l)).Norm();
}

bool CrossesAbove(const Point& a, const Point& b, const Point& p) {
  if (a.y() <= p.y() && b.y() <= p.y()) return false;
  if ((a.x() <= p.x() && b.x() <= p.x()) || (a.x() >= p.x() && b.x() >= p.x())) {
    return false;
  }
  return p.y() < a.y() + (b.y() - a.y()) * (p.x() - a.x()) / (b.x() - a.x());
}

}  // namespace R2
