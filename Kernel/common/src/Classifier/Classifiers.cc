/*
 * Implements a two-way switch and a classifier built from several binary ones, both of which do
 * their work by calling other objects held by reference. The switch compares one processor's
 * answer with a stored decision; the combined classifier collects one float per member into a
 * vector and lets a scalar map reduce it to a single score. What the references hold is checked
 * when process runs, so an unfit object ends in a throw there. Each class writes and reads its own
 * fields, and the two methods have to agree on labels and order.
 */
#include "Kernel/common/src/Classifier/Classifiers.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Classifier/Modules.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"

int32 vcl_Switch::process(const egp_SpatialGraph&) const {
  throw ert_Error("%s:\nfunction is not available in %s",
                  "int32 vcl_Switch::process( const egp_SpatialGraph& graphA ) const",
                  pid().nameE);
}

namespace {

// Whether a switch processor's outcome is the decision rounded to the
// nearest integer, ties to even. Compared in double: a stored decision
// beyond int32 or no number matches no outcome.
bool isOutcome(int32 outcomeA, float decisionA) {
  // nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5
  // gives 2, and -0.4 gives -0.0, which equals outcome 0. Double holds int32 values exactly, so
  // the comparison loses nothing.
  return double(outcomeA) == std::nearbyint(double(decisionA));
}

// Null stands for a missing object as well as one of another family; callers that report the two
// differently test for null first.
const vcl_Switch* asSwitch(const ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(vcl_SWITCH_ID)
             ? dynamic_cast<const vcl_Switch*>(objectA)
             : nullptr;
}

const vcl_BinClassifier* asBinClassifier(const ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(vcl_BIN_CLASSIFIER_ID)
             ? dynamic_cast<const vcl_BinClassifier*>(objectA)
             : nullptr;
}

}  // namespace

int32 vcl_BinSwitch::process(const egp_SpatialGraph& graphA) const {
  const char* sig = "int32 vcl_BinSwitch::process( const egp_SpatialGraph& graphA ) const";
  const ebs_Object* processor = processorE.get();
  if (processor == nullptr) throw ert_Error("%s:\nprocessor is missing", sig);
  // A binary classifier needs an image too, so in this form it ends in the throw below although
  // the image form accepts it.
  if (const vcl_Switch* s = asSwitch(processor)) {
    return isOutcome(s->process(graphA), decisionE) ? 1 : 0;
  }
  throw ert_Error("%s:\nunhandled processor '%s'", sig, processor->pid().nameE);
}

int32 vcl_BinSwitch::process(const eim_Image& imageA,
                             const egp_SpatialGraph& graphA) const {
  const char* sig =
      "int32 vcl_BinSwitch::process( const eim_Image& imageA, const "
      "egp_SpatialGraph& graphA ) const";
  const ebs_Object* processor = processorE.get();
  if (processor == nullptr) throw ert_Error("%s:\nprocessor is missing", sig);
  // The decision means something else in each branch: with 2.5 a switch must answer exactly 2,
  // while a classifier must score 2.5 or more.
  if (const vcl_Switch* s = asSwitch(processor)) {
    return isOutcome(s->process(imageA, graphA), decisionE) ? 1 : 0;
  }
  if (const vcl_BinClassifier* c = asBinClassifier(processor)) {
    return c->process(imageA, graphA) >= decisionE ? 1 : 0;  // NaN: 0
  }
  throw ert_Error("%s:\nunhandled processor '%s'", sig, processor->pid().nameE);
}

esm_OutStream& vcl_BinSwitch::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  // readData takes the fields in this same order, so the two methods must change together.
  esm_writeAligned(outA, "processor = ", processorE);
  return esm_writeAligned(outA, "decision =  ", decisionE);
}

esm_InStream& vcl_BinSwitch::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Reading goes into a copy, so a throw halfway skips the final assignment and this object never
  // gets a new processor with an old decision.
  vcl_BinSwitch read(*this);
  esm_readField(inA, "processor", read.processorE);
  esm_readField(inA, "decision", read.decisionE);
  *this = read;
  return inA;
}

