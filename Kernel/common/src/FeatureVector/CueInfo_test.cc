/*
 * Tests how a cue info is stored, sampled and mirrored. The fixture supplies a synthetic 120 x 100
 * wave image, identity transforms and a Gabor bank, and gtest builds it afresh for each test, with
 * vfv_init run before the body. The storage tests go through text and through bytes assembled by
 * hand, so that older layouts can be read back. The sampling tests compare jets with magnitudes
 * taken straight from the bank, or with the jet of an equivalent cue.
 */
#include "Kernel/common/src/FeatureVector/CueInfo.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

class CueInfos : public ::testing::Test {
 protected:
  void SetUp() override {
    vfv_init();
    identity2D_.setIdentity();
    identity3D_.setIdentity();
    face_.size(120, 100);
    for (int32 y = 0; y < 100; ++y) {
      for (int32 x = 0; x < 120; ++x) {
        // The two waves add at most 60 + 40 around 128, so v stays within 28 to 228 and the cast
        // to uint8 cannot wrap.
        const double v = 128 + 60 * std::sin(0.45 * x + 0.2 * y) + 40 * std::cos(0.13 * y - 0.3 * x);
        face_.arrPtrE[y * 120 + x] = static_cast<uint8>(std::lround(v));
      }
    }
  }
  // A cue at the centre of the image. Its two levels of four orientations give a jet of 8 values,
  // and precisionE keeps its default of 0.
  vfv_CueInfo cue() const {
    vfv_CueInfo info;
    info.positionE = ets_Float3DVec(60, 50, 0);
    info.kE = 1.0f;
    info.factorE = 0.7f;
    info.sigmaE = static_cast<float>(2 * kPi);
    info.levelsE = 2;
    info.spinE = 4;
    return info;
  }
  ets_FloatVec jet(const vfv_CueInfo& infoA, const ets_Float3DAlt& altA) const {
    ets_FloatVec v;
    infoA.getAbsGaborJet(face_, altA, identity2D_, bank_, v);
    return v;
  }
  std::vector<float> values(const ets_FloatVec& vA) const {
    return std::vector<float>(vA.arrPtrE, vA.arrPtrE + vA.size());
  }
  eim_ByteImage face_;
  ets_Float2DAlt identity2D_;
  ets_Float3DAlt identity3D_;
  vfv_Gabor bank_;
};

TEST_F(CueInfos, OneLineTextFormAndItsOptionalItems) {
  const vfv_CueInfo fresh;
  EXPECT_EQ(text(fresh),
            "vfv_CueInfo 1.03 score=0.000 pos=( +0.00, +0.00, +0.00) "
            "surface=(+0.000,+0.000,+0.000) k=0.000 factor=0.000 ang=  0.0 "
            "axp=0.000 prec=  0.0 levels=0 spin=0");
  // The fresh text carries no sigma item, and reading it must leave the 2.0 already in the target.
  vfv_CueInfo kept;
  kept.sigmaE = 2.0f;
  kernel_testing::ByteInStream in(text(fresh), esm_IO_ASCII);
  kept.read(in);
  EXPECT_EQ(kept.sigmaE, 2.0f);

  vfv_CueInfo full = cue();
  full.positionE = ets_Float3DVec(-12.5f, 3.25f, 101.0f);
  full.surfaceE = ets_Float3DVec(0.2f, -0.1f, -1.0f);
  full.radiusE = 7.5f;
  full.angleE = -22.5f;
  full.axpE = 1.0f;
  full.precisionE = 50.0f;
  full.scoreE = 0.625f;
  full.spinE = -8;
  full.vecMapE = ets_FloatAlt();
  full.ivMapE = ets_FloatAlt();
  const std::string line = text(full);
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  const std::string head =
      "vfv_CueInfo 1.03 score=0.625 pos=(-12.50, +3.25,+101.00) "
      "surface=(+0.200,-0.100,-1.000) k=1.000 factor=0.700 sigma=6.283 "
      "radius=7.500 ang=-22.5 axp=1.000 prec= 50.0 levels=2 spin=-8 ivmap= ets_FloatAlt";
  EXPECT_EQ(line.substr(0, head.size()), head);
  // The leading space matters: without it the search would also match the tail of "ivmap=", which
  // the head already contains.
  EXPECT_NE(line.find(" map= ets_FloatAlt"), std::string::npos);
  const vfv_CueInfo back = readText<vfv_CueInfo>(line);
  EXPECT_EQ(text(back), line);
  EXPECT_TRUE(back.vecMapE.get()->is(ets_FLOAT_ALT_ID));
  EXPECT_EQ(back.spinE, -8);
  // Binary keeps every bit.
  const vfv_CueInfo binary = roundTrip(full, esm_IO_BINARY);
  // Comparing bytes is stricter than comparing text, which rounds the sigma of 2 pi to 6.283.
  EXPECT_EQ(text(binary, esm_IO_BINARY), text(full, esm_IO_BINARY));
  EXPECT_EQ(binary.positionE.zE, 101.0f);

  // Version 1.00 text: labelled lines, each optional.
  vfv_CueInfo old = cue();
  kernel_testing::ByteInStream v100("vfv_CueInfo 1.00\nk abs = 0.25\nlevels = 3\n",
                                    esm_IO_ASCII);
  old.read(v100);
  EXPECT_EQ(old.kE, 0.25f);
  EXPECT_EQ(old.levelsE, 3);
  // The 1.00 text names neither spin nor factor, so both keep what cue() set before the read.
  EXPECT_EQ(old.spinE, 4);
  EXPECT_EQ(old.factorE, 0.7f);
}

