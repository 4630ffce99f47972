/*
 * Formats, stores and checks version numbers held as one integer, 100 times a two-place decimal.
 * The free functions handle the header that goes with a class's data, ebs_Version carries the same
 * number as a value, and ebs_CodeVersion is a storable object of four numbers and a tag. Reading
 * takes the stored number, compares it with the one the class supports and throws if the data is
 * newer. Older data passes, and the free reader hands its number back to the caller.
 */
#include "Kernel/common/src/Basic/Version.h"

#include <cmath>
#include <cstdlib>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

namespace {

// The minor part is padded to two digits, so 105 gives "1.05" and not "1.5", which the decimal
// reader below would take as 150.
ebs_String versionText(int32 versionA) {
  return ebs_sprintf("%i.%02i", versionA / 100, versionA % 100);
}

}  // namespace

void ebs_version(esm_OutStream& outA, const ebs_ClassId& cidA, int32 versionA,
                 bool bareA) {
  if (!outA.text()) {
    outA.write(versionA);
    return;
  }
  if (!bareA) {
    outA.write(cidA.nameE);
    outA.write(" version = ");
  }
  outA.write(versionText(versionA).cStr());
  esm_endl(outA);
}

int32 ebs_version(esm_InStream& inA, const ebs_ClassId& cidA, int32 versionA,
                  bool bareA) {
  int32 stored = 0;
  if (inA.text()) {
    if (!bareA) {
      inA.check(cidA.nameE);
      inA.check("version =");
    }
    double number = 0;
    inA.read(number);
    // Rounds to the nearest hundredth, because a decimal may have no exact double: 1.15 * 100
    // comes out just under 115, and a plain cast would give 114.
    double scaled = std::floor(number * 100.0 + 0.5);
    // Casting a double outside the int32 range is undefined, so such values are replaced first.
    // The negated comparison also catches NaN. The replacement is the largest int32, which the
    // check below refuses as too new for any smaller versionA.
    stored = scaled > 2147483647.0 || !(scaled > -2147483648.0)
                 ? 2147483647
                 : static_cast<int32>(scaled);
  } else {
    inA.read(stored);
  }
  if (stored > versionA) {
    // A stream without a file name gets its own message, since a null pointer must not reach '%s'.
    if (inA.file() == nullptr) {
      throw ert_Error(
          "int32 ebs_version( ebs_InStream& inA, const ebs_ClassId& cidA, "
          "int32 versionA ):\nreading stream data into class '%s'\nversion "
          "number '%i' of stream data is newer than version number '%i' of "
          "class",
          cidA.nameE, stored, versionA);
    }
    throw ert_Error(
        "int32 ebs_version( ebs_InStream& inA, const ebs_ClassId& cidA, int32 "
        "versionA ):\nreading file '%s' into class '%s'\nversion number '%i' "
        "of file is newer than version number '%i' of class",
        inA.file(), cidA.nameE, stored, versionA);
  }
  return stored;
}

ebs_Version::ebs_Version(esm_InStream& inA, ebs_Version classVersionA,
                         ebs_ClassId cidA)
    : versionE(0) {
  read(inA);
  // Must follow read(), as it compares the number just read; if it throws, no object comes into
  // being.
  checkOlder(classVersionA, cidA);
}

ebs_String ebs_Version::string() const { return versionText(versionE); }

esm_OutStream& ebs_Version::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write(string().cStr());
    outA.write(' ');
  } else {
    outA.write(versionE);
  }
  return outA;
}

esm_InStream& ebs_Version::read(esm_InStream& inA) {
  if (!inA.text()) {
    inA.read(versionE);
    return inA;
  }
  ebs_String word;
  word.readWord(inA);
  int32 point = 0;
  // The position of the point splits the word; a word without one throws before versionE is
  // changed.
  if (!word.contains(".", point, 0)) {
    throw ert_Error(
        "ebs_Version& ebs_Version::read( esm_InStream& inA ): could not parse "
        "version number '%s'",
        word.cStr());
  }
  int32 major = std::atoi(word.subString(0, point).cStr());
  // The minor part is read as an integer and not as a fraction, so "1.02" and "1.2" both give 102.
  // atoi yields 0 where no digits lead.
  int32 minor = std::atoi(word.subString(point + 1).cStr());
  // Unsigned arithmetic lets an oversized major part wrap, where signed overflow would be
  // undefined.
  versionE = static_cast<int32>(static_cast<uint32>(major) * 100u +
                                static_cast<uint32>(minor));
  return inA;
}

