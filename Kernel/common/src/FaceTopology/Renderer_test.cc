/*
 * Draws small meshes and textured models with vtp_Renderer and compares the pixels with values
 * worked out by hand or read from golden images, then checks vtp_RenderImageTrafo, which draws
 * through such a renderer. Helper functions turn plain vectors into meshes and models; a pixel (x,
 * y) is read back at index y * width + x. The fixture runs vtp_init before each test and offers a
 * const renderer with the default settings, so a test that needs other settings makes its own. The
 * defaults explain the recurring numbers: 128 is background, 96 the fallback colour and 231 a
 * front face at full view under the default light. The golden images are read from the directory
 * FACETOPOLOGY_GOLDEN, which the build has to define.
 */
#include "Kernel/common/src/FaceTopology/Renderer.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/FaceTopology/Model.h"
#include "Kernel/common/src/FaceTopology/RenderImageTrafo.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Nodes with ids 0.., no mirror partners unless given.
vtp_Mesh meshOf(const std::vector<ets_Float3DVec>& posA,
                const std::vector<ets_Int3DVec>& triagA,
                const std::vector<int32>& symA = {}) {
  // posArrE, idArrE and symMapE run in parallel, one entry per node. A symA shorter than posA is
  // allowed: the nodes past its end get -1, meaning no mirror partner.
  vtp_Mesh m;
  m.posArrE.size(int32(posA.size()), false);
  for (size_t i = 0; i < posA.size(); ++i) {
    m.posArrE[int32(i)] = posA[i];
    m.idArrE.add(int32(i));
    m.symMapE.add(i < symA.size() ? symA[i] : -1);
  }
  // Triangles hold indices into posA, and their winding decides the facing: with y down the image,
  // a positive z of (p2 - p1) x (p3 - p1) is a front face.
  m.triagArrE.size(int32(triagA.size()), false);
  for (size_t t = 0; t < triagA.size(); ++t) m.triagArrE[int32(t)] = triagA[t];
  return m;
}

// The mesh with a texture and the given reference points.
vtp_Model modelOf(const vtp_Mesh& meshA, const eim_Image& textureA,
                  const std::vector<ets_Float3DVec>& refA) {
  // The mesh is assigned first and the texture data is set on top of it. refA needs one texture
  // position per node, in node order, because triangles index both arrays with the same numbers.
  vtp_Model model;
  model = meshA;
  model.refArrE.size(int32(refA.size()), false);
  for (size_t i = 0; i < refA.size(); ++i) model.refArrE[int32(i)] = refA[i];
  model.textureE = textureA;
  return model;
}

// The seed fixes the generator's sequence, but the order in which the three rng() arguments are
// evaluated is up to the compiler, so channels may be swapped between builds. Use it to compare
// two drawings of one texture, not for fixed expected colours.
eim_RGBByteImage randomRgb(int32 wA, int32 hA, uint32 seedA) {
  std::mt19937 rng(seedA);
  eim_RGBByteImage image;
  image.size(wA, hA);
  for (int32 i = 0; i < wA * hA; ++i) {
    image.arrPtrE[i] = ebs_RGBByte(uint8(rng()), uint8(rng()), uint8(rng()));
  }
  return image;
}

// Pixels per value.
std::vector<int32> histogram(const eim_ByteImage& imageA) {
  std::vector<int32> h(256, 0);
  for (int32 i = 0; i < imageA.width() * imageA.height(); ++i) ++h[imageA.arrPtrE[i]];
  return h;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { vtp_init(); }
  const vtp_Renderer renderer;
};