// The binary form of version versionA, written field by field.
std::string binaryOf(const vfv_CueInfo& infoA, int32 versionA) {
  kernel_testing::ByteOutStream out(esm_IO_BINARY);
  // The qualified call bypasses virtual dispatch, so the base class's write runs instead of an
  // override, and the version and fields can follow by hand in the layout versionA needs.
  static_cast<const ebs_Object&>(infoA).ebs_Object::write(out);
  out.write(versionA);
  infoA.positionE.write(out);
  infoA.surfaceE.write(out);
  out.write(infoA.kE).write(infoA.factorE).write(infoA.sigmaE);
  // Later versions insert fields inside the record: radius, angle and axp sit between sigma and
  // levels from 102 on, and 103 puts ivMapE ahead of vecMapE. The order has to match the reader,
  // as these bytes carry no labels.
  if (versionA >= 102) out.write(infoA.radiusE).write(infoA.angleE).write(infoA.axpE);
  out.write(infoA.levelsE).write(infoA.spinE).write(infoA.precisionE).write(infoA.scoreE);
  if (versionA >= 103) infoA.ivMapE.write(out);
  if (versionA >= 102) infoA.vecMapE.write(out);
  return out.bytes();
}

TEST_F(CueInfos, OlderBinaryVersionsReadTheirSubsets) {
  vfv_CueInfo stored = cue();
  stored.radiusE = 3.0f;
  stored.angleE = 10.0f;
  stored.axpE = 0.5f;
  stored.scoreE = 0.75f;
  stored.vecMapE = ets_FloatAlt();
  stored.ivMapE = ets_FloatAlt();
  for (int32 version : {101, 102, 103}) {
    SCOPED_TRACE(version);
    vfv_CueInfo target;
    // No stored cue here has radius -1, so its survival shows that version 101 leaves radiusE
    // alone, whereas 102 and 103 replace it with 3.
    target.radiusE = -1.0f;
    kernel_testing::ByteInStream in(binaryOf(stored, version), esm_IO_BINARY);
    target.read(in);
    EXPECT_EQ(target.kE, 1.0f);
    EXPECT_EQ(target.levelsE, 2);
    EXPECT_EQ(target.scoreE, 0.75f);
    EXPECT_EQ(target.radiusE, version >= 102 ? 3.0f : -1.0f);
    EXPECT_EQ(target.angleE, version >= 102 ? 10.0f : 0.0f);
    EXPECT_EQ(target.vecMapE.empty(), version < 102);
    EXPECT_EQ(target.ivMapE.empty(), version < 103);
  }
  EXPECT_NE(errorText([&] {
              readText<vfv_CueInfo>(binaryOf(stored, 104), esm_IO_BINARY);
            }).find("is newer than version number '103'"),
            std::string::npos);
}

