/*
 * Answers comparison, gallery, clustering and consistency requests through one current relator
 * kept in vtk_RelatorData. currentRelatorE points either at the object read into loadedRelatorE or
 * at a plug-in lent through setPlugin, and the operations go through that pointer. When the
 * consistency check is on, templates are examined before the relator sees them. Clustering needs a
 * relator with a clusterer, and cluster comparison one with a cluster relator. assignGallery has
 * to come before compareToGallery, which otherwise finds an empty gallery and writes no scores.
 */
#include "Kernel/common/src/Toolkit/Relator.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Toolkit/Guard.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/RelatorData.h"
#include "Kernel/common/src/Toolkit/RelatorInputs.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"
#include "Kernel/common/src/VisualCue/Functions.h"

namespace {

// The signature texts that begin the handle's messages.
const char kReadFile[] = "void vtk_Relator::read( const char* fileA )";
const char kReadBuffer[] =
    "void vtk_Relator::read( void* bufferPtrA, uint32 bufferSizeA )";
const char kSetPlugin[] = "void vtk_Relator::setPlugin( ebs_Object* pluginPtrA )";
const char kAssign[] =
    "vtk_Relator& vtk_Relator::operator=( const vtk_Relator& relatorA )";
const char kCompare[] =
    "float vtk_Relator::compare( void* templatePtr1A, void* templatePtr2A )";
const char kAssignGallery[] =
    "void vtk_Relator::assignGallery( const void** templatePtrArrA, uint32 "
    "numberOfTemplatesA )";
const char kCompareToGallery[] =
    "uint32 vtk_Relator::compareToGallery( const void* probeA, float* "
    "simArrA, uint32 firstA, uint32 countA ) const";
const char kCreateClusters[] =
    "uint32 vtk_Relator::createClusters( const void* const* templatePtrArrA, "
    "int32* idArrA, uint32 numberOfTemplatesA, float thresholdA, int32 "
    "maxClusterSizeA, vtk_SimFuncPtr simFuncPtrA, void* contextPtrA )";
const char kCreateClustersLong[] =
    "uint32 vtk_Relator::createClusters( const void* const* templatePtrArrA, "
    "long* idArrA, uint32 numberOfTemplatesA, float thresholdA, int32 "
    "maxClusterSizeA, vtk_SimFuncPtr simFuncPtrA, void* contextPtrA )";
const char kAssignClusters[] =
    "uint32 vtk_Relator::assignClusters( const void* const* templatePtrArrA, "
    "int32* idArrA, uint32 numberOfTemplatesA, float thresholdA, "
    "vtk_SimFuncPtr simFuncPtrA, void* contextPtrA )";
const char kAssignClustersLong[] =
    "uint32 vtk_Relator::assignClusters( const void* const* templatePtrArrA, "
    "long* idArrA, uint32 numberOfTemplatesA, float thresholdA, "
    "vtk_SimFuncPtr simFuncPtrA, void* contextPtrA )";
const char kSubSet[] =
    "uint32 vtk_Relator::createClusterSubSet( const void* const* "
    "templatePtrArrA, uint32 numberOfTemplatesA, uint32 maxSubSetSizeA, "
    "uint32* indexArrA ) const";
const char kCompareClusters[] =
    "float vtk_Relator::compareClusters( const void* const* templatePtrArr1A, "
    "uint32 numberOfTemplates1A, const void** templatePtrArr2A, uint32 "
    "numberOfTemplates2A ) const";
const char kCompareToCluster[] =
    "float vtk_Relator::compareToCluster( const void* probeTemplateBufA, "
    "const void* const* templatePtrArrA, uint32 numberOfTemplatesA ) const";
const char kIsConsistent[] =
    "bool vtk_Relator::isConsistent( const void* templatePtrA, char* "
    "messageBufA, int messageBufSizeA ) const\t";
const char kTemplateId[] = "int32 vtk_Relator::templateId() const";

const char kRelatorMissing[] =
    "%s:\nRelator Module missing:\nThis function requires loading of a "
    "relator module file.";
// Used when a relator is present but lacks the part a call needs: its clusterer or its cluster
// relator.
const char kNotSupported[] =
    "%s:\nThe current relator module does not support this function.\n"
    "Consider loading another relator module.";
// Takes two strings, the signature and then the text of the original error; the clustering calls
// pass it to vtk_guard as their message form.
const char kRelatorError[] =
    "%s:\nRelator Error (Please check if the correct relator module was "
    "loaded).\nOriginal error message:\n%s";

// The relator an object is, or null.
evc_Relator* asRelator(ebs_Object* objectA) {
  // Null in gives null out, so callers can pass the object of an empty reference without a test of
  // their own.
  return objectA != nullptr && objectA->is(evc_RELATOR_ID)
             ? dynamic_cast<evc_Relator*>(objectA)
             : nullptr;
}

// The caller's long ids as int32; a value outside int32 is refused.
std::vector<int32> narrowIds(const char* signatureA, const long* idsA,
                             uint32 nA) {
  std::vector<int32> ids(nA);
  for (uint32 i = 0; i < nA; ++i) {
    // Where long has 64 bits, an id such as 3000000000 exceeds 2147483647 and is refused instead
    // of wrapping to a negative number. Where long has 32 bits, the test never fires.
    if (idsA[i] < std::numeric_limits<int32>::min() ||
        idsA[i] > std::numeric_limits<int32>::max()) {
      throw vtk_Error("%s:\nidArrA[%u] (%ld) is outside the int32 range",
                      signatureA, i, idsA[i]);
    }
    ids[i] = static_cast<int32>(idsA[i]);
  }
  return ids;
}

// The way back from narrowIds. Each int32 fits a long, so no range test is needed; outA must have
// room for idsA.size() values.
void widenIds(const std::vector<int32>& idsA, long* outA) {
  for (size_t i = 0; i < idsA.size(); ++i) outA[i] = idsA[i];
}

// The current relator's cluster relator; throws without a relator, or when
// the relator has none.
const evc_ClusterRelator& clusterRelatorOf(const vtk_RelatorData& dataA,
                                           const char* signatureA) {
  // A missing relator and a relator without cluster support get different messages, since the
  // first calls for loading a module and the second for loading another one.
  if (dataA.currentRelatorE == nullptr) throw vtk_Error(kRelatorMissing, signatureA);
  const evc_ClusterRelator* clusterRelator = dataA.currentRelatorE->clusterRelatorPtr();
  if (clusterRelator == nullptr) throw vtk_Error(kNotSupported, signatureA);
  return *clusterRelator;
}

}  // namespace

