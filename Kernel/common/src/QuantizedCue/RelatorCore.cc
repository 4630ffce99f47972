/*
 * Turns stored model weights into a comparison of packed code words, and checks exported templates
 * before they are compared. init() validates the model and lays out the weights that rawSim() then
 * walks without bounds checks, so a change to the layout has to be made in both. linearSim() runs
 * arrayProblem() first, then scales the result of rawSim() by the inverse norms from the two
 * headers. consistent() tests a single template, up to comparing it with itself through a
 * callback, and linearSim() uses it to explain a failed check.
 */
#include "Kernel/common/src/QuantizedCue/RelatorCore.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/VisualCue/Functions.h"

namespace {

// The longest flat template.
const int32 kMaxTemplateBytes = 0x3FFFF;
const int32 kMaxThresholds = 31;

float wordFloat(uint32 bitsA) {
  float value;
  std::memcpy(&value, &bitsA, sizeof value);
  return value;
}

uint32 wordAt(const uint8* bytesA, int32 iA) {
  uint32 word;
  std::memcpy(&word, bytesA + 4 * iA, sizeof word);
  return word;
}

ERT_PRINTF_FORMAT(1, 2) std::string format(const char* formatA, ...);
std::string format(const char* formatA, ...) {
  char buffer[256];
  va_list args;
  va_start(args, formatA);
  std::vsnprintf(buffer, sizeof buffer, formatA, args);
  va_end(args);
  return buffer;
}

// The sum over the eight 4-bit code pairs of (2a - 15)(2b - 15).
inline int32 wordProducts(uint32 xA, uint32 yA) {
  int32 sum = 0;
  for (int32 k = 0; k < 32; k += 4) {
    const int32 a = static_cast<int32>((xA >> k) & 15u) * 2 - 15;
    const int32 b = static_cast<int32>((yA >> k) & 15u) * 2 - 15;
    sum += a * b;
  }
  return sum;
}

}  // namespace

void vqc_RelatorCore::copySettings(const vqc_RelatorCore& coreA) {
  if (&coreA == this) {
    initializedE = false;
    return;
  }
  dataE = coreA.dataE;
  trmThrArrE = coreA.trmThrArrE;
  unbiasExpE = coreA.unbiasExpE;
  groupFractionE = coreA.groupFractionE;
  applyInternalDeltaE = coreA.applyInternalDeltaE;
  simFactorE = coreA.simFactorE;
  simDeltaE = coreA.simDeltaE;
  logisticMapE = coreA.logisticMapE;
  cueFormatIdE = coreA.cueFormatIdE;
  initializedE = false;
}

