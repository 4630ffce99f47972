/*
 * Compares two exported templates by checking their headers and passing the bodies to a host's
 * similarity callback. The cue overload of sim reduces two SDK cues to their words and calls the
 * word overload, which checks attachment, lengths and ids in that order before the host is called.
 * Host pointer and callbacks come from init, or from another relator through setParent, and travel
 * with a copy, but they are not part of the stored form. A relator just read from a stream
 * therefore has to be attached before sim works.
 */
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"

#include <cstdio>
#include <cstdlib>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"

namespace {

// Passed to ebs_version by both writeData and readData, so the two must change together.
const int32 kPluginRelatorVersionG = 100;
// Also used by the cue overload when a cue is empty, so that error names the word overload. The
// tests compare this text exactly.
const char kWordSimG[] =
    "virtual float vcv_RelatorPluginRelator::sim( const uint32* arr1A, int32 "
    "arr1SizeA, const uint32* arr2A, int32 arr2SizeA ) const";
const char kCueSimG[] =
    "float vcv_RelatorPluginRelator::sim( const evc_Cue& cue1A, const "
    "evc_Cue& cue2A ) const";

// Checks one template of nA words against a header of headerA words.
void checkTemplate(const uint32* arrA, int32 nA, int32 headerA) {
  // Comes first because word 0 is read next; the header length also guarantees that the fixed
  // header words can be read.
  if (arrA == nullptr || nA <= 1 || nA < headerA) {
    throw ert_Error("%s:\nIncorrect cue formet", kWordSimG);
  }
  // Word 0 counts bytes: 28 means 7 words, accepted for nA = 7 and refused for nA = 6. A longer
  // array is fine. nA is positive here, so the cast keeps its value.
  const uint32 words = arrA[0] / 4;
  if (words > static_cast<uint32>(nA) || words < static_cast<uint32>(headerA)) {
    throw ert_Error("%s:\nCorrupt cue data (size mismatch)", kWordSimG);
  }
}

// XOR leaves the differing bits and the mask picks those that matter; a mask of 0 lets any two ids
// pass. The message shows the ids unmasked.
void checkIds(uint32 aA, uint32 bA, uint32 maskA) {
  if (((aA ^ bA) & maskA) != 0) {
    throw ert_Error("%s:\nCues are not comparable. Cue IDs differ (%u vs. %u)",
                    kWordSimG, aA, bA);
  }
}

}  // namespace

// Copies the attachment along with the settings; readData depends on that to keep its host.
vcv_RelatorPluginRelator& vcv_RelatorPluginRelator::operator=(
    const vcv_RelatorPluginRelator& rA) {
  if (this == &rA) return *this;
  clustererRefE = rA.clustererRefE;
  clusterRelatorRefE = rA.clusterRelatorRefE;
  simMapRefE = rA.simMapRefE;
  compactHeaderE = rA.compactHeaderE;
  idMaskE = rA.idMaskE;
  hostE = rA.hostE;
  simCallbackE = rA.simCallbackE;
  threadSafeCallbackE = rA.threadSafeCallbackE;
  return *this;
}

// Keeps the raw pointer without taking ownership, so the host must outlive this relator and its
// copies. A null hostA leaves it unattached.
void vcv_RelatorPluginRelator::init(void* hostA, vcv_SimilarityCallback simA,
                                    vcv_ThreadSafeCallback threadSafeA) {
  hostE = hostA;
  simCallbackE = simA;
  threadSafeCallbackE = threadSafeA;
}

void vcv_RelatorPluginRelator::setParent(const ebs_Object* objectPtrA) {
  static const char kSignature[] =
      "void vcv_RelatorPluginRelator::setParent( const ebs_Object* objectPtrA )";
  if (objectPtrA == nullptr) {
    throw ert_Error("%s:\nobjectPtrA == NULL", kSignature);
  }
  const auto* other =
      as<vcv_RelatorPluginRelator>(*objectPtrA, vcv_RELATOR_PLUGIN_RELATOR_ID);
  if (other == nullptr) {
    throw ert_Error("%s:\nobject is '%s' but must be 'vcv_RelatorPluginRelator'",
                    kSignature, objectPtrA->pid().nameE);
  }
  // Takes only the attachment; the settings stay, and the other relator is not remembered. If that
  // one has no host, this one ends up without a host too.
  init(other->hostE, other->simCallbackE, other->threadSafeCallbackE);
}

