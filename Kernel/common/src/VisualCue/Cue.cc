/*
 * Gives the behaviour that a cue class inherits when it does not override an operation of the
 * base. Assignment changes nothing, createTrafo returns a null pointer, and scoring, template
 * transfer and direct comparison throw errors naming the class from pid(). The similarity through
 * a relator is the exception: it passes both cues on to the relator.
 */
#include "Kernel/common/src/VisualCue/Cue.h"

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/VisualCue/Relator.h"

evc_Cue& evc_Cue::operator=(const evc_Cue&) { return *this; }

// Throws a plain ert_Error, whereas the other refusals here throw ert_NotImplementedError.
void evc_Cue::score(float) {
  throw ert_Error("%s:\nFunction is not available for %s.\n",
                  "void evc_Cue::score( float scoreA )", pid().nameE);
}

int32 evc_Cue::exportArr(uint32*, int32) const {
  throw ert_NotImplementedError(
      "int32 evc_Cue::exportArr( uint32* arrA, int32 arrSizeA ) const:\n"
      "Function is not implemented in '%s'\n",
      pid().nameE);
}

int32 evc_Cue::importArr(const uint32*, int32) {
  throw ert_NotImplementedError(
      "int32 evc_Cue::importArr( const uint32* arrA, int32 arrSizeA ):\n"
      "Function is not implemented in '%s'\n",
      pid().nameE);
}

float evc_Cue::sim(const evc_Cue& cueA) const {
  throw ert_NotImplementedError(
      "float evc_Cue::sim( const evc_Cue& cueA ) const: cue '%s' cannot "
      "compute similarity to '%s'; function is not implemented",
      pid().nameE, cueA.pid().nameE);
}

// This cue goes first, which matters to a relator that is not symmetric. A class without its own
// sim can still be compared this way.
float evc_Cue::sim(const evc_Cue& cueA, const evc_Relator& relatorA) const {
  return relatorA.sim(*this, cueA);
}

float evc_Cue::disp(const evc_Cue& cueA, ets_Float2DVec&) const {
  throw ert_NotImplementedError(
      "float evc_Cue::disp( const evc_Cue& cueA, ets_Float2DVec& vecA ) "
      "const: cue '%s' cannot compute disparity to '%s'; function is not "
      "implemented",
      pid().nameE, cueA.pid().nameE);
}

void evc_Cue::vec(const evc_Cue& cueA, ets_FloatVec&) const {
  throw ert_NotImplementedError(
      "void evc_Cue::vec( const evc_Cue& cueA, ets_FloatVec& vecA ) const: "
      "cue '%s' cannot compute vector relation to '%s'; function is not "
      "implemented",
      pid().nameE, cueA.pid().nameE);
}

// Callers must test the result for null before using it.
ebs_ObjectPtr evc_Cue::createTrafo(int32) const { return ebs_ObjectPtr(); }