TEST_F(RendererTest, SurfaceRowsDepthOrderAndFacing) {
  const vtp_Mesh triangle =
      meshOf({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {ets_Int3DVec(0, 1, 2)});
  eim_ByteImage grey;
  renderer.render(triangle, grey, 4, 4);
  // Light (1, 1, 3) on the normal (0, 0, 1): round(3 / sqrt(11) 255) = 231.
  const int32 covered[] = {4, 2, 2, 0};
  // The sloping edge x = 4 - y would give 4, 3, 2, 1 pixels at whole rows; the expected 4, 2, 2, 0
  // pin the rasteriser's own rounding at the edge, so a changed tie rule shows up here.
  for (int32 y = 0; y < 4; ++y) {
    for (int32 x = 0; x < 4; ++x) {
      EXPECT_EQ(grey.arrPtrE[y * 4 + x], x < covered[y] ? 231 : 128) << x << "," << y;
    }
  }

  // Seen from behind: background and fallback only.
  const vtp_Mesh away = meshOf({{2, 2, 0}, {30, 20, 1}, {5, 28, 2}, {28, 3, 1}},
                               {ets_Int3DVec(0, 2, 1), ets_Int3DVec(0, 1, 3)});
  // Both triangles are wound to face away: the z of their cross products is 3 * 18 - 26 * 28 =
  // -674 and 28 * 1 - 18 * 26 = -440. The fallback colour is expected exactly, without shading.
  eim_RGBByteImage rgb;
  renderer.render(away, rgb, 32, 32);
  int32 fallback = 0;
  for (int32 i = 0; i < 32 * 32; ++i) {
    const ebs_RGBByte p = rgb.arrPtrE[i];
    EXPECT_TRUE(p == ebs_RGBByte(128, 128, 128) || p == ebs_RGBByte(96, 96, 96)) << i;
    fallback += p == ebs_RGBByte(96, 96, 96);
  }
  // Without this an image of pure background would pass the loop above. The larger triangle alone
  // has an area of 674 / 2 = 337 pixels.
  EXPECT_GT(fallback, 100);

  // Two triangles over the same pixels at the same depth: the first stays.
  for (bool frontFirst : {true, false}) {
    // Both windings use the same three nodes, so depth is equal everywhere and the colour at (1,
    // 1) tells which one was kept: 231 for the front face, 96 for the reversed one.
    const ets_Int3DVec front(0, 1, 2), back(0, 2, 1);
    const vtp_Mesh both = meshOf({{0, 0, 5}, {16, 0, 5}, {0, 16, 5}},
                                 {frontFirst ? front : back, frontFirst ? back : front});
    renderer.render(both, grey, 16, 16);
    EXPECT_EQ(grey.arrPtrE[16 + 1], frontFirst ? 231 : 96);
  }
  // The nearer of two overlapping triangles wins whatever the order.
  const vtp_Mesh stacked =
      meshOf({{0, 0, 9}, {16, 0, 9}, {0, 16, 9}, {0, 0, 3}, {16, 0, 3}, {0, 16, 3}},
             {ets_Int3DVec(0, 2, 1), ets_Int3DVec(3, 4, 5)});
  // The farther triangle (z = 9) is reversed and comes first in the list, so 231 means that the
  // later one at z = 3 replaced the 96 already drawn.
  renderer.render(stacked, grey, 16, 16);
  EXPECT_EQ(grey.arrPtrE[16 + 1], 231);

  // A triangle facing the light is drawn in the light colour; one lit at a
  // grazing angle gets the ambient floor, round(0.2 255) = 51.
  vtp_Renderer facing;
  facing.lightVecE = ets_Float3DVec(0, 0, 1);
  facing.render(triangle, rgb, 4, 4);
  EXPECT_TRUE(rgb.arrPtrE[0] == ebs_RGBByte(255, 255, 255));
  facing.lightVecE = ets_Float3DVec(1, 0, 0);
  facing.render(triangle, rgb, 4, 4);
  EXPECT_TRUE(rgb.arrPtrE[0] == ebs_RGBByte(51, 51, 51));
}

// The message names the method that refused, so each text also pins how far the call got: an
// object that is no image stops in render, an object that cannot be drawn in renderToImage, and an
// image of an unsupported pixel type only in renderSurface.
TEST_F(RendererTest, RefusedTargetsAndObjects) {
  const vtp_Mesh triangle =
      meshOf({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {ets_Int3DVec(0, 1, 2)});
  eim_FloatImage floats;
  EXPECT_EQ(errorText([&] { renderer.render(triangle, floats, 4, 4); }),
            "ert_Error void vtp_Renderer::renderSurface( const vtp_Mesh& meshA, "
            "eim_Image& imageA, int32 widthA, int32 heightA ) const:\ntype of "
            "imageA (eim_FloatImage) not supported");
  EXPECT_EQ(floats.width(), 4);  // resized first
  vtp_Mesh notAnImage;
  EXPECT_EQ(errorText([&] { renderer.render(triangle, notAnImage, 4, 4); }),
            "ert_Error void vtp_Renderer::render( const ebs_Object& objectA, "
            "ebs_Object& imageA, int32 widthA, int32 heightA ) const:\ncannot "
            "render to vtp_Mesh");
  eim_ByteImage grey;
  EXPECT_EQ(errorText([&] { renderer.render(vtp_Renderer(), grey, 4, 4); }),
            "ert_Error void vtp_Renderer::renderToImage( const ebs_Object& "
            "objectA, eim_Image& imageA, int32 widthA, int32 heightA ) "
            "const:\ncannot render object 'vtp_Renderer'\n");
  // A model without a texture is drawn as its surface.
  vtp_Model bare;
  bare = triangle;
  renderer.render(bare, grey, 4, 4);
  EXPECT_EQ(grey.arrPtrE[0], 231);
}

TEST_F(RendererTest, TextureMethodsAndGreyLuminance) {
  // Two mirror triangles: the left one seen squarely in the texture, the
  // right one reversed there (as the far half of a turned face).
  const vtp_Mesh mesh = meshOf(
      {{0, 0, 0}, {16, 0, 0}, {0, 16, 0}, {32, 0, 0}, {16, 0, 0}, {32, 16, 0}},
      {ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 5, 4)}, {3, 4, 5, 0, 1, 2});
  eim_RGBByteImage texture;
  texture.size(40, 20);
  for (int32 i = 0; i < 40 * 20; ++i) {
    // The colour changes at x = 20, between the two reference triangles (x from 2 to 16 and from
    // 24 to 38), so a drawn colour tells which triangle's texture was used.
    texture.arrPtrE[i] = i % 40 < 20 ? ebs_RGBByte(200, 40, 10) : ebs_RGBByte(10, 90, 250);
  }
  // Node i and node i + 3 are mirror partners. On the screen both triangles face the viewer, but
  // in the texture the left one has the cross product 14 * 14 = 196 and the right one, taken in
  // its order 3, 5, 4, has -196, which makes it reversed.
  const vtp_Model model = modelOf(
      mesh, texture,
      {{2, 2, 0}, {16, 2, 0}, {2, 16, 0}, {24, 2, 0}, {38, 2, 0}, {24, 16, 0}});
  vtp_Renderer r;
  // With interpolation left on, the flat triangle would be overwritten from its textured
  // neighbours and the lit colour could not be checked.
  r.interpolateReversedE = false;
  eim_RGBByteImage out;
  r.render(model, out, 32, 16);
  EXPECT_TRUE(out.arrPtrE[1 * 32 + 2] == ebs_RGBByte(200, 40, 10));
  // The right triangle's texture triangle is reversed: flat and lit.
  EXPECT_TRUE(out.arrPtrE[1 * 32 + 29] == ebs_RGBByte(231, 231, 231));
  // Column 29 of row 1 lies in the right triangle, which spans x = 17 to 32 there; column 2 lies
  // in the left one.
  r.textureRenderMethodE = 1;  // the better-facing mirror: the left texture
  r.render(model, out, 32, 16);
  EXPECT_TRUE(out.arrPtrE[1 * 32 + 29] == ebs_RGBByte(200, 40, 10));
  r.textureRenderMethodE = 0;
  // The roles swap: the right triangle now gets the left one's good texture, while the left one is
  // given the reversed texture and falls back to flat shading.
  r.mirrorTextureE = true;  // every triangle from its mirror
  r.render(model, out, 32, 16);
  EXPECT_TRUE(out.arrPtrE[1 * 32 + 29] == ebs_RGBByte(200, 40, 10));
  EXPECT_TRUE(out.arrPtrE[1 * 32 + 2] == ebs_RGBByte(231, 231, 231));

  // A grey image gets the sampled colour's luminance.
  r.mirrorTextureE = false;
  eim_ByteImage grey;
  r.render(model, grey, 32, 16);
  EXPECT_EQ(grey.arrPtrE[1 * 32 + 2], ebs_RGBByte(200, 40, 10).gray());
  EXPECT_EQ(vtp_grayPixel(texture, ets_Float2DVec(5.5f, 5.5f)),
            ebs_RGBByte(200, 40, 10).gray());
  // Texel centres lie at half positions, so x = 20.0 is midway between texel 19 and texel 20 and
  // gives the mean of the two colours: (200 + 10) / 2 = 105, (40 + 90) / 2 = 65, (10 + 250) / 2 =
  // 130.
  EXPECT_TRUE(vtp_rgbPixel(texture, ets_Float2DVec(20.0f, 5.5f)) ==
              ebs_RGBByte(105, 65, 130));
  // A position that is no number samples the first texel (a degenerate
  // texture map gives one).
  EXPECT_TRUE(vtp_rgbPixel(texture, ets_Float2DVec(std::nanf(""), 5.5f)) ==
              vtp_rgbPixel(texture, ets_Float2DVec(0.0f, 5.5f)));
}

TEST_F(RendererTest, MaskRunsBlendAndBorderFades) {
  vtp_Renderer r;
  r.backgroundSmoothingE = false;
  // The mask passes are expected to work from the mask and the pixels alone, so an empty model is
  // enough.
  const vtp_Model unused;
  eim_ByteImage mask, image;
  const uint8 maskRow[] = {2, 2, 1, 2, 2, 2, 1, 0, 0};
  const uint8 pixelRow[] = {7, 7, 80, 0, 0, 0, 20, 128, 128};
  mask.size(9, 1);
  image.size(9, 1);
  // The 7s and 0s under mask value 2 are fillers that must all be replaced; the two pixels under
  // mask 0 must stay at 128.
  for (int32 i = 0; i < 9; ++i) {
    mask.arrPtrE[i] = maskRow[i];
    image.arrPtrE[i] = pixelRow[i];
  }
  r.processMask(unused, mask, image);
  // Left border: the right neighbour; between textured pixels: the blend
  // round(80 + (20 - 80) (i + 0.5) / 3).
  const uint8 blended[] = {80, 80, 80, 70, 50, 30, 20, 128, 128};
  // The run at 3 to 5 lies between 80 and 20, so its pixels become 80 - 10 = 70, 80 - 30 = 50 and
  // 80 - 50 = 30. The run at 0 and 1 has a textured pixel on its right side only and copies that
  // 80.
  for (int32 i = 0; i < 9; ++i) EXPECT_EQ(image.arrPtrE[i], blended[i]) << i;

  // The face's edge fades into the background: 99 %, then 98.01 %.
  r.interpolateReversedE = false;
  r.backgroundSmoothingE = true;
  eim_RGBByteImage rgb;
  rgb.size(6, 1);
  mask.size(6, 1);
  // The face is at 3 and 4, with background on both sides, so the fade is checked leftwards (2,
  // then 1) and rightwards (5).
  const uint8 faceMask[] = {0, 0, 0, 1, 1, 0};
  for (int32 i = 0; i < 6; ++i) {
    mask.arrPtrE[i] = faceMask[i];
    rgb.arrPtrE[i] = faceMask[i] != 0 ? ebs_RGBByte(228, 28, 128)
                                      : ebs_RGBByte(128, 128, 128);
  }
  r.processMask(unused, mask, rgb);
  // The face differs from the background by (100, -100, 0). One pixel out, 99 % of that remains:
  // 128 + 99 = 227 and 128 - 99 = 29. Two pixels out, 98.01 % gives 226.01 and 29.99, rounded to
  // 226 and 30. The face pixel itself must not change.
  EXPECT_TRUE(rgb.arrPtrE[2] == ebs_RGBByte(227, 29, 128));
  EXPECT_TRUE(rgb.arrPtrE[1] == ebs_RGBByte(226, 30, 128));
  EXPECT_TRUE(rgb.arrPtrE[5] == ebs_RGBByte(227, 29, 128));
  EXPECT_TRUE(rgb.arrPtrE[4] == ebs_RGBByte(228, 28, 128));
}

// First the morph must equal the plain method where there is no mirror to blend with, then its
// flat fallback is checked.
TEST_F(RendererTest, SymmetricMorph) {
  // A 4 x 4 grid of quads, its own texture everywhere (no mirror nodes).
  std::vector<ets_Float3DVec> pos, ref;
  std::vector<ets_Int3DVec> tri;
  for (int32 j = 0; j < 5; ++j) {
    for (int32 i = 0; i < 5; ++i) {
      // The grid covers x and y from 1 to 25 and leans in depth, and its texture points span (2,
      // 3) to (18, 19), inside the 24 x 24 texture.
      pos.emplace_back(6.0f * i + 1, 6.0f * j + 1, 0.3f * i);
      ref.emplace_back(4.0f * i + 2, 4.0f * j + 3, 0);
    }
  }
  for (int32 j = 0; j < 4; ++j) {
    for (int32 i = 0; i < 4; ++i) {
      const int32 a = j * 5 + i;
      tri.emplace_back(a, a + 1, a + 6);
      tri.emplace_back(a, a + 6, a + 5);
    }
  }
  // Every symMapE entry is -1 here, so the morph has nothing but the triangle's own texture and
  // must match method 0 pixel for pixel.
  const vtp_Model model = modelOf(meshOf(pos, tri), randomRgb(24, 24, 9), ref);
  vtp_Renderer own, morph;
  morph.textureRenderMethodE = 2;
  eim_RGBByteImage a, b;
  own.render(model, a, 28, 28);
  morph.render(model, b, 28, 28);
  int32 textured = 0;
  for (int32 i = 0; i < 28 * 28; ++i) {
    ASSERT_TRUE(a.arrPtrE[i] == b.arrPtrE[i]) << i;
    textured += !(a.arrPtrE[i] == ebs_RGBByte(128, 128, 128));
  }
  // Guards against two equally empty images; the grid covers about 24 * 24 = 576 of the 784
  // pixels.
  EXPECT_GT(textured, 500);

  // A triangle whose own and mirror texture triangles are both reversed is
  // flat (lit, mask 2) unless reversed triangles are rendered.
  const vtp_Mesh pair = meshOf(
      {{0, 0, 0}, {16, 0, 0}, {0, 16, 0}, {32, 0, 0}, {16, 0, 0}, {32, 16, 0}},
      {ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 5, 4)}, {3, 4, 5, 0, 1, 2});
  eim_ByteImage flatTexture;
  flatTexture.size(40, 20);
  // A uniform texture makes a textured pixel read 50 wherever it is sampled, clearly apart from
  // the 231 of a flat, lit one.
  flatTexture.init(50);
  // Swapping two reference points in each triangle turns both around in the texture (cross product
  // -196 each), while the mesh itself still faces the viewer.
  const vtp_Model reversed = modelOf(
      pair, flatTexture,
      {{2, 2, 0}, {2, 16, 0}, {16, 2, 0}, {38, 2, 0}, {38, 16, 0}, {24, 2, 0}});
  morph.interpolateReversedE = false;
  eim_ByteImage grey;
  morph.render(reversed, grey, 32, 16);
  EXPECT_EQ(grey.arrPtrE[1 * 32 + 2], 231);
  // The same triangle now takes its texture although that is reversed, hence 50 instead of 231.
  morph.renderReversedE = true;
  morph.render(reversed, grey, 32, 16);
  EXPECT_EQ(grey.arrPtrE[1 * 32 + 2], 50);
}

