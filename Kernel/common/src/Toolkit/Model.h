#ifndef KERNEL_COMMON_SRC_TOOLKIT_MODEL_H_
#define KERNEL_COMMON_SRC_TOOLKIT_MODEL_H_

#include "Kernel/common/src/Toolkit/Error.h"

class ebs_ObjectRef;
class vcv_Model;

// The toolkit's model handle: one gallery model (templates under text
// keys) held as a kernel object. Models are read and written as kernel
// object streams (files as text, memory as binary; either kind reads);
// templates enter a model only through a model manager, which also creates
// the model of an empty handle. Copies clone the model.
//
// A handle holding no object is an empty model. A read that finds another
// class keeps that object (every operation on it then fails naming its
// class) until a read or an assignment replaces it or removeAll empties the
// handle; a read that fails in the kernel keeps what the handle held.
// Failures throw vtk_Error beginning with the operation's signature.
//
// A key returned by key() points into the model: it stays valid until the
// model is changed, read, assigned, emptied or destroyed.
class vtk_Model {
 public:
  vtk_Model();
  vtk_Model(const vtk_Model& modelA);
  virtual ~vtk_Model();
  virtual vtk_Model& operator=(const vtk_Model& modelA);

  int size() const;
  const char* key(int indexA) const;
  bool contains(const char* keyA) const;
  // -1 for an absent key or an empty model.
  int index(const char* keyA) const;
  // An absent key changes nothing.
  void remove(const char* keyA);
  // Releases the model: the handle is empty afterwards.
  void removeAll();

  // The template under the key into the caller's buffer (it must have room
  // for the whole template); the bytes written.
  int getTemplate(const char* keyA, void* bufferPtrA, int bufferSizeA) const;
  // The template into a new buffer of exactly its size (vtk_malloc; the
  // caller releases it with vtk_free), stored through bufferPtrPtrA when
  // that is not null; the template's size in bytes.
  int getTemplate(const char* keyA, unsigned int** bufferPtrPtrA) const;
  // A checked copy of the caller's template replaces the one under the key
  // (which must be present); the entry keeps its weight. Returns 0.
  int replaceTemplate(const char* keyA, const void* newTemplateA);

  // A text stream into the file (created or overwritten).
  void write(const char* fileA) const;
  // A binary stream into the caller's buffer; the bytes written.
  int write(unsigned char* bufferPtrA, int bufferSizeA) const;
  // A binary stream into a new buffer as for getTemplate; its size.
  int write(unsigned char** bufferPtrPtrA) const;
  // The file is opened under the name exactly as given.
  void read(const char* fileA);
  void read(const void* bufferPtrA, int bufferSizeA);

 private:
  friend class vtk_ModelManager;

  // The held model after the class check, or null for an empty handle.
  vcv_Model* model(const char* signatureA, const char* formatA) const;

  ebs_ObjectRef* refE;
};

#endif  // KERNEL_COMMON_SRC_TOOLKIT_MODEL_H_