// The prepared fields are set only after the last check, so a throw leaves initializedE false.
// Once it is true the call returns at once, and changed settings do not reach the weights until it
// is cleared, as copySettings() does.
void vqc_RelatorCore::init(const char* signatureA, bool fourBitsOnlyA) {
  if (initializedE) return;
  const ebs_ObjectSet* set =
      !dataE.empty() && dataE.get()->is(ebs_OBJECT_SET_ID)
          ? dynamic_cast<const ebs_ObjectSet*>(dataE.get())
          : nullptr;
  if (set == nullptr) {
    throw ert_Error("%s:\ndataE must be ebs_ObjectSet", signatureA);
  }
  if (!set->contains(0)) throw ert_Error("%s:\nweight array missing", signatureA);
  if (!set->contains(1)) {
    throw ert_Error("%s:\nquantum exponent missing", signatureA);
  }
  ebs_IntObj exponent;
  exponent = (*set)[1];
  const int32 b = exponent.valueE;
  if (fourBitsOnlyA && b != 4) {
    throw ert_Error("%s:\nquantum exponent '%i' must be 4", signatureA, b);
  }
  float delta = 0.0f;
  if (applyInternalDeltaE) {
    if (!set->contains(2)) throw ert_Error("%s:\ndelta term missing", signatureA);
    ebs_FloatObj term;
    term = (*set)[2];
    delta = term.valueE;
  }
  // Codes wider than 31 bits, a fraction outside [0, 1] and 32 stages or
  // more have no defined comparison: refused here rather than read beyond
  // the weights or shifted out of range later.
  if (b < 1 || b > 31) {
    throw ert_Error("%s:\nquantum exponent '%i' out of range [1, 31]",
                    signatureA, b);
  }
  // Written as a negated test so that NaN, which fails both comparisons, is refused too.
  if (!(groupFractionE >= 0.0f && groupFractionE <= 1.0f)) {
    throw ert_Error("%s:\ngroup fraction %g out of range [0, 1]", signatureA,
                    static_cast<double>(groupFractionE));
  }
  // Grouping leaves fewer weights than codes, and only the 4-bit path of rawSim() reads that
  // layout. The other path takes a weight for every code and would run past the end.
  if (b != 4 && groupFractionE != 0.0f) {
    throw ert_Error("%s:\nquantum exponent '%i' needs group fraction 0",
                    signatureA, b);
  }
  if (trmThrArrE.size() > kMaxThresholds) {
    throw ert_Error("%s:\n%i stage thresholds, at most %i", signatureA,
                    trmThrArrE.size(), kMaxThresholds);
  }
  ebs_FloatArr weights((*set)[0]);
  const int32 count = weights.size();
  if (count > 0) {
    // Weights 1 and 3 with exponent 2 become 1 and 9, which moves the mean from 2 to 5; the factor
    // 0.4 then gives 0.4 and 3.6, with mean 2 again.
    const float mean0 = weights.mean();
    for (int32 i = 0; i < count; ++i) {
      weights[i] = std::pow(weights[i], unbiasExpE);
    }
    const float mean1 = weights.mean();
    const float factor = mean0 / mean1;
    for (int32 i = 0; i < count; ++i) weights[i] *= factor;
  }
  // With 1024 weights and 4-bit codes, n is 8 and m is 128, and a group fraction of 0.5 gives o =
  // 64. The divisions round down, so weights that do not fill a whole word are not used, and 3-bit
  // codes leave the top 2 bits of a word unread.
  const int32 n = 32 / b;
  const int32 m = count / n;
  const int32 o = static_cast<int32>((1.0 - static_cast<double>(groupFractionE)) * m);
  if (m - o > 0) {
    // Each grouped word keeps its first code's weight (averaged over the
    // word's n copies of it, as the stored models were trained with).
    for (int32 w = o; w < m; ++w) {
      double sum = 0.0;
      for (int32 k = 0; k < n; ++k) sum += weights[w * n];
      // Compacts in place: the target index is never beyond w * n, so no weight is overwritten
      // before it is read. With n = 8 and o = 64, word 65 is read at 520 and written at 513, and
      // 512 + 64 = 576 weights remain for 128 words.
      weights[n * o + (w - o)] = static_cast<float>(sum / n);
    }
    weights.size(n * o + (m - o), true);
  }
  weightsE = weights;
  quantumExponentE = b;
  codesPerWordE = n;
  wordsE = m;
  individualWordsE = o;
  deltaTermE = delta;
  initializedE = true;
}

