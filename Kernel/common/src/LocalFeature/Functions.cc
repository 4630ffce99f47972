/*
 * Builds summed-area tables and relates the left and right nodes of a registry by name; the
 * coordinate, logit and centre helpers only forward to shared vde_ functions. The image form sizes
 * its targets and hands them to the raw table builder. Both registry functions use swapped() to
 * derive the partner's name and look it up, and both refuse sided names holding the marker that
 * swapped() needs for itself.
 */
#include "Kernel/common/src/LocalFeature/Functions.h"

#include <string>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/detector_interfaces/PatchFunctions.h"

void vlf_createIntegralPatch(const uint8* pixelsA, int32 rowStepA,
                             int32 widthA, int32 heightA, uint32* sumA,
                             uint32* sqSumA) {
  // Kept in 64 bits so that the row offsets computed from it don't overflow int32 on large images.
  const int64 row = int64(widthA) + 1;
  for (int64 x = 0; x < row; ++x) sumA[x] = sqSumA[x] = 0;
  const uint8* line = pixelsA;
  for (int32 y = 0; y < heightA; ++y) {
    uint32* sum = sumA + (int64(y) + 1) * row;
    uint32* sqSum = sqSumA + (int64(y) + 1) * row;
    sum[0] = sqSum[0] = 0;
    // s and q are the sums of the current row so far; adding the entry straight above gives the
    // whole rectangle. For the pixel rows 1 2 and 3 4, the last entry is 3 + 7 = 10.
    uint32 s = 0;
    uint32 q = 0;
    for (int32 x = 0; x < widthA; ++x) {
      const uint32 p = line[x];
      s += p;
      q += p * p;
      sum[x + 1] = sum[x + 1 - row] + s;
      sqSum[x + 1] = sqSum[x + 1 - row] + q;
    }
    line += rowStepA;
  }
}

void vlf_createSatImages(const eim_ByteImage& imageA, eim_IntImage& satA,
                         eim_IntImage& sqSatA) {
  const int32 w = imageA.widthE;
  const int32 h = imageA.heightE;
  // The images must have their final size before their pointers are passed on. They hold uint32
  // bits in signed entries, so a reader has to cast back to unsigned for large sums.
  satA.size(w + 1, h + 1);
  sqSatA.size(w + 1, h + 1);
  vlf_createIntegralPatch(imageA.arrPtrE, w, w, h,
                          reinterpret_cast<uint32*>(satA.arrPtrE),
                          reinterpret_cast<uint32*>(sqSatA.arrPtrE));
}

void vlf_mirrorX(uint8* xA, uint8 extentA, int32 sizeA) {
  vde_patchMirror(xA, extentA, sizeA);
}

void vlf_mirrorY(uint8* yA, uint8 extentA, int32 sizeA) {
  vde_patchMirror(yA, extentA, sizeA);
}

void vlf_rotateRight(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA) {
  vde_patchRotateRight(xA, yA, extentA, sizeA);
}

void vlf_rotateLeft(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA) {
  vde_patchRotateLeft(xA, yA, extentA, sizeA);
}

namespace {

// Every "Left" and "Right" of the name exchanged.
std::string swapped(std::string nameA) {
  auto replaceAll = [&nameA](const std::string& fromA, const std::string& toA) {
    for (size_t at = nameA.find(fromA); at != std::string::npos;
         at = nameA.find(fromA, at + toA.size())) {
      nameA.replace(at, fromA.size(), toA);
    }
  };
  // The marker keeps the two exchanges apart: "LeftEye" becomes "####Eye", which the second step
  // leaves alone, and then "RightEye". Without it the second step would turn a new "Right" back
  // into "Left".
  replaceAll("Left", "####");
  replaceAll("Right", "Left");
  replaceAll("####", "Right");
  return nameA;
}

bool holds(const ebs_IntArr& arrA, int32 valueA) {
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (arrA[i] == valueA) return true;
  }
  return false;
}

}  // namespace

ebs_IntArr vlf_leftRightIdMap(const ebs_IntAssoc& assocA) {
  static const char kWhere[] =
      "ebs_IntArr vlf_leftRightIdMap( const ebs_IntAssoc& assocA )";
  ebs_IntArr pairs;
  for (int32 i = 0; i < assocA.size(); ++i) {
    const std::string name = assocA.name(i).cStr();
    // A "Right" name enters only as the partner of a "Left" one, which gives the pairs their
    // left-first order.
    if (name.find("Left") == std::string::npos) continue;
    if (name.find("####") != std::string::npos) {
      throw ert_Error(
          "%s:\npartial string '####' is used as indentifier in node registry",
          kWhere);
    }
    int32 partner = 0;
    if (!assocA.contains(ebs_String(swapped(name).c_str()), partner)) continue;
    const int32 id = assocA.key(i);
    // A name holding both words, such as "LeftOfRight", is met again through its partner
    // "RightOfLeft". That pair is already complete and is skipped; an id held without this partner
    // throws.
    if (holds(pairs, id)) {
      if (holds(pairs, partner)) continue;
      throw ert_Error("%s:\nid mismatch (%i, %i)", kWhere, id, partner);
    }
    pairs.add(id);
    pairs.add(partner);
  }
  return pairs;
}

int32 vlf_mirrorId(const ebs_IntAssoc& assocA, int32 idA) {
  ebs_String found;
  if (!assocA.contains(idA, found)) return idA;
  const std::string name = found.cStr();
  if (name.find("Left") == std::string::npos &&
      name.find("Right") == std::string::npos) {
    return idA;
  }
  if (name.find("####") != std::string::npos) {
    throw ert_Error(
        "%s:\npartial string '####' is used as identifier in node registry",
        "int32 vlf_mirrorId( const ebs_IntAssoc& assocA, int32 idA )");
  }
  int32 partner = idA;
  if (!assocA.contains(ebs_String(swapped(name).c_str()), partner)) return idA;
  return partner;
}

double vlf_logit(double xA) { return vde_logit(xA); }

ets_Float2DVec vlf_center(const vde_DetInfo& detA, int32 widthA,
                          int32 heightA) {
  return vde_patchCenter(detA, widthA, heightA);
}
