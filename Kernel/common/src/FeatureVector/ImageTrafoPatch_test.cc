/*
 * Tests the two patch creators on a numbered 40 x 40 image whose grey values tell which pixel a
 * patch value came from. A raw-pixel map switches the normalisation off where single values are
 * compared, and a halving map shows that the vector map runs last. The tests cover patch size,
 * turning, mirroring, the errors, the symmetrized walk over a cue model and the stored forms in
 * text and binary. The mapped creator is checked against the fixed one, with the reference graph
 * laid on itself.
 */
#include <cmath>
#include <string>

#include "Kernel/common/src/FeatureVector/ImageTrafoPatchFvc.h"
#include "Kernel/common/src/Image/ImageVecMap.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Errors raised inside getData start with this text, the error class followed by the signature;
// the tests append the message itself.
const char kFixedData[] =
    "ert_Error void vfv_ImageTrafoFixedPatchFvc::getData( const vfv_CueInfo& "
    "infoA, const "
    "eim_ByteImage& imageA, ets_FloatVec& vecA ) const:\n";

// Pixel (x, y) of a 40 x 40 image: distinct small numbers.
int32 pixel(int32 xA, int32 yA) { return (xA * 5 + yA * 31) % 251; }

// The remainder stays below 251 and fits a byte. One step in x adds 5 and one in y adds 31 (modulo
// 251), so a patch read along the wrong axis shows up: pixel(20, 20) is 218, pixel(21, 20) is 223
// and pixel(20, 21) is 249.
eim_ByteImage numbered() {
  eim_ByteImage image;
  image.size(40, 40);
  for (int32 y = 0; y < 40; ++y) {
    for (int32 x = 0; x < 40; ++x) image.arrPtrE[y * 40 + x] = static_cast<uint8>(pixel(x, y));
  }
  return image;
}

// A camera-facing cue at (20, 20).
vfv_CueInfo cueAt(float radiusA, float angleA, int32 spinA) {
  vfv_CueInfo info;
  info.positionE = ets_Float3DVec(20.0f, 20.0f, 0.0f);
  info.surfaceE = ets_Float3DVec(0.0f, 0.0f, -1.0f);
  info.radiusE = radiusA;
  info.angleE = angleA;
  info.spinE = spinA;
  info.levelsE = 1;
  return info;
}

// Test-only maps held without the registry.
ebs_ClassId testIdsG[2] = {ebs_ClassId(0x428F11u, "t_RawPixels", "eim_ImageVecMap"),
                           ebs_ClassId(0x428F12u, "t_Halve", "ets_VectorMap")};
// The patch's grey values as they are.
class RawPixels : public eim_ImageVecMap {
 public:
  const ebs_ClassId& pid() const override { return testIdsG[0]; }
  using eim_ImageVecMap::map;
  void map(const eim_Image& imageA, ets_FloatVec& vecA) const override {
    // The reference cast throws std::bad_cast if the creator ever passes something other than a
    // byte image.
    const auto& image = dynamic_cast<const eim_ByteImage&>(imageA);
    vecA.size(image.width() * image.height(), false);
    // Values keep the row order of the image, so value y * width + x is patch pixel (x, y).
    for (int32 i = 0; i < vecA.size(); ++i) vecA.arrPtrE[i] = image.arrPtrE[i];
  }
};
class Halve : public ets_VectorMap {
 public:
  const ebs_ClassId& pid() const override { return testIdsG[1]; }
  using ets_VectorMap::map;
  // Halving is easy to tell from the raw values, which proves that the cue's vector map was
  // applied.
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override {
    outA = inA;
    for (int32 i = 0; i < outA.size(); ++i) outA.arrPtrE[i] *= 0.5f;
  }
};

double norm(const ets_FloatVec& vA) {
  double s = 0;
  for (int32 i = 0; i < vA.size(); ++i) s += double(vA.arrPtrE[i]) * vA.arrPtrE[i];
  return std::sqrt(s);
}