TEST_F(RendererTest, StoredForm) {
  // The values set here differ from the defaults, so a setting lost in writing or reading would
  // come back as its default and fail.
  vtp_Renderer r;
  r.backgroundColorE = ebs_RGBByte(1, 2, 3);
  r.lightVecE = ets_Float3DVec(0, -1, 2);
  r.textureRenderMethodE = 2;
  r.blendRatioE = 0.25f;
  r.mirrorTextureE = true;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtp_Renderer back = kernel_testing::roundTrip(r, kind);
    EXPECT_TRUE(back.backgroundColorE == ebs_RGBByte(1, 2, 3));
    EXPECT_EQ(back.lightVecE.yE, -1.0f);
    EXPECT_EQ(back.textureRenderMethodE, 2);
    EXPECT_EQ(back.blendRatioE, 0.25f);
    EXPECT_TRUE(back.mirrorTextureE);
  }
  const std::string text = kernel_testing::text(r);
  EXPECT_NE(text.find("texture render method = 2"), std::string::npos);
  // Missing settings keep their values; an unknown one is refused.
  const vtp_Renderer partial = kernel_testing::readText<vtp_Renderer>(
      "vtp_Renderer 1.00 {\nblend ratio = 3\n}\n");
  EXPECT_EQ(partial.blendRatioE, 3.0f);
  EXPECT_TRUE(partial.fallbackColorE == ebs_RGBByte(96, 96, 96));
  // The key "blend" is just the beginning of "blend ratio" and must not be taken for it. The
  // reader finds no setting of that name and expects the block to end, which explains the wording
  // of the error.
  EXPECT_NE(errorText([] {
              kernel_testing::readText<vtp_Renderer>(
                  "vtp_Renderer 1.00 {\nblend = 3\n}\n");
            }).find("'}' expected"),
            std::string::npos);
}

