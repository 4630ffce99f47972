/*
 * Aborts the program with a message naming the callback, and supplies a no-op function.
 */
#include "base/callback.h"

#include <cstdlib>

#include "base/logging.h"

void Closure::UnusedKeyMethod() {}

void CallbackUtils_::FailIsRepeatable(const char* name) {
  LOG(FATAL) << "A " << name
             << " made with NewCallback() is not a repeatable callback!";
  abort();
}

void DoNothing() {}
