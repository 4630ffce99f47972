/*
 * Reduces a list of detected faces by comparing boxes and scores. The suppression pass sorts
 * indices, not faces, so a face is copied only once it is kept, and each candidate is measured
 * against the faces already in the output. The output is thus both result and working state; it is
 * cleared first, so it must not be the same object as the input.
 */
#include "face_detector/face_postprocessing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace sorvenda {
namespace {

float BoxArea(float x_min, float y_min, float x_max, float y_max) {
  const float width = x_max - x_min;
  const float height = y_max - y_min;
  // Two negative sides would otherwise multiply to a positive area. A zero height needs no test,
  // as the product is 0 anyway.
  if (width <= 0.0f || height < 0.0f) return 0.0f;
  return width * height;
}

float BoxArea(const Face::BoundingBox& box) {
  return BoxArea(box.x_min(), box.y_min(), box.x_max(), box.y_max());
}

}  // namespace

float ComputeIou(const Face& a, const Face& b) {
  const Face::BoundingBox& box_a = a.bounding_box();
  const Face::BoundingBox& box_b = b.bounding_box();
  // Written as "not positive" so that a box with NaN corners has no area.
  const float area_a = BoxArea(box_a);
  if (!(area_a > 0.0f)) return 0.0f;
  const float area_b = BoxArea(box_b);
  if (!(area_b > 0.0f)) return 0.0f;
  const float intersection =
      BoxArea(std::max(box_a.x_min(), box_b.x_min()),
              std::max(box_a.y_min(), box_b.y_min()),
              std::min(box_a.x_max(), box_b.x_max()),
              std::min(box_a.y_max(), box_b.y_max()));
  // For boxes (0,0,2,1) and (1,0,3,1) this gives 1 / (2 + 2 - 1) = 1/3.
  return intersection / (area_a + area_b - intersection);
}

void PerformNms(float iou_threshold, float max_num_faces, const Faces& faces,
                Faces* selected) {
  selected->Clear();
  std::vector<int> order(faces.face_size());
  std::iota(order.begin(), order.end(), 0);
  // A NaN score sorts as the lowest; compared as it is, it would break the
  // ordering the sort relies on.
  auto key = [&faces](int i) {
    const float score = faces.face(i).score();
    return std::isnan(score) ? -std::numeric_limits<float>::infinity() : score;
  };
  // The sort is not stable: faces with equal scores come in no fixed order.
  std::sort(order.begin(), order.end(),
            [&key](int i, int j) { return key(i) > key(j); });
  for (int index : order) {
    const Face& candidate = faces.face(index);
    bool suppressed = false;
    for (const Face& kept : selected->face()) {
      // Disjoint boxes give 0, so a threshold of 0 or less keeps just the first candidate.
      if (ComputeIou(candidate, kept) >= iou_threshold) {
        suppressed = true;
        break;
      }
    }
    if (!suppressed) *selected->add_face() = candidate;
    if (static_cast<float>(selected->face_size()) >= max_num_faces) break;
  }
}

void PerformNms(float iou_threshold, const Faces& faces, Faces* selected) {
  PerformNms(iou_threshold, static_cast<float>(faces.face_size()), faces,
             selected);
}

void ThresholdFaces(float threshold, const Faces& faces, Faces* selected) {
  selected->Clear();
  for (const Face& face : faces.face()) {
    // A NaN score fails this comparison and is dropped.
    if (face.score() >= threshold) *selected->add_face() = face;
  }
}

}  // namespace sorvenda
