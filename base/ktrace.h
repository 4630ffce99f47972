// Packing of trace annotations into 16-bit fields of compact kernel-trace
// records, and the mutex-contention profiling hooks (which record nothing
// here).
#ifndef BASE_KTRACE_H_
#define BASE_KTRACE_H_

#include <cstdint>

#include "absl/strings/string_view.h"

// Defined for the embedding process; nothing here reads it.
extern bool FLAGS_rpc_add_ktrace_annotations;
// When set, the next PackNameTo16 forgets every announced name (and clears
// the flag).
extern bool FLAGS_rpc_add_ktrace_clear_once;
// When set, the next PackNameTo16 marks every name as announced (and clears
// the flag).
extern bool FLAGS_rpc_add_ktrace_set_once;

namespace base {
namespace ktrace {

// The low 16 bits of the id.
uint16_t PackRpcidTo16(uint64_t rpc_id);
// Sizes below 0x6000 are their own code; larger ones keep their exponent,
// the three bits below the leading one and the low byte.
uint16_t PackSizeTo16(uint32_t size);
uint32_t UnPackSizeFrom16(uint16_t code);
// A 16-bit hash of `name`; the first use of each code is announced on
// standard error and in the log as "PackNameTo16 <code>;<name>".
uint16_t PackNameTo16(absl::string_view name);

}  // namespace ktrace

void SubmitMutexProfileData(int64_t cycles);
void SubmitSpinLockProfileData(const void* lock, int64_t cycles);
void SampledTraceCV(const char* label, const void* cv);
void SampledTraceMutex(const char* label, const void* mu, int64_t cycles);
// No profile is kept: false, and both outputs untouched.
bool GetMutexProfile(int64_t* a, int64_t* b);

}  // namespace base

#endif  // BASE_KTRACE_H_