vtk_Relator::vtk_Relator() : dataE(nullptr) {
  vtk_init();
  dataE = new vtk_RelatorData();
}

// The delegated constructor creates dataE before operator= uses it. It also completes the object
// in the language's sense, so if the assignment throws, the destructor still runs and frees dataE.
vtk_Relator::vtk_Relator(const vtk_Relator& relatorA) : vtk_Relator() {
  operator=(relatorA);
}

vtk_Relator::~vtk_Relator() { delete dataE; }

// Copies the check flag and a clone of the loaded relator. The gallery is dropped, and a plug-in
// set on the source is not taken over: a source that works only through a plug-in gives a copy
// without a current relator.
vtk_Relator& vtk_Relator::operator=(const vtk_Relator& relatorA) {
  // Without this test, assigning a relator to itself would drop its gallery.
  if (this == &relatorA) return *this;
  vtk_RelatorData& d = *dataE;
  d.galleryE = nullptr;
  d.gallerySizeE = 0;
  d.consistencyCheckE = relatorA.dataE->consistencyCheckE;
  // The clone is made first, so a failed one leaves this relator as it was.
  ebs_ObjectRef clone = vtk_guard(
      kAssign, [&] { return ebs_ObjectRef(relatorA.dataE->loadedRelatorE); });
  // After the swap the former relator is held by the local clone and goes with it at the end of
  // the function. currentRelatorE may still point at it, so it is set anew on the next line.
  d.loadedRelatorE.swap(clone);
  d.currentRelatorE = asRelator(d.loadedRelatorE.get());
  return *this;
}