// The pixel bytes of a binary PGM or PPM file (header "P5"/"P6", width,
// height, 255).
std::vector<uint8> netpbm(const std::string& nameA, int32& wA, int32& hA) {
  // If the file cannot be opened, wA and hA keep the values passed in and the result is empty, so
  // callers have to check the size before they index it.
  std::ifstream in(std::string(FACETOPOLOGY_GOLDEN) + "/" + nameA, std::ios::binary);
  std::string magic;
  int32 most = 0;
  in >> magic >> wA >> hA >> most;
  // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
  // general would be wrong, as the first pixel bytes may have such values themselves; the stream
  // buffer iterator below reads them raw.
  in.get();
  return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

// Golden images drawn by an independent reimplementation of the rules
// (testing/golden/render_golden.py, which describes the scenes).
TEST_F(RendererTest, GoldenImages) {
  int32 w = 0, h = 0;
  const std::vector<uint8> surface = netpbm("surface.pgm", w, h);
  ASSERT_EQ(w, 32);
  ASSERT_EQ(h, 24);
  const vtp_Mesh mesh = meshOf({{2, 2, 10}, {18, 2, 10}, {2, 18, 10},
                                {10, 4, 5}, {26, 4, 7}, {10, 20, 9},
                                {20, 6, 1}, {20, 22, 1}, {28, 22, 1}},
                               {ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 4, 5),
                                ets_Int3DVec(6, 7, 8)});
  // The scene has a level triangle at z = 10, a tilted one in front of it (z from 5 to 9) and,
  // nearest at z = 1, a reversed one with cross product -128, so shading, depth order and fallback
  // colour meet in one image.
  eim_ByteImage grey;
  renderer.render(mesh, grey, w, h);
  ASSERT_EQ(surface.size(), size_t(w * h));
  for (int32 i = 0; i < w * h; ++i) {
    ASSERT_EQ(grey.arrPtrE[i], surface[size_t(i)]) << i % w << "," << i / w;
  }

  const std::vector<uint8> texture = netpbm("texture.ppm", w, h);
  // w and h are set again by the second file; a colour image has three bytes per pixel.
  ASSERT_EQ(texture.size(), size_t(3 * w * h));
  std::vector<ets_Float3DVec> pos, ref;
  std::vector<ets_Int3DVec> tri;
  const float xs[3][2] = {{2, 10}, {10, 18}, {18, 26}};
  const float refs[3][4][2] = {{{1, 1}, {6, 1}, {6, 6}, {1, 6}},
                               {{6, 1}, {1, 1}, {1, 6}, {6, 6}},  // reversed
                               {{9, 1}, {14, 1}, {14, 6}, {9, 6}}};
  for (int32 q = 0; q < 3; ++q) {
    // Each quad gets four nodes of its own, since a node has one texture point: at x = 18 the
    // middle quad needs (1, 1) while the right one needs (9, 1).
    const int32 a = int32(pos.size());
    pos.insert(pos.end(), {{xs[q][0], 2, 0}, {xs[q][1], 2, 0}, {xs[q][1], 10, 0},
                           {xs[q][0], 10, 0}});
    for (int32 k = 0; k < 4; ++k) ref.emplace_back(refs[q][k][0], refs[q][k][1], 0);
    tri.emplace_back(a, a + 1, a + 2);
    tri.emplace_back(a, a + 2, a + 3);
  }
  eim_RGBByteImage blocks;
  blocks.size(16, 8);
  for (int32 i = 0; i < 16 * 8; ++i) {
    // The left and middle quads refer to the first colour and the right quad to the second, so the
    // gap left by the reversed middle quad is filled with a blend from one colour to the other.
    blocks.arrPtrE[i] = i % 16 < 8 ? ebs_RGBByte(200, 40, 10) : ebs_RGBByte(10, 90, 250);
  }
  vtp_Renderer smoothing;
  // Interpolation is on by default, so this image covers filling the gap and fading the border
  // together.
  smoothing.backgroundSmoothingE = true;
  eim_RGBByteImage rgb;
  smoothing.render(modelOf(meshOf(pos, tri), blocks, ref), rgb, w, h);
  for (int32 i = 0; i < w * h; ++i) {
    const ebs_RGBByte want(texture[size_t(3 * i)], texture[size_t(3 * i + 1)],
                           texture[size_t(3 * i + 2)]);
    ASSERT_TRUE(rgb.arrPtrE[i] == want) << i % w << "," << i / w;
  }
}

