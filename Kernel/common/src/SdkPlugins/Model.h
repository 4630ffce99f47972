#ifndef KERNEL_COMMON_SRC_SDKPLUGINS_MODEL_H_
#define KERNEL_COMMON_SRC_SDKPLUGINS_MODEL_H_

#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Cue.h"

class evc_Relator;

// A gallery model: templates, each under a text key. Subclasses hold the
// templates; the base makes keys a model does not contain yet (the same
// contents give the same key) and checks keys (printable ASCII 33 to 126
// without '"' and '\\'; the empty key passes).
class vcv_Model : public ebs_Stored<vcv_Model, vcv_MODEL_ID, evc_Cue> {
 public:
  vcv_Model() {}
  vcv_Model(const vcv_Model&) : ert_RefCounter(), ebs_Stored() {}
  ~vcv_Model() override {}
  using ebs_Stored::operator=;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }

  // ---- The model's own operations, in slot order
  virtual vcv_Model& operator=(const vcv_Model&) { return *this; }
  virtual int32 size() const = 0;
  virtual const ebs_String& key(int32 indexA) const = 0;
  virtual const evc_Cue& cueByIndex(int32 indexA) const = 0;
  virtual bool contains(const ebs_String& keyA) const = 0;
  virtual int32 index(const ebs_String& keyA) const = 0;
  virtual const evc_Cue& cueByKey(const ebs_String& keyA) const = 0;
  virtual void removeByKey(const ebs_String& keyA) = 0;
  virtual void removeByIndex(int32 indexA) = 0;
  virtual void replace(const ebs_String& keyA, const evc_Cue& cueA) = 0;
  // At least two characters from the keys' hash; longer while taken.
  virtual ebs_String newKey() const;
  // Throws ert_Error naming the first offending byte.
  virtual void validateKey(const ebs_String& keyA) const;

  // The class header alone; subclasses store their own version and fields.
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

// Decides how templates enter and leave models and how templates and
// models compare. The base answers "not available" for every operation a
// subclass does not provide, and offers whole models through the
// single-template operations. Any two managers compare equal.
class vcv_ModelManager
    : public ebs_Stored<vcv_ModelManager, vcv_MODEL_MANAGER_ID> {
 public:
  vcv_ModelManager() {}
  vcv_ModelManager(const vcv_ModelManager&) : ert_RefCounter(), ebs_Stored() {}
  ~vcv_ModelManager() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcv_MODEL_MANAGER_ID);
  }
  using ebs_Object::operator!=;

  // ---- The manager's own operations, in slot order
  virtual vcv_ModelManager& operator=(const vcv_ModelManager&) { return *this; }
  virtual const ebs_ClassId& modelPid() const = 0;
  virtual void setRelator(const evc_Relator& relatorA);
  virtual void setMaxModelSize(int32 sizeA);
  virtual int32 getMaxModelSize() const;
  virtual float compare(const evc_Cue& cueA, const vcv_Model& modelA) const;
  virtual float compare(const vcv_Model& model1A,
                        const vcv_Model& model2A) const;
  virtual bool accept(const ebs_String& keyA, const evc_Cue& cueA,
                      vcv_Model& modelA) const;
  // Under the model's new key; that key when accepted, else "".
  virtual ebs_String accept(const evc_Cue& cueA, vcv_Model& modelA) const;
  // Every template of srcA offered; true when any was accepted.
  virtual bool accept(const vcv_Model& srcA, vcv_Model& dstA) const;
  virtual bool reject(const evc_Cue& cueA, vcv_Model& modelA) const;
  virtual bool reject(const vcv_Model& srcA, vcv_Model& dstA) const;
  virtual bool shrink(int32 sizeA, vcv_Model& modelA) const;

 private:
  [[noreturn]] void notAvailable(const char* signatureA) const;
};

#endif  // KERNEL_COMMON_SRC_SDKPLUGINS_MODEL_H_
