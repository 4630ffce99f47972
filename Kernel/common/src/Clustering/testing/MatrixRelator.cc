/*
 * Serves similarities from a square matrix held row by row, looked up by the ids of two id cues.
 * size() must come before set(), since it fixes the row length and clears all elements to 0.
 */
#include "Kernel/common/src/Clustering/testing/MatrixRelator.h"

#include "Kernel/common/src/Clustering/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/IdCue.h"

EBS_DEFINE_CLASS_MODULE(e24, E24_CLASS_LIST);

void e24_init() {
  static bool done = false;
  if (done) return;
  done = true;
  vcr_init();
  e24_classRegistryInit();
}

void e24_MatrixRelator::size(int32 nA) {
  sizeE = nA;
  simsE.size(nA * nA, false);
  simsE.init(0.0f);
}

// Writing both halves makes the order of the two cues irrelevant. With size 4, the pair (1,3) goes
// to elements 7 and 13.
void e24_MatrixRelator::set(int32 iA, int32 jA, float simA) {
  simsE[iA * sizeE + jA] = simA;
  simsE[jA * sizeE + iA] = simA;
}

float e24_MatrixRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const auto* a = dynamic_cast<const evc_IdCue*>(&cue1A);
  const auto* b = dynamic_cast<const evc_IdCue*>(&cue2A);
  if (a == nullptr || b == nullptr || a->idE < 0 || b->idE < 0 || a->idE >= sizeE ||
      b->idE >= sizeE) {
    throw ert_Error("e24_MatrixRelator: the templates are no id cues of the matrix");
  }
  // Counted after the checks, so a refused pair adds nothing.
  ++callsE;
  return simsE[a->idE * sizeE + b->idE];
}

esm_OutStream& e24_MatrixRelator::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "size", sizeE);
  esm_writeField(outA, "sims", simsE);
  return outA;
}

esm_InStream& e24_MatrixRelator::readData(esm_InStream& inA) {
  // Reads into a separate object, so a read that throws leaves this one unchanged. The limit of
  // 4096 keeps the squared size, at most 16777216, within int32.
  e24_MatrixRelator read;
  esm_readField(inA, "size", read.sizeE);
  esm_readField(inA, "sims", read.simsE);
  if (read.sizeE < 0 || read.sizeE > 4096 || read.simsE.size() != read.sizeE * read.sizeE) {
    inA.parseError("e24_MatrixRelator: %i similarities for size %i", read.simsE.size(),
                   read.sizeE);
  }
  *this = read;
  return inA;
}

float e24_PluginMatrixRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  // A copied or read relator has no parent and throws here until setParent() gives it one.
  if (needsParent()) throw ert_Error("e24_PluginMatrixRelator: used without its parent");
  return e24_MatrixRelator::sim(cue1A, cue2A);
}
