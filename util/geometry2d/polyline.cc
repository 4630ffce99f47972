/*
 * Edits, measures, resamples, offsets and compares point sequences. Walks along the path share one
 * scheme: a remaining distance is reduced by each segment's length until it falls within a
 * segment, where Along interpolates. The sideways operations work with left unit normals and their
 * bisectors at the vertices, and BandLoop supplies the outline from which the polygon bands are
 * made. Intersects treats paths as open or closed by adding a segment from the last point back to
 * the first.
 */
#include "util/geometry2d/polyline.h"

#include <algorithm>
#include <cmath>

#include "absl/container/inlined_vector.h"

using Point = R2Polyline::Point;

namespace {

// The unit normal to the left of direction v (zero for a zero vector).
Point LeftNormal(const Point& v) { return Point(-v.y(), v.x()).Normalize(); }

// The point at distance r from a along segment (a, a + seg) of length L; a
// zero-length segment stands for its start point.
Point Along(const Point& a, const Point& seg, double r, double length) {
  if (length == 0) return a;
  return a + (r / length) * seg;
}

}  // namespace

bool R2Polyline::AddPointDropDuplicates(const Point& p) {
  return InsertPointDropDuplicates(size(), p);
}

// Needs 0 <= i <= size(). Only the two neighbours of the gap are compared, and exactly, so an
// equal point elsewhere in the path does not prevent the insertion.
bool R2Polyline::InsertPointDropDuplicates(int i, const Point& p) {
  if (i > 0 && points_[i - 1] == p) return false;
  if (i < size() && points_[i] == p) return false;
  points_.insert(points_.begin() + i, p);
  return true;
}

void R2Polyline::RemovePoint(int i) { points_.erase(points_.begin() + i); }

void R2Polyline::Reverse() { std::reverse(points_.begin(), points_.end()); }

// Clearing before the swap is what leaves the caller with an empty vector instead of the old
// points.
void R2Polyline::DestructiveReset(std::vector<Point>* points) {
  points_.clear();
  points_.swap(*points);
}

R2Polyline* R2Polyline::Copy(const R2Polyline& other) {
  auto* copy = new R2Polyline;
  copy->CopyFrom(other);
  return copy;
}

double R2Polyline::GetLength() const {
  double length = 0;
  for (int i = 0; i + 1 < size(); ++i) length += segment(i).Norm();
  return length;
}

// r is the distance left from the start of segment i. On (0, 0), (3, 0), (3, 4) with d = 5, the
// first segment leaves r = 2, and 2 / 4 of the second gives (3, 2). A negative d stays on the
// first segment and extrapolates backwards.
Point R2Polyline::GetPoint(double d) const {
  double r = d;
  for (int i = 0; i + 1 < size(); ++i) {
    const Point seg = segment(i);
    const double length = seg.Norm();
    // Absorbs rounding left by the subtractions, so that a distance meant to hit a vertex ends
    // there and not just past it.
    if (std::fabs(length - r) <= 1e-15) r = length;
    if (length >= r) return Along(points_[i], seg, r, length);
    r -= length;
  }
  return points_.back();
}

R2BoundingBox R2Polyline::GetBoundingBox() const {
  if (empty()) return R2BoundingBox();
  // Starts from the first point, since a default box would pull (0, 0) into the result.
  R2BoundingBox box(points_[0], points_[0]);
  for (const Point& p : points_) box.Union(p);
  return box;
}

R2Polyline* R2Polyline::GetSubline(double start, double length) const {
  auto* out = new R2Polyline;
  double r = start;
  int i = 0;
  // A start exactly on a vertex moves on to the next segment, and zero-length segments are passed
  // over, so the segment found has r below its length.
  while (i + 1 < size() && !(r < segment(i).Norm())) {
    r -= segment(i).Norm();
    ++i;
  }
  // The start is at or beyond the end, or there is only one point: the result is the last point
  // alone.
  if (i + 1 >= size()) {
    out->AddPoint(points_.back());
    return out;
  }
  out->AddPoint(Along(points_[i], segment(i), r, segment(i).Norm()));
  // e is the end's distance from the start of segment j. On (0, 0), (3, 0), (3, 4) with start 2
  // and length 3, e is 5, then 2 on the second segment, giving (2, 0), (3, 0), (3, 2).
  double e = length + r;
  for (int j = i; j + 1 < size(); ++j) {
    if (j > i) out->AddPointDropDuplicates(points_[j]);
    const Point seg = segment(j);
    const double l = seg.Norm();
    if (e <= l) {
      const double end = l - e < 1e-15 ? l : e;
      out->AddPointDropDuplicates(Along(points_[j], seg, end, l));
      return out;
    }
    e -= l;
  }
  // The requested length runs past the path, so the result stops at its last point.
  out->AddPointDropDuplicates(points_.back());
  return out;
}

