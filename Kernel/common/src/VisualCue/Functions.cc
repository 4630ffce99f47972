/*
 * Works on flat cue templates in place, as word arrays: tests their size and checksum, rebuilds
 * cue objects from them, compares two of them and counts their leaves. Comparing and counting are
 * recursive walks that share one element iterator, which checks an element's bounds before handing
 * it on; both walks end at compact-cue templates. Neither walk tests the checksum, so a caller
 * runs evc_consistent first. The similarity-map functions stand apart: they turn a correlation
 * into a similarity and convert map types to and from their names.
 */
#include "Kernel/common/src/VisualCue/Functions.h"

#include <cstring>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/VisualCue/CompactCueRelator.h"

namespace {

// 262143 bytes, so a template within the limit has at most 65535 whole words.
const uint32 kFnMaxTemplateBytes = 0x3FFFF;
// Cue arrays nest; deeper nesting than this is taken for corrupt data
// rather than followed on the stack.
const int32 kFnMaxNesting = 64;

const char kFnSimSignature[] =
    "float evc_sim( const uint32* arr1A, int32 arr1SizeA, const uint32* "
    "arr2A, int32 arr2SizeA )";
const char kFnCountSignature[] =
    "int32 evc_countCues( const uint32* arrA, int32 arrSizeA )";
const char kFnReconstructSignature[] =
    "evc_Cue& evc_reconstructCue( ebs_ObjectRef& refA, const uint32* arrA, "
    "int32 arrSizeA )";

// Indexed by the enum's numeric value, and the index of a found name is cast back to the enum, so
// the order must follow evc_SimMapType.
const char* const kSimMapNamesG[] = {"evc_SM_RAW_SIM", "evc_SM_STD_FERMI_SIM",
                                     "evc_SM_SOFT_FERMI_SIM"};

[[noreturn]] void corrupt(const char* signatureA) {
  throw ert_Error("%s:\nCorrupt data", signatureA);
}

// The elements of a cue-array template of sizeA words (element count in w2,
// elements from w4), each handed to visitA with the words from its start to
// the end of the container.
template <class Visit>
void forEachElement(const uint32* arrA, int32 sizeA, const char* signatureA,
                    Visit visitA) {
  if (sizeA < 4) corrupt(signatureA);
  const uint32 count = arrA[2];
  int32 offset = 4;
  for (uint32 k = 0; k < count; ++k) {
    const int32 left = sizeA - offset;
    // Word 0 of an element may be read only if it lies inside the container. When the elements
    // fill it exactly, left is 0 here for a count that claims one more.
    if (left < 2) corrupt(signatureA);
    const uint32 words = arrA[offset] >> 2;
    // The lower bound makes the offset advance, the upper one keeps it within sizeA. With sizeA 10
    // and two elements of 12 bytes, offset goes 4, 7, 10.
    if (words < 2 || words > static_cast<uint32>(left)) corrupt(signatureA);
    visitA(arrA + offset, left);
    offset += static_cast<int32>(words);
  }
}

float simAt(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA, int32 depthA) {
  // Both templates draw on one depth budget: a leaf 40 levels down in arr1 leaves 24 levels for
  // arr2.
  if (arr1SizeA < 2 || arr2SizeA < 2 || depthA > kFnMaxNesting) {
    corrupt(kFnSimSignature);
  }
  // Starting at 0 means an empty array yields similarity 0 and a negative leaf similarity never
  // becomes the result.
  float best = 0.0f;
  const auto keepBest = [&best](float simA) {
    if (simA > best) best = simA;
  };
  if (arr1A[1] == evc_COMPACT_CUE_ID) {
    if (arr2A[1] == evc_COMPACT_CUE_ID) {
      return evc_CompactCueRelator::sim(arr1A, arr1SizeA, arr2A, arr2SizeA,
                                        evc_SM_STD_FERMI_SIM);
    }
    if (arr2A[1] == evc_CUE_ARR_ID) {
      forEachElement(arr2A, arr2SizeA, kFnSimSignature,
                     [&](const uint32* eA, int32 mA) {
                       keepBest(simAt(arr1A, arr1SizeA, eA, mA, depthA + 1));
                     });
      return best;
    }
  } else if (arr1A[1] == evc_CUE_ARR_ID) {
    // The first template is opened down to its leaves before the second is touched, so 3 leaves
    // against 4 make 12 comparisons. If this array is empty, the second template's class id is not
    // looked at.
    forEachElement(arr1A, arr1SizeA, kFnSimSignature,
                   [&](const uint32* eA, int32 mA) {
                     keepBest(simAt(eA, mA, arr2A, arr2SizeA, depthA + 1));
                   });
    return best;
  }
  throw ert_Error(
      "%s:\nCannot compare cues (unsupported format)\nPlease check if you "
      "loaded the correct relator module for this cue type\n",
      kFnSimSignature);
}

int32 countAt(const uint32* arrA, int32 arrSizeA, int32 depthA) {
  if (arrSizeA < 2 || depthA > kFnMaxNesting) corrupt(kFnCountSignature);
  if (arrA[1] == evc_COMPACT_CUE_ID) return 1;
  if (arrA[1] != evc_CUE_ARR_ID) {
    throw ert_Error("%s:\n(unsupported format)", kFnCountSignature);
  }
  // An empty array counts 0. An array holding one compact cue and an array of three counts 1 + 3 =
  // 4.
  int32 total = 0;
  forEachElement(arrA, arrSizeA, kFnCountSignature,
                 [&](const uint32* eA, int32 mA) {
                   total += countAt(eA, mA, depthA + 1);
                 });
  return total;
}

}  // namespace