// The first nA (1 or 2) of two cues: a 3 x 3 patch turned by 20 degrees and
// a 4 x 4 patch of a surface facing a little sideways.
vfv_CueInfoList twoCues(int32 nA) {
  // Built as stored text and parsed, so the cues also pass through the reader. The radii 1.5 and
  // 2.0 give 9 and 16 values.
  std::string list =
      "vfv_CueInfoList 1.00\nlist = ebs_ObjectList\n"
      "vfv_CueInfo 1.03 score=0.500 pos=(+12.00,+20.00,+0.00) surface=(+0.000,+0.000,-1.000) "
      "k=1.000 factor=0.700 sigma=6.283 radius=1.500 ang= 20.0 axp=0.000 prec=  0.0 levels=1 "
      "spin=4\n";
  if (nA > 1) {
    list +=
        "vfv_CueInfo 1.03 score=0.500 pos=(+15.00,+10.00,+0.00) "
        "surface=(+0.200,+0.000,-1.000) k=1.000 factor=0.700 sigma=6.283 radius=2.000 "
        "ang=  0.0 axp=0.000 prec=  0.0 levels=1 spin=4\n";
  }
  return readText<vfv_CueInfoList>(list + "end_of_list\n");
}

// Returns a value so that the fixture can run the set-up as a member initializer.
int initialized() {
  vfv_init();
  return 1;
}

class ImageTrafoPatches : public ::testing::Test {
 protected:
  // Declared first because members are initialized in declaration order: the module is set up
  // before the image and the maps are made.
  const int initialized_ = initialized();
  const eim_ByteImage image_ = numbered();
  // The maps belong to the fixture and so outlive the creators and cues that refer to them in a
  // test body.
  RawPixels raw_;
  Halve halve_;
};

TEST_F(ImageTrafoPatches, PatchSideFollowsTheRadius) {
  vfv_ImageTrafoFixedPatchFvc fixed;
  ets_FloatVec vec;
  // Radius 0.5 would give a patch of one pixel and is refused.
  EXPECT_EQ(errorText([&] { fixed.getData(cueAt(0.5f, 0, 4), image_, vec); }),
            std::string(kFixedData) + "radius < 1");
  const struct {
    float radius;
    int32 values;
  } sides[] = {{1.0f, 4}, {1.25f, 4}, {1.75f, 16}, {2.5f, 25}};
  // The side is twice the radius, halves rounded to even: 1.25 gives 2.5 and so 2 x 2 = 4 values,
  // 1.75 gives 3.5 and so 4 x 4 = 16, and 2.5 gives 5 x 5 = 25.
  for (const auto& side : sides) {
    fixed.getData(cueAt(side.radius, 0, 4), image_, vec);
    EXPECT_EQ(vec.size(), side.values) << side.radius;
    // No map is set, so the default applies: unit length here and zero mean below.
    EXPECT_NEAR(norm(vec), 1.0, 1e-5);
    double sum = 0;
    for (int32 i = 0; i < vec.size(); ++i) sum += vec.arrPtrE[i];
    EXPECT_NEAR(sum, 0.0, 1e-5);
  }
  // The message also prints the radius, so just its fixed part is searched for.
  EXPECT_NE(
      errorText([&] { fixed.getData(cueAt(1e6f, 0, 4), image_, vec); }).find("gives no patch"),
      std::string::npos);
}

