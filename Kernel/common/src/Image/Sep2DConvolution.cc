/*
 * Each output pixel is a weighted sum over a line of float samples, taken first along rows and
 * then along columns. convolve runs xConvolve into workE and yConvolve from workE into the
 * caller's image, so workE is the state that joins the two passes. Each pass first asks
 * trivialPass to check the kernel, size the output and settle the simple cases. What remains is
 * split between tapSum for the border positions and interiorSums for the positions where the whole
 * kernel fits. process wraps this for images of general type, and write and read store the kernels
 * alone.
 */
#include "Kernel/common/src/Image/Sep2DConvolution.h"

#include <algorithm>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char* const kReadSig =
    "esm_InStream& eim_Sep2DConvolution::read( esm_InStream& inA )";

// An odd length gives a middle tap with sizeE / 2 taps on either side: 3 taps reach one sample
// each way. With 4 taps the same division would reach two samples back but only one forward.
bool legal(const ets_FloatVec& kernelA) {
  return kernelA.sizeE > 0 && kernelA.sizeE % 2 == 1;
}

// The kernel's sum at position posA of a line of lengthA samples stepA
// apart, taps in increasing order: inside the line in groups of four (each
// group summed first), then a pair and a single tap; at the borders only the
// taps that fall inside the line.
inline float tapSum(const float* kA, int32 nA, int32 hA, const float* lineA,
                    int64 stepA, int32 posA, int32 lengthA) {
  float sum = 0.0f;
  if (posA >= hA && posA <= lengthA - 1 - hA) {
    const float* p = lineA + (posA - hA) * stepA;
    int32 t = 0;
    for (; t + 4 <= nA; t += 4) {
      sum += kA[t] * p[t * stepA] + kA[t + 1] * p[(t + 1) * stepA] +
             kA[t + 2] * p[(t + 2) * stepA] + kA[t + 3] * p[(t + 3) * stepA];
    }
    if (t + 2 <= nA) {
      sum += kA[t] * p[t * stepA] + kA[t + 1] * p[(t + 1) * stepA];
      t += 2;
    }
    if (t < nA) sum += kA[t] * p[t * stepA];
    return sum;
  }
  // At a border the taps are added singly, and those that fall outside the line are left out. With
  // 3 taps at position 0, q runs over -1, 0 and 1, so only taps 1 and 2 count.
  for (int32 t = 0; t < nA; ++t) {
    const int32 q = posA + t - hA;
    if (q >= 0 && q < lengthA) sum += kA[t] * lineA[q * stepA];
  }
  return sum;
}

// The interior sums of count outputs at once: out[x] accumulates, for
// x = 0 .. countA - 1, the taps applied to lineA[x + t * stepA] in the same
// groups and order as tapSum, so every output is the same float sum; the
// loops run over x and vectorise.
inline void interiorSums(const float* kA, int32 nA,
                         const float* __restrict lineA, int64 stepA,
                         float* __restrict outA, int32 countA) {
  // The loops below only add to outA, so old contents must be cleared first. outA must not overlap
  // lineA: the __restrict qualifiers promise this, and a finished output would otherwise be read
  // as input by a later x.
  std::fill(outA, outA + countA, 0.0f);
  int32 t = 0;
  for (; t + 4 <= nA; t += 4) {
    const float k0 = kA[t], k1 = kA[t + 1], k2 = kA[t + 2], k3 = kA[t + 3];
    const float* __restrict p0 = lineA + t * stepA;
    const float* __restrict p1 = p0 + stepA;
    const float* __restrict p2 = p1 + stepA;
    const float* __restrict p3 = p2 + stepA;
    for (int32 x = 0; x < countA; ++x) {
      outA[x] += k0 * p0[x] + k1 * p1[x] + k2 * p2[x] + k3 * p3[x];
    }
  }
  // Since kernels have odd lengths, one or three taps are left after the groups. Seven taps run as
  // 0 to 3, then 4 and 5, then 6. Changing this order can change the rounding of the float result.
  if (t + 2 <= nA) {
    const float k0 = kA[t], k1 = kA[t + 1];
    const float* p0 = lineA + t * stepA;
    const float* p1 = p0 + stepA;
    for (int32 x = 0; x < countA; ++x) outA[x] += k0 * p0[x] + k1 * p1[x];
    t += 2;
  }
  if (t < nA) {
    const float k0 = kA[t];
    const float* p0 = lineA + t * stepA;
    for (int32 x = 0; x < countA; ++x) outA[x] += k0 * p0[x];
  }
}