vcl_MultiBinClassifier& vcl_MultiBinClassifier::operator=(
    const vcl_MultiBinClassifier& classifierA) {
  if (this == &classifierA) return *this;
  classifierArrE = classifierA.classifierArrE;
  scalarMapE = classifierA.scalarMapE;
  classTagE = classifierA.classTagE;
  return *this;
}

ets_FloatVec vcl_MultiBinClassifier::createVec(const eim_Image& imageA,
                                               const egp_SpatialGraph& graphA) const {
  ets_FloatVec v;
  v.size(classifierArrE.size(), false);
  for (int32 i = 0; i < classifierArrE.size(); ++i) {
    const ebs_Object* member = classifierArrE.objectPtr(i).ptr();
    const vcl_BinClassifier* c = asBinClassifier(member);
    // A stored model may hold anything here; only classifiers are run.
    if (c == nullptr) {
      throw ert_Error("%s:\nmember %i is '%s', not a vcl_BinClassifier",
                      "ets_FloatVec vcl_MultiBinClassifier::createVec( const "
                      "eim_Image& imageA, const egp_SpatialGraph& graphA ) const",
                      i, member == nullptr ? "NULL" : member->pid().nameE);
    }
    // The map knows members by position only. With weights 3 and -1 and offset 0.5, outputs 2 and
    // 5 give 1.5, but the same members swapped give 13.5.
    v[i] = c->process(imageA, graphA);
  }
  return v;
}

float vcl_MultiBinClassifier::process(const eim_Image& imageA,
                                      const egp_SpatialGraph& graphA) const {
  // Fetched before createVec, so an empty map reference throws before the members are run. The
  // static_cast relies on object() returning an ets_SCALAR_MAP_ID object.
  const auto& map = static_cast<const ets_ScalarMap&>(
      scalarMapE.object(ebs_classOf<ets_SCALAR_MAP_ID>()));
  return map.map(createVec(imageA, graphA));
}

esm_OutStream& vcl_MultiBinClassifier::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "classifier arr = ", classifierArrE);
  esm_writeAligned(outA, "scalar map =     ", scalarMapE);
  // The tag goes out as a raw string block, so its label and line end are written by hand, and in
  // text form only.
  if (outA.text()) outA.write("class tag = ");
  classTagE.writeBlock(outA);
  if (outA.text()) esm_endl(outA);
  return esm_endKeyedBlock(outA);
}

namespace {

// The tag as a string block inside the keyed block.
struct TagBlock {
  // A reference, so that reading through esm_key fills the string of the object being read; the
  // TagBlock must not outlive that object.
  ebs_String& tagE;
  esm_InStream& read(esm_InStream& inA) {
    tagE.readBlock(inA);
    return inA;
  }
};

}  // namespace

esm_InStream& vcl_MultiBinClassifier::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vcl_MultiBinClassifier read(*this);
  TagBlock tag{read.classTagE};
  esm_readKeyedBlock(inA, {esm_key("classifier arr", read.classifierArrE),
                           esm_key("scalar map", read.scalarMapE),
                           esm_key("class tag", tag)});
  // Stored models may list classifier modules: their classifiers stand in.
  for (int32 i = 0; i < read.classifierArrE.size(); ++i) {
    const ebs_ObjectRef& member = read.classifierArrE[i];
    // Empty references and other classes pass through unchanged; createVec refuses them later if
    // they are no classifiers.
    if (member.empty() || !member.get()->is(vcl_BIN_CLASSIFIER_MODULE_ID)) continue;
    const auto* module = dynamic_cast<const vcl_BinClassifierModule*>(member.get());
    if (module == nullptr) continue;
    // The copy is needed because classifierE lives inside the module, and the element overwritten
    // next may be the module's last holder.
    const ebs_ObjectRef classifier = module->classifierE;
    read.classifierArrE[i] = classifier;
  }
  *this = read;
  return inA;
}
