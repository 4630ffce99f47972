/*
 * Computes mean, covariance and eigen decomposition of a set of float vectors, and stores and
 * restores the result. est_PCA owns one counted result through resultE; analyze() replaces it,
 * fills in the mean, lets covarianceMatrix() read that mean back from the result, and then
 * decomposes the covariance. The abstract result refuses float data, while the float result holds
 * the fields and adds them to the stored form after the base's header. The file overloads open a
 * stream and delegate to the stream overloads.
 */
#include "Kernel/common/src/Statistics/PCA.h"

#include "Kernel/common/src/Basic/Sort.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Functions.h"

namespace {

const ebs_EnumName kPcaResultTypeNamesG[] = {{1, "FloatPCAResult"}};

// These signatures open the error messages, and the tests compare that text, so a change here
// changes visible behaviour.
const char* const kPcaAnalyzeG =
    "est_PCAResult& est_PCA::analyze( const ets_FloatVecArr& floatVecArrA ) "
    "const";
const char* const kPcaMeanG =
    "void est_PCA::mean( const ets_FloatVecArr& floatVecArrA ) const";
const char* const kPcaCovarianceG =
    "void est_PCA::covarianceMatrix( const ets_FloatVecArr& floatVecArrA ) "
    "const";

// Every vector must hold at least sizeA elements (the first vector's).
void pcaCheckSizes(const ets_FloatVecArr& arrA, int32 sizeA,
                   const char* signatureA) {
  // Only shorter vectors are refused; longer ones pass. With sizes 2 and 1, the message reports
  // that vector 1 has 1 element, fewer than 2.
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (arrA[i].size() < sizeA) {
      throw ert_RangeError("%s: vector %i has %i elements, fewer than %i",
                           signatureA, i, arrA[i].size(), sizeA);
    }
  }
}

// The two int16 words of the binary headers: 0, then the expected value.
void pcaReadHeader(esm_InStream& inA, const char* classA, const char* kindA,
                   int16 expectedA) {
  int16 value = 0;
  inA.read(value);
  // A nonzero first word means that the data does not start with a binary header, so it is refused
  // before the second word is read.
  if (value != 0) {
    throw ert_Error(
        "esm_InStream& %s::read( esm_InStream& inA ): binary detection failed",
        classA);
  }
  inA.read(value);
  if (value != expectedA) {
    throw ert_Error(
        "esm_InStream& %s::read( esm_InStream& inA ): type value '%i' read "
        "does not match %s type value '%i'",
        classA, value, kindA, expectedA);
  }
}

}  // namespace

EBS_DEFINE_ENUM_TEXT(est_PCAResultType, pcaResultType, "jet type",
                     kPcaResultTypeNamesG, est_string);

// ---- est_PCAResult

void est_PCAResult::noFloatData(const char* signatureA) const {
  // The name comes from the virtual type(), so the message shows the type of the actual instance.
  // The function does not return, which is why the value-returning operators below need no return
  // statement.
  throw ert_NotImplementedError("%s: instance %s contains no float valued data",
                                signatureA, est_string(type()).cStr());
}

est_PCAResult::operator const ets_FloatMat&() const {
  noFloatData("est_PCAResult::operator const ets_FloatMat&() const");
}
est_PCAResult::operator ets_FloatMat&() {
  noFloatData("est_PCAResult::operator ets_FloatMat&()");
}
est_PCAResult::operator const ebs_FloatArr&() const {
  noFloatData("est_PCAResult::operator const ebs_FloatArr&() const");
}
est_PCAResult::operator ebs_FloatArr&() {
  noFloatData("est_PCAResult::operator ebs_FloatArr&()");
}
void est_PCAResult::meanVec(const ets_FloatVec&) {
  noFloatData("void est_PCAResult::meanVec( const ets_FloatVec& )");
}
void est_PCAResult::covarianceMat(const ets_FloatMat&) {
  noFloatData("void est_PCAResult::covarianceMat( const ets_FloatMat& )");
}
void est_PCAResult::eigenVectorMat(const ets_FloatMat&) {
  noFloatData("void est_PCAResult::eigenVectorMat( const ets_FloatMat& )");
}
void est_PCAResult::eigenValueArr(const ebs_FloatArr&) {
  noFloatData("void est_PCAResult::eigenValueArr( const ebs_FloatArr& )");
}

