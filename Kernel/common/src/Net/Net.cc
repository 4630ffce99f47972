/*
 * Supplies the bodies that a concrete net, node or layer inherits when it overrides nothing.
 * Painting, recall, learning and weighted batch training throw here, while activity and the
 * unweighted batchLearn forms forward to those virtual methods, so a class that overrides recall
 * or a weighted form gets the matching shortcut with it. Stored nets carry a version header, which
 * is checked on reading before a derived class reads its own fields. Activator types travel
 * through streams as names, converted by a pair of functions that share one table.
 */
#include "Kernel/common/src/Net/Net.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Shared by both learn overloads, so the scalar form also reports the array signature; %s takes
// the class name from pid().
const char kLearnNotAvailable[] =
    "const ebs_FloatArr& enn_Net::learn( ... ) const:\nThis function is not "
    "available in %s";

}  // namespace

void enn_Net::paint(const egr_Graphics&, int32, int32) const {
  throw ert_NotImplementedError(
      "enn_Net::paint( const egr_Graphics&, int32, int32 ): not implemented");
}

void enn_Net::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  throw ert_NotImplementedError(
      "enn_Net::paint( const egr_Graphics&, int32, int32, int32, int32 ): not "
      "implemented");
}

const ebs_FloatArr& enn_Net::recall(const ebs_Object&) const {
  throw ert_Error(
      "const ebs_FloatArr& enn_NetPtr::recall( const ebs_Object& inObjA ) "
      "const:\nThis function is not available in %s",
      pid().nameE);
}

// Goes through the virtual recall, so its errors pass through here unchanged. The float is
// returned by value and stays valid after a later recall overwrites the output array.
float enn_Net::activity(const ebs_Object& inObjA) const {
  const ebs_FloatArr& out = recall(inObjA);
  // An empty output array has no element 0 to read, so it is reported as an error instead of as an
  // activity of zero.
  if (out.size() < 1) {
    throw ert_Error(
        "float enn_Net::activity( const ebs_Object& inObjA ) const: %s has no "
        "output",
        pid().nameE);
  }
  return out.arrPtrE[0];
}

const ebs_FloatArr& enn_Net::learn(const ebs_Object&, const ebs_FloatArr&,
                                   const enn_LearnParam&) {
  throw ert_Error(kLearnNotAvailable, pid().nameE);
}

float enn_Net::learn(const ebs_Object&, float, const enn_LearnParam&) {
  throw ert_Error(kLearnNotAvailable, pid().nameE);
}

namespace {

ebs_FloatArr equalWeights(int32 nA) {
  ebs_FloatArr weights;
  weights.size(nA, false);
  // The quotient is formed in double and rounded once: 3 samples give static_cast<float>(1.0 /
  // 3.0) each. For nA = 0 the test avoids the division, and an empty array is passed on.
  const float w = nA > 0 ? static_cast<float>(1.0 / nA) : 0.0f;
  for (int32 i = 0; i < nA; ++i) weights.arrPtrE[i] = w;
  return weights;
}

}  // namespace

// The fourth argument selects the weighted overload, which is virtual, so the call lands in the
// derived class if it overrides that form.
float enn_Net::batchLearn(const ebs_Object& inObjA,
                          const ebs_FloatArrArr& refArrArrA,
                          const ebs_Object& learnParamA) {
  return batchLearn(inObjA, refArrArrA, equalWeights(refArrArrA.size()),
                    learnParamA);
}

float enn_Net::batchLearn(const ebs_Object& inObjA,
                          const ebs_FloatArr& refActivityArrA,
                          const ebs_Object& learnParamA) {
  return batchLearn(inObjA, refActivityArrA,
                    equalWeights(refActivityArrA.size()), learnParamA);
}

