/*
 * Implements the model handle on top of one owned object reference, which may be empty, hold a
 * model or hold an object of another class. Queries and edits first go through model(), which
 * tells these three states apart, and then work on the kernel model. Reading and writing stream
 * the reference itself; a read checks the class only after the new object is in place. Kernel work
 * that may fail runs inside vtk_guard with the operation's signature, and sizes are cut to the int
 * range before they are returned.
 */
#include "Kernel/common/src/Toolkit/Model.h"

#include <climits>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/SdkPlugins/Model.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Toolkit/Guard.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/ModelInputs.h"

namespace {

const char kModelSize[] = "int vtk_Model::size() const";
const char kModelKey[] = "const char* vtk_Model::key( int indexA ) const";
const char kModelContains[] =
    "bool vtk_Model::contains( const char* keyA ) const";
const char kModelIndex[] = "int vtk_Model::index( const char* keyA ) const";
const char kModelRemove[] = "void vtk_Model::remove( const char* keyA )";
const char kModelWriteFile[] =
    "void vtk_Model::write( const char* fileA ) const";
const char kModelWriteBuffer[] =
    "int vtk_Model::write( unsigned char* bufferPtrA, int bufferSizeA ) const";
const char kModelWriteNew[] =
    "int vtk_Model::write( unsigned char** bufferPtrPtrA ) const";
const char kModelReadFile[] = "void vtk_Model::read( const char* fileA )";
const char kModelReadBuffer[] =
    "void vtk_Model::read( const void* bufferPtrA, int bufferSizeA )";
const char kModelGetTemplate[] =
    "int vtk_Model::getTemplate( const char* keyA, void* bufferPtrA, int "
    "bufferSizeA ) const";
const char kModelGetTemplateNew[] =
    "int vtk_Model::getTemplate( const char* keyA, unsigned int** "
    "bufferPtrPtrA ) const";
const char kModelReplace[] =
    "int vtk_Model::replaceTemplate( const char* keyA, const void* "
    "newTemplateA )";

// Formats for model(): the first %s takes the signature, the second the class name found. The two
// differ only in the final line break, and each operation passes the one that belongs to its
// message.
const char kModelInvalid[] = "%s:\ninvalid model (%s)";
const char kModelInvalidNl[] = "%s:\ninvalid model (%s)\n";
const char kModelEmpty[] = "%s:\nmodel is empty\n";
const char kModelNoKey[] = "%s:\nkey (%s) not in model\n";

// A buffer for the caller of exactly sizeA bytes.
void* modelAllocate(const char* signatureA, int64 sizeA) {
  void* buffer = vtk_malloc(sizeA);
  // An allocator may answer null for zero bytes, so null counts as a failure only when bytes were
  // asked for.
  if (buffer == nullptr && sizeA > 0) {
    throw vtk_Error("%s:\ncannot allocate %lld bytes", signatureA,
                    static_cast<long long>(sizeA));
  }
  return buffer;
}

// Sizes are 64-bit inside but int in the interface. A size of 3000000000 comes back as 2147483647
// instead of wrapping to a negative number.
int modelClampInt(int64 valueA) {
  return valueA > INT_MAX ? INT_MAX : static_cast<int>(valueA);
}

// The caller's key as a kernel string (null reads as the empty key).
ebs_String modelKeyOf(const char* keyA) { return ebs_String(keyA); }

using vtk_model::shown;

}  // namespace

// The toolkit is initialised before the first kernel object is made, hence the null start value
// and the assignment in the body.
vtk_Model::vtk_Model() : refE(nullptr) {
  vtk_init();
  refE = new ebs_ObjectRef();
}

// Delegating first means the object counts as constructed before the copy starts, so if the copy
// throws, the destructor still releases refE.
vtk_Model::vtk_Model(const vtk_Model& modelA) : vtk_Model() {
  operator=(modelA);
}

vtk_Model::~vtk_Model() { delete refE; }

vtk_Model& vtk_Model::operator=(const vtk_Model& modelA) {
  if (this != &modelA) *refE = *modelA.refE;
  return *this;
}

// Has three outcomes: null for an empty handle, an exception for an object of another class,
// otherwise the model. Callers must deal with null themselves or rule it out beforehand. formatA
// has to take exactly two strings.
vcv_Model* vtk_Model::model(const char* signatureA, const char* formatA) const {
  if (refE->empty()) return nullptr;
  vcv_Model* held = vtk_model::asModel(refE->get());
  if (held == nullptr) {
    throw vtk_Error(formatA, signatureA, vtk_model::className(*refE));
  }
  return held;
}

int vtk_Model::size() const {
  const vcv_Model* held = model(kModelSize, kModelInvalidNl);
  return held == nullptr ? 0 : held->size();
}

const char* vtk_Model::key(int indexA) const {
  // Checked ahead of model() so that held cannot be null in the lines below.
  if (refE->empty()) throw vtk_Error(kModelEmpty, kModelKey);
  const vcv_Model* held = model(kModelKey, kModelInvalid);
  // With three entries, indexes 0 to 2 pass and 3 is refused with the range [0, 2].
  if (indexA < 0 || indexA >= held->size()) {
    throw vtk_Error("%s:\nindexA (%i) is out of range [0, %i]", kModelKey,
                    indexA, held->size() - 1);
  }
  return vtk_model::text(held->key(indexA));
}

bool vtk_Model::contains(const char* keyA) const {
  const vcv_Model* held = model(kModelContains, kModelInvalid);
  return held != nullptr && held->contains(modelKeyOf(keyA));
}

int vtk_Model::index(const char* keyA) const {
  const vcv_Model* held = model(kModelIndex, kModelInvalid);
  return held == nullptr ? -1 : held->index(modelKeyOf(keyA));
}

