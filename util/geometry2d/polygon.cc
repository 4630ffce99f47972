/*
 * Builds polygons with holes, answers area, centroid, containment and intersection queries on
 * them, and makes the bands around polylines. The Reset overloads and DestructiveReset clear the
 * holes, fill the outer loop and finish in Init, so holes have to be added afterwards. Point
 * queries count ray crossings over the loops. Shape queries test single vertices that way and then
 * look for boundaries that meet: where none do, one vertex settles the side for its whole loop.
 */
#include "util/geometry2d/polygon.h"

#include <utility>

#include "base/logging.h"

using Point = R2Polygon::Point;

namespace {

// Loops close implicitly from the last point to the first, so a repeated first point would add a
// zero-length edge. One repeat is removed; a single point stays.
void DropClosingPoint(R2Polyline* loop) {
  if (loop->size() >= 2 && (*loop)[loop->size() - 1] == (*loop)[0]) {
    loop->RemovePoint(loop->size() - 1);
  }
}

// Crossings of the upward vertical ray from p with a loop.
int CrossingCount(const R2Polyline& loop, const Point& p) {
  const int n = loop.size();
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const Point& a = loop[i];
    const Point& b = loop[(i + 1) % n];
    if (R2::CrossesAbove(a, b, p)) {
      ++count;
      continue;
    }
    // For the diamond (0, 1), (1, 0), (2, 1), (1, 2) and p = (1, 0.5), vertex (1, 0) is below p,
    // while (1, 2) has neighbours at x = 2 and x = 0 and counts once: inside.
    if (a.x() != p.x() || !(a.y() > p.y())) continue;
    // A vertex on the ray: a vertical run is decided at its first vertex,
    // by whether the path passes from one side of the line to the other.
    const Point& previous = loop[(i + n - 1) % n];
    if (previous.x() == p.x()) continue;
    // Walks to the first vertex off the line. If it lies on the same side as `previous`, the path
    // only touches the line and the parity must not change.
    for (int k = 1; k < n; ++k) {
      const Point& next = loop[(i + k) % n];
      if (next.x() == p.x()) continue;
      if ((next.x() < p.x()) != (previous.x() < p.x())) ++count;
      break;
    }
  }
  return count;
}

bool InsideLoop(const R2Polyline& loop, const Point& p) {
  return CrossingCount(loop, p) % 2 == 1;
}

// Sum over a loop's edges of (p[j] - o) × (p[j+1] - o).
double LoopCrossSum(const R2Polyline& loop, const Point& o) {
  // The sum is twice the loop's signed area. Measuring from a vertex of the polygon keeps the
  // products small when it lies far from the origin.
  double sum = 0;
  for (int j = 0; j < loop.size(); ++j) {
    sum += (loop[j] - o).CrossProd(loop[(j + 1) % loop.size()] - o);
  }
  return sum;
}

}  // namespace

// Holes are held by unique_ptr, so each is cloned to keep the two polygons independent.
R2Polygon::R2Polygon(const R2Polygon& other)
    : outer_(other.outer_), bounding_box_(other.bounding_box_) {
  for (const auto& hole : other.holes_) {
    holes_.push_back(std::make_unique<R2Polyline>(*hole));
  }
}

// Assignment takes its argument by value and swaps with it, so a member left out here would keep
// its old value after an assignment.
void swap(R2Polygon& a, R2Polygon& b) {
  using std::swap;
  swap(a.outer_, b.outer_);
  swap(a.holes_, b.holes_);
  swap(a.bounding_box_, b.bounding_box_);
}

void R2Polygon::Reset(const R2Polyline& loop) {
  holes_.clear();
  outer_.CopyFrom(loop);
  Init();
}

void R2Polygon::Reset(const R2BoundingBox& box) {
  holes_.clear();
  R2Polyline loop;
  loop.AddPoint(box.min_point);
  loop.AddPoint(Point(box.max_point.x(), box.min_point.y()));
  loop.AddPoint(box.max_point);
  loop.AddPoint(Point(box.min_point.x(), box.max_point.y()));
  outer_ = loop;
  Init();
}

void R2Polygon::DestructiveReset(R2Polyline* loop) {
  holes_.clear();
  // The points are copied because the polyline exposes its vector as const; the empty vector then
  // clears the caller's polyline.
  std::vector<Point> points = loop->points();
  std::vector<Point> none;
  loop->DestructiveReset(&none);
  outer_.DestructiveReset(&points);
  Init();
}

void R2Polygon::Init() {
  CHECK(holes_.empty());
  DropClosingPoint(&outer_);
  bounding_box_ = outer_.GetBoundingBox();
}

// Set the outer loop first: num_loops() leaves out an empty outer loop although loop(0) still
// names it. The hole needs at least one point, since Contains(R2Polygon) reads its first.
void R2Polygon::AddHole(const R2Polyline& loop) {
  auto hole = std::make_unique<R2Polyline>(loop);
  DropClosingPoint(hole.get());
  holes_.push_back(std::move(hole));
}

void R2Polygon::ClearLoops() {
  holes_.clear();
  std::vector<Point> none;
  outer_.DestructiveReset(&none);
  bounding_box_ = R2BoundingBox();
}

R2Polygon* R2Polygon::Copy(const R2Polygon& other) {
  return new R2Polygon(other);
}

