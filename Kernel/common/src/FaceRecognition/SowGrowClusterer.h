/*
 * Puts the functions of SowGrow.h behind the evc_Clusterer interface. The frame's overrides
 * forward their arguments, and the two clustering calls add settingsE, the StampsA flag and a
 * signature that names the concrete class in errors. settingsE is the one field declared here;
 * clustering reads it, readData fills it and the derived class's assignment copies it.
 */
#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROWCLUSTERER_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROWCLUSTERER_H_

#include <string>

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/SowGrow.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"

// The frame of the sow-and-grow clusterers (SowGrow.h): the five settings,
// the three clustering operations and the stored form (1.00: "sim thr =",
// "max sim thr =", "fuse thr =", "create clusters pairs cap =", "assign
// clusters pairs cap =", labels padded to 28 columns; pairs caps must be -1
// or positive). StampsA: the clustering follows the relator's image
// stamps. The base clusterer's settings and cue-info operations are kept.
template <class Self, uint32 IdA, bool StampsA>
class vfr_SowGrowClustererFrame : public ebs_Stored<Self, IdA, evc_Clusterer> {
 public:
  static constexpr int32 kVersion = 100;
  vfr_SowGrowSettings settingsE;

  using ebs_Stored<Self, IdA, evc_Clusterer>::operator=;
  // Assigning through ebs_Object& makes the compiler choose among the assignments of ebs_Object;
  // assigning to *this directly could select this overload again and recurse.
  evc_Clusterer& operator=(const evc_Clusterer& clustererA) override {
    ebs_Object& self = *this;
    self = clustererA;
    return *this;
  }
  void free() override {}

  using evc_Clusterer::createClusters;
  using evc_Clusterer::assignClusters;
  // Default arguments follow the static type of the object expression, so a call through
  // evc_Clusterer& uses the defaults declared there, not these.
  int32 createClusters(const ebs_ObjectCollection& cueArrA,
                       const evc_Relator& relatorA, ebs_IntArr& idArrA,
                       float thrA = -1,
                       int32 maxClusterSizeA = -1) const override {
    // The temporary string behind c_str() lives until the full call has returned, so the pointer
    // holds throughout the clustering.
    return vfr_sowGrow::createClusters(settingsE, StampsA,
                                       signature("int32 ", "createClusters( const "
                                                 "ebs_ObjectCollection& cueArrA, "
                                                 "const evc_Relator& relatorA, "
                                                 "ebs_IntArr& idArrA, float thrA, "
                                                 "int32 maxClusterSizeA ) const")
                                           .c_str(),
                                       cueArrA, relatorA, idArrA, thrA,
                                       maxClusterSizeA);
  }
  int32 assignClusters(const ebs_ObjectCollection& cueArrA,
                       const evc_Relator& relatorA, ebs_IntArr& idArrA,
                       float thrA) const override {
    return vfr_sowGrow::assignClusters(
        settingsE, StampsA,
        signature("int32 ", "assignClusters( const ebs_ObjectCollection& cueArrA, const "
                  "evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA ) "
                  "const")
            .c_str(),
        cueArrA, relatorA, idArrA, thrA);
  }
  // Takes neither settings nor stamps: the choice depends on the relator's similarities and countA
  // alone.
  int32 createClusterSubSet(const ebs_ObjectCollection& cueArrA,
                            const evc_Relator& relatorA, int32 countA,
                            ebs_IntArr& indexArrA) const override {
    return vfr_sowGrow::createClusterSubSet(cueArrA, relatorA, countA,
                                            indexArrA);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    // The explicit this-> is needed because the base class depends on the template parameters, so
    // a plain pid() would not be looked up in it.
    ebs_version(outA, this->pid(), kVersion, true);
    settingsE.write(outA, 28);
    return outA;
  }
  // Must take the version and then the settings in the order writeData puts them out.
  esm_InStream& readData(esm_InStream& inA) {
    ebs_version(inA, this->pid(), kVersion, true);
    settingsE.read(inA, signature("virtual esm_InStream& ",
                                  "read( esm_InStream& inA )")
                            .c_str());
    return inA;
  }

 private:
  // Looks the class name up by IdA, giving for example "int32
  // vfr_SowGrowClusterer::createClusters( ...", so a derived class need not supply its own name.
  static std::string signature(const char* typeA, const char* operationA) {
    return std::string(typeA) + ebs_classOf<IdA>().nameE + "::" + operationA;
  }
};

// Groups templates by sow and grow (SowGrow.h) without image stamps.
class vfr_SowGrowClusterer
    : public vfr_SowGrowClustererFrame<vfr_SowGrowClusterer,
                                       vfr_SOW_GROW_CLUSTERER_ID, false> {
 public:
  vfr_SowGrowClusterer() {}
  // The bases are default-constructed rather than copied, so the copy starts with its own
  // reference count and takes over only what operator= transfers.
  vfr_SowGrowClusterer(const vfr_SowGrowClusterer& clustererA)
      : ert_RefCounter(), vfr_SowGrowClustererFrame() {
    operator=(clustererA);
  }
  // An object of another class, such as the stamp clusterer, is refused with a conversion error.
  explicit vfr_SowGrowClusterer(const ebs_Object& objectA) {
    operator=(objectA);
  }
  using vfr_SowGrowClustererFrame::operator=;
  virtual vfr_SowGrowClusterer& operator=(
      const vfr_SowGrowClusterer& clustererA) {
    // A field added to this class or its frame must be copied here too, as the copy constructor
    // also relies on this assignment.
    settingsE = clustererA.settingsE;
    return *this;
  }
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROWCLUSTERER_H_
