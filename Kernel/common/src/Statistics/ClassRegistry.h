#ifndef KERNEL_COMMON_SRC_STATISTICS_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_STATISTICS_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The statistics module's classes (branch 0, library 12): id 0xC000 + row.
// The PCA classes are no kernel objects (they are refused here and stored
// without class header), as are the abstract est_Kalman and the histogram,
// which exists only where code constructs it; rows of classes not built yet
// are refused until their class lands.
#define EST_CLASS_LIST(CLASS, ROW)                                      \
  ROW(est_FLOAT_PCA_RESULT_ID, est_FloatPCAResult, est_PCAResult)       \
  ROW(est_HISTOGRAM_ID, est_Histogram, est_NoClass)                     \
  ROW(est_PCA_ID, est_PCA, est_NoClass)                                 \
  ROW(est_PCA_RESULT_ID, est_PCAResult, est_NoClass)                    \
  CLASS(est_FLOAT_LIN_EST_RESULT_ID, est_FloatLinEstResult, ebs_Object) \
  CLASS(est_LINEAR_ESTIMATOR_ID, est_LinearEstimator, ebs_Object)       \
  ROW(est_SVD_ESTIMATOR_ID, est_SvdEstimator, ebs_Object)               \
  ROW(est_KALMAN_ID, est_Kalman, ebs_Object)                            \
  CLASS(est_KALMAN_REG_ID, est_KalmanReg, est_Kalman)                     \
  CLASS(est_KALMAN_SEQ_ID, est_KalmanSeq, est_Kalman)                     \
  CLASS(est_KALMAN_SRIF_ID, est_KalmanSRIF, est_Kalman)                   \
  CLASS(est_LDA_ID, est_LDA, ebs_Object)                                \
  CLASS(est_ICA_ID, est_ICA, ebs_Object)                                \
  CLASS(est_SVM_ID, est_SVM, ets_ScalarMap)                             \
  CLASS(est_SVM_TRAIN_PARAM_ID, est_SVMTrainParam, ebs_Object)          \
  CLASS(est_IDENTITY_KERNEL_ID, est_IdentityKernel, ets_ScalarRelation) \
  CLASS(est_GAUSSIAN_KERNEL_ID, est_GaussianKernel, ets_ScalarRelation) \
  CLASS(est_SVM_TRAIN_DATA_ID, est_SVMTrainData, ebs_Object)            \
  CLASS(est_FERMI_KERNEL_ID, est_FermiKernel, ets_ScalarRelation)
EBS_DECLARE_CLASS_MODULE(est, 12 << 12, EST_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_STATISTICS_CLASSREGISTRY_H_
