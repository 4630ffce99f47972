/*
 * Wraps a kernel model manager, held in a kernel reference, behind the toolkit's public
 * operations. Every operation except the reads first resolves that reference through manager(),
 * which refuses an empty one or one of another class. It then looks at the model handles it was
 * given and runs the kernel call under a guard that puts the public signature in front of kernel
 * errors. The accept and reject forms create a missing target model on the way, while compare and
 * shrink answer at once for an empty one. The reads work the other way round: they load the
 * reference first and judge its class afterwards.
 */
#include "Kernel/common/src/Toolkit/ModelManager.h"

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/SdkPlugins/Model.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/SdkPlugins/SdkCueRelator.h"
#include "Kernel/common/src/Toolkit/Guard.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Model.h"
#include "Kernel/common/src/Toolkit/ModelInputs.h"
#include "Kernel/common/src/Toolkit/Relator.h"

namespace {

// These signature texts open the messages thrown below, and the tests compare them letter by
// letter, so an edit here changes what callers see.
const char kMgrReadFile[] = "void vtk_ModelManager::read( const char* fileA )";
const char kMgrReadBuffer[] =
    "void vtk_ModelManager::read( const void* bufferPtrA, unsigned int "
    "bufferSizeA )";
const char kMgrSetRelator[] =
    "void vtk_ModelManager::setRelator( const vtk_Relator& relatorA )";
const char kMgrSetMaxModelSize[] =
    "void vtk_ModelManager::setMaxModelSize( int sizeA )";
const char kMgrGetMaxModelSize[] =
    "int vtk_ModelManager::getMaxModelSize() const";
const char kMgrCompare[] =
    "float vtk_ModelManager::compare( const void* templatePtrA, const "
    "vtk_Model& modelA ) const";
const char kMgrCompareModels[] =
    "float vtk_ModelManager::compare( const vtk_Model& model1A, const "
    "vtk_Model& model2A ) const";
const char kMgrAcceptKey[] =
    "bool vtk_ModelManager::accept( const char* keyA, const void* "
    "templatePtrA, vtk_Model& modelA ) const";
const char kMgrAcceptNewKey[] =
    "const char* vtk_ModelManager::accept( const void* templatePtrA, "
    "vtk_Model& modelA ) const";
const char kMgrAcceptModel[] =
    "bool vtk_ModelManager::accept( const vtk_Model& inModelA, vtk_Model& "
    "outModelA ) const";
const char kMgrReject[] =
    "bool vtk_ModelManager::reject( const void* templatePtrA, vtk_Model& "
    "modelA ) const";
const char kMgrRejectModel[] =
    "bool vtk_ModelManager::reject( const vtk_Model& inModelA, vtk_Model& "
    "outModelA ) const";
const char kMgrShrink[] =
    "bool vtk_ModelManager::shrink( int sizeA, vtk_Model& modelA ) const";

// The model a reference holds; refused with formatA (the signature and the
// class name) when it holds another class.
vcv_Model& mgrModelIn(const ebs_ObjectRef& refA, const char* signatureA,
                      const char* formatA) {
  // An empty reference gives null as well and would be refused with "NULL" as its class name.
  // Operations that have an answer for an empty model therefore test for that before they call
  // this.
  vcv_Model* model = vtk_model::asModel(refA.get());
  if (model == nullptr) {
    throw vtk_Error(formatA, signatureA, vtk_model::className(refA));
  }
  return *model;
}

// The mgrTarget model of a handle, created first when the handle is empty.
vcv_Model& mgrTarget(const vcv_ModelManager& managerA, ebs_ObjectRef& refA,
                     const char* signatureA, const char* formatA) {
  // The result is dropped on purpose: for an object that is no model it is null, and the lookup
  // below then throws with the class name.
  vtk_model::prepareTarget(managerA, refA);
  return mgrModelIn(refA, signatureA, formatA);
}

const char kMgrInvalidModel[] = "%s:\ninvalid model (%s)\n";
const char kMgrInvalidIn[] = "%s:\ninvalid inModelA (%s)\n";
const char kMgrInvalidOut[] = "%s:\ninvalid outModelA (%s)\n";

// Kernel errors after the checks every operation begins with.
template <class F>
auto mgrGuarded(const char* signatureA, F fnA) -> decltype(fnA()) {
  // The format passed here ends kernel errors with a line break. The reads call vtk_guard without
  // it, and their kernel errors have no such ending.
  return vtk_guard(signatureA, vtk_kSigColonLineNl, fnA);
}

}  // namespace

