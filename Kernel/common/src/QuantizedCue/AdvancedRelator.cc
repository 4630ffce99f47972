/*
 * Scores pairs of advanced templates, repairs a template buffer in place and moves the relator's
 * settings to and from a stream. The settings belong to the base, vqc_RelatorCore, and each path
 * here that replaces them, by assignment or by reading, ends in init(), so comparisons run on a
 * relator initialised for its current settings. The overloads taking cues check their arguments,
 * then hand plain word arrays to the array overloads.
 */
#include "Kernel/common/src/QuantizedCue/AdvancedRelator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/QuantizedCue/Integrity.h"
#include "Kernel/common/src/QuantizedCue/Relator.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/VisualCue/Functions.h"

namespace {

const char kAdvRelInitSignature[] = "void vqc_AdvancedRelator::init()";
const char kAdvRelRawSimSignature[] =
    "float vqc_AdvancedRelator::rawSim( const vqc_AdvancedCue& cue1A, const "
    "vqc_AdvancedCue& cue2A ) const";
const char kAdvRelCueSimSignature[] =
    "float vqc_AdvancedRelator::sim( const evc_Cue& cue1A, const evc_Cue& "
    "cue2A ) const";

}  // namespace

const vqc_TemplateLayout vqc_AdvancedRelator::kLayout = {
    vqc_ADVANCED_CUE_ID, 7, 8, false,
    "float vqc_AdvancedRelator::sim( const uint32* arr1A, int32 arr1SizeA, "
    "const uint32* arr2A, int32 arr2SizeA ) const"};

// Tries the advanced relator first and a vqc_Relator second. Dereferencing the typed pointer
// selects the matching overload, so the call does not come back to this one. An object of neither
// class ends in cannotConvert().
ebs_Object& vqc_AdvancedRelator::operator=(const ebs_Object& objectA) {
  if (const vqc_AdvancedRelator* other =
          as<vqc_AdvancedRelator>(objectA, vqc_ADVANCED_RELATOR_ID)) {
    return *this = *other;
  }
  if (const vqc_Relator* other = as<vqc_Relator>(objectA, vqc_RELATOR_ID)) {
    return *this = *other;
  }
  cannotConvert(objectA);
}

vqc_AdvancedRelator& vqc_AdvancedRelator::operator=(
    const vqc_AdvancedRelator& relatorA) {
  copySettings(relatorA);
  init();
  return *this;
}

vqc_AdvancedRelator& vqc_AdvancedRelator::operator=(
    const vqc_Relator& relatorA) {
  copySettings(relatorA);
  // Set before init(), so that initialisation sees the final format id along with the copied
  // settings.
  cueFormatIdE = relatorA.cueFormatId();
  init();
  return *this;
}

void vqc_AdvancedRelator::init() {
  vqc_RelatorCore::init(kAdvRelInitSignature, true);
}

float vqc_AdvancedRelator::rawSim(const vqc_AdvancedCue& cue1A,
                                  const vqc_AdvancedCue& cue2A) const {
  // The header words are not compared, so they are subtracted before the test. With wordsE at 32,
  // a cue needs kHeaderWords + 32 words: one word less throws here instead of letting the
  // comparison run past the end, while a longer cue is accepted.
  if (cue1A.size() - vqc_AdvancedCue::kHeaderWords < wordsE ||
      cue2A.size() - vqc_AdvancedCue::kHeaderWords < wordsE) {
    throw ert_Error("%s:\nCues hold fewer than the %i data words the relator "
                    "compares",
                    kAdvRelRawSimSignature, wordsE);
  }
  return rawSim(cue1A.words() + vqc_AdvancedCue::kHeaderWords,
                cue2A.words() + vqc_AdvancedCue::kHeaderWords);
}

float vqc_AdvancedRelator::sim(const evc_Cue& cue1A,
                               const evc_Cue& cue2A) const {
  const vqc_AdvancedCue& first = cueAs<vqc_AdvancedCue, vqc_ADVANCED_CUE_ID>(
      cue1A, kAdvRelCueSimSignature, "cue1A");
  const vqc_AdvancedCue& second = cueAs<vqc_AdvancedCue, vqc_ADVANCED_CUE_ID>(
      cue2A, kAdvRelCueSimSignature, "cue2A");
  // Passes the whole arrays with their sizes, header included, whereas rawSim() above steps over
  // the header itself.
  return sim(first.words(), first.size(), second.words(), second.size());
}

float vqc_AdvancedRelator::mapSim(float sA, const uint32*,
                                  const uint32*) const {
  // Without the map the score goes back unclamped, so it may lie outside [0, 1]. With it, a mapped
  // value of 1.02 becomes 1 and -0.01 becomes 0.
  if (!logisticMapE) return sA;
  const float s = evc_fastFermi(sA);
  return s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
}

int32 vqc_AdvancedRelator::repair(void* templatePtrA,
                                  int32 sizeInBytesA) const {
  if (templatePtrA == nullptr) {
    throw ert_Error(
        "int32 vqc_AdvancedRelator::repair( void* templatePtrA, int32 "
        "sizeInBytesA ) const:\ntemplatePtrA == NULL");
  }
  // The tests run in this order, so 42 bytes give 4, not 5, and zero or a negative multiple of 4
  // gives 5. As the size is a multiple of 4 by then, the largest accepted one is 400000.
  if (sizeInBytesA % 4 != 0) return 4;
  if (sizeInBytesA < 44) return 5;
  if (sizeInBytesA > 400003) return 6;
  uint32* words = static_cast<uint32*>(templatePtrA);
  // Word 1 is read only after the size tests have shown that the buffer reaches that far. Codes 4
  // to 7 leave the buffer unchanged.
  if (words[1] != vqc_ADVANCED_CUE_ID) return 7;
  return vqc_hammingCorrect(words, sizeInBytesA / 4, 4, 5);
}

// The labels must match the keys in readData(), and their order fixes the order of the binary
// values. The padding only aligns the values in text.
esm_OutStream& vqc_AdvancedRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "data =                 ", dataE);
  esm_writeAligned(outA, "trm thr arr =          ", trmThrArrE);
  esm_writeAligned(outA, "unbias exp =           ", unbiasExpE);
  esm_writeAligned(outA, "group fraction =       ", groupFractionE);
  esm_writeAligned(outA, "apply internal delta = ", applyInternalDeltaE);
  esm_writeAligned(outA, "sim factor =           ", simFactorE);
  esm_writeAligned(outA, "sim delta =            ", simDeltaE);
  esm_writeAligned(outA, "logistic map =         ", logisticMapE);
  esm_writeAligned(outA, "cue format id =        ", cueFormatIdE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vqc_AdvancedRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Missing keys keep their values: read over a copy of the settings.
  vqc_RelatorCore read;
  read.copySettings(*this);
  esm_readKeyedBlock(
      inA, {esm_key("data", read.dataE), esm_key("trm thr arr", read.trmThrArrE),
            esm_key("unbias exp", read.unbiasExpE),
            esm_key("group fraction", read.groupFractionE),
            esm_key("apply internal delta", read.applyInternalDeltaE),
            esm_key("sim factor", read.simFactorE),
            esm_key("sim delta", read.simDeltaE),
            esm_key("logistic map", read.logisticMapE),
            esm_key("cue format id", read.cueFormatIdE)});
  // The settings are replaced only after the whole block has been read, so an exception while
  // parsing leaves the old ones in place. init() must follow, since only settings were copied.
  copySettings(read);
  init();
  return inA;
}
