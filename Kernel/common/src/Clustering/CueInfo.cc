/*
 * Implements the working record that the clustering table keeps for one template. Records are
 * compared through sim() and repels(), which share one rule: a common attract group outranks a
 * common repel group, and the index -1 matches nothing. The digests split into infoHash() for the
 * indices and tmplHash() for the template words, and hash() joins the two. The template pointer is
 * shared and not streamed, so streamableCue() provides the form in which the template itself can
 * be stored.
 */
#include "Kernel/common/src/Clustering/CueInfo.h"

#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Clustering/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// The copy constructor and readData() both go through this assignment, so a field added to the
// class must be added here too or it is lost in copies. The template is shared afterwards and has
// to outlive both records.
vcr_CueInfo& vcr_CueInfo::operator=(const vcr_CueInfo& infoA) {
  if (this == &infoA) return *this;
  idE = infoA.idE;
  densityE = infoA.densityE;
  poolToClusterSimE = infoA.poolToClusterSimE;
  bestSimE = infoA.bestSimE;
  bestIdxE = infoA.bestIdxE;
  repelIdE = infoA.repelIdE;
  attractIdE = infoA.attractIdE;
  sourceIndexE = infoA.sourceIndexE;
  confidenceE = infoA.confidenceE;
  cuePtrE = infoA.cuePtrE;
  return *this;
}

// Setting poolToClusterSimE to 0 also removes the -1.0 member mark, so the table's
// clusterRepelsIndexedInfo() stops counting the record until the mark is set again.
void vcr_CueInfo::reset() {
  densityE = 0;
  poolToClusterSimE = 0;
  bestSimE = 0;
  bestIdxE = -1;
}

float vcr_CueInfo::sim(const evc_Relator& relatorA, const vcr_CueInfo& otherA) const {
  const char* const signature =
      "float vcr_CueInfo::sim( const evc_Relator& relatorA, const vcr_CueInfo& "
      "otherA ) const";
  // The test against -1 is needed because two records without a group both hold -1 and would
  // otherwise count as sharing one.
  const bool attract = attractIdE != -1 && attractIdE == otherA.attractIdE;
  if (!attract && repelIdE != -1 && repelIdE == otherA.repelIdE) return 0.0f;
  // This check follows the repel exit, so a repelled pair gives 0.0 even when a template is
  // absent.
  if (cuePtrE == nullptr || otherA.cuePtrE == nullptr) {
    throw ert_Error("%s:\na record holds no template", signature);
  }
  const float s = relatorA.sim(*cuePtrE, *otherA.cuePtrE);
  // A relator result of 0.4 becomes 1.4 inside a shared attract group.
  return attract ? s + 1.0f : s;
}

bool vcr_CueInfo::repels(const vcr_CueInfo& otherA) const {
  if (attractIdE != -1 && attractIdE == otherA.attractIdE) return false;
  return repelIdE != -1 && repelIdE == otherA.repelIdE;
}

// The four indices are folded in a fixed order; changing the order or the seed changes the
// resulting values. Confidence and the working values are left out, so reset() does not alter this
// digest.
uint32 vcr_CueInfo::infoHash() const {
  uint32 h = 1234;
  h = vcr_hashDigest(h, uint32(idE));
  h = vcr_hashDigest(h, uint32(repelIdE));
  h = vcr_hashDigest(h, uint32(attractIdE));
  return vcr_hashDigest(h, uint32(sourceIndexE));
}

uint32 vcr_CueInfo::tmplHash() const {
  uint32 h = 5678;
  if (cuePtrE == nullptr) return h;
  // An external cue is digested straight from the caller's memory, without an export copy.
  if (const auto* ext = dynamic_cast<const evc_ExtCue*>(cuePtrE)) {
    if (ext->templatePtrE == nullptr) {
      throw ert_Error("%s:\nevc_ExtCue::dataPtrE is NULL",
                      "uint32 vcr_CueInfo::tmplHash() const");
    }
    // A flat template is at most 0x3FFFF bytes; a larger size word would
    // lead the digest past the caller's block.
    if (ext->templatePtrE[0] > 0x3FFFFu) {
      throw ert_Error("%s:\ntemplate size %u is beyond a flat template",
                      "uint32 vcr_CueInfo::tmplHash() const", ext->templatePtrE[0]);
    }
    // The first word holds the size in bytes and is digested as well: a size of 12 gives three
    // words. A remainder below four bytes is dropped.
    const uint32 words = ext->templatePtrE[0] / 4;
    for (uint32 i = 0; i < words; ++i) h = vcr_hashDigest(h, ext->templatePtrE[i]);
    return h;
  }
  // A count of 0 or less leaves the vector empty, so the result is the seed 5678, the same as for
  // a record without a template.
  const int32 n = cuePtrE->exportArrSize();
  std::vector<uint32> words(size_t(n > 0 ? n : 0));
  if (n > 0) cuePtrE->exportArr(words.data(), n);
  for (uint32 word : words) h = vcr_hashDigest(h, word);
  return h;
}

uint32 vcr_CueInfo::hash() const { return vcr_hashDigest(infoHash(), tmplHash()); }

ebs_ObjectRef vcr_CueInfo::streamableCue() const {
  ebs_ObjectRef ref;
  if (cuePtrE == nullptr) return ref;
  if (dynamic_cast<const evc_ExtCue*>(cuePtrE) != nullptr) {
    vcv_SdkCue sdk;
    sdk = static_cast<const ebs_Object&>(*cuePtrE);
    ref = sdk;
  } else {
    ref = *cuePtrE;
  }
  return ref;
}

esm_OutStream& vcr_CueInfo::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "id =                  ", idE);
  esm_writeAligned(outA, "density =             ", densityE);
  esm_writeAligned(outA, "pool to cluster sim = ", poolToClusterSimE);
  esm_writeAligned(outA, "best sim =            ", bestSimE);
  esm_writeAligned(outA, "best idx =            ", bestIdxE);
  esm_writeAligned(outA, "repel id =            ", repelIdE);
  esm_writeAligned(outA, "attract id =          ", attractIdE);
  esm_writeAligned(outA, "source index =        ", sourceIndexE);
  esm_writeAligned(outA, "confidence =          ", confidenceE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vcr_CueInfo::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  // Reading goes into a copy, so an exception leaves this record as it was. The copy also carries
  // over the template pointer, which has no key in the block.
  vcr_CueInfo read(*this);
  esm_readKeyedBlock(inA, {esm_key("id", read.idE), esm_key("density", read.densityE),
                           esm_key("pool to cluster sim", read.poolToClusterSimE),
                           esm_key("best sim", read.bestSimE),
                           esm_key("best idx", read.bestIdxE),
                           esm_key("repel id", read.repelIdE),
                           esm_key("attract id", read.attractIdE),
                           esm_key("source index", read.sourceIndexE),
                           esm_key("confidence", read.confidenceE)});
  *this = read;
  return inA;
}
