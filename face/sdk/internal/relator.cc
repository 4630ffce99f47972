/*
 * Compares and clusters templates with a kernel relator that was loaded or lent by a plug-in.
 * `loaded_` owns what was read, while `current_` is a plain pointer to the relator in use, either
 * that object or the plug-in. Load, SetPlugin and CopyFrom move the pointer, and the comparing and
 * clustering methods work through it. With the consistency check on, they test their templates
 * first and end the process at a corrupt one, before the kernel work starts inside SdkGuard.
 */
#include "face/sdk/internal/relator.h"

#include <algorithm>
#include <string>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Toolkit/RelatorInputs.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "base/logging.h"
#include "face/sdk/internal/object_load.h"
#include "face/sdk/internal/sdk.h"

namespace brambeth_vision_face_sdk {

namespace internal {
// May return null: unlike Current, it does not end the process when no relator is in use.
evc_Relator* CurrentRelator(const Relator& relator) { return relator.current_; }
}  // namespace internal

namespace {

const char kNoRelator[] = "No relator loaded! Call 'Load' once.";

// Gives null both for no object and for one of another class. SetPlugin treats that as fatal for
// an object it was handed, while its reset and CopyFrom take it to mean that no relator is in use.
evc_Relator* AsRelator(ebs_Object* object) {
  return object != nullptr && object->is(evc_RELATOR_ID)
             ? dynamic_cast<evc_Relator*>(object)
             : nullptr;
}

// Ends the process with "<prefix>[i] is corrupt!" for the first template of
// the list that fails the flat-template test.
void CheckList(const char* prefix, const void* const* templates, unsigned n) {
  // A negative result means that no template failed. An index of 2 with the prefix "Template"
  // gives "Template[2] is corrupt!".
  const int64 bad = vtk_relator::firstCorrupt(templates, n);
  if (bad >= 0) {
    SdkFatal(std::string(prefix) + "[" + std::to_string(bad) +
             "] is corrupt!");
  }
}

// Callers use the pointer they have just tested right after this call, so it must not return.
[[noreturn]] void Missing(const evc_Relator& relator, const char* what) {
  SdkFatal(std::string("The relator '") + relator.pid().nameE +
           "' offers no " + what + ".");
}

}  // namespace

Relator::Relator()
    : loaded_(new ebs_ObjectRef()), current_(nullptr), consistency_check_(true) {}

Relator::~Relator() { delete loaded_; }

// The load replaces what `loaded_` held, so `current_` has to be set again before it is used. This
// also ends the use of a plug-in, since the pointer now leads to the loaded relator.
void Relator::Load(const char* file) {
  internal::LoadObject(file, loaded_);
  current_ = dynamic_cast<evc_Relator*>(
      &internal::RequireLoadedClass(*loaded_, evc_RELATOR_ID));
}

void Relator::Load(const void* buffer, unsigned size) {
  internal::LoadObject(buffer, size, loaded_);
  current_ = dynamic_cast<evc_Relator*>(
      &internal::RequireLoadedClass(*loaded_, evc_RELATOR_ID));
}

void Relator::SetPlugin(ebs_Object* plugin) {
  if (plugin == nullptr) {
    // Goes back to the loaded relator, or to none if nothing was loaded.
    current_ = AsRelator(loaded_->get());
    return;
  }
  evc_Relator* relator = AsRelator(plugin);
  if (relator == nullptr) {
    SdkFatal(std::string("Object '") + plugin->pid().nameE +
             "' is not a valid plugin\n");
  }
  // Set only after the class test. The plug-in is not owned here and must outlive its use.
  current_ = relator;
}

void Relator::ConsistencyCheck(bool on) { consistency_check_ = on; }

const evc_Relator& Relator::Current() const {
  if (current_ == nullptr) SdkFatal(kNoRelator);
  return *current_;
}

// With the check off, the templates go to the kernel untested, so the caller has to be sure they
// are well formed.
float Relator::Compare(const void* t1, const void* t2) const {
  if (consistency_check_) {
    if (!evc_consistent(t1)) SdkFatal("Template 1 is corrupt!");
    if (!evc_consistent(t2)) SdkFatal("Template 2 is corrupt!");
  }
  return SdkGuard([&] { return vtk_relator::similarity(current_, t1, t2); });
}

void Relator::Compare(const void* probe, const void* const* templates,
                      unsigned n, float* scores) const {
  if (consistency_check_) {
    if (!evc_consistent(probe)) SdkFatal("Template is corrupt!");
    // The whole list is tested before the first score is written. `scores` needs room for `n`
    // values, in the order of the templates.
    CheckList("Template", templates, n);
  }
  SdkGuard([&] {
    for (unsigned i = 0; i < n; ++i) {
      scores[i] = vtk_relator::similarity(current_, probe, templates[i]);
    }
  });
}

// The shared entry check for the clustering methods: a relator must be in use, the templates and
// ids must pass, and the relator must offer a clusterer. Turning the consistency check off skips
// the test of the ids as well as that of the templates.
const evc_Relator& Relator::ClusteringRelator(const void* const* templates,
                                              unsigned n,
                                              const int* ids) const {
  const evc_Relator& relator = Current();
  if (consistency_check_) {
    for (unsigned i = 0; i < n; ++i) {
      if (!evc_consistent(templates[i])) {
        SdkFatal("Template[" + std::to_string(i) + "] is corrupt!");
      }
      // -1 is the lowest value accepted: a -2 at index 3 ends the process with "id_arr[3] contains
      // invalid value". ReduceCluster has no ids and passes null.
      if (ids != nullptr && ids[i] < -1) {
        SdkFatal("id_arr[" + std::to_string(i) + "] contains invalid value");
      }
    }
  }
  if (relator.clustererPtr() == nullptr) Missing(relator, "clusterer");
  return relator;
}

// `ids` is tested as input and then handed on as a writable array, so it needs `n` entries on
// entry.
int Relator::CreateClusters(const void* const* templates, unsigned n,
                            float threshold, int max_cluster_size,
                            int* ids) const {
  const evc_Relator& relator = ClusteringRelator(templates, n, ids);
  return SdkGuard([&] {
    return vtk_relator::createClusters(relator, templates, ids, n, threshold,
                                       max_cluster_size, nullptr, nullptr);
  });
}

int Relator::AssignClusters(const void* const* templates, unsigned n,
                            float threshold, int /*max_cluster_size*/,
                            int* ids) const {
  const evc_Relator& relator = ClusteringRelator(templates, n, ids);
  return SdkGuard([&] {
    return vtk_relator::assignClusters(relator, templates, ids, n, threshold, nullptr,
                                       nullptr);
  });
}

int Relator::ReduceCluster(const void* const* templates, unsigned n,
                           unsigned max_sub_set_size, int* indices) const {
  const evc_Relator& relator = ClusteringRelator(templates, n, nullptr);
  return SdkGuard([&] {
    ebs_IntArr chosen;
    const unsigned count =
        vtk_relator::clusterSubSet(relator, templates, n, max_sub_set_size, chosen);
    // The choice is made in a kernel array and copied out, so `indices` must have room for the
    // returned count. Entries beyond the count are left alone.
    for (unsigned i = 0; i < count; ++i) {
      indices[i] = chosen[static_cast<int32>(i)];
    }
    return static_cast<int>(count);
  });
}

float Relator::CompareClusters(const void* const* a, unsigned na,
                               const void* const* b, unsigned nb) const {
  const evc_Relator& relator = Current();
  if (consistency_check_) {
    // The prefixes tell the lists apart, so a bad second entry of `b` is reported as
    // "Template2[1]".
    CheckList("Template1", a, na);
    CheckList("Template2", b, nb);
  }
  const evc_ClusterRelator* cluster_relator = relator.clusterRelatorPtr();
  if (cluster_relator == nullptr) Missing(relator, "cluster relator");
  return SdkGuard([&] {
    // The cluster relator works on cue objects, not raw templates, so both lists are converted and
    // `ext` is set up from the relator in use to compare them.
    ebs_ObjectArr cues1, cues2;
    vtk_relator::extCues(a, na, cues1);
    vtk_relator::extCues(b, nb, cues2);
    evc_ExtRelator ext;
    vtk_relator::extRelator(&relator, nullptr, nullptr, ext);
    return cluster_relator->compareClusters(ext, cues1, cues2);
  });
}

float Relator::CompareToCluster(const void* probe, const void* const* a,
                                unsigned n) const {
  const evc_Relator& relator = Current();
  if (consistency_check_) {
    if (!evc_consistent(probe)) SdkFatal("Probe template is corrupt!");
    CheckList("Template", a, n);
  }
  const evc_ClusterRelator* cluster_relator = relator.clusterRelatorPtr();
  if (cluster_relator == nullptr) Missing(relator, "cluster relator");
  return SdkGuard([&] {
    ebs_ObjectArr cues;
    vtk_relator::extCues(a, n, cues);
    // The probe becomes a single cue, while the cluster is passed as an array of them.
    evc_ExtCue probe_cue;
    vtk_relator::pointAt(probe_cue, probe);
    evc_ExtRelator ext;
    vtk_relator::extRelator(&relator, nullptr, nullptr, ext);
    return cluster_relator->compareToCluster(ext, probe_cue, cues);
  });
}

// Runs whether or not the consistency check is on, but still needs a relator. It catches kernel
// errors itself instead of using SdkGuard, so a failure is logged and answered with false and the
// process goes on. `message` is written only when the relator reports an inconsistency; it is left
// alone on success and after a kernel error.
bool Relator::IsConsistent(const void* t, std::string* message) const {
  const evc_Relator& relator = Current();
  try {
    ebs_String report;
    const bool consistent = relator.isConsistent(t, &report);
    // The report may have no text, and assigning a null pointer to a std::string is undefined, so
    // an empty string stands in.
    if (!consistent && message != nullptr) {
      *message = report.cStr() != nullptr ? report.cStr() : "";
    }
    return consistent;
  } catch (const ert_Error& error) {
    LOG(ERROR) << error.text();
    return false;
  }
}

void Relator::CopyFrom(const Relator& other) {
  // Copying onto itself would hand `loaded_` its own object as the source, so nothing is done.
  if (&other == this) return;
  SdkGuard([&] {
    // Taken from `loaded_`, not `current_`, so a plug-in in use by `other` is not copied.
    const ebs_Object* source = other.loaded_->get();
    // Cleared first because it may point to the object that the next step frees or replaces.
    current_ = nullptr;
    if (source == nullptr) {
      loaded_->free();
    } else {
      loaded_->copy(*source);
    }
  });
  // Points to the new copy, or to nothing if the source was empty. A plug-in this relator was
  // using is dropped either way.
  current_ = AsRelator(loaded_->get());
}

}  // namespace brambeth_vision_face_sdk
