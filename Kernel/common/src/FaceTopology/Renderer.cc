/*
 * Draws meshes and textured models into grey or colour images by scan-converting their triangles
 * against a depth buffer. renderToImage picks between a lit surface, a texture taken from one side
 * of the face, and a blend of each triangle's texture with that of its mirror triangle. The two
 * texture renderers share a pass that also records in a mask how each pixel was painted. Once all
 * triangles are drawn, that mask drives two row-wise passes, which fill flat stretches from their
 * neighbours and fade the face's edge into the background.
 */
#include "Kernel/common/src/FaceTopology/Renderer.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceTopology/Functions.h"
#include "Kernel/common/src/FaceTopology/Model.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Triangle.h"

namespace {

// The nearest integer (ties away from zero); NaN gives 0.
int32 nearest(double vA) {
  if (!(vA == vA)) return 0;
  // Out-of-range values are clamped first, because converting them to int32 would not be defined.
  if (vA > 2147483647.0) return 2147483647;
  if (vA < -2147483648.0) return -2147483647 - 1;
  return int32(std::lround(vA));
}

uint8 luminance(int32 rA, int32 gA, int32 bA) {
  // The weights add up to 65536, so the shift by 16 divides by their sum and a grey input keeps
  // its value: 200, 200, 200 gives 200. The 32768 rounds to nearest.
  return uint8((19596 * (rA & 255) + 38469 * (gA & 255) + 7471 * (bA & 255) +
                32768) >> 16);
}

float dot(const ets_Float3DVec& aA, const ets_Float3DVec& bA) {
  return aA.xE * bA.xE + aA.yE * bA.yE + aA.zE * bA.zE;
}

// The triangle of the nodes' reference points in the texture, at z = 0.
ets_Triangle3D textureTriangle(const vtp_Model& modelA, const ets_Int3DVec& tA) {
  ets_Triangle3D t;
  t.p1E = ets_Float3DVec(modelA.refArrE[tA.xE].xE, modelA.refArrE[tA.xE].yE, 0);
  t.p2E = ets_Float3DVec(modelA.refArrE[tA.yE].xE, modelA.refArrE[tA.yE].yE, 0);
  t.p3E = ets_Float3DVec(modelA.refArrE[tA.zE].xE, modelA.refArrE[tA.zE].yE, 0);
  return t;
}

// The image a render operation draws into: resized, filled with the
// background, grey or colour.
struct Canvas {
  eim_ByteImage* greyE = nullptr;
  eim_RGBByteImage* rgbE = nullptr;
  int32 widthE = 0;
  int32 heightE = 0;

  Canvas(eim_Image& imageA, int32 widthA, int32 heightA,
         const ebs_RGBByte& backgroundA, const char* signatureA) {
    // A negative size counts as 0, so the image and the depth buffer built from widthE and heightE
    // are simply empty. Resizing comes before the fill because the pixels written below must be
    // those of the new size.
    const int32 w = widthA > 0 ? widthA : 0, h = heightA > 0 ? heightA : 0;
    imageA.size(w, h);
    if (imageA.pid().idE == eim_BYTE_IMAGE_ID) {
      greyE = static_cast<eim_ByteImage*>(&imageA);
      greyE->init(backgroundA.gray());
    } else if (imageA.pid().idE == eim_RGB_BYTE_IMAGE_ID) {
      rgbE = static_cast<eim_RGBByteImage*>(&imageA);
      for (int32 i = 0; i < w * h; ++i) rgbE->arrPtrE[i] = backgroundA;
    } else {
      throw ert_Error("%s:\ntype of imageA (%s) not supported", signatureA,
                      imageA.pid().nameE);
    }
    widthE = w;
    heightE = h;
  }
  // The constructor either sets exactly one of the two pointers or throws, so testing one of them
  // is enough.
  void put(int32 indexA, const ebs_RGBByte& colourA) const {
    if (greyE != nullptr) {
      greyE->arrPtrE[indexA] = colourA.gray();
    } else {
      rgbE->arrPtrE[indexA] = colourA;
    }
  }
};

// A render pass's depth buffer: triangles are scan-converted and each pixel
// nearer than what the buffer holds is handed to pixelA(x, y, index).
class DepthBuffer {
 public:
  // Smaller depth is nearer. Starting at FLT_MAX lets the first triangle with an ordinary depth
  // win each pixel.
  DepthBuffer(int32 widthA, int32 heightA)
      : widthE(widthA), heightE(heightA),
        depthE(size_t(widthA) * size_t(heightA), FLT_MAX) {}

