// The face SDK's relator handle: it loads a kernel relator from a relator
// model file or memory buffer and compares flat templates with it (two, a
// probe with a list, clusters), clusters templates through the relator's
// clusterer and tests templates. Without a relator the plain comparisons
// use the kernel's generic template similarity. A plug-in relator the
// caller owns may stand in for the loaded one (SetPlugin). Templates and id
// arrays are the caller's memory, used in place during a call.
//
// Every broken precondition and every kernel error ends the process with a
// fatal log; IsConsistent alone logs a kernel error at ERROR and answers
// false. With the consistency checks on (the default) every template is
// tested before any kernel object is built.

#ifndef FACE_SDK_INTERNAL_RELATOR_H_
#define FACE_SDK_INTERNAL_RELATOR_H_

#include <string>

class ebs_Object;
class ebs_ObjectRef;
class evc_Relator;

namespace brambeth_vision_face_sdk {

class Relator;

namespace internal {
// The relator a Relator handle compares with (its loaded relator or the
// caller's plug-in), null when it has none; for the SDK's handles that
// work with a relator handle's relator.
evc_Relator* CurrentRelator(const Relator& relator);
}  // namespace internal

class Relator {
 public:
  Relator();
  Relator(const Relator&) = delete;
  Relator& operator=(const Relator&) = delete;
  virtual ~Relator();

  // The relator read becomes loaded and current; anything but a relator
  // ends the process with "Incorrect object loaded: " and its class.
  void Load(const char* file);
  void Load(const void* buffer, unsigned size);
  // A relator of the caller's (not owned) becomes current; null returns to
  // the loaded relator, or none.
  void SetPlugin(ebs_Object* plugin);
  void ConsistencyCheck(bool on);

  float Compare(const void* t1, const void* t2) const;
  // scores[i]: the similarity of the probe and templates[i].
  void Compare(const void* probe, const void* const* templates, unsigned n,
               float* scores) const;
  // Through the current relator's clusterer; ids (-1: none) are read and
  // rewritten in place. AssignClusters does not use max_cluster_size.
  int CreateClusters(const void* const* templates, unsigned n, float threshold,
                     int max_cluster_size, int* ids) const;
  int AssignClusters(const void* const* templates, unsigned n, float threshold,
                     int max_cluster_size, int* ids) const;
  // The indices of at most max_sub_set_size representative templates into
  // indices (room for n); returns their number.
  int ReduceCluster(const void* const* templates, unsigned n,
                    unsigned max_sub_set_size, int* indices) const;
  float CompareClusters(const void* const* a, unsigned na,
                        const void* const* b, unsigned nb) const;
  float CompareToCluster(const void* probe, const void* const* a,
                         unsigned n) const;
  // The current relator's own test; its report goes to *message when it
  // fails and message is not null.
  bool IsConsistent(const void* t, std::string* message) const;
  // A copy of the other's loaded relator (or nothing) becomes loaded and
  // current; this handle's consistency switch stays.
  void CopyFrom(const Relator& other);

 private:
  friend evc_Relator* internal::CurrentRelator(const Relator& relator);

  // The current relator, or the process ends.
  const evc_Relator& Current() const;
  // The current relator for clustering, after the checks it shares.
  const evc_Relator& ClusteringRelator(const void* const* templates,
                                       unsigned n, const int* ids) const;

  ebs_ObjectRef* loaded_;
  evc_Relator* current_;
  bool consistency_check_;
};

}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_RELATOR_H_