float evc_mapSim(evc_SimMapType typeA, float cA, float muA, float betaA) {
  float s = 0.0f;
  switch (typeA) {
    case evc_SM_RAW_SIM:
      // Correlation -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
      s = (cA + 1.0f) * 0.5f;
      break;
    case evc_SM_STD_FERMI_SIM:
      s = evc_fastFermi(betaA * (cA - muA));
      break;
    case evc_SM_SOFT_FERMI_SIM:
      // The small linear part keeps a slope where the Fermi term is flat. With cA = muA = 0.6 the
      // sum is about 0.45 + 0.08 = 0.53.
      s = evc_fastFermi(betaA * (cA - muA)) * 0.9f + (cA + 1.0f) * 0.05f;
      break;
  }
  s = s < 1.0f ? s : 1.0f;
  return s > 0.0f ? s : 0.0f;
}

bool evc_consistent(const void* templatePtrA) {
  if (templatePtrA == nullptr) return false;
  const uint32* words = static_cast<const uint32*>(templatePtrA);
  // Tested before the loop, because word 0 decides how far the sum reads.
  if (words[0] > kFnMaxTemplateBytes) return false;
  const uint32 n = words[0] >> 2;
  // The sum wraps modulo 2^32: words 12 and 5 need the check word 0xFFFFFFEE. A claimed size under
  // 4 bytes sums nothing and so fails.
  uint32 sum = 0;
  for (uint32 i = 0; i < n; ++i) sum += words[i];
  return sum == 0xFFFFFFFFu;
}

bool evc_consistent(const void* templatePtrA, int32 sizeInWordsA) {
  if (templatePtrA == nullptr || sizeInWordsA < 1) return false;
  const uint32 w0 = *static_cast<const uint32*>(templatePtrA);
  if ((w0 >> 2) > static_cast<uint32>(sizeInWordsA)) return false;
  return evc_consistent(templatePtrA);
}

evc_Cue& evc_reconstructCue(ebs_ObjectRef& refA, const uint32* arrA,
                            int32 arrSizeA) {
  if (arrSizeA < 2 || (arrA[0] >> 2) > static_cast<uint32>(arrSizeA)) {
    throw ert_Error("%s:\nsize mismatch - template is corrupt",
                    kFnReconstructSignature);
  }
  const uint32 id = arrA[1];
  // The id must be known to be valid before ebs_classId looks it up. The checks up to the creation
  // step leave refA untouched when they throw.
  if (!ebs_validClassId(id)) {
    throw ert_Error("%s:\ninvalid class id - template is corrupt",
                    kFnReconstructSignature);
  }
  const ebs_ClassId& classId = ebs_classId(id);
  if (!classId.is(evc_CUE_ID)) {
    throw ert_Error("%s:\ninvalid template object (%s) - template is corrupt",
                    kFnReconstructSignature, classId.nameE);
  }
  // The comparison is for the exact class, so a held cue of a derived class is replaced too. The
  // returned reference points at the object refA holds.
  if (refA.empty() || refA.get()->pid().idE != id) refA.create(classId);
  evc_Cue& cue = dynamic_cast<evc_Cue&>(*refA.get());
  cue.importArr(arrA, arrSizeA);
  return cue;
}

const char* evc_name(evc_SimMapType typeA) {
  // As an unsigned value a negative type becomes large, so one comparison covers both ends.
  const uint32 index = static_cast<uint32>(typeA);
  if (index >= 3) {
    throw ert_Error(
        "const char* evc_name( evc_SimMapType typeA ): unhandled type value "
        "'%u'",
        index);
  }
  return kSimMapNamesG[index];
}

evc_SimMapType evc_simMapType(const char* nameA) {
  for (int32 i = 0; i < 3; ++i) {
    // The null test comes first so that strcmp never sees a null name; a null name ends in the
    // throw below.
    if (nameA != nullptr && std::strcmp(nameA, kSimMapNamesG[i]) == 0) {
      return static_cast<evc_SimMapType>(i);
    }
  }
  throw ert_Error(
      "evc_SimMapType evc_simMapType( const char* nameA ): could not parse "
      "'%s'",
      nameA == nullptr ? "" : nameA);
}

float evc_sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
              int32 arr2SizeA) {
  return simAt(arr1A, arr1SizeA, arr2A, arr2SizeA, 0);
}

float evc_sim(const void* templ1A, const void* templ2A) {
  // Both pointers must be non-null and word 0 of each must be right, since it is the only bound
  // the walk gets. After the shift by 2 the count fits in int32.
  const uint32* arr1 = static_cast<const uint32*>(templ1A);
  const uint32* arr2 = static_cast<const uint32*>(templ2A);
  return evc_sim(arr1, static_cast<int32>(arr1[0] >> 2), arr2,
                 static_cast<int32>(arr2[0] >> 2));
}

int32 evc_countCues(const uint32* arrA, int32 arrSizeA) {
  return countAt(arrA, arrSizeA, 0);
}
