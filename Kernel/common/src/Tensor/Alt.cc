/*
 * Compares, streams, converts and builds affine transforms in fixed 2D and 3D and in n dimensions,
 * and stores transform kinds as names or numbers. A transform is written as header, matrix and
 * translation, and reading takes them in that same order, with labels in text streams only. The
 * setters that take a centre fill the matrix first and leave the translation to fixCentre, which
 * derives it from that matrix. Assignment from a generic object picks the source type by class id
 * and dynamic_cast, and ends in throwCannotConvert when no type fits.
 */
#include "Kernel/common/src/Tensor/Alt.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/CompactAlt.h"
#include "Kernel/common/src/Tensor/SparseMat.h"

#define ETS_ALT_TEMPLATE template <class Base, class Self, class M, class V, uint32 IdA>
#define ETS_ALT ets_AltT<Base, Self, M, V, IdA>

// Needs the same class id on both sides, so a 2D transform never equals a 3D one, even where a
// conversion between them exists.
ETS_ALT_TEMPLATE
bool ETS_ALT::operator==(const ebs_Object& objectA) const {
  if (objectA.pid().idE != IdA) return false;
  const Self* other = dynamic_cast<const Self*>(&objectA);
  return other != nullptr && vecE == other->vecE && matE == other->matE;
}

ETS_ALT_TEMPLATE
esm_OutStream& ETS_ALT::write(esm_OutStream& outA) const {
  Base::write(outA);
  if (outA.text()) outA.write("mat = ");
  matE.write(outA);
  if (outA.text()) outA.write("\nvec = ");
  vecE.write(outA);
  if (outA.text()) outA.write('\n');
  return outA;
}

// Expects the class header to be consumed already: the read methods call readChecked first, then
// this.
ETS_ALT_TEMPLATE
void ETS_ALT::readBody(esm_InStream& inA) {
  if (inA.text()) inA.check("mat =");
  matE.read(inA);
  if (inA.text()) inA.check("vec =");
  vecE.read(inA);
}

// The two specialisations have to stand before the explicit instantiations below, which
// instantiate setIdentity and setScale and so use identityMat.
template <>
ets_Float2DMat ets_AltT<ets_VectorMap2D, ets_Float2DAlt, ets_Float2DMat, ets_Float2DVec,
                        ets_FLOAT2D_ALT_ID>::identityMat() {
  return ets_Float2DMat(1, 0, 0, 1);
}
template <>
ets_Float3DMat ets_AltT<ets_VectorMap3D, ets_Float3DAlt, ets_Float3DMat, ets_Float3DVec,
                        ets_FLOAT3D_ALT_ID>::identityMat() {
  return ets_Float3DMat().setIdentity();
}

// The template's out-of-line members are defined only in this source, so these instantiations
// supply them to every other user of the header.
template class ets_AltT<ets_VectorMap2D, ets_Float2DAlt, ets_Float2DMat, ets_Float2DVec,
                        ets_FLOAT2D_ALT_ID>;
template class ets_AltT<ets_VectorMap3D, ets_Float3DAlt, ets_Float3DMat, ets_Float3DVec,
                        ets_FLOAT3D_ALT_ID>;

// ---- ets_Float2DAlt

ets_Float2DAlt& ets_Float2DAlt::operator=(const ets_Float3DAlt& aA) {
  // The z row, z column and z translation are dropped; whatever z contributed to x and y is lost.
  return *this = aA.xy();
}

