/*
 * Exercises vtp_Model and vtp_LightEstimator on a small mesh whose numbers can be worked out by
 * hand. cap() supplies the same 81 nodes to each test and constant() a uniform image, so that
 * cropping, edits and light fits have known results. Whole objects are compared through their
 * stored text, which also shows that a refused read changed nothing. The estimator is checked
 * against a vtp_Model built directly from the warped mesh with the downscale expected of it.
 */
#include "Kernel/common/src/FaceTopology/Model.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/FaceTopology/LightEstimator.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// A front-facing cap of a sphere of radius 60 over a 9 x 9 grid spanning
// (20..100, 10..90) in x and y, its top towards the viewer (smaller z).
vtp_Mesh cap() {
  vtp_Mesh m;
  const int32 n = 9;
  m.posArrE.size(n * n, false);
  for (int32 j = 0; j < n; ++j) {
    for (int32 i = 0; i < n; ++i) {
      const float x = 20 + 10.0f * i, y = 10 + 10.0f * j;
      const float dx = x - 60, dy = y - 50;
      // The root's argument is smallest at the corners, 3600 - 1600 - 1600 = 400, giving z = 80
      // there and 40 at the centre; a wider grid would soon make it negative.
      m.posArrE[j * n + i] =
          ets_Float3DVec(x, y, 100 - std::sqrt(3600 - dx * dx - dy * dy));
      m.idArrE.add(j * n + i);
      m.symMapE.add(-1);
    }
  }
  for (int32 j = 0; j + 1 < n; ++j) {
    for (int32 i = 0; i + 1 < n; ++i) {
      const int32 a = j * n + i, b = a + 1, c = a + n + 1, d = a + n;
      const int32 t = m.triagArrE.size();
      m.triagArrE.size(t + 2, true);
      // Both halves run round in the same sense, so their normals agree in the sign of z; light()
      // skips triangles whose normal has a negative z.
      m.triagArrE[t] = ets_Int3DVec(a, b, c);
      m.triagArrE[t + 1] = ets_Int3DVec(a, c, d);
    }
  }
  return m;
}

eim_ByteImage constant(int32 wA, int32 hA, uint8 vA) {
  eim_ByteImage image;
  image.size(wA, hA);
  image.init(vA);
  return image;
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { vtp_init(); }
};

TEST_F(ModelTest, CreateCutsDownscalesAndKeepsReferencePoints) {
  const vtp_Mesh mesh = cap();
  const eim_ByteImage image = constant(130, 110, 7);
  const vtp_Model whole(mesh, image, false, 2);
  const auto& t = dynamic_cast<const eim_ByteImage&>(*whole.textureE.get());
  EXPECT_EQ(t.width(), 65);
  EXPECT_EQ(t.height(), 55);
  // Node 10 is column 1 of row 1, at (30, 20) in the image: halved to (15, 10) here, and to (5, 5)
  // below once the cut has taken off (20, 10).
  EXPECT_FLOAT_EQ(whole.refArrE[10].xE, mesh.posArrE[10].xE / 2);
  EXPECT_FLOAT_EQ(whole.posArrE[10].yE, mesh.posArrE[10].yE / 2);

  const vtp_Model cut(mesh, image, true, 2);
  const auto& c = dynamic_cast<const eim_ByteImage&>(*cut.textureE.get());
  EXPECT_EQ(c.width(), 40);  // x 20..100
  EXPECT_EQ(c.height(), 40);  // y 10..90
  EXPECT_FLOAT_EQ(cut.refArrE[10].xE, (mesh.posArrE[10].xE - 20) / 2);
  EXPECT_FLOAT_EQ(cut.refArrE[10].yE, (mesh.posArrE[10].yE - 10) / 2);
  EXPECT_TRUE(cut.texturePrincipalAltE.matE == cut.principalAltE.matE);
  EXPECT_EQ(cut.texturePrincipalAltE.vecE.xE, cut.principalAltE.vecE.xE);

  vtp_Model m;
  EXPECT_EQ(errorText([&] { m.create(mesh, image, false, 0); }),
            "ert_Error void vtp_Model::create( const vtp_Mesh& meshA, const "
            "eim_Image& textureA, bool cropA, int32 downscaleA ):\ndownscaleA "
            "< 1");
}

