#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_RELATORCORE_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_RELATORCORE_H_

#include <functional>
#include <string>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// What the two template relators share: the settings both store, the weights
// init() prepares from the model data, the weighted code correlation with
// its staged early exit, and the checks and self-test of exported templates.
// Each relator passes the layout of its own template.
//
// Model data: an ebs_ObjectSet holding under key 0 the weights (anything that
// converts to an ebs_FloatArr; weight j for code j), under key 1 the quantum
// exponent b (an ebs_IntObj, bits per code) and under key 2 the delta term
// (an ebs_FloatObj, needed only with apply internal delta). init() reshapes
// the weights by the unbias exponent keeping their mean, then keeps one
// weight per code for the first o = (1 - f) m of the m = weights / n words
// (n = 32 / b codes a word) and one weight per word, its first code's, for
// the rest.
//
// Correlation (rawSim) of two code-word sequences of at least m words: with
// 4-bit codes c standing for 2c - 15, S sums code products times their
// weights over the first o words, then whole words (the integer sum of their
// code products times the word's weight) in stages: stage j ends at word m >>
// (K - j) for K thresholds and stops the sum when S < T[j]; the answer is
// delta + S / 4. Other widths centre codes at 2^(b-1) - 0.5, weight every
// code and have no stages (answer delta + S).
// Compares a sound template with itself: it is given an aligned copy and its
// length in words.
typedef std::function<float(const uint32*, int32)> vqc_SelfSim;

struct vqc_TemplateLayout {
  uint32 classIdE;     // word 1 of the relator's templates
  int32 sizeWordE;     // the word that must agree between two templates
  int32 invNormWordE;  // the inverse norm's float bits
  bool checkBitsE;     // word 5 must be the quantum exponent
  const char* simSignatureE;  // the array similarity's signature
};

class vqc_RelatorCore {
 public:
  static const int32 kHeaderWords = 11;

  // Stored settings.
  ebs_ObjectRef dataE;
  ebs_FloatArr trmThrArrE;  // stage thresholds, fewer than 32
  float unbiasExpE = 0.0f;
  float groupFractionE = 0.0f;  // in [0, 1]
  bool applyInternalDeltaE = false;
  float simFactorE = 0.0f;
  float simDeltaE = 0.0f;
  bool logisticMapE = false;
  int32 cueFormatIdE = -1;  // -1: any

  // Prepared by init().
  int32 quantumExponentE = 0;
  ebs_FloatArr weightsE;
  bool initializedE = false;
  int32 codesPerWordE = 0;
  int32 wordsE = 0;            // m
  int32 individualWordsE = 0;  // o
  float deltaTermE = 0.0f;

  // The stored settings of coreA; the weights wait for the next init().
  void copySettings(const vqc_RelatorCore& coreA);
  // Prepares the weights once; fourBitsOnlyA refuses other quantum
  // exponents. A refused model leaves the relator uninitialised.
  void init(const char* signatureA, bool fourBitsOnlyA);
  // The correlation of two sequences of at least m code words.
  float rawSim(const uint32* codes1A, const uint32* codes2A) const;

  // The linear similarity delta + factor (inv norm1 inv norm2) rawSim of two
  // exported templates, after the checks of the array comparison (the first
  // failing one throws). With explainA, each template's self-test report
  // (through explainA) replaces the message when it finds damage.
  float linearSim(const vqc_TemplateLayout& layoutA, const uint32* arr1A,
                  int32 arr1SizeA, const uint32* arr2A, int32 arr2SizeA,
                  const vqc_SelfSim* explainA) const;
  // The self-test of a template in a buffer of sizeInBytesA bytes: nothing
  // outside the buffer is read.
  bool consistent(const vqc_TemplateLayout& layoutA, const void* templatePtrA,
                  int32 sizeInBytesA, ebs_String* reportA,
                  const vqc_SelfSim& selfSimA) const;
  // The buffer size the pointer-only self-test trusts: word 0 as the
  // template's length, at least a header and at most the longest template.
  static int32 trustedBytes(const void* templatePtrA);

 private:
  // The message of the first failing array check, empty when all pass.
  std::string arrayProblem(const vqc_TemplateLayout& layoutA,
                           const uint32* arr1A, int32 arr1SizeA,
                           const uint32* arr2A, int32 arr2SizeA) const;
};

// The frame of a template relator Self (class id IdA): the registered
// relator over the shared core, with the array comparison and the self-test
// of exported templates. Self gives its template layout, kLayout, and
// mapSim(s, arr1A, arr2A), what becomes of the linear similarity s of two
// checked arrays.
template <class Self, uint32 IdA>
class vqc_TmplRelator : public ebs_Stored<Self, IdA, evc_Relator>,
                        public vqc_RelatorCore {
 public:
  vqc_TmplRelator() {}
  vqc_TmplRelator(const vqc_TmplRelator&) = default;
  ~vqc_TmplRelator() override {}
  using ebs_Stored<Self, IdA, evc_Relator>::operator=;

  evc_Relator& operator=(const evc_Relator& relatorA) override {
    this->operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  void free() override {}

  float rawSim(const uint32* codes1A, const uint32* codes2A) const {
    return vqc_RelatorCore::rawSim(codes1A, codes2A);
  }
  int32 cueFormatId() const override { return cueFormatIdE; }
  bool simIsThreadSafe() const override { return true; }
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override {
    return arraySim(arr1A, arr1SizeA, arr2A, arr2SizeA, true);
  }
  using evc_Relator::sim;
  // The self-test of a template of word 0's length (at least a header).
  bool isConsistent(const void* templatePtrA,
                    ebs_String* reportA) const override {
    return isConsistent(templatePtrA, trustedBytes(templatePtrA), reportA);
  }
  // The self-test of a template in a buffer of sizeInBytesA bytes, reading
  // nothing outside it.
  bool isConsistent(const void* templatePtrA, int32 sizeInBytesA,
                    ebs_String* reportA) const {
    return consistent(Self::kLayout, templatePtrA, sizeInBytesA, reportA,
                      selfSim());
  }

 protected:
  // The cue as class C (id CueIdA), or the comparison's refusal naming the
  // argument.
  template <class C, uint32 CueIdA>
  static const C& cueAs(const evc_Cue& cueA, const char* signatureA,
                        const char* argumentA) {
    const C* cue = cueA.is(CueIdA) ? dynamic_cast<const C*>(&cueA) : nullptr;
    if (cue == nullptr) {
      throw ert_Error("%s:\n%s (%s) is not %s", signatureA, argumentA,
                      cueA.pid().nameE, ebs_classOf<CueIdA>().nameE);
    }
    return *cue;
  }

 private:
  float arraySim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                 int32 arr2SizeA, bool explainA) const {
    const vqc_SelfSim self = selfSim();
    const float s = linearSim(Self::kLayout, arr1A, arr1SizeA, arr2A,
                              arr2SizeA, explainA ? &self : nullptr);
    return static_cast<const Self&>(*this).mapSim(s, arr1A, arr2A);
  }
  // The comparison of a sound template with itself, without explanations
  // (a failure is reported by the self-test that asked).
  vqc_SelfSim selfSim() const {
    return [this](const uint32* arrA, int32 sizeA) {
      return arraySim(arrA, sizeA, arrA, sizeA, false);
    };
  }
};

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_RELATORCORE_H_