const ebs_ClassId& est_PCAResult::pid() const {
  return ebs_classOf<est_PCA_RESULT_ID>();
}

esm_OutStream& est_PCAResult::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA << type();
    esm_endl(outA);
  } else {
    // Both words must be int16 and in this order, because pcaReadHeader() reads them back the same
    // way.
    outA.write(static_cast<int16>(0));
    outA.write(static_cast<int16>(type()));
  }
  return outA;
}

esm_InStream& est_PCAResult::read(esm_InStream& inA) {
  // free() is virtual: called on a float result it empties all four fields, so a header that fails
  // to match leaves an empty result, not the old one.
  free();
  if (inA.text()) {
    inA.check(est_string(type()).cStr());
  } else {
    pcaReadHeader(inA, "est_PCAResult", est_string(type()).cStr(),
                  static_cast<int16>(type()));
  }
  return inA;
}

void est_PCAResult::write(const char* fileA, esm_IOType kindA) const {
  ert_TmplPtr<esm_OutStream> out =
      esm_outStreamOpen(ert_String(fileA), kindA, true);
  // This calls the virtual stream overload, so a derived result writes its fields as well as the
  // header.
  write(*out);
  out->sync();
}

void est_PCAResult::read(const char* fileA) {
  // The format is detected on opening, so the same call serves text and binary files.
  ert_TmplPtr<esm_InStream> in =
      esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  read(*in);
}

// ---- est_FloatPCAResult

est_FloatPCAResult::est_FloatPCAResult(const est_FloatPCAResult& rA)
    : est_PCAResult(rA) {
  operator=(rA);
}

est_FloatPCAResult& est_FloatPCAResult::operator=(
    const est_FloatPCAResult& rA) {
  meanVecE = rA.meanVecE;
  covarianceMatE = rA.covarianceMatE;
  eigenVectorMatE = rA.eigenVectorMatE;
  eigenValueArrE = rA.eigenValueArrE;
  return *this;
}

est_PCAResult& est_FloatPCAResult::operator=(const est_PCAResult& rA) {
  // The type check is what permits the static cast below. The cast also selects the overload for
  // float results; without it this operator would call itself without end.
  if (rA.type() != type()) {
    throw ert_Error(
        "est_PCAResult& est_FloatPCAResult::operator=( const est_PCAResult& "
        "pcaResultA ): cannot copy pca result of type '%s'",
        est_string(rA.type()).cStr());
  }
  return operator=(static_cast<const est_FloatPCAResult&>(rA));
}

bool est_FloatPCAResult::operator==(const est_FloatPCAResult& rA) const {
  return meanVecE == rA.meanVecE && covarianceMatE == rA.covarianceMatE &&
         eigenVectorMatE == rA.eigenVectorMatE &&
         eigenValueArrE == rA.eigenValueArrE;
}

bool est_FloatPCAResult::operator==(const est_PCAResult& rA) const {
  // The types are compared first, so the cast is reached only for a result of the same type.
  return rA.type() == type() &&
         operator==(static_cast<const est_FloatPCAResult&>(rA));
}

const ebs_ClassId& est_FloatPCAResult::pid() const {
  return ebs_classOf<est_FLOAT_PCA_RESULT_ID>();
}

void est_FloatPCAResult::free() {
  meanVecE.size(0, false);
  covarianceMatE.size(0, 0);
  eigenVectorMatE.size(0, 0);
  eigenValueArrE.size(0, false);
}

