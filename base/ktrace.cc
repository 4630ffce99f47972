/*
 * Squeezes ids, sizes and names into 16-bit fields for trace records. A size can be unpacked again
 * approximately, a name only through the code-to-name line printed when its code is first used.
 * PackNameTo16 tracks announced codes in shown_names, which two one-shot flags empty or fill on
 * its next call. The functions at the end are profiling hooks that do nothing.
 */
#include "base/ktrace.h"

#include <cstdio>
#include <cstring>

#include "base/logging.h"

bool FLAGS_rpc_add_ktrace_annotations = false;
bool FLAGS_rpc_add_ktrace_clear_once = true;
bool FLAGS_rpc_add_ktrace_set_once = false;

namespace base {
namespace ktrace {
namespace {

// One bit per name code: set once the code has been announced.
uint8_t shown_names[65536 / 8];

}  // namespace

uint16_t PackRpcidTo16(uint64_t rpc_id) {
  return static_cast<uint16_t>(rpc_id & 0xFFFF);
}

uint16_t PackSizeTo16(uint32_t size) {
  if (size < 0x6000) return static_cast<uint16_t>(size);
  // Size is at least 0x6000 here, so e lies between 14 and 31 and clz never sees zero. 100000
  // (0x186A0) gives e 16, bits 4 and low byte 0xA0, hence 0x84A0, which unpacks to 98464.
  const int e = 31 - __builtin_clz(size);
  return static_cast<uint16_t>((e << 11) | (((size >> (e - 3)) & 7) << 8) |
                               (size & 0xFF));
}

uint32_t UnPackSizeFrom16(uint16_t code) {
  if (code < 0x6000) return code;
  const int e = code >> 11;
  return ((((code >> 8) & 7u) | 8u) << (e - 3)) | (code & 0xFFu);
}

uint16_t PackNameTo16(absl::string_view name) {
  uint16_t code = 0;
  for (unsigned char b : name) {
    code = static_cast<uint16_t>(((code << 5) | (code >> 11)) ^ b);
  }
  if (FLAGS_rpc_add_ktrace_clear_once) {
    fprintf(stderr, "PackNameTo16=clear once\n");
    LOG(INFO) << "PackNameTo16=clear once";
    memset(shown_names, 0, sizeof(shown_names));
    FLAGS_rpc_add_ktrace_clear_once = false;
  }
  // Runs after the clear, so with both flags set the table ends up full and nothing is announced.
  if (FLAGS_rpc_add_ktrace_set_once) {
    fprintf(stderr, "PackNameTo16=set once\n");
    LOG(INFO) << "PackNameTo16=set once";
    memset(shown_names, 0xFF, sizeof(shown_names));
    FLAGS_rpc_add_ktrace_set_once = false;
  }
  uint8_t& byte = shown_names[code >> 3];
  const uint8_t bit = static_cast<uint8_t>(1u << (code & 7));
  if ((byte & bit) != 0) return code;
  byte |= bit;
  fprintf(stderr, "PackNameTo16 %u;%.*s\n", code, static_cast<int>(name.size()),
          name.data());
  LOG(INFO) << "PackNameTo16 " << code << ";" << name;
  return code;
}

}  // namespace ktrace

void SubmitMutexProfileData(int64_t) {}
void SubmitSpinLockProfileData(const void*, int64_t) {}
void SampledTraceCV(const char*, const void*) {}
void SampledTraceMutex(const char*, const void*, int64_t) {}
bool GetMutexProfile(int64_t*, int64_t*) { return false; }

}  // namespace base