  // nA is the triangle's unit normal; the depth follows its plane through
  // the first corner, advancing by -n.x / n.z along a row.
  template <class Pixel>
  void draw(const ets_Triangle3D& triangleA, const ets_Float3DVec& nA,
            Pixel pixelA) {
    const ets_Float3DVec& p0 = triangleA.p1E;
    // A triangle seen exactly edge-on has no depth slope; it takes the depth of its first corner
    // throughout, which avoids a division by zero.
    const float step = nA.zE == 0 ? 0.0f : -nA.xE / nA.zE;
    vtp_scanTriangle(triangleA, widthE, heightE, [&](int32 yA, int32 x0A, int32 x1A) {
      float z = p0.zE;
      if (nA.zE != 0) {
        // Depth at the centre of the row's first pixel. With normal (-0.6, 0, 0.8) and first
        // corner at x = 2, z = 10, pixel 2 has its centre at 2.5 and gets 10 + 0.6 * 0.5 / 0.8 =
        // 10.375; each further pixel adds the step 0.75.
        z = p0.zE - (nA.xE * (x0A + 0.5f - p0.xE) + nA.yE * (yA + 0.5f - p0.yE)) /
                        nA.zE;
      }
      const int32 row = yA * widthE;
      for (int32 x = x0A; x < x1A; ++x, z += step) {
        float& d = depthE[size_t(row + x)];
        // At equal depth the triangle drawn first keeps the pixel. Written as a negation, the test
        // also rejects a NaN depth.
        if (!(z < d)) continue;
        d = z;
        pixelA(x, yA, row + x);
      }
    });
  }

 private:
  int32 widthE;
  int32 heightE;
  std::vector<float> depthE;
};

// The per-channel arithmetic of the mask passes on grey and colour pixels.
struct GreyOps {
  static void get(uint8 pA, double* cA) { cA[0] = pA; }
  // The mask passes only mix two byte colours with weights between 0 and 1, so the rounded value
  // fits a byte and the cast does not wrap.
  static uint8 make(const double* cA) { return uint8(nearest(cA[0])); }
  static const int kChannels = 1;
};
struct RgbOps {
  static void get(const ebs_RGBByte& pA, double* cA) {
    cA[0] = pA.rE;
    cA[1] = pA.gE;
    cA[2] = pA.bE;
  }
  static ebs_RGBByte make(const double* cA) {
    return ebs_RGBByte(uint8(nearest(cA[0])), uint8(nearest(cA[1])),
                       uint8(nearest(cA[2])));
  }
  static const int kChannels = 3;
};
// Picks the channel arithmetic from the pixel type at compile time. The general template has no
// definition, so maskPasses on another pixel type does not compile.
template <class Pixel>
struct OpsOf;
template <>
struct OpsOf<uint8> : GreyOps {};
template <>
struct OpsOf<ebs_RGBByte> : RgbOps {};

// The texture of a model, or null when it has none to sample.
const eim_Image* textureOf(const vtp_Model& modelA) {
  // An empty reference and an object that is not an image both come out as null, and renderToImage
  // then draws the plain surface.
  return dynamic_cast<const eim_Image*>(modelA.textureE.get());
}

// The mirror triangle of triangle tA, or false.
bool mirrorOf(const vtp_Model& modelA, int32 tA, ets_Int3DVec& mirrorA) {
  return modelA.getOppositeTriag(tA, mirrorA);
}

// What the two texture renderers share: the image, the mask, the depth
// buffer, the light and the texture; finish runs the mask passes.
struct TexturePass {
  // Must stay declared before depthE: members are initialised in order of declaration, and the
  // depth buffer takes its size from the finished canvas.
  Canvas canvasE;
  // 0 marks background and flat pixels seen from behind, 1 textured pixels, 2 flat pixels of
  // triangles that face the viewer or lie edge-on. maskPasses relies on these three values.
  eim_ByteImage maskE;
  DepthBuffer depthE;
  ets_Float3DVec lightE;
  const eim_Image* textureE;

