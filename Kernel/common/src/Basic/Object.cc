/*
 * Implements the base behaviour of serialisable objects: the class-id header, the checks made when
 * it is read back, cloning, and the memory, file and string forms. Those forms open a stream and
 * call the virtual write or read, so a derived class that overrides these two gets all of them.
 * Header, comparison, cloning and error messages take the class from pid(), which a derived class
 * must therefore override to be stored and cloned as itself.
 */
#include "Kernel/common/src/Basic/Object.h"

#include <cstring>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Functions.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"

ebs_Object& ebs_Object::operator=(const ebs_Object&) { return *this; }

bool ebs_Object::operator==(const ebs_Object& objectA) const {
  return pid().idE == objectA.pid().idE;
}

const ebs_ClassId& ebs_Object::pid() const {
  return ebs_classOf<ebs_OBJECT_ID>();
}

esm_OutStream& ebs_Object::write(esm_OutStream& outA) const {
  return pid().write(outA);
}

namespace {

// Reads the header into classIdA with the base's checks.
esm_InStream& readHeader(const ebs_Object& objectA, esm_InStream& inA,
                         ebs_ClassId& classIdA) {
  // Reworded as a parse error, so that the message names the class being read as well as the
  // original cause.
  try {
    classIdA.read(inA);
  } catch (const ert_Error& errorA) {
    inA.parseError(
        "esm_InStream& ebs_Object(%s)::read( esm_InStream& inA ): Error "
        "reading class id from file. Original error message:\n%s",
        objectA.pid().nameE, errorA.text());
  }
  if (!classIdA.is(ebs_OBJECT_ID)) {
    inA.parseError(
        "esm_InStream& ebs_Object(%s)::read( esm_InStream& inA ): reading "
        "file of class '%s' which is not an object",
        objectA.pid().nameE, classIdA.nameE);
  }
  return inA;
}

}  // namespace

esm_InStream& ebs_Object::read(esm_InStream& inA) {
  ebs_ClassId classId;
  return readHeader(*this, inA, classId);
}

esm_InStream& ebs_Object::readChecked(esm_InStream& inA) {
  ebs_ClassId classId;
  readHeader(*this, inA, classId);
  const ebs_ClassId& own = pid();
  if (!classId.is(own) && !own.is(classId)) {
    inA.parseError(
        "esm_InStream& ebs_Object(%s)::read( esm_InStream& inA ): reading "
        "file of class '%s' which is neither this class nor related to it",
        own.nameE, classId.nameE);
  }
  return inA;
}

void ebs_Object::throwCannotConvert(const char* formatA,
                                    const ebs_Object& objectA) const {
  throw ert_Error(formatA, objectA.pid().nameE, pid().nameE);
}

ebs_ObjectPtr ebs_Object::clone() const {
  ebs_ObjectPtr result;
  result.adopt(pid().create());
  // The virtual assignment fills the default instance; a class that keeps the base's operator=
  // would clone to a default object.
  result->operator=(*this);
  return result;
}

void ebs_Object::write(ebs_ByteArr& bytesA, esm_IOType kindA) const {
  esm_OutMemStream out(kindA);
  write(out);
  int64 size = out.size();
  bytesA.size(static_cast<int32>(size), false);
  out.getData(bytesA.arrPtrE, size);
}

void ebs_Object::read(const ebs_ByteArr& bytesA, esm_IOType kindA) {
  // Gives the stream a valid address when the array has no buffer; the size passed is still the
  // array's own.
  static const uint8 kEmpty = 0;
  esm_InMemStream in(bytesA.arrPtrE != nullptr ? bytesA.arrPtrE : &kEmpty,
                     bytesA.size(), kindA);
  read(in);
}

void ebs_Object::write(const char* fileA, esm_IOType kindA) const {
  ert_TmplPtr<esm_OutStream> out =
      esm_outStreamOpen(ert_String(fileA), kindA, true);
  write(*out);
  out->sync();
}

void ebs_Object::read(const char* fileA) {
  // The format is detected, so the caller need not know which kind the file was written in.
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  read(*in);
}

void ebs_Object::write(ebs_String& textA) const {
  ebs_ByteArr bytes;
  write(bytes, esm_IO_ASCII);
  textA = static_cast<const ert_TmplArr<unsigned char>&>(bytes);
}

void ebs_Object::read(const ebs_String& textA) {
  // The + 1 takes in the terminating zero, so an empty text still yields a stream of one byte.
  esm_InMemStream in(textA.cStr(), textA.length() + 1, esm_IO_ASCII);
  read(in);
}