std::vector<Point>* R2Polyline::GetExtended(double before, double after) const {
  if (size() < 2) return nullptr;
  auto* out = new std::vector<Point>(points_);
  // Directions come from points_, not from the copy being changed. (0, 0), (2, 0) with before 1
  // and after 3 becomes (-1, 0), (5, 0).
  out->front() -= before * segment(0).Normalize();
  out->back() += after * last_segment().Normalize();
  return out;
}

// This is the direction of the chord between the two points, not of the path at either one. It is
// 0 when they coincide.
double R2Polyline::GetRotationAngle(double d1, double d2) const {
  const Point v = GetPoint(d2) - GetPoint(d1);
  return std::atan2(v.y(), v.x());
}

void R2Polyline::ResamplePoints(double step, std::vector<Point>* out) const {
  if (step <= 0 || empty()) return;
  out->push_back(points_[0]);
  // Offset of the next point from the current segment's start; a
  // zero-length segment is passed over without division since step > 0.
  double b = step;
  for (int i = 0; i + 1 < size(); ++i) {
    const Point seg = segment(i);
    const double length = seg.Norm();
    // With step 2 and segments of length 3 and 4, b = 2 fits, 4 does not and carries over as 1, so
    // the points lie at distances 0, 2, 4 and 6. The end of the path appears only if a step lands
    // on it.
    for (; b <= length; b += step) {
      out->push_back(Along(points_[i], seg, b, length));
    }
    b -= length;
  }
}

void R2Polyline::ResamplePointsPreserveOriginals(
    double step, std::vector<Point>* out) const {
  if (step <= 0 || empty()) return;
  out->push_back(points_[0]);
  for (int i = 0; i + 1 < size(); ++i) {
    const Point seg = segment(i);
    const double length = seg.Norm();
    for (double b = step; b <= length; b += step) {
      out->push_back(Along(points_[i], seg, b, length));
    }
    // The last step may already have landed on the vertex, or the segment may have zero length;
    // the vertex is then not added again.
    if (out->back() != points_[i + 1]) out->push_back(points_[i + 1]);
  }
}

void R2Polyline::OrthogonalShift(double d, R2Polyline* out) const {
  if (size() < 2) return;
  out->Reserve(out->size() + size());
  Point previous_normal = LeftNormal(segment(0));
  out->AddPoint(points_[0] + d * previous_normal);
  for (int i = 1; i + 1 < size(); ++i) {
    const Point normal = LeftNormal(segment(i));
    const Point bisector = (previous_normal + normal).Normalize();
    // Scaled so that its component along the previous normal is d, which puts the corner on both
    // shifted lines. When the path turns straight back, the bisector is zero and the quotient NaN,
    // and the vertex adds no point.
    const Point miter = bisector * d / bisector.DotProd(previous_normal);
    if (!miter.IsNaN()) {
      if (previous_normal.CrossProd(normal) * d < 0) {
        // The shifted side is the outer side of the turn: bevel it.
        out->AddPoint(points_[i] + d * previous_normal);
        out->AddPoint(points_[i] + d * bisector);
        out->AddPoint(points_[i] + d * normal);
      } else {
        const double previous_length = segment(i - 1).Norm();
        const double projection =
            std::fabs(miter.DotProd(segment(i - 1).Normalize()));
        // The corner is kept only if it falls within both neighbouring segments. For (0, 0), (4,
        // 0), (4, 4) and d = 1 the miter is (-1, 1) with projection 1, below 4, so (3, 1) is
        // added.
        if (projection < previous_length && projection < segment(i).Norm()) {
          out->AddPoint(points_[i] + miter);
        }
      }
    }
    previous_normal = normal;
  }
  out->AddPoint(points_.back() + d * LeftNormal(last_segment()));
}

