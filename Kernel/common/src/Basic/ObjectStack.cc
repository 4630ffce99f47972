/*
 * Keeps objects alive in a pool so that code needing temporaries avoids creating them anew. sizeE
 * splits the pool: slots below it are in use, slots from it upward are free but may still hold
 * objects from earlier pushes. Pushing takes the slot at sizeE and popping moves sizeE back
 * without clearing anything. The class-based push first tries to reuse what lies in the free part,
 * so matching push and pop sequences settle into reuse.
 */
#include "Kernel/common/src/Basic/ObjectStack.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

ebs_ObjectStack::~ebs_ObjectStack() {
  if (sizeE > 0) {
    ert_warning(
        "ebs_ObjectStack::~ebs_ObjectStack():\nStack is not empty at "
        "destruction.\nThis can be an indiaction for a stack leak.\nPlease "
        "check the code where this instance was used.\n");
  }
}

ebs_ObjectStack& ebs_ObjectStack::operator=(const ebs_ObjectStack& stackA) {
  if (this == &stackA) return *this;
  poolE = stackA.poolE;
  sizeE = stackA.sizeE;
  lookAheadStepsE = stackA.lookAheadStepsE;
  return *this;
}

// throwCannotConvert() has to leave by exception, since the null pointer would be dereferenced
// right after it.
ebs_Object& ebs_ObjectStack::operator=(const ebs_Object& objectA) {
  const ebs_ObjectStack* other =
      objectA.is(ebs_OBJECT_STACK_ID) ? dynamic_cast<const ebs_ObjectStack*>(&objectA)
                                      : nullptr;
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& ebs_ObjectStack::operator=( const ebs_Object& objectA ) : "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  return operator=(*other);
}

bool ebs_ObjectStack::operator==(const ebs_Object& objectA) const {
  return objectA.is(ebs_OBJECT_STACK_ID);
}

const ebs_ClassId& ebs_ObjectStack::pid() const {
  return ebs_classOf<ebs_OBJECT_STACK_ID>();
}

ebs_ObjectRef& ebs_ObjectStack::push() {
  // The pool grows by one slot and just when no free slot is left; the new top may hold an old
  // object or be empty.
  if (sizeE == poolE.size()) poolE.add();
  return poolE[sizeE++];
}

// The returned object keeps whatever contents its last use left when it is reused, so the caller
// must set it.
ebs_Object& ebs_ObjectStack::push(const ebs_ClassId& cidA) {
  ebs_ObjectRef& top = push();
  if (!top.empty() && top.get()->pid().is(cidA)) return *top.get();
  // push() has already counted the new top, so the search covers free slots above it. With sizeE
  // 3, a pool of 5 and 8 look-ahead steps, two slots are tried: 3 and 4.
  int32 free = poolE.size() - sizeE;
  int32 steps = lookAheadStepsE < free ? lookAheadStepsE : free;
  for (int32 k = 0; k < steps; ++k) {
    ebs_ObjectRef& candidate = poolE[sizeE + k];
    if (!candidate.empty() && candidate.get()->pid().is(cidA)) {
      // The two slots swap objects, so the one of the wrong class stays in the pool for a later
      // push.
      ebs_ObjectPtr mine = top.ptr();
      top.ptr(candidate.ptr());
      candidate.ptr(mine);
      return *top.get();
    }
  }
  return top.create(cidA);
}

ebs_Object& ebs_ObjectStack::push(const ebs_Object& objectA) {
  ebs_Object& target = push(objectA.pid());
  target = objectA;
  return target;
}

ebs_ObjectRef& ebs_ObjectStack::pop() {
  if (sizeE == 0) {
    throw ert_Error("%s:\nStack is empty.",
                    "ebs_ObjectRef& ebs_ObjectStack::pop()");
  }
  // The slot keeps its object, and the returned reference denotes a free slot that the next push
  // hands out again.
  return poolE[--sizeE];
}

ebs_Object& ebs_ObjectStack::pop(const ebs_ClassId& cidA) {
  static const char kSignature[] =
      "ebs_Object& ebs_ObjectStack::pop( const ebs_ClassId& cidA )";
  // The entry is taken off before the checks, so sizeE has already dropped when one of them
  // throws.
  ebs_ObjectRef& entry = pop();
  if (entry.empty()) {
    throw ert_Error("%s:\nObject at stack position is empty.", kSignature);
  }
  if (!entry.get()->pid().is(cidA)) {
    throw ert_Error("%s:\nCannot cast object '%s' into '%s'.", kSignature,
                    entry.get()->pid().nameE, cidA.nameE);
  }
  return *entry.get();
}

void ebs_ObjectStack::pop(int32 sizeA) {
  if (sizeA < 0 || sizeE < sizeA) {
    throw ert_Error("%s:\nStack size (%i) is smaller than sizeA (%i).",
                    "void ebs_ObjectStack::pop( int32 sizeA )", sizeE, sizeA);
  }
  sizeE -= sizeA;
}

esm_OutStream& ebs_ObjectStack::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  // read() takes the binary fields in this same order, as they carry no names.
  if (!outA.text()) {
    poolE.write(outA);
    outA.write(sizeE);
    return outA.write(lookAheadStepsE);
  }
  outA.write("{\n");
  esm_ind(outA);
  outA.write("arr =  ");
  poolE.write(outA);
  outA.write('\n');
  outA.write("size = ");
  outA.write(sizeE);
  outA.write('\n');
  outA.write("look ahead steps = ");
  outA.write(lookAheadStepsE);
  outA.write('\n');
  esm_uind(outA);
  return outA.write("}\n");
}

esm_InStream& ebs_ObjectStack::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), 100, true);
  if (!inA.text()) {
    poolE.read(inA);
    inA.read(sizeE);
    inA.read(lookAheadStepsE);
  } else {
    inA.check("{");
    while (!inA.take("}")) {
      // Fields may come in any order or be absent. A pass that consumes nothing means unknown
      // text, and without this position check the loop would never end.
      int64 before = inA.tellg();
      if (inA.take("arr")) {
        inA.check("=");
        poolE.read(inA);
      }
      if (inA.take("size")) {
        inA.check("=");
        inA.read(sizeE);
      }
      if (inA.take("look ahead steps")) {
        inA.check("=");
        inA.read(lookAheadStepsE);
      }
      if (inA.tellg() == before) inA.parseError("'}' expected");
    }
  }
  if (sizeE < 0 || sizeE > poolE.size()) {
    int32 stored = sizeE;
    // The count is reset before the error is raised, so the object left behind never claims slots
    // beyond its pool. A stored size of 5 with a pool of 3 ends here.
    sizeE = 0;
    inA.parseError("esm_InStream& ebs_ObjectStack::read( esm_InStream& inA ): "
                   "%i entries in use do not fit a pool of %i",
                   stored, poolE.size());
  }
  return inA;
}
