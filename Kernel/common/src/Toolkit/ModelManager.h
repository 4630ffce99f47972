#ifndef KERNEL_COMMON_SRC_TOOLKIT_MODELMANAGER_H_
#define KERNEL_COMMON_SRC_TOOLKIT_MODELMANAGER_H_

#include "Kernel/common/src/Toolkit/Error.h"

class ebs_ObjectRef;
class vcv_ModelManager;
class vtk_Model;
class vtk_Relator;

// The toolkit's model-manager handle: the policy (read from a model file
// or memory block) by which templates enter and leave models and by which
// templates and models compare with models. Caller templates are used in
// place for one call; a model keeps its own checked copy of what it takes.
// The operations that take a target model create its kernel model when the
// handle is empty (the new model stays whatever the manager decides).
//
// A read that finds another class keeps that object (every operation then
// fails naming its class) until a read or an assignment replaces it; a read
// that fails in the kernel keeps what the handle held. Failures throw
// vtk_Error beginning with the operation's signature.
class vtk_ModelManager {
 public:
  vtk_ModelManager();
  vtk_ModelManager(const vtk_ModelManager& managerA);
  virtual ~vtk_ModelManager();
  virtual vtk_ModelManager& operator=(const vtk_ModelManager& managerA);

  // The file is opened under the name exactly as given.
  void read(const char* fileA);
  void read(const void* bufferPtrA, unsigned int bufferSizeA);

  // The manager keeps its own copy of the relator handle's current relator.
  void setRelator(const vtk_Relator& relatorA);
  void setMaxModelSize(int sizeA);
  int getMaxModelSize() const;

  // 0 for an empty model (nothing is created).
  float compare(const void* templatePtrA, const vtk_Model& modelA) const;
  float compare(const vtk_Model& model1A, const vtk_Model& model2A) const;
  // Whether the template was stored under the key.
  bool accept(const char* keyA, const void* templatePtrA,
              vtk_Model& modelA) const;
  // The new key the template was stored under (pointing into the model, as
  // vtk_Model::key does), or null when it was refused.
  const char* accept(const void* templatePtrA, vtk_Model& modelA) const;
  // Every template of the source offered under its key; whether any was
  // stored. An empty source changes nothing.
  bool accept(const vtk_Model& inModelA, vtk_Model& outModelA) const;
  // Whether the model was changed to move away from the template(s).
  bool reject(const void* templatePtrA, vtk_Model& modelA) const;
  bool reject(const vtk_Model& inModelA, vtk_Model& outModelA) const;
  // Whether templates were removed to leave at most sizeA.
  bool shrink(int sizeA, vtk_Model& modelA) const;

 private:
  // The held manager after the checks every operation but read begins with.
  vcv_ModelManager& manager(const char* signatureA) const;

  ebs_ObjectRef* refE;
};

#endif  // KERNEL_COMMON_SRC_TOOLKIT_MODELMANAGER_H_
