/*
 * Copies, measures and stores an uncompressed pre-cue. writeFields() and readFields() hold the one
 * field order that both stored forms share; writeData() and readData() put a version in front and,
 * for binary data, wrap the fields in a checksummed block. update() runs the same writing code
 * into memory to obtain the size and hash, so it has to be called again after a field changes.
 */
#include "Kernel/common/src/PreCue/SclPreCue.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/PreImage/Checksummed.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/OutMemStream.h"

namespace {

const char* const kSclRead =
    "esm_InStream& vpt_SclPreCue::read( esm_InStream& inA )";

}  // namespace

eim_PreImage& vpt_SclPreCue::operator=(const eim_PreImage& preImageA) {
  if (const vpt_SclPreCue* other = as<vpt_SclPreCue>(preImageA, vpt_SCL_PRE_CUE_ID)) {
    return operator=(*other);
  }
  cannotConvert(preImageA);
}

evc_PreCue& vpt_SclPreCue::operator=(const evc_PreCue& preCueA) {
  if (const vpt_SclPreCue* other = as<vpt_SclPreCue>(preCueA, vpt_SCL_PRE_CUE_ID)) {
    return operator=(*other);
  }
  cannotConvert(preCueA);
}

vpt_SclPreCue& vpt_SclPreCue::operator=(const vpt_SclPreCue& preCueA) {
  if (this == &preCueA) return *this;
  idE = preCueA.idE;
  imageE = preCueA.imageE;
  graphE = preCueA.graphE;
  binarySizeE = preCueA.binarySizeE;
  hashE = preCueA.hashE;
  return *this;
}

// Both results are zeroed first because they are part of the bytes being measured; otherwise a
// second call would hash the first call's results. The sum wraps modulo 2^32. Bytes 1, 2, 3, 4, 5
// give 1 + 4 + 12 + 32 + 5 = 54, the shift starting again at the fifth byte.
void vpt_SclPreCue::update() {
  binarySizeE = 0;
  hashE = 0;
  esm_OutMemStream out(esm_IO_BINARY);
  write(out);
  const int64 size = out.size();
  const unsigned char* bytes = out.memPtr();
  uint32 hash = 0;
  for (int64 i = 0; i < size; ++i) hash += uint32(bytes[i]) << (i % 4);
  binarySizeE = static_cast<int32>(size);
  hashE = hash;
}

void vpt_SclPreCue::writeFields(esm_OutStream& outA) const {
  esm_writeAligned(outA, "id =    ", idE);
  esm_writeAligned(outA, "image = ", imageE);
  esm_writeAligned(outA, "graph = ", graphE);
  esm_writeAligned(outA, "binary size = ", binarySizeE);
  esm_writeAligned(outA, "hash =        ", hashE);
}

// The order must stay that of writeFields().
void vpt_SclPreCue::readFields(esm_InStream& inA) {
  esm_readField(inA, "id", idE);
  esm_readField(inA, "image", imageE);
  esm_readField(inA, "graph", graphE);
  esm_readField(inA, "binary size", binarySizeE);
  esm_readField(inA, "hash", hashE);
}

esm_OutStream& vpt_SclPreCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  if (outA.text()) {
    writeFields(outA);
    return outA;
  }
  vpi_writeChecksummed(outA, [&](esm_OutStream& blockA) { writeFields(blockA); });
  return outA;
}

esm_InStream& vpt_SclPreCue::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, false);
  // Reading into a separate object leaves this one unchanged when a field or the checksum throws.
  vpt_SclPreCue fresh;
  if (inA.text() || version < 101) {
    fresh.readFields(inA);
  } else {
    vpi_readChecksummed(inA, kSclRead,
                        [&](esm_InStream& blockA) { fresh.readFields(blockA); });
  }
  *this = fresh;
  return inA;
}