// Deriving from RendererTest brings in its SetUp, so vtp_init also runs before these tests.
class RenderImageTrafoTest : public RendererTest {
 protected:
  // A 5 x 5 grid mesh over (20..100, 10..90) with ids 0..24, and the graph
  // of its nodes turned by the pose (tilt, pan, roll).
  static vtp_Mesh grid() {
    // Nodes are stored row by row, node j * 5 + i; ids 0 and 4 are therefore the two ends of the
    // first row, 80 apart, which the tests use as their reference distance.
    std::vector<ets_Float3DVec> pos;
    std::vector<ets_Int3DVec> tri;
    for (int32 j = 0; j < 5; ++j) {
      for (int32 i = 0; i < 5; ++i) pos.emplace_back(20 + 20.0f * i, 10 + 20.0f * j, 0);
    }
    for (int32 j = 0; j < 4; ++j) {
      for (int32 i = 0; i < 4; ++i) {
        const int32 a = j * 5 + i;
        tri.emplace_back(a, a + 1, a + 6);
        tri.emplace_back(a, a + 6, a + 5);
      }
    }
    return meshOf(pos, tri);
  }
  static egp_SpatialGraph graphOf(const vtp_Mesh& meshA, const ets_Float3DVec& poseA) {
    egp_SpatialGraph graph = meshA.spatialGraph(false);
    // The pose is entered in principalMatE alone; this function does not move the node positions.
    graph.principalMatE = vde_poseMat(poseA, vde_EULER_CONVENTION_1);
    return graph;
  }
};