// Common part of both read() forms: loadA fills the reference, the object's class is checked, and
// only then does it become the current relator. After a failed load or a wrong class the handle
// has no relator at all, not the previous one. A plug-in set earlier is replaced as well and must
// be set again after a read.
template <class Load>
void vtk_Relator::load(const char* signatureA, Load loadA) {
  vtk_RelatorData& d = *dataE;
  // Cleared first because loadA may replace the object this pointer refers to.
  d.currentRelatorE = nullptr;
  try {
    vtk_guard(signatureA, [&] {
      loadA(d.loadedRelatorE);
      ebs_Object* object = d.loadedRelatorE.get();
      evc_Relator* relator = asRelator(object);
      // An object that reads well can still be of another class. Throwing inside the guard sends
      // this error out the same way as a failed read, through the clean-up below.
      if (relator == nullptr) {
        throw ert_Error("%s:\ninvalid relator module '%s'", signatureA,
                        object != nullptr ? object->pid().nameE : "NULL");
      }
      d.currentRelatorE = relator;
    });
  } catch (...) {
    // Whatever the failed read left behind is neither kept nor used.
    d.loadedRelatorE.free();
    d.currentRelatorE = nullptr;
    throw;
  }
  // The checks for the two retired classes stand after the try block, so their ert_Error passes
  // neither the guard nor the clean-up. The relator just read stays loaded and current although
  // the call throws.
  if (d.currentRelatorE->is(vfr_SOW_GROW_CLUSTER_RELATOR_ID)) {
    throw ert_Error(
        "%s:\nSince SDK version 1.5.2 RELstd_100 must be replaced by "
        "RELstd_102!\n",
        signatureA);
  }
  if (d.currentRelatorE->is(vfr_ADVANCED_SOW_GROW_RELATOR_ID)) {
    throw ert_Error(
        "%s:\nSince SDK version 1.5.2 RELstd_101 must be replaced by "
        "RELstd_102!\n",
        signatureA);
  }
}

void vtk_Relator::read(const char* fileA) {
  load(kReadFile, [&](ebs_ObjectRef& refA) { refA.read(fileA); });
}

void vtk_Relator::read(const void* bufferPtrA, uint32 bufferSizeA) {
  load(kReadBuffer, [&](ebs_ObjectRef& refA) {
    // Widening to int64 keeps a size above 2147483647 positive.
    esm_InMemStream in(bufferPtrA, static_cast<int64>(bufferSizeA),
                       esm_IO_DETECT);
    refA.read(in);
  });
}

// Makes a lent relator the current one without touching loadedRelatorE. Passing null ends the loan
// and returns to the loaded relator, or to none if nothing is loaded. The object stays the
// caller's and must live as long as it is current.
void vtk_Relator::setPlugin(ebs_Object* pluginPtrA) {
  vtk_RelatorData& d = *dataE;
  if (pluginPtrA == nullptr) {
    d.currentRelatorE = asRelator(d.loadedRelatorE.get());
    return;
  }
  evc_Relator* relator = asRelator(pluginPtrA);
  // Refused before currentRelatorE changes, so the relator in use before the call stays in use.
  if (relator == nullptr) {
    throw vtk_Error("Error in %s:\nObject '%s' is not a valid plugin for this "
                    "module.\n",
                    kSetPlugin, pluginPtrA->pid().nameE);
  }
  d.currentRelatorE = relator;
}

void vtk_Relator::consistencyCheck(bool onA) { dataE->consistencyCheckE = onA; }

evc_Relator* vtk_Relator::internalRelatorPtr() const {
  return dataE->currentRelatorE;
}

int32 vtk_Relator::templateId() const {
  const evc_Relator* relator = dataE->currentRelatorE;
  // Without a relator this answers -1, whereas isConsistent and the clustering calls throw.
  if (relator == nullptr) return -1;
  return vtk_guard(kTemplateId, [&] { return relator->cueFormatId(); });
}