// Checks neither lengths nor initializedE: linearSim() and the cue form do so beforehand, and a
// direct caller has to.
float vqc_RelatorCore::rawSim(const uint32* codes1A,
                              const uint32* codes2A) const {
  const float* w = weightsE.arrPtrE;
  const int32 m = wordsE;
  double s = 0.0;
  if (m == 0) return static_cast<float>(deltaTermE + s);
  if (quantumExponentE != 4) {
    const int32 b = quantumExponentE;
    const int32 n = codesPerWordE;
    // b is at most 31 after init(), so the shift is defined. For 2-bit codes the centre is 1.5,
    // and codes 0 to 3 stand for -1.5, -0.5, 0.5 and 1.5.
    const uint32 mask = (1u << b) - 1u;
    const float half = static_cast<float>(static_cast<double>(1u << (b - 1)) - 0.5);
    for (int32 i = 0; i < m; ++i) {
      const uint32 x = codes1A[i];
      const uint32 y = codes2A[i];
      for (int32 k = 0; k < n; ++k) {
        const float a = static_cast<float>((x >> (k * b)) & mask) - half;
        const float c = static_cast<float>((y >> (k * b)) & mask) - half;
        s += static_cast<double>(a * c * w[i * n + k]);
      }
    }
    return static_cast<float>(deltaTermE + s);
  }
  const int32 o = individualWordsE;
  int32 i = 0;
  for (; i < o; ++i) {
    const uint32 x = codes1A[i];
    const uint32 y = codes2A[i];
    const float* codeWeights = w + 8 * i;
    for (int32 k = 0; k < 8; ++k) {
      // 2c - 15 is twice the centred code c - 7.5, which keeps the product in integers but makes
      // it four times as large; the final 0.25 takes that back. Codes 10 and 9 give 5 * 3 = 15,
      // and a quarter of it is 3.75 = 2.5 * 1.5.
      const int32 a = static_cast<int32>((x >> (4 * k)) & 15u) * 2 - 15;
      const int32 c = static_cast<int32>((y >> (4 * k)) & 15u) * 2 - 15;
      s += static_cast<double>(static_cast<float>(a * c) * codeWeights[k]);
    }
  }
  // Word i of the grouped part has its weight at 8 o + (i - o).
  const float* wordWeights = w + 7 * o;
  // Continues from the shared index i, so a call adds only words not yet counted, and an end at or
  // before i adds nothing.
  const auto addWords = [&](int32 endA) {
    for (; i < endA; ++i) {
      s += static_cast<double>(
          static_cast<float>(wordProducts(codes1A[i], codes2A[i])) *
          wordWeights[i]);
    }
  };
  const int32 stages = trmThrArrE.size();
  // With 128 words and 3 thresholds the stages end at words 16, 32 and 64. If the first 64 words
  // are weighted per code, all three tests see the same sum over those 64 words.
  for (int32 j = 0; j < stages; ++j) {
    addWords(m >> (stages - j));
    // Thresholds apply to the sum before the factor 0.25 and without the delta term, so they must
    // be given on that scale. An early exit returns the value of the partial sum; a sum equal to
    // the threshold goes on.
    if (s < trmThrArrE[j]) return static_cast<float>(deltaTermE + 0.25 * s);
  }
  addWords(m);
  return static_cast<float>(deltaTermE + 0.25 * s);
}

std::string vqc_RelatorCore::arrayProblem(const vqc_TemplateLayout& layoutA,
                                          const uint32* arr1A, int32 arr1SizeA,
                                          const uint32* arr2A,
                                          int32 arr2SizeA) const {
  if (arr1A == nullptr || arr2A == nullptr || arr1SizeA < 2 || arr2SizeA < 2) {
    return "Incorrect cue formet";
  }
  // Word 0 is the template's length in bytes. Once it is known to cover the header and to fit the
  // caller's array, the header words read further down lie inside the array too.
  const uint32 n1 = arr1A[0] >> 2;
  const uint32 n2 = arr2A[0] >> 2;
  // A template must hold its header inside the words it claims: anything
  // shorter is as corrupt as one that claims more than the caller has.
  if (n1 > static_cast<uint32>(arr1SizeA) ||
      n2 > static_cast<uint32>(arr2SizeA) || n1 < kHeaderWords ||
      n2 < kHeaderWords) {
    return "Corrupt cue data";
  }
  if (arr1A[1] != layoutA.classIdE || arr2A[1] != arr1A[1]) {
    return "Cue relates to different object";
  }
  if (arr1A[3] != arr2A[3]) return "Cues are not comparable";
  if (cueFormatIdE != -1 && arr1A[3] != static_cast<uint32>(cueFormatIdE)) {
    return format("cue format id %i is not supported by this relator (%i "
                  "expected)",
                  static_cast<int32>(arr1A[3]), cueFormatIdE);
  }
  if (arr1A[layoutA.sizeWordE] != arr2A[layoutA.sizeWordE]) {
    return "Cues differ in size";
  }
  if (layoutA.checkBitsE &&
      (arr1A[5] != static_cast<uint32>(quantumExponentE) ||
       arr2A[5] != static_cast<uint32>(quantumExponentE))) {
    return "Cues have improper quantum exponent";
  }
  // The weights fix how many words are compared; a shorter template would
  // be read beyond its end.
  const uint32 m = static_cast<uint32>(wordsE);
  // Both lengths are at least kHeaderWords by now, so the unsigned subtraction cannot wrap. A
  // relator that compares 128 words needs 139 in all, so word 0 must be at least 556.
  if (n1 - kHeaderWords < m || n2 - kHeaderWords < m) {
    return format("Cues hold fewer than the %i data words the relator "
                  "compares",
                  wordsE);
  }
  return std::string();
}

