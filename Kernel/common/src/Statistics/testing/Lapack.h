#ifndef KERNEL_COMMON_SRC_STATISTICS_TESTING_LAPACK_H_
#define KERNEL_COMMON_SRC_STATISTICS_TESTING_LAPACK_H_

#include <Eigen/Dense>
#include <algorithm>
#include <vector>

// LAPACK's least-squares solver, the reference of the statistics tests.
extern "C" void dgelss_(const int* m, const int* n, const int* nrhs, double* a,
                        const int* lda, double* b, const int* ldb, double* s,
                        const double* rcond, int* rank, double* work,
                        const int* lwork, int* info);

namespace lapack_testing {

// The minimum-norm least-squares X (n x k) of A X = B for A m x n.
inline Eigen::MatrixXd dgelss(const Eigen::MatrixXd& aA, const Eigen::MatrixXd& bA) {
  int m = int(aA.rows()), n = int(aA.cols()), k = int(bA.cols());
  int ldb = std::max(m, n);
  Eigen::MatrixXd a = aA;
  Eigen::MatrixXd b = Eigen::MatrixXd::Zero(ldb, k);
  b.topRows(m) = bA;
  std::vector<double> s(std::min(m, n));
  const double rcond = -1;
  int rank = 0, info = 0, lwork = -1;
  double query = 0;
  dgelss_(&m, &n, &k, a.data(), &m, b.data(), &ldb, s.data(), &rcond, &rank, &query,
          &lwork, &info);
  lwork = int(query);
  std::vector<double> work(lwork);
  dgelss_(&m, &n, &k, a.data(), &m, b.data(), &ldb, s.data(), &rcond, &rank,
          work.data(), &lwork, &info);
  return b.topRows(n);
}

}  // namespace lapack_testing

#endif  // KERNEL_COMMON_SRC_STATISTICS_TESTING_LAPACK_H_
