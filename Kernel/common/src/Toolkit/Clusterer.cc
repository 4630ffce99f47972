/*
 * Implements a handle that owns one reference, refE, to a kernel object read from a file or a
 * memory block. Reading goes through load, which checks the object after it arrives. Settings
 * calls go through forward, which fetches the clusterer with loaded and runs the kernel call under
 * vtk_guard. The three cluster operations share cluster, which checks its arguments and the
 * records' templates and then lets vtk_cluster::run carry ids in and results out. A handle must
 * therefore be read before its settings or cluster operations are used.
 */
#include "Kernel/common/src/Toolkit/Clusterer.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Toolkit/ClusterRecords.h"
#include "Kernel/common/src/Toolkit/Guard.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Processor.h"
#include "Kernel/common/src/Toolkit/Relator.h"

namespace vtk_clusterer_signatures {

// These texts open the error messages, so they are part of what a caller sees. Adjacent literals
// join into one string.
const char kAssign[] =
    "vtk_Clusterer& vtk_Clusterer::operator=( const vtk_Clusterer& "
    "clustererA )";
const char kGetThreads[] = "int vtk_Clusterer::getThreads() const";
const char kGetMemoryLimit[] =
    "vtk_int64 vtk_Clusterer::getMemoryLimit() const";
const char kGetMemoryUsed[] = "vtk_int64 vtk_Clusterer::getMemoryUsed() const";
const char kGetMinEfficiency[] =
    "float vtk_Clusterer::getMinEfficiency() const";
const char kGetEfficiency[] = "float vtk_Clusterer::getEfficiency() const";
const char kSupportsProcessor[] =
    "bool vtk_Clusterer::supportsProcessor() const";
const char kSetThreads[] = "void vtk_Clusterer::setThreads( int threadsA )";
const char kSetMemoryLimit[] =
    "void vtk_Clusterer::setMemoryLimit( vtk_int64 bytesA )";
const char kSetMinEfficiency[] =
    "void vtk_Clusterer::setMinEfficiency( float efficiencyA )";
// setProcessorPlug uses this text too, so its errors name setProcessor even when the plug is
// passed directly.
const char kSetProcessor[] =
    "void vtk_Clusterer::setProcessor( ebs_Object* plugA )";
const char kReadFile[] = "void vtk_Clusterer::read( const char* fileA )";
const char kReadBuffer[] =
    "void vtk_Clusterer::read( const void* bufferPtrA, unsigned int "
    "bufferSizeA )";
const char kCreateClusters[] =
    "int vtk_Clusterer::createClusters( const vtk_Relator& relatorA, float "
    "thresholdA, int sizeA, vtk_ClusterInfo* infoArrA ) const";
const char kAssignClusters[] =
    "int vtk_Clusterer::assignClusters( const vtk_Relator& relatorA, float "
    "thresholdA, int sizeA, vtk_ClusterInfo* infoArrA ) const";
const char kMergeClusters[] =
    "int vtk_Clusterer::mergeClusters( const vtk_Relator& relatorA, float "
    "thresholdA, int sizeA, vtk_ClusterInfo* infoArrA ) const";
const char kCheckRecord[] = "void vtk_ClusterInfo::checkConsistency() const";
const char kCheckRecords[] =
    "void vtk_Clusterer::checkConsistency( int sizeA, const vtk_ClusterInfo* "
    "infoArrA ) const";

// The loaded clusterer, after the checks every clusterer operation shares.
evc_Clusterer& loaded(const ebs_ObjectRef& refA, const char* signatureA) {
  if (refA.empty()) {
    throw vtk_Error("%s:\nclusterer was not loaded\n", signatureA);
  }
  // The class is tested on each call because load leaves an object of the wrong class in the
  // reference.
  evc_Clusterer* clusterer = vtk_cluster::clustererIn(refA);
  if (clusterer == nullptr) {
    throw vtk_Error("%s:\ninvalid clusterer (%s)\n", signatureA,
                    refA.get()->pid().nameE);
  }
  return *clusterer;
}

// fnA on the loaded clusterer; kernel errors behind the signature.
template <class F>
auto forward(const ebs_ObjectRef& refA, const char* signatureA, F fnA)
    -> decltype(fnA(std::declval<evc_Clusterer&>())) {
  // Fetched outside the guard: the errors from loaded already begin with the signature.
  evc_Clusterer& clusterer = loaded(refA, signatureA);
  return vtk_guard(signatureA, vtk_kSigColonLineNl,
                   [&] { return fnA(clusterer); });
}

}  // namespace vtk_clusterer_signatures