// The toolkit is initialized before the first kernel object is made. From here on refE points to a
// reference of this handle's own, possibly an empty one, so the other methods use it without a
// null test.
vtk_ModelManager::vtk_ModelManager() : refE(nullptr) {
  vtk_init();
  refE = new ebs_ObjectRef();
}

// Delegating creates refE before operator= writes through it. It also means the destructor frees
// refE should the assignment throw.
vtk_ModelManager::vtk_ModelManager(const vtk_ModelManager& managerA)
    : vtk_ModelManager() {
  operator=(managerA);
}

vtk_ModelManager::~vtk_ModelManager() { delete refE; }

vtk_ModelManager& vtk_ModelManager::operator=(
    const vtk_ModelManager& managerA) {
  // The reference is assigned, not the pointer, so each handle goes on deleting only its own. An
  // unloaded source leaves this handle unloaded.
  if (this != &managerA) *refE = *managerA.refE;
  return *this;
}

// Never loaded and loaded with another class are told apart, because the second message can name
// the class. The const operations bind the result to a const reference, since constness of the
// handle does not reach the object behind refE.
vcv_ModelManager& vtk_ModelManager::manager(const char* signatureA) const {
  if (refE->empty()) {
    throw vtk_Error("%s:\nmodel manager was not loaded\n", signatureA);
  }
  vcv_ModelManager* held = vtk_model::asManager(refE->get());
  if (held == nullptr) {
    throw vtk_Error("%s:\ninvalid model manager (%s)\n", signatureA,
                    vtk_model::className(*refE));
  }
  return *held;
}

void vtk_ModelManager::read(const char* fileA) {
  // Only the kernel read is guarded. When it throws, refE still holds the former manager; once it
  // returns, that manager is gone, and the two checks below report on the new content without
  // undoing it.
  vtk_guard(kMgrReadFile, [&] { vtk_model::read(*refE, fileA); });
  if (refE->empty()) {
    throw vtk_Error("%s:\nInvalid object in file '%s'\n", kMgrReadFile,
                    vtk_model::shown(fileA));
  }
  if (vtk_model::asManager(refE->get()) == nullptr) {
    throw vtk_Error("%s:\nInvalid object (%s) in file '%s'\n", kMgrReadFile,
                    vtk_model::className(*refE), vtk_model::shown(fileA));
  }
}

void vtk_ModelManager::read(const void* bufferPtrA, unsigned int bufferSizeA) {
  vtk_guard(kMgrReadBuffer, [&] {
    // Widening keeps a large unsigned size positive: 3000000000 stays 3000000000, where a pass
    // through int would turn it negative and make it read as an empty block.
    vtk_model::read(*refE, bufferPtrA, static_cast<int64>(bufferSizeA));
  });
  if (refE->empty()) throw vtk_Error("%s:\nInvalid object\n", kMgrReadBuffer);
  if (vtk_model::asManager(refE->get()) == nullptr) {
    throw vtk_Error("%s:\nInvalid object (%s)\n", kMgrReadBuffer,
                    vtk_model::className(*refE));
  }
}

void vtk_ModelManager::setRelator(const vtk_Relator& relatorA) {
  // The manager is checked before the relator, so with both unloaded the error is about the
  // manager.
  vcv_ModelManager& held = manager(kMgrSetRelator);
  const evc_Relator* relator = relatorA.internalRelatorPtr();
  if (relator == nullptr) {
    throw vtk_Error("%s:\nrelator was not loaded\n", kMgrSetRelator);
  }
  // The wrapper around the relator is built inside the guard, so an error from building it carries
  // the signature too. It lasts only for this call.
  mgrGuarded(kMgrSetRelator,
             [&] { held.setRelator(vcv_SdkCueRelator(*relator)); });
}

void vtk_ModelManager::setMaxModelSize(int sizeA) {
  vcv_ModelManager& held = manager(kMgrSetMaxModelSize);
  // The size is passed on unchecked; a limit on its range is the kernel's to enforce.
  mgrGuarded(kMgrSetMaxModelSize, [&] { held.setMaxModelSize(sizeA); });
}

int vtk_ModelManager::getMaxModelSize() const {
  const vcv_ModelManager& held = manager(kMgrGetMaxModelSize);
  return mgrGuarded(kMgrGetMaxModelSize,
                    [&] { return held.getMaxModelSize(); });
}

float vtk_ModelManager::compare(const void* templatePtrA,
                                const vtk_Model& modelA) const {
  const vcv_ModelManager& held = manager(kMgrCompare);
  // An empty model scores 0 before the template is looked at, so a bad template goes unreported
  // here. An unloaded manager has already thrown.
  if (modelA.refE->empty()) return 0.0f;
  const vcv_Model& model =
      mgrModelIn(*modelA.refE, kMgrCompare, kMgrInvalidModel);
  return mgrGuarded(kMgrCompare, [&] {
    return held.compare(vcv_SdkCue(templatePtrA, false), model);
  });
}

