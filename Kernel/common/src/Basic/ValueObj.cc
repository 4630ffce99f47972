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

ebs_Object& ebs_IntObj::operator=(const ebs_Object& objectA) {
  if (const ebs_IntObj* o = as<ebs_IntObj>(objectA, ebs_INT_OBJ_ID)) {
    return operator=(*o);
  }
  throwCannotConvert(
      "ebs_Object& ebs_IntObj::operator=( const ebs_Object& objectA ): cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

ebs_Object& ebs_FloatObj::operator=(const ebs_Object& objectA) {
  if (const ebs_FloatObj* o = as<ebs_FloatObj>(objectA, ebs_FLOAT_OBJ_ID)) {
    return operator=(*o);
  }
  throwCannotConvert(
      "ebs_Object& ebs_FloatObj::operator=( const ebs_Object& objectA ): "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

ebs_Object& ebs_DoubleObj::operator=(const ebs_Object& objectA) {
  if (const ebs_DoubleObj* o = as<ebs_DoubleObj>(objectA, ebs_DOUBLE_OBJ_ID)) {
    return operator=(*o);
  }
  throwCannotConvert(
      "ebs_Object& ebs_DoubleObj::operator=( const ebs_Object& objectA ): "
      "cannot convert class '%s&' into '%s&'",
      objectA);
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
  throwCannotConvert(
      "ebs_Object& ebs_Int64Obj::operator=( const ebs_Object& objectA ): "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

ebs_Object& ebs_BoolObj::operator=(const ebs_Object& objectA) {
  if (const ebs_BoolObj* o = as<ebs_BoolObj>(objectA, ebs_BOOL_OBJ_ID)) {
    return operator=(*o);
  }
  throwCannotConvert(
      "ebs_Object& ebs_BoolObj::operator=( const ebs_Object& objectA ): "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

ebs_Object& ebs_StringObj::operator=(const ebs_Object& objectA) {
  if (const ebs_StringObj* o = as<ebs_StringObj>(objectA, ebs_STRING_OBJ_ID)) {
    return operator=(*o);
  }
  throwCannotConvert(
      "ebs_Object& ebs_StringObj::operator=( const ebs_Object& objectA ) : "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

ebs_Object& ebs_StringListObj::operator=(const ebs_Object& objectA) {
  if (const ebs_StringListObj* o =
          as<ebs_StringListObj>(objectA, ebs_STRING_LIST_OBJ_ID)) {
    return operator=(*o);
  }
  throwCannotConvert(
      "ebs_Object& ebs_StringListObj::operator=( const ebs_Object& objectA ) "
      ": cannot convert class '%s&' into '%s&'",
      objectA);
}