double R2Polygon::SignedArea() const {
  if (outer_.empty()) return 0;
  const Point& o = outer_[0];
  double sum = LoopCrossSum(outer_, o);
  // A hole takes away its own signed sum, so it must wind like the outer loop to reduce the area.
  // A unit square with a hole of side 0.5 gives (2 - 0.5) / 2 = 0.75.
  for (const auto& hole : holes_) sum -= LoopCrossSum(*hole, o);
  return sum / 2;
}

Point R2Polygon::GetCentroid() const {
  if (outer_.empty()) return Point(0, 0);
  const Point& o = outer_[0];
  Point weighted(0, 0);
  double total = 0;
  for (int k = 0; k < num_loops(); ++k) {
    const R2Polyline& l = loop(k);
    for (int j = 0; j < l.size(); ++j) {
      const Point e = l[j] - o;
      const Point h = l[(j + 1) % l.size()] - o;
      double cross = e.CrossProd(h);
      if (k > 0) cross = -cross;
      // Each edge forms a triangle with o, whose centroid is (e + h) / 3 from o and whose weight
      // is `cross`. The unit square gives weighted (3, 3) and total 2, hence (0.5, 0.5). The total
      // must not be zero.
      weighted += cross * (e + h);
      total += cross;
    }
  }
  return o + weighted / (3 * total);
}

bool R2Polygon::Contains(const Point& p) const {
  if (outer_.empty()) return false;
  int count = 0;
  for (int k = 0; k < num_loops(); ++k) count += CrossingCount(loop(k), p);
  return count % 2 == 1;
}

bool R2Polygon::Contains(const R2BoundingBox& box) const {
  return Contains(R2Polygon(box));
}

bool R2Polygon::Contains(const R2Polygon& other) const {
  if (other.outer_.empty()) return true;
  if (outer_.empty()) return false;
  const Point& first = other.outer_[0];
  if (!InsideLoop(outer_, first)) return false;
  if (outer_.Intersects(other.outer_, true)) return false;
  for (const auto& hole : holes_) {
    if (InsideLoop(*hole, first)) return false;
    // Catches a hole lying wholly within `other`, where no boundaries meet. If `other` has a hole
    // of its own around this one, the even-odd count is even and the test passes.
    if (other.Contains((*hole)[0])) return false;
    for (int k = 0; k < other.num_loops(); ++k) {
      if (other.loop(k).Intersects(*hole, true)) return false;
    }
  }
  return true;
}

bool R2Polygon::Contains(const R2Polyline& path) const {
  if (path.empty()) return true;
  if (outer_.empty()) return false;
  const Point& first = path[0];
  if (!InsideLoop(outer_, first)) return false;
  // The outer loop is read as closed and the path as open. A path of one point has no segments, so
  // the vertex tests alone decide it.
  if (outer_.Intersects(path, true, false)) return false;
  for (const auto& hole : holes_) {
    if (InsideLoop(*hole, first)) return false;
    if (path.Intersects(*hole, false, true)) return false;
  }
  return true;
}

bool R2Polygon::Intersects(const R2Polygon& other) const {
  if (outer_.empty() || other.outer_.empty()) return false;
  // One vertex each way covers nesting without boundary contact; the loop pairs below cover the
  // rest. A polygon lying inside a hole fails both and does not intersect.
  if (Contains(other.outer_[0]) || other.Contains(outer_[0])) return true;
  for (int i = 0; i < num_loops(); ++i) {
    for (int k = 0; k < other.num_loops(); ++k) {
      if (loop(i).Intersects(other.loop(k), true)) return true;
    }
  }
  return false;
}

bool R2Polygon::Intersects(const R2Polyline& path) const {
  if (outer_.empty()) return false;
  if (path.empty()) return false;
  if (Contains(path[0])) return true;
  for (int k = 0; k < num_loops(); ++k) {
    if (path.Intersects(loop(k), false, true)) return true;
  }
  return false;
}

// Compares loops in stored order, so the same outline started at another vertex, or the same holes
// in another order, is unequal.
bool R2Polygon::Equals(const R2Polygon& other) const {
  if (num_loops() != other.num_loops()) return false;
  for (int k = 0; k < num_loops(); ++k) {
    if (!loop(k).Equals(other.loop(k))) return false;
  }
  return true;
}

// The bands around a polyline are polygons: these members of the polyline
// are defined here so that polylines know no polygon.
R2Polygon* R2Polyline::Extrude(double width) const {
  return ExtendAndExtrude(0, width);
}

void R2Polyline::Extrude(double width, R2Polygon* out) const {
  ExtendAndExtrude(0, width, out);
}

// The caller owns the result, which is an empty polygon when the arguments are rejected below.
R2Polygon* R2Polyline::ExtendAndExtrude(double extension, double width) const {
  auto* out = new R2Polygon;
  ExtendAndExtrude(extension, width, out);
  return out;
}

void R2Polyline::ExtendAndExtrude(double extension, double width,
                                  R2Polygon* out) const {
  if (extension < 0 || width <= 0 || size() < 2) return;
  R2Polyline loop;
  BandLoop(extension, width, &loop);
  out->DestructiveReset(&loop);
}

std::ostream& operator<<(std::ostream& out, const R2Polygon& polygon) {
  out << "[";
  for (int k = 0; k < polygon.num_loops(); ++k) {
    out << (k > 0 ? ", " : "") << polygon.loop(k);
  }
  return out << "]";
}

void PrintTo(const R2Polygon& polygon, std::ostream* out) { *out << polygon; }