  TexturePass(const vtp_Renderer& rendererA, const vtp_Model& modelA,
              eim_Image& imageA, int32 widthA, int32 heightA,
              const char* signatureA)
      : canvasE(imageA, widthA, heightA, rendererA.backgroundColorE, signatureA),
        depthE(canvasE.widthE, canvasE.heightE),
        lightE(rendererA.lightVecE.normalized()),
        textureE(textureOf(modelA)) {
    maskE.size(canvasE.widthE, canvasE.heightE);
    maskE.init(0);
  }
  // Call it after the last triangle: the mask passes read neighbouring pixels, and a nearer
  // triangle drawn later would still change both the image and the mask.
  void finish(const vtp_Renderer& rendererA, const vtp_Model& modelA) {
    if (canvasE.greyE != nullptr) {
      rendererA.processMask(modelA, maskE, *canvasE.greyE);
    } else {
      rendererA.processMask(modelA, maskE, *canvasE.rgbE);
    }
  }
};

}  // namespace

ets_Float3DVec vtp_rgbVec(const ebs_RGBByte& colourA) {
  return ets_Float3DVec(colourA.rE, colourA.gE, colourA.bE);
}

// Expects components from 0 to 255. The cast keeps the low eight bits of the rounded value and
// does not clamp.
ebs_RGBByte vtp_rgbByte(const ets_Float3DVec& vecA) {
  return ebs_RGBByte(uint8(nearest(vecA.xE)), uint8(nearest(vecA.yE)),
                     uint8(nearest(vecA.zE)));
}

ebs_RGBByte vtp_rgbPixel(const eim_Image& imageA, const ets_Float2DVec& posA) {
  return vtp_rgbByte(vtp_rgbVec(imageA, posA));
}

// Each channel is rounded before weighting, so the result is the luminance of the very pixel that
// vtp_rgbPixel gives for the same position.
uint8 vtp_grayPixel(const eim_Image& imageA, const ets_Float2DVec& posA) {
  const ets_Float3DVec v = vtp_rgbVec(imageA, posA);
  return luminance(nearest(v.xE), nearest(v.yE), nearest(v.zE));
}

// readData hands its result over through this operator, so a new field has to be added here as
// well as to the stored keys.
vtp_Renderer& vtp_Renderer::operator=(const vtp_Renderer& rendererA) {
  if (this == &rendererA) return *this;
  backgroundColorE = rendererA.backgroundColorE;
  fallbackColorE = rendererA.fallbackColorE;
  lightColorE = rendererA.lightColorE;
  lightVecE = rendererA.lightVecE;
  ambientIntensityE = rendererA.ambientIntensityE;
  showTextureE = rendererA.showTextureE;
  renderInsideE = rendererA.renderInsideE;
  renderReversedE = rendererA.renderReversedE;
  interpolateReversedE = rendererA.interpolateReversedE;
  textureRenderMethodE = rendererA.textureRenderMethodE;
  backgroundSmoothingE = rendererA.backgroundSmoothingE;
  blendRatioE = rendererA.blendRatioE;
  mirrorTextureE = rendererA.mirrorTextureE;
  return *this;
}

// flatA is only ever raised, never cleared: the caller passes in its own reason for drawing flat,
// and that survives the call.
ebs_RGBByte vtp_Renderer::faceColour(const ets_Float3DVec& nA,
                                     const ets_Float3DVec& lightA,
                                     bool& flatA) const {
  // Seen from behind: flat in the fallback colour unless the inside is
  // rendered.
  if (nA.zE < 0 && !renderInsideE) {
    flatA = true;
    return fallbackColorE;
  }
  return lit(dot(nA, lightA));
}

