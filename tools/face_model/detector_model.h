// Writes the bundled face detector model and its anchor layout.
//
// The model reads a grey uint8 image [1, H, W, 1] (any size) and emits, for
// each of the four default anchor layers (strides 16, 32, 64, 128 with 3, 6,
// 6, 6 anchors per cell), a location output [1, ceil(H/s), ceil(W/s), 16 x
// anchors] and a score output [1, ceil(H/s), ceil(W/s), anchors], all uint8.
//
// It finds the synthetic face of synthetic_face.h when the face's diameter,
// in model pixels, is within about 10% of the size of the first (square)
// anchor of a layer: 32, 112, 160 or 208. Only that anchor of each cell ever
// scores; the others always report "no face".
//
// How it works: the image is thresholded at grey 128 (a RELU on pixels read
// with zero point 128) and averaged over 4x4 blocks; per layer, three
// convolutions centred on each anchor measure the contrast between the mean
// brightness near the anchor and the mean on a ring at about twice the face
// radius, the bright mass over the window (relative to a face of the
// anchor's size) and its first moments. The score is high for a strong
// contrast and the mass of a face of the anchor's size; the box centre is
// the centroid of the bright mass (two Newton steps from the nominal mass
// stand in for the division) and the size follows from the mass; the
// landmarks sit at fixed offsets from the centre.
//
// Like a converted model, it is quantised throughout: every activation is
// uint8 with one scale and zero point, weights are uint8 with one scale per
// tensor, and every convolution has an int32 bias (scale = input scale x
// weight scale, zero point 0). The scales are chosen so that each
// intermediate map covers what a cell that can score holds; the weights of
// the window convolutions lie within 127 codes of their zero point, which
// the runtime's direct single-channel kernel needs.
#ifndef TOOLS_FACE_MODEL_DETECTOR_MODEL_H_
#define TOOLS_FACE_MODEL_DETECTOR_MODEL_H_

#include <string>

namespace face_model {

// Bytes of the .tflite model.
std::string BuildSyntheticFaceDetectorModel();

// Bytes of the serialised AnchorLayers message of the default layout.
std::string BuildDefaultAnchorLayers();

}  // namespace face_model

#endif  // TOOLS_FACE_MODEL_DETECTOR_MODEL_H_
