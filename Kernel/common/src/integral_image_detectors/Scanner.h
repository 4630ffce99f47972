#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SCANNER_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SCANNER_H_

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/bit_image_detectors/Scanner.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"

// The bit-image scanner with a byte work image beside its bit image, so that
// a byte-patch feature scores the same windows the bit features score.
//
// At every scale the work image is built first: bit width x bit height
// bytes, the resampled scaled picture at (border width + k, border height +
// i), a frame of zeros around it. The bit image is then binarised from the
// work image's pixels (the same values the bit-image scanner resamples, so
// the same bits). Work-image pixel (X, Y) and bit-image pixel (X, Y) are the
// same point: the byte window of a window at full-image index i starts at
// work-image pixel i, rows bit-width bytes apart. New radii rebuild only the
// bit image.
//
// The class is registered directly under ebs_Object; it reuses the
// bit-image scanner's settings, walk and stored fields, and neither class
// converts into the other through the object assignment.
//
// Stored form (version 1.00): the ten settings of the bit-image scanner,
// all always read.
class vpf_Scanner
    : public ebs_Stored<vpf_Scanner, vpf_SCANNER_ID, vbf_Scanner> {
 public:
  static const int32 kVersion = 100;

  vpf_Scanner() {}
  vpf_Scanner(const vpf_Scanner& scannerA) : ert_RefCounter(), ebs_Stored() {
    operator=(scannerA);
  }
  explicit vpf_Scanner(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_Scanner() override {}

  // Both copy the settings and the bit parameters; no work state.
  virtual vpf_Scanner& operator=(const vpf_Scanner& scannerA) {
    vbf_Scanner::operator=(scannerA);
    return *this;
  }
  vpf_Scanner& operator=(const vbf_Scanner& scannerA) override {
    vbf_Scanner::operator=(scannerA);
    return *this;
  }
  using ebs_Stored::operator=;
  // True for any patch scanner.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vpf_SCANNER_ID);
  }

  // The present scale's work image (empty before assign).
  const eim_ByteImage& workImage() const { return workImageE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  void createImages() const override;
  // From the work image, which must have the present scale's size.
  void createBitImage() const override;

 private:
  void createWorkImage() const;

  mutable eim_ByteImage workImageE;
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SCANNER_H_
