#ifndef KERNEL_COMMON_SRC_BASIC_VERSION_H_
#define KERNEL_COMMON_SRC_BASIC_VERSION_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Types.h"

// Version headers: an int32 of 100 times a two-place decimal version (1.02
// is 102), written after the class id of every class that has one.
//
// Text form: with bareA the version text and a newline ("1.02\n"); without,
// the class name, " version = ", the text and a newline. Binary: the int32.
void ebs_version(esm_OutStream& outA, const ebs_ClassId& cidA, int32 versionA,
                 bool bareA);
// Reads a header written with the same flag and returns the stored version;
// data newer than versionA throws ert_Error.
int32 ebs_version(esm_InStream& inA, const ebs_ClassId& cidA, int32 versionA,
                  bool bareA);

// A version number as a value.
class ebs_Version {
 public:
  ebs_Version() : versionE(0) {}
  ebs_Version(int32 versionA) : versionE(versionA) {}
  ebs_Version(const ebs_Version&) = default;
  ebs_Version& operator=(const ebs_Version&) = default;
  // Reads a version, then checkOlder(classVersionA, cidA).
  ebs_Version(esm_InStream& inA, ebs_Version classVersionA, ebs_ClassId cidA);
  virtual ~ebs_Version() {}

  int32 version() const { return versionE; }
  void free() {}
  // "%i.%02i".
  ebs_String string() const;
  // Text: string() and a blank; binary: the int32.
  esm_OutStream& write(esm_OutStream& outA) const;
  // Text: a word "a.b" read as a * 100 + b; binary: the int32.
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);

  // Throws when versionA is newer than this version.
  void checkNewer(const ebs_Version& versionA, ebs_ClassId classIdA) const;
  // Throws when this version is newer than versionA.
  void checkOlder(const ebs_Version& versionA, ebs_ClassId classIdA) const;

 private:
  int32 versionE;
};

// A four-part software version with a tag (class 34).
class ebs_CodeVersion : public ebs_Object {
 public:
  int32 majorE;
  int32 minorE;
  int32 updateE;
  int32 buildE;
  ebs_String tagE;

  ebs_CodeVersion();
  ebs_CodeVersion(const ebs_CodeVersion& versionA);
  explicit ebs_CodeVersion(const ebs_Object& objectA);
  ebs_CodeVersion(int32 majorA, int32 minorA, int32 updateA, int32 buildA,
                  const ebs_String& tagA);
  ~ebs_CodeVersion() override {}

  static ebs_Version version() { return ebs_Version(100); }

  void set(int32 majorA, int32 minorA, int32 updateA, int32 buildA,
           const ebs_String& tagA);
  // "major.minor.update.build", then a blank and the tag when there is one.
  ebs_String string() const;

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { tagE.free(); }
  virtual ebs_CodeVersion& operator=(const ebs_CodeVersion& versionA);
  using ebs_Object::write;
  using ebs_Object::read;
};

#endif  // KERNEL_COMMON_SRC_BASIC_VERSION_H_