TEST_F(RenderImageTrafoTest, DownscaleFrontalPoseAndRefusals) {
  vtp_RenderImageTrafo trafo;
  trafo.targetDistanceE = vde_RefDistance(0, 1, 25);
  egp_SpatialGraph pair;
  for (int32 i = 0; i < 2; ++i) {
    pair.addNode();
    pair.id(i, i);
    pair.position(i, ets_Float3DVec(0, 0, 0));
  }
  eim_ByteImage image;
  image.size(200, 150);
  image.init(90);
  for (const auto& c : {std::pair<float, int32>{100, 2}, {40, 1}}) {
    // The nodes differ in z only, so a distance measured in the image plane would be 0. Against
    // the target of 25, a distance of 100 (ratio 4) must give factor 2, and 40 (ratio 1.6) must
    // give 1.
    pair.position(1, ets_Float3DVec(0, 0, c.first));  // a 3D distance
    EXPECT_EQ(trafo.textureDownscale(image, pair), c.second) << c.first;
  }

  eim_ByteImage out;
  egp_SpatialGraph outGraph;
  // The transform is completed step by step: it is refused without a reference mesh, then with a
  // mesh but no renderer, and runs once both are set.
  EXPECT_EQ(errorText([&] { trafo.process(image, pair, out, outGraph); }),
            "ert_Error refMeshE not defined");
  const vtp_Mesh mesh = grid();
  trafo.refMeshE = mesh;
  // Ids 0 and 4 are 80 apart in the mesh, so a target of 40 halves the face.
  trafo.targetDistanceE = vde_RefDistance(0, 4, 40);
  trafo.widthE = 64;
  trafo.heightE = 48;
  const egp_SpatialGraph turned = graphOf(mesh, ets_Float3DVec(10, 25, -15));
  EXPECT_EQ(errorText([&] { trafo.process(image, turned, out, outGraph); }),
            "ert_Error missing or invalid rendererE");
  trafo.rendererE = vtp_Renderer();
  trafo.process(image, turned, out, outGraph);
  EXPECT_EQ(out.width(), 64);
  EXPECT_EQ(out.height(), 48);
  // The input graph was turned by (10, 25, -15); with the target pose left at its default the
  // result must be frontal, that is, the identity within rounding.
  const ets_Float3DMat& m = outGraph.principalMatE;
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float got[3][3] = {{m.m00E, m.m01E, m.m02E},
                           {m.m10E, m.m11E, m.m12E},
                           {m.m20E, m.m21E, m.m22E}};
  for (int32 r = 0; r < 3; ++r) {
    for (int32 c = 0; c < 3; ++c) EXPECT_NEAR(got[r][c], identity[r][c], 1e-3f);
  }
  // The two target nodes lie the target distance apart; the face's centre
  // is the image's.
  ASSERT_EQ(outGraph.numberOfNodes(), 25);
  EXPECT_NEAR((outGraph.position(0) - outGraph.position(4)).norm(), 40.0, 1e-3);
  double cx = 0, cy = 0;
  for (int32 i = 0; i < 25; ++i) {
    cx += outGraph.position(i).xE / 25.0;
    cy += outGraph.position(i).yE / 25.0;
  }
  EXPECT_NEAR(cx, 32.0, 1e-3);
  EXPECT_NEAR(cy, 24.0, 1e-3);
}

