/*
 * Puts a kernel searcher behind a handle that reports failures under the toolkit's own signatures.
 * A read loads an object into a fresh reference and keeps it only if it is a searcher. The
 * operations that need a searcher fetch it first, check their arguments, and then run the kernel
 * inside vtk_guard. The searcher and the gallery it points into are held separately, so assign has
 * to replace them in a fixed order. The usual sequence is read, assign, search.
 */
#include "Kernel/common/src/Toolkit/SearchEngine.h"

#include <algorithm>
#include <memory>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Toolkit/Guard.h"
#include "Kernel/common/src/Toolkit/ModelInputs.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/RelatorInputs.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "Kernel/common/src/VisualCue/Searcher.h"

namespace {

// These texts open the error messages and the tests compare them letter for letter. They are not
// copies of the C++ declarations: the one for assign has no sizeA.
const char kSeReadFile[] = "void vtk_SearchEngine::read( const char* fileA )";
const char kSeReadBuffer[] =
    "void vtk_SearchEngine::read( void* bufferPtrA, uint32 bufferSizeA )";
const char kSeAssign[] =
    "void vtk_SearchEngine::assign( const void** templatePtrArrA , const "
    "vtk_Relator& relatorA )";
const char kSeClusterStep[] =
    "bool vtk_SearchEngine::clusterStep( float* completedPtrA )";
const char kSeSaveClusterData[] =
    "void vtk_SearchEngine::saveClusterData( const char* fileA ) const";
const char kSeLoadClusterData[] =
    "void vtk_SearchEngine::loadClusterData( const char* fileA )";
const char kSeSearch[] =
    "int vtk_SearchEngine::search( const void* probeTemplateA, int sizeA, "
    "int* idxArrA, float* simArrA ) const";

const char kSeInconsistent[] = "%s:\nTemplate-consistency check failed.";
const char kSeNegativeSize[] = "%s:\nsizeA (%i) < 0";

// Null stands for both an empty reference and an object of another class, so callers need a single
// test. The pointer is borrowed from the reference that holds the object.
evc_Searcher* seAsSearcher(ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(evc_SEARCHER_ID)
             ? dynamic_cast<evc_Searcher*>(objectA)
             : nullptr;
}

}  // namespace

vtk_SearchEngine::vtk_SearchEngine()
    : searcherE(new ebs_ObjectRef()), galleryE(new ebs_ObjectArr()) {}

vtk_SearchEngine::vtk_SearchEngine(const vtk_SearchEngine& engineA)
    : vtk_SearchEngine() {
  // The delegated constructor has finished by now, so searcherE can be dereferenced, and the
  // destructor frees both members if the assignment throws.
  operator=(engineA);
}

vtk_SearchEngine::~vtk_SearchEngine() {
  // The searcher points into the gallery: it goes first.
  delete searcherE;
  delete galleryE;
}

vtk_SearchEngine& vtk_SearchEngine::operator=(
    const vtk_SearchEngine& engineA) {
  // galleryE is left alone: the copied searcher has no gallery until its own assign.
  if (this != &engineA) *searcherE = *engineA.searcherE;
  return *this;
}

evc_Searcher& vtk_SearchEngine::searcher(const char* signatureA) const {
  evc_Searcher* held = seAsSearcher(searcherE->get());
  if (held == nullptr) {
    throw vtk_Error(
        "%s:\nSearch-Engine module not loaded. Load a module with function "
        "'read'.\n",
        signatureA);
  }
  return *held;
}

template <class Read>
void vtk_SearchEngine::load(const char* signatureA, const char* fileA,
                            Read readA) {
  ebs_ObjectRef fresh;
  vtk_guard(signatureA, [&] { readA(fresh); });
  // What is no searcher is never kept: the engine stays as it was.
  if (seAsSearcher(fresh.get()) == nullptr) {
    const char* name = vtk_model::className(fresh);
    if (fileA != nullptr) {
      throw vtk_Error("%s:\nInvalid search engine (%s) in file (%s)\n",
                      signatureA, name, fileA);
    }
    throw vtk_Error("%s:\nInvalid search engine (%s) loaded\n", signatureA,
                    name);
  }
  // The former searcher moves into fresh and goes when this function returns. galleryE stays until
  // the next assign or the destructor.
  searcherE->swap(fresh);
}

void vtk_SearchEngine::read(const char* fileA) {
  load(kSeReadFile, vtk_model::shown(fileA),
       [&](ebs_ObjectRef& refA) { refA.read(fileA); });
}