// An unweighted call on a class without weighted training also ends here, so its error shows the
// weighted signature.
float enn_Net::batchLearn(const ebs_Object&, const ebs_FloatArrArr&,
                          const ebs_FloatArr&, const ebs_Object&) {
  throw ert_Error(
      "float enn_Net::batchLearn( const ebs_Object& inObjA, const "
      "ebs_FloatArrArr& refArrArrA, const ebs_FloatArr& weightArrA, const "
      "enn_LearnParam& learnParamA ):\nFunction is not available in %s",
      pid().nameE);
}

float enn_Net::batchLearn(const ebs_Object&, const ebs_FloatArr&,
                          const ebs_FloatArr&, const ebs_Object&) {
  throw ert_Error(
      "float enn_Net::batchLearn( const ebs_Object& inObjA, const "
      "ebs_FloatArr& refActivityArrA, const ebs_FloatArr& weightArrA, const "
      "enn_LearnParam& learnParamA ):\nFunction is not available in %s",
      pid().nameE);
}

esm_OutStream& enn_Net::writeData(esm_OutStream& outA) const {
  // Version number and flag must agree with the call in readData, or the header will not read
  // back.
  ebs_version(outA, pid(), 101, true);
  return outA;
}

esm_InStream& enn_Net::readData(esm_InStream& inA) {
  // The tag of version 1.00 has to be consumed although its value is unused; otherwise the next
  // reader would start at the tag instead of at its own data.
  if (ebs_version(inA, pid(), 101, true) == 100) {
    ebs_String tag;
    esm_readField(inA, "tag", tag);
  }
  return inA;
}

// Without this override a node would report enn_Net::paint, because that text is fixed and not
// built from pid().
void enn_Node::paint(const egr_Graphics&, int32, int32) const {
  throw ert_NotImplementedError(
      "enn_Node::paint( const egr_Graphics&, int32, int32 ): not implemented");
}

void enn_Node::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  throw ert_NotImplementedError(
      "enn_Node::paint( const egr_Graphics&, int32, int32, int32, int32 ): not "
      "implemented");
}

void enn_Layer::paint(const egr_Graphics&, int32, int32) const {
  throw ert_NotImplementedError(
      "enn_Layer::paint( const egr_Graphics&, int32, int32 ): not implemented");
}

void enn_Layer::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  throw ert_NotImplementedError(
      "enn_Layer::paint( const egr_Graphics&, int32, int32, int32, int32 ): "
      "not implemented");
}

namespace {

// Indexed directly by the enum value. Slot 0 is a filler because the values start at 1; a new type
// needs an entry here and a higher bound in both conversion functions.
const char* const kActivatorNames[3] = {nullptr, "enn_S_ACTIVATOR",
                                        "enn_Z_ACTIVATOR"};

}  // namespace

ebs_String enn_string(enn_ActivatorType typeA) {
  const int32 value = static_cast<int32>(typeA);
  // Must come before the lookup: 0 would select the null filler and 3 would read past the table.
  if (value < 1 || value > 2) {
    throw ert_Error("enn_string( enn_ActivatorType ): invalid type number '%i'",
                    value);
  }
  return ebs_String(kActivatorNames[value]);
}

enn_ActivatorType enn_activatorType(ebs_String stringA) {
  for (int32 v = 1; v <= 2; ++v) {
    if (stringA == ebs_String(kActivatorNames[v])) {
      return static_cast<enn_ActivatorType>(v);
    }
  }
  // cStr() can be null, and a null pointer must not reach %s, so such a string is shown as empty
  // quotes.
  throw ert_Error("enn_activatorType( ebs_String stringA ): invalid string '%s'",
                  stringA.cStr() != nullptr ? stringA.cStr() : "");
}

esm_OutStream& operator<<(esm_OutStream& outA, enn_ActivatorType typeA) {
  return outA.write(enn_string(typeA).cStr());
}

esm_InStream& operator>>(esm_InStream& inA, enn_ActivatorType& typeA) {
  ebs_String word;
  word.readWord(inA);
  // An unknown name throws before the assignment, so typeA keeps its old value, but the word has
  // already been taken from the stream.
  typeA = enn_activatorType(word);
  return inA;
}
