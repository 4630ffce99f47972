#ifndef KERNEL_COMMON_SRC_BINARYCUE_TWIN_H_
#define KERNEL_COMMON_SRC_BINARYCUE_TWIN_H_

#include <functional>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/ArrRelator.h"
#include "Kernel/common/src/VisualCue/Cue.h"
#include "Kernel/common/src/VisualCue/Relator.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Twin templates: two independent cues of one face, a first one that every
// twin has and an optional second one, made by running two converters on
// the same face and compared by consulting the second cues only where the
// first comparison is undecided.

// A twin cue. Its template is the two nested templates (each with its own
// size word and check word; a single 0 word for an absent cue) between a
// size word, the class id and a check word. Two twins compare by the mean
// of their first and second cues' similarities when both hold a second cue,
// else by the first cues alone; a twin without a first cue is refused.
//
// Stored form: short version header 1.00, "cue 1 ref = ", "cue 2 ref = "
// (references; binary the two references).
class vfh_TwinCue : public ebs_Stored<vfh_TwinCue, vfh_TWIN_CUE_ID, evc_Cue> {
 public:
  ebs_ObjectRef cue1E;
  ebs_ObjectRef cue2E;

  vfh_TwinCue() {}
  vfh_TwinCue(const vfh_TwinCue& cueA) : ert_RefCounter(), ebs_Stored() { operator=(cueA); }
  explicit vfh_TwinCue(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_TwinCue() override {}
  using ebs_Stored::operator=;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_TWIN_CUE_ID);
  }
  // Clones of both cues.
  virtual vfh_TwinCue& operator=(const vfh_TwinCue& cueA);
  void free() override {}

  // The held cues; null when absent; a reference holding anything but a
  // cue throws, naming the signature and the field.
  const evc_Cue* cue1(const char* signatureA) const;
  const evc_Cue* cue2(const char* signatureA) const;

  // (k + 3 with a first cue of k words, else 4) + (m, else 1).
  int32 exportArrSize() const override;
  // A buffer shorter than exportArrSize() throws with nothing written.
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  using evc_Cue::sim;
  float sim(const evc_Cue& cueA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The band mapping of a first similarity s (and, in the middle band, an
// optional second similarity t) onto the result scale: saturated at
// min sim / max sim outside the bounds, linear in the low and high bands,
// and in the middle band linear in s, or in the clamped weighted blend of
// s and t when t exists. A band of zero width maps to its lower end.
struct vfh_TwinBand {
  float ls1BoundE = 0.0f;
  float us1BoundE = 0.0f;
  float ls2BoundE = 0.0f;
  float us2BoundE = 0.0f;
  float ls1ThrE = 0.0f;
  float us1ThrE = 0.0f;
  float minSimE = 0.0f;
  float lthSimE = 0.0f;
  float uthSimE = 0.0f;
  float maxSimE = 0.0f;
  float wgt1E = 0.0f;
  float wgt2E = 0.0f;

  // secondA is asked only in the middle band; it returns whether a second
  // similarity exists and sets it.
  float map(float sA, const std::function<bool(float&)>& secondA) const;

  // The twelve "<key> = " lines, labels padded to widthA (the two weights'
  // to wgtWidthA); binary the floats.
  void write(esm_OutStream& outA, int32 widthA, int32 wgtWidthA) const;
  void read(esm_InStream& inA);
};

// Twin against twin: the first cues through rel 1 (or their own
// similarity), the band mapping, and in the middle band the second cues
// through rel 2 (or their own similarity) when both twins hold one. Also
// on twin templates, where both relators are required.
//
// Stored form: short version header 1.00, "rel 1 ref =  ", "rel 2 ref =  ",
// then the twelve band parameters ("ls 1 bound = " ... "wgt 2 = ").
class vfh_TwinRelator : public ebs_Stored<vfh_TwinRelator, vfh_TWIN_RELATOR_ID, evc_Relator> {
 public:
  ebs_ObjectRef rel1E;
  ebs_ObjectRef rel2E;
  vfh_TwinBand bandE;

  vfh_TwinRelator() {}
  vfh_TwinRelator(const vfh_TwinRelator& relatorA) : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfh_TwinRelator(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_TwinRelator() override {}
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_TWIN_RELATOR_ID);
  }
  virtual vfh_TwinRelator& operator=(const vfh_TwinRelator& relatorA);
  void free() override {}
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // A template whose nested size words do not fit in it is refused before
  // they are used.
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// One twin against a collection: rel 1 (a relator, or an array relator)
// gives the first similarities, normer 1 rescales them, then each goes
// through the band mapping with rel 2's similarity as the second one where
// that is not negative; normer 2 rescales the results.
//
// Stored form: the array relator's, short version header 1.00,
// "rel 1 ref =        ", "sim normer 1 ref = ", "rel 2 ref =        ",
// "sim normer 2 ref = ", then the twelve band parameters.
class vfh_TwinArrRelator
    : public ebs_Stored<vfh_TwinArrRelator, vfh_TWIN_ARR_RELATOR_ID, evc_ArrRelator> {
 public:
  ebs_ObjectRef rel1E;
  ebs_ObjectRef simNormer1E;
  ebs_ObjectRef rel2E;
  ebs_ObjectRef simNormer2E;
  vfh_TwinBand bandE;

  vfh_TwinArrRelator() {}
  vfh_TwinArrRelator(const vfh_TwinArrRelator& relatorA) : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfh_TwinArrRelator(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_TwinArrRelator() override {}
  using ebs_Stored::operator=;
  evc_ArrRelator& operator=(const evc_ArrRelator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_TWIN_ARR_RELATOR_ID);
  }
  virtual vfh_TwinArrRelator& operator=(const vfh_TwinArrRelator& relatorA);
  void free() override {}
  ebs_FloatArr& sim(const evc_Cue& cueA, const ebs_ObjectCollection& cueArrA,
                    ebs_FloatArr& simArrA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The first cues of two twins, through the relator or their own
// similarity; a twin without a first cue is refused.
//
// Stored form: short version header 1.00, "relator = " (a reference).
class vfh_TwinCue1Relator
    : public ebs_Stored<vfh_TwinCue1Relator, vfh_TWIN_CUE1_RELATOR_ID, evc_Relator> {
 public:
  ebs_ObjectRef relatorE;

  vfh_TwinCue1Relator() {}
  vfh_TwinCue1Relator(const vfh_TwinCue1Relator& relatorA) : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfh_TwinCue1Relator(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_TwinCue1Relator() override {}
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_TWIN_CUE1_RELATOR_ID);
  }
  virtual vfh_TwinCue1Relator& operator=(const vfh_TwinCue1Relator& relatorA);
  void free() override {}
  using evc_Relator::sim;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The second cues of two twins, through the relator or their own
// similarity; -1 when either twin lacks one.
//
// Stored form: short version header 1.00, "relator = " (a reference).
class vfh_TwinCue2Relator
    : public ebs_Stored<vfh_TwinCue2Relator, vfh_TWIN_CUE2_RELATOR_ID, evc_Relator> {
 public:
  ebs_ObjectRef relatorE;

  vfh_TwinCue2Relator() {}
  vfh_TwinCue2Relator(const vfh_TwinCue2Relator& relatorA) : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfh_TwinCue2Relator(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_TwinCue2Relator() override {}
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_TWIN_CUE2_RELATOR_ID);
  }
  virtual vfh_TwinCue2Relator& operator=(const vfh_TwinCue2Relator& relatorA);
  void free() override {}
  using evc_Relator::sim;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Runs converter 1 and then converter 2 on one carrier and stores a twin of
// the cues they leave under epi_MAIN_VISUAL_CUE (an id cue's wrapped cue,
// not the wrapper), wrapped in an id cue with the carrier's image id from
// before. Without a cue from converter 1 nothing is stored and converter 2
// does not run. Both converters are required.
//
// Stored form: the module header, short version header 1.00,
// "cnv 1 ref = ", "cnv 2 ref = " (the converters in full).
class vfh_TwinConverter
    : public ebs_Stored<vfh_TwinConverter, vfh_TWIN_CONVERTER_ID, epi_Module> {
 public:
  ebs_ObjectRef cnv1E;
  ebs_ObjectRef cnv2E;

  vfh_TwinConverter() {}
  vfh_TwinConverter(const vfh_TwinConverter& cnvA) : ert_RefCounter(), ebs_Stored() {
    operator=(cnvA);
  }
  explicit vfh_TwinConverter(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_TwinConverter() override {}
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_TWIN_CONVERTER_ID);
  }
  virtual vfh_TwinConverter& operator=(const vfh_TwinConverter& cnvA);

  void inProcess() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_BINARYCUE_TWIN_H_