void vtk_Model::remove(const char* keyA) {
  vcv_Model* held = model(kModelRemove, kModelInvalid);
  if (held == nullptr) return;
  vtk_guard(kModelRemove, [&] { held->removeByKey(modelKeyOf(keyA)); });
}

void vtk_Model::removeAll() { refE->free(); }

int vtk_Model::getTemplate(const char* keyA, void* bufferPtrA,
                           int bufferSizeA) const {
  // An empty handle is reported as a missing key here, not as an empty model.
  if (refE->empty())
    throw vtk_Error(kModelNoKey, kModelGetTemplate, shown(keyA));
  const vcv_Model* held = model(kModelGetTemplate, kModelInvalid);
  return vtk_guard(kModelGetTemplate, [&] {
    const evc_Cue& cue = held->cueByKey(modelKeyOf(keyA));
    const int64 bytes = vtk_model::templateBytes(cue);
    // The size is checked before anything is copied, so a short buffer stays untouched. A template
    // of 100 words needs 400 bytes, and 399 are refused.
    if (bufferSizeA < bytes) {
      throw vtk_Error("%s:\nBuffer size is too small - %i bytes required.",
                      kModelGetTemplate, modelClampInt(bytes));
    }
    return modelClampInt(
        vtk_model::exportTemplate(cue, bufferPtrA, bufferSizeA));
  });
}

int vtk_Model::getTemplate(const char* keyA,
                           unsigned int** bufferPtrPtrA) const {
  if (refE->empty())
    throw vtk_Error(kModelNoKey, kModelGetTemplateNew, shown(keyA));
  const vcv_Model* held = model(kModelGetTemplateNew, kModelInvalid);
  return vtk_guard(kModelGetTemplateNew, [&] {
    const evc_Cue& cue = held->cueByKey(modelKeyOf(keyA));
    const int64 bytes = vtk_model::templateBytes(cue);
    // A null pointer makes this a size query: nothing is allocated or exported.
    if (bufferPtrPtrA != nullptr) {
      void* buffer = modelAllocate(kModelGetTemplateNew, bytes);
      // The buffer belongs to this call until it is stored through the pointer. If the export
      // throws, it is freed here and the caller's pointer keeps its old value.
      try {
        vtk_model::exportTemplate(cue, buffer, bytes);
      } catch (...) {
        vtk_free(buffer);
        throw;
      }
      *bufferPtrPtrA = static_cast<unsigned int*>(buffer);
    }
    return modelClampInt(bytes);
  });
}

int vtk_Model::replaceTemplate(const char* keyA, const void* newTemplateA) {
  if (refE->empty()) throw vtk_Error(kModelEmpty, kModelReplace);
  vcv_Model* held = model(kModelReplace, kModelInvalidNl);
  const ebs_String key = modelKeyOf(keyA);
  // Tested up front so that an absent key gets this message and replace() only sees keys that
  // exist.
  if (!held->contains(key)) {
    throw vtk_Error("%s:\nkeyA (%s) not found in model\n", kModelReplace,
                    vtk_model::text(key));
  }
  vtk_guard(kModelReplace, [&] {
    // The model stores its own checked copy; the caller's words are only
    // read during the call.
    held->replace(key, vcv_SdkCue(newTemplateA, false));
  });
  return 0;
}

void vtk_Model::write(const char* fileA) const {
  // The reference is streamed directly, without a call to model(), and as text; the two memory
  // forms below write binary.
  vtk_guard(kModelWriteFile, [&] { refE->write(fileA, esm_IO_ASCII); });
}

int vtk_Model::write(unsigned char* bufferPtrA, int bufferSizeA) const {
  return vtk_guard(kModelWriteBuffer, [&] {
    return modelClampInt(vtk_model::write(*refE, bufferPtrA, bufferSizeA));
  });
}

int vtk_Model::write(unsigned char** bufferPtrPtrA) const {
  return vtk_guard(kModelWriteNew, [&] {
    // The stream is built in full first, because its size must be known before a buffer of exactly
    // that size can be allocated.
    const vtk_model::Written written(*refE);
    if (bufferPtrPtrA != nullptr) {
      void* buffer = modelAllocate(kModelWriteNew, written.size());
      written.copyTo(buffer);
      *bufferPtrPtrA = static_cast<unsigned char*>(buffer);
    }
    return modelClampInt(written.size());
  });
}

void vtk_Model::read(const char* fileA) {
  // If this throws, the handle still holds its former object, because the helper swaps the new one
  // in only after a complete read.
  vtk_guard(kModelReadFile, [&] { vtk_model::read(*refE, fileA); });
  if (refE->empty()) {
    throw vtk_Error("%s:\nInvalid object in file '%s'\n", kModelReadFile,
                    shown(fileA));
  }
  // At this point the new object has already replaced the old one, so a refusal for its class
  // leaves that object in the handle.
  if (vtk_model::asModel(refE->get()) == nullptr) {
    throw vtk_Error("%s:\nInvalid object (%s) in file '%s'\n", kModelReadFile,
                    vtk_model::className(*refE), shown(fileA));
  }
}

void vtk_Model::read(const void* bufferPtrA, int bufferSizeA) {
  vtk_guard(kModelReadBuffer,
            [&] { vtk_model::read(*refE, bufferPtrA, bufferSizeA); });
  // A stream can be read without error and still hold only a null reference, which is refused
  // separately because there is no class to name.
  if (refE->empty()) throw vtk_Error("%s:\nInvalid object\n", kModelReadBuffer);
  if (vtk_model::asModel(refE->get()) == nullptr) {
    throw vtk_Error("%s:\nInvalid object (%s)\n", kModelReadBuffer,
                    vtk_model::className(*refE));
  }
}
