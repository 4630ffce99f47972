#ifndef KERNEL_COMMON_SRC_TOOLKIT_TESTING_RELATORCLASSES_H_
#define KERNEL_COMMON_SRC_TOOLKIT_TESTING_RELATORCLASSES_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/AdvancedSowGrowRelator.h"
#include "Kernel/common/src/FaceRecognition/SdkRelator.h"
#include "Kernel/common/src/FaceRecognition/SowGrowClusterRelator.h"
#include "Kernel/common/src/Stream/IOType.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// Relators for the tests of the relator handles, in library 20 of the kernel
// branch (tag "20", names beginning "e20_"), which no other module uses, so
// that files written by the kernel's writer read back through the registry.
#define E20_CLASS_LIST(CLASS, ROW)                                         \
  CLASS(e20_TABLE_RELATOR_ID, e20_TableRelator, evc_Relator)               \
  CLASS(e20_READABLE_SOW_GROW_CLUSTER_RELATOR_ID,                          \
        e20_ReadableSowGrowClusterRelator, vfr_SowGrowClusterRelator)      \
  CLASS(e20_READABLE_ADVANCED_SOW_GROW_RELATOR_ID,                         \
        e20_ReadableAdvancedSowGrowRelator, vfr_AdvancedSowGrowRelator)    \
  CLASS(e20_TALLY_RESULT_ID, e20_TallyResult, ebs_JobResult)

// e20_init: once only, vfr_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e20, 20 << 12, E20_CLASS_LIST);

// Compares templates by their bodies: word 2 of each is a value v, and the
// similarity is 1 / (1 + |v1 - v2|), so templates of one value are equal and
// near values close. Every template comparison is counted (working state,
// neither stored nor copied). isConsistent is the check-word test with a
// report, or throws when asked to. Stored (1.00): "format id", "throws".
class e20_TableRelator
    : public ebs_Stored<e20_TableRelator, e20_TABLE_RELATOR_ID, evc_Relator> {
 public:
  int32 formatIdE = 7;
  bool throwsE = false;
  mutable int32 callsE = 0;

  e20_TableRelator() {}
  e20_TableRelator(const e20_TableRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  e20_TableRelator& operator=(const e20_TableRelator& relatorA) {
    formatIdE = relatorA.formatIdE;
    throwsE = relatorA.throwsE;
    return *this;
  }
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  void free() override {}

  int32 cueFormatId() const override { return formatIdE; }
  using evc_Relator::sim;
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  bool isConsistent(const void* templatePtrA,
                    ebs_String* reportA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The retired relators as they are, except that they read back what they
// write (their version header): the kernel classes refuse to be read.
class e20_ReadableSowGrowClusterRelator
    : public ebs_Stored<e20_ReadableSowGrowClusterRelator,
                        e20_READABLE_SOW_GROW_CLUSTER_RELATOR_ID,
                        vfr_SowGrowClusterRelator> {
 public:
  e20_ReadableSowGrowClusterRelator() {}
  e20_ReadableSowGrowClusterRelator& operator=(
      const e20_ReadableSowGrowClusterRelator& relatorA) {
    vfr_SowGrowClusterRelator::operator=(relatorA);
    return *this;
  }
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

class e20_ReadableAdvancedSowGrowRelator
    : public ebs_Stored<e20_ReadableAdvancedSowGrowRelator,
                        e20_READABLE_ADVANCED_SOW_GROW_RELATOR_ID,
                        vfr_AdvancedSowGrowRelator> {
 public:
  e20_ReadableAdvancedSowGrowRelator() {}
  e20_ReadableAdvancedSowGrowRelator& operator=(
      const e20_ReadableAdvancedSowGrowRelator& relatorA) {
    vfr_AdvancedSowGrowRelator::operator=(relatorA);
    return *this;
  }
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A job result of a class of its own, for the processor tests: a job id
// and a count; merging adds the count into the target (which takes the job
// id when it has none). Stored (1.00): "job id", "count".
class e20_TallyResult
    : public ebs_Stored<e20_TallyResult, e20_TALLY_RESULT_ID, ebs_JobResult> {
 public:
  int64 jobIdE = 0;
  int32 countE = 0;

  e20_TallyResult() {}
  e20_TallyResult& operator=(const e20_TallyResult& resultA) {
    jobIdE = resultA.jobIdE;
    countE = resultA.countE;
    return *this;
  }
  using ebs_Stored::operator=;
  void free() override {}

  int64 jobId() const override { return jobIdE; }
  bool complete() const override { return countE > 0; }
  void clear() override {
    jobIdE = 0;
    countE = 0;
  }
  void mergeTo(ebs_JobResult& targetA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

namespace e20_testing {

// A sound template of wordsA words (at least 4) for the table relator:
// its size, a zero, the value, zeros, the check word last.
std::vector<uint32> tableTemplate(int32 valueA, int32 wordsA = 4);
// The same template with its check word broken.
std::vector<uint32> broken(std::vector<uint32> wordsA);
// The addresses of the templates, in order.
std::vector<const void*> pointers(const std::vector<std::vector<uint32>>& aA);

// A bundle of a table relator, the sow-and-grow clusterer and the standard
// cluster relator.
vfr_SdkRelator bundle();
// What the kernel's writer makes of objectA: a file or a memory buffer.
void writeFile(const ebs_Object& objectA, const std::string& pathA,
               esm_IOType kindA);
std::string buffer(const ebs_Object& objectA, esm_IOType kindA);

}  // namespace e20_testing

#endif  // KERNEL_COMMON_SRC_TOOLKIT_TESTING_RELATORCLASSES_H_