float vqc_RelatorCore::linearSim(const vqc_TemplateLayout& layoutA,
                                 const uint32* arr1A, int32 arr1SizeA,
                                 const uint32* arr2A, int32 arr2SizeA,
                                 const vqc_SelfSim* explainA) const {
  if (!initializedE) {
    throw ert_Error("%s:\nrelator was not initialized", layoutA.simSignatureE);
  }
  const std::string problem =
      arrayProblem(layoutA, arr1A, arr1SizeA, arr2A, arr2SizeA);
  if (!problem.empty()) {
    // The self-test calls back into this method with explainA null, which keeps the two from
    // calling each other endlessly. If both templates pass it, for example when only their sizes
    // differ, the message of the failed check is thrown below.
    if (explainA != nullptr) {
      ebs_String report;
      if (!consistent(layoutA, arr1A, arr1SizeA < 0 ? 0 : 4 * arr1SizeA,
                      &report, *explainA)) {
        throw ert_Error("%s:\nCue 1 has errors:\n%s\n", layoutA.simSignatureE,
                        report.cStr());
      }
      if (!consistent(layoutA, arr2A, arr2SizeA < 0 ? 0 : 4 * arr2SizeA,
                      &report, *explainA)) {
        throw ert_Error("%s:\nCue 2 has errors:\n%s\n", layoutA.simSignatureE,
                        report.cStr());
      }
    }
    throw ert_Error("%s:\n%s", layoutA.simSignatureE, problem.c_str());
  }
  const float r = rawSim(arr1A + kHeaderWords, arr2A + kHeaderWords);
  const float norms = wordFloat(arr1A[layoutA.invNormWordE]) *
                      wordFloat(arr2A[layoutA.invNormWordE]);
  return static_cast<float>(static_cast<double>(simDeltaE) +
                            static_cast<double>(simFactorE) * norms * r);
}

