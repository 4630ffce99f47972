/*
 * Defines the standard streams and binds them to handles 0, 1 and 2 at most once.
 */
#include "Kernel/common/src/Stream/StdStream.h"

#include "Kernel/common/src/Runtime/Functions.h"

esm_OutStreamRef eout;
esm_OutStreamRef eerr;
esm_OutStreamRef elog;
esm_InStreamRef ein;

namespace {

bool esm_initDoneG = false;
bool esm_initStdStreamDoneG = false;

}  // namespace

void esm_init() {
  if (esm_initDoneG) return;
  esm_initDoneG = true;
  ert_init();
  esm_initStdStream();
}

void esm_initStdStream() {
  if (esm_initStdStreamDoneG) return;
  esm_initStdStreamDoneG = true;
  eout.standardHandle(1);
  eerr.standardHandle(2);
  ein.standardHandle(0);
  // Copied after eout gets its handle, so elog receives 1 too.
  elog = eout;
}