TEST_F(ModelTest, EditsKeepReferencePointsInStepAndMeshAssignmentKeepsTexture) {
  vtp_Model m(cap(), constant(130, 110, 7), true, 1);
  const int32 n = m.size();
  // Nodes 0 and 1 are neighbours in the first row, so they share an edge; the new reference point
  // goes to the end, at index n.
  m.splitEdge(ets_Int2DVec(0, 1), ets_Float3DVec(25, 10, 3), -1);
  m.splitTriag(5, ets_Float3DVec(1, 2, 3), -1);
  EXPECT_EQ(m.refArrE.size(), n + 2);
  EXPECT_EQ(m.refArrE[n].xE, 25);
  // vtp_Model does not override addNode(), so the counts agree only if the mesh gets there through
  // the overridden edits.
  EXPECT_TRUE(m.addNode(ets_Float2DVec(40, 40)));
  EXPECT_EQ(m.refArrE.size(), m.size());
  ASSERT_TRUE(m.removeNode(3));
  EXPECT_EQ(m.refArrE.size(), m.size());

  vtp_Mesh moved = cap();
  moved.move(ets_Float3DVec(5, 5, 5));
  vtp_Model kept(cap(), constant(130, 110, 7), true, 1);
  const std::string ref = text(kept.refArrE);
  // The cast picks the assignment from a mesh, which replaces the geometry only: node 0 goes from
  // x = 0, where the cut had put it, to 20 + 5 = 25 while the reference points stay.
  static_cast<vtp_Mesh&>(kept) = moved;
  EXPECT_EQ(kept.posArrE[0].xE, 25);
  EXPECT_EQ(text(kept.refArrE), ref);
  EXPECT_FALSE(kept.textureE.empty());
  EXPECT_NE(errorText([&] { static_cast<ebs_Object&>(kept) = ebs_IntArr(); })
                .find("vtp_Model::operator="),
            std::string::npos);
}

TEST_F(ModelTest, LightOfFlatAndLambertianTextures) {
  vtp_Model flat(cap(), constant(130, 110, 100), false, 1);
  // With the same mean of 100 in each triangle the fit needs no direction, leaving (0, 0, 0, 100),
  // which normalises to (0, 0, 0, 1).
  const ets_FloatVec none = flat.light(false);
  ASSERT_EQ(none.size(), 4);
  EXPECT_NEAR(none[0], 0, 1e-4);
  EXPECT_NEAR(none[2], 0, 1e-4);
  EXPECT_NEAR(none[3], 1, 1e-4);

  // Each triangle painted 100 + 60 (n . l): the fit returns (60 l, 100).
  vtp_Model lit(cap(), constant(130, 110, 0), false, 1);
  const ets_Float3DVec l = ets_Float3DVec(0.3f, -0.2f, 0.9f).normalized();
  auto& texture = dynamic_cast<eim_ByteImage&>(*lit.textureE.get());
  for (int32 t = 0; t < lit.triagArrE.size(); ++t) {
    const ets_Triangle3D tri(lit.triagArrE[t], lit.refArrE);
    const ets_Float3DVec n = tri.surfaceVec().normalized();
    const float v = 100 + 60 * (n.xE * l.xE + n.yE * l.yE + n.zE * l.zE);
    // Painting with the same scan that light() reads with gives each triangle its own value as
    // mean. 100 plus or minus 60 fits a byte, and rounding to whole grey levels is why the
    // tolerance below is wider.
    vtp_scanTriangle(tri, texture.width(), texture.height(),
                     [&](int32 yA, int32 x0A, int32 x1A) {
                       for (int32 x = x0A; x < x1A; ++x) {
                         texture.pixels()[yA * texture.width() + x] =
                             uint8(std::lround(v));
                       }
                     });
  }
  const ets_FloatVec got = lit.light(false);
  const float norm = std::sqrt(3600.0f + 10000.0f);
  EXPECT_NEAR(got[0], 60 * l.xE / norm, 2e-2);
  EXPECT_NEAR(got[1], 60 * l.yE / norm, 2e-2);
  EXPECT_NEAR(got[2], 60 * l.zE / norm, 2e-2);
  EXPECT_NEAR(got[3], 100 / norm, 2e-2);

  vtp_Model bare(cap(), constant(20, 20, 1), false, 1);
  bare.textureE.free();
  EXPECT_EQ(errorText([&] { bare.light(false); }),
            "ert_Error ets_FloatVec vtp_Model::light() const:\nmissing texture");
  eim_FloatImage floats;
  floats.size(4, 4);
  // A float image is an image, but neither of the two pixel classes light() reads.
  bare.textureE = floats;
  EXPECT_EQ(errorText([&] { bare.light(false); }),
            "ert_Error ets_FloatVec vtp_Model::light() const:\ninvalid texture");
}