void R2Polyline::BandLoop(double extension, double width,
                          R2Polyline* loop) const {
  const int n = size();
  // The right side fills 0 to n - 1 forwards and the left side 2n - 1 down to n, so that i and 2n
  // - 1 - i belong to the same vertex and the ring runs counter-clockwise along a straight path.
  // For (0, 0), (2, 0) with extension 1 and width 1 it is (-1, -1), (3, -1), (3, 1), (-1, 1).
  std::vector<Point> ring(2 * n);
  const Point first_normal = LeftNormal(segment(0));
  const Point start = points_[0] - extension * segment(0).Normalize();
  ring[0] = start - width * first_normal;
  ring[2 * n - 1] = start + width * first_normal;
  Point previous_normal = first_normal;
  for (int i = 1; i + 1 < n; ++i) {
    const Point normal = LeftNormal(segment(i));
    // Unlike OrthogonalShift, the offset is not lengthened at corners: both ring points stay at
    // distance `width` from the vertex, which keeps sharp turns from producing long spikes.
    const Point g = (previous_normal + normal).Normalize();
    ring[i] = points_[i] - width * g;
    ring[2 * n - 1 - i] = points_[i] + width * g;
    previous_normal = normal;
  }
  const Point last_normal = LeftNormal(last_segment());
  const Point end = points_.back() + extension * last_segment().Normalize();
  ring[n - 1] = end - width * last_normal;
  ring[n] = end + width * last_normal;
  loop->DestructiveReset(&ring);
}

Point R2Polyline::Project(const Point& p) const {
  // The search below reads points_[1], so a single point has to be answered first.
  if (size() == 1) return points_[0];
  int best = 0;
  double best_distance = R2::SegmentPointDistance(points_[0], points_[1], p);
  for (int i = 1; i + 1 < size(); ++i) {
    const double distance =
        R2::SegmentPointDistance(points_[i], points_[i + 1], p);
    // On equal distances the earlier segment is kept.
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  const Point seg = segment(best);
  const double length2 = seg.Norm2();
  if (length2 == 0) return points_[best];
  // t is the position of p's foot on the segment: for p = (1, 1) and (0, 0) to (4, 0) it is 4 / 16
  // = 0.25, giving (1, 0). Outside 0 to 1 the nearer end is returned exactly.
  const double t = (p - points_[best]).DotProd(seg) / length2;
  if (t >= 1) return points_[best + 1];
  if (t <= 0) return points_[best];
  return points_[best] + t * seg;
}

bool R2Polyline::Intersects(const R2Polyline& other, bool this_closed,
                            bool other_closed) const {
  // A closed path has one segment more, from last to first. Fewer than two points make no
  // segments, so a lone point intersects nothing, even when it lies on the other path.
  const int this_segments =
      size() < 2 ? 0 : (this_closed ? size() : size() - 1);
  const int other_segments =
      other.size() < 2 ? 0 : (other_closed ? other.size() : other.size() - 1);
  auto end_of = [](const R2Polyline& path, int i) -> const Point& {
    return path[(i + 1) % path.size()];
  };
  // The other path's boxes are computed once and reused for each segment of this one, to skip the
  // exact test for pairs that are far apart.
  absl::InlinedVector<R2BoundingBox, 16> boxes;
  boxes.reserve(other_segments);
  for (int j = 0; j < other_segments; ++j) {
    R2BoundingBox box(other[j], other[j]);
    box.Union(end_of(other, j));
    boxes.push_back(box);
  }
  for (int i = 0; i < this_segments; ++i) {
    const Point& a = points_[i];
    const Point& b = end_of(*this, i);
    R2BoundingBox box(a, a);
    box.Union(b);
    for (int j = 0; j < other_segments; ++j) {
      if (!box.Intersects(boxes[j])) continue;
      if (R2::SegmentsIntersect(a, b, other[j], end_of(other, j), nullptr)) {
        return true;
      }
    }
  }
  return false;
}

bool R2Polyline::HasSubRange(const R2Polyline& other) const {
  // std::search would return end() for an empty path searched for nothing, which reads as not
  // found.
  if (other.empty()) return true;
  return std::search(points_.begin(), points_.end(), other.points_.begin(),
                     other.points_.end()) != points_.end();
}

bool R2Polyline::HasLoopedSubRange(const R2Polyline& other) const {
  if (HasSubRange(other)) return true;
  const int n = size(), m = other.size();
  // The last k points of this equal the first k of other, and the rest of
  // other equals the first points of this.
  for (int k = 1; k < m && k <= n; ++k) {
    // Keeps the second comparison from reading past this path's end. For the loop A, B, C, D and
    // other D, A, k = 1 matches D at the end and A at the start.
    if (m - k > n) continue;
    if (std::equal(points_.end() - k, points_.end(), other.points_.begin()) &&
        std::equal(other.points_.begin() + k, other.points_.end(),
                   points_.begin())) {
      return true;
    }
  }
  return false;
}

std::ostream& operator<<(std::ostream& out, const R2Polyline& path) {
  out << "{";
  for (int i = 0; i < path.size(); ++i) out << (i > 0 ? ", " : "") << path[i];
  return out << "}";
}

void PrintTo(const R2Polyline& path, std::ostream* out) { *out << path; }
