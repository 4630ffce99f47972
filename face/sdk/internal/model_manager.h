// The face SDK's model-manager handle: the policy (loaded from a model file
// or memory buffer) by which templates enter and leave models and by which
// templates and models compare with models. Caller templates are used in
// place for one call; a model keeps its own checked copy of what it takes.
// The operations that take a target model create its kernel model when the
// model is empty (the new model stays whatever the manager decides); the
// target must not be null.
//
// Every broken precondition and every kernel error ends the process with a
// fatal log.

#ifndef FACE_SDK_INTERNAL_MODEL_MANAGER_H_
#define FACE_SDK_INTERNAL_MODEL_MANAGER_H_

class ebs_ObjectRef;
class vcv_ModelManager;

namespace brambeth_vision_face_sdk {

class Model;
class Relator;

class ModelManager {
 public:
  ModelManager();
  ModelManager(const ModelManager&) = delete;
  ModelManager& operator=(const ModelManager&) = delete;
  virtual ~ModelManager();

  // A clone of the other's manager (none when the other has none).
  void CopyFrom(const ModelManager& other);
  // The file is opened under the name exactly as given. Anything but a
  // manager (or no object) ends the process with "Incorrect object loaded: ".
  void Load(const char* file);
  void Load(const void* buffer, unsigned int size);

  // The manager keeps its own copy of the relator handle's current relator.
  void SetRelator(const Relator& relator);
  void SetMaxModelSize(int size);
  int GetMaxModelSize() const;

  // 0 for an empty model (nothing is created).
  float Compare(const void* template_ptr, const Model& model) const;
  float Compare(const Model& model1, const Model& model2) const;
  // Whether the template was stored under the key.
  bool Accept(const char* key, const void* template_ptr, Model* model) const;
  // The new key the template was stored under (pointing into the model, as
  // Model::Key does), or null when it was refused.
  const char* Accept(const void* template_ptr, Model* model) const;
  // Every template of the source offered under its key; whether any was
  // stored. An empty source changes nothing.
  bool Accept(const Model& in_model, Model* out_model) const;
  // Whether the model was changed to move away from the template(s).
  bool Reject(const void* template_ptr, Model* model) const;
  bool Reject(const Model& in_model, Model* out_model) const;
  // Whether templates were removed to leave at most `size`.
  bool Shrink(int size, Model* model) const;

 private:
  // The loaded manager; the process ends without one.
  vcv_ModelManager& Loaded() const;

  ebs_ObjectRef* ref_;
};

}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_MODEL_MANAGER_H_
