/*
 * Forwards the cue operations to one held object, which cue() looks up anew on each call. The
 * reference is a public field and may be empty or replaced at any time, so the check is made at
 * use, and the error carries the signature of the operation that was called.
 */
#include "Kernel/common/src/VisualCue/IdCue.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

ebs_Object& evc_IdCue::operator=(const ebs_Object& objectA) {
  // Has to come before the test for a plain cue: an id cue is a cue too, and would otherwise be
  // nested inside this one with its id not taken over.
  if (const evc_IdCue* other = as<evc_IdCue>(objectA, evc_ID_CUE_ID)) {
    return operator=(*other);
  }
  if (objectA.is(evc_CUE_ID)) {
    cueCollectionRefE = objectA;
    return *this;
  }
  cannotConvert(objectA);
}

evc_IdCue& evc_IdCue::operator=(const evc_IdCue& cueA) {
  if (&cueA == this) return *this;
  idE = cueA.idE;
  cueCollectionRefE = cueA.cueCollectionRefE;
  return *this;
}

const evc_Cue& evc_IdCue::cue(const char* signatureA) const {
  // A null pointer and an object that is not a cue both give null here, so one test covers both.
  const evc_Cue* held = dynamic_cast<const evc_Cue*>(cueCollectionRefE.get());
  if (held == nullptr) {
    throw ert_Error("%s:\nthe id cue holds no cue", signatureA);
  }
  return *held;
}

int32 evc_IdCue::formatId() const {
  return cue("virtual int32 evc_IdCue::formatId() const").formatId();
}

float evc_IdCue::sim(const evc_Cue& cueA) const {
  return cue("float evc_IdCue::sim( const evc_Cue& cueA ) const").sim(cueA);
}

float evc_IdCue::disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const {
  return cue("float evc_IdCue::disp( const evc_Cue& cueA, ets_Float2DVec& "
             "vecA ) const")
      .disp(cueA, vecA);
}

ebs_ObjectPtr evc_IdCue::createTrafo(int32 precisionA) const {
  return cue("ebs_ObjectPtr evc_IdCue::createTrafo( int32 precisionA ) const")
      .createTrafo(precisionA);
}

evc_Cue& evc_IdCue::create(const ebs_ClassId& classIdA) {
  // Tested before the reference is touched, so a refused class leaves the held cue in place.
  if (!classIdA.is(evc_CUE_ID)) {
    throw ert_Error(
        "evc_Cue& evc_IdCue::create( const ebs_ClassId& pidA ): '%s' is not "
        "evc_Cue",
        classIdA.nameE == nullptr ? "" : classIdA.nameE);
  }
  return dynamic_cast<evc_Cue&>(cueCollectionRefE.create(classIdA));
}

esm_OutStream& evc_IdCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeField(outA, "id", idE);
  esm_writeField(outA, "cue collection ref", cueCollectionRefE);
  return outA;
}

esm_InStream& evc_IdCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  // Both fields are read into locals and taken over only at the end, so a failed read leaves this
  // cue unchanged. An empty reference is accepted; the cue then refuses the forwarded operations.
  int32 id = 0;
  ebs_ObjectRef ref;
  esm_readField(inA, "id", id);
  esm_readField(inA, "cue collection ref", ref);
  // Every forwarding operation takes the held object for a cue.
  if (!ref.empty() && !ref.get()->is(evc_CUE_ID)) {
    inA.parseError("esm_InStream& evc_IdCue::read( esm_InStream& inA ): "
                   "'%s' is not a cue",
                   ref.get()->pid().nameE);
  }
  idE = id;
  cueCollectionRefE.swap(ref);
  return inA;
}