float vtk_Relator::compare(const void* templatePtr1A,
                           const void* templatePtr2A) const {
  const vtk_RelatorData& d = *dataE;
  // The templates are checked outside the guard, so these messages reach the caller as worded
  // here, and each names the template at fault.
  if (d.consistencyCheckE) {
    if (!evc_consistent(templatePtr1A)) {
      throw vtk_Error("%s:\ntemplate 1 is corrupt", kCompare);
    }
    if (!evc_consistent(templatePtr2A)) {
      throw vtk_Error("%s:\ntemplate 2 is corrupt", kCompare);
    }
  }
  return vtk_guard(kCompare, [&] {
    return vtk_relator::similarity(d.currentRelatorE, templatePtr1A,
                                   templatePtr2A);
  });
}

// Keeps only the caller's pointer array, not the templates. The array and the templates it points
// to must stay valid and unchanged in place until another gallery is assigned or this relator is
// assigned to.
void vtk_Relator::assignGallery(const void* const* templatePtrArrA,
                                uint32 numberOfTemplatesA) {
  vtk_RelatorData& d = *dataE;
  // The gallery is checked here and not again in compareToGallery, which checks only the probe.
  // Switching the check on later therefore does not cover a gallery already assigned. A failed
  // check leaves the former gallery in place.
  if (d.consistencyCheckE &&
      vtk_relator::firstCorrupt(templatePtrArrA, numberOfTemplatesA) >= 0) {
    throw vtk_Error("%s:\nConsistency check failed.", kAssignGallery);
  }
  d.galleryE = templatePtrArrA;
  d.gallerySizeE = numberOfTemplatesA;
}

uint32 vtk_Relator::compareToGallery(const void* probeA, float* simArrA,
                                     uint32 firstA, uint32 countA) const {
  const vtk_RelatorData& d = *dataE;
  // A null array counts as an empty gallery, whatever size was given with it.
  const uint32 size = d.galleryE != nullptr ? d.gallerySizeE : 0;
  // Clamping the start first keeps the unsigned size - start from wrapping. With 10 templates,
  // first 8 and count 5 give start 8 and n = 2; first 12 gives start 10 and n = 0.
  const uint32 start = std::min(firstA, size);
  const uint32 n = std::min(size - start, countA);
  if (d.consistencyCheckE && !evc_consistent(probeA)) {
    throw vtk_Error("%s:\nprobe template is corrupt", kCompareToGallery);
  }
  vtk_guard(kCompareToGallery, [&] {
    for (uint32 i = 0; i < n; ++i) {
      // Scores are stored from index 0, not from firstA: simArrA[0] belongs to gallery entry
      // start. The caller's array needs room for n values, and scores written before an exception
      // stay there.
      simArrA[i] = vtk_relator::similarity(d.currentRelatorE, probeA,
                                           d.galleryE[start + i]);
    }
  });
  return n;
}

// Shared entry check of the clustering calls. Corrupt templates are reported first, then a missing
// relator, then one without a clusterer. The reference returned is to the current relator, so it
// holds only until that relator is replaced.
const evc_Relator& vtk_Relator::clusteringRelator(
    const char* signatureA, const void* const* templatesA, uint32 nA) const {
  const vtk_RelatorData& d = *dataE;
  if (d.consistencyCheckE && vtk_relator::firstCorrupt(templatesA, nA) >= 0) {
    throw vtk_Error("%s:\nConsistency check failed.", signatureA);
  }
  if (d.currentRelatorE == nullptr) throw vtk_Error(kRelatorMissing, signatureA);
  if (d.currentRelatorE->clustererPtr() == nullptr) {
    throw vtk_Error(kNotSupported, signatureA);
  }
  return *d.currentRelatorE;
}