bool vqc_RelatorCore::consistent(const vqc_TemplateLayout& layoutA,
                                 const void* templatePtrA, int32 sizeInBytesA,
                                 ebs_String* reportA,
                                 const vqc_SelfSim& selfSimA) const {
  std::string report;
  bool sound = false;
  const uint8* bytes = static_cast<const uint8*>(templatePtrA);
  if (bytes == nullptr) {
    report = "Template pointer is NULL\n";
  } else if (sizeInBytesA < 4 * kHeaderWords) {
    report = format("Template buffer of %i bytes cannot hold a template "
                    "header\n",
                    sizeInBytesA);
  } else {
    // The checks count failures instead of stopping at the first, so one report can name several.
    // The count then decides what follows: none leads to the self comparison, three or more to the
    // alignment probe.
    int32 errors = 0;
    const uint32 b = wordAt(bytes, 0);
    if (b % 4 != 0 || b < 128 || b > 32768) {
      report += format("Template header contains incorrect size value (%i).\n",
                       static_cast<int32>(b));
      ++errors;
    }
    // The flat-template test, on words read one by one (the pointer may be
    // misaligned) and only inside the buffer.
    bool summed = false;
    if (b <= static_cast<uint32>(kMaxTemplateBytes) &&
        (b >> 2) <= static_cast<uint32>(sizeInBytesA / 4)) {
      uint32 sum = 0;
      for (int32 i = 0; i < static_cast<int32>(b >> 2); ++i) {
        sum += wordAt(bytes, i);
      }
      summed = sum == 0xFFFFFFFFu;
    }
    if (!summed) {
      report += "Checksum test failed\n";
      ++errors;
    }
    const uint32 classId = wordAt(bytes, 1);
    if (classId != layoutA.classIdE) {
      report += format("Class ID (%i) of cue is invalid\n",
                       static_cast<int32>(classId));
      ++errors;
    }
    const int32 formatId = static_cast<int32>(wordAt(bytes, 3));
    if (cueFormatIdE != -1 && formatId != cueFormatIdE) {
      report += format("Cue format id %i is not supported by this relator. "
                       "Expected was %i\n",
                       formatId, cueFormatIdE);
      ++errors;
    }
    const int32 bits = static_cast<int32>(wordAt(bytes, 5));
    if (layoutA.checkBitsE && bits != quantumExponentE) {
      report += format("Quantum exponent %i is incorrect. Expected was %i\n",
                       bits, quantumExponentE);
      ++errors;
    }
    // Without errors, the checksum step has shown that all b bytes lie in the buffer, so the copy
    // cannot read past it. Copying also gives the comparison aligned words.
    if (errors == 0) {
      const int32 words = static_cast<int32>(b >> 2);
      std::vector<uint32> copy(static_cast<size_t>(words));
      std::memcpy(copy.data(), bytes, 4 * static_cast<size_t>(words));
      try {
        const float s = selfSimA(copy.data(), words);
        if (s < 0.99f) {
          report += format("Self comparison similarity %f is too low\n",
                           static_cast<double>(s));
        } else {
          sound = true;
        }
      } catch (const ert_Error& errorA) {
        report += "Self comparison failed: ";
        report += errorA.text();
        report += "\n";
      }
    }
    if (errors >= 3) {
      // Only offsets whose header lies inside the buffer are probed: the
      // bytes before the pointer are not the caller's to read.
      for (int32 d = -4; d <= 4; ++d) {
        if (d < 0 || d + 4 * kHeaderWords > sizeInBytesA) continue;
        const uint32 id = wordAt(bytes + d, 1);
        const int32 probedFormat = static_cast<int32>(wordAt(bytes + d, 3));
        if (id != layoutA.classIdE ||
            (cueFormatIdE != -1 && probedFormat != cueFormatIdE)) {
          continue;
        }
        // Offset 0 matches only if class id and format are right, which leaves size, checksum and
        // quantum exponent as the three failures.
        if (d == 0) {
          report += "Alignment test passed\n";
        } else {
          report += format("Template appears to be misaligned. Alignment "
                           "test discovered an offset of %i bytes\n",
                           d);
        }
        break;
      }
    }
  }
  // Written on success too, as an empty string, so the caller's earlier text does not remain.
  if (reportA != nullptr) *reportA = report.c_str();
  return sound;
}

int32 vqc_RelatorCore::trustedBytes(const void* templatePtrA) {
  if (templatePtrA == nullptr) return 0;
  uint32 b;
  std::memcpy(&b, templatePtrA, sizeof b);
  // The comparison is unsigned and precedes the cast, so a length beyond the int32 range gives the
  // maximum and not a negative size. A length of 0 gives 44, the header alone.
  if (b > static_cast<uint32>(kMaxTemplateBytes)) return kMaxTemplateBytes;
  return b < 4u * kHeaderWords ? 4 * kHeaderWords : static_cast<int32>(b);
}