ebs_RGBByte vtp_Renderer::lit(float dA) const {
  // The ambient intensity is a floor, not an addition. With a light channel of 200 and an ambient
  // intensity of 0.25, a facing of 0.5 gives 100, while a facing of -0.3 is lifted to 0.25 and
  // gives 50. A NaN facing fails the comparison and gets the ambient value too.
  const float f = dA > ambientIntensityE ? dA : ambientIntensityE;
  auto channel = [&](uint8 cA) {
    // Clamped while still an int32, since an intensity above 1 can exceed 255 and would wrap in
    // the cast.
    const int32 v = nearest(double(f) * cA);
    return uint8(v > 255 ? 255 : (v < 0 ? 0 : v));
  };
  return ebs_RGBByte(channel(lightColorE.rE), channel(lightColorE.gE),
                     channel(lightColorE.bE));
}

void vtp_Renderer::render(const ebs_Object& objectA, ebs_Object& imageA,
                          int32 widthA, int32 heightA) const {
  auto* image = dynamic_cast<eim_Image*>(&imageA);
  if (image == nullptr) {
    throw ert_Error("%s:\ncannot render to %s",
                    "void vtp_Renderer::render( const ebs_Object& objectA, "
                    "ebs_Object& imageA, int32 widthA, int32 heightA ) const",
                    imageA.pid().nameE);
  }
  renderToImage(objectA, *image, widthA, heightA);
}

// Method 2 selects the blend, and every other value goes to renderTexture, which itself treats 1
// specially. With showTextureE off a model is drawn as a plain mesh.
void vtp_Renderer::renderToImage(const ebs_Object& objectA, eim_Image& imageA,
                                 int32 widthA, int32 heightA) const {
  const auto* model = objectA.is(vtp_MODEL_ID)
                          ? dynamic_cast<const vtp_Model*>(&objectA)
                          : nullptr;
  // A model without a texture has nothing to sample: its surface is drawn.
  if (showTextureE && model != nullptr && textureOf(*model) != nullptr) {
    if (textureRenderMethodE == 2) {
      renderSymMorphTexture(*model, imageA, widthA, heightA);
    } else {
      renderTexture(*model, imageA, widthA, heightA);
    }
    return;
  }
  const auto* mesh = objectA.is(vtp_MESH_ID) ? dynamic_cast<const vtp_Mesh*>(&objectA)
                                             : nullptr;
  if (mesh == nullptr) {
    throw ert_Error("%s:\ncannot render object '%s'\n",
                    "void vtp_Renderer::renderToImage( const ebs_Object& "
                    "objectA, eim_Image& imageA, int32 widthA, int32 heightA ) "
                    "const",
                    objectA.pid().nameE);
  }
  renderSurface(*mesh, imageA, widthA, heightA);
}

void vtp_Renderer::renderSurface(const vtp_Mesh& meshA, eim_Image& imageA,
                                 int32 widthA, int32 heightA) const {
  const Canvas canvas(imageA, widthA, heightA, backgroundColorE,
                      "void vtp_Renderer::renderSurface( const vtp_Mesh& meshA, "
                      "eim_Image& imageA, int32 widthA, int32 heightA ) const");
  // Uses the canvas's size, not the arguments, because a negative width converted to size_t would
  // ask for an enormous buffer.
  DepthBuffer depth(canvas.widthE, canvas.heightE);
  const ets_Float3DVec l = lightVecE.normalized();
  for (int32 t = 0; t < meshA.triagArrE.size(); ++t) {
    const ets_Triangle3D triangle = meshA.triangle(t);
    ets_Float3DVec n = triangle.surfaceVec().normalized();
    // Turns the normal of an inner side towards the viewer, so that it is lit and not drawn in the
    // fallback colour. The depth is unaffected, as only ratios of the normal's components enter
    // it.
    if (renderInsideE && n.zE < 0) n = n * -1.0f;
    const ebs_RGBByte colour = n.zE <= 0 ? fallbackColorE : lit(dot(n, l));
    depth.draw(triangle, n, [&](int32, int32, int32 indexA) {
      canvas.put(indexA, colour);
    });
  }
}