void ebs_Version::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ebs_Version::read(const char* fileA) {
  // The kind is left to the stream to detect, so the caller need not know how the file was
  // written.
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

void ebs_Version::checkNewer(const ebs_Version& versionA,
                             ebs_ClassId classIdA) const {
  // Equal versions pass: with 100 here, data of 100 or 99 is accepted and 102 throws.
  if (versionA.versionE <= versionE) return;
  throw ert_Error(
      "void ebs_Version::checkNewer( const ebs_Version& versionA, ebs_ClassId "
      "classIdA ) const: in class '%s' of version '%s':\nDetected data block "
      "with higher version number '%s'.\nProbably an update of the QVM "
      "library is required.",
      classIdA.nameE, string().cStr(), versionA.string().cStr());
}

void ebs_Version::checkOlder(const ebs_Version& versionA,
                             ebs_ClassId classIdA) const {
  // The roles are swapped, so the message names versionA as the class's version and this one as
  // the data's.
  versionA.checkNewer(*this, classIdA);
}

ebs_CodeVersion::ebs_CodeVersion()
    : majorE(0), minorE(0), updateE(0), buildE(0) {}

// The bases are default constructed, so the copy does not take over the source's reference
// counter.
ebs_CodeVersion::ebs_CodeVersion(const ebs_CodeVersion& versionA)
    : ert_RefCounter(), ebs_Object(), majorE(0), minorE(0), updateE(0), buildE(0) {
  operator=(versionA);
}

ebs_CodeVersion::ebs_CodeVersion(const ebs_Object& objectA) : ebs_CodeVersion() {
  // The static type of objectA picks the converting assignment, which throws for an object of
  // another class.
  operator=(objectA);
}

ebs_CodeVersion::ebs_CodeVersion(int32 majorA, int32 minorA, int32 updateA,
                                 int32 buildA, const ebs_String& tagA)
    : ebs_CodeVersion() {
  set(majorA, minorA, updateA, buildA, tagA);
}

void ebs_CodeVersion::set(int32 majorA, int32 minorA, int32 updateA,
                          int32 buildA, const ebs_String& tagA) {
  majorE = majorA;
  minorE = minorA;
  updateE = updateA;
  buildE = buildA;
  tagE = tagA;
}

ebs_String ebs_CodeVersion::string() const {
  ebs_String text = ebs_sprintf("%d.%d.%d.%d", majorE, minorE, updateE, buildE);
  if (!tagE.empty()) {
    text += ' ';
    text += tagE;
  }
  return text;
}

ebs_CodeVersion& ebs_CodeVersion::operator=(const ebs_CodeVersion& versionA) {
  if (this == &versionA) return *this;
  set(versionA.majorE, versionA.minorE, versionA.updateE, versionA.buildE,
      versionA.tagE);
  return *this;
}

ebs_Object& ebs_CodeVersion::operator=(const ebs_Object& objectA) {
  const ebs_CodeVersion* other = objectA.is(ebs_CODE_VERSION_ID)
                                     ? dynamic_cast<const ebs_CodeVersion*>(&objectA)
                                     : nullptr;
  // The dereference after this block relies on throwCannotConvert() not returning.
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& ebs_CodeVersion::operator=( const ebs_Object& objectA ): "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  return operator=(*other);
}

// An object of another class compares unequal instead of throwing, unlike in the assignment above.
bool ebs_CodeVersion::operator==(const ebs_Object& objectA) const {
  const ebs_CodeVersion* other = objectA.is(ebs_CODE_VERSION_ID)
                                     ? dynamic_cast<const ebs_CodeVersion*>(&objectA)
                                     : nullptr;
  return other != nullptr && majorE == other->majorE &&
         minorE == other->minorE && updateE == other->updateE &&
         buildE == other->buildE && tagE == other->tagE;
}

const ebs_ClassId& ebs_CodeVersion::pid() const {
  return ebs_classOf<ebs_CODE_VERSION_ID>();
}

// Both branches store the base part, the version, the four numbers and the tag in the order read()
// expects. A new field has to be added to both branches and to read() at the same place.
esm_OutStream& ebs_CodeVersion::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (outA.text()) {
    outA.write("ebs_CodeVersion version = ");
    version().write(outA);
    esm_endl(outA);
    outA.write("major =  ");
    outA.write(majorE);
    esm_endl(outA);
    outA.write("minor =  ");
    outA.write(minorE);
    esm_endl(outA);
    outA.write("update = ");
    outA.write(updateE);
    esm_endl(outA);
    outA.write("build =  ");
    outA.write(buildE);
    esm_endl(outA);
    outA.write("tag = ");
    tagE.writeBlock(outA);
    esm_endl(outA);
  } else {
    version().write(outA);
    outA.write(majorE);
    outA.write(minorE);
    outA.write(updateE);
    outA.write(buildE);
    tagE.writeBlock(outA);
  }
  return outA;
}

esm_InStream& ebs_CodeVersion::read(esm_InStream& inA) {
  readChecked(inA);
  if (inA.text()) inA.check("ebs_CodeVersion version =");
  ebs_Version stored;
  stored.read(inA);
  // Checked before the first field is read, so data that is too new leaves the five members as
  // they were. A failure further down can leave the earlier ones already replaced.
  version().checkNewer(stored, pid());
  esm_readField(inA, "major", majorE);
  esm_readField(inA, "minor", minorE);
  esm_readField(inA, "update", updateE);
  esm_readField(inA, "build", buildE);
  esm_readField(inA, "tag", tagE);
  return inA;
}
