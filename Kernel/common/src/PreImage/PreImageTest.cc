/*
 * Runs a held pre-image creator over synthetic colour images and throws ert_Error when the result
 * strays. run() first measures the RMS error on one large image, then checks only the dimensions
 * of sixteen tiny ones. The creator reference is the object's whole state: equality compares it,
 * and writeData and readData store it behind two version headers that must keep the same order in
 * both.
 */
#include "Kernel/common/src/PreImage/PreImageTest.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/PreImageCreator.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char* const kRunG = "void vpi_PreImageTest::run() const";

// Maps a product to 0..240, so the cast stays in range; 0 gives 120. For x * x the phase step
// grows with x, reaching about 0.6 radians at the right edge.
uint8 wave(int64 productA) {
  return static_cast<uint8>(120.0f *
                            float(1.0 + std::sin(0.001 * double(productA))));
}

}  // namespace

bool vpi_PreImageTest::operator==(const ebs_Object& objectA) const {
  const vpi_PreImageTest* other =
      as<vpi_PreImageTest>(objectA, vpi_PRE_IMAGE_TEST_ID);
  return other != nullptr && other->preImageCreatorE == preImageCreatorE;
}

void vpi_PreImageTest::run() const {
  const int32 width = 300, height = 256;
  eim_RGBByteImage image;
  image.size(width, height);
  for (int32 y = 0; y < height; ++y) {
    for (int32 x = 0; x < width; ++x) {
      image.pixels()[y * width + x] = ebs_RGBByte(
          wave(int64(x) * y), wave(int64(y) * y), wave(int64(x) * x));
    }
  }
  const ebs_Object* held = preImageCreatorE.get();
  // An empty reference and an object of another class both end as null and share the error below.
  const eim_PreImageCreator* creator =
      held != nullptr && held->is(eim_PRE_IMAGE_CREATOR_ID)
          ? dynamic_cast<const eim_PreImageCreator*>(held)
          : nullptr;
  if (creator == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect pre image creator", kRunG);
  }

  eim_RGBByteImage back;
  // The returned holder lives only to the end of this statement, so the conversion to RGB has to
  // happen here.
  back = *creator->preImage(image).get();
  // A creator that gives another size must not make the comparison read
  // outside the decoded image.
  if (back.widthE != width || back.heightE != height) {
    throw ert_Error("%s:\nsize mismatch", kRunG);
  }
  double sum = 0.0;
  for (int32 i = 0; i < width * height; ++i) {
    const ebs_RGBByte& a = image.pixels()[i];
    const ebs_RGBByte& b = back.pixels()[i];
    const float dr = float(a.rE) - float(b.rE);
    const float dg = float(a.gE) - float(b.gE);
    const float db = float(a.bE) - float(b.bE);
    sum += double(dr * dr) + double(dg * dg) + double(db * db);
  }
  const double deviation = std::sqrt(sum / (3.0 * width * height));
  // Logged before the limit is applied, so a failing run reports its figure too.
  log("%s: RMS deviation %.3f\n", pid().nameE, deviation);
  if (deviation > 20.0) {
    throw ert_Error("%s:\nimages deviate significantly", kRunG);
  }

  // i % 4 and i / 4 run through every size from 0 x 0 to 3 x 3, including those with just one side
  // 0; i = 7 gives 3 x 1.
  for (int32 i = 0; i < 16; ++i) {
    image.size(i % 4, i / 4);
    for (int32 p = 0; p < image.size(); ++p)
      image.pixels()[p] = ebs_RGBByte(p * 40, 90, 200 - p * 10);
    back = *creator->preImage(image).get();
    if (back.widthE != image.widthE || back.heightE != image.heightE) {
      throw ert_Error("%s:\nsize mismatch", kRunG);
    }
  }
}

esm_OutStream& vpi_PreImageTest::writeData(esm_OutStream& outA) const {
  ebs_version(outA, ebs_classOf<ebs_TEST_ID>(), 100, true);
  ebs_version(outA, pid(), 100, true);
  if (outA.text()) outA.write("pre image creator = ");
  preImageCreatorE.write(outA);
  if (outA.text()) esm_endl(outA);
  return outA;
}

esm_InStream& vpi_PreImageTest::readData(esm_InStream& inA) {
  ebs_version(inA, ebs_classOf<ebs_TEST_ID>(), 100, true);
  ebs_version(inA, pid(), 100, true);
  if (inA.text()) inA.check("pre image creator =");
  // Read into a local and swapped in last, so a read that throws leaves the held creator
  // unchanged.
  ebs_ObjectRef creator;
  creator.read(inA);
  preImageCreatorE.swap(creator);
  return inA;
}
