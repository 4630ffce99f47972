#ifndef KERNEL_COMMON_SRC_TOOLKIT_MODELINPUTS_H_
#define KERNEL_COMMON_SRC_TOOLKIT_MODELINPUTS_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/SdkPlugins/Model.h"
#include "Kernel/common/src/Stream/OutMemStream.h"

// The kernel work the toolkit's and the face SDK's model and model-manager
// handles share; each layer checks its own preconditions first and reports
// failures its own way.
namespace vtk_model {

// The model or manager an object is, or null (also for no object).
vcv_Model* asModel(ebs_Object* objectA);
vcv_ModelManager* asManager(ebs_Object* objectA);

// The characters of a kernel string, never null.
inline const char* text(const ebs_String& stringA) {
  return stringA.cStr() != nullptr ? stringA.cStr() : "";
}

// A caller's text as shown in messages ("" for null).
inline const char* shown(const char* textA) {
  return textA != nullptr ? textA : "";
}

// The class name of what a reference holds ("NULL" for nothing).
const char* className(const ebs_ObjectRef& refA);

// refA holds what the file (named exactly as given) or the memory block
// holds, a stored null reference giving an empty reference. The stream is
// read into a reference of its own first, so a kernel error leaves refA as
// it was. A negative size reads as an empty block.
void read(ebs_ObjectRef& refA, const char* fileA);
void read(ebs_ObjectRef& refA, const void* bufferA, int64 sizeA);

// The reference's binary stream into the caller's block of sizeA bytes;
// the bytes written (a block too small is the stream's kernel error).
int64 write(const ebs_ObjectRef& refA, unsigned char* bufferA, int64 sizeA);

// The reference's binary stream in growing memory, for the forms that hand
// the caller a new buffer of exactly its size.
class Written {
 public:
  explicit Written(const ebs_ObjectRef& refA);
  int64 size() const { return outE.size(); }
  void copyTo(void* targetA) const;

 private:
  esm_OutMemStream outE;
};

// The bytes of a template's flat form (4 per word of exportArrSize).
int64 templateBytes(const evc_Cue& cueA);
// The template's words into a block of sizeA bytes (whole words only); the
// bytes written. A null block is a kernel error (for a template with words).
int64 exportTemplate(const evc_Cue& cueA, void* bufferA, int64 sizeA);

// The kernel model a target handle's reference holds, first created as the
// manager's model class when the reference is empty (the new model stays
// whatever the manager then decides). Null when the reference holds an
// object that is no model.
vcv_Model* prepareTarget(const vcv_ModelManager& managerA,
                         ebs_ObjectRef& refA);

// The caller's template offered under a key the model does not contain yet;
// the model's own copy of that key when it was stored, else null.
const char* acceptNewKey(const vcv_ModelManager& managerA,
                         const void* templateA, vcv_Model& modelA);

}  // namespace vtk_model

#endif  // KERNEL_COMMON_SRC_TOOLKIT_MODELINPUTS_H_
