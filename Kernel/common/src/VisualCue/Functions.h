#ifndef KERNEL_COMMON_SRC_VISUALCUE_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_VISUALCUE_FUNCTIONS_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Net/Functions.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// Flat templates: 32-bit words in host order; word 0 the template's size in
// bytes (it has w0 >> 2 words), word 1 the class id of the cue it holds, the
// rest the class's own, one of them a check word that makes all words sum
// to 0xFFFFFFFF. A template is at most 0x3FFFF bytes. Sizes passed beside a
// template count 32-bit words: the space the caller has.

// How a correlation c becomes a similarity, given the mean Fermi centre mu
// and factor beta of the two cues.
enum evc_SimMapType : int32 {
  evc_SM_RAW_SIM = 0,        // (c + 1) / 2
  evc_SM_STD_FERMI_SIM = 1,  // F(beta (c - mu))
  evc_SM_SOFT_FERMI_SIM = 2  // 0.9 F(beta (c - mu)) + 0.05 (c + 1)
};

// The logistic function of the similarity maps.
inline float evc_fastFermi(float xA) { return enn_fastFermi(xA); }

// The map typeA of cA, clamped to [0, 1]; an unknown type gives 0.
float evc_mapSim(evc_SimMapType typeA, float cA, float muA, float betaA);

// Whether the template is no more than 0x3FFFF bytes long and its words sum
// to 0xFFFFFFFF. The one-argument form trusts word 0 and reads as many
// words as it claims; where the caller knows the words it has, the second
// form also refuses a template that claims more than sizeInWordsA.
bool evc_consistent(const void* templatePtrA);
bool evc_consistent(const void* templatePtrA, int32 sizeInWordsA);

// The cue in refA after importing the template (a new default cue of the
// template's class unless refA already holds one of exactly that class).
evc_Cue& evc_reconstructCue(ebs_ObjectRef& refA, const uint32* arrA,
                            int32 arrSizeA);

// "evc_SM_RAW_SIM", "evc_SM_STD_FERMI_SIM", "evc_SM_SOFT_FERMI_SIM"; other
// values throw ert_Error.
const char* evc_name(evc_SimMapType typeA);
// The type whose name is exactly nameA; others throw ert_Error.
evc_SimMapType evc_simMapType(const char* nameA);

// The similarity of two compact-cue or cue-array templates, nested arrays
// compared by their best pair of leaves, without building cues. Checksums
// are not tested here (evc_consistent is the caller's). Elements under two
// words, elements reaching past their container and nesting deeper than 64
// levels are "Corrupt data".
float evc_sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
              int32 arr2SizeA);
// The same, each size taken from the template's own word 0.
float evc_sim(const void* templ1A, const void* templ2A);
// The number of compact-cue leaves in a compact-cue or cue-array template.
int32 evc_countCues(const uint32* arrA, int32 arrSizeA);

#endif  // KERNEL_COMMON_SRC_VISUALCUE_FUNCTIONS_H_
