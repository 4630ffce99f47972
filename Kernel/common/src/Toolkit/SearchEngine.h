#ifndef KERNEL_COMMON_SRC_TOOLKIT_SEARCHENGINE_H_
#define KERNEL_COMMON_SRC_TOOLKIT_SEARCHENGINE_H_

#include "Kernel/common/src/Toolkit/Error.h"

class ebs_ObjectArr;
class ebs_ObjectRef;
class evc_Searcher;
class vtk_Relator;

// The toolkit's gallery search engine: a kernel searcher (read from a model
// file or memory block) finds the gallery templates most similar to a
// probe. assign hands it the caller's templates, used in place, and the
// relator of a relator handle: both must stay valid and unchanged until the
// next successful assign or the engine's end. A clustering searcher then
// needs clusterStep until it returns false, or loadClusterData.
//
// The engine holds a searcher or nothing (not loaded): a read that fails or
// finds no searcher keeps what the engine held. A refused assign keeps the
// previous gallery searchable. Copies clone the searcher only, which then
// needs its own assign. Failures throw vtk_Error beginning with the
// operation's signature.
class vtk_SearchEngine {
 public:
  vtk_SearchEngine();
  vtk_SearchEngine(const vtk_SearchEngine& engineA);
  virtual ~vtk_SearchEngine();
  virtual vtk_SearchEngine& operator=(const vtk_SearchEngine& engineA);

  // The file is opened under the name exactly as given.
  void read(const char* fileA);
  void read(const void* bufferPtrA, unsigned int bufferSizeA);

  // Gallery position i is templatePtrArrA[i]; sizeA must not be negative.
  void assign(const void* const* templatePtrArrA, int sizeA,
              const vtk_Relator& relatorA);
  // One step of building the cluster data; whether more are needed. The
  // completed share goes to *completedPtrA when that is not null.
  bool clusterStep(float* completedPtrA);
  // The cluster data in a binary file (created or overwritten), and back.
  void saveClusterData(const char* fileA) const;
  void loadClusterData(const char* fileA);

  // The gallery positions and similarities of the most similar templates,
  // best first, into the caller's arrays of sizeA entries (the rest -1 and
  // 0); the number found. sizeA must not be negative.
  int search(const void* probeTemplateA, int sizeA, int* idxArrA,
             float* simArrA) const;

 private:
  // The searcher; the not-loaded failure without one.
  evc_Searcher& searcher(const char* signatureA) const;
  template <class Read>
  void load(const char* signatureA, const char* fileA, Read readA);

  ebs_ObjectRef* searcherE;
  ebs_ObjectArr* galleryE;
};

#endif  // KERNEL_COMMON_SRC_TOOLKIT_SEARCHENGINE_H_
