/*
 * Draws the test face, a white disc with black eyes and mouth, into a caller's grey image, leaving
 * pixels outside the disc untouched, and defines the landmark offsets that go with it.
 */
#include "tools/face_model/synthetic_face.h"

#include <algorithm>
#include <cmath>

namespace face_model {

// {x, y} from the face centre in radii, y pointing down: at diameter 32, 0.38 is 6.08 pixels.
const float kLandmarkOffsets[6][2] = {
    {0.38f, -0.25f},   // LEFT_EYE
    {-0.38f, -0.25f},  // RIGHT_EYE
    {0.0f, 0.12f},     // NOSE_TIP
    {0.0f, 0.5f},      // MOUTH_CENTER
    {1.0f, 0.0f},      // LEFT_EAR_TRAGION
    {-1.0f, 0.0f},     // RIGHT_EAR_TRAGION
};

namespace {

// Level of the pattern at a point, or -1 outside the disc.
int PatternLevel(float dx, float dy, float r) {
  if (dx * dx + dy * dy > r * r) return -1;
  const float er = 0.14f * r;
  for (float ex : {-0.38f * r, 0.38f * r}) {
    const float ux = dx - ex, uy = dy + 0.25f * r;
    if (ux * ux + uy * uy <= er * er) return 0;
  }
  // Scaled so that the mouth ellipse, 0.4 r by 0.1 r in half-axes, becomes a unit circle.
  const float mx = dx / (0.4f * r), my = (dy - 0.5f * r) / (0.1f * r);
  if (mx * mx + my * my <= 1.0f) return 0;
  return 255;
}

}  // namespace

void DrawSyntheticFace(const SyntheticFace& face, uint8_t* pixels, int width,
                       int height, int bytes_per_row) {
  const float r = face.diameter / 2;
  // Clamping clips a face at the border; one wholly outside leaves an empty range.
  const int x0 = std::max(0, static_cast<int>(std::floor(face.center_x - r)));
  const int x1 = std::min(width - 1, static_cast<int>(std::ceil(face.center_x + r)));
  const int y0 = std::max(0, static_cast<int>(std::floor(face.center_y - r)));
  const int y1 = std::min(height - 1, static_cast<int>(std::ceil(face.center_y + r)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Samples at the pixel's centre, hence the 0.5.
      const int level =
          PatternLevel(x + 0.5f - face.center_x, y + 0.5f - face.center_y, r);
      if (level >= 0) pixels[y * bytes_per_row + x] = static_cast<uint8_t>(level);
    }
  }
}

}  // namespace face_model
