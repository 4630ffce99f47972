/*
 * Streams a plane line as labelled text or as bare doubles, and finds where it crosses another
 * line.
 */
#include "Kernel/common/src/Tensor/Line.h"

#include <cmath>

#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

esm_OutStream& ets_Line::write(esm_OutStream& outA) const {
  if (!outA.text()) {
    startE.write(outA);
    return directionE.write(outA);
  }
  outA.write("start = ");
  startE.write(outA);
  outA.write('\n');
  outA.write("direction = ");
  directionE.write(outA);
  return outA.write('\n');
}

esm_InStream& ets_Line::read(esm_InStream& inA) {
  ets_Double2DVec start, direction;
  if (inA.text()) inA.check("start = ");
  start.read(inA);
  if (inA.text()) inA.check("direction = ");
  direction.read(inA);
  // Both fields change only after both vectors have been read, so an error thrown midway leaves
  // the old line whole.
  create(start, direction);
  return inA;
}

void ets_Line::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ets_Line::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

double ets_Line::intersection(const ets_Line& otherA) const {
  // Points of otherA share one product with its normal. From (0, 0) along (2, 0) to (3, -1) along
  // (0, 1): normal (-1, 0), d = -2, t = -3 / -2 = 1.5.
  ets_Double2DVec normal(-otherA.directionE.yE, otherA.directionE.xE);
  double d = directionE * normal;
  // Just above 2^-128: directions closer to parallel than this count as
  // parallel.
  if (std::fabs(d) < 2.938736052218037e-39) return 3.4028234663852886e38;
  return ((otherA.startE - startE) * normal) / d;
}