TEST_F(ModelTest, StoredFormsRoundTripAndReferencePointsMustMatchNodes) {
  const vtp_Model m(cap(), constant(130, 110, 9), true, 2);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(m, kind), kind), text(m, kind));
  }
  const std::string stored = text(m);
  EXPECT_NE(stored.find("texture principal alt = "), std::string::npos);
  vtp_Model short_(m);
  // Writing does not compare the counts, so this stores 3 reference points for 81 nodes and the
  // reading side has to refuse it.
  short_.refArrE.size(3, true);
  vtp_Model kept(m);
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream in(text(short_));
              kept.read(in);
            }).find("vtp_Model: "),
            std::string::npos);
  EXPECT_EQ(text(kept), stored);
}

TEST_F(ModelTest, LightEstimatorOverAWarpedMesh) {
  vtp_LightEstimator estimator;
  estimator.meshE = cap();
  estimator.refDistanceE = vde_RefDistance(0, 8, 40);
  const eim_ByteImage image = constant(130, 110, 100);
  egp_SpatialGraph g = cap().spatialGraph(false);
  const ets_FloatVec v = estimator.lightVec(image, g);  // nodes 80 apart
  EXPECT_NEAR(v[3], 1, 1e-3);

  egp_SpatialGraph missing(g);
  // Renaming node 8 takes away one end of the reference distance; the result is then the plain
  // ambient vector.
  missing.id(8, 999);
  const std::string unit = text(estimator.lightVec(image, missing));
  ets_FloatVec expect;
  expect.size(4, false);
  expect.init(0);
  expect[3] = 1;
  EXPECT_EQ(unit, text(expect));
  for (float value : {0.0f, -5.0f, 1e-20f}) {
    estimator.refDistanceE.valueE = value;
    EXPECT_EQ(text(estimator.lightVec(image, g)), text(expect)) << value;
  }

  // The texture's sampling step follows the face's size: reference nodes
  // 100 apart with the value 40 sample every second pixel, 30 apart every
  // pixel; a face over ten image widths gets no estimate.
  eim_ByteImage ramp;
  ramp.size(260, 220);
  for (int32 i = 0; i < ramp.size(); ++i) {
    // The largest value is 40 + 259 / 2 + 219 / 3 = 40 + 129 + 73 = 242, so nothing wraps in a
    // byte; the slope makes the sampling step show in the result.
    ramp.pixels()[i] = uint8(40 + (i % 260) / 2 + (i / 260) / 3);
  }
  struct Case {
    float apart;
    int32 downscale;
  } cases[] = {{100, 2}, {30, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart);
    egp_SpatialGraph face = cap().spatialGraph(false);
    for (int32 i = 0; i < face.numberOfNodes(); ++i) {
      face.position(i) = face.position(i) * (c.apart / 80);
    }
    // The loop over unusable values above left 1e-20 here.
    estimator.refDistanceE.valueE = 40;
    vtp_Mesh warped = cap();
    warped.warpTo(face);
    const vtp_Model model(warped, ramp, false, c.downscale);
    EXPECT_EQ(text(estimator.lightVec(ramp, face)), text(model.light(false)));
    // Another step samples other pixels.
    const vtp_Model other(warped, ramp, false, 3 - c.downscale);
    EXPECT_NE(text(other.light(false)), text(model.light(false)));
  }
  egp_SpatialGraph huge = cap().spatialGraph(false);
  for (int32 i = 0; i < huge.numberOfNodes(); ++i) {
    // A factor of 12 * 260 / 80 = 39 puts the reference nodes 3120 pixels apart, twelve image
    // widths.
    huge.position(i) = huge.position(i) * (12 * 260 / 80.0f);
  }
  EXPECT_EQ(text(estimator.lightVec(ramp, huge)), text(expect));

  vtp_LightEstimator empty;
  EXPECT_NE(errorText([&] { empty.lightVec(image, g); })
                .find("cannot convert class 'NULL&' into 'vtp_Mesh&'"),
            std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(estimator, kind), kind), text(estimator, kind));
  }
}

}  // namespace