esm_OutStream& est_FloatPCAResult::write(esm_OutStream& outA) const {
  // The header goes first, then mean, covariance, eigenvectors and eigenvalues. read() relies on
  // this order, and in text form on the labels too; binary data carries no labels.
  est_PCAResult::write(outA);
  if (outA.text()) outA.write("mean vector:         ");
  meanVecE.write(outA);
  if (outA.text()) {
    esm_endl(outA);
    outA.write("covariance matrix:   \n");
  }
  covarianceMatE.write(outA);
  if (outA.text()) {
    esm_endl(outA);
    outA.write("\neigenvector matrix:\n");
  }
  eigenVectorMatE.write(outA);
  if (outA.text()) {
    esm_endl(outA);
    outA.write("\neigenvalue array:  ");
  }
  eigenValueArrE.write(outA);
  if (outA.text()) esm_endl(outA);
  return outA;
}

esm_InStream& est_FloatPCAResult::read(esm_InStream& inA) {
  est_PCAResult::read(inA);
  // The fields are read into a separate object and copied over only when all have been read. The
  // base's read() has already emptied this result, so a failure in a later field leaves it empty,
  // never half filled.
  est_FloatPCAResult fresh;
  if (inA.text()) inA.check("mean vector:");
  fresh.meanVecE.read(inA);
  if (inA.text()) inA.check("covariance matrix:");
  fresh.covarianceMatE.read(inA);
  if (inA.text()) inA.check("eigenvector matrix:");
  fresh.eigenVectorMatE.read(inA);
  if (inA.text()) inA.check("eigenvalue array:");
  fresh.eigenValueArrE.read(inA);
  return operator=(fresh), inA;
}

// ---- est_PCAResultPtr

est_PCAResult& est_PCAResultPtr::create(est_PCAResultType typeA) {
  // Asking for the name of an unknown type throws before adopt() runs, so the pointer keeps what
  // it held.
  if (typeA != est_FLOAT_PCA_RESULT) est_string(typeA);  // throws
  adopt(new est_FloatPCAResult());
  return *ptr();
}

void est_PCAResultPtr::load(esm_InStream&) {
  throw ert_NotImplementedError(
      "esm_InStream& est_PCAResultPtr::load( esm_InStream& inA ): not "
      "implemented");
}

void est_PCAResultPtr::load(const char* fileA) {
  ert_TmplPtr<esm_InStream> in =
      esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  // The file is opened first, and then the stream overload throws in any case.
  load(*in);
}

// ---- est_PCA

est_PCA::est_PCA() { free(); }

est_PCA::est_PCA(const est_PCA&) : ert_RefCounter() { free(); }

const ebs_ClassId& est_PCA::pid() const { return ebs_classOf<est_PCA_ID>(); }

// Puts a new empty result in place of the old one instead of clearing it, so a reference obtained
// earlier does not follow the change.
void est_PCA::free() { resultE.create(est_FLOAT_PCA_RESULT); }

esm_OutStream& est_PCA::write(esm_OutStream& outA) const {
  // Only the header is stored. The mean, covariance and eigen data have to be written through the
  // result itself.
  if (!outA.text()) {
    outA.write(static_cast<int16>(0));
    outA.write(static_cast<int16>(0));
  }
  return outA;
}

esm_InStream& est_PCA::read(esm_InStream& inA) {
  free();
  if (!inA.text()) pcaReadHeader(inA, "est_PCA", "PCA", 0);
  return inA;
}

void est_PCA::write(const char* fileA, esm_IOType kindA) const {
  ert_TmplPtr<esm_OutStream> out =
      esm_outStreamOpen(ert_String(fileA), kindA, true);
  write(*out);
  out->sync();
}

void est_PCA::read(const char* fileA) {
  ert_TmplPtr<esm_InStream> in =
      esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  read(*in);
}

void est_PCA::mean(const ets_FloatVecArr& vecArrA) const {
  const int32 n = vecArrA.size();
  const int32 d = n > 0 ? vecArrA[0].size() : 0;
  pcaCheckSizes(vecArrA, d, kPcaMeanG);
  ets_FloatVec m;
  m.size(d, false);
  m.init(0.0f);
  for (int32 j = 0; j < n; ++j) m += vecArrA[j];
  // The sum is scaled once at the end: for {1, 2} and {3, 4} it is {4, 6}, and times 1/2 the mean
  // is {2, 3}.
  m *= 1.0f / static_cast<float>(n);
  resultE->meanVec(m);
}