TEST_F(CueInfos, JetOrientationsLevelsAndPrecision) {
  vfv_CueInfo info = cue();
  // A negative spin reverses the turning direction but counts by its size: 4 orientations times 5
  // levels give the 20 values asserted below.
  info.spinE = -4;
  info.levelsE = 5;
  info.kE = 1.2f;
  const ets_FloatVec v = jet(info, identity3D_);
  ASSERT_EQ(v.size(), 20);
  // Level-major, orientations stepping by -45 degrees from angle 0.
  const float lp = std::log(100.0f);
  float kl = 1.2f;
  for (int32 l = 0; l < 5; ++l) {
    // The angle restarts for each level and runs 0, -45, -90, -135 degrees, while kl shrinks from
    // 1.2 to 0.84, 0.588 and so on.
    float phi = 0.0f;
    for (int32 o = 0; o < 4; ++o) {
      // Angle 0 points along y, since the sine goes to x and the cosine to y. The jet holds the
      // magnitude of the complex response.
      const ebs_Complex r = bank_.response(
          face_, ets_Float2DVec(60, 50), ets_Float2DVec(kl * std::sin(phi), kl * std::cos(phi)),
          info.sigmaE, lp);
      EXPECT_FLOAT_EQ(v.arrPtrE[l * 4 + o], static_cast<float>(std::hypot(r.reE, r.imE)))
          << l << " " << o;
      phi += static_cast<float>(-kPi / 4);
    }
    kl *= 0.7f;
  }
  // Precision 0 is 100; below 1 is refused before the vector changes.
  vfv_CueInfo p100 = info;
  p100.precisionE = 100.0f;
  EXPECT_EQ(values(jet(p100, identity3D_)), values(v));
  info.precisionE = 0.5f;
  ets_FloatVec untouched;
  // A recognisable content, so that the check after the error can tell an untouched vector from
  // one resized or cleared first.
  untouched.size(1, false);
  untouched.arrPtrE[0] = 9.0f;
  EXPECT_EQ(errorText([&] {
              info.getAbsGaborJet(face_, identity3D_, identity2D_, bank_, untouched);
            }),
            "ert_Error void vfv_CueInfo::getAbsGaborJet(....):\nprecision < 1");
  EXPECT_EQ(values(untouched), std::vector<float>{9.0f});
  EXPECT_EQ(errorText([&] { info.effRadius(); }),
            "ert_Error float vfv_CueInfo::effRadius() const:\nprecision < 1");
  info.spinE = 0;
  info.precisionE = 0.0f;
  info.levelsE = 1 << 30;  // no orientations: nothing to walk through
  EXPECT_EQ(jet(info, identity3D_).size(), 0);
}

TEST_F(CueInfos, WaveVectorsFollowTheTransformAndAreClamped) {
  // x shrunk by 10 in the image: wave vectors along x grow by 10 (as
  // covectors), k 0.5 at angle +-90 degrees becomes +-5.0, sampled as
  // +-3.141.
  ets_Float3DAlt squeeze;
  squeeze.setIdentity();
  squeeze.matE.m00E = 0.1f;
  // The shift keeps the sampling point in place: x 60 maps to 0.1 * 60 + 54 = 60, which leaves the
  // wave vector as the thing that changes.
  squeeze.vecE = ets_Float3DVec(54, 0, 0);
  vfv_CueInfo info;
  info.positionE = ets_Float3DVec(60, 50, 0);
  info.kE = 0.5f;
  info.factorE = 1.0f;
  info.sigmaE = 6.0f;
  info.levelsE = 1;
  info.spinE = 1;
  const float lp = std::log(100.0f);
  for (float angle : {90.0f, -90.0f}) {
    info.angleE = angle;
    const ets_FloatVec v = jet(info, squeeze);
    ASSERT_EQ(v.size(), 1);
    // 0.5 * 10 = 5 exceeds the limit just below pi, and the clamp keeps the sign of the component.
    const float wx = angle > 0 ? 3.141f : -3.141f;
    const ebs_Complex r =
        bank_.response(face_, ets_Float2DVec(60, 50),
                       ets_Float2DVec(wx, static_cast<float>(0.5 * std::cos(angle * kPi / 180))),
                       6.0f, lp);
    EXPECT_FLOAT_EQ(v.arrPtrE[0], static_cast<float>(std::hypot(r.reE, r.imE))) << angle;
  }

  // A surface of no length, one facing the viewer and one facing away (a
  // zero rotation axis) all sample with the identity frame.
  vfv_CueInfo plain = cue();
  // The cue's default surface is (0, 0, 0), so this reference itself covers the case of no length.
  const std::vector<float> reference = values(jet(plain, identity3D_));
  ASSERT_EQ(reference.size(), 8u);
  for (const ets_Float3DVec& surface :
       {ets_Float3DVec(0, 0, -1), ets_Float3DVec(0, 0, -3), ets_Float3DVec(0, 0, 1)}) {
    plain.surfaceE = surface;
    EXPECT_EQ(values(jet(plain, identity3D_)), reference);
  }
  // A tilted surface changes the jet.
  plain.surfaceE = ets_Float3DVec(0.5f, 0, -1);
  EXPECT_NE(values(jet(plain, identity3D_)), reference);
}