namespace csig = vtk_clusterer_signatures;

// ---- vtk_ClusterInfo

vtk_ClusterInfo::vtk_ClusterInfo()
    : templatePtr(nullptr),
      inClusterId(0),
      inRepelId(0),
      inAttractId(0),
      outClusterId(0),
      outConfidence(0.0f) {}

// Starts from the zeroed record and then assigns. Inside a constructor the virtual operator=
// resolves to this class's version, even while a derived object is being built.
vtk_ClusterInfo::vtk_ClusterInfo(const vtk_ClusterInfo& infoA)
    : vtk_ClusterInfo() {
  operator=(infoA);
}

vtk_ClusterInfo& vtk_ClusterInfo::operator=(const vtk_ClusterInfo& infoA) {
  if (this == &infoA) return *this;
  // Copies the pointer, not the template words, so both records then refer to the same caller
  // memory.
  templatePtr = infoA.templatePtr;
  inClusterId = infoA.inClusterId;
  inRepelId = infoA.inRepelId;
  inAttractId = infoA.inAttractId;
  outClusterId = infoA.outClusterId;
  outConfidence = infoA.outConfidence;
  return *this;
}

void vtk_ClusterInfo::checkConsistency() const {
  switch (vtk_cluster::fault(templatePtr)) {
    case vtk_cluster::kNullTemplate:
      throw ert_Error("%s:\ntemplate pointer is NULL\n", csig::kCheckRecord);
    case vtk_cluster::kCorruptTemplate:
      throw ert_Error("%s:\ntemplate is inconsistent\n", csig::kCheckRecord);
    case vtk_cluster::kSound:
      break;
  }
}

// ---- vtk_Clusterer

vtk_Clusterer::vtk_Clusterer() : refE(nullptr) {
  // refE is still null here, so an exception from vtk_init leaves nothing allocated.
  vtk_init();
  refE = new ebs_ObjectRef();
}

// Delegating first matters: once the default constructor has finished, an exception from the
// assignment runs the destructor, which frees refE.
vtk_Clusterer::vtk_Clusterer(const vtk_Clusterer& clustererA)
    : vtk_Clusterer() {
  operator=(clustererA);
}

vtk_Clusterer::~vtk_Clusterer() { delete refE; }

vtk_Clusterer& vtk_Clusterer::operator=(const vtk_Clusterer& clustererA) {
  if (this == &clustererA) return *this;
  // The copy is made aside and swapped in only when complete, so a failed clone leaves this
  // handle's clusterer in place. The former object goes with the local reference at the end of the
  // method.
  ebs_ObjectRef clone =
      vtk_guard(csig::kAssign, [&] { return ebs_ObjectRef(*clustererA.refE); });
  refE->swap(clone);
  return *this;
}

// Runs loadA on the held reference, then checks in turn that an object arrived, that it is a
// clusterer and that it has the cue-info interface. fileA serves only the messages; null selects
// the wording for a memory block.
template <class Load>
void vtk_Clusterer::load(const char* signatureA, const char* fileA,
                         Load loadA) {
  try {
    vtk_guard(signatureA, [&] { loadA(*refE); });
  } catch (...) {
    // Drops whatever a failed read left behind, so that later calls report a clusterer that was
    // not loaded. A clusterer held before the read is not brought back.
    refE->free();
    throw;
  }
  if (refE->empty()) {
    if (fileA != nullptr) {
      throw vtk_Error("%s:\nInvalid object in file '%s'\n", signatureA, fileA);
    }
    throw vtk_Error("%s:\nInvalid object\n", signatureA);
  }
  // Taken before the class test because the refusal messages below name the object's class,
  // whatever it is.
  const char* name = refE->get()->pid().nameE;
  const evc_Clusterer* clusterer = vtk_cluster::clustererIn(*refE);
  if (clusterer == nullptr) {
    if (fileA != nullptr) {
      throw vtk_Error("%s:\nInvalid object (%s) in file '%s'\n", signatureA,
                      name, fileA);
    }
    throw vtk_Error("%s:\nInvalid object (%s)\n", signatureA, name);
  }
  if (!clusterer->supportsCueInfoInterface()) {
    if (fileA != nullptr) {
      throw vtk_Error(
          "%s:\nClusterer %s in file %s does not support this interface.\n"
          "You might have selected the wrong module file.\n",
          signatureA, name, fileA);
    }
    throw vtk_Error(
        "%s:\nClusterer %s does not support this interface.\nYou might have "
        "selected the wrong module.\n",
        signatureA, name);
  }
}

