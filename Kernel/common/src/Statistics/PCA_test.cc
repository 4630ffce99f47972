/*
 * Tests the class registry, the PCA results and their stored forms. Small inputs are checked
 * against values worked out by hand, and random data against Eigen's solver. Error cases compare
 * the message text, so wording and signatures are part of what is fixed here. Stored forms are
 * read back from bytes in memory, and a bare result class reaches the refusals of the abstract
 * base.
 */
#include "Kernel/common/src/Statistics/PCA.h"

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <string>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::text;

ets_FloatVec pcaVec(std::initializer_list<float> valuesA) {
  return kernel_testing::make<ets_FloatVec>(valuesA);
}

ets_FloatVecArr pcaArr(std::initializer_list<ets_FloatVec> vecsA) {
  ets_FloatVecArr arr;
  arr.size(static_cast<int32>(vecsA.size()), false);
  int32 i = 0;
  for (const ets_FloatVec& v : vecsA) arr[i++] = v;
  return arr;
}

void InitTwiceRegistersOnce() {
  uint32 id = 0;
  // This holds only while nothing in the process has called est_init(), hence the fresh process
  // used by the test below.
  EXPECT_FALSE(ebs_existing("est_SVM", &id));
  est_init();
  EXPECT_TRUE(ebs_existing("est_SVM", &id));
  EXPECT_EQ(id, 0xC00Eu);
  est_init();  // a second registration would throw
  est_classRegistryInit();
  EXPECT_TRUE(ebs_existing("ets_ScalarRelation", &id));
}

TEST(StatisticsRegistryTest, InitOnceAfterTheTensorModule) {
  base::testing::ExpectInFreshProcess(InitTwiceRegistersOnce);
}

TEST(StatisticsRegistryTest, CreatorAndTable) {
  est_init();
  EXPECT_EQ(est_numberOfClasses(), 20);
  // Id 0xC003 is registered but cannot be created by id, whereas 0xC014, which is 49172 in
  // decimal, is not registered at all. The two cases give different messages.
  EXPECT_EQ(errorText([] { delete est_create(0xC003); }),
            "ert_Error ebs_Object* est_create( uint32 classIdA ): creation of "
            "class 'est_PCA' is disabled or not implemented");
  EXPECT_EQ(errorText([] { delete est_create(0xC014); }),
            "ert_Error ebs_Object* est_create( uint32 classIdA ): cannot "
            "create class of type number '49172' class is not registred");
  EXPECT_TRUE(ebs_classOf<est_SVM_ID>().is(ets_SCALAR_MAP_ID));
  EXPECT_TRUE(ebs_classOf<est_GAUSSIAN_KERNEL_ID>().is(ets_SCALAR_RELATION_ID));
  EXPECT_TRUE(ebs_classOf<est_FLOAT_PCA_RESULT_ID>().is(est_PCA_RESULT_ID));
  est_PCA pca;
  EXPECT_STREQ(pca.pid().nameE, "est_PCA");
  EXPECT_STREQ(pca.result().pid().nameE, "est_FloatPCAResult");
}

TEST(PCATest, TwoVectors) {
  est_PCA pca;
  const ets_FloatVecArr arr = pcaArr({pcaVec({1, 2}), pcaVec({3, 4})});
  // The result is copied, because the second analyze() below replaces the object that the returned
  // reference points to.
  est_FloatPCAResult r =
      static_cast<const est_FloatPCAResult&>(pca.analyze(arr, false));
  EXPECT_EQ(kernel_testing::values(r.meanVecE), (std::vector<float>{2, 3}));
  for (int32 i = 0; i < 2; ++i) {
    for (int32 j = 0; j < 2; ++j) EXPECT_FLOAT_EQ(r.covarianceMatE[i][j], 2);
  }
  ASSERT_EQ(r.eigenValueArrE.size(), 2);
  // The covariance is 2 in all four places. Its eigenvalues add up to the diagonal sum 4, and as
  // the rows are equal one of them is 0.
  EXPECT_NEAR(r.eigenValueArrE[0], 4, 1e-5);
  EXPECT_NEAR(r.eigenValueArrE[1], 0, 1e-5);
  // The conversion to a matrix yields the eigenvectors, one per row, not the covariance.
  const ets_FloatMat& rows = r;
  // An eigenvector's sign is arbitrary, so the size of the first element is compared with
  // 1/sqrt(2), and the second element must then equal the first, sign included.
  EXPECT_NEAR(std::fabs(rows[0][0]), 0.7071, 1e-4);
  EXPECT_NEAR(rows[0][1], rows[0][0], 1e-5);

  const est_FloatPCAResult& z =
      static_cast<const est_FloatPCAResult&>(pca.analyze(arr, true));
  EXPECT_EQ(kernel_testing::values(z.meanVecE), (std::vector<float>{0, 0}));
  // Around a zero mean the sums are 1*1 + 3*3 = 10, 1*2 + 3*4 = 14 and 2*2 + 4*4 = 20, divided by
  // n - 1 = 1.
  EXPECT_FLOAT_EQ(z.covarianceMatE[0][0], 10);
  EXPECT_FLOAT_EQ(z.covarianceMatE[0][1], 14);
  EXPECT_FLOAT_EQ(z.covarianceMatE[1][0], 14);
  EXPECT_FLOAT_EQ(z.covarianceMatE[1][1], 20);
}