float vtk_ModelManager::compare(const vtk_Model& model1A,
                                const vtk_Model& model2A) const {
  const vcv_ModelManager& held = manager(kMgrCompareModels);
  // The models are settled strictly one after the other. An empty first model gives 0 even if the
  // second is of another class, but a first model of another class throws even if the second is
  // empty.
  if (model1A.refE->empty()) return 0.0f;
  const vcv_Model& model1 = mgrModelIn(*model1A.refE, kMgrCompareModels,
                                       "%s:\ninvalid model 1 (%s)\n");
  if (model2A.refE->empty()) return 0.0f;
  const vcv_Model& model2 = mgrModelIn(*model2A.refE, kMgrCompareModels,
                                       "%s:\ninvalid model 2 (%s)\n");
  return mgrGuarded(kMgrCompareModels,
                    [&] { return held.compare(model1, model2); });
}

bool vtk_ModelManager::accept(const char* keyA, const void* templatePtrA,
                              vtk_Model& modelA) const {
  const vcv_ModelManager& held = manager(kMgrAcceptKey);
  return mgrGuarded(kMgrAcceptKey, [&] {
    // The target is prepared before the template is wrapped or offered, so a refusal or a kernel
    // error leaves a newly created model in the handle.
    vcv_Model& model =
        mgrTarget(held, *modelA.refE, kMgrAcceptKey, kMgrInvalidModel);
    return held.accept(ebs_String(keyA), vcv_SdkCue(templatePtrA, false),
                       model);
  });
}

const char* vtk_ModelManager::accept(const void* templatePtrA,
                                     vtk_Model& modelA) const {
  const vcv_ModelManager& held = manager(kMgrAcceptNewKey);
  return mgrGuarded(kMgrAcceptNewKey, [&] {
    vcv_Model& model =
        mgrTarget(held, *modelA.refE, kMgrAcceptNewKey, kMgrInvalidModel);
    // The key belongs to the model, so the caller must not free it or use it once the entry is
    // gone.
    return vtk_model::acceptNewKey(held, templatePtrA, model);
  });
}

bool vtk_ModelManager::accept(const vtk_Model& inModelA,
                              vtk_Model& outModelA) const {
  const vcv_ModelManager& held = manager(kMgrAcceptModel);
  // The source is settled before the target is touched. With an empty source an empty outModelA
  // stays empty, and one of another class goes unnoticed.
  if (inModelA.refE->empty()) return false;
  const vcv_Model& in =
      mgrModelIn(*inModelA.refE, kMgrAcceptModel, kMgrInvalidIn);
  return mgrGuarded(kMgrAcceptModel, [&] {
    vcv_Model& out =
        mgrTarget(held, *outModelA.refE, kMgrAcceptModel, kMgrInvalidOut);
    return held.accept(in, out);
  });
}

bool vtk_ModelManager::reject(const void* templatePtrA,
                              vtk_Model& modelA) const {
  const vcv_ModelManager& held = manager(kMgrReject);
  return mgrGuarded(kMgrReject, [&] {
    // Even a rejection creates the missing model, although it then has no templates to move away
    // from.
    vcv_Model& model =
        mgrTarget(held, *modelA.refE, kMgrReject, kMgrInvalidModel);
    return held.reject(vcv_SdkCue(templatePtrA, false), model);
  });
}

bool vtk_ModelManager::reject(const vtk_Model& inModelA,
                              vtk_Model& outModelA) const {
  const vcv_ModelManager& held = manager(kMgrRejectModel);
  // As in accept, this return comes before the target could be created.
  if (inModelA.refE->empty()) return false;
  const vcv_Model& in =
      mgrModelIn(*inModelA.refE, kMgrRejectModel, kMgrInvalidIn);
  return mgrGuarded(kMgrRejectModel, [&] {
    vcv_Model& out =
        mgrTarget(held, *outModelA.refE, kMgrRejectModel, kMgrInvalidOut);
    return held.reject(in, out);
  });
}

bool vtk_ModelManager::shrink(int sizeA, vtk_Model& modelA) const {
  const vcv_ModelManager& held = manager(kMgrShrink);
  // Shrinking never creates a model. Because of this early return, a negative size is an error
  // only for a handle that holds a model.
  if (modelA.refE->empty()) return false;
  vcv_Model& model = mgrModelIn(*modelA.refE, kMgrShrink, kMgrInvalidModel);
  return mgrGuarded(kMgrShrink, [&] { return held.shrink(sizeA, model); });
}
