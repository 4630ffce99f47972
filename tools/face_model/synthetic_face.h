// The synthetic face pattern that the bundled detector model finds.
//
// A face is a disc of grey level 255 on a background of at most 100, with two
// dark eyes and a dark mouth (grey level 0). With centre (cx, cy) and radius
// R = diameter / 2 (pixel (x, y) covers [x, x+1) x [y, y+1)):
//   - disc: every pixel whose centre lies within R of (cx, cy);
//   - eyes: discs of radius 0.14 R at (cx -/+ 0.38 R, cy - 0.25 R);
//   - mouth: an ellipse with half-axes 0.4 R by 0.1 R at (cx, cy + 0.5 R).
// The landmarks the model reports sit at fixed fractions of R from the
// centre (see kLandmarkOffsets). The model is a pattern matcher designed by
// hand, not a trained face detector: it finds this pattern, not faces.
#ifndef TOOLS_FACE_MODEL_SYNTHETIC_FACE_H_
#define TOOLS_FACE_MODEL_SYNTHETIC_FACE_H_

#include <cstdint>

namespace face_model {

struct SyntheticFace {
  float center_x;
  float center_y;
  float diameter;
};

// Offsets (x, y) of the six landmarks from the face centre, in units of the
// radius, in the detector's default landmark order: LEFT_EYE (the subject's
// left, on the image's right), RIGHT_EYE, NOSE_TIP, MOUTH_CENTER,
// LEFT_EAR_TRAGION, RIGHT_EAR_TRAGION.
extern const float kLandmarkOffsets[6][2];

// Draws `face` into a grey image; pixels outside the image are skipped.
void DrawSyntheticFace(const SyntheticFace& face, uint8_t* pixels, int width,
                       int height, int bytes_per_row);

}  // namespace face_model

#endif  // TOOLS_FACE_MODEL_SYNTHETIC_FACE_H_