void est_PCA::covarianceMatrix(const ets_FloatVecArr& vecArrA) const {
  const int32 n = vecArrA.size();
  const int32 d = n > 0 ? vecArrA[0].size() : 0;
  pcaCheckSizes(vecArrA, d, kPcaCovarianceG);
  // resultE is filled only by free() and analyze(), both with a float result, so the cast finds
  // one.
  const est_FloatPCAResult* held =
      dynamic_cast<const est_FloatPCAResult*>(resultE.ptr());
  const ets_FloatVec& m = held->meanVecE;
  // The mean must have been set before this call. Without this check, a result that is still empty
  // would be indexed beyond its end.
  if (m.size() < d) {
    throw ert_RangeError("%s: mean vector has %i elements, fewer than %i",
                         kPcaCovarianceG, m.size(), d);
  }
  ets_FloatMat cov(d, d);
  // The divisor is n - 1, also when the mean was set to zeros. For {1, 2} and {3, 4} around {2, 3}
  // the deviations are {-1, -1} and {1, 1}, so each sum is 2, the factor is 1 and every entry
  // becomes 2.
  const float f = 1.0f / static_cast<float>(n - 1);
  for (int32 a = 0; a < d; ++a) {
    // Only the diagonal and the part above it are summed, as the matrix is symmetric; the loop
    // further down mirrors them into the lower part.
    for (int32 i = a; i < d; ++i) {
      float sum = 0.0f;
      for (int32 j = 0; j < n; ++j) {
        sum += (vecArrA[j][i] - m[i]) * (vecArrA[j][a] - m[a]);
      }
      cov[a][i] = f * sum;
    }
  }
  for (int32 a = 0; a < d; ++a) {
    for (int32 i = a + 1; i < d; ++i) cov[i][a] = cov[a][i];
  }
  resultE->covarianceMat(cov);
}

est_PCAResult& est_PCA::analyze(const ets_FloatVecArr& vecArrA,
                                bool zeroMeanA) const {
  est_FloatPCAResult* fresh = new est_FloatPCAResult();
  // The new result is adopted before any check, so a refused analysis leaves an empty result and
  // not the previous one. It also releases the previous result, so a caller who needs that one
  // must copy it first.
  resultE.adopt(fresh);
  const int32 n = vecArrA.size();
  if (n < 2) {
    throw ert_Error(
        "%s: cannot compute variances with only %d elements, at least 2 "
        "vectors are needed",
        kPcaAnalyzeG, n);
  }
  const int32 d = vecArrA[0].size();
  pcaCheckSizes(vecArrA, d, kPcaAnalyzeG);
  if (zeroMeanA) {
    fresh->meanVecE.size(d, false);
    fresh->meanVecE.init(0.0f);
  } else {
    // The mean must be in the result before covarianceMatrix() runs, which centres the vectors on
    // it.
    mean(vecArrA);
  }
  covarianceMatrix(vecArrA);
  // The decomposition works on a copy, so the covariance kept in the result stays as computed.
  ets_FloatMat work(fresh->covarianceMatE);
  ets_FloatMat columns;
  work.extractOrthonormalEigenspace(columns, fresh->eigenValueArrE);
  // The eigenvectors arrive as columns. Transposing makes each one a row, so that sorting can move
  // row k together with eigenvalue k. For vectors without elements the range is 0 to -1 and
  // nothing is sorted.
  fresh->eigenVectorMatE = columns.transposed();
  ebs_heapSortDescend(fresh->eigenValueArrE, fresh->eigenVectorMatE, 0, d - 1);
  return *fresh;
}

est_PCA& est_PCAPtr::load(const char* fileA) {
  ert_TmplPtr<esm_InStream> in =
      esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  return load(*in);
}
