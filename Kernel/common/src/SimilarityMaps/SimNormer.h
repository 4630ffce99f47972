#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_SIMNORMER_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_SIMNORMER_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"

// Rescales, in place, the raw similarities of one probe to a gallery so
// that the scores of different probes become comparable. Any two normers
// compare equal. Every normer stores a short version header 1.00 and its
// fields; it never changes the array's size. normalize keeps no state, so
// readers may share a normer.
class vfs_SimNormer : public ebs_Stored<vfs_SimNormer, vfs_SIM_NORMER_ID> {
 public:
  vfs_SimNormer() {}
  ~vfs_SimNormer() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfs_SIM_NORMER_ID);
  }
  virtual vfs_SimNormer& operator=(const vfs_SimNormer&) { return *this; }
  virtual void normalize(ebs_FloatArr& simsA) const = 0;
};

// The frame of the concrete normers: Self is the class, IdA its row.
template <class Self, uint32 IdA>
class vfs_SimNormerT : public ebs_Stored<Self, IdA, vfs_SimNormer> {
 public:
  using ebs_Stored<Self, IdA, vfs_SimNormer>::operator=;
  vfs_SimNormer& operator=(const vfs_SimNormer& normerA) override {
    this->operator=(static_cast<const ebs_Object&>(normerA));
    return *this;
  }
  void free() override {}
};

// Centres on the mean: s becomes ((1 - mean) + s) / 2.
class vfs_AvgSimNormer
    : public vfs_SimNormerT<vfs_AvgSimNormer, vfs_AVG_SIM_NORMER_ID> {
 public:
  vfs_AvgSimNormer() {}
  explicit vfs_AvgSimNormer(const ebs_Object& objectA) { operator=(objectA); }
  using vfs_SimNormerT::operator=;
  virtual vfs_AvgSimNormer& operator=(const vfs_AvgSimNormer&) { return *this; }
  void rawInit() {}
  void normalize(ebs_FloatArr& simsA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Changes nothing.
class vfs_DummySimNormer
    : public vfs_SimNormerT<vfs_DummySimNormer, vfs_DUMMY_SIM_NORMER_ID> {
 public:
  vfs_DummySimNormer() {}
  explicit vfs_DummySimNormer(const ebs_Object& objectA) { operator=(objectA); }
  using vfs_SimNormerT::operator=;
  virtual vfs_DummySimNormer& operator=(const vfs_DummySimNormer&) { return *this; }
  void rawInit() {}
  void normalize(ebs_FloatArr&) const override {}
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Centres on the mean of the top quarter (n / 4 largest values); fewer than
// four values stay as they are.
class vfs_MaxQSimNormer
    : public vfs_SimNormerT<vfs_MaxQSimNormer, vfs_MAX_Q_SIM_NORMER_ID> {
 public:
  vfs_MaxQSimNormer() {}
  explicit vfs_MaxQSimNormer(const ebs_Object& objectA) { operator=(objectA); }
  using vfs_SimNormerT::operator=;
  virtual vfs_MaxQSimNormer& operator=(const vfs_MaxQSimNormer&) { return *this; }
  void rawInit() {}
  void normalize(ebs_FloatArr& simsA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The normers with one factor ("factor = "), its default set by Self.
template <class Self, uint32 IdA>
class vfs_FactorSimNormer : public vfs_SimNormerT<Self, IdA> {
 public:
  float factorE = Self::kDefaultFactor;

  using vfs_SimNormerT<Self, IdA>::operator=;
  virtual Self& operator=(const Self& normerA) {
    factorE = normerA.factorE;
    return static_cast<Self&>(*this);
  }
  void rawInit() { factorE = Self::kDefaultFactor; }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Scales the mean absolute value to the factor (0.25); all zeros stay.
class vfs_L1SimNormer
    : public vfs_FactorSimNormer<vfs_L1SimNormer, vfs_L1_SIM_NORMER_ID> {
 public:
  static constexpr float kDefaultFactor = 0.25f;
  vfs_L1SimNormer() {}
  explicit vfs_L1SimNormer(const ebs_Object& objectA) { operator=(objectA); }
  using vfs_FactorSimNormer::operator=;
  void normalize(ebs_FloatArr& simsA) const override;
};

// Scales the root mean square to the factor (0.25); all zeros stay.
class vfs_L2SimNormer
    : public vfs_FactorSimNormer<vfs_L2SimNormer, vfs_L2_SIM_NORMER_ID> {
 public:
  static constexpr float kDefaultFactor = 0.25f;
  vfs_L2SimNormer() {}
  explicit vfs_L2SimNormer(const ebs_Object& objectA) { operator=(objectA); }
  using vfs_FactorSimNormer::operator=;
  void normalize(ebs_FloatArr& simsA) const override;
};

// Scales (does not centre) by factor / standard deviation (0.1); without
// spread the values stay.
class vfs_StdDevSimNormer
    : public vfs_FactorSimNormer<vfs_StdDevSimNormer, vfs_STD_DEV_SIM_NORMER_ID> {
 public:
  static constexpr float kDefaultFactor = 0.1f;
  vfs_StdDevSimNormer() {}
  explicit vfs_StdDevSimNormer(const ebs_Object& objectA) { operator=(objectA); }
  using vfs_FactorSimNormer::operator=;
  void normalize(ebs_FloatArr& simsA) const override;
};

// Runs its normers on the array one after the other ("arr = "). Reading
// refuses empty elements and elements that are no normers.
class vfs_SimNormerArr
    : public vfs_SimNormerT<vfs_SimNormerArr, vfs_SIM_NORMER_ARR_ID> {
 public:
  ebs_ObjectArr arrE;

  vfs_SimNormerArr() {}
  vfs_SimNormerArr(const vfs_SimNormerArr& normerA)
      : ert_RefCounter(), vfs_SimNormerT() {
    operator=(normerA);
  }
  explicit vfs_SimNormerArr(const ebs_Object& objectA) { operator=(objectA); }
  using vfs_SimNormerT::operator=;
  virtual vfs_SimNormerArr& operator=(const vfs_SimNormerArr& normerA);
  void rawInit() {}
  // An empty element or one that is no normer throws ert_Error.
  void normalize(ebs_FloatArr& simsA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Applies its inner normer to the similarities in [min sim, max sim) only,
// mapped onto [0, 1) and back; the others stay. Stored: "min sim = ",
// "max sim = ", "sim normer = " (a reference; reading refuses anything but
// a normer or nothing).
class vfs_WindowSimNormer
    : public vfs_SimNormerT<vfs_WindowSimNormer, vfs_WINDOW_SIM_NORMER_ID> {
 public:
  float minSimE = 0.0f;
  float maxSimE = 1.0f;
  ebs_ObjectRef simNormerE;

  vfs_WindowSimNormer() {}
  vfs_WindowSimNormer(const vfs_WindowSimNormer& normerA)
      : ert_RefCounter(), vfs_SimNormerT() {
    operator=(normerA);
  }
  explicit vfs_WindowSimNormer(const ebs_Object& objectA) { operator=(objectA); }
  using vfs_SimNormerT::operator=;
  virtual vfs_WindowSimNormer& operator=(const vfs_WindowSimNormer& normerA);
  void rawInit();
  // An inner object that is no normer throws ert_Error.
  void normalize(ebs_FloatArr& simsA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_SIMNORMER_H_