// Each triangle samples the texture under its own nodes or under those of its mirror triangle,
// never a mixture. The decision is made once per triangle; the depth buffer then settles which
// triangle owns a pixel.
void vtp_Renderer::renderTexture(const vtp_Model& modelA, eim_Image& imageA,
                                 int32 widthA, int32 heightA) const {
  TexturePass pass(*this, modelA, imageA, widthA, heightA,
                   "void vtp_Renderer::renderTexture( const vtp_Model& modelA, "
                   "eim_Image& imageA, int32 widthA, int32 heightA ) const");
  const Canvas& canvas = pass.canvasE;
  const eim_Image* texture = pass.textureE;
  eim_ByteImage& mask = pass.maskE;
  for (int32 t = 0; t < modelA.triagArrE.size(); ++t) {
    const ets_Int3DVec& corners = modelA.triagArrE[t];
    const ets_Triangle3D image = modelA.triangle(t);
    ets_Triangle3D source = textureTriangle(modelA, corners);
    ets_Float3DVec nT = source.surfaceVec();
    ets_Int3DVec mirror;
    if (mirrorOf(modelA, t, mirror)) {
      const ets_Triangle3D other = textureTriangle(modelA, mirror);
      const ets_Float3DVec nO = other.surfaceVec();
      // Mirrored corners run round the other way, so the mirror's normal is negated before
      // comparing. With nT.zE = 20 and nO.zE = -50 the test is 20 < 50 and the mirror side, seen
      // more squarely or larger, is taken. Method 1 does not consult mirrorTextureE.
      const bool better = textureRenderMethodE == 1 && nT.zE < -nO.zE;
      const bool always = textureRenderMethodE != 1 && mirrorTextureE;
      if (better || always) {
        source = other;
        nT = nO * -1.0f;
      }
    }
    // Maps output pixels to texture positions, the direction needed to look up one sample for each
    // pixel drawn.
    const ets_Float2DAlt map = image.prjAlt(source);
    const ets_Float3DVec n = image.surfaceVec().normalized();
    // A triangle that is turned over in the texture was hidden in the source image and has no
    // texture of its own. faceColour may still raise this flag, so it has to run before drawing
    // starts.
    bool flat = nT.zE < 0 && !renderReversedE;
    const ebs_RGBByte colour = faceColour(n, pass.lightE, flat);
    // Value 2 lets the interpolation pass replace the flat colour, while 0 leaves a surface seen
    // from behind to be treated as background.
    const uint8 flatMask = n.zE >= 0 ? 2 : 0;
    pass.depthE.draw(image, n, [&](int32 xA, int32 yA, int32 indexA) {
      if (flat) {
        canvas.put(indexA, colour);
        mask.arrPtrE[indexA] = flatMask;
        return;
      }
      // Adding 0.5 samples at the pixel's centre, matching the point at which the depth is
      // evaluated.
      const ets_Float2DVec q = map * ets_Float2DVec(xA + 0.5f, yA + 0.5f);
      if (canvas.greyE != nullptr) {
        canvas.greyE->arrPtrE[indexA] = vtp_grayPixel(*texture, q);
      } else {
        canvas.rgbE->arrPtrE[indexA] = vtp_rgbPixel(*texture, q);
      }
      mask.arrPtrE[indexA] = 1;
    });
  }
  pass.finish(*this, modelA);
}

