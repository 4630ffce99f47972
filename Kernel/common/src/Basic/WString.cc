#include "Kernel/common/src/Basic/WString.h"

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
