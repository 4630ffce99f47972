/*
 * Cuts polygons and polylines to a box in two ways. R2Clipper pushes points one at a time through
 * four half-plane stages; each stage remembers its previous point, adds crossing points and calls
 * itself for the next stage, until the output stage stores the result. That memory lives in
 * stages_, so it has to be reset before each loop or path. R2PolylineClipper keeps no such state:
 * it cuts each segment on its own using region codes, then joins neighbouring parts into pieces.
 */
#include "util/geometry2d/clipper.h"

#include <cmath>
#include <limits>

#include "base/logging.h"

using Point = R2Clipper::Point;

namespace {

// Marks a stage that has not received a point yet. Infinity works with ==, whereas NaN would never
// compare equal to itself.
const Point kInvalidPoint(std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity());

}  // namespace

// Points on the edge line count as inside, so a crossing point made by one stage still belongs to
// that stage's half-plane.
bool R2Clipper::IsInside(ClipStage stage, const R2BoundingBox& box,
                         const Point& p) {
  switch (stage) {
    case kTop: return p.y() <= box.max_point.y();
    case kLeft: return p.x() >= box.min_point.x();
    case kBottom: return p.y() >= box.min_point.y();
    case kRight: return p.x() <= box.max_point.x();
    default: return false;
  }
}

// The edge coordinate is returned as it is, not computed, so later exact comparisons with the box
// hold. Callers pass endpoints on opposite sides of the edge, which keeps the divisor from being
// zero, and put the inside point first, so an edge walked in either direction yields the same
// crossing. The output stage leaves *t unwritten.
Point R2Clipper::FindIntersection(ClipStage stage, const R2BoundingBox& box,
                                  const Point& a, const Point& b, double* t) {
  double edge;
  switch (stage) {
    case kTop:
    case kBottom:
      edge = stage == kTop ? box.max_point.y() : box.min_point.y();
      *t = (edge - a.y()) / (b.y() - a.y());
      return Point(a.x() + *t * (b.x() - a.x()), edge);
    case kLeft:
    case kRight:
      edge = stage == kLeft ? box.min_point.x() : box.max_point.x();
      *t = (edge - a.x()) / (b.x() - a.x());
      return Point(edge, a.y() + *t * (b.y() - a.y()));
    default:
      return Point(0, 0);
  }
}

void R2Clipper::ResetStages() {
  for (Stage& s : stages_) s = Stage{kInvalidPoint, false, kInvalidPoint, false, 0};
}

// `flag` tells whether the edge that leaves `p` lies on the box. It travels with the point through
// the stages, and `flags` stays the same length as `out`.
void R2Clipper::HandlePolygonPoint(R2Polyline* out, int stage,
                                   const R2BoundingBox& box, const Point& p,
                                   bool flag, std::vector<bool>* flags) {
  if (stage == kOutput) {
    // Of two equal points in a row the later one starts the following edge, so its flag wins.
    if (!out->empty() && (*out)[out->size() - 1] == p) {
      flags->back() = flag;
    } else {
      out->AddPoint(p);
      flags->push_back(flag);
    }
    return;
  }
  Stage& s = stages_[stage];
  // The first point is only remembered here. It moves on when the caller feeds it in again to
  // close the loop, once the point before it is known.
  if (s.first == kInvalidPoint) {
    s.first = s.previous = p;
    s.first_flag = s.previous_flag = flag;
    return;
  }
  const ClipStage clip_stage = static_cast<ClipStage>(stage);
  const bool inside = IsInside(clip_stage, box, p);
  const bool previous_inside = IsInside(clip_stage, box, s.previous);
  double t;
  if (inside && !previous_inside) {
    // The stretch from the crossing to `p` is the rest of the edge that left the previous point,
    // so the crossing inherits that point's flag.
    const Point x = FindIntersection(clip_stage, box, p, s.previous, &t);
    HandlePolygonPoint(out, stage + 1, box, x, s.previous_flag, flags);
    HandlePolygonPoint(out, stage + 1, box, p, flag, flags);
  } else if (inside) {
    HandlePolygonPoint(out, stage + 1, box, p, flag, flags);
  } else if (previous_inside) {
    // After leaving, the next point this stage emits is on the same edge line, so the crossing is
    // flagged as starting a box edge.
    const Point x = FindIntersection(clip_stage, box, s.previous, p, &t);
    HandlePolygonPoint(out, stage + 1, box, x, true, flags);
  }
  s.previous = p;
  s.previous_flag = flag;
}

