/*
 * Samples byte images at sub-pixel positions and mirrors face graphs. The pixel functions check
 * the size first, then sampleRGB turns the position into two neighbouring texels per axis and
 * blends the four values with sample. For mirroring, vtp_symmetryMap pairs left and right ids by
 * name, and vtp_mirrorX applies such a map before it reflects positions and the principal matrix.
 */
#include "Kernel/common/src/FaceTopology/Functions.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// The two columns (or rows) a clamped coordinate falls between and the
// weight of the upper one.
struct Axis {
  int32 hi;
  float f;
};

// For vA = 3.2 and side 10 the result is hi = 3, f = 0.7: texel 3 has its centre at 3.5 and takes
// 0.7, texel 2 the rest. sideA must be at least 2.
Axis axis(float vA, int32 sideA) {
  // A position that is no number (a degenerate texture map) samples the
  // first texel rather than converting NaN to an index.
  if (!(vA == vA)) vA = 0;
  float c = std::min(vA, float(sideA) - 0.51f);
  // 0.51 rather than 0.5 makes the rounding below reach at least 1, so hi - 1 does not fall below
  // 0.
  c = std::max(c, 0.51f);
  int32 i = static_cast<int32>(std::nearbyint(c));
  i = std::min(i, sideA - 1);
  return Axis{i, c - float(i) + 0.5f};
}

template <class Get>
float sample(const Axis& xA, const Axis& yA, Get getA) {
  const float fx = xA.f, fy = yA.f;
  return fy * (fx * getA(xA.hi, yA.hi) + (1 - fx) * getA(xA.hi - 1, yA.hi)) +
         (1 - fy) * (fx * getA(xA.hi, yA.hi - 1) +
                     (1 - fx) * getA(xA.hi - 1, yA.hi - 1));
}

// Samples the three channels (a grey image in each); false for a class
// other than the two byte images.
bool sampleRGB(const eim_Image& imageA, const ets_Float2DVec& posA,
               float& rA, float& gA, float& bA) {
  const int32 w = imageA.width(), h = imageA.height();
  const Axis x = axis(posA.xE, w), y = axis(posA.yE, h);
  // The exact class id makes the casts below valid; for another class the outputs are left
  // untouched.
  const uint32 id = imageA.pid().idE;
  if (id == eim_BYTE_IMAGE_ID) {
    const uint8* p = static_cast<const eim_ByteImage&>(imageA).pixels();
    rA = gA = bA = sample(x, y, [&](int32 cA, int32 lA) {
      // Widened before the multiplication, as row times width can exceed int32 in a very large
      // image.
      return float(p[int64(lA) * w + cA]);
    });
    return true;
  }
  if (id == eim_RGB_BYTE_IMAGE_ID) {
    const ebs_RGBByte* p =
        static_cast<const eim_RGBByteImage&>(imageA).pixels();
    rA = sample(x, y, [&](int32 cA, int32 lA) {
      return float(p[int64(lA) * w + cA].rE);
    });
    gA = sample(x, y, [&](int32 cA, int32 lA) {
      return float(p[int64(lA) * w + cA].gE);
    });
    bA = sample(x, y, [&](int32 cA, int32 lA) {
      return float(p[int64(lA) * w + cA].bE);
    });
    return true;
  }
  return false;
}

std::string replaceAll(std::string textA, const std::string& fromA,
                       const std::string& toA) {
  // Searching resumes behind the inserted text, so that text is not itself replaced.
  for (size_t at = textA.find(fromA); at != std::string::npos;
       at = textA.find(fromA, at + toA.size())) {
    textA.replace(at, fromA.size(), toA);
  }
  return textA;
}

}  // namespace

float vtp_floatPixel(const eim_Image& imageA, const ets_Float2DVec& posA) {
  if (imageA.width() < 2 || imageA.height() < 2) return 0;
  float r = 0, g = 0, b = 0;
  if (!sampleRGB(imageA, posA, r, g, b)) {
    throw ert_Error(
        "%s:\neim_ByteImage or eim_RGBByteImage required",
        "float vtp_floatPixel( const eim_Image& imageA, const ets_Float2DVec& "
        "posA )");
  }
  // Grey skips the factor below, which would turn 255 into about 254.997.
  if (imageA.pid().idE == eim_BYTE_IMAGE_ID) return r;
  return (r + g + b) * 0.33333f;
}

ets_Float3DVec vtp_rgbVec(const eim_Image& imageA, const ets_Float2DVec& posA) {
  if (imageA.width() < 2 || imageA.height() < 2) return ets_Float3DVec();
  float r = 0, g = 0, b = 0;
  if (!sampleRGB(imageA, posA, r, g, b)) {
    throw ert_Error(
        "%s:\neim_ByteImage or eim_RGBByteImage required",
        "uint32 vtp_rgbVec( const eim_Image& imageA, const ets_Float2DVec& "
        "posA )");
  }
  return ets_Float3DVec(r, g, b);
}

ebs_ObjectISet vtp_symmetryMap(const ebs_IntAssoc& nodeRegistryA) {
  ebs_ObjectISet map;
  for (int32 i = 0; i < nodeRegistryA.size(); ++i) {
    const std::string name = nodeRegistryA.name(i).cStr();
    // Names with "Left" suffice as starting points, because a found pair is entered in both
    // directions.
    if (name.find("Left") == std::string::npos) continue;
    if (name.find("####") != std::string::npos) {
      throw ert_Error(
          "%s:\npartial string '####' is used as indentifyer in node registry",
          "ebs_ObjectISet vtp_symmetryMap( const ebs_IntAssoc& nodeRegistryA )");
    }
    // The placeholder keeps the two swaps apart: "LeftEye" becomes "####Eye", then "RightEye".
    // Without it the second replacement would undo the first.
    const std::string partner = replaceAll(
        replaceAll(replaceAll(name, "Left", "####"), "Right", "Left"), "####",
        "Right");
    int32 partnerKey = 0;
    // An id without a partner stays out of the map and so is not renamed when mirrored.
    if (!nodeRegistryA.contains(ebs_String(partner.c_str()), partnerKey)) {
      continue;
    }
    const int32 key = nodeRegistryA.key(i);
    map.set(key, ebs_IntObj(partnerKey));
    map.set(partnerKey, ebs_IntObj(key));
  }
  return map;
}

void vtp_mapGraphIds(egp_SpatialGraph& graphA, const ebs_ObjectISet& mapA) {
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    // Each node is looked up once by its old id, so two ids that map to each other swap.
    const int32 id = graphA.id(i);
    if (mapA.contains(id)) graphA.id(i, mapA.toInt32(id));
  }
}

void vtp_mirrorX(egp_SpatialGraph& graphA, int32 widthA,
                 const ebs_ObjectISet& mapA) {
  vtp_mapGraphIds(graphA, mapA);
  const float w = float(widthA);
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    graphA.position(i).xE = w - graphA.position(i).xE;
  }
  ets_Float3DMat& m = graphA.principalMatE;
  // Conjugation with diag(-1, 1, 1) flips the entries with exactly one index 0; m00E would flip
  // twice and so stays.
  m.m01E = -m.m01E;
  m.m02E = -m.m02E;
  m.m10E = -m.m10E;
  m.m20E = -m.m20E;
}

void vtp_mirrorX(egp_SpatialGraph& graphA, int32 widthA,
                 const ebs_IntAssoc& nodeRegistryA) {
  vtp_mirrorX(graphA, widthA, vtp_symmetryMap(nodeRegistryA));
}
