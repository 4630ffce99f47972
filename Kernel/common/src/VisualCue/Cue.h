#ifndef KERNEL_COMMON_SRC_VISUALCUE_CUE_H_
#define KERNEL_COMMON_SRC_VISUALCUE_CUE_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

class evc_Relator;

// A feature descriptor that a relator compares with another cue of its kind
// (a similarity, as a rule in [0, 1]) and that can leave the object system
// as a flat template of 32-bit words. The base holds no data; each operation
// below has the behaviour a concrete cue inherits unless it overrides it:
// the queries answer "none" (-1, 0 words, no transform), the rest refuse.
class evc_Cue : public ebs_Stored<evc_Cue, evc_CUE_ID> {
 public:
  evc_Cue() {}
  evc_Cue(const evc_Cue& cueA) : ert_RefCounter(), ebs_Stored(cueA) {}
  ~evc_Cue() override {}
  using ebs_Stored::operator=;

  // Changes nothing; concrete cues forward it to their converting
  // assignment.
  virtual evc_Cue& operator=(const evc_Cue& cueA);
  // Which extraction made the cue; cues compare only with equal ids. -1:
  // no format.
  virtual int32 formatId() const { return -1; }
  // -1: no score.
  virtual float score() const { return -1.0f; }
  virtual void score(float scoreA);
  // Words of the flat template; 0: the cue has none.
  virtual int32 exportArrSize() const { return 0; }
  // Writes the template into arrA (arrSizeA words); returns the words
  // written.
  virtual int32 exportArr(uint32* arrA, int32 arrSizeA) const;
  // Reads a template of at most arrSizeA words; returns the words used.
  virtual int32 importArr(const uint32* arrA, int32 arrSizeA);
  virtual float sim(const evc_Cue& cueA) const;
  // relatorA.sim(*this, cueA).
  virtual float sim(const evc_Cue& cueA, const evc_Relator& relatorA) const;
  // Similarity and the shift in pixels that best aligns the two cues.
  virtual float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const;
  // Per-component relation of the two cues.
  virtual void vec(const evc_Cue& cueA, ets_FloatVec& vecA) const;
  // A transform that computes cues of this kind from images; none here.
  virtual ebs_ObjectPtr createTrafo(int32 precisionA) const;
};

// A shared pointer to class T (id IdA) or a class derived from it, with the
// class-checked creation, assignment from untyped pointers and loading that
// the cue module's pointers share. Each refusal is ert_Error with the
// pointer's own text (a printf format taking the rejected class's name) and
// leaves the pointer as it was.
template <class T, uint32 IdA>
class evc_ClassPtr : public ert_TmplPtr<T> {
 public:
  evc_ClassPtr() {}
  evc_ClassPtr(T* objectA) : ert_TmplPtr<T>(objectA) {}
  evc_ClassPtr(const evc_ClassPtr& ptrA) : ert_TmplPtr<T>(ptrA) {}
  ~evc_ClassPtr() override {}
  evc_ClassPtr& operator=(const evc_ClassPtr& ptrA) {
    ert_TmplPtr<T>::operator=(ptrA);
    return *this;
  }

 protected:
  // A new default object of the class, held by this pointer alone.
  void createChecked(const ebs_ClassId& classIdA, const char* refusalA) {
    if (!classIdA.is(IdA)) {
      throw ert_Error(refusalA, classIdA.nameE == nullptr ? "" : classIdA.nameE);
    }
    ebs_ObjectPtr made;
    made.adopt(classIdA.create());
    attachChecked(made, refusalA);
  }
  // Null makes the pointer null; a T is shared.
  void attachChecked(const ebs_ObjectPtr& ptrA, const char* refusalA) {
    if (ptrA.isNull()) {
      this->free();
      return;
    }
    T* object = ptrA->is(IdA) ? dynamic_cast<T*>(ptrA.ptr()) : nullptr;
    if (object == nullptr) throw ert_Error(refusalA, ptrA->pid().nameE);
    this->ptr(object);
  }
  // One stored object of the class or a derived one, held only once it has
  // been read whole.
  esm_InStream& loadChecked(esm_InStream& inA, const char* refusalA) {
    ebs_ClassId classId;
    classId.peek(inA);
    if (!classId.is(IdA)) {
      inA.parseError(refusalA, classId.nameE == nullptr ? "" : classId.nameE);
    }
    ebs_ObjectPtr made;
    made.adopt(classId.create());
    made->read(inA);
    attachChecked(made, refusalA);
    return inA;
  }
};

// Shared pointer to a cue.
class evc_CuePtr : public evc_ClassPtr<evc_Cue, evc_CUE_ID> {
 public:
  using evc_ClassPtr::evc_ClassPtr;
  evc_CuePtr() {}
  evc_CuePtr(const evc_CuePtr& ptrA) : evc_ClassPtr(ptrA) {}
  ~evc_CuePtr() override {}
  evc_CuePtr& operator=(const evc_CuePtr& ptrA) {
    evc_ClassPtr::operator=(ptrA);
    return *this;
  }

  // A new default cue of the class, held by this pointer alone. A class
  // that is no cue throws ert_Error and the pointer keeps what it held.
  evc_CuePtr& create(const ebs_ClassId& classIdA) {
    createChecked(classIdA,
                  "evc_CuePtr& evc_CuePtr::create( const ebs_ClassId& "
                  "classIdA ): classIdA '%s' is not a cue");
    return *this;
  }
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_CUE_H_