// Mixes, pixel by pixel, the texture of each triangle with that of its mirror triangle. The
// weights come from how well the texture saw the nodes on each side, interpolated across the
// triangle, so the change from one side to the other is gradual.
void vtp_Renderer::renderSymMorphTexture(const vtp_Model& modelA,
                                         eim_Image& imageA, int32 widthA,
                                         int32 heightA) const {
  TexturePass pass(*this, modelA, imageA, widthA, heightA,
                   "void vtp_Renderer::renderSymMorphTexture( const vtp_Model& "
                   "modelA, eim_Image& imageA, int32 widthA, int32 heightA ) "
                   "const");
  const Canvas& canvas = pass.canvasE;
  const eim_Image* texture = pass.textureE;
  eim_ByteImage& mask = pass.maskE;

  // How squarely the texture saw each node: the mean facing of its
  // triangles in the texture.
  const int32 nodes = modelA.size();
  std::vector<double> facing(size_t(nodes), 0.0);
  std::vector<int32> count(size_t(nodes), 0);
  for (int32 t = 0; t < modelA.triagArrE.size(); ++t) {
    const ets_Int3DVec& c = modelA.triagArrE[t];
    // The vector is not normalised, so larger texture triangles weigh more in the mean: z values
    // of 30 and 10 give a node 20. A node without triangles keeps 0.
    const float z = textureTriangle(modelA, c).surfaceVec().zE;
    for (int32 k : {c.xE, c.yE, c.zE}) {
      facing[size_t(k)] += z;
      ++count[size_t(k)];
    }
  }
  for (int32 i = 0; i < nodes; ++i) {
    if (count[size_t(i)] > 0) facing[size_t(i)] /= count[size_t(i)];
  }
  auto weights = [&](const ets_Int3DVec& cA) {
    return ets_Float3DVec(float(facing[size_t(cA.xE)]), float(facing[size_t(cA.yE)]),
                          float(facing[size_t(cA.zE)]));
  };

  for (int32 t = 0; t < modelA.triagArrE.size(); ++t) {
    const ets_Int3DVec& corners = modelA.triagArrE[t];
    const ets_Triangle3D image = modelA.triangle(t);
    const ets_Float3DVec n = image.surfaceVec().normalized();
    ets_Triangle3D own = textureTriangle(modelA, corners);
    ets_Float3DVec nT = own.surfaceVec();
    // The plane u x + v y + w through the corners' facing weights.
    ets_Float3DMat inverse(image.p1E.xE, image.p1E.yE, 1, image.p2E.xE,
                           image.p2E.yE, 1, image.p3E.xE, image.p3E.yE, 1);
    inverse.invert();
    // Solving for the corners gives the plane directly. For corners (0, 0), (10, 0), (0, 10) with
    // weights 2, 4, 2 it is u = 0.2, v = 0, w = 2, which yields 3 at (5, 0).
    ets_Float3DVec ownPlane = inverse * weights(corners);
    // Without a mirror triangle both sides stay the same, so the blend below returns the
    // triangle's own texture whatever the ratio.
    ets_Triangle3D other = own;
    ets_Float3DVec nM = nT;
    ets_Float3DVec otherPlane = ownPlane;
    ets_Int3DVec mirror;
    if (mirrorOf(modelA, t, mirror)) {
      other = textureTriangle(modelA, mirror);
      nM = other.surfaceVec() * -1.0f;
      // No sign change here, unlike for nM: the node facings were summed over triangles in their
      // own winding.
      otherPlane = inverse * weights(mirror);
      // Swapping texture, normal and weights together keeps each side consistent; blendRatioE then
      // scales the side that was originally the triangle's own.
      if (mirrorTextureE) {
        std::swap(own, other);
        std::swap(nT, nM);
        std::swap(ownPlane, otherPlane);
      }
    }
    const ets_Float2DAlt ownMap = image.prjAlt(own);
    const ets_Float2DAlt otherMap = image.prjAlt(other);
    // Flat only if neither side was visible in the texture, since one visible side is enough to
    // supply colour.
    bool flat = nT.zE < 0 && nM.zE < 0 && !renderReversedE;
    const ebs_RGBByte colour = faceColour(n, pass.lightE, flat);
    const uint8 flatMask = n.zE >= 0 ? 2 : 0;
    auto weight = [](const ets_Float3DVec& planeA, const ets_Float2DVec& qA) {
      // Squaring favours the better side: interpolated facings of 3 and 1 become 9 and 1, which at
      // a blend ratio of 1 are shares of 0.9 and 0.1. A facing that is zero or negative counts as
      // 0.
      const float v = planeA.xE * qA.xE + planeA.yE * qA.yE + planeA.zE;
      // A singular corner matrix gives no plane: weight 0.
      return v > 0 && std::isfinite(v) ? v * v : 0.0f;
    };
    pass.depthE.draw(image, n, [&](int32 xA, int32 yA, int32 indexA) {
      if (flat) {
        canvas.put(indexA, colour);
        mask.arrPtrE[indexA] = flatMask;
        return;
      }
      const ets_Float2DVec q(xA + 0.5f, yA + 0.5f);
      const float wo = weight(ownPlane, q);
      const float wm = weight(otherPlane, q) * blendRatioE;
      // Equal halves remain when neither side has a usable weight, which also avoids dividing by
      // zero.
      float fo = 0.5f, fm = 0.5f;
      if (wo + wm > 0 && std::isfinite(wo + wm)) {
        fo = wo / (wo + wm);
        fm = wm / (wo + wm);
      }
      const ets_Float2DVec a = ownMap * q, b = otherMap * q;
      if (canvas.greyE != nullptr) {
        // The samples are mixed as floats and rounded once, so the blend does not add up two
        // rounding errors.
        canvas.greyE->arrPtrE[indexA] = uint8(nearest(
            fo * vtp_floatPixel(*texture, a) + fm * vtp_floatPixel(*texture, b)));
      } else {
        const ets_Float3DVec sa = vtp_rgbVec(*texture, a), sb = vtp_rgbVec(*texture, b);
        canvas.rgbE->arrPtrE[indexA] =
            vtp_rgbByte(ets_Float3DVec(fo * sa.xE + fm * sb.xE, fo * sa.yE + fm * sb.yE,
                                       fo * sa.zE + fm * sb.zE));
      }
      mask.arrPtrE[indexA] = 1;
    });
  }
  pass.finish(*this, modelA);
}

