/*
 * Measures how far apart two 8-bit images are by summing squared sample differences and turning
 * the sum into decibels. Both public methods first insist on equal shapes, then walk the rows
 * through Row, so the images may have different row steps. PsnrFromSum takes the sample count from
 * the first image alone, which is enough because the shapes match.
 */
#include "image/wimage/wimage_util.h"

#include <cmath>

#include "absl/strings/str_format.h"
#include "base/logging.h"

namespace {

// PSNR of a mean squared error of 1e-6, the answer for identical images.
constexpr double kPsnrOfIdentical = 108.13080360867912;

double PsnrFromSum(double sum, const WImage<unsigned char>& a) {
  // Must come before the division: a zero sum would divide by zero below, and an image without
  // samples has a zero count as well.
  if (sum == 0) return kPsnrOfIdentical;
  const double count =
      static_cast<double>(a.Width()) * a.Channels() * a.Height();
  // 65025 is 255 squared, the peak signal. A sum of 13 over 4 samples is a mean of 3.25, or about
  // 43.01 dB.
  return 10 * std::log10(65025.0 / (sum / count));
}

}  // namespace

double WImageUtil::PSNR(const WImage<unsigned char>& a,
                        const WImage<unsigned char>& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() ||
      a.Channels() != b.Channels()) {
    LOG(FATAL) << absl::StrFormat(
        "Incompatible images for PSNR computation: (Width: %d vs. %d) "
        "(Height: %d vs. %d) (Channels: %d vs. %d)",
        a.Width(), b.Width(), a.Height(), b.Height(), a.Channels(),
        b.Channels());
  }
  // Counts samples only, so padding at the end of a row is never compared.
  const int row_bytes = a.Width() * a.Channels();
  double sum = 0;
  for (int r = 0; r < a.Height(); ++r) {
    const unsigned char* pa = a.Row(r);
    const unsigned char* pb = b.Row(r);
    for (int i = 0; i < row_bytes; ++i) {
      const double d = static_cast<double>(pa[i]) - pb[i];
      sum += d * d;
    }
  }
  return PsnrFromSum(sum, a);
}

double WImageUtil::AlphaWeightedPSNR(const WImage<unsigned char>& a,
                                     const WImage<unsigned char>& b,
                                     int alpha_channel) {
  if (a.Width() != b.Width() || a.Height() != b.Height() ||
      a.Channels() != b.Channels()) {
    LOG(FATAL) << absl::StrFormat(
        "Incompatible images for alpha-weighted PSNR computation."
        "(Width: %d vs. %d) (Height: %d vs. %d) (Channels: %d vs. %d)",
        a.Width(), b.Width(), a.Height(), b.Height(), a.Channels(),
        b.Channels());
  }
  if (alpha_channel < 0 || alpha_channel >= a.Channels()) {
    LOG(FATAL) << "Invalid alpha_channel parameter: " << alpha_channel;
  }
  const int channels = a.Channels();
  double sum = 0;
  for (int r = 0; r < a.Height(); ++r) {
    const unsigned char* pa = a.Row(r);
    const unsigned char* pb = b.Row(r);
    for (int x = 0; x < a.Width(); ++x, pa += channels, pb += channels) {
      // Each image is weighted by its own alpha: a colour of 200 under alpha 51 counts as 0.2 *
      // 200 = 40.
      const double alpha_a = pa[alpha_channel] / 255.0;
      const double alpha_b = pb[alpha_channel] / 255.0;
      for (int c = 0; c < channels; ++c) {
        // Alpha is compared as raw bytes, so a difference in opacity still counts where the
        // colours are black.
        const double d =
            c == alpha_channel
                ? static_cast<double>(pa[c]) - pb[c]
                : alpha_a * pa[c] - alpha_b * pb[c];
        sum += d * d;
      }
    }
  }
  return PsnrFromSum(sum, a);
}
