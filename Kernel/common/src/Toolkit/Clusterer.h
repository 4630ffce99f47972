#ifndef KERNEL_COMMON_SRC_TOOLKIT_CLUSTERER_H_
#define KERNEL_COMMON_SRC_TOOLKIT_CLUSTERER_H_

#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Toolkit/Error.h"
#include "Kernel/common/src/Toolkit/Int64.h"

class ebs_Object;
class ebs_ObjectRef;
class vtk_Processor;
class vtk_Relator;

// One template to cluster and what a cluster operation gives it. The
// template words stay the caller's (not copied) and must stay valid and
// unchanged while an operation runs. A new record is all zero.
class vtk_ClusterInfo {
 public:
  const uint32* templatePtr;
  vtk_int64 inClusterId;   // 0: none
  vtk_int64 inRepelId;     // same non-zero ids: never one cluster
  vtk_int64 inAttractId;   // same non-zero ids: drawn into one cluster
  vtk_int64 outClusterId;  // 0: none
  float outConfidence;

  vtk_ClusterInfo();
  vtk_ClusterInfo(const vtk_ClusterInfo& infoA);
  virtual ~vtk_ClusterInfo() {}
  virtual vtk_ClusterInfo& operator=(const vtk_ClusterInfo& infoA);

  // A null or inconsistent template throws the kernel's ert_Error.
  void checkConsistency() const;
};

// The toolkit's clusterer handle: a kernel clusterer read from a file or a
// memory block groups the caller's templates by identity, comparing them
// through a relator handle's relator, and writes a cluster id and a
// confidence into each record. Its settings are the kernel clusterer's. A
// clusterer that supports external processing hands its similarity work
// to a processor handle's plug. Failures throw vtk_Error beginning with the
// operation's signature; the record check's kernel error passes unchanged.
class vtk_Clusterer {
 public:
  vtk_Clusterer();
  vtk_Clusterer(const vtk_Clusterer& clustererA);
  virtual ~vtk_Clusterer();
  // Clones the other's clusterer, settings and processor included.
  virtual vtk_Clusterer& operator=(const vtk_Clusterer& clustererA);

  // The file name is opened as given. An object that is no clusterer, or a
  // clusterer without the cue-info operations, is refused but stays held
  // (every operation then refuses it); a failed read leaves none.
  void read(const char* fileA);
  void read(const void* bufferPtrA, unsigned int bufferSizeA);

  int getThreads() const;
  void setThreads(int threadsA);
  vtk_int64 getMemoryLimit() const;
  void setMemoryLimit(vtk_int64 bytesA);
  vtk_int64 getMemoryUsed() const;
  float getMinEfficiency() const;
  void setMinEfficiency(float efficiencyA);
  float getEfficiency() const;
  bool supportsProcessor() const;
  // A kernel processor, or null to remove one; the clusterer keeps it
  // without owning it.
  void setProcessorPlug(ebs_Object* plugA);
  // The processor handle's plug (null removes the processor).
  void setProcessor(vtk_Processor* processorA);

  // The kernel's cluster operations over sizeA records: their templates
  // are checked first (nothing changes when one fails), and afterwards
  // every record's out fields are overwritten. The kernel's result: for
  // the template clusterers the clusters formed, -1 when the processor
  // declined the work.
  int createClusters(const vtk_Relator& relatorA, float thresholdA, int sizeA,
                     vtk_ClusterInfo* infoArrA) const;
  int assignClusters(const vtk_Relator& relatorA, float thresholdA, int sizeA,
                     vtk_ClusterInfo* infoArrA) const;
  int mergeClusters(const vtk_Relator& relatorA, float thresholdA, int sizeA,
                    vtk_ClusterInfo* infoArrA) const;
  // Each record's check, first to last.
  void checkConsistency(int sizeA, const vtk_ClusterInfo* infoArrA) const;

 private:
  template <class Load>
  void load(const char* signatureA, const char* fileA, Load loadA);
  int cluster(int operationA, const char* signatureA,
              const vtk_Relator& relatorA, float thresholdA, int sizeA,
              vtk_ClusterInfo* infoArrA) const;

  ebs_ObjectRef* refE;
};

#endif  // KERNEL_COMMON_SRC_TOOLKIT_CLUSTERER_H_
