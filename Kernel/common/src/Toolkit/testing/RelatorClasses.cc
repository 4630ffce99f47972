/*
 * Implements the test relators and job result, registers their classes and builds the templates
 * they compare. Reading a stored object back through the registry relies on e20_init() having run.
 * A template from tableTemplate() passes isConsistent(), and sim() reads only its word 2. Each
 * class writes its version first, then any fields, and its readData() takes them back in the same
 * order.
 */
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"

#include <cstdlib>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/SowGrowClusterer.h"
#include "Kernel/common/src/FaceRecognition/StdClusterRelator.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "Kernel/common/src/VisualCue/Functions.h"

EBS_DEFINE_CLASS_MODULE(e20, E20_CLASS_LIST);

// The flag is set before the work, so a nested call returns at once; if vfr_init() throws, later
// calls don't try again.
void e20_init() {
  static bool done = false;
  if (done) return;
  done = true;
  vfr_init();
  e20_classRegistryInit();
}

float e20_TableRelator::sim(const uint32* arr1A, int32 arr1SizeA,
                            const uint32* arr2A, int32 arr2SizeA) const {
  // Sizes count words; three are needed because word 2 is read below. A rejected call isn't
  // counted in callsE.
  if (arr1A == nullptr || arr2A == nullptr || arr1SizeA < 3 || arr2SizeA < 3) {
    throw ert_Error("e20_TableRelator::sim: template too short");
  }
  ++callsE;
  // The words are read as signed and subtracted as doubles, so even the extreme int32 values can't
  // overflow. Values 1 and 3 give d = 2 and a similarity of 1/3.
  const double d = std::abs(static_cast<double>(static_cast<int32>(arr1A[2])) -
                            static_cast<int32>(arr2A[2]));
  return static_cast<float>(1.0 / (1.0 + d));
}

bool e20_TableRelator::isConsistent(const void* templatePtrA,
                                    ebs_String* reportA) const {
  if (throwsE) throw ert_Error("e20_TableRelator::isConsistent: asked to fail");
  const bool sound = evc_consistent(templatePtrA);
  // The report is written only on failure; on success it keeps its former text.
  if (!sound && reportA != nullptr) {
    *reportA = "the words of the template do not sum to 0xFFFFFFFF";
  }
  return sound;
}

esm_OutStream& e20_TableRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeField(outA, "format id", formatIdE);
  esm_writeField(outA, "throws", throwsE);
  return outA;
}

esm_InStream& e20_TableRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  esm_readField(inA, "format id", formatIdE);
  esm_readField(inA, "throws", throwsE);
  return inA;
}

esm_OutStream& e20_ReadableSowGrowClusterRelator::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  return outA;
}

esm_InStream& e20_ReadableSowGrowClusterRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  return inA;
}

esm_OutStream& e20_ReadableAdvancedSowGrowRelator::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  return outA;
}

esm_InStream& e20_ReadableAdvancedSowGrowRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  return inA;
}

void e20_TallyResult::mergeTo(ebs_JobResult& targetA) const {
  auto* target = dynamic_cast<e20_TallyResult*>(&targetA);
  if (target == nullptr) {
    throw ert_Error("e20_TallyResult::mergeTo: the target is a %s",
                    targetA.pid().nameE);
  }
  // A job id of 0 means none. Merging {5, 3} into {0, 2} gives {5, 5}; merging {6, 1} into that
  // gives {5, 6}, the first id staying.
  if (target->jobIdE == 0) target->jobIdE = jobIdE;
  target->countE += countE;
}

esm_OutStream& e20_TallyResult::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeField(outA, "job id", jobIdE);
  esm_writeField(outA, "count", countE);
  return outA;
}

esm_InStream& e20_TallyResult::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  esm_readField(inA, "job id", jobIdE);
  esm_readField(inA, "count", countE);
  return inA;
}

namespace e20_testing {

std::vector<uint32> tableTemplate(int32 valueA, int32 wordsA) {
  // Below four words the check word would overwrite the value in word 2.
  std::vector<uint32> words(static_cast<size_t>(wordsA < 4 ? 4 : wordsA), 0);
  words[0] = static_cast<uint32>(words.size() * 4);
  words[2] = static_cast<uint32>(valueA);
  uint32 sum = 0;
  // The last word is still 0 here. Value 1 in four words sums to 16 + 1 = 17, so the check word is
  // 0xFFFFFFEE.
  for (uint32 w : words) sum += w;
  words.back() = ~sum;
  return words;
}

std::vector<uint32> broken(std::vector<uint32> wordsA) {
  // Raises the word sum from 0xFFFFFFFF to 0 by wrapping. The caller's vector is untouched, and it
  // must not be empty.
  wordsA.back() += 1;
  return wordsA;
}

// The addresses are borrowed: aA must outlive the result and its templates must not be resized.
std::vector<const void*> pointers(const std::vector<std::vector<uint32>>& aA) {
  std::vector<const void*> out;
  for (const auto& t : aA) out.push_back(t.data());
  return out;
}

vfr_SdkRelator bundle() {
  vfr_SdkRelator sdk;
  sdk.relatorRefE = e20_TableRelator();
  sdk.clustererRefE = vfr_SowGrowClusterer();
  sdk.clusterRelatorRefE = vfr_StdClusterRelator();
  return sdk;
}

void writeFile(const ebs_Object& objectA, const std::string& pathA,
               esm_IOType kindA) {
  objectA.write(pathA.c_str(), kindA);
}

std::string buffer(const ebs_Object& objectA, esm_IOType kindA) {
  esm_OutMemStream out(kindA);
  objectA.write(out);
  const int64 size = out.size();
  if (size <= 0) return std::string();
  // The explicit length keeps zero bytes, and the copy outlives the stream.
  return std::string(reinterpret_cast<const char*>(out.memPtr()),
                     static_cast<size_t>(size));
}

}  // namespace e20_testing
