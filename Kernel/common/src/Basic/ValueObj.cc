/*
 * Holds the conversions that need the complete float class or the truncation helpers, and the
 * run-time dispatch of the 64-bit assignment.
 */
#include "Kernel/common/src/Basic/ValueObj.h"

#include "Kernel/common/src/Basic/TypedArr.h"

ebs_IntObj::ebs_IntObj(const ebs_FloatObj& objectA) { operator=(objectA); }

ebs_IntObj& ebs_IntObj::operator=(const ebs_FloatObj& objectA) {
  valueE = ebs_truncToInt32(objectA.valueE);
  return *this;
}

ebs_Int64Obj& ebs_Int64Obj::operator=(const ebs_FloatObj& objectA) {
  valueE = ebs_truncToInt64(objectA.valueE);
  return *this;
}

ebs_Object& ebs_Int64Obj::operator=(const ebs_Object& objectA) {
  if (const ebs_Int64Obj* o = as<ebs_Int64Obj>(objectA, ebs_INT64_OBJ_ID)) {
    return operator=(*o);
  }
  if (const ebs_IntObj* o = as<ebs_IntObj>(objectA, ebs_INT_OBJ_ID)) {
    return operator=(*o);
  }
  if (const ebs_FloatObj* o = as<ebs_FloatObj>(objectA, ebs_FLOAT_OBJ_ID)) {
    return operator=(*o);
  }
  // No return statement follows, so this call must not come back; the int, 64-bit and float
  // classes were handled above.
  cannotConvert(objectA, true);
}