ebs_Object& ets_Float2DAlt::operator=(const ebs_Object& objectA) {
  if (objectA.is(ets_FLOAT2D_ALT_ID)) {
    // The typed pointer selects the overload for that class; passing the ebs_Object reference on
    // would call this method again.
    if (auto* a = dynamic_cast<const ets_Float2DAlt*>(&objectA)) return operator=(*a);
  }
  if (objectA.is(ets_FLOAT3D_ALT_ID)) {
    if (auto* a = dynamic_cast<const ets_Float3DAlt*>(&objectA)) return operator=(*a);
  }
  throwCannotConvert(
      "ebs_Object& ets_Float2DAlt::operator=( const ebs_Object& objectA ): cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

esm_InStream& ets_Float2DAlt::read(esm_InStream& inA) {
  readChecked(inA);
  readBody(inA);
  return inA;
}

ets_Float2DAlt& ets_Float2DAlt::setRotation(float angleA, const ets_Float2DVec& centreA) {
  return setRigid(1, angleA, centreA);
}

ets_Float2DAlt& ets_Float2DAlt::setRigid(float scaleA, float angleA,
                                         const ets_Float2DVec& centreA) {
  // Angles are in radians. With scale 2, angle pi/2 and centre (1, 0) the matrix is (0, -2, 2, 0)
  // up to rounding; it sends the centre to (0, 2), so fixCentre sets the translation to (1, -2)
  // and the centre maps onto itself.
  float c = std::cos(angleA), s = std::sin(angleA);
  matE = ets_Float2DMat(scaleA * c, scaleA * -s, scaleA * s, scaleA * c);
  return fixCentre(centreA);
}

// ---- ets_Float3DAlt

ets_Float3DAlt& ets_Float3DAlt::operator=(const ets_Float2DAlt& aA) {
  xy(aA);
  // xy() writes only the x/y cells, so the rest is reset here; otherwise z values of the previous
  // transform would survive the assignment.
  matE.m02E = matE.m12E = matE.m20E = matE.m21E = 0;
  matE.m22E = 1;
  vecE.zE = 0;
  return *this;
}

ebs_Object& ets_Float3DAlt::operator=(const ebs_Object& objectA) {
  if (objectA.is(ets_FLOAT3D_ALT_ID)) {
    if (auto* a = dynamic_cast<const ets_Float3DAlt*>(&objectA)) return operator=(*a);
  }
  if (objectA.is(ets_FLOAT2D_ALT_ID)) {
    if (auto* a = dynamic_cast<const ets_Float2DAlt*>(&objectA)) return operator=(*a);
  }
  throwCannotConvert(
      "ebs_Object& ets_Float3DAlt::operator=( const ebs_Object& objectA ): cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

esm_InStream& ets_Float3DAlt::read(esm_InStream& inA) {
  readChecked(inA);
  // The short text form gives only a centre and a uniform scale. Centre (1, 2, 3) with scale 2
  // yields twice the identity and the translation (-1, -2, -3). Binary streams go straight to
  // readBody.
  if (inA.text() && inA.match("center")) {
    inA.check("center =");
    ets_Float3DVec centre;
    centre.read(inA);
    inA.check("scale =");
    float scale = 0;
    inA.read(scale);
    setScale(scale, centre);
    return inA;
  }
  readBody(inA);
  return inA;
}

ets_Float2DAlt ets_Float3DAlt::xy() const {
  return ets_Float2DAlt(ets_Float2DVec(vecE.xE, vecE.yE),
                        ets_Float2DMat(matE.m00E, matE.m01E, matE.m10E, matE.m11E));
}

// Replaces the x/y part in place and keeps the z row, z column and z translation, unlike
// assignment from a 2D transform.
ets_Float3DAlt& ets_Float3DAlt::xy(const ets_Float2DAlt& aA) {
  matE.m00E = aA.matE.m00E;
  matE.m01E = aA.matE.m01E;
  matE.m10E = aA.matE.m10E;
  matE.m11E = aA.matE.m11E;
  vecE.xE = aA.vecE.xE;
  vecE.yE = aA.vecE.yE;
  return *this;
}

ets_Float3DAlt& ets_Float3DAlt::setRotationXY(float aA, float bA,
                                              const ets_Float3DVec& centreA) {
  matE.setRotationXY(aA, bA);
  return fixCentre(centreA);
}

ets_Float3DAlt& ets_Float3DAlt::setRigid(float scaleA, float aA, float bA,
                                         const ets_Float3DVec& centreA) {
  matE.setRotationXY(aA, bA);
  // The scale has to be in the matrix before fixCentre multiplies the centre by it, or the centre
  // would move.
  matE *= scaleA;
  return fixCentre(centreA);
}

ets_Float3DAlt& ets_Float3DAlt::setRotation(const ets_Float3DVec& rA) {
  matE.setRotation(rA);
  return *this;
}

ets_Float3DAlt& ets_Float3DAlt::setRotation(const ets_Float3DVec& rA,
                                            const ets_Float3DVec& centreA) {
  // The one-argument form leaves the old translation, which fixCentre then overwrites.
  setRotation(rA);
  return fixCentre(centreA);
}

// Applies aA first, then mA: m (M p + t) = (m M) p + m t, so the translation is multiplied too.
ets_Float3DAlt operator*(const ets_Float3DMat& mA, const ets_Float3DAlt& aA) {
  return ets_Float3DAlt(mA.ets_Float3DMat::Core::operator*(aA.vecE), mA * aA.matE);
}

// ---- ets_FloatAlt

void ets_FloatAlt::checkShape(const char* whatA) const {
  // matE and vecE are public and can be set separately, so their sizes may disagree. A matrix of
  // height 3 needs a translation of 3 elements, whatever its width.
  if (vecE.size() != matE.height()) {
    throw ert_Error("ets_FloatAlt::%s: translation size %i differs from the matrix "
                    "height %i",
                    whatA, vecE.size(), matE.height());
  }
}

ebs_Object& ets_FloatAlt::operator=(const ebs_Object& objectA) {
  if (objectA.is(ets_FLOAT_ALT_ID)) {
    if (auto* a = dynamic_cast<const ets_FloatAlt*>(&objectA)) return operator=(*a);
  }
  if (objectA.is(ets_SPARSE_ALT_ID)) {
    if (auto* a = dynamic_cast<const ets_SparseAlt*>(&objectA)) {
      // Sparse and compact transforms write their content into this object themselves through
      // exportIt.
      a->exportIt(*this);
      return *this;
    }
  }
  if (objectA.is(ets_COMPACT_ALT_ID)) {
    if (auto* a = dynamic_cast<const ets_CompactAlt*>(&objectA)) {
      a->exportIt(*this);
      return *this;
    }
  }
  throwCannotConvert(
      "ebs_Object& ets_FloatAlt::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

bool ets_FloatAlt::operator==(const ebs_Object& objectA) const {
  if (!objectA.is(ets_FLOAT_ALT_ID)) return false;
  const ets_FloatAlt* other = dynamic_cast<const ets_FloatAlt*>(&objectA);
  // The casts select the comparison of the underlying arrays.
  return other != nullptr && matE == other->matE &&
         static_cast<const ebs_FloatArr&>(vecE) ==
             static_cast<const ebs_FloatArr&>(other->vecE);
}

const ebs_ClassId& ets_FloatAlt::pid() const {
  return ebs_classOf<ets_FLOAT_ALT_ID>();
}

esm_OutStream& ets_FloatAlt::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ets_writeAltBody(outA, pid(), matE, vecE);
  return outA;
}

esm_InStream& ets_FloatAlt::read(esm_InStream& inA) {
  readChecked(inA);
  ets_readAltBody(inA, pid(), matE, vecE);
  // A stored mismatch is reported as a parse error at once instead of surfacing in checkShape on
  // first use. Both members have already been overwritten by then.
  if (vecE.size() != matE.height()) {
    inA.parseError("esm_InStream& ets_FloatAlt::read( esm_InStream& inA ): "
                   "translation size %i differs from the matrix height %i",
                   vecE.size(), matE.height());
  }
  return inA;
}

ets_FloatVec ets_FloatAlt::operator*(const ets_FloatVec& vA) const {
  checkShape("operator*( const ets_FloatVec& vecA ) const");
  return matE * vA + vecE;
}

// Matrix and translation are cut by the same rows, which keeps their sizes matched; the column
// range affects the matrix alone.
ets_FloatAlt ets_FloatAlt::subAlt(int32 rowsA, int32 colsA, int32 rowOffsetA,
                                  int32 colOffsetA) const {
  return ets_FloatAlt(vecE.subVec(rowsA, rowOffsetA),
                      matE.subMat(rowsA, colsA, rowOffsetA, colOffsetA));
}

ets_FloatAlt& ets_FloatAlt::invert(bool* okA) {
  checkShape("invert( bool* successPtrA )");
  // The inverse of M p + t is M^-1 p - M^-1 t: in one dimension 2 p + 6 becomes 0.5 p - 3.
  const bool ok = ets_invertAffine(matE, vecE);
  if (okA != nullptr) *okA = ok;
  return *this;
}

ets_FloatAlt& ets_FloatAlt::setIdentity(int32 nA) {
  vecE.size(nA, false);
  // Cleared explicitly, so the result does not depend on what resizing leaves in the elements.
  for (int32 i = 0; i < nA; ++i) vecE[i] = 0;
  matE.identity(nA);
  return *this;
}

ets_FloatAlt operator*(const ets_FloatMat& mA, const ets_FloatAlt& aA) {
  return ets_FloatAlt(mA * aA.vecE, mA * aA.matE);
}

// Here mA is applied first, M (m p) + t, so the translation stays as it is.
ets_FloatAlt operator*(const ets_FloatAlt& aA, const ets_FloatMat& mA) {
  return ets_FloatAlt(aA.vecE, aA.matE * mA);
}

// ---- transform kinds

namespace {

// Indexed by the value of ets_AltType; slot 0 is null because the kinds start at 1. A new kind
// needs a name here and wider limits in ets_string, ets_altType and ets_readAltTypeField.
const char* const kAltNames[10] = {
    nullptr,        "ets_IDENTITY",        "ets_TRANS",        "ets_TRANS_SCALE",
    "ets_RIGID",    "ets_LINEAR",          "ets_TRANS_SCALE_XYZ", "ets_RIGID_MIRROR",
    "ets_RIGID_L2", "ets_RIGID_MIRROR_L2"};

}  // namespace

ebs_String ets_string(ets_AltType typeA) {
  int32 value = static_cast<int32>(typeA);
  // Keeps the lookup off the null slot and inside the table, since an enum variable can hold a
  // number that is no kind.
  if (value < 1 || value > 9) {
    throw ert_Error("ebs_String ets_string( ets_AltType altTypeA ): invalid type "
                    "number '%i'",
                    value);
  }
  return ebs_String(kAltNames[value]);
}

ets_AltType ets_altType(ebs_String textA) {
  for (int32 v = 1; v <= 9; ++v) {
    if (textA == ebs_String(kAltNames[v])) return static_cast<ets_AltType>(v);
  }
  throw ert_Error("ets_AltType ets_altType( ebs_String stringA ): invalid string '%s'",
                  textA.cStr());
}

esm_OutStream& operator<<(esm_OutStream& outA, ets_AltType typeA) {
  return outA.write(ets_string(typeA).cStr());
}

esm_InStream& operator>>(esm_InStream& inA, ets_AltType& typeA) {
  ebs_String word;
  word.readWord(inA);
  // An unknown name throws in ets_altType, leaving typeA unchanged although the word has been
  // read.
  typeA = ets_altType(word);
  return inA;
}

namespace {

// "alt type =   " -> "alt type =", and the field's name "alt type".
std::string trimmed(const char* labelA) {
  std::string label(labelA);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

}  // namespace

void ets_writeAltTypeField(esm_OutStream& outA, const char* alignedLabelA,
                           ets_AltType typeA) {
  if (outA.text()) {
    outA.write(alignedLabelA);
    outA << typeA;
    esm_endl(outA);
  } else {
    // The enum's numbers are part of the binary format; renumbering the kinds would change the
    // meaning of stored data.
    outA.write(static_cast<int32>(typeA));
  }
}

ets_AltType ets_readAltTypeField(esm_InStream& inA, const char* alignedLabelA,
                                 const char* signatureA) {
  const std::string label = trimmed(alignedLabelA);
  if (inA.text()) {
    inA.check(label.c_str());
    // Only a starting value: the operator either replaces it or throws.
    ets_AltType type = ets_RIGID;
    inA >> type;
    return type;
  }
  int32 value = 0;
  inA.read(value);
  // Checked before the cast, so no number outside 1 to 9 is returned as a kind.
  if (value < ets_IDENTITY || value > ets_RIGID_MIRROR_L2) {
    std::string field = label;
    // Turns "alt type =" into "alt type" for the message. The size test comes first because size()
    // - 2 would wrap around on a shorter label.
    if (field.size() >= 2 && field.compare(field.size() - 2, 2, " =") == 0) {
      field.erase(field.size() - 2);
    }
    inA.parseError("%s: %s %i is not a transform kind", signatureA,
                   field.c_str(), value);
  }
  return static_cast<ets_AltType>(value);
}