// A target mesh must have the reference mesh's nodes: the model keeps one
// texture point per reference node, and a bigger target would send the
// renderer and the light estimate past them.
TEST_F(RenderImageTrafoTest, TargetMeshWithOtherNodesIsRefused) {
  vtp_RenderImageTrafo trafo;
  const vtp_Mesh mesh = grid();
  trafo.refMeshE = mesh;
  trafo.rendererE = vtp_Renderer();
  trafo.targetDistanceE = vde_RefDistance(0, 4, 40);
  trafo.widthE = 64;
  trafo.heightE = 48;
  trafo.mirrorLightLimitE = 0.5f;
  vtp_Mesh bigger = mesh;
  // Node 25 and triangle 32 are appended to the grid's 25 nodes and 32 triangles. All three node
  // arrays have to grow together, and the new triangle uses the extra node.
  bigger.posArrE.size(26, true);
  bigger.posArrE[25] = ets_Float3DVec(120, 90, 0);
  bigger.idArrE.add(25);
  bigger.symMapE.add(-1);
  bigger.triagArrE.size(33, true);
  bigger.triagArrE[32] = ets_Int3DVec(24, 25, 19);
  eim_ByteImage image;
  image.size(200, 150);
  image.init(90);
  const egp_SpatialGraph graph = graphOf(mesh, ets_Float3DVec(0, 0, 0));
  // Both ways of using the target mesh must refuse it, with the same message.
  for (bool warp : {true, false}) {
    trafo.targetMeshE = bigger;
    trafo.warpTargetMeshE = warp;
    eim_ByteImage out;
    out.size(3, 2);
    egp_SpatialGraph outGraph;
    EXPECT_NE(errorText([&] { trafo.process(image, graph, out, outGraph); })
                  .find("target mesh has 26 nodes, reference mesh 25"),
              std::string::npos);
    // The output still has its width of 3, so the refusal comes before the image is resized or
    // drawn.
    EXPECT_EQ(out.width(), 3);
  }
  // A target of the same nodes is drawn.
  trafo.targetMeshE = mesh;
  // warpTargetMeshE is still false from the last pass of the loop, so the accepted case is drawn
  // without warping. The other settings are unchanged, which leaves the node count as the reason
  // for the refusal above.
  eim_ByteImage out;
  egp_SpatialGraph outGraph;
  trafo.process(image, graph, out, outGraph);
  EXPECT_EQ(outGraph.numberOfNodes(), 25);
}

