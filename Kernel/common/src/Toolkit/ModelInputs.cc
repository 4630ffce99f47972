/*
 * Helpers between the toolkit handles and the kernel: class checks, streaming of references, and
 * copying templates in and out. Reads build a fresh reference and swap it in at the end, so a
 * failed read leaves the old object alone. Template sizes are counted in 4-byte words by the
 * kernel and in bytes here.
 */
#include "Kernel/common/src/Toolkit/ModelInputs.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Stream/InMemStream.h"

namespace vtk_model {

vcv_Model* asModel(ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(vcv_MODEL_ID)
             ? dynamic_cast<vcv_Model*>(objectA)
             : nullptr;
}

vcv_ModelManager* asManager(ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(vcv_MODEL_MANAGER_ID)
             ? dynamic_cast<vcv_ModelManager*>(objectA)
             : nullptr;
}

const char* className(const ebs_ObjectRef& refA) {
  return refA.empty() ? "NULL" : refA.get()->pid().nameE;
}

void read(ebs_ObjectRef& refA, const char* fileA) {
  ebs_ObjectRef fresh;
  fresh.read(fileA);
  refA.swap(fresh);
}

void read(ebs_ObjectRef& refA, const void* bufferA, int64 sizeA) {
  ebs_ObjectRef fresh;
  {
    // The stream finds out by itself whether the data is text or binary. The inner block ends its
    // life before the swap.
    esm_InMemStream in(bufferA, sizeA, esm_IO_DETECT);
    fresh.read(in);
  }
  refA.swap(fresh);
}

int64 write(const ebs_ObjectRef& refA, unsigned char* bufferA, int64 sizeA) {
  esm_OutMemStream out(bufferA, sizeA, esm_IO_BINARY);
  refA.write(out);
  return out.size();
}

Written::Written(const ebs_ObjectRef& refA) : outE(esm_IO_BINARY) {
  refA.write(outE);
}

void Written::copyTo(void* targetA) const {
  unsigned char* at = static_cast<unsigned char*>(targetA);
  for (int32 i = 0; i < outE.blocks(); ++i) {
    const int64 n = outE.blockSize(i);
    // Skipping empty blocks keeps memcpy away from a block pointer that may not be usable.
    if (n <= 0) continue;
    std::memcpy(at, outE.blockPtr(i), static_cast<size_t>(n));
    at += n;
  }
}

int64 templateBytes(const evc_Cue& cueA) {
  // Widened before multiplying, so 600000000 words give 2400000000 bytes without overflow. A
  // negative word count becomes zero.
  return 4 * static_cast<int64>(std::max<int32>(0, cueA.exportArrSize()));
}

int64 exportTemplate(const evc_Cue& cueA, void* bufferA, int64 sizeA) {
  // Only whole words count: 10 bytes hold 2 words, and a negative size holds none.
  const int64 words = std::min<int64>(std::max<int64>(0, sizeA / 4),
                                      std::numeric_limits<int32>::max());
  // A template with words needs a block to copy them into.
  if (bufferA == nullptr && cueA.exportArrSize() > 0) {
    throw ert_Error("%s:\nbufferA is NULL",
                    "int64 vtk_model::exportTemplate( const evc_Cue& cueA, "
                    "void* bufferA, int64 sizeA )");
  }
  const int32 written =
      cueA.exportArr(static_cast<uint32*>(bufferA), static_cast<int32>(words));
  return 4 * static_cast<int64>(std::max<int32>(0, written));
}

vcv_Model* prepareTarget(const vcv_ModelManager& managerA,
                         ebs_ObjectRef& refA) {
  // An existing object is never replaced, so the result is null when the reference holds another
  // class.
  if (refA.empty()) refA.create(managerA.modelPid());
  return asModel(refA.get());
}

const char* acceptNewKey(const vcv_ModelManager& managerA,
                         const void* templateA, vcv_Model& modelA) {
  const ebs_String key = modelA.newKey();
  const vcv_SdkCue cue(templateA, false);
  if (!managerA.accept(key, cue, modelA)) return nullptr;
  const int32 at = modelA.index(key);
  // Returns the text of the model's own key; the local key dies with this call.
  return at >= 0 ? text(modelA.key(at)) : nullptr;
}

}  // namespace vtk_model