R2Polygon* R2Clipper::ClipPolygon(const R2Polygon& polygon,
                                  const R2BoundingBox& box) {
  return ClipPolygonAndGetClippedEdges(polygon, box, nullptr);
}

R2Polygon* R2Clipper::ClipPolygonAndGetClippedEdges(
    const R2Polygon& polygon, const R2BoundingBox& box,
    std::vector<int>* clipped_edges) {
  if (clipped_edges != nullptr) clipped_edges->clear();
  // Checked before anything else, so one short hole refuses the whole polygon, even if it would
  // otherwise be copied unchanged.
  for (int k = 0; k < polygon.num_loops(); ++k) {
    if (polygon.loop(k).size() < 3) return nullptr;
  }
  const R2BoundingBox& bounds = polygon.bounding_box();
  if (box.Contains(bounds.min_point) && box.Contains(bounds.max_point)) {
    return R2Polygon::Copy(polygon);
  }
  if (!box.Intersects(bounds)) return nullptr;

  R2Polygon* result = nullptr;
  int kept_points = 0;
  for (int k = 0; k < polygon.num_loops(); ++k) {
    ResetStages();
    R2Polyline out;
    std::vector<bool> flags;
    for (const Point& p : polygon.loop(k).points()) {
      HandlePolygonPoint(&out, kTop, box, p, false, &flags);
    }
    // Feeding each stage its first point again closes the loop through the
    // stages after it.
    for (int stage = kTop; stage <= kRight; ++stage) {
      const Stage& s = stages_[stage];
      if (s.first == kInvalidPoint) continue;
      const Point first = s.first;
      HandlePolygonPoint(&out, stage, box, first, s.first_flag, &flags);
    }
    // Closing can repeat the starting point at the end; it goes together with its flag.
    if (out.size() > 2 && out[out.size() - 1] == out[0]) {
      out.RemovePoint(out.size() - 1);
      flags.pop_back();
    }
    if (out.size() < 3) continue;
    // The first loop that survives becomes the outer one, whichever input loop it was.
    if (result == nullptr) {
      result = new R2Polygon(out);
    } else {
      result->AddHole(out);
    }
    if (clipped_edges != nullptr) {
      for (int i = 0; i < out.size(); ++i) {
        if (flags[i]) clipped_edges->push_back(kept_points + i);
      }
    }
    // Offsets the positions of the next loop: after a 4-point outer loop, point 1 of the first
    // kept hole is reported as 5.
    kept_points += out.size();
  }
  return result;
}