bool vcv_RelatorPluginRelator::simIsThreadSafe() const {
  // The order matters: the callback is called only once both pointers are known to be set.
  return hostE != nullptr && threadSafeCallbackE != nullptr &&
         threadSafeCallbackE(hostE);
}

bool vcv_RelatorPluginRelator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(vcv_SDK_CUE_ID);
}

bool vcv_RelatorPluginRelator::cue2(const ebs_ClassId& classIdA) const {
  return classIdA.is(vcv_SDK_CUE_ID);
}

evc_Clusterer* vcv_RelatorPluginRelator::clustererPtr() const {
  // Null when nothing is held or the held object is of another kind.
  return dynamic_cast<evc_Clusterer*>(clustererRefE.get());
}

evc_ClusterRelator* vcv_RelatorPluginRelator::clusterRelatorPtr() const {
  return dynamic_cast<evc_ClusterRelator*>(clusterRelatorRefE.get());
}

float vcv_RelatorPluginRelator::sim(const evc_Cue& cue1A,
                                    const evc_Cue& cue2A) const {
  // Tests for the exact class id, so a vcv_ScoredCue is refused here; its own sim unwraps it
  // first.
  const vcv_SdkCue* a = cue1A.pid().idE == vcv_SDK_CUE_ID
                            ? dynamic_cast<const vcv_SdkCue*>(&cue1A)
                            : nullptr;
  const vcv_SdkCue* b = cue2A.pid().idE == vcv_SDK_CUE_ID
                            ? dynamic_cast<const vcv_SdkCue*>(&cue2A)
                            : nullptr;
  if (a == nullptr || b == nullptr) {
    throw ert_Error("%s:\nincorrect cue (%s, %s)", kCueSimG, cue1A.pid().nameE,
                    cue2A.pid().nameE);
  }
  // An empty SDK cue has no words, and word 0 is read just below.
  if (a->dataPtr() == nullptr || b->dataPtr() == nullptr) {
    throw ert_Error("%s:\nIncorrect cue formet", kWordSimG);
  }
  // The length passed is the one word 0 claims, so the cue must really hold that many words.
  // vcv_SdkCue::data and importArr check this when they take words in.
  return sim(a->dataPtr(), static_cast<int32>(a->dataPtr()[0] / 4),
             b->dataPtr(), static_cast<int32>(b->dataPtr()[0] / 4));
}

float vcv_RelatorPluginRelator::sim(const uint32* arr1A, int32 arr1SizeA,
                                    const uint32* arr2A,
                                    int32 arr2SizeA) const {
  // Checked before the templates, so an unattached relator reports this even for malformed input.
  if (needsParent() || simCallbackE == nullptr) {
    throw ert_Error(
        "%s:\nThis plugin has no connection to a parent implementation.",
        kWordSimG);
  }
  // Compact: size, id, checksum. Normal: size, class id, id, body size, checksum.
  const int32 header = compactHeaderE ? 3 : 5;
  checkTemplate(arr1A, arr1SizeA, header);
  checkTemplate(arr2A, arr2SizeA, header);
  float s = 0;
  if (compactHeaderE) {
    checkIds(arr1A[1], arr2A[1], idMaskE);
    // Two normal templates both carry the class id in word 1 and so pass checkIds; this test
    // catches them. The price is that a compact template cannot use that number as its id.
    if (arr1A[1] == vcv_SDK_CUE_ID) {
      throw ert_Error(
          "%s:\nTemplate id (%u) appears to be incorrect.\nThis error can also "
          "occur when the relator module expects a compact header but the "
          "template actually has a normal header.\nIf you believe both "
          "modules used a compact header, please avoid using this template "
          "id value.",
          kWordSimG, arr1A[1]);
    }
    // A compact header has no body size, so it follows from word 0: 20 bytes less 12 gives 8.
    // checkTemplate has ensured at least 3 words, so the subtraction cannot wrap.
    s = simCallbackE(hostE, static_cast<int32>(arr1A[1]),
                     reinterpret_cast<const uint8*>(arr1A + 3),
                     static_cast<int32>(arr1A[0] - 12),
                     reinterpret_cast<const uint8*>(arr2A + 3),
                     static_cast<int32>(arr2A[0] - 12));
  } else {
    // Has to precede the id check, because in a compact template word 2 is the checksum, not an
    // id.
    if (arr1A[1] != vcv_SDK_CUE_ID || arr2A[1] != arr1A[1]) {
      throw ert_Error(
          "%s:\nCue relates to different object (class id mismatch)\nThis "
          "error can also occur when the relator module expects a normal "
          "header but the template actually has a compact header.\n",
          kWordSimG);
    }
    checkIds(arr1A[2], arr2A[2], idMaskE);
    const int32 size1 = static_cast<int32>(arr1A[3]);
    const int32 size2 = static_cast<int32>(arr2A[3]);
    // A size such as 0x80000000 turns negative and would slip under the upper bounds below.
    if (size1 < 0 || size2 < 0) {
      throw ert_Error("%s:\nCorrupt cue data (size mismatch)", kWordSimG);
    }
    // Seven words leave 28 - 20 = 8 bytes, so a body of 6 fits and one of 100 does not. 64-bit
    // arithmetic keeps 4 * arr1SizeA from overflowing.
    if (int64(size1) > 4 * int64(arr1SizeA) - 20) {
      throw ert_Error("%s:cue 1 body size exceeds allocated size\n", kWordSimG);
    }
    if (int64(size2) > 4 * int64(arr2SizeA) - 20) {
      throw ert_Error("%s:cue 2 body size exceeds allocated size\n", kWordSimG);
    }
    // Under a partial mask the two ids may differ; the host hears only the first.
    s = simCallbackE(hostE, static_cast<int32>(arr1A[2]),
                     reinterpret_cast<const uint8*>(arr1A + 5), size1,
                     reinterpret_cast<const uint8*>(arr2A + 5), size2);
  }
  const ebs_Object* map = simMapRefE.get();
  // An object that is no scalar operator is ignored and the host's value is returned unmapped.
  if (map != nullptr && map->is(ets_SCALAR_OPERATOR_ID)) {
    if (const auto* op = dynamic_cast<const ets_ScalarOperator*>(map)) {
      return op->map(s);
    }
  }
  return s;
}

