#ifndef KERNEL_COMMON_SRC_TENSOR_ALT_H_
#define KERNEL_COMMON_SRC_TENSOR_ALT_H_

#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/SmallMat.h"

// Affine transforms p -> M p + t. The 2D and 3D forms share one template;
// a default transform is the zero map, not the identity. A singular linear
// part inverts to the zero transform.
template <class Base, class Self, class M, class V, uint32 IdA>
class ets_AltT : public Base {
 public:
  typedef typename M::Core Core;
  M matE;
  V vecE;

  const ebs_ClassId& pid() const override { return ebs_classOf<IdA>(); }
  void rawInit() {}
  bool operator==(const ebs_Object& objectA) const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  using ebs_Object::write;
  using ebs_Object::read;

  Self& init(const V& vecA, const M& matA) {
    vecE = vecA;
    matE = matA;
    return self();
  }
  V operator*(const V& pA) const override { return matE.Core::operator*(pA) + vecE; }
  using Base::map;
  void map(const V& inA, V& outA) const override {
    matE.map(inA, outA);
    outA += vecE;
  }
  // b applied first, then this transform.
  Self operator*(const Self& bA) const {
    Self result;
    result.matE = matE * bA.matE;
    result.vecE = operator*(bA.vecE);
    return result;
  }
  Self& invert() {
    matE.invert();
    V t = matE.Core::operator*(vecE);
    vecE = V() - t;
    return self();
  }
  Self inverted() const {
    Self copy(self());
    return copy.invert();
  }
  Self& setIdentity() {
    setLinear(identityMat());
    vecE = V();
    return self();
  }
  Self& setScale(float scaleA, const V& centreA) {
    M m = identityMat();
    m *= scaleA;
    setLinear(m);
    return fixCentre(centreA);
  }

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
  static M identityMat();
  void setLinear(const M& mA) { matE = mA; }
  Self& fixCentre(const V& centreA) {
    vecE = centreA - matE.Core::operator*(centreA);
    return self();
  }
  void readBody(esm_InStream& inA);
};

class ets_Float3DAlt;

