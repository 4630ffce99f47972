// What is known about the processor. This build fills it on the generic
// path: no identification instructions are used, so identity, cache and
// feature fields stay unknown and only the core count is measured.
#ifndef BASE_CPUID_H_
#define BASE_CPUID_H_

#include <cstdint>
#include <string>

#include "base/runtime_flag.h"

namespace base {

extern RuntimeFlag<double> FLAGS_hyperthreading_factor;
extern RuntimeFlag<bool> FLAGS_use_slow_cpuid;

enum CPUFeature { kMaxCPUFeature = 39 };

struct CPUIDInfo {
  std::string brand = "Non-x86 Processor";
  std::string vendor_id;
  int32_t vendor = 0;  // 1 Intel, 2 AMD, 10 IBM
  int32_t valid = 0;
  int32_t family = -1, model = -1, stepping = -1, ext1 = -1, ext2 = -1;
  int32_t cores = 1;
  int32_t cores_per_package = 1;
  int32_t hyperthreads_per_core = 1;
  int32_t hyperthread_id_shift = 0;
  int32_t physical_bits = 0, virtual_bits = 0;
  int32_t l1_size_kb = -1, l1_line = -1, l1_assoc = -1;
  int32_t l2_size_kb = -1, l2_line = -1, l2_assoc = -1;
  int32_t l3_size_kb = -1, l3_line = -1, l3_assoc = -1;
  std::string descriptions[7];
  uint32_t features[3] = {0, 0, 0};

  // Creates the process's information; a second call is fatal.
  static void Initialize();
  // Whether `feature` (0..39) is present.
  static bool TestFeature(int feature);
};

void InitCPUIDInfo();
const CPUIDInfo& GetCPUIDInfo();

std::string CPUVendorIDString();
bool IsIntelCPU();
bool IsAMDCPU();
// Reads the stored vendor without initialising.
bool IsIBMCPU();
bool IsHyperthreadingOn();
int NumContextsPerCPU();
int NumCPUCores();
int NumPhysicalPackages();
int NumImplementedPhysicalBits();
int NumImplementedVirtualBits();
int L1CacheSize();
int L1CacheLineSize();
int L1CacheAssoc();
int L2CacheSize();
int L2CacheLineSize();
int L2CacheAssoc();
int L3CacheSize();
int L3CacheLineSize();
int L3CacheAssoc();
int CPUFamilyNumber();
int CPUModelNumber();
double EffectiveMaxCoreCPURate();
double EffectiveMaxTotalCPURate();

// Brand, identity and address widths, then the descriptions.
std::string CPUIDInfoString();
// "brand (N cores) dL1:32KB dL2:256KB dL3:8MB"; empty while unidentified.
std::string CompactCPUIDInfoString();

// The processor the calling thread runs on.
int CPULogicalId();
// A dense core number 0..cores-1, handed out in the order processors first
// ask.
int CPUCoreId();
int SlowCPUCoreId();

namespace internal {
std::string CompactCPUIDInfoString(const CPUIDInfo& info);
void ResetCPUCoreIdsForTesting();
}  // namespace internal

}  // namespace base

#endif  // BASE_CPUID_H_