void vtk_SearchEngine::read(const void* bufferPtrA, unsigned int bufferSizeA) {
  load(kSeReadBuffer, nullptr, [&](ebs_ObjectRef& refA) {
    // Building the stream inside the callback puts it under load's guard, so its errors carry the
    // signature too.
    esm_InMemStream in(bufferPtrA, static_cast<int64>(bufferSizeA),
                       esm_IO_DETECT);
    refA.read(in);
  });
}

void vtk_SearchEngine::assign(const void* const* templatePtrArrA, int sizeA,
                              const vtk_Relator& relatorA) {
  evc_Searcher& held = searcher(kSeAssign);
  const evc_Relator* relator = relatorA.internalRelatorPtr();
  if (relator == nullptr) {
    throw vtk_Error(
        "%s:\nRelator module not loaded. Load a module with function "
        "'vtk_Relator::read'\n",
        kSeAssign);
  }
  if (sizeA < 0) throw vtk_Error(kSeNegativeSize, kSeAssign, sizeA);
  // The sign is checked first because -1 would turn into 4294967295 here.
  const uint32 n = static_cast<uint32>(sizeA);
  // With n of 0 a null array is accepted. Otherwise null is ruled out before firstCorrupt reads
  // the array; a result of 0 or more means a bad template.
  if (n > 0 && (templatePtrArrA == nullptr ||
                vtk_relator::firstCorrupt(templatePtrArrA, n) >= 0)) {
    throw vtk_Error(kSeInconsistent, kSeAssign);
  }
  vtk_guard(kSeAssign, [&] {
    // The new gallery replaces the old one only once the searcher has taken
    // it, so a refusal leaves the searcher with a gallery that still lives.
    std::unique_ptr<ebs_ObjectArr> gallery(new ebs_ObjectArr());
    vtk_relator::extCues(templatePtrArrA, n, *gallery);
    evc_ExtRelator ext;
    vtk_relator::extRelator(relator, nullptr, nullptr, ext);
    held.assign(*gallery, ext);
    delete galleryE;
    // release keeps the unique_ptr from freeing the gallery that the searcher now uses.
    galleryE = gallery.release();
  });
}

bool vtk_SearchEngine::clusterStep(float* completedPtrA) {
  evc_Searcher& held = searcher(kSeClusterStep);
  return vtk_guard(kSeClusterStep,
                   [&] { return held.clusterStep(completedPtrA) != 0; });
}

void vtk_SearchEngine::saveClusterData(const char* fileA) const {
  const evc_Searcher& held = searcher(kSeSaveClusterData);
  vtk_guard(kSeSaveClusterData,
            [&] { held.saveClusterData(fileA, esm_IO_BINARY); });
}

void vtk_SearchEngine::loadClusterData(const char* fileA) {
  evc_Searcher& held = searcher(kSeLoadClusterData);
  vtk_guard(kSeLoadClusterData, [&] { held.loadClusterData(fileA); });
}

int vtk_SearchEngine::search(const void* probeTemplateA, int sizeA,
                             int* idxArrA, float* simArrA) const {
  const evc_Searcher& held = searcher(kSeSearch);
  if (sizeA < 0) throw vtk_Error(kSeNegativeSize, kSeSearch, sizeA);
  // Checked before the fills, so a refused probe leaves the caller's arrays untouched.
  if (!evc_consistent(probeTemplateA)) {
    throw vtk_Error(kSeInconsistent, kSeSearch);
  }
  // Filled before the kernel runs, so a kernel failure leaves -1 and 0 rather than old values.
  // With sizeA 0 nothing is written and null arrays pass.
  std::fill(idxArrA, idxArrA + sizeA, -1);
  std::fill(simArrA, simArrA + sizeA, 0.0f);
  return vtk_guard(kSeSearch, [&] {
    evc_ExtCue probe;
    vtk_relator::pointAt(probe, probeTemplateA);
    ebs_IntArr indices;
    ebs_FloatArr sims;
    const int32 found = held.search(probe, sizeA, indices, sims);
    // Never more than the caller's arrays or the kernel's hold.
    const int32 n = std::max<int32>(
        0, std::min({found, sizeA, indices.size(), sims.size()}));
    // With 3 found for 5 entries, n is 3 and entries 3 and 4 keep -1 and 0. A negative count from
    // the kernel becomes 0.
    for (int32 i = 0; i < n; ++i) {
      idxArrA[i] = indices[i];
      simArrA[i] = sims[i];
    }
    return static_cast<int>(n);
  });
}