// The pass's common cases: sized output, zeros for a kernel longer than the
// line, a plain product for a single tap. False when the sums remain.
bool trivialPass(const eim_FloatImage& inA, eim_FloatImage& outA,
                 const ets_FloatVec& kA, int32 lengthA, const char* signatureA) {
  // The length is checked here as well as in the setters, because a kernel may never have been set
  // and the kernel fields are public. The check comes before the output is sized, so a refused
  // kernel leaves outA as it was.
  if (!legal(kA)) throw ert_Error("%s: kernel not set", signatureA);
  if (&inA != &outA) outA.size(inA.widthE, inA.heightE);
  // Past this test the kernel fits the line, so the passes have at least one interior position.
  // Without it, 5 taps on a line of 3 would hand interiorSums a count of 3 - 4 = -1.
  if (kA.sizeE > lengthA) {
    outA.init(0.0f);
    return true;
  }
  // One tap has no neighbours to reach, so there are no borders to treat and the filter is a plain
  // scaling of the image.
  if (kA.sizeE == 1) {
    outA = inA;
    outA *= kA.arrPtrE[0];
    return true;
  }
  return false;
}

}  // namespace

eim_Sep2DConvolution::eim_Sep2DConvolution(const eim_Sep2DConvolution& otherA)
    : ert_RefCounter(), eim_ImageTrafo(otherA) {
  // A virtual call made in a constructor runs this class's own version, which takes over the two
  // kernels. workE starts empty in the new object.
  operator=(otherA);
}

eim_Sep2DConvolution::eim_Sep2DConvolution(const ebs_Object& objectA) {
  operator=(objectA);
}

const ebs_ClassId& eim_Sep2DConvolution::pid() const {
  return ebs_classOf<eim_SEP2D_CONVOLUTION_ID>();
}

ebs_Object& eim_Sep2DConvolution::operator=(const ebs_Object& objectA) {
  // Both the class id and the cast must agree. If either fails, control drops to the conversion
  // error below and the kernels are untouched.
  if (objectA.is(eim_SEP2D_CONVOLUTION_ID)) {
    if (auto* other = dynamic_cast<const eim_Sep2DConvolution*>(&objectA)) {
      return operator=(*other);
    }
  }
  throwCannotConvert(
      "ebs_Object& eim_Sep2DConvolution::operator=( const ebs_Object& objectA "
      ") : cannot convert class '%s&' into '%s&'",
      objectA);
}

// The kernels are taken without a length check, so a source whose kernels were never set can be
// assigned too; the error then comes when a pass is run. workE is left out because convolve
// refills it before reading it.
eim_Sep2DConvolution& eim_Sep2DConvolution::operator=(
    const eim_Sep2DConvolution& otherA) {
  if (&otherA == this) return *this;
  xKernelE = otherA.xKernelE;
  yKernelE = otherA.yKernelE;
  return *this;
}

bool eim_Sep2DConvolution::operator==(const ebs_Object&) const {
  throw ert_NotImplementedError(
      "eim_Sep2DConvolution::operator==( const ebs_Object& objectA ) const\n");
}

void eim_Sep2DConvolution::free() {
  xKernelE.deletePtrs();
  yKernelE.deletePtrs();
  workE.free();
}

void eim_Sep2DConvolution::xKernel(const ets_FloatVec& kernelA) {
  if (!legal(kernelA)) {
    throw ert_Error(
        "eim_Sep2DConvolution::xKernel( const ets_FloatVec& ): illegal kernel "
        "size.\n");
  }
  xKernelE = kernelA;
}

void eim_Sep2DConvolution::yKernel(const ets_FloatVec& kernelA) {
  if (!legal(kernelA)) {
    throw ert_Error(
        "eim_Sep2DConvolution::yKernel( const ets_FloatVec& ): illegal kernel "
        "size.\n");
  }
  yKernelE = kernelA;
}

// outA is first written in the second pass, when inA has been read completely, which is what lets
// both be the same image. workE is written although the method is const, so calls on one object
// must follow one another. If only the y kernel is missing, the error comes after the row pass,
// with outA still unchanged.
void eim_Sep2DConvolution::convolve(const eim_FloatImage& inA,
                                    eim_FloatImage& outA) const {
  xConvolve(inA, workE);
  yConvolve(workE, outA);
}

void eim_Sep2DConvolution::xConvolve(const eim_FloatImage& inA,
                                     eim_FloatImage& outA) const {
  const int32 w = inA.widthE, h = inA.heightE;
  if (trivialPass(inA, outA, xKernelE, w,
                  "void eim_Sep2DConvolution::xConvolve( const eim_FloatImage&, "
                  "eim_FloatImage& ) const")) {
    return;
  }
  const float* k = xKernelE.arrPtrE;
  const int32 n = xKernelE.sizeE;
  // Number of columns at each end where the kernel sticks out. With 8 columns and 7 taps it is 3:
  // columns 0 to 2 and 5 to 7 go through tapSum, and interiorSums gets 8 - 6 = 2 columns, 3 and 4.
  const int32 half = n / 2;
  for (int32 y = 0; y < h; ++y) {
    // The row offset is widened before multiplying, so it cannot overflow int32 in a large image.
    const float* row = inA.pixels() + int64(y) * w;
    float* out = outA.pixels() + int64(y) * w;
    for (int32 x = 0; x < half; ++x) out[x] = tapSum(k, n, half, row, 1, x, w);
    // Columns half .. w - 1 - half: taps at row[x - half + t].
    interiorSums(k, n, row, 1, out + half, w - 2 * half);
    for (int32 x = w - half; x < w; ++x) out[x] = tapSum(k, n, half, row, 1, x, w);
  }
}

