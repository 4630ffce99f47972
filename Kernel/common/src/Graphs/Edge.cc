/*
 * Stores an edge as its two node indices, in text or binary; the file overloads open a stream and
 * pass it to the stream overloads.
 */
#include "Kernel/common/src/Graphs/Edge.h"

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Runtime/TmplString.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

const ebs_ClassId& egp_Edge::pid() const {
  return ebs_classOf<egp_EDGE_ID>();
}

esm_OutStream& egp_Edge::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write("connection ");
    outA.write(indexAE);
    outA.write(", ");
    return outA.write(indexBE);
  }
  return outA.write(indexAE).write(indexBE);
}

esm_InStream& egp_Edge::read(esm_InStream& inA) {
  // The literals must match those that write puts out; the binary form has none.
  if (inA.text()) inA.check("connection");
  inA.read(indexAE);
  if (inA.text()) inA.check(",");
  return inA.read(indexBE);
}

void egp_Edge::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void egp_Edge::read(const char* fileA) {
  // The writer's caller picks the format, so the reader detects it.
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}