TEST_F(RenderImageTrafoTest, StoredForm) {
  vtp_RenderImageTrafo trafo;
  trafo.refMeshE = grid();
  trafo.rendererE = vtp_Renderer();
  trafo.targetDistanceE = vde_RefDistance(0, 4, 40);
  trafo.targetPoseE = ets_Float3DVec(0, 10, 0);
  trafo.widthE = 64;
  trafo.mirrorPanLimitE = 20;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtp_RenderImageTrafo back = kernel_testing::roundTrip(trafo, kind);
    EXPECT_EQ(back.widthE, 64);
    EXPECT_EQ(back.targetPoseE.yE, 10.0f);
    EXPECT_EQ(back.targetDistanceE.valueE, 40.0f);
    EXPECT_EQ(back.mirrorPanLimitE, 20.0f);
    ASSERT_FALSE(back.rendererE.empty());
    // The renderer is stored inside the transform as an object of its own, so its class has to
    // survive the round trip too.
    EXPECT_TRUE(back.rendererE.get()->is(vtp_RENDERER_ID));
  }
  EXPECT_NE(errorText([&] {
              // The cast selects the assignment from a general object, where the class is checked
              // at run time and a wrong one throws.
              trafo = static_cast<const ebs_Object&>(vtp_Renderer());
            }).find("cannot convert class 'vtp_Renderer&' into "
                    "'vtp_RenderImageTrafo&'"),
            std::string::npos);
}

}  // namespace
