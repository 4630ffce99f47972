#include "Kernel/common/src/NumericOperator/testing/DftOracle.h"

#ifdef NUMERICOPERATOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace vop_testing {

bool dft2(const std::vector<double>& imageA, int rowsA, int colsA,
          std::vector<std::complex<double>>& spectrumA) {
#ifdef NUMERICOPERATOR_HAVE_OPENCV
  cv::Mat image(rowsA, colsA, CV_64F, const_cast<double*>(imageA.data()));
  cv::Mat out;
  cv::dft(image, out, cv::DFT_COMPLEX_OUTPUT);
  spectrumA.resize(size_t(rowsA) * colsA);
  for (int r = 0; r < rowsA; ++r) {
    for (int c = 0; c < colsA; ++c) {
      const cv::Vec2d v = out.at<cv::Vec2d>(r, c);
      spectrumA[size_t(r) * colsA + c] = {v[0], v[1]};
    }
  }
  return true;
#else
  (void)imageA, (void)rowsA, (void)colsA, (void)spectrumA;
  return false;
#endif
}

bool dft1(const std::vector<std::complex<double>>& inA,
          std::vector<std::complex<double>>& outA) {
#ifdef NUMERICOPERATOR_HAVE_OPENCV
  cv::Mat in(1, int(inA.size()), CV_64FC2, const_cast<std::complex<double>*>(inA.data()));
  cv::Mat out;
  cv::dft(in, out, cv::DFT_COMPLEX_OUTPUT);
  outA.resize(inA.size());
  for (int i = 0; i < int(inA.size()); ++i) {
    const cv::Vec2d v = out.at<cv::Vec2d>(0, i);
    outA[size_t(i)] = {v[0], v[1]};
  }
  return true;
#else
  (void)inA, (void)outA;
  return false;
#endif
}

}  // namespace vop_testing