TEST_F(ImageTrafoPatches, PatchTurnsWithTheAngleAndMirrorsForNegativeSpin) {
  vfv_ImageTrafoFixedPatchFvc fixed;
  // With the raw map the grey values arrive unnormalised and can be compared exactly.
  fixed.localImgVecMapE.ptr(ebs_ObjectPtr(raw_));
  ets_FloatVec vec;
  // 3 x 3, centre (1, 1) on q = (20, 20); values as they come.
  fixed.getData(cueAt(1.5f, 0, 4), image_, vec);
  ASSERT_EQ(vec.size(), 9);
  EXPECT_EQ(vec.arrPtrE[1 * 3 + 1], pixel(20, 20));
  EXPECT_EQ(vec.arrPtrE[1 * 3 + 2], pixel(21, 20));
  // At 90 degrees the patch's x axis runs down the image: the right neighbour of the centre is now
  // the pixel one row below q, and the lower neighbour is the pixel to the left of q.
  fixed.getData(cueAt(1.5f, 90, 4), image_, vec);
  ASSERT_EQ(vec.size(), 9);
  EXPECT_EQ(vec.arrPtrE[1 * 3 + 1], pixel(20, 20));
  EXPECT_EQ(vec.arrPtrE[1 * 3 + 2], pixel(20, 21));
  EXPECT_EQ(vec.arrPtrE[2 * 3 + 1], pixel(19, 20));
  ets_FloatVec mirrored;
  // The columns of the turned patch are swapped. Mirroring the image about q before the turn would
  // have swapped the rows instead, so this also fixes the order of the two steps.
  fixed.getData(cueAt(1.5f, 90, -4), image_, mirrored);
  for (int32 y = 0; y < 3; ++y) {
    for (int32 x = 0; x < 3; ++x)
      EXPECT_EQ(mirrored.arrPtrE[y * 3 + x], vec.arrPtrE[y * 3 + 2 - x]);
  }

  // The cue's vector map follows the image map.
  vfv_CueInfo info = cueAt(1.5f, 0, 4);
  info.vecMapE.ptr(ebs_ObjectPtr(halve_));
  fixed.getData(info, image_, vec);
  // Value 4 is the centre, 1 * 3 + 1; half of 218 gives 109.
  EXPECT_EQ(vec.arrPtrE[4], 0.5f * pixel(20, 20));
  // Both image maps at once are refused; the cue's alone is used as well.
  info.ivMapE.ptr(ebs_ObjectPtr(raw_));
  EXPECT_EQ(errorText([&] { fixed.getData(info, image_, vec); }),
            std::string(kFixedData) +
                "localImgVecMapE and ivmap in cue info "
                "cannot both be specified at the same "
                "time");
  // With the creator's map gone the cue's own map takes over, and the halving still follows it.
  fixed.localImgVecMapE.free();
  fixed.getData(info, image_, vec);
  EXPECT_EQ(vec.arrPtrE[4], 0.5f * pixel(20, 20));
  // A cue info is a valid object but no vector map, so the error must name its class.
  info.vecMapE = vfv_CueInfo();
  EXPECT_EQ(errorText([&] { fixed.getData(info, image_, vec); }),
            std::string(kFixedData) + "invalid vector map vfv_CueInfo");
}

TEST_F(ImageTrafoPatches, FlatPatchesAndEdgeOnSurfacesGiveZeros) {
  vfv_ImageTrafoFixedPatchFvc fixed;
  eim_ByteImage flat;
  flat.size(40, 40);
  // Subtracting the mean of a constant patch leaves nothing to scale; the result must be zeros,
  // not a division by zero.
  for (int32 i = 0; i < 1600; ++i) flat.arrPtrE[i] = 77;
  ets_FloatVec vec;
  fixed.getData(cueAt(2.0f, 30, 4), flat, vec);
  ASSERT_EQ(vec.size(), 16);
  EXPECT_EQ(norm(vec), 0.0);
  vfv_CueInfo edgeOn = cueAt(2.0f, 0, 4);
  // This normal is at right angles to that of a camera-facing cue, so the surface frame collapses
  // along x and has no true inverse. The vector must still have its 16 entries, all zero.
  edgeOn.surfaceE = ets_Float3DVec(1.0f, 0.0f, 0.0f);
  fixed.getData(edgeOn, image_, vec);
  ASSERT_EQ(vec.size(), 16);
  EXPECT_EQ(norm(vec), 0.0);
}

TEST_F(ImageTrafoPatches, ProcessAppendsEachCueAndItsMirrorImage) {
  vfv_ImageTrafoFixedPatchFvc fixed;
  fixed.cueModelE = twoCues(2);
  // Fixed placement takes its positions from the cue model, so an empty graph will do.
  egp_SpatialGraph none;
  ets_FloatVec vec;
  // Without a conf map the confidence is 1.
  EXPECT_EQ(fixed.process(image_, none, vec), 1.0f);
  ASSERT_EQ(vec.size(), 9 + 16);
  fixed.symmetrizeModelE = true;
  ets_FloatVec sym;
  fixed.process(image_, none, sym);
  // Each cue is followed by its mirror image, which doubles the 25 values to 50.
  ASSERT_EQ(sym.size(), 2 * (9 + 16));
  // Rebuilds by hand the walk that process makes; 20 is the centre line of the 40 pixel wide
  // image.
  vfv_SymCueModel walked;
  walked.baseModelE = fixed.cueModelE;
  walked.xCenterE = 20.0f;
  int32 at = 0;
  // Four steps: cue 0, its mirror image, cue 1, its mirror image. The offset at moves on by each
  // patch's own size, as the patches differ.
  for (int32 t = 0; t < 4; ++t) {
    ets_FloatVec data;
    fixed.getData(walked.cueInfo(t), image_, data);
    for (int32 i = 0; i < data.size(); ++i) EXPECT_EQ(sym.arrPtrE[at + i], data.arrPtrE[i]);
    at += data.size();
  }
  EXPECT_EQ(at, sym.size());
  // The first cue stands at x = 12, so its mirror image stands at 2 * 20 - 12 = 28.
  EXPECT_FLOAT_EQ(walked.cueInfo(1).positionE.xE, 28.0f);
}

