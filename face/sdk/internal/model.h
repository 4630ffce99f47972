// The face SDK's model handle: one gallery model (templates under text
// keys) held as a kernel object, read and written as kernel object streams
// (binary; text streams read too). Templates enter a model only through a
// model manager, which also creates the model of an empty handle.
//
// The handle holds a model or nothing (an empty model). Every broken
// precondition and every kernel error ends the process with a fatal log;
// queries of an empty model answer 0 or false. A key returned by Key points
// into the model: it stays valid until the model is changed, read, copied
// into, emptied or destroyed.

#ifndef FACE_SDK_INTERNAL_MODEL_H_
#define FACE_SDK_INTERNAL_MODEL_H_

class ebs_ObjectRef;
class vcv_Model;

namespace brambeth_vision_face_sdk {

class ModelManager;

class Model {
 public:
  Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  virtual ~Model();

  // A clone of the other's model (an empty other empties this one).
  void CopyFrom(const Model& other);

  int Size() const;
  const char* Key(int index) const;
  bool Contains(const char* key) const;
  // An absent key changes nothing.
  void Remove(const char* key);
  // Releases the model: the handle is empty afterwards.
  void RemoveAll();

  // The template under the key into the caller's buffer (room for the whole
  // template needed); the bytes written.
  int GetTemplate(const char* key, void* buffer, int size) const;
  // The template into a new buffer of exactly its size (MemAlloc; released
  // with MemFree), stored through `buffer` when that is not null; the
  // template's size in bytes.
  int GetTemplate(const char* key, unsigned int** buffer) const;
  // A checked copy of the caller's template replaces the one under the key;
  // the entry keeps its weight.
  void ReplaceTemplate(const char* key, const void* new_template);

  // A binary stream into the file (created or overwritten), into the
  // caller's buffer (the bytes written) or into a new buffer as for
  // GetTemplate (its size).
  void Write(const char* file) const;
  int Write(unsigned char* buffer, int size) const;
  int Write(unsigned char** buffer) const;
  // The file is opened under the name exactly as given. Anything but a
  // model (or no object) ends the process with "Incorrect object loaded: ".
  void Read(const char* file);
  void Read(const void* buffer, int size);

 private:
  friend class ModelManager;

  // The held model, or null.
  vcv_Model* Held() const;
  // The held model; the process ends with "model is empty\n" without one.
  vcv_Model& NonEmpty() const;

  ebs_ObjectRef* ref_;
};

}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_MODEL_H_
