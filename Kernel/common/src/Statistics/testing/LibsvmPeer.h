#ifndef KERNEL_COMMON_SRC_STATISTICS_TESTING_LIBSVMPEER_H_
#define KERNEL_COMMON_SRC_STATISTICS_TESTING_LIBSVMPEER_H_

#include <libsvm/svm.h>

#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// libsvm's C-SVC over the same vectors and labels as a machine of ours, for
// the tests and benchmarks that compare with it: linear on the vectors, or,
// given a kernel, on that kernel's precomputed matrix (node 0 of row i holds
// the serial number i + 1). Decision values take the sign of the first
// label seen.
namespace statistics_testing {

class LibsvmPeer {
 public:
  svm_problem problem;
  svm_parameter param;
  std::vector<svm_node*> rows;  // one node row per vector

  LibsvmPeer(const ets_FloatVecArr& xA, const ebs_IntArr& yA, double cA,
             const ets_ScalarRelation* kernelA) {
    svm_set_print_string_function([](const char*) {});
    const int n = xA.size();
    nodesE.resize(n);
    for (int i = 0; i < n; ++i) {
      std::vector<svm_node>& row = nodesE[i];
      if (kernelA == nullptr) {
        for (int k = 0; k < xA[i].size(); ++k) row.push_back({k + 1, xA[i][k]});
      } else {
        row.push_back({0, static_cast<double>(i + 1)});
        for (int j = 0; j < n; ++j) {
          row.push_back({j + 1, kernelA->relation(xA[i], xA[j])});
        }
      }
      row.push_back({-1, 0.0});
      rows.push_back(row.data());
      labelsE.push_back(yA[i]);
    }
    problem.l = n;
    problem.y = labelsE.data();
    problem.x = rows.data();
    std::memset(&param, 0, sizeof(param));
    param.svm_type = C_SVC;
    param.kernel_type = kernelA == nullptr ? LINEAR : PRECOMPUTED;
    param.C = cA;
    param.eps = 1e-3;
    param.cache_size = 64;
    param.shrinking = 1;
  }
  LibsvmPeer(const LibsvmPeer&) = delete;
  LibsvmPeer& operator=(const LibsvmPeer&) = delete;

  // A model trained with the current parameters; the caller frees it with
  // svm_free_and_destroy_model.
  svm_model* train() const { return svm_train(&problem, &param); }

 private:
  std::vector<std::vector<svm_node>> nodesE;
  std::vector<double> labelsE;
};

}  // namespace statistics_testing

#endif  // KERNEL_COMMON_SRC_STATISTICS_TESTING_LIBSVMPEER_H_