TEST_F(ImageTrafoPatches, FixedStoredFormsWithAndWithoutBraces) {
  vfv_ImageTrafoFixedPatchFvc fixed;
  fixed.imageTrafoE = vde_DownscaleImageTrafo(2);
  fixed.symmetrizeModelE = true;
  fixed.cueModelE = twoCues(1);
  const std::string stored = text(fixed);
  // Searching backwards from position 0 can match just there, which makes this a prefix test.
  EXPECT_EQ(stored.rfind("vfv_ImageTrafoFixedPatchFvc 1.01\nimage trafo =       ", 0), 0u)
      << stored;
  // The first opening brace has to be the one of a nested object, since the fixed creator writes
  // its own fields without braces.
  EXPECT_EQ(stored.find("{\n"), stored.find("{\n\tregion")) << stored;
  for (const char* label :
       {"cue model =         ", "symmetrize model =  ", "local img vec map = ",
        "local vector map =  ", "conf map =          ", "global vector map = "}) {
    EXPECT_NE(stored.find(std::string("\n") + label), std::string::npos) << label;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Comparing the texts covers all stored fields at once, for the binary form as well.
    EXPECT_EQ(text(roundTrip(fixed, kind)), stored);
  }
  // Braced text reads alike; an opened brace must close; absent labels keep
  // their fields.
  const std::string header = "vfv_ImageTrafoFixedPatchFvc 1.01\n";
  // The fields without the header line, to be wrapped in braces below.
  const std::string body = stored.substr(header.size());
  EXPECT_EQ(text(readText<vfv_ImageTrafoFixedPatchFvc>(header + "{\n" + body + "}\n")), stored);
  EXPECT_NE(errorText([&] { readText<vfv_ImageTrafoFixedPatchFvc>(header + "{\n" + body); }),
            "no error");
  // The label is accepted under a 1.00 header too, because the text branch goes by labels and does
  // not look at the version.
  const vfv_ImageTrafoFixedPatchFvc some = readText<vfv_ImageTrafoFixedPatchFvc>(
      "vfv_ImageTrafoFixedPatchFvc 1.00\n"
      "symmetrize model =  true\n");
  EXPECT_TRUE(some.symmetrizeModelE);
  EXPECT_TRUE(some.cueModelE.empty());

  // Binary 1.00: six references, no bool.
  kernel_testing::ByteOutStream out(esm_IO_BINARY);
  // The old form is put together by hand, as writeData produces 1.01. The qualified call writes
  // the base part without virtual dispatch; the version and the references follow in the order
  // readData takes them.
  static_cast<const ebs_Object&>(fixed).ebs_Object::write(out);
  out.write(int32(100));
  fixed.imageTrafoE.write(out);
  fixed.cueModelE.write(out);
  fixed.localImgVecMapE.write(out);
  fixed.localVectorMapE.write(out);
  fixed.confMapE.write(out);
  fixed.globalVectorMapE.write(out);
  const vfv_ImageTrafoFixedPatchFvc old =
      readText<vfv_ImageTrafoFixedPatchFvc>(out.bytes(), esm_IO_BINARY);
  // The bool is not in the stream, so the new object keeps its default of false.
  EXPECT_FALSE(old.symmetrizeModelE);
  // The source had the flag set; it is cleared so that the other six fields can be compared as
  // text.
  fixed.symmetrizeModelE = false;
  EXPECT_EQ(text(old), text(fixed));
  // A version above kVersion must be refused rather than read in part.
  EXPECT_NE(errorText([] {
              readText<vfv_ImageTrafoFixedPatchFvc>("vfv_ImageTrafoFixedPatchFvc 1.02\n");
            }).find("newer than"),
            std::string::npos);
}