// Works on each row by itself, with pixels and mask in the same row-major layout. The
// interpolation has to come before the smoothing, because the fade may start from a pixel that the
// interpolation has just filled.
template <class Pixel>
void vtp_Renderer::maskPasses(eim_ByteImage& maskA, Pixel* pixelsA,
                              int32 widthA, int32 heightA,
                              const Pixel& backgroundA) const {
  typedef OpsOf<Pixel> Ops;
  const int n = Ops::kChannels;
  if (widthA <= 0 || heightA <= 0) return;
  double g[3], e[3], a[3], c[3], out[3];
  Ops::get(backgroundA, g);
  for (int32 y = 0; y < heightA; ++y) {
    Pixel* px = pixelsA + int64(y) * widthA;
    const uint8* m = maskA.arrPtrE + int64(y) * widthA;
    if (interpolateReversedE) {
      for (int32 j = 0; j < widthA;) {
        if (m[j] != 2) {
          ++j;
          continue;
        }
        // The run of flat pixels is [j, end); e becomes the colour at its left end and a that at
        // its right end.
        int32 end = j;
        while (end < widthA && m[end] == 2) ++end;
        const bool left = j >= 1, right = end < widthA;
        if (left && !right) {
          Ops::get(px[j - 1], e);
          Ops::get(px[j - 1], a);
        } else if (right && !left) {
          Ops::get(px[end], e);
          Ops::get(px[end], a);
        } else if (!left && !right) {
          Ops::get(backgroundA, e);
          Ops::get(backgroundA, a);
        } else if (m[j - 1] == 1) {
          // With texture on the left, the run blends towards the right neighbour if that is
          // textured too, and otherwise holds the left colour.
          Ops::get(px[j - 1], e);
          Ops::get(m[end] == 1 ? px[end] : px[j - 1], a);
        } else {
          // Here the left neighbour is background, so the run takes the right neighbour's colour
          // if it is textured and the background colour if not.
          Ops::get(m[end] == 1 ? px[end] : backgroundA, e);
          Ops::get(m[end] == 1 ? px[end] : backgroundA, a);
        }
        const int32 k = end - j;
        for (int32 i = 0; i < k; ++i) {
          for (int ch = 0; ch < n; ++ch) {
            // Samples at pixel centres, so neither end colour is repeated exactly: from 100 to 200
            // over k = 4 pixels gives 112.5, 137.5, 162.5 and 187.5 before rounding.
            out[ch] = e[ch] + (a[ch] - e[ch]) * (i + 0.5) / k;
          }
          px[j + i] = Ops::make(out);
        }
        j = end;
      }
    }
    if (backgroundSmoothingE && m[0] == 0) {
      int32 f = 0;
      while (f < widthA && m[f] == 0) ++f;
      // A row of pure background has no edge colour to fade from, and px[f] would lie past its
      // end.
      if (f == widthA) continue;
      // Writes from fromA up to but not including stopA, letting the edge colour decay towards the
      // background by 1 % per pixel. From 200 over a background of 0 the first pixels are 198, 196
      // and 194.
      auto fade = [&](int32 fromA, int32 stepA, int32 stopA, const Pixel& colourA) {
        Ops::get(colourA, c);
        float w = 0.99f;
        for (int32 p = fromA; p != stopA; p += stepA, w *= 0.99f) {
          for (int ch = 0; ch < n; ++ch) out[ch] = g[ch] + (c[ch] - g[ch]) * w;
          px[p] = Ops::make(out);
        }
      };
      // Runs leftwards from the first covered pixel to the row's start; the stop of -1 makes pixel
      // 0 the last one written.
      fade(f - 1, -1, -1, px[f]);
      int32 h = f;
      while (h < widthA && m[h] != 0) ++h;
      if (h < widthA) fade(h, 1, widthA, px[h - 1]);
    }
  }
}