class ets_Float2DAlt : public ets_AltT<ets_VectorMap2D, ets_Float2DAlt, ets_Float2DMat,
                                       ets_Float2DVec, ets_FLOAT2D_ALT_ID> {
 public:
  ets_Float2DAlt() {}
  ets_Float2DAlt(const ets_Float2DAlt& aA) : ert_RefCounter(), ets_AltT() {
    matE = aA.matE;
    vecE = aA.vecE;
  }
  ets_Float2DAlt(const ets_Float2DVec& vecA, const ets_Float2DMat& matA) {
    init(vecA, matA);
  }
  explicit ets_Float2DAlt(const ets_Float3DAlt& aA) { operator=(aA); }
  explicit ets_Float2DAlt(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_Float2DAlt() override {}
  ets_Float2DAlt& operator=(const ets_Float2DAlt& aA) {
    if (&aA != this) init(aA.vecE, aA.matE);
    return *this;
  }
  ets_Float2DAlt& operator=(const ets_Float3DAlt& aA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap2D& operator=(const ets_VectorMap2D& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  esm_InStream& read(esm_InStream& inA) override;
  using ets_AltT::operator*;
  ets_Float2DAlt& setRotation(float angleA, const ets_Float2DVec& centreA);
  ets_Float2DAlt& setRigid(float scaleA, float angleA, const ets_Float2DVec& centreA);
};

class ets_Float3DAlt : public ets_AltT<ets_VectorMap3D, ets_Float3DAlt, ets_Float3DMat,
                                       ets_Float3DVec, ets_FLOAT3D_ALT_ID> {
 public:
  ets_Float3DAlt() {}
  ets_Float3DAlt(const ets_Float3DAlt& aA) : ert_RefCounter(), ets_AltT() {
    matE = aA.matE;
    vecE = aA.vecE;
  }
  ets_Float3DAlt(const ets_Float3DVec& vecA, const ets_Float3DMat& matA) {
    init(vecA, matA);
  }
  explicit ets_Float3DAlt(const ets_Float2DAlt& aA) { operator=(aA); }
  explicit ets_Float3DAlt(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_Float3DAlt() override {}
  ets_Float3DAlt& operator=(const ets_Float3DAlt& aA) {
    if (&aA != this) init(aA.vecE, aA.matE);
    return *this;
  }
  // The x/y part; the z row and column become those of the identity.
  ets_Float3DAlt& operator=(const ets_Float2DAlt& aA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Text reads also take "center = ( x, y, z ) scale = s".
  esm_InStream& read(esm_InStream& inA) override;
  using ets_AltT::operator*;
  ets_Float3DAlt& operator*=(const ets_Float3DAlt& bA) { return *this = *this * bA; }
  ets_Float2DAlt xy() const;
  ets_Float3DAlt& xy(const ets_Float2DAlt& aA);
  ets_Float3DAlt& setRotationXY(float aA, float bA, const ets_Float3DVec& centreA);
  ets_Float3DAlt& setRigid(float scaleA, float aA, float bA,
                           const ets_Float3DVec& centreA);
  // Rotation by |rA| about rA; the translation stays.
  ets_Float3DAlt& setRotation(const ets_Float3DVec& rA);
  ets_Float3DAlt& setRotation(const ets_Float3DVec& rA, const ets_Float3DVec& centreA);
};

ets_Float3DAlt operator*(const ets_Float3DMat& mA, const ets_Float3DAlt& aA);

// n-dimensional transform: the translation must hold one element per matrix
// row (checked when read, applied or inverted).
class ets_FloatAlt : public ets_VectorMap {
 public:
  ets_FloatMat matE;
  ets_FloatVec vecE;

  ets_FloatAlt() {}
  ets_FloatAlt(const ets_FloatAlt& aA) : ert_RefCounter(), ets_VectorMap() {
    operator=(aA);
  }
  ets_FloatAlt(const ets_FloatVec& vecA, const ets_FloatMat& matA) { init(vecA, matA); }
  explicit ets_FloatAlt(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_FloatAlt() override {}
  ets_FloatAlt& init(const ets_FloatVec& vecA, const ets_FloatMat& matA) {
    matE = matA;
    vecE = vecA;
    return *this;
  }
  virtual ets_FloatAlt& operator=(const ets_FloatAlt& aA) {
    if (&aA != this) init(aA.vecE, aA.matE);
    return *this;
  }
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
  void free() override {
    matE.free();
    vecE.deletePtrs();
  }
  ets_FloatVec operator*(const ets_FloatVec& vA) const;
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override {
    outA = *this * inA;
  }
  ets_FloatAlt subAlt(int32 rowsA, int32 colsA, int32 rowOffsetA,
                      int32 colOffsetA) const;
  // A matrix that cannot be inverted leaves the transform unchanged and
  // clears *okA.
  ets_FloatAlt& invert(bool* okA = nullptr);
  ets_FloatAlt& setIdentity(int32 nA);

 private:
  void checkShape(const char* whatA) const;
};

ets_FloatAlt operator*(const ets_FloatMat& mA, const ets_FloatAlt& aA);
ets_FloatAlt operator*(const ets_FloatAlt& aA, const ets_FloatMat& mA);

// The stored body of an affine transform after its class header: the short
// version header 1.00, then "mat = " and the matrix, "vec = " and the
// translation, each followed by a newline; binary just the two objects.
template <class M>
void ets_writeAltBody(esm_OutStream& outA, const ebs_ClassId& cidA, const M& matA,
                      const ets_FloatVec& vecA) {
  ebs_version(outA, cidA, 100, true);
  if (outA.text()) outA.write("mat = ");
  matA.write(outA);
  if (outA.text()) outA.write("\nvec = ");
  vecA.write(outA);
  if (outA.text()) outA.write('\n');
}
template <class M>
void ets_readAltBody(esm_InStream& inA, const ebs_ClassId& cidA, M& matA,
                     ets_FloatVec& vecA) {
  ebs_version(inA, cidA, 100, true);
  if (inA.text()) inA.check("mat =");
  matA.read(inA);
  if (inA.text()) inA.check("vec =");
  vecA.read(inA);
}

// Turns x -> vec + mat x into its inverse when mat can be inverted; otherwise
// both stay as they were. Answers whether it could.
template <class M>
bool ets_invertAffine(M& matA, ets_FloatVec& vecA) {
  bool ok = false;
  M inverse = matA.inverse(&ok);
  if (ok) {
    ets_FloatVec t = inverse * vecA;
    matA = inverse;
    vecA = -t;
  }
  return ok;
}

enum ets_AltType {
  ets_IDENTITY = 1,
  ets_TRANS = 2,
  ets_TRANS_SCALE = 3,
  ets_RIGID = 4,
  ets_LINEAR = 5,
  ets_TRANS_SCALE_XYZ = 6,
  ets_RIGID_MIRROR = 7,
  ets_RIGID_L2 = 8,
  ets_RIGID_MIRROR_L2 = 9
};

ebs_String ets_string(ets_AltType typeA);
ets_AltType ets_altType(ebs_String textA);
esm_OutStream& operator<<(esm_OutStream& outA, ets_AltType typeA);
esm_InStream& operator>>(esm_InStream& inA, ets_AltType& typeA);
// A stored field of a transform kind: text the label as given (with its
// alignment), the kind's name and a line break; binary the int32. Reading
// checks the label less its trailing blanks; a binary number that is no
// kind is a parse error "<signatureA>: <field> <n> is not a transform
// kind", the field being the label less " =" and its blanks.
void ets_writeAltTypeField(esm_OutStream& outA, const char* alignedLabelA,
                           ets_AltType typeA);
ets_AltType ets_readAltTypeField(esm_InStream& inA, const char* alignedLabelA,
                                 const char* signatureA);

#endif  // KERNEL_COMMON_SRC_TENSOR_ALT_H_
