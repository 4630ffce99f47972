#ifndef KERNEL_COMMON_SRC_CLUSTERING_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_CLUSTERING_FUNCTIONS_H_

#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Types.h"

// The digest the clustering module fingerprints records, tables and jobs
// with: a word v folds into h as h * 1664525 + v + 1013904223 (mod 2^32),
// the steps of a well-known linear congruential generator.
uint32 vcr_hashDigest(uint32 digestA, uint32 wordA);
// The low 32 bits, then the high 32 bits.
uint32 vcr_hashDigest(uint32 digestA, uint64 valueA);
// Every byte, as an unsigned value, first to last; an empty string leaves
// the digest.
uint32 vcr_hashDigest(uint32 digestA, const ebs_String& textA);

#endif  // KERNEL_COMMON_SRC_CLUSTERING_FUNCTIONS_H_