void vtp_Renderer::processMask(const vtp_Model&, eim_ByteImage& maskA,
                               eim_ByteImage& imageA) const {
  // Uses the same grey conversion as the canvas fill, so the fade tends to the value the
  // background already has.
  maskPasses(maskA, imageA.arrPtrE, imageA.width(), imageA.height(),
             backgroundColorE.gray());
}

void vtp_Renderer::processMask(const vtp_Model&, eim_ByteImage& maskA,
                               eim_RGBByteImage& imageA) const {
  maskPasses(maskA, imageA.arrPtrE, imageA.width(), imageA.height(),
             backgroundColorE);
}

// The labels, without padding and equals sign, are the keys readData looks up, so the two lists
// must change together.
esm_OutStream& vtp_Renderer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "background color =      ", backgroundColorE);
  esm_writeAligned(outA, "fallback color =        ", fallbackColorE);
  esm_writeAligned(outA, "light color =           ", lightColorE);
  esm_writeAligned(outA, "light vec =             ", lightVecE);
  esm_writeAligned(outA, "ambient intensity =     ", ambientIntensityE);
  esm_writeAligned(outA, "show texture =          ", showTextureE);
  esm_writeAligned(outA, "render inside =         ", renderInsideE);
  esm_writeAligned(outA, "render reversed =       ", renderReversedE);
  esm_writeAligned(outA, "interpolate reversed =  ", interpolateReversedE);
  esm_writeAligned(outA, "texture render method = ", textureRenderMethodE);
  esm_writeAligned(outA, "background smoothing =  ", backgroundSmoothingE);
  esm_writeAligned(outA, "blend ratio =           ", blendRatioE);
  esm_writeAligned(outA, "mirror texture =        ", mirrorTextureE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vtp_Renderer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reading goes into a copy, so an error part way through leaves this renderer with its old
  // settings.
  vtp_Renderer read(*this);
  esm_readKeyedBlock(
      inA, {esm_key("background color", read.backgroundColorE),
            esm_key("fallback color", read.fallbackColorE),
            esm_key("light color", read.lightColorE),
            esm_key("light vec", read.lightVecE),
            esm_key("ambient intensity", read.ambientIntensityE),
            esm_key("show texture", read.showTextureE),
            esm_key("render inside", read.renderInsideE),
            esm_key("render reversed", read.renderReversedE),
            esm_key("interpolate reversed", read.interpolateReversedE),
            esm_key("texture render method", read.textureRenderMethodE),
            esm_key("background smoothing", read.backgroundSmoothingE),
            esm_key("blend ratio", read.blendRatioE),
            esm_key("mirror texture", read.mirrorTextureE)});
  *this = read;
  return inA;
}
