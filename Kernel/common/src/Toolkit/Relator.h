#ifndef KERNEL_COMMON_SRC_TOOLKIT_RELATOR_H_
#define KERNEL_COMMON_SRC_TOOLKIT_RELATOR_H_

#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Toolkit/Error.h"

class ebs_Object;
class evc_Relator;
struct vtk_RelatorData;

// The caller's similarity of two templates, used by clustering in place of
// the relator.
typedef float (*vtk_SimFuncPtr)(void* contextPtr, const void* template1,
                                const void* template2);

// The toolkit's relator handle: it reads a kernel relator (a relator model
// file or memory block) and compares flat templates with it: two, a probe
// with a stored gallery, clusters; it also clusters templates through the
// relator's clusterer. Without a relator the plain comparisons use the
// kernel's generic template similarity. A plug-in relator the caller owns
// may stand in for the loaded one (setPlugin).
//
// Templates, the gallery and id arrays are the caller's memory, used in
// place. With the consistency checks on (the default) every template is
// tested before any kernel object is built, so a refused call changes
// nothing. Failures throw vtk_Error beginning with the operation's
// signature, except where noted: the retired-relator refusals of read and
// the kernel errors of compareClusters, compareToCluster and isConsistent
// reach the caller as the kernel's ert_Error.
class vtk_Relator {
 public:
  vtk_Relator();
  // An empty handle assigned from relatorA.
  vtk_Relator(const vtk_Relator& relatorA);
  virtual ~vtk_Relator();
  // Drops the gallery, copies the consistency switch, clones the other's
  // loaded relator (or empties this one), which becomes current.
  virtual vtk_Relator& operator=(const vtk_Relator& relatorA);

  // The relator in fileA (opened as given) or in the memory block becomes
  // loaded and current. An object that is no relator, or a failed read,
  // leaves no relator loaded or current. A retired relator stays loaded and
  // current but is refused with an ert_Error naming its replacement.
  void read(const char* fileA);
  void read(const void* bufferPtrA, uint32 bufferSizeA);
  // A relator object of the caller's (not owned) becomes current; null
  // returns to the loaded relator, or none.
  void setPlugin(ebs_Object* pluginPtrA);
  void consistencyCheck(bool onA);

  float compare(const void* templatePtr1A, const void* templatePtr2A) const;
  // Keeps the caller's array of template pointers (not copied) as the
  // gallery; a refused gallery keeps the previous one.
  void assignGallery(const void* const* templatePtrArrA,
                     uint32 numberOfTemplatesA);
  // Compares the probe with gallery entries firstA, firstA + 1, ... (at most
  // countA, not beyond the gallery) into simArrA[0], [1], ...; returns how
  // many were compared (0 without a gallery).
  uint32 compareToGallery(const void* probeA, float* simArrA, uint32 firstA,
                          uint32 countA) const;

  // The relator's clusterer over the templates; the ids are read and
  // rewritten in place. With a callback it compares every pair instead of
  // the relator.
  uint32 createClusters(const void* const* templatePtrArrA, int32* idArrA,
                        uint32 numberOfTemplatesA, float thresholdA,
                        int32 maxClusterSizeA, vtk_SimFuncPtr simFuncPtrA,
                        void* contextPtrA) const;
  uint32 assignClusters(const void* const* templatePtrArrA, int32* idArrA,
                        uint32 numberOfTemplatesA, float thresholdA,
                        vtk_SimFuncPtr simFuncPtrA, void* contextPtrA) const;
  // The same for ids held as long: they are copied into int32 (a value
  // outside int32 is refused before any other work) and the results copied
  // back.
  uint32 createClusters(const void* const* templatePtrArrA, long* idArrA,
                        uint32 numberOfTemplatesA, float thresholdA,
                        int32 maxClusterSizeA, vtk_SimFuncPtr simFuncPtrA,
                        void* contextPtrA) const;
  uint32 assignClusters(const void* const* templatePtrArrA, long* idArrA,
                        uint32 numberOfTemplatesA, float thresholdA,
                        vtk_SimFuncPtr simFuncPtrA, void* contextPtrA) const;
  // The indices of at most maxSubSetSizeA representative templates into
  // indexArrA (room for one per template); returns their number.
  uint32 createClusterSubSet(const void* const* templatePtrArrA,
                             uint32 numberOfTemplatesA, uint32 maxSubSetSizeA,
                             uint32* indexArrA) const;
  float compareClusters(const void* const* templatePtrArr1A,
                        uint32 numberOfTemplates1A,
                        const void* const* templatePtrArr2A,
                        uint32 numberOfTemplates2A) const;
  float compareToCluster(const void* probeTemplateBufA,
                         const void* const* templatePtrArrA,
                         uint32 numberOfTemplatesA) const;
  // The relator's own test of one template (the switch does not apply); its
  // report is copied into the buffer as strncpy does (no terminating zero
  // when it fills the buffer; a size of 0 or less writes nothing).
  bool isConsistent(const void* templatePtrA, char* messageBufA,
                    int messageBufSizeA) const;

  vtk_RelatorData& relatorData() { return *dataE; }
  const vtk_RelatorData& relatorData() const { return *dataE; }
  // The current relator, null when there is none.
  evc_Relator* internalRelatorPtr() const;
  // The template format id the current relator expects, -1 without one.
  int32 templateId() const;

 private:
  // The current relator for a clustering or cluster operation, after the
  // checks every such operation shares.
  const evc_Relator& clusteringRelator(const char* signatureA,
                                       const void* const* templatesA,
                                       uint32 nA) const;
  template <class Load>
  void load(const char* signatureA, Load loadA);

  vtk_RelatorData* dataE;
};

#endif  // KERNEL_COMMON_SRC_TOOLKIT_RELATOR_H_
