/*
 * Keeps one process-wide description of the processor, built on first use through a once flag, and
 * answers the feature, cache and core-count queries from it. It also maps the current logical CPU
 * to a small dense core id, handing ids out in the order in which cores are first seen. That
 * mapping reads atomics on the fast path and takes core_lock only for a core without an id. The
 * module initializer fills in the description early and chooses whether to warn about slow core
 * ids or allocate a per-CPU table.
 */
#include "base/cpuid.h"

#include <sched.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/internal/spinlock.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/strings/str_cat.h"
#include "base/initializer.h"
#include "base/logging.h"
#include "base/once.h"

namespace base {

RuntimeFlag<double> FLAGS_hyperthreading_factor(1.2);
RuntimeFlag<bool> FLAGS_use_slow_cpuid(false);

namespace {

// Set once and never freed, so references returned by GetCPUIDInfo stay valid.
CPUIDInfo* cpuid = nullptr;
std::atomic<uint32_t> cpuid_once{0};

// Feature -> (word, bit); word 0 means absent.
struct FeatureBit {
  int8_t word;
  int8_t bit;
};

// Each list gives, by position, the feature stored in that bit: the first list starts with 19, so
// feature 19 is word 1, bit 0, and 39 is word 2, bit 5. Static storage starts at zero, so a
// feature in neither list stays absent.
const FeatureBit* FeatureTable() {
  static FeatureBit table[kMaxCPUFeature + 1];
  // The initializer of a static local runs once even with several threads, so no caller sees a
  // half-filled table.
  static const bool filled = [] {
    const int second[] = {19, 11, 12, 14, 27, 28, 29, 30, 31, 32, 33,
                          34, 35, 36, 37, 22, 23, 7,  9,  8,  38, 16,
                          15, 0,  17, 10, 26, 21, 13, 18, 20, 1};
    for (int bit = 0; bit < 32; ++bit) table[second[bit]] = {1, static_cast<int8_t>(bit)};
    const int third[] = {2, 3, 5, 6, 4, 39, 24, 25};
    for (int bit = 0; bit < 8; ++bit) table[third[bit]] = {2, static_cast<int8_t>(bit)};
    return true;
  }();
  (void)filled;
  return table;
}

// Sparse core id -> dense id | 0x400.
constexpr int kMaxSparseCores = 1024;
// Lies above the id bits, so that dense id 0 is stored as 0x400 and differs from 0, which means
// not yet assigned.
constexpr int kAssigned = 0x400;
std::atomic<int> core_ids[kMaxSparseCores];
// Guarded by core_lock.
int next_core_id = 0;
ABSL_CONST_INIT absl::base_internal::SpinLock core_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);

std::vector<int>* per_cpu_table = nullptr;

}  // namespace

void CPUIDInfo::Initialize() {
  CHECK(cpuid == nullptr) << "Initialize" " ran more than once";
  auto* info = new CPUIDInfo;
  info->cores = absl::base_internal::NumCPUs();
  // Turns logical processors into cores: 8 processors with 2 threads each give 4. The test also
  // keeps a zero from being used as a divisor.
  if (info->hyperthreads_per_core != 1 && info->hyperthreads_per_core > 0) {
    info->cores /= info->hyperthreads_per_core;
  }
  // Published only when complete; until then the pointer is null.
  cpuid = info;
}

void InitCPUIDInfo() { ZandroOnceInit(&cpuid_once, &CPUIDInfo::Initialize); }

const CPUIDInfo& GetCPUIDInfo() {
  InitCPUIDInfo();
  return *cpuid;
}

bool CPUIDInfo::TestFeature(int feature) {
  const CPUIDInfo& info = GetCPUIDInfo();
  // Out-of-range features count as absent, which also keeps the table index in bounds.
  if (feature < 0 || feature > kMaxCPUFeature) return false;
  const FeatureBit f = FeatureTable()[feature];
  if (f.word == 0) return false;
  return (info.features[f.word] >> f.bit) & 1;
}

std::string CPUVendorIDString() { return GetCPUIDInfo().vendor_id; }
bool IsIntelCPU() { return GetCPUIDInfo().vendor == 1; }
bool IsAMDCPU() { return GetCPUIDInfo().vendor == 2; }
// Reads the pointer directly and does not trigger initialization, so the answer is false until the
// description exists.
bool IsIBMCPU() { return cpuid != nullptr && cpuid->vendor == 10; }
bool IsHyperthreadingOn() { return GetCPUIDInfo().hyperthreads_per_core > 1; }
int NumContextsPerCPU() { return GetCPUIDInfo().hyperthreads_per_core; }
int NumCPUCores() { return GetCPUIDInfo().cores; }
int NumPhysicalPackages() {
  return GetCPUIDInfo().cores / GetCPUIDInfo().cores_per_package;
}
int NumImplementedPhysicalBits() { return GetCPUIDInfo().physical_bits; }
int NumImplementedVirtualBits() { return GetCPUIDInfo().virtual_bits; }
int L1CacheSize() { return GetCPUIDInfo().l1_size_kb; }
int L1CacheLineSize() { return GetCPUIDInfo().l1_line; }
int L1CacheAssoc() { return GetCPUIDInfo().l1_assoc; }
int L2CacheSize() { return GetCPUIDInfo().l2_size_kb; }
int L2CacheLineSize() { return GetCPUIDInfo().l2_line; }
int L2CacheAssoc() { return GetCPUIDInfo().l2_assoc; }
int L3CacheSize() { return GetCPUIDInfo().l3_size_kb; }
int L3CacheLineSize() { return GetCPUIDInfo().l3_line; }
int L3CacheAssoc() { return GetCPUIDInfo().l3_assoc; }
int CPUFamilyNumber() { return GetCPUIDInfo().family; }
int CPUModelNumber() { return GetCPUIDInfo().model; }

