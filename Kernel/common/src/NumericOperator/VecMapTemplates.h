#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_VECMAPTEMPLATES_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_VECMAPTEMPLATES_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Vec.h"

// The elementary vector maps, chains and parallel arrays that the operator
// module (vop) and the quantised-template module (vqc) both carry: one
// template per map, instantiated with each module's class id (the class
// names in messages come from the id's table row). Every map is stored with
// a short version header and its labelled fields in a fixed order; the
// identity maps store the class header alone. Maps compare equal to any
// vector map and keep no state between calls (the vqc chain's work vector
// aside).
//
// The bodies live in VecMapTemplates.inc; each module instantiates its maps
// once (VecMaps.cc) and declares the instantiations extern.

// The frame: the converting assignment of the class and the vector-map
// assignment routed to it; equality is the vector map's.
template <class Self, uint32 IdA>
class vop_VecMapFrame : public ebs_Stored<Self, IdA, ets_VectorMap> {
 public:
  using ebs_Stored<Self, IdA, ets_VectorMap>::operator=;
  using ets_VectorMap::map;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override {
    this->operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  void free() override {}
  // The class's name, as its messages quote it.
  static const char* className() { return ebs_classOf<IdA>().nameE; }
};

// Adds the offset vector (an empty one changes nothing; an empty input
// gives the offset vector; other sizes must agree).
template <uint32 IdA>
class vop_AddVecMapT : public vop_VecMapFrame<vop_AddVecMapT<IdA>, IdA> {
 public:
  ets_FloatVec vecE;
  vop_AddVecMapT() {}
  vop_AddVecMapT(const vop_AddVecMapT& mapA) : ert_RefCounter(), vop_VecMapFrame<vop_AddVecMapT, IdA>() {
    operator=(mapA);
  }
  explicit vop_AddVecMapT(const ebs_Object& objectA) { this->operator=(objectA); }
  using vop_VecMapFrame<vop_AddVecMapT, IdA>::operator=;
  virtual vop_AddVecMapT& operator=(const vop_AddVecMapT& mapA) {
    if (this != &mapA) vecE = mapA.vecE;
    return *this;
  }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A copy of the input; stored as the class header alone.
template <uint32 IdA>
class vop_IdentityVecMapT
    : public vop_VecMapFrame<vop_IdentityVecMapT<IdA>, IdA> {
 public:
  vop_IdentityVecMapT() {}
  vop_IdentityVecMapT(const vop_IdentityVecMapT&)
      : ert_RefCounter(), vop_VecMapFrame<vop_IdentityVecMapT, IdA>() {}
  explicit vop_IdentityVecMapT(const ebs_Object& objectA) { this->operator=(objectA); }
  using vop_VecMapFrame<vop_IdentityVecMapT, IdA>::operator=;
  virtual vop_IdentityVecMapT& operator=(const vop_IdentityVecMapT&) { return *this; }
  ets_FloatVec map(const ets_FloatVec& inA) const override { return inA; }
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override {
    if (&outA != &inA) outA = inA;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

// Unit length: every element times 1 / sqrt(sum of squares), the squares
// summed in double; a norm of 1e-30 or less (or none) leaves the copy.
template <uint32 IdA>
class vop_L2NormVecMapT
    : public vop_VecMapFrame<vop_L2NormVecMapT<IdA>, IdA> {
 public:
  vop_L2NormVecMapT() {}
  vop_L2NormVecMapT(const vop_L2NormVecMapT&)
      : ert_RefCounter(), vop_VecMapFrame<vop_L2NormVecMapT, IdA>() {}
  explicit vop_L2NormVecMapT(const ebs_Object& objectA) { this->operator=(objectA); }
  using vop_VecMapFrame<vop_L2NormVecMapT, IdA>::operator=;
  virtual vop_L2NormVecMapT& operator=(const vop_L2NormVecMapT&) { return *this; }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Averages pairs (x[j], x[j + o]) with o = offs (n / 2 for -1): blocks of
// 2o elements pair their halves when o <= n / 2, else element t pairs with
// t + o. With phase averaging the values are angles and a mean of a pair
// more than pi apart moves by half a turn. Offsets that would pair
// elements outside the input (0, below -1, beyond n) are refused.
template <uint32 IdA>
class vop_PairAvgVecMapT
    : public vop_VecMapFrame<vop_PairAvgVecMapT<IdA>, IdA> {
 public:
  int32 offsE = -1;
  bool phaseAverageE = false;
  vop_PairAvgVecMapT() {}
  vop_PairAvgVecMapT(const vop_PairAvgVecMapT& mapA)
      : ert_RefCounter(), vop_VecMapFrame<vop_PairAvgVecMapT, IdA>() {
    operator=(mapA);
  }
  explicit vop_PairAvgVecMapT(const ebs_Object& objectA) { this->operator=(objectA); }
  using vop_VecMapFrame<vop_PairAvgVecMapT, IdA>::operator=;
  virtual vop_PairAvgVecMapT& operator=(const vop_PairAvgVecMapT& mapA) {
    offsE = mapA.offsE;
    phaseAverageE = mapA.phaseAverageE;
    return *this;
  }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Every element times the factor.
template <uint32 IdA>
class vop_ScaleVecMapT : public vop_VecMapFrame<vop_ScaleVecMapT<IdA>, IdA> {
 public:
  float factorE = 1.0f;
  vop_ScaleVecMapT() {}
  explicit vop_ScaleVecMapT(float factorA) : factorE(factorA) {}
  vop_ScaleVecMapT(const vop_ScaleVecMapT& mapA)
      : ert_RefCounter(), vop_VecMapFrame<vop_ScaleVecMapT, IdA>() {
    operator=(mapA);
  }
  explicit vop_ScaleVecMapT(const ebs_Object& objectA) { this->operator=(objectA); }
  using vop_VecMapFrame<vop_ScaleVecMapT, IdA>::operator=;
  virtual vop_ScaleVecMapT& operator=(const vop_ScaleVecMapT& mapA) {
    factorE = mapA.factorE;
    return *this;
  }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The elements offs .. offs + size - 1 (size -1: up to the end). ClampA
// cuts a request reaching past the end (an offset past the end gives
// nothing); otherwise such a request is refused. A negative offset or a
// size below -1 is refused by both.
template <uint32 IdA, bool ClampA>
class vop_SubVecMapT : public vop_VecMapFrame<vop_SubVecMapT<IdA, ClampA>, IdA> {
 public:
  int32 offsE = 0;
  int32 sizeE = -1;
  vop_SubVecMapT() {}
  vop_SubVecMapT(int32 offsA, int32 sizeA) : offsE(offsA), sizeE(sizeA) {}
  vop_SubVecMapT(const vop_SubVecMapT& mapA)
      : ert_RefCounter(), vop_VecMapFrame<vop_SubVecMapT, IdA>() {
    operator=(mapA);
  }
  explicit vop_SubVecMapT(const ebs_Object& objectA) { this->operator=(objectA); }
  using vop_VecMapFrame<vop_SubVecMapT, IdA>::operator=;
  virtual vop_SubVecMapT& operator=(const vop_SubVecMapT& mapA) {
    offsE = mapA.offsE;
    sizeE = mapA.sizeE;
    return *this;
  }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The maps of a chain or a parallel array: one reference per member, each
// a vector map (others are refused on reading and assignment). Text reading
// takes "vec map arr =" and the array, or the bare members up to
// "end_of_list"; writing gives the labelled form.
template <class Self, uint32 IdA>
class vop_VecMapList : public vop_VecMapFrame<Self, IdA> {
 public:
  using vop_VecMapFrame<Self, IdA>::operator=;
  ebs_ObjectArr vecMapArrE;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  // Member iA as a vector map; an entry changed into anything else since
  // it was checked throws.
  const ets_VectorMap& member(int32 iA) const;
  // Throws unless every entry holds a vector map.
  static void checkMembers(const ebs_ObjectCollection& mapsA,
                           const char* signatureA);
};

// Applies the members one after another. OpenA (vop) also takes any object
// collection of vector maps in its converting assignment, has append, and
// maps through its members' in-out forms; otherwise the intermediate vector
// is kept in a work vector and the output written after the last member.
template <uint32 IdA, bool OpenA>
class vop_VecMapArrChnVecMapT
    : public vop_VecMapList<vop_VecMapArrChnVecMapT<IdA, OpenA>, IdA> {
 public:
  vop_VecMapArrChnVecMapT() {}
  vop_VecMapArrChnVecMapT(const vop_VecMapArrChnVecMapT& mapA)
      : ert_RefCounter(), vop_VecMapList<vop_VecMapArrChnVecMapT, IdA>() {
    operator=(mapA);
  }
  explicit vop_VecMapArrChnVecMapT(const ebs_Object& objectA) { operator=(objectA); }
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vop_VecMapList<vop_VecMapArrChnVecMapT, IdA>::operator=;
  virtual vop_VecMapArrChnVecMapT& operator=(const vop_VecMapArrChnVecMapT& mapA) {
    if (this != &mapA) this->vecMapArrE = mapA.vecMapArrE;
    return *this;
  }
  // Clones of chainA's members behind these (one copy when chainA is this
  // chain).
  void append(const vop_VecMapArrChnVecMapT& chainA);
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

 private:
  mutable ets_FloatVec workE;
};

// Applies every member to the input and joins the results in order.
template <uint32 IdA>
class vop_VecMapPrlArrVecMapT
    : public vop_VecMapList<vop_VecMapPrlArrVecMapT<IdA>, IdA> {
 public:
  vop_VecMapPrlArrVecMapT() {}
  vop_VecMapPrlArrVecMapT(const vop_VecMapPrlArrVecMapT& mapA)
      : ert_RefCounter(), vop_VecMapList<vop_VecMapPrlArrVecMapT, IdA>() {
    operator=(mapA);
  }
  explicit vop_VecMapPrlArrVecMapT(const ebs_Object& objectA) { this->operator=(objectA); }
  using vop_VecMapList<vop_VecMapPrlArrVecMapT, IdA>::operator=;
  virtual vop_VecMapPrlArrVecMapT& operator=(const vop_VecMapPrlArrVecMapT& mapA) {
    if (this != &mapA) this->vecMapArrE = mapA.vecMapArrE;
    return *this;
  }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_VECMAPTEMPLATES_H_