TEST(PCATest, RefusesTooFewAndShortVectors) {
  est_PCA pca;
  // A successful analysis comes first, so that the check after the failure can tell an emptied
  // result from one that was never filled.
  pca.analyze(pcaArr({pcaVec({1, 2}), pcaVec({3, 4})}), false);
  EXPECT_EQ(errorText([&] { pca.analyze(pcaArr({pcaVec({1, 2})}), false); }),
            "ert_Error est_PCAResult& est_PCA::analyze( const ets_FloatVecArr& "
            "floatVecArrA ) const: cannot compute variances with only 1 "
            "elements, at least 2 vectors are needed");
  // The failed analysis left a fresh, empty result.
  EXPECT_EQ(static_cast<const est_FloatPCAResult&>(pca.result()).meanVecE.size(),
            0);
  // Vectors without elements give empty statistics.
  const est_FloatPCAResult& empty = static_cast<const est_FloatPCAResult&>(
      pca.analyze(pcaArr({ets_FloatVec(), ets_FloatVec()}), false));
  EXPECT_EQ(empty.covarianceMatE.height(), 0);
  EXPECT_EQ(empty.eigenValueArrE.size(), 0);
  // With zeroMean set, mean() is not called, so the size check has to come from analyze() itself.
  // Finding its signature at position 0 shows that it does in both cases.
  for (bool zeroMean : {false, true}) {
    EXPECT_EQ(errorText([&] {
                pca.analyze(pcaArr({pcaVec({1, 2}), pcaVec({3})}), zeroMean);
              }).rfind("ert_RangeError est_PCAResult& est_PCA::analyze", 0),
              0u);
  }
}

// Covariance and eigen decomposition of random data against Eigen's
// self-adjoint solver in double precision.
TEST(PCATest, MatchesEigenOnRandomData) {
  // The fixed seed gives the same data on each run.
  std::mt19937 gen(7);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const int n = 200;
  const int d = 6;
  ets_FloatVecArr arr;
  arr.size(n, false);
  Eigen::MatrixXd data(n, d);
  for (int j = 0; j < n; ++j) {
    arr[j].size(d, false);
    for (int i = 0; i < d; ++i) {
      // Correlated components with distinct spreads.
      float v = noise(gen) * static_cast<float>(i + 1) + (i > 0 ? arr[j][i - 1] : 0.0f);
      // The previous component already contains its own shift, so the shifts add up: the expected
      // means are 3, 6, 9 and so on to 18. The variances grow likewise, 1, 1 + 4 = 5, up to 91 for
      // the last component.
      arr[j][i] = v + 3.0f;
      // The rounded float is stored, not a value in double precision, so both computations see the
      // same numbers.
      data(j, i) = arr[j][i];
    }
  }
  est_PCA pca;
  const est_FloatPCAResult& r =
      static_cast<const est_FloatPCAResult&>(pca.analyze(arr, false));
  Eigen::MatrixXd centered = data.rowwise() - data.colwise().mean();
  Eigen::MatrixXd cov = centered.transpose() * centered / (n - 1);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(cov);
  for (int k = 0; k < d; ++k) {
    // Eigen sorts eigenvalues in ascending order and the result here is descending, so k = 0 is
    // compared with index 5.
    const double value = solver.eigenvalues()(d - 1 - k);
    // The tolerance is relative to the largest eigenvalue, since float rounding in the covariance
    // affects small eigenvalues by an amount that depends on the large ones.
    EXPECT_NEAR(r.eigenValueArrE[k], value, 1e-4 * solver.eigenvalues()(d - 1));
    Eigen::VectorXd ref = solver.eigenvectors().col(d - 1 - k);
    double dot = 0;
    for (int i = 0; i < d; ++i) dot += r.eigenVectorMatE[k][i] * ref(i);
    // Two unit vectors with a dot product of 1 or -1 lie on the same line, so this accepts either
    // sign.
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-3) << "eigenvector " << k;
    for (int i = 0; i < d; ++i) {
      EXPECT_NEAR(r.covarianceMatE[k][i], cov(k, i), 1e-4 * cov.norm());
    }
  }
}