uint32 vtk_Relator::createClusters(const void* const* templatePtrArrA,
                                   int32* idArrA, uint32 numberOfTemplatesA,
                                   float thresholdA, int32 maxClusterSizeA,
                                   vtk_SimFuncPtr simFuncPtrA,
                                   void* contextPtrA) const {
  const evc_Relator& relator =
      clusteringRelator(kCreateClusters, templatePtrArrA, numberOfTemplatesA);
  // Only the clustering itself runs under the guard with the relator message; the entry checks
  // above have already thrown their own texts.
  return vtk_guard(kCreateClusters, kRelatorError, [&] {
    return static_cast<uint32>(
        vtk_relator::createClusters(relator, templatePtrArrA, idArrA, numberOfTemplatesA,
                                    thresholdA, maxClusterSizeA, simFuncPtrA, contextPtrA));
  });
}

uint32 vtk_Relator::assignClusters(const void* const* templatePtrArrA,
                                   int32* idArrA, uint32 numberOfTemplatesA,
                                   float thresholdA, vtk_SimFuncPtr simFuncPtrA,
                                   void* contextPtrA) const {
  const evc_Relator& relator =
      clusteringRelator(kAssignClusters, templatePtrArrA, numberOfTemplatesA);
  return vtk_guard(kAssignClusters, kRelatorError, [&] {
    return static_cast<uint32>(vtk_relator::assignClusters(
        relator, templatePtrArrA, idArrA, numberOfTemplatesA, thresholdA, simFuncPtrA,
        contextPtrA));
  });
}

// Form for long ids: they are narrowed, handed to the int32 form and widened again. The ids are
// read as well as written, so the caller must fill the array before the call. A range error names
// this signature, while later errors name the int32 one.
uint32 vtk_Relator::createClusters(const void* const* templatePtrArrA,
                                   long* idArrA, uint32 numberOfTemplatesA,
                                   float thresholdA, int32 maxClusterSizeA,
                                   vtk_SimFuncPtr simFuncPtrA,
                                   void* contextPtrA) const {
  std::vector<int32> ids =
      narrowIds(kCreateClustersLong, idArrA, numberOfTemplatesA);
  // ids.data() is an int32 pointer, which selects the other overload; passing idArrA here would
  // call this function again.
  const uint32 result =
      createClusters(templatePtrArrA, ids.data(), numberOfTemplatesA,
                     thresholdA, maxClusterSizeA, simFuncPtrA, contextPtrA);
  // Reached only on success, so an exception leaves the caller's ids as they were.
  widenIds(ids, idArrA);
  return result;
}

// Same route as the long form of createClusters: all ids are range-checked before any clustering
// starts, and results are written back only if it succeeds.
uint32 vtk_Relator::assignClusters(const void* const* templatePtrArrA,
                                   long* idArrA, uint32 numberOfTemplatesA,
                                   float thresholdA, vtk_SimFuncPtr simFuncPtrA,
                                   void* contextPtrA) const {
  std::vector<int32> ids =
      narrowIds(kAssignClustersLong, idArrA, numberOfTemplatesA);
  const uint32 result =
      assignClusters(templatePtrArrA, ids.data(), numberOfTemplatesA,
                     thresholdA, simFuncPtrA, contextPtrA);
  widenIds(ids, idArrA);
  return result;
}

uint32 vtk_Relator::createClusterSubSet(const void* const* templatePtrArrA,
                                        uint32 numberOfTemplatesA,
                                        uint32 maxSubSetSizeA,
                                        uint32* indexArrA) const {
  const evc_Relator& relator =
      clusteringRelator(kSubSet, templatePtrArrA, numberOfTemplatesA);
  return vtk_guard(kSubSet, kRelatorError, [&] {
    // The choice is collected in a local array first, so indexArrA stays untouched if the
    // selection throws. The caller's array needs room for the count returned.
    ebs_IntArr chosen;
    const uint32 count = vtk_relator::clusterSubSet(relator, templatePtrArrA,
                                                    numberOfTemplatesA, maxSubSetSizeA, chosen);
    for (uint32 i = 0; i < count; ++i) {
      indexArrA[i] = static_cast<uint32>(chosen[static_cast<int32>(i)]);
    }
    return count;
  });
}

