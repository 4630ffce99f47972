#ifndef UTIL_GEOMETRY2D_CLIPPER_H_
#define UTIL_GEOMETRY2D_CLIPPER_H_

// Clipping planar shapes by an axis-aligned box. Results are new objects
// that the caller owns. A clipper keeps per-call state: one per thread.

#include <vector>

#include "util/geometry2d/polygon.h"
#include "util/geometry2d/polyline.h"
#include "util/geometry2d/r2.h"

// A four-stage pipeline, one stage per box edge (top, left, bottom, right).
class R2Clipper {
 public:
  using Point = util::math::Vector2<double>;

  enum ClipStage { kTop = 0, kLeft = 1, kBottom = 2, kRight = 3, kOutput = 4 };

  // Every loop clipped, holes kept; null when nothing remains or a loop has
  // fewer than 3 points. clipped_edges receives the positions (over the
  // result's loops, outer first) of the points whose following edge lies
  // on the box.
  R2Polygon* ClipPolygon(const R2Polygon& polygon, const R2BoundingBox& box);
  R2Polygon* ClipPolygonAndGetClippedEdges(const R2Polygon& polygon,
                                           const R2BoundingBox& box,
                                           std::vector<int>* clipped_edges);

  // The pieces of the path inside the box, and where along the input each
  // starts (a fractional point index). Both vectors are cleared first.
  void ClipPolyline(const R2Polyline& path, const R2BoundingBox& box,
                    std::vector<R2Polyline*>* pieces);
  void ClipPolylineAndGetStartCoordinates(const R2Polyline& path,
                                          const R2BoundingBox& box,
                                          std::vector<R2Polyline*>* pieces,
                                          std::vector<double>* starts);

  // The stage's half-plane (false for the output stage).
  static bool IsInside(ClipStage stage, const R2BoundingBox& box,
                       const Point& p);
  // Where segment a→b meets the stage's edge line; t the fraction from a.
  static Point FindIntersection(ClipStage stage, const R2BoundingBox& box,
                                const Point& a, const Point& b, double* t);

 private:
  struct Stage {
    Point first;
    bool first_flag = false;
    Point previous;
    bool previous_flag = false;
    double previous_t = 0;
  };

  void ResetStages();
  void HandlePolygonPoint(R2Polyline* out, int stage, const R2BoundingBox& box,
                          const Point& p, bool flag, std::vector<bool>* flags);
  void HandlePolylinePoint(std::vector<R2Polyline*>* pieces,
                           std::vector<double>* starts, int stage,
                           const R2BoundingBox& box, const Point& p, double t,
                           bool first);

  Stage stages_[4];
};

// Clips polylines segment by segment with region codes, keeping either the
// inside or the outside of the box. Pieces are appended.
class R2PolylineClipper {
 public:
  using Point = util::math::Vector2<double>;

  enum ClippingType { kKeepInside = 0, kKeepOutside = 1 };

  explicit R2PolylineClipper(ClippingType type) : type_(type) {}

  void ClipPolyline(const R2Polyline& path, const R2BoundingBox& box,
                    std::vector<R2Polyline*>* pieces) const;

 private:
  ClippingType type_;
};

#endif  // UTIL_GEOMETRY2D_CLIPPER_H_