TEST(PCATest, StoredForms) {
  est_PCA pca;
  EXPECT_EQ(text(pca), "");
  EXPECT_EQ(text(pca, esm_IO_BINARY), std::string(4, '\0'));
  EXPECT_EQ(errorText([] {
              // The length is given explicitly because the bytes contain zeros, which would
              // otherwise end the string. The first word reads as 1 instead of 0.
              kernel_testing::ByteInStream in(std::string("\1\0\0\0", 4),
                                              esm_IO_BINARY);
              est_PCAPtr().load(in);
            }),
            "ert_Error esm_InStream& est_PCA::read( esm_InStream& inA ): "
            "binary detection failed");
  EXPECT_EQ(errorText([] {
              kernel_testing::ByteInStream in(std::string("\0\0\2\0", 4),
                                              esm_IO_BINARY);
              est_PCA().read(in);
            }),
            "ert_Error esm_InStream& est_PCA::read( esm_InStream& inA ): type "
            "value '2' read does not match PCA type value '0'");

  const est_FloatPCAResult& r = static_cast<const est_FloatPCAResult&>(
      pca.analyze(pcaArr({pcaVec({1, 2}), pcaVec({3, 5}), pcaVec({0, 1})}),
                  false));
  const std::string written = text(r);
  EXPECT_EQ(written.rfind("FloatPCAResult\nmean vector:         ", 0), 0u)
      << written;
  // Reading back must reproduce every float exactly in both forms, since operator== is used and
  // not a tolerance.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    kernel_testing::ByteInStream in(text(r, kind), kind);
    est_FloatPCAResult back;
    back.read(in);
    EXPECT_TRUE(back == r);
    // The cast selects the virtual comparison, which checks the type before the fields.
    EXPECT_TRUE(back == static_cast<const est_PCAResult&>(r));
  }
  // The header is the word 0 followed by the type value 1, low byte first.
  EXPECT_EQ(text(r, esm_IO_BINARY).substr(0, 4), std::string("\0\0\1\0", 4));
  EXPECT_EQ(errorText([] {
              kernel_testing::ByteInStream in(std::string("\0\0\2\0", 4),
                                              esm_IO_BINARY);
              est_FloatPCAResult().read(in);
            }),
            "ert_Error esm_InStream& est_PCAResult::read( esm_InStream& inA ): "
            "type value '2' read does not match FloatPCAResult type value "
            "'1'");
}

// A result kind without float data, to reach the base's refusals.
class PcaBareResult : public est_PCAResult {
 public:
  // Overrides only what is abstract, so each data accessor stays the base's. It reports the float
  // type, which is why the messages below name FloatPCAResult.
  est_PCAResultType type() const override { return est_FLOAT_PCA_RESULT; }
};

TEST(PCATest, TypeTextPointersAndBaseRefusals) {
  EXPECT_EQ(std::string(est_string(est_FLOAT_PCA_RESULT).cStr()),
            "FloatPCAResult");
  EXPECT_EQ(errorText([] { est_string(static_cast<est_PCAResultType>(2)); }),
            "ert_Error ebs_String& operator<<( ebs_String& stringA, "
            "est_PCAResultType pcaResultTypeA ): undefined jet type");
  est_PCAResultType t = est_FLOAT_PCA_RESULT;
  EXPECT_EQ(errorText([&] { ebs_String("Float") >> t; }),
            "ert_Error const ebs_String& operator>>( const ebs_String& "
            "stringA, est_PCAResultType& pcaResultTypeA ): could not parse "
            "'Float'");

  est_PCAResultPtr ptr;
  ptr.create(est_FLOAT_PCA_RESULT);
  est_PCAResult* held = ptr.ptr();
  EXPECT_EQ(held->refCount(), 1);
  // Value 3 names no type, so create() throws before it adopts anything; the pointer must still
  // hold the same object afterwards.
  EXPECT_NE(errorText([&] { ptr.create(static_cast<est_PCAResultType>(3)); }),
            "no error");
  EXPECT_EQ(ptr.ptr(), held);
  EXPECT_EQ(errorText([&] {
              kernel_testing::ByteInStream in("", esm_IO_ASCII);
              ptr.load(in);
            }),
            "ert_NotImplementedError esm_InStream& est_PCAResultPtr::load( "
            "esm_InStream& inA ): not implemented");

  PcaBareResult bare;
  EXPECT_EQ(errorText([&] {
              // Binding to a non-const reference selects the non-const conversion, as the
              // signature in the message confirms.
              ets_FloatMat& m = bare;
              (void)m;
            }),
            "ert_NotImplementedError est_PCAResult::operator ets_FloatMat&(): "
            "instance FloatPCAResult contains no float valued data");
  EXPECT_EQ(errorText([&] { bare.eigenValueArr(ebs_FloatArr()); }),
            "ert_NotImplementedError void est_PCAResult::eigenValueArr( const "
            "ebs_FloatArr& ): instance FloatPCAResult contains no float valued "
            "data");
}

}  // namespace