TEST_F(ImageTrafoPatches, MappedPatchCreatorStoresItsKeyedBlock) {
  vfv_ImageTrafoMappedPatchFvc mapped;
  mapped.refDistanceE = vde_RefDistance(0, 1, 40.0f);
  mapped.originIdE = 3;
  // Not an image map, yet it can be stored and read back: the class is not checked until a patch
  // is computed.
  mapped.localImgVecMapE = vde_DownscaleImageTrafo(1);
  const std::string stored = text(mapped);
  // Unlike the fixed creator, this one puts its fields in braces.
  EXPECT_EQ(stored.rfind("vfv_ImageTrafoMappedPatchFvc 1.00\n{\n", 0), 0u) << stored;
  for (const char* label : {"image trafo =       ", "ref graph =         ", "ref distance =      ",
                            "origin id =         ", "cue model =         ", "symmetrize model =  ",
                            "local img vec map = ", "local vector map =  ", "conf map =          ",
                            "global vector map = "}) {
    EXPECT_NE(stored.find(label), std::string::npos) << label;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(mapped, kind)), stored);
  }
  // A local image map of another class is named when used.
  egp_SpatialGraph ref;
  ref.numberOfNodes(4);
  // Nodes 0 and 1 are 20 apart, so the reference distance of 20 set below leaves the graph's scale
  // at 1.
  const float nodes[4][2] = {{10, 20}, {30, 20}, {20, 10}, {20, 30}};
  for (int32 i = 0; i < 4; ++i) {
    ref.spatialNode(i).idE = i;
    ref.position(i) = ets_Float3DVec(nodes[i][0], nodes[i][1], 0.0f);
  }
  mapped.refGraphE = ref;
  mapped.refDistanceE = vde_RefDistance(0, 1, 20.0f);
  // No node has the id -1; the ids run from 0 to 3.
  mapped.originIdE = -1;
  vfv_CueInfoList one;
  one.listE.add(cueAt(1.5f, 0, 4));
  mapped.cueModelE = one;
  ets_FloatVec vec;
  // The text names getData although process was called, since the map is resolved per cue.
  EXPECT_EQ(errorText([&] { mapped.process(image_, ref, vec); }),
            "ert_Error void vfv_ImageTrafoMappedPatchFvc::getData( const "
            "vfv_CueInfo& infoA, "
            "const eim_ByteImage& imageA, ets_FloatVec& vecA ) const:\ninvalid "
            "local img vec "
            "map (vde_DownscaleImageTrafo). eim_ImageVecMap expected");
  // The reference graph on itself: the cue is sampled where it stands.
  mapped.localImgVecMapE.free();
  vfv_ImageTrafoFixedPatchFvc fixed;
  fixed.cueModelE = one;
  ets_FloatVec expected;
  // The fixed creator samples the same cue at its plain position and so supplies the expected
  // values.
  fixed.process(image_, ref, expected);
  mapped.process(image_, ref, vec);
  ASSERT_EQ(vec.size(), 9);
  // The mapped position comes out of a fit in floating point, hence a tolerance instead of
  // equality.
  for (int32 i = 0; i < 9; ++i) EXPECT_NEAR(vec.arrPtrE[i], expected.arrPtrE[i], 1e-3) << i;
}

TEST_F(ImageTrafoPatches, ModuleCreatesEveryCreator) {
  for (uint32 id : {0x42800Au, 0x42800Cu}) {
    // The object is created by id and handled through its base class; the caller deletes it.
    ebs_Object* object = vfv_create(id);
    EXPECT_TRUE(object->is(vfv_CUE_MODEL_FVC_ID));
    delete object;
  }
  vfv_ImageTrafoFixedPatchFvc fixed;
  // The two classes share their settings type but do not convert into each other; assigning across
  // them must throw and name both.
  EXPECT_EQ(errorText([&] { fixed = vfv_ImageTrafoMappedPatchFvc(); }),
            "ert_Error ebs_Object& vfv_ImageTrafoFixedPatchFvc::operator=( const "
            "ebs_Object& "
            "objectA ) : cannot convert class 'vfv_ImageTrafoMappedPatchFvc&' into "
            "'vfv_ImageTrafoFixedPatchFvc&'");
}

}  // namespace