// `first` means that `p` is not connected to the point before it. A stage then ignores its
// previous point, and the output stage opens a new piece. This is also why `previous` is set
// before it is ever read.
void R2Clipper::HandlePolylinePoint(std::vector<R2Polyline*>* pieces,
                                    std::vector<double>* starts, int stage,
                                    const R2BoundingBox& box, const Point& p,
                                    double t, bool first) {
  if (stage == kOutput) {
    if (first || pieces->empty()) {
      pieces->push_back(new R2Polyline);
      starts->push_back(t);
    }
    pieces->back()->AddPointDropDuplicates(p);
    return;
  }
  Stage& s = stages_[stage];
  const ClipStage clip_stage = static_cast<ClipStage>(stage);
  const bool inside = IsInside(clip_stage, box, p);
  if (first) {
    if (inside) HandlePolylinePoint(pieces, starts, stage + 1, box, p, t, true);
  } else {
    const bool previous_inside = IsInside(clip_stage, box, s.previous);
    double f;
    if (inside && previous_inside) {
      HandlePolylinePoint(pieces, starts, stage + 1, box, p, t, false);
    } else if (inside) {
      // f runs from `p` back to the previous point, so the coordinate is interpolated in that
      // direction too. For (0,2) to (4,2) and a left edge at x = 1, f is 0.75 and the start is 1 +
      // 0.75 * (0 - 1) = 0.25.
      const Point x = FindIntersection(clip_stage, box, p, s.previous, &f);
      HandlePolylinePoint(pieces, starts, stage + 1, box, x,
                          t + f * (s.previous_t - t), true);
      HandlePolylinePoint(pieces, starts, stage + 1, box, p, t, false);
    } else if (previous_inside) {
      const Point x = FindIntersection(clip_stage, box, s.previous, p, &f);
      HandlePolylinePoint(pieces, starts, stage + 1, box, x,
                          s.previous_t + f * (t - s.previous_t), false);
    }
  }
  s.previous = p;
  s.previous_t = t;
}

void R2Clipper::ClipPolyline(const R2Polyline& path, const R2BoundingBox& box,
                             std::vector<R2Polyline*>* pieces) {
  ClipPolylineAndGetStartCoordinates(path, box, pieces, nullptr);
}

void R2Clipper::ClipPolylineAndGetStartCoordinates(
    const R2Polyline& path, const R2BoundingBox& box,
    std::vector<R2Polyline*>* pieces, std::vector<double>* starts) {
  pieces->clear();
  std::vector<double> own_starts;
  // The pipeline writes start positions in any case, so a local vector takes them when the caller
  // wants none.
  if (starts == nullptr) starts = &own_starts;
  starts->clear();
  if (path.empty()) return;
  const R2BoundingBox bounds = path.GetBoundingBox();
  if (box.Contains(bounds.min_point) && box.Contains(bounds.max_point)) {
    pieces->push_back(R2Polyline::Copy(path));
    starts->push_back(0);
    return;
  }
  if (!box.Intersects(bounds)) return;
  ResetStages();
  std::vector<R2Polyline*> all;
  std::vector<double> all_starts;
  for (int i = 0; i < path.size(); ++i) {
    HandlePolylinePoint(&all, &all_starts, kTop, box, path[i], i, i == 0);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    // A piece of one point only touches the box and is dropped along with its start, which keeps
    // the two vectors parallel.
    if (all[i]->size() <= 1) {
      delete all[i];
      continue;
    }
    pieces->push_back(all[i]);
    starts->push_back(all_starts[i]);
  }
}

namespace {

constexpr int kLeftBit = 1, kRightBit = 2, kBottomBit = 4, kTopBit = 8;

// Zero means in the box or on its border. If two codes share a bit, both points are beyond the
// same edge and the segment between them misses the box.
int RegionCode(const R2BoundingBox& box, const Point& p) {
  int code = 0;
  if (p.x() < box.min_point.x()) code |= kLeftBit;
  if (p.x() > box.max_point.x()) code |= kRightBit;
  if (p.y() < box.min_point.y()) code |= kBottomBit;
  if (p.y() > box.max_point.y()) code |= kTopBit;
  return code;
}

// Moves `from`, which lies outside the box, along the line to `to` onto the
// first box edge it crosses (top, bottom, right, left).
Point FindFirstIntersection(const Point& from, const Point& to,
                            const R2BoundingBox& box) {
  // Only one edge is handled per call, so the result can still be outside another. From (0,0) to
  // (2,4) with the box (1,1)-(3,3), the first call gives (0.5,1) and the next (1,2). The ends must
  // not share a code bit, or the divisor could be zero.
  const int code = RegionCode(box, from);
  const double dx = to.x() - from.x(), dy = to.y() - from.y();
  if (code & kTopBit) {
    const double y = box.max_point.y();
    return Point(from.x() + dx * (y - from.y()) / dy, y);
  }
  if (code & kBottomBit) {
    const double y = box.min_point.y();
    return Point(from.x() + dx * (y - from.y()) / dy, y);
  }
  if (code & kRightBit) {
    const double x = box.max_point.x();
    return Point(x, from.y() + dy * (x - from.x()) / dx);
  }
  if (code & kLeftBit) {
    const double x = box.min_point.x();
    return Point(x, from.y() + dy * (x - from.x()) / dx);
  }
  LOG(DFATAL) << "Trying to call R2PolylineClipper::FindFirstIntersection() "
                 "but the given outside_from_point is NOT outside the region.";
  return Point(std::nan(""), std::nan(""));
}

// Exact comparison is enough, since cut points take their edge coordinate straight from the box.
bool OnBorder(const R2BoundingBox& box, const Point& p) {
  return box.Contains(p) &&
         (p.x() == box.min_point.x() || p.x() == box.max_point.x() ||
          p.y() == box.min_point.y() || p.y() == box.max_point.y());
}

}  // namespace

