// The face SDK's clusterer handle and its cluster records: a kernel
// clusterer loaded from a model file or a memory buffer groups the
// caller's templates by identity, comparing them through a Relator
// handle's relator, and writes a cluster id and a confidence into each
// record. Its settings are the kernel clusterer's. A clusterer that supports
// external processing hands its similarity work to a Processor.
//
// Every broken precondition and every kernel error ends the process with a
// fatal log.

#ifndef FACE_SDK_INTERNAL_CLUSTERER_H_
#define FACE_SDK_INTERNAL_CLUSTERER_H_

class ebs_Object;
class ebs_ObjectRef;
class evc_CueInfo;

namespace brambeth_vision_face_sdk {

class Processor;
class Relator;

// One template to cluster and what a cluster operation gives it. The
// template words stay the caller's (not copied) and must stay valid and
// unchanged while an operation runs. A new record is all zero.
class ClusterInfo {
 public:
  ClusterInfo() { RawInit(); }
  void RawInit();
  // All six fields; returns this record.
  ClusterInfo& CopyFrom(const ClusterInfo& other);
  // A null or inconsistent template ends the process; true otherwise.
  bool CheckConsistency() const;

  const unsigned int* template_ptr;
  long long in_cluster_id;   // 0: none
  long long in_repel_id;     // same non-zero ids: never one cluster
  long long in_attract_id;   // same non-zero ids: drawn into one cluster
  long long out_cluster_id;  // 0: none
  float out_confidence;
};

// The in ids of a record into the kernel's (its cue and out fields
// untouched), and the kernel's out fields into a record.
void CopyInputInfo(const ClusterInfo* info, evc_CueInfo* cue_info);
void CopyOutputInfo(const evc_CueInfo* cue_info, ClusterInfo* info);

class Clusterer {
 public:
  Clusterer() { RawInit(); }
  Clusterer(const Clusterer&) = delete;
  Clusterer& operator=(const Clusterer&) = delete;
  virtual ~Clusterer();

  // Clones the other's clusterer, settings and processor included.
  void CopyFrom(const Clusterer& other);
  // The file name is opened as given; anything but a clusterer ends the
  // process with "Incorrect object loaded: " and its class.
  void Load(const char* file);
  void Load(const void* buffer, unsigned int size);

  int GetThreads() const;
  void SetThreads(int threads);
  long long GetMemoryLimit() const;
  void SetMemoryLimit(long long bytes);
  long long GetMemoryUsed() const;
  float GetMinEfficiency() const;
  void SetMinEfficiency(float efficiency);
  float GetEfficiency() const;
  bool SupportsProcessor() const;
  // A kernel processor, or null to remove one; kept, not owned.
  void SetProcessorPlug(ebs_Object* plug);
  // The processor's plug (null removes the processor).
  void SetProcessor(Processor* processor);

  // The kernel's cluster operations over `size` records: their templates
  // are checked first, and afterwards every record's out fields are
  // overwritten. The kernel's result: for the template clusterers the
  // clusters formed, -1 when the processor declined the work.
  int CreateClusters(const Relator& relator, float threshold, int size,
                     ClusterInfo* info_arr) const;
  int AssignClusters(const Relator& relator, float threshold, int size,
                     ClusterInfo* info_arr) const;
  int MergeClusters(const Relator& relator, float threshold, int size,
                    ClusterInfo* info_arr) const;
  // Each record's check, first to last.
  void CheckConsistency(int size, ClusterInfo* info_arr) const;

 private:
  void RawInit();
  int Cluster(int operation, const Relator& relator, float threshold, int size,
              ClusterInfo* info_arr) const;

  ebs_ObjectRef* ref_;
};

}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_CLUSTERER_H_
