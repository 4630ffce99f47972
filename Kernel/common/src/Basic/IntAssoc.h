#ifndef KERNEL_COMMON_SRC_BASIC_INTASSOC_H_
#define KERNEL_COMMON_SRC_BASIC_INTASSOC_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/StringList.h"

// Unique int keys associated with unique non-empty names, looked up in both
// directions by binary search (class 16). Names are kept sorted; the key
// order lists the positions by ascending key. A name's key is also a bit
// number, which turns bit fields into "name | name" texts and back.
class ebs_IntAssoc : public ebs_Object {
 public:
  ebs_IntAssoc() : countE(0) {}
  ebs_IntAssoc(const ebs_IntAssoc& assocA)
      : ert_RefCounter(), ebs_Object(), countE(0) {
    operator=(assocA);
  }
  ~ebs_IntAssoc() override {}

  ebs_IntAssoc& operator=(const ebs_IntAssoc& assocA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_IntAssoc& assocA) const;
  using ebs_Object::operator==;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;
  using ebs_Object::write;
  using ebs_Object::read;

  int32 size() const { return countE; }
  // Throws for an empty name, a name with a line break (the binary form
  // stores names as lines), a present name, then a present key; a failed
  // add changes nothing.
  void add(const ebs_String& stringA, int32 keyA);
  void remove(int32 keyA);
  void remove(const ebs_String& stringA, int32 keyA);
  bool contains(int32 keyA) const;
  bool contains(const ebs_String& stringA) const;
  bool contains(int32 keyA, ebs_String& stringA) const;
  bool contains(const ebs_String& stringA, int32& keyA) const;
  const ebs_String& operator[](int32 keyA) const;
  int32 operator[](const ebs_String& stringA) const;
  bool getUnusedKey(int32& keyA) const;
  ebs_IntAssoc& operator+=(const ebs_IntAssoc& assocA);
  ebs_IntAssoc operator+(const ebs_IntAssoc& assocA) const;
  bool composeBFString(ebs_BitField flagsA, ebs_String& textA,
                       int16 bitCountA) const;
  bool resolveBFString(const ebs_String& textA, ebs_BitField& flagsA) const;

  // Position i in name order.
  const ebs_String& name(int32 iA) const { return *namesE[iA]; }
  int32 key(int32 iA) const { return keysE[iA]; }
  const ebs_IntArr& keyOrder() const { return keyOrderE; }

 private:
  // Position of the name, or -1.
  int32 namePosition(const ebs_String& stringA) const;
  // Index in the key order of the key, or -1.
  int32 keyIndex(int32 keyA) const;

  ebs_StringPtrArr namesE;
  ebs_IntArr keysE;
  ebs_IntArr keyOrderE;
  int32 countE;
};

#endif  // KERNEL_COMMON_SRC_BASIC_INTASSOC_H_
