/*
 * Runs OpenCV's Kalman filter and phase correlation to give the tracker's results something
 * independent to be compared with. The filter object lives inside State, which keeps OpenCV types
 * out of the header, while phaseShift keeps no state.
 */
#include "Kernel/common/src/Tracker/OpenCvOracles.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace vtr_oracle {

struct Kalman::State {
  cv::KalmanFilter filterE{2, 1, 0, CV_64F};
};

Kalman::Kalman(double valueA, double p00A, double p11A, double p01A,
               double qxA, double qyA, double qzA)
    : stateE(new State()) {
  cv::KalmanFilter& kf = stateE->filterE;
  kf.measurementMatrix = (cv::Mat_<double>(1, 2) << 1, 0);
  kf.processNoiseCov = (cv::Mat_<double>(2, 2) << qxA, qzA, qzA, qyA);
  kf.statePost = (cv::Mat_<double>(2, 1) << valueA, 0);
  kf.errorCovPost = (cv::Mat_<double>(2, 2) << p00A, p01A, p01A, p11A);
}

// Defined here, where State is complete, as unique_ptr needs that to delete it.
Kalman::~Kalman() {}

void Kalman::update(double dtA, double zA, double rA) {
  cv::KalmanFilter& kf = stateE->filterE;
  // Set anew each time because the interval varies: the value advances by dtA times the rate.
  // predict must precede correct, which starts from the predicted state.
  kf.transitionMatrix = (cv::Mat_<double>(2, 2) << 1, dtA, 0, 1);
  kf.measurementNoiseCov = (cv::Mat_<double>(1, 1) << rA);
  kf.predict();
  kf.correct((cv::Mat_<double>(1, 1) << zA));
}

double Kalman::value() const { return stateE->filterE.statePost.at<double>(0); }
double Kalman::rate() const { return stateE->filterE.statePost.at<double>(1); }
double Kalman::p00() const {
  return stateE->filterE.errorCovPost.at<double>(0, 0);
}

void phaseShift(const uint8_t* aA, const uint8_t* bA, int widthA, int heightA,
                double* dxA, double* dyA) {
  // Wraps the pixels without copying; rows must follow each other without padding.
  const cv::Mat a(heightA, widthA, CV_8U, const_cast<uint8_t*>(aA));
  const cv::Mat b(heightA, widthA, CV_8U, const_cast<uint8_t*>(bA));
  cv::Mat fa, fb;
  // cv::phaseCorrelate takes floating point images only.
  a.convertTo(fa, CV_64F);
  b.convertTo(fb, CV_64F);
  const cv::Point2d shift = cv::phaseCorrelate(fa, fb);
  *dxA = shift.x;
  *dyA = shift.y;
}

}  // namespace vtr_oracle
