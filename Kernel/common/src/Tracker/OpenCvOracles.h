#ifndef KERNEL_COMMON_SRC_TRACKER_OPENCVORACLES_H_
#define KERNEL_COMMON_SRC_TRACKER_OPENCVORACLES_H_

#include <cstdint>
#include <memory>

// OpenCV's answers for the tracker's tests and benchmarks, behind plain
// types (OpenCV's integer names clash with the kernel's).
namespace vtr_oracle {

// cv::KalmanFilter of a value and its rate, stepped with each update's
// interval and measurement noise.
class Kalman {
 public:
  // Starts at (valueA, 0) with covariance (p00, p01; p01, p11) and process
  // noise (qx, qz; qz, qy).
  Kalman(double valueA, double p00A, double p11A, double p01A, double qxA,
         double qyA, double qzA);
  ~Kalman();
  // Predicts over dtA and corrects with zA of noise variance rA.
  void update(double dtA, double zA, double rA);
  double value() const;
  double rate() const;
  double p00() const;

 private:
  struct State;
  std::unique_ptr<State> stateE;
};

// cv::phaseCorrelate of two grey images of the same size: the shift of b
// against a.
void phaseShift(const uint8_t* aA, const uint8_t* bA, int widthA, int heightA,
                double* dxA, double* dyA);

}  // namespace vtr_oracle

#endif  // KERNEL_COMMON_SRC_TRACKER_OPENCVORACLES_H_