void vtk_Clusterer::read(const char* fileA) {
  load(csig::kReadFile, fileA, [&](ebs_ObjectRef& refA) { refA.read(fileA); });
}

void vtk_Clusterer::read(const void* bufferPtrA, unsigned int bufferSizeA) {
  // The null file name selects the messages without a file. The stream is local to the callback,
  // so it lasts no longer than the read.
  load(csig::kReadBuffer, nullptr, [&](ebs_ObjectRef& refA) {
    esm_InMemStream in(bufferPtrA, static_cast<int64>(bufferSizeA),
                       esm_IO_DETECT);
    refA.read(in);
  });
}

// The kernel object is reached as non-const even from a const method: refE is a pointer, so the
// handle's constness does not extend to what it refers to.
int vtk_Clusterer::getThreads() const {
  return csig::forward(*refE, csig::kGetThreads,
                       [](evc_Clusterer& c) { return c.getThreads(); });
}

// The value goes straight to the held clusterer and is not kept in the handle, so nothing here
// reapplies it after a later read.
void vtk_Clusterer::setThreads(int threadsA) {
  csig::forward(*refE, csig::kSetThreads,
                [&](evc_Clusterer& c) { c.setThreads(threadsA); });
}

vtk_int64 vtk_Clusterer::getMemoryLimit() const {
  return csig::forward(*refE, csig::kGetMemoryLimit,
                       [](evc_Clusterer& c) { return c.getMemoryLimit(); });
}

void vtk_Clusterer::setMemoryLimit(vtk_int64 bytesA) {
  csig::forward(*refE, csig::kSetMemoryLimit,
                [&](evc_Clusterer& c) { c.setMemoryLimit(bytesA); });
}

vtk_int64 vtk_Clusterer::getMemoryUsed() const {
  return csig::forward(*refE, csig::kGetMemoryUsed,
                       [](evc_Clusterer& c) { return c.getMemoryUsed(); });
}

float vtk_Clusterer::getMinEfficiency() const {
  return csig::forward(*refE, csig::kGetMinEfficiency,
                       [](evc_Clusterer& c) { return c.getMinEfficiency(); });
}

void vtk_Clusterer::setMinEfficiency(float efficiencyA) {
  csig::forward(*refE, csig::kSetMinEfficiency,
                [&](evc_Clusterer& c) { c.setMinEfficiency(efficiencyA); });
}

float vtk_Clusterer::getEfficiency() const {
  return csig::forward(*refE, csig::kGetEfficiency,
                       [](evc_Clusterer& c) { return c.getEfficiency(); });
}

bool vtk_Clusterer::supportsProcessor() const {
  return csig::forward(*refE, csig::kSupportsProcessor,
                       [](evc_Clusterer& c) { return c.supportsProcessor(); });
}

void vtk_Clusterer::setProcessorPlug(ebs_Object* plugA) {
  // Comes first, so even removing a processor with null fails on a handle that holds no clusterer.
  evc_Clusterer& clusterer = csig::loaded(*refE, csig::kSetProcessor);
  ebs_Processor* processor = nullptr;
  // Null skips the class test and is passed on as it is; an object of another class is refused
  // before the clusterer is touched.
  if (plugA != nullptr) {
    processor = plugA->is(ebs_PROCESSOR_ID)
                    ? dynamic_cast<ebs_Processor*>(plugA)
                    : nullptr;
    if (processor == nullptr) {
      throw vtk_Error("%s:\ninvalid processor (%s)\n", csig::kSetProcessor,
                      plugA->pid().nameE);
    }
  }
  vtk_guard(csig::kSetProcessor, vtk_kSigColonLineNl,
            [&] { clusterer.setProcessor(processor); });
}

