/*
 * Moves wide strings through streams by way of a multibyte ebs_String. Writers convert first and
 * then pass the bytes on; readers fetch the bytes first and then convert them. The stream's
 * mbcsType() picks the conversion, so it must be set before any text passes.
 */
#include "Kernel/common/src/Basic/WString.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

esm_OutStream& ebs_WString::writeBlock(esm_OutStream& outA) const {
  ebs_String converted;
  exportIt(converted, outA.mbcsType());
  return converted.writeBlock(outA);
}

esm_OutStream& ebs_WString::write(esm_OutStream& outA) const {
  ebs_String converted;
  exportIt(converted, outA.mbcsType());
  return converted.write(outA);
}

// The bytes leave the stream before the conversion, so a refused conversion still leaves the
// stream behind the block.
esm_InStream& ebs_WString::readBlock(esm_InStream& inA) {
  ebs_String bytes;
  bytes.readBlock(inA);
  import(bytes, inA.mbcsType());
  return inA;
}

esm_InStream& ebs_WString::read(esm_InStream& inA) {
  ebs_String bytes;
  bytes.read(inA);
  import(bytes, inA.mbcsType());
  return inA;
}

esm_InStream& ebs_WString::readLine(esm_InStream& inA) {
  ebs_String bytes;
  bytes.readLine(inA);
  import(bytes, inA.mbcsType());
  return inA;
}

esm_InStream& ebs_WString::readWord(esm_InStream& inA) {
  ebs_String bytes;
  bytes.readWord(inA);
  import(bytes, inA.mbcsType());
  return inA;
}

ebs_String& ebs_WString::exportIt(ebs_String& outA, ert_MBCSType kindA) const {
  ert_convert(*this, outA, kindA);
  return outA;
}

ebs_WString& ebs_WString::import(const ebs_String& inA, ert_MBCSType kindA) {
  ert_convert(inA, *this, kindA);
  return *this;
}

const ebs_ClassId& ebs_WString::pid() const { return ebs_classOf<ebs_WSTRING_ID>(); }

// The file forms convert with the current locale.
void ebs_WString::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  // Has to precede write(out), which takes the conversion kind from the stream.
  out.mbcsType(ert_MBCS_LOCALE);
  write(out);
  out.close();
}

void ebs_WString::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  // Set before read(in) for the same reason.
  in.mbcsType(ert_MBCS_LOCALE);
  read(in);
}
