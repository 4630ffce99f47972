#ifndef KERNEL_COMMON_SRC_VISUALCUE_RELATOR_H_
#define KERNEL_COMMON_SRC_VISUALCUE_RELATOR_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Cue.h"

class evc_Clusterer;
class evc_ClusterRelator;

// Compares two cues, or two flat templates. The base is creatable and
// stored as its class header alone: it asks the first cue for cue
// similarities and uses the module's template similarity (evc_sim) for
// templates. Template sizes are counted in 32-bit words, except repair's,
// which counts bytes.
class evc_Relator : public ebs_Stored<evc_Relator, evc_RELATOR_ID> {
 public:
  evc_Relator() {}
  evc_Relator(const evc_Relator& relatorA)
      : ert_RefCounter(), ebs_Stored(relatorA) {}
  ~evc_Relator() override {}
  using ebs_Stored::operator=;

  // Changes nothing; concrete relators forward it to their converting
  // assignment.
  virtual evc_Relator& operator=(const evc_Relator& relatorA);
  // Whether a cue of the class may be the first (second) argument: any cue.
  virtual bool cue1(const ebs_ClassId& classIdA) const;
  virtual bool cue2(const ebs_ClassId& classIdA) const;
  // The relator's own clusterer and cluster relator; none here.
  virtual evc_Clusterer* clustererPtr() const { return nullptr; }
  virtual evc_ClusterRelator* clusterRelatorPtr() const { return nullptr; }
  // The format id of the cues the relator was made for; -1: any.
  virtual int32 cueFormatId() const { return -1; }
  // Whether sim may run on several threads at once on one relator.
  virtual bool simIsThreadSafe() const { return false; }
  // cue1A.sim(cue2A).
  virtual float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const;
  // cue1A.disp(cue2A, vecA).
  virtual float disp(const evc_Cue& cue1A, const evc_Cue& cue2A,
                     ets_Float2DVec& vecA) const;
  // evc_sim of the two templates.
  virtual float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                    int32 arr2SizeA) const;
  // cue1A.vec(cue2A, vecA).
  virtual void vec(const evc_Cue& cue1A, const evc_Cue& cue2A,
                   ets_FloatVec& vecA) const;
  // The stamp of the image a cue or template was made from; 0: unknown.
  virtual uint32 imageStamp(const evc_Cue& cueA) const;
  virtual uint32 imageStamp(const uint32* arrA, int32 arrSizeA) const;
  // 0 for a sound template of at most sizeInBytesA bytes, else 10; the base
  // only tests and changes nothing.
  virtual int32 repair(void* templatePtrA, int32 sizeInBytesA) const;
  // repair(templatePtrA, word 0 of the template).
  virtual int32 repair(void* templatePtrA) const;
  // Whether the template is sound; on failure reportA (when given) says
  // why, on success it keeps its contents.
  virtual bool isConsistent(const void* templatePtrA,
                            ebs_String* reportA) const;
  // Whether the relator wraps an object that must be given to it.
  virtual bool needsParent() const { return false; }
  virtual void setParent(const ebs_Object* parentA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_RELATOR_H_