esm_OutStream& vcv_RelatorPluginRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kPluginRelatorVersionG, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "clusterer ref =       ", clustererRefE);
  esm_writeAligned(outA, "cluster relator ref = ", clusterRelatorRefE);
  esm_writeAligned(outA, "sim map ref =         ", simMapRefE);
  esm_writeAligned(outA, "compact header =      ", compactHeaderE);
  // Written by hand because a signed write would show 0xFFFF0000 as -65536. Ten digits and the
  // final zero fit in 16 characters.
  if (outA.text()) {
    char mask[16];
    std::snprintf(mask, sizeof(mask), "%u", idMaskE);
    outA.write("id mask =             ");
    outA.write(mask);
    esm_endl(outA);
  } else {
    // Same 32 bits as a signed word; readData casts them back.
    outA.write(static_cast<int32>(idMaskE));
  }
  return esm_endKeyedBlock(outA);
}

esm_InStream& vcv_RelatorPluginRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kPluginRelatorVersionG, true);
  // Reading goes into a copy, so an error on the way leaves this relator unchanged. The copy also
  // carries the host and callbacks through the final assignment.
  vcv_RelatorPluginRelator read(*this);
  // The mask is an unsigned number in text.
  auto readMask = [&read](esm_InStream& in) {
    if (!in.text()) {
      int32 word = 0;
      in.read(word);
      read.idMaskE = static_cast<uint32>(word);
      return;
    }
    ebs_String word;
    word.readWord(in);
    char* end = nullptr;
    const unsigned long long value = std::strtoull(word.cStr(), &end, 10);
    // Refuses a word without digits, one with trailing characters and one above 32 bits. "-1"
    // wraps to a huge value and fails the last test.
    if (end == word.cStr() || *end != 0 || value > 0xFFFFFFFFull) {
      in.parseError("esm_InStream& vcv_RelatorPluginRelator::read( "
                    "esm_InStream& inA ): id mask '%s' is no 32-bit unsigned "
                    "number",
                    word.cStr());
    }
    read.idMaskE = static_cast<uint32>(value);
  };
  esm_readKeyedBlock(inA, {esm_key("clusterer ref", read.clustererRefE),
                           esm_key("cluster relator ref",
                                   read.clusterRelatorRefE),
                           esm_key("sim map ref", read.simMapRefE),
                           esm_key("compact header", read.compactHeaderE),
                           esm_Key{"id mask", readMask}});
  operator=(read);  // the attachment stays as it was
  return inA;
}