TEST_F(CueInfos, EffectiveRadiusAndMirroring) {
  vfv_CueInfo info;
  info.sigmaE = 6.283f;
  info.precisionE = 100.0f;
  info.kE = 0.5f;
  info.factorE = 0.5f;
  info.levelsE = 3;
  // Three levels bring k down to 0.5 * 0.5 * 0.5 = 0.125, and sqrt(2 ln 100) is about 3.035, so
  // the radius is 6.283 * 3.035 / 0.125, about 152.54.
  EXPECT_NEAR(info.effRadius(), 6.283 * std::sqrt(2 * std::log(100.0)) / 0.125, 1e-3);
  EXPECT_NEAR(info.effRadius(), 152.54, 0.01);
  vfv_CueInfo extremeLevels = info;
  extremeLevels.levelsE = INT32_MIN;  // k factor^(levels - 1) overflows to inf
  EXPECT_EQ(extremeLevels.effRadius(), 0.0f);

  vfv_CueInfo m;
  m.positionE = ets_Float3DVec(12, 3, 1);
  m.surfaceE = ets_Float3DVec(0.2f, 0, -1);
  m.angleE = 30.0f;
  m.spinE = 8;
  const std::string before = text(m);
  // x becomes 2 * 10 - 12 = 8. The same mirror applied twice must restore the cue, hence the text
  // taken beforehand.
  m.xMirror(10.0f);
  EXPECT_EQ(m.positionE.xE, 8.0f);
  EXPECT_EQ(m.positionE.yE, 3.0f);
  EXPECT_EQ(m.surfaceE.xE, -0.2f);
  EXPECT_EQ(m.angleE, -30.0f);
  EXPECT_EQ(m.spinE, -8);
  m.xMirror(10.0f);
  EXPECT_EQ(text(m), before);
  EXPECT_EQ(m.xMirrored().positionE.xE, -12.0f);
  vfv_CueInfo extreme;
  extreme.spinE = INT32_MIN;  // no positive counterpart: mirrored onto itself
  extreme.xMirror(0.0f);
  EXPECT_EQ(extreme.spinE, INT32_MIN);
  EXPECT_EQ(m.positionE.xE, 12.0f);

  // The mirrored cue samples the mirrored image value for value.
  eim_ByteImage mirrored = face_;
  for (int32 y = 0; y < 100; ++y) {
    // A row's 120 unit-wide pixels span 0 to 120, so exchanging x with 119 - x mirrors the image
    // at x = 60, the axis given to xMirror below.
    for (int32 x = 0; x < 120; ++x) mirrored.arrPtrE[y * 120 + x] = face_.arrPtrE[y * 120 + 119 - x];
  }
  vfv_CueInfo c = cue();
  c.positionE = ets_Float3DVec(50.0f, 50.0f, 0.0f);
  c.angleE = 20.0f;
  ets_FloatVec v1, v2;
  c.getAbsGaborJet(face_, identity3D_, identity2D_, bank_, v1);
  // The cue moves from x 50 to 70 while its angle and spin change sign together. Entry i of both
  // jets then belongs to mirrored orientations, which is why they can be compared index by index.
  c.xMirror(60.0f);
  c.getAbsGaborJet(mirrored, identity3D_, identity2D_, bank_, v2);
  ASSERT_EQ(v1.size(), v2.size());
  for (int32 i = 0; i < v1.size(); ++i) EXPECT_NEAR(v2.arrPtrE[i], v1.arrPtrE[i], 0.02 * v1.arrPtrE[i] + 0.05) << i;

  EXPECT_EQ(errorText([&] { vfv_CueInfo() = static_cast<const ebs_Object&>(vfv_Gabor()); }),
            "ert_Error ebs_Object& vfv_CueInfo::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vfv_Gabor&' into 'vfv_CueInfo&'");
}

}  // namespace