double EffectiveMaxCoreCPURate() {
  // With hyperthreading a core counts as more than one, 1.2 by default, so 4 such cores give a
  // total rate of 4.8.
  return IsHyperthreadingOn() ? FLAGS_hyperthreading_factor.Get() : 1.0;
}

double EffectiveMaxTotalCPURate() {
  return EffectiveMaxCoreCPURate() * NumCPUCores();
}

std::string CPUIDInfoString() {
  const CPUIDInfo& info = GetCPUIDInfo();
  std::string out = absl::StrCat(
      info.brand, "\n", "family: ", info.family, " model: ", info.model,
      " stepping: ", info.stepping, "\n", "implemented physical bits: ",
      info.physical_bits, "\n", "implemented virtual bits: ", info.virtual_bits,
      "\n");
  for (int i = 0; i < 6; ++i) {
    if (!info.descriptions[i].empty()) absl::StrAppend(&out, info.descriptions[i], "\n");
  }
  return out;
}

namespace internal {

// Takes the description as a parameter, so it can be used with any values. A description that is
// not valid gives an empty string.
std::string CompactCPUIDInfoString(const CPUIDInfo& info) {
  if (info.valid == 0) return "";
  std::string out = info.brand;
  if (info.cores > 1) absl::StrAppend(&out, " (", info.cores, " cores)");
  auto line = [](int size) {
    // A 64-byte line is treated as usual and left out; 32 would add "/32B".
    return size == 64 ? std::string() : absl::StrCat("/", size, "B");
  };
  // A size of -1 leaves that cache level out.
  if (info.l1_size_kb != -1) {
    absl::StrAppend(&out, " dL1:", info.l1_size_kb, "KB", line(info.l1_line));
  }
  if (info.l2_size_kb != -1) {
    absl::StrAppend(&out, " dL2:", info.l2_size_kb, "KB", line(info.l2_line));
  }
  if (info.l3_size_kb != -1) {
    // Shown in whole megabytes, rounded down: 8192 KB gives 8MB.
    absl::StrAppend(&out, " dL3:", info.l3_size_kb / 1024, "MB", line(info.l3_line));
  }
  return out;
}

void ResetCPUCoreIdsForTesting() {
  absl::base_internal::SpinLockHolder lock(&core_lock);
  for (std::atomic<int>& id : core_ids) id.store(0);
  next_core_id = 0;
}

}  // namespace internal

std::string CompactCPUIDInfoString() {
  return internal::CompactCPUIDInfoString(GetCPUIDInfo());
}

int CPULogicalId() {
  const int cpu = sched_getcpu();
  // sched_getcpu returns a negative value on failure. The thread may move to another CPU right
  // after the call, so the result is only a hint.
  CHECK(0 <= cpu);
  return cpu;
}

int SlowCPUCoreId() {
  const int cores = NumCPUCores();
  if (cores < 2) return 0;
  // The shift drops the bits that tell the threads of one core apart: with a shift of 1, CPUs 4
  // and 5 both give 2.
  const int sparse = CPULogicalId() >> GetCPUIDInfo().hyperthread_id_shift;
  CHECK(sparse < kMaxSparseCores);
  // The common path takes no lock; the acquire pairs with the release store below.
  int id = core_ids[sparse].load(std::memory_order_acquire);
  if (id != 0) return id & 0x3FF;
  absl::base_internal::SpinLockHolder lock(&core_lock);
  // Looked up again, because another thread may have assigned the id while this one waited for the
  // lock.
  id = core_ids[sparse].load(std::memory_order_relaxed);
  if (id == 0) {
    // Ids wrap at the core count: with 4 cores, a fifth distinct sparse id gets 0 again. At most
    // 1024 are handed out, so they fit below the marker bit.
    id = (next_core_id % cores) | kAssigned;
    ++next_core_id;
    core_ids[sparse].store(id, std::memory_order_release);
  }
  return id & 0x3FF;
}

int CPUCoreId() { return SlowCPUCoreId(); }

namespace {
bool RunningOnValgrind() {
  const char* v = getenv("RUNNING_ON_VALGRIND");
  // Unset and "0" both mean no; any other value, even an empty one, means yes.
  return v != nullptr && strcmp(v, "0") != 0;
}
}  // namespace

}  // namespace base

REGISTER_MODULE_INITIALIZER(cpuid, {
  base::InitCPUIDInfo();
  const int processors = absl::base_internal::NumCPUs();
  if (base::FLAGS_use_slow_cpuid.Get() || base::RunningOnValgrind()) {
    // With a single processor there is nothing to slow down, so no warning is logged.
    if (processors >= 2) {
      LOG(WARNING) << "Using compatibility CPUCoreId, which will run slowly.";
    }
  } else if (base::per_cpu_table == nullptr) {
    // One entry per processor, each starting at -1. An existing table is left alone.
    base::per_cpu_table = new std::vector<int>(processors, -1);
  }
});
