/*
 * Wraps a kernel clusterer behind a plain interface and runs it over an array of ClusterInfo
 * records. A Clusterer owns one object reference, allocated by RawInit and filled by Load or
 * CopyFrom; the accessors and Cluster go through Loaded, which ends the process when no clusterer
 * is there. Create, Assign and Merge all lead to Cluster, which checks its arguments and records
 * first and then lets the kernel read and write the records through callbacks. Misuse is reported
 * through SdkFatal, not by return values, and calls into the kernel object are made inside
 * SdkGuard.
 */
#include "face/sdk/internal/clusterer.h"

#include <string>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Toolkit/ClusterRecords.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "base/logging.h"
#include "face/sdk/internal/job.h"
#include "face/sdk/internal/object_load.h"
#include "face/sdk/internal/relator.h"
#include "face/sdk/internal/sdk.h"

namespace brambeth_vision_face_sdk {

namespace {

// The loaded clusterer, or the process ends.
evc_Clusterer& Loaded(const ebs_ObjectRef& ref) {
  evc_Clusterer* clusterer = vtk_cluster::clustererIn(ref);
  if (clusterer == nullptr) SdkFatal("Clusterer was not loaded");
  return *clusterer;
}

// The object read must be a clusterer; a stored null reference names none.
void RequireClusterer(const ebs_ObjectRef& ref) {
  // The null reference is handled first, since it has no object whose class could be compared.
  if (ref.empty()) SdkFatal("Incorrect object loaded: ");
  internal::RequireLoadedClass(ref, evc_CLUSTERER_ID);
}

}  // namespace

// ---- ClusterInfo

void ClusterInfo::RawInit() {
  template_ptr = nullptr;
  in_cluster_id = 0;
  in_repel_id = 0;
  in_attract_id = 0;
  out_cluster_id = 0;
  out_confidence = 0.0f;
}

// Copies the template pointer, not the template: both records then refer to the same words, which
// must outlive them both.
ClusterInfo& ClusterInfo::CopyFrom(const ClusterInfo& other) {
  template_ptr = other.template_ptr;
  in_cluster_id = other.in_cluster_id;
  in_repel_id = other.in_repel_id;
  in_attract_id = other.in_attract_id;
  out_cluster_id = other.out_cluster_id;
  out_confidence = other.out_confidence;
  return *this;
}

bool ClusterInfo::CheckConsistency() const {
  // The two fault cases have no break because SdkFatal does not return. The result is therefore
  // true whenever there is one.
  switch (vtk_cluster::fault(template_ptr)) {
    case vtk_cluster::kNullTemplate:
      SdkFatal("Template pointer is NULL");
    case vtk_cluster::kCorruptTemplate:
      SdkFatal("Template is corrupt");
    case vtk_cluster::kSound:
      break;
  }
  return true;
}

// Carries only the three input ids; the kernel gets the template through a callback of its own in
// Cluster.
void CopyInputInfo(const ClusterInfo* info, evc_CueInfo* cue_info) {
  cue_info->inClusterIdE = info->in_cluster_id;
  cue_info->inRepelIdE = info->in_repel_id;
  cue_info->inAttractIdE = info->in_attract_id;
}

// Writes only the output fields, so the caller's input ids and template pointer survive a run.
void CopyOutputInfo(const evc_CueInfo* cue_info, ClusterInfo* info) {
  info->out_cluster_id = cue_info->outClusterIdE;
  info->out_confidence = cue_info->outConfidenceE;
}

// ---- Clusterer

void Clusterer::RawInit() { ref_ = new ebs_ObjectRef(); }

// The reference belongs to this object. RawInit must have allocated it before Load, CopyFrom or an
// accessor runs, as they dereference it without a test.
Clusterer::~Clusterer() { delete ref_; }

void Clusterer::CopyFrom(const Clusterer& other) {
  if (this == &other) return;
  // The copy is complete before ref_ changes; after the swap the local holds the former reference
  // and releases it on return.
  ebs_ObjectRef clone = SdkGuard([&] { return ebs_ObjectRef(*other.ref_); });
  ref_->swap(clone);
}

void Clusterer::Load(const char* file) {
  internal::LoadObjectAsNamed(file, ref_);
  // The class is checked after ref_ has been filled, which is enough because a mismatch ends the
  // process.
  RequireClusterer(*ref_);
}

void Clusterer::Load(const void* buffer, unsigned int size) {
  internal::LoadObject(buffer, size, ref_);
  RequireClusterer(*ref_);
}

// The accessors from here to SupportsProcessor share one pattern: Loaded runs first, outside the
// guard, and then the kernel call runs inside it.
int Clusterer::GetThreads() const {
  const evc_Clusterer& c = Loaded(*ref_);
  return SdkGuard([&] { return c.getThreads(); });
}

void Clusterer::SetThreads(int threads) {
  evc_Clusterer& c = Loaded(*ref_);
  SdkGuard([&] { c.setThreads(threads); });
}

long long Clusterer::GetMemoryLimit() const {
  const evc_Clusterer& c = Loaded(*ref_);
  return SdkGuard([&] { return c.getMemoryLimit(); });
}

void Clusterer::SetMemoryLimit(long long bytes) {
  evc_Clusterer& c = Loaded(*ref_);
  SdkGuard([&] { c.setMemoryLimit(bytes); });
}

long long Clusterer::GetMemoryUsed() const {
  const evc_Clusterer& c = Loaded(*ref_);
  return SdkGuard([&] { return c.getMemoryUsed(); });
}

float Clusterer::GetMinEfficiency() const {
  const evc_Clusterer& c = Loaded(*ref_);
  return SdkGuard([&] { return c.getMinEfficiency(); });
}

void Clusterer::SetMinEfficiency(float efficiency) {
  evc_Clusterer& c = Loaded(*ref_);
  SdkGuard([&] { c.setMinEfficiency(efficiency); });
}

float Clusterer::GetEfficiency() const {
  const evc_Clusterer& c = Loaded(*ref_);
  return SdkGuard([&] { return c.getEfficiency(); });
}

bool Clusterer::SupportsProcessor() const {
  const evc_Clusterer& c = Loaded(*ref_);
  return SdkGuard([&] { return c.supportsProcessor(); });
}

void Clusterer::SetProcessorPlug(ebs_Object* plug) {
  evc_Clusterer& c = Loaded(*ref_);
  ebs_Processor* processor = nullptr;
  // A null plug is allowed and reaches setProcessor as null. Any other plug must pass both the
  // class id test and the cast; failing either leaves processor null, and the message then names
  // the plug's class.
  if (plug != nullptr) {
    if (plug->is(ebs_PROCESSOR_ID))
      processor = dynamic_cast<ebs_Processor*>(plug);
    if (processor == nullptr) {
      SdkFatal(std::string("Invalid Processor ") + plug->pid().nameE);
    }
  }
  SdkGuard([&] { c.setProcessor(processor); });
}

void Clusterer::SetProcessor(Processor* processor) {
  SetProcessorPlug(processor != nullptr ? processor->Plug() : nullptr);
}

void Clusterer::CheckConsistency(int size, ClusterInfo* info_arr) const {
  // A null array is accepted when there are no records, as the loop then never touches it.
  if (size > 0) CHECK(info_arr != nullptr);
  for (int i = 0; i < size; ++i) info_arr[i].CheckConsistency();
}

// The operation arrives as an int and is cast back below, so it must be a value of
// vtk_cluster::Operation, as in the three callers.
int Clusterer::Cluster(int operation, const Relator& relator, float threshold,
                       int size, ClusterInfo* info_arr) const {
  const evc_Clusterer& clusterer = Loaded(*ref_);
  const evc_Relator* current = internal::CurrentRelator(relator);
  if (current == nullptr) SdkFatal("Relator was not loaded");
  // The kernel's arrays are sized with the count: a negative one is
  // refused before any record is read.
  if (size < 0) SdkFatal("Invalid number of records: " + std::to_string(size));
  if (size > 0) CHECK(info_arr != nullptr);
  // All templates are checked before the run starts, so a corrupt one in the last record ends the
  // process before any record has been given a result.
  CheckConsistency(size, info_arr);
  return SdkGuard([&] {
    // The kernel addresses records by index, and the callbacks map index i to info_arr[i]: the
    // first supplies the template words, the second fills the cue's input ids, the third stores
    // the outcome. Results thus land in the caller's own array, which must stay in place during
    // the call.
    return vtk_cluster::run(
        clusterer, static_cast<vtk_cluster::Operation>(operation), *current,
        threshold, size,
        [&](int32 i) {
          return static_cast<const uint32*>(info_arr[i].template_ptr);
        },
        [&](int32 i, evc_CueInfo& info) { CopyInputInfo(&info_arr[i], &info); },
        [&](int32 i, const evc_CueInfo& info) {
          CopyOutputInfo(&info, &info_arr[i]);
        });
  });
}

int Clusterer::CreateClusters(const Relator& relator, float threshold, int size,
                              ClusterInfo* info_arr) const {
  // This and the two methods below differ only in the operation they pass; the checks and the
  // meaning of size and info_arr are those of Cluster.
  return Cluster(vtk_cluster::kCreate, relator, threshold, size, info_arr);
}

int Clusterer::AssignClusters(const Relator& relator, float threshold, int size,
                              ClusterInfo* info_arr) const {
  return Cluster(vtk_cluster::kAssign, relator, threshold, size, info_arr);
}

int Clusterer::MergeClusters(const Relator& relator, float threshold, int size,
                             ClusterInfo* info_arr) const {
  return Cluster(vtk_cluster::kMerge, relator, threshold, size, info_arr);
}

}  // namespace brambeth_vision_face_sdk