void R2PolylineClipper::ClipPolyline(const R2Polyline& path,
                                     const R2BoundingBox& box,
                                     std::vector<R2Polyline*>* pieces) const {
  if (path.empty()) return;
  const R2BoundingBox bounds = path.GetBoundingBox();
  if (box.Contains(bounds)) {
    if (type_ == kKeepInside) pieces->push_back(R2Polyline::Copy(path));
    return;
  }
  if (!box.Intersects(bounds)) {
    if (type_ == kKeepOutside) pieces->push_back(R2Polyline::Copy(path));
    return;
  }
  auto wanted = [&](const Point& p) {
    return type_ == kKeepInside ? box.Contains(p) : !box.Contains(p);
  };
  R2Polyline* piece = nullptr;
  for (int i = 0; i + 1 < path.size(); ++i) {
    const Point& a = path[i];
    const Point& b = path[i + 1];
    Point clipped_a = a, clipped_b = b;
    int code_a = RegionCode(box, clipped_a), code_b = RegionCode(box, clipped_b);
    // Ends when both points are in the box or both are beyond one edge. From (0,2.5) to (1.5,4)
    // with the box (1,1)-(3,3), the start moves to (1,3.5), which shares the top bit with the end:
    // a miss.
    while (!(code_a == 0 && code_b == 0) && (code_a & code_b) == 0) {
      if (code_a != 0) {
        clipped_a = FindFirstIntersection(clipped_a, clipped_b, box);
        code_a = RegionCode(box, clipped_a);
      } else {
        clipped_b = FindFirstIntersection(clipped_b, clipped_a, box);
        code_b = RegionCode(box, clipped_b);
      }
    }
    // The cut points split the segment into parts that are each wholly inside or outside, such as
    // (0,2), (1,2), (3,2), (4,2) for a path across the box.
    std::vector<Point> sub = {a, clipped_a};
    if (clipped_a != clipped_b) sub.push_back(clipped_b);
    sub.push_back(b);
    for (size_t j = 0; j + 1 < sub.size(); ++j) {
      const Point& u = sub[j];
      const Point& v = sub[j + 1];
      if (u == v) continue;  // a repeated sub-point adds no piece
      if (!(wanted(u) || OnBorder(box, u)) || !(wanted(v) || OnBorder(box, v))) {
        continue;
      }
      // The box is convex, so a part with both ends on the border runs through it or along it,
      // never outside.
      if (type_ == kKeepOutside && OnBorder(box, u) && OnBorder(box, v)) continue;
      // A part that starts where the last piece ended extends it; any gap opens a new piece.
      // Pieces the caller already had in the vector are never extended.
      if (piece == nullptr || (*piece)[piece->size() - 1] != u) {
        piece = new R2Polyline;
        pieces->push_back(piece);
        piece->AddPoint(u);
      }
      piece->AddPointDropDuplicates(v);
    }
  }
}