void vtk_Clusterer::setProcessor(vtk_Processor* processorA) {
  // A handle whose plug() gives null has the same effect as a null handle: the current processor
  // is removed.
  setProcessorPlug(processorA != nullptr ? processorA->plug() : nullptr);
}

void vtk_Clusterer::checkConsistency(int sizeA,
                                     const vtk_ClusterInfo* infoArrA) const {
  // A null array is accepted when there is nothing to read. With a negative size the loop below
  // does not run either, so cluster refuses that case itself.
  if (sizeA > 0 && infoArrA == nullptr) {
    throw vtk_Error("%s:\ninfoArrA == NULL\n", csig::kCheckRecords);
  }
  // The first bad record ends the check: if record 2 of four is inconsistent, records 0 and 1 have
  // passed and record 3 is not looked at.
  for (int i = 0; i < sizeA; ++i) infoArrA[i].checkConsistency();
}

// Shared body of the three operations. The checks run from cheap to costly: clusterer, relator,
// count, array, then each template. The kernel starts after they have passed, so a refused call
// leaves the records as they were.
int vtk_Clusterer::cluster(int operationA, const char* signatureA,
                           const vtk_Relator& relatorA, float thresholdA,
                           int sizeA, vtk_ClusterInfo* infoArrA) const {
  const evc_Clusterer& clusterer = csig::loaded(*refE, signatureA);
  const evc_Relator* relator = relatorA.internalRelatorPtr();
  if (relator == nullptr) {
    throw vtk_Error("%s:\nrelator was not loaded\n", signatureA);
  }
  // The kernel's arrays are sized with the count: a negative one is
  // refused before any record is read.
  if (sizeA < 0) throw vtk_Error("%s:\nsizeA (%i) < 0\n", signatureA, sizeA);
  if (sizeA > 0 && infoArrA == nullptr) {
    throw vtk_Error("%s:\ninfoArrA == NULL\n", signatureA);
  }
  // Kept outside the guard so that a record's ert_Error reaches the caller unchanged, under the
  // record check's own signature.
  checkConsistency(sizeA, infoArrA);
  return vtk_guard(signatureA, vtk_kSigColonLineNl, [&] {
    // operationA travels as an int because Clusterer.h does not declare the enum; the three
    // callers pass enumerators, so the cast restores the same value. The callbacks index infoArrA
    // directly, which relies on the size and null checks above.
    return vtk_cluster::run(
        clusterer, static_cast<vtk_cluster::Operation>(operationA), *relator,
        thresholdA, sizeA, [&](int32 iA) { return infoArrA[iA].templatePtr; },
        [&](int32 iA, evc_CueInfo& infoA) {
          // The input ids are copied for each operation alike; which of them count is left to the
          // kernel.
          infoA.inClusterIdE = infoArrA[iA].inClusterId;
          infoA.inRepelIdE = infoArrA[iA].inRepelId;
          infoA.inAttractIdE = infoArrA[iA].inAttractId;
        },
        [&](int32 iA, const evc_CueInfo& infoA) {
          // Reached after the kernel has returned, so if it throws, the records keep their earlier
          // out fields.
          infoArrA[iA].outClusterId = infoA.outClusterIdE;
          infoArrA[iA].outConfidence = infoA.outConfidenceE;
        });
  });
}

// This and the two methods below differ only in the operation passed and in the signature that
// opens their errors.
int vtk_Clusterer::createClusters(const vtk_Relator& relatorA, float thresholdA,
                                  int sizeA, vtk_ClusterInfo* infoArrA) const {
  return cluster(vtk_cluster::kCreate, csig::kCreateClusters, relatorA,
                 thresholdA, sizeA, infoArrA);
}

int vtk_Clusterer::assignClusters(const vtk_Relator& relatorA, float thresholdA,
                                  int sizeA, vtk_ClusterInfo* infoArrA) const {
  return cluster(vtk_cluster::kAssign, csig::kAssignClusters, relatorA,
                 thresholdA, sizeA, infoArrA);
}

int vtk_Clusterer::mergeClusters(const vtk_Relator& relatorA, float thresholdA,
                                 int sizeA, vtk_ClusterInfo* infoArrA) const {
  return cluster(vtk_cluster::kMerge, csig::kMergeClusters, relatorA,
                 thresholdA, sizeA, infoArrA);
}
