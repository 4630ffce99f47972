#ifndef KERNEL_COMMON_SRC_TENSOR_MAP_H_
#define KERNEL_COMMON_SRC_TENSOR_MAP_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/Tensor/Vec.h"

// The abstract function kinds the kernel composes from model files. Each is
// registered (for is() and stored class names) but not creatable; their
// stored form is the class header alone and their equality tests classes
// only.

class ets_VectorMap : public ebs_Object {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True when objectA is (or derives from) a vector map.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  virtual ets_VectorMap& operator=(const ets_VectorMap&) { return *this; }
  virtual ets_FloatVec map(const ets_FloatVec& inA) const;
  virtual void map(const ets_FloatVec& inA, ets_FloatVec& outA) const = 0;
  ets_FloatVec operator()(const ets_FloatVec& inA) const;
};

class ets_VectorMap2D : public ebs_Object {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for objects of exactly the same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override {
    return ebs_Object::write(outA);
  }
  esm_InStream& read(esm_InStream& inA) override { return ebs_Object::read(inA); }
  using ebs_Object::write;
  using ebs_Object::read;
  virtual ets_VectorMap2D& operator=(const ets_VectorMap2D&) { return *this; }
  virtual ets_Float2DVec operator*(const ets_Float2DVec& vA) const { return map(vA); }
  virtual ets_Float2DVec map(const ets_Float2DVec& inA) const;
  virtual void map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const = 0;
  ets_Float2DVec operator()(const ets_Float2DVec& inA) const;
};

class ets_VectorMap3D : public ebs_Object {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override {
    return ebs_Object::write(outA);
  }
  esm_InStream& read(esm_InStream& inA) override { return ebs_Object::read(inA); }
  using ebs_Object::write;
  using ebs_Object::read;
  ets_VectorMap3D& operator=(const ets_VectorMap3D&) { return *this; }
  virtual ets_Float3DVec operator*(const ets_Float3DVec& vA) const { return map(vA); }
  virtual ets_Float3DVec operator()(const ets_Float3DVec& vA) const { return map(vA); }
  virtual ets_Float3DVec map(const ets_Float3DVec& inA) const;
  virtual void map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const = 0;
};

class ets_ScalarMap : public ebs_Object {
 public:
  ets_ScalarMap() {}
  ets_ScalarMap(const ets_ScalarMap&) : ert_RefCounter(), ebs_Object() {}
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  virtual ets_ScalarMap& operator=(const ets_ScalarMap&) { return *this; }
  virtual float map(const ets_FloatVec& inA) const = 0;
};

class ets_ScalarOperator : public ebs_Object {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  virtual ets_ScalarOperator& operator=(const ets_ScalarOperator&) { return *this; }
  virtual float map(float inA) const = 0;
};

class ets_FlagOperator : public ebs_Object {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  virtual ets_FlagOperator& operator=(const ets_FlagOperator&) { return *this; }
  virtual bool map(float inA) const = 0;
};

class ets_ScalarRelation : public ebs_Object {
 public:
  ets_ScalarRelation() {}
  ets_ScalarRelation(const ets_ScalarRelation&) : ert_RefCounter(), ebs_Object() {}
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  virtual ets_ScalarRelation& operator=(const ets_ScalarRelation&) { return *this; }
  virtual bool linear() const { return false; }
  virtual float relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const = 0;
  virtual float relation(const ets_FloatVec& vA) const { return relation(vA, vA); }
};

class ets_VectorRelation : public ebs_Object {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  virtual ets_VectorRelation& operator=(const ets_VectorRelation&) { return *this; }
  virtual void relation(const ets_FloatVec& aA, const ets_FloatVec& bA,
                        ets_FloatVec& outA) const = 0;
  virtual void relation(const ets_FloatVec& vA, ets_FloatVec& outA) const {
    relation(vA, vA, outA);
  }
};

class ebs_ObjectCollection;

// Applies the maps of a referenced object collection in order (the first
// element first); an empty reference is the identity. MapI is the kind of
// map (the interface the array is one of), MapIdA its class id. Stored form:
// short version header 1.00, then "map arr ref = " and the reference.
template <class Self, uint32 IdA, class MapI, uint32 MapIdA>
class ets_MapArr : public ebs_Stored<Self, IdA, MapI> {
 public:
  ebs_ObjectRef mapArrRefE;

  // Another map array of this class is copied; an object collection is
  // cloned in.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  MapI& operator=(const MapI& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void collectivate() override;
  void free() override { mapArrRefE.free(); }

 protected:
  // The referenced collection, checked to hold maps of kind MapI only (else
  // ert_Error naming ownerA); null for an empty reference.
  const ebs_ObjectCollection* maps(const char* ownerA) const;
};

class ets_VectorMapArr
    : public ets_MapArr<ets_VectorMapArr, ets_VECTOR_MAP_ARR_ID, ets_VectorMap,
                        ets_VECTOR_MAP_ID> {
 public:
  ets_VectorMapArr() {}
  explicit ets_VectorMapArr(const ebs_Object& objectA) { operator=(objectA); }
  using ets_MapArr::operator=;
  using ets_VectorMap::map;
  // A referenced object that is no collection, or an element that is no
  // vector map, throws ert_Error.
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
};

class ets_VectorMap2DArr
    : public ets_MapArr<ets_VectorMap2DArr, ets_VECTOR_MAP2D_ARR_ID,
                        ets_VectorMap2D, ets_VECTOR_MAP2D_ID> {
 public:
  ets_VectorMap2DArr() {}
  explicit ets_VectorMap2DArr(const ebs_Object& objectA) { operator=(objectA); }
  using ets_MapArr::operator=;
  ets_Float2DVec map(const ets_Float2DVec& inA) const override;
  void map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const override;
};

// Scales a float vector to unit length (class 4138); zero and empty
// vectors stay as they are. Stored form: short version header 1.00.
class ets_Normalizer : public ets_VectorMap {
 public:
  ets_Normalizer() {}
  ets_Normalizer(const ets_Normalizer&) : ert_RefCounter(), ets_VectorMap() {}
  explicit ets_Normalizer(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_Normalizer() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  virtual ets_Normalizer& operator=(const ets_Normalizer&) { return *this; }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
};

#endif  // KERNEL_COMMON_SRC_TENSOR_MAP_H_
