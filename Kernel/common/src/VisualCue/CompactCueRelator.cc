/*
 * Compares two compact cues, given as objects or as flat template words, and streams the relator's
 * one setting, the similarity map. Both forms end alike: the correlation c of the codes goes
 * through evc_mapSim with the mean centre and mean factor of the two cues. The object form leaves
 * the check of the second cue to corrl; the template form checks both templates before it reads a
 * field.
 */
#include "Kernel/common/src/VisualCue/CompactCueRelator.h"

#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"

namespace {

const char kRelTemplateSimSignature[] =
    "float evc_CompactCue::sim( const uint32* arr1A, int32 arr1SizeA, const "
    "uint32* arr2A, int32 arr2SizeA )";

}  // namespace

float evc_CompactCueRelator::sim(const evc_Cue& cue1A,
                                 const evc_Cue& cue2A) const {
  const evc_CompactCue* firstPtr =
      cue1A.is(evc_COMPACT_CUE_ID) ? dynamic_cast<const evc_CompactCue*>(&cue1A)
                                   : nullptr;
  if (firstPtr == nullptr) {
    throw ert_Error(
        "float evc_CompactCueRelator::sim( const evc_Cue& cue1A, const "
        "evc_Cue& cue2A ) const:\ncue1A is a '%s', not a compact cue",
        cue1A.pid().nameE);
  }
  const evc_CompactCue& first = *firstPtr;
  // Has to run before the cast below: a cue2A of another class would make the reference cast throw
  // std::bad_cast instead of the library's error.
  const float c = first.corrl(cue2A);
  // corrl refused everything but a compact cue.
  const evc_CompactCue& second = dynamic_cast<const evc_CompactCue&>(cue2A);
  // Neither cue's settings win: centres 0.3 and 0.5 give 0.4.
  const float mu = (first.fermiCenterE + second.fermiCenterE) * 0.5f;
  const float beta = (first.fermiFactorE + second.fermiFactorE) * 0.5f;
  return evc_mapSim(simMapE, c, mu, beta);
}

float evc_CompactCueRelator::sim(const uint32* arr1A, int32 arr1SizeA,
                                 const uint32* arr2A, int32 arr2SizeA) const {
  return sim(arr1A, arr1SizeA, arr2A, arr2SizeA, simMapE);
}

float evc_CompactCueRelator::sim(const uint32* arr1A, int32 arr1SizeA,
                                 const uint32* arr2A, int32 arr2SizeA,
                                 evc_SimMapType typeA) {
  // The fields and data below are read without further bounds checks, so both templates must pass
  // here first.
  if (!evc_CompactCue::readable(arr1A, arr1SizeA) ||
      !evc_CompactCue::readable(arr2A, arr2SizeA)) {
    throw ert_Error("%s:\nCorrupt cue data", kRelTemplateSimSignature);
  }
  // Word 3 is the format id; codes of different formats have no common meaning.
  if (arr1A[3] != arr2A[3]) {
    throw ert_Error("%s:\nCues are not comparable", kRelTemplateSimSignature);
  }
  // The cast to int32 keeps the sign: 0xFFFF8000 is -32768 and gives -0.5, where the unsigned word
  // would give 65535.5.
  const float center1 = static_cast<float>(static_cast<int32>(arr1A[4])) * (1.0f / 65536.0f);
  const float center2 = static_cast<float>(static_cast<int32>(arr2A[4])) * (1.0f / 65536.0f);
  const float factor1 = static_cast<float>(static_cast<int32>(arr1A[5])) * (1.0f / 65536.0f);
  const float factor2 = static_cast<float>(static_cast<int32>(arr2A[5])) * (1.0f / 65536.0f);
  // Unsigned, with 32 fraction bits: 0x80000000 gives 0.5.
  const float invNorm1 = static_cast<float>(arr1A[6]) * (1.0f / 4294967296.0f);
  const float invNorm2 = static_cast<float>(arr2A[6]) * (1.0f / 4294967296.0f);
  // The bit widths may differ, since codes are compared as 16-bit values; different sizes throw.
  const int32 raw = evc_CompactCue::rawCorrl(
      reinterpret_cast<const uint16*>(arr1A + 10), arr1A[7], arr1A[8],
      reinterpret_cast<const uint16*>(arr2A + 10), arr2A[7], arr2A[8]);
  // rawCorrl divides each product by 4096 to keep the sum inside int32; the last factor undoes
  // that.
  const float c = static_cast<float>(raw) * invNorm1 * invNorm2 * 4096.0f;
  return evc_mapSim(typeA, c, (center1 + center2) * 0.5f,
                    (factor1 + factor2) * 0.5f);
}

esm_OutStream& evc_CompactCueRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  // Text holds the map's name and binary its number, so renaming a map affects stored text and
  // renumbering the enum affects stored binary data.
  if (outA.text()) {
    outA.write("sim map = ");
    outA.write(evc_name(simMapE));
    esm_endl(outA);
  } else {
    outA.write(static_cast<int32>(simMapE));
  }
  return outA;
}

esm_InStream& evc_CompactCueRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  if (inA.text()) {
    inA.check("sim map =");
    ebs_String name;
    name.readWord(inA);
    // cStr() can be null, so an empty string is passed on instead.
    simMapE = evc_simMapType(name.cStr() != nullptr ? name.cStr() : "");
  } else {
    int32 value = 0;
    inA.read(value);
    simMapE = static_cast<evc_SimMapType>(value);
  }
  return inA;
}