float vtk_Relator::compareClusters(const void* const* templatePtrArr1A,
                                   uint32 numberOfTemplates1A,
                                   const void* const* templatePtrArr2A,
                                   uint32 numberOfTemplates2A) const {
  const vtk_RelatorData& d = *dataE;
  if (d.consistencyCheckE) {
    // Each cluster is checked by itself so that the message can say which one failed.
    if (vtk_relator::firstCorrupt(templatePtrArr1A, numberOfTemplates1A) >= 0) {
      throw vtk_Error("%s:\nConsistency check for cluster 1 failed.",
                      kCompareClusters);
    }
    if (vtk_relator::firstCorrupt(templatePtrArr2A, numberOfTemplates2A) >= 0) {
      throw vtk_Error("%s:\nConsistency check for cluster 2 failed.",
                      kCompareClusters);
    }
  }
  const evc_ClusterRelator& clusterRelator = clusterRelatorOf(d, kCompareClusters);
  ebs_ObjectArr cues1, cues2;
  vtk_relator::extCues(templatePtrArr1A, numberOfTemplates1A, cues1);
  vtk_relator::extCues(templatePtrArr2A, numberOfTemplates2A, cues2);
  evc_ExtRelator ext;
  // Comparison always uses the current relator here; unlike the clustering calls, this method
  // takes no similarity function from the caller.
  vtk_relator::extRelator(d.currentRelatorE, nullptr, nullptr, ext);
  // No guard surrounds this call, so an exception from the cluster relator reaches the caller
  // unchanged.
  return clusterRelator.compareClusters(ext, cues1, cues2);
}

float vtk_Relator::compareToCluster(const void* probeTemplateBufA,
                                    const void* const* templatePtrArrA,
                                    uint32 numberOfTemplatesA) const {
  const vtk_RelatorData& d = *dataE;
  if (d.consistencyCheckE) {
    if (!evc_consistent(probeTemplateBufA)) {
      throw vtk_Error("%s:\nConsistency check for probe template failed.",
                      kCompareToCluster);
    }
    if (vtk_relator::firstCorrupt(templatePtrArrA, numberOfTemplatesA) >= 0) {
      throw vtk_Error("%s:\nConsistency check for cluster failed.",
                      kCompareToCluster);
    }
  }
  // Fetched after the template checks, so a corrupt template is reported before a missing or
  // unsuitable relator.
  const evc_ClusterRelator& clusterRelator = clusterRelatorOf(d, kCompareToCluster);
  ebs_ObjectArr cues;
  vtk_relator::extCues(templatePtrArrA, numberOfTemplatesA, cues);
  // The probe is a single cue of its own, while the cluster's templates go into an array.
  evc_ExtCue probe;
  vtk_relator::pointAt(probe, probeTemplateBufA);
  evc_ExtRelator ext;
  vtk_relator::extRelator(d.currentRelatorE, nullptr, nullptr, ext);
  return clusterRelator.compareToCluster(ext, probe, cues);
}

bool vtk_Relator::isConsistent(const void* templatePtrA, char* messageBufA,
                               int messageBufSizeA) const {
  const evc_Relator* relator = dataE->currentRelatorE;
  if (relator == nullptr) throw vtk_Error(kRelatorMissing, kIsConsistent);
  // Without a buffer no report is requested; only the verdict is returned.
  if (messageBufA == nullptr) return relator->isConsistent(templatePtrA, nullptr);
  ebs_String report;
  const bool consistent = relator->isConsistent(templatePtrA, &report);
  // A size of 0 or less copies nothing but still gives the verdict. The test also keeps a negative
  // size from turning into a huge size_t in the cast below.
  if (messageBufSizeA > 0) {
    // The report's text pointer can be null, which strncpy does not accept, so an empty text takes
    // its place.
    const char* text = report.cStr() != nullptr ? report.cStr() : "";
    std::strncpy(messageBufA, text, static_cast<size_t>(messageBufSizeA));
  }
  return consistent;
}