void eim_Sep2DConvolution::yConvolve(const eim_FloatImage& inA,
                                     eim_FloatImage& outA) const {
  const int32 w = inA.widthE, h = inA.heightE;
  if (trivialPass(inA, outA, yKernelE, h,
                  "void eim_Sep2DConvolution::yConvolve( const eim_FloatImage&, "
                  "eim_FloatImage& ) const")) {
    return;
  }
  const float* k = yKernelE.arrPtrE;
  const int32 n = yKernelE.sizeE;
  // Row by row through the output: the border rows pixel by pixel, the
  // others a whole row at a time from the rows y - half .. y + half.
  const int32 half = n / 2;
  for (int32 y = 0; y < h; ++y) {
    float* out = outA.pixels() + int64(y) * w;
    // An interior row is summed from n whole rows a distance w apart, which walks memory in row
    // order instead of down each column. With 3 taps and 3 rows only row 1 qualifies; rows 0 and 2
    // take the path below.
    if (y >= half && y <= h - 1 - half) {
      interiorSums(k, n, inA.pixels() + int64(y - half) * w, w, out, w);
      continue;
    }
    for (int32 x = 0; x < w; ++x) {
      // Here the line is column x: it starts at the column's top pixel, steps by w and has h
      // samples, with y as the position in it.
      out[x] = tapSum(k, n, half, inA.pixels() + x, w, y, h);
    }
  }
}

bool eim_Sep2DConvolution::supports(const ebs_ClassId& inA,
                                    const ebs_ClassId& outA) const {
  return inA.is(eim_FLOAT_IMAGE_ID) && outA.is(eim_FLOAT_IMAGE_ID);
}

void eim_Sep2DConvolution::process(const eim_Image& inA,
                                   eim_Image& outA) const {
  static const char* const kSig =
      "void eim_Sep2DConvolution::process( const eim_Image& inImageA, "
      "eim_Image& outImageA ) const";
  // The cast is tried only after the id matches, and a null result stands for either failure. Both
  // images are checked before convolve starts, so a wrong class changes no pixels.
  const auto* in = inA.is(eim_FLOAT_IMAGE_ID)
                       ? dynamic_cast<const eim_FloatImage*>(&inA)
                       : nullptr;
  if (in == nullptr) {
    throw ert_Error("%s:inImageA (%s) must be eim_FloatImage\n", kSig,
                    inA.pid().nameE);
  }
  auto* out = outA.is(eim_FLOAT_IMAGE_ID) ? dynamic_cast<eim_FloatImage*>(&outA)
                                          : nullptr;
  if (out == nullptr) {
    throw ert_Error("%s:outImageA (%s) must be eim_FloatImage\n", kSig,
                    outA.pid().nameE);
  }
  convolve(*in, *out);
}

esm_OutStream& eim_Sep2DConvolution::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Version 100 shows up as 1.00 in the text form. The labels further down go to text streams
  // only, and read must follow the same order and the same text test.
  ebs_version(outA, pid(), 100, true);
  // The kernels are stored as plain float arrays.
  const ebs_FloatArr x(xKernelE), y(yKernelE);
  if (outA.text()) outA.write("x kernel = ");
  x.write(outA);
  if (outA.text()) outA.write("\ny kernel = ");
  y.write(outA);
  if (outA.text()) outA.write("\n");
  return outA;
}

esm_InStream& eim_Sep2DConvolution::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), 100, true);
  ebs_FloatArr x, y;
  if (inA.text()) inA.check("x kernel =");
  x.read(inA);
  if (inA.text()) inA.check("y kernel =");
  y.read(inA);
  ets_FloatVec xVec, yVec;
  static_cast<ebs_FloatArr&>(xVec) = x;
  static_cast<ebs_FloatArr&>(yVec) = y;
  // Both arrays are read into locals and checked together before either is stored. A good x kernel
  // followed by a bad y kernel therefore cannot leave the object half changed.
  if (!legal(xVec) || !legal(yVec)) {
    throw ert_Error("%s: illegal kernel size (%i, %i)", kReadSig, x.sizeE,
                    y.sizeE);
  }
  xKernelE = xVec;
  yKernelE = yVec;
  return inA;
}
