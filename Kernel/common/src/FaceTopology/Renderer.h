#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_RENDERER_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_RENDERER_H_

#include "Kernel/common/src/Basic/Colour.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

class eim_ByteImage;
class eim_Image;
class eim_RGBByteImage;
class vtp_Mesh;
class vtp_Model;

// (red, green, blue) of the colour.
ets_Float3DVec vtp_rgbVec(const ebs_RGBByte& colourA);
// Each component rounded to the nearest integer, stored in a byte.
ebs_RGBByte vtp_rgbByte(const ets_Float3DVec& vecA);
// The bilinearly sampled colour of the image at the position, rounded.
ebs_RGBByte vtp_rgbPixel(const eim_Image& imageA, const ets_Float2DVec& posA);
// The luminance of the sampled colour's rounded components.
uint8 vtp_grayPixel(const eim_Image& imageA, const ets_Float2DVec& posA);

// Draws a face mesh as a flat-shaded surface, or a textured face model with
// its texture, into a grey or colour image of a given size, with a depth
// buffer (smaller z is nearer; of two at equal depth the first drawn
// stays), one directional light with an ambient floor, and a fallback
// colour for triangles seen from behind. Texture gaps (triangles the
// texture saw reversed, drawn flat) can be filled by interpolation along
// the rows, and the face's border faded into the background.
//
// Texture method 0 takes each triangle's own texture, 1 the better-facing
// of its own and its mirror triangle's, 2 blends both per pixel by how
// squarely the texture saw them (renderSymMorphTexture); other values act
// as 0. A model without a texture is drawn as a surface.
//
// Stored form 1.00: a keyed block of the thirteen settings.
class vtp_Renderer : public ebs_Stored<vtp_Renderer, vtp_RENDERER_ID> {
 public:
  static const int32 kVersion = 100;

  ebs_RGBByte backgroundColorE = ebs_RGBByte(128, 128, 128);
  ebs_RGBByte fallbackColorE = ebs_RGBByte(96, 96, 96);
  ebs_RGBByte lightColorE = ebs_RGBByte(255, 255, 255);
  // Normalised before use.
  ets_Float3DVec lightVecE = ets_Float3DVec(1, 1, 3);
  float ambientIntensityE = 0.2f;
  bool showTextureE = true;
  bool renderInsideE = false;
  bool renderReversedE = false;
  bool interpolateReversedE = true;
  int32 textureRenderMethodE = 0;
  bool backgroundSmoothingE = false;
  // Weight of the mirror texture in the symmetric morph.
  float blendRatioE = 1.0f;
  bool mirrorTextureE = false;

  vtp_Renderer() {}
  vtp_Renderer(const vtp_Renderer& rendererA) : ert_RefCounter(), ebs_Stored() {
    operator=(rendererA);
  }
  explicit vtp_Renderer(const ebs_Object& objectA) { operator=(objectA); }
  ~vtp_Renderer() override {}

  using ebs_Stored::operator=;
  virtual vtp_Renderer& operator=(const vtp_Renderer& rendererA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vtp_RENDERER_ID);
  }
  void free() override {}

  // Into an image; anything else throws.
  void render(const ebs_Object& objectA, ebs_Object& imageA, int32 widthA,
              int32 heightA) const;
  void renderToImage(const ebs_Object& objectA, eim_Image& imageA,
                     int32 widthA, int32 heightA) const;
  void renderSurface(const vtp_Mesh& meshA, eim_Image& imageA, int32 widthA,
                     int32 heightA) const;
  void renderTexture(const vtp_Model& modelA, eim_Image& imageA, int32 widthA,
                     int32 heightA) const;
  void renderSymMorphTexture(const vtp_Model& modelA, eim_Image& imageA,
                             int32 widthA, int32 heightA) const;
  // The mask passes (2: flat front face, 1: textured, 0: other) over a
  // rendered image.
  void processMask(const vtp_Model& modelA, eim_ByteImage& maskA,
                   eim_ByteImage& imageA) const;
  void processMask(const vtp_Model& modelA, eim_ByteImage& maskA,
                   eim_RGBByteImage& imageA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  template <class Pixel>
  void maskPasses(eim_ByteImage& maskA, Pixel* pixelsA, int32 widthA,
                  int32 heightA, const Pixel& backgroundA) const;
  ebs_RGBByte lit(float dA) const;
  // A triangle's colour by its unit normal; sets flatA when it is drawn in
  // the fallback colour.
  ebs_RGBByte faceColour(const ets_Float3DVec& nA, const ets_Float3DVec& lightA,
                         bool& flatA) const;
};

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_RENDERER_H_
