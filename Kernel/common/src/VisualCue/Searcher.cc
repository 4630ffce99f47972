/*
 * Provides the defaults of a searcher that builds nothing: assigning and searching throw, naming
 * the actual class, while the clustering step and the stream functions do nothing. The file
 * overloads open a stream and hand it on.
 */
#include "Kernel/common/src/VisualCue/Searcher.h"

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Functions.h"

void evc_Searcher::assign(const ebs_ObjectCollection&, const evc_Relator&) {
  throw ert_Error("%s:\nfunction is not implemented in %s",
                  "void evc_Searcher::assign( const ebs_ObjectCollection& "
                  "cueArrA, const evc_Relator& relatorA )",
                  pid().nameE);
}

int32 evc_Searcher::clusterStep(float* progressA) {
  // Reports completion on the first call, so a caller that steps until progress is 1 ends at once.
  if (progressA != nullptr) *progressA = 1.0f;
  return 0;
}

void evc_Searcher::saveClusterData(esm_OutStream&) const {}

void evc_Searcher::loadClusterData(esm_InStream&) {}

int32 evc_Searcher::search(const evc_Cue&, int32, ebs_IntArr&,
                           ebs_FloatArr&) const {
  throw ert_Error("%s:\nfunction is not implemented in %s",
                  "int32 evc_Searcher::search( const evc_Cue& probeA, int32 "
                  "sizeA,\tebs_IntArr& idxArrA, ebs_FloatArr& simArrA ) const",
                  pid().nameE);
}

void evc_Searcher::saveClusterData(const char* fileA, esm_IOType typeA) const {
  ert_TmplPtr<esm_OutStream> out = esm_outStreamOpen(ert_String(fileA), typeA, true);
  // Calls the virtual stream overload, so a derived searcher that overrides it has its data
  // written to the file too.
  saveClusterData(*out);
}

void evc_Searcher::loadClusterData(const char* fileA) {
  // The kind is detected from the file, so the caller need not remember how it was saved.
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  loadClusterData(*in);
}
