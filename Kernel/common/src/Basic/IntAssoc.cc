/*
 * Keeps a one-to-one association between strings and int32 keys that can be searched from either
 * side. namesE is sorted by string, keysE holds the key of the name at the same position, and
 * keyOrderE lists these positions by ascending key, so both lookups are binary searches. add and
 * remove shift the three arrays together, and countE is the number of entries in use. read and
 * operator+= enter pairs through add, which keeps names and keys unique. The bit field functions
 * use bit numbers as keys.
 */
#include "Kernel/common/src/Basic/IntAssoc.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"

ebs_IntAssoc& ebs_IntAssoc::operator=(const ebs_IntAssoc& assocA) {
  if (this == &assocA) return *this;
  namesE.size(assocA.countE, false);
  for (int32 i = 0; i < assocA.countE; ++i) {
    // The slot is freed first so that the text is not written through the pointer it held before.
    namesE[i].free();
    *namesE[i] = *assocA.namesE[i];
  }
  keysE = assocA.keysE;
  keyOrderE = assocA.keyOrderE;
  countE = assocA.countE;
  return *this;
}

ebs_Object& ebs_IntAssoc::operator=(const ebs_Object& objectA) {
  const ebs_IntAssoc* other =
      objectA.is(ebs_INT_ASSOC_ID) ? dynamic_cast<const ebs_IntAssoc*>(&objectA)
                                   : nullptr;
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& ebs_IntAssoc::operator=( const ebs_Object& objectA ): "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  return operator=(*other);
}

// Both sides are sorted by name, so a comparison position by position is enough; keyOrderE follows
// from the keys and is left out.
bool ebs_IntAssoc::operator==(const ebs_IntAssoc& assocA) const {
  if (this == &assocA) return true;
  if (countE != assocA.countE) return false;
  for (int32 i = 0; i < countE; ++i) {
    if (*namesE[i] != *assocA.namesE[i] || keysE[i] != assocA.keysE[i]) {
      return false;
    }
  }
  return true;
}

const ebs_ClassId& ebs_IntAssoc::pid() const {
  return ebs_classOf<ebs_INT_ASSOC_ID>();
}

void ebs_IntAssoc::free() {
  namesE.deletePtrs();
  keysE.deletePtrs();
  keyOrderE.deletePtrs();
  countE = 0;
}

// The search gives the place where the string is or would be inserted, which can be countE, so the
// range is tested before the comparison.
int32 ebs_IntAssoc::namePosition(const ebs_String& stringA) const {
  if (countE == 0) return -1;
  int32 p = ebs_binPtrSearch(stringA, namesE);
  return p < countE && *namesE[p] == stringA ? p : -1;
}

// Returns an index into keyOrderE, not into namesE; callers get the position of the name through
// keyOrderE[q].
int32 ebs_IntAssoc::keyIndex(int32 keyA) const {
  if (countE == 0) return -1;
  int32 q = ebs_binSearch(keyA, keysE, keyOrderE);
  return q < countE && keysE[keyOrderE[q]] == keyA ? q : -1;
}

// The checks come before the first change to the arrays, so a refused pair leaves the association
// as it was.
void ebs_IntAssoc::add(const ebs_String& stringA, int32 keyA) {
  static const char kSignature[] =
      "void ebs_IntAssoc::add( const ebs_String& stringA, int32 keyA )";
  ebs_StringPtr name(new ebs_String(stringA));
  name->decRefCount();
  if (name->empty()) throw ert_Error("%s: string is empty", kSignature);
  int32 lineBreak = 0;
  // read takes names up to the line end in several forms, so a name with a line break would come
  // back cut in two.
  if (name->contains("\n", lineBreak, 0) || name->contains("\r", lineBreak, 0)) {
    throw ert_Error("%s: stringA contains a line break", kSignature);
  }
  int32 p = 0, q = 0;
  if (countE > 0) {
    p = ebs_binPtrSearch(*name, namesE);
    if (p < countE && *namesE[p] == *name) {
      throw ert_Error("%s: stringA already contained", kSignature);
    }
    q = ebs_binSearch(keyA, keysE, keyOrderE);
    if (q < countE && keysE[keyOrderE[q]] == keyA) {
      throw ert_Error("%s: keyA already contained", kSignature);
    }
  }
  // Room grows in steps of 2, 6, 14 and so on, which spares an allocation at each add; the calls
  // below then set the used size to one more entry.
  if (countE == keysE.allocatedSizeE) {
    int32 grown = 2 * countE + 2;
    namesE.size(grown, true);
    keysE.size(grown, true);
    keyOrderE.size(grown, true);
  }
  namesE.size(countE + 1, true);
  keysE.size(countE + 1, true);
  keyOrderE.size(countE + 1, true);
  // Runs from the end downwards, since an upward loop would overwrite entries before they are
  // moved.
  for (int32 i = countE; i > p; --i) {
    namesE[i] = namesE[i - 1];
    keysE[i] = keysE[i - 1];
  }
  namesE[p] = name;
  keysE[p] = keyA;
  // Positions from p on have moved up by one. With the names a, c, the keys 5, 2 and the order 1,
  // 0, adding b with key 3 gives p = 1 and q = 1: the order becomes 2, 0 here and 2, 1, 0 after
  // the insertion, which reads the keys as 2, 3, 5.
  for (int32 i = 0; i < countE; ++i) {
    if (keyOrderE[i] >= p) ++keyOrderE[i];
  }
  for (int32 i = countE; i > q; --i) keyOrderE[i] = keyOrderE[i - 1];
  keyOrderE[q] = p;
  ++countE;
}

void ebs_IntAssoc::remove(int32 keyA) {
  int32 q = keyIndex(keyA);
  if (q < 0) {
    throw ert_RangeError(
        "void ebs_IntAssoc::remove( int32 keyA ): key not contained");
  }
  int32 p = keyOrderE[q];
  // Undoes add in the same two steps: removing key 3 from the order 2, 1, 0 closes the gap to 2,
  // 0, and lowering the positions above p = 1 gives 1, 0.
  for (int32 i = q; i + 1 < countE; ++i) keyOrderE[i] = keyOrderE[i + 1];
  for (int32 i = 0; i + 1 < countE; ++i) {
    if (keyOrderE[i] > p) --keyOrderE[i];
  }
  for (int32 i = p; i + 1 < countE; ++i) {
    namesE[i] = namesE[i + 1];
    keysE[i] = keysE[i + 1];
  }
  // After the shift the last slot still holds a pointer that is no longer needed there, so it is
  // released before the size shrinks.
  namesE[countE - 1].free();
  --countE;
  namesE.size(countE, true);
  keysE.size(countE, true);
  keyOrderE.size(countE, true);
}

// An unknown key already throws ert_RangeError in the lookup, and a different string throws
// ert_Error; in both cases nothing is removed.
void ebs_IntAssoc::remove(const ebs_String& stringA, int32 keyA) {
  if ((*this)[keyA] != stringA) {
    throw ert_Error(
        "void ebs_IntAssoc::remove( const ebs_String& stringA, int32 keyA ): "
        "string does not fit key");
  }
  remove(keyA);
}

bool ebs_IntAssoc::contains(int32 keyA) const { return keyIndex(keyA) >= 0; }

bool ebs_IntAssoc::contains(const ebs_String& stringA) const {
  return namePosition(stringA) >= 0;
}

bool ebs_IntAssoc::contains(int32 keyA, ebs_String& stringA) const {
  int32 q = keyIndex(keyA);
  if (q < 0) return false;
  stringA = *namesE[keyOrderE[q]];
  return true;
}

bool ebs_IntAssoc::contains(const ebs_String& stringA, int32& keyA) const {
  int32 p = namePosition(stringA);
  if (p < 0) return false;
  keyA = keysE[p];
  return true;
}

// The reference is to the stored string, so it should not be kept across a change to the
// association.
const ebs_String& ebs_IntAssoc::operator[](int32 keyA) const {
  int32 q = keyIndex(keyA);
  if (q < 0) {
    throw ert_RangeError(
        "const ebs_String& ebs_IntAssoc::operator[]( int32 keyA ) const: key "
        "not contained");
  }
  return *namesE[keyOrderE[q]];
}

int32 ebs_IntAssoc::operator[](const ebs_String& stringA) const {
  int32 p = namePosition(stringA);
  if (p < 0) {
    throw ert_RangeError(
        "int32 ebs_IntAssoc::operator[]( const ebs_String& stringA ) const: "
        "string not contained");
  }
  return keysE[p];
}

// Tries one above the largest key, then one below the smallest, and looks for a gap only when both
// int32 limits are taken. An empty association gives 1.
bool ebs_IntAssoc::getUnusedKey(int32& keyA) const {
  if (countE == 0) {
    keyA = 1;
    return true;
  }
  int32 smallest = keysE[keyOrderE[0]];
  int32 largest = keysE[keyOrderE[countE - 1]];
  if (largest != 2147483647) {
    keyA = largest + 1;
    return true;
  }
  if (smallest != -2147483647 - 1) {
    keyA = smallest - 1;
    return true;
  }
  // Keys ascend along keyOrderE, so neighbours 4 and 7 give 5. k is never the largest key here, so
  // k + 1 cannot overflow.
  for (int32 i = 0; i + 1 < countE; ++i) {
    int32 k = keysE[keyOrderE[i]];
    if (k + 1 < keysE[keyOrderE[i + 1]]) {
      keyA = k + 1;
      return true;
    }
  }
  return false;
}

// Existing pairs win: a pair whose key or name is already bound differently is skipped with a
// warning, an identical pair silently.
ebs_IntAssoc& ebs_IntAssoc::operator+=(const ebs_IntAssoc& assocA) {
  if (this == &assocA) return *this;
  static const char kWarning[] =
      "ebs_IntAssoc& ebs_IntAssoc::operator+=( const ebs_IntAssoc& intAssocA "
      "): found association %d -> %s in argument, conflicts with association "
      "%d -> %s already contained";
  for (int32 i = 0; i < assocA.countE; ++i) {
    const ebs_String& name = *assocA.namesE[i];
    int32 key = assocA.keysE[i];
    ebs_String mine;
    int32 myKey = 0;
    if (contains(key, mine)) {
      if (mine != name) {
        ert_warning(kWarning, key, name.cStr(), key, mine.cStr());
      }
      continue;
    }
    // The key is known to be absent at this point, so a name found here is bound to another key.
    if (contains(name, myKey)) {
      ert_warning(kWarning, key, name.cStr(), myKey, name.cStr());
      continue;
    }
    add(name, key);
  }
  return *this;
}

ebs_IntAssoc ebs_IntAssoc::operator+(const ebs_IntAssoc& assocA) const {
  ebs_IntAssoc result(*this);
  result += assocA;
  return result;
}

// With 0 -> A and 2 -> C, the flags 5 give "A | C". A set bit without a name returns false and
// leaves the names gathered so far in textA; without associations textA is not touched.
bool ebs_IntAssoc::composeBFString(ebs_BitField flagsA, ebs_String& textA,
                                   int16 bitCountA) const {
  if (countE == 0) return false;
  textA.free();
  bool first = true;
  // The limit of 32 keeps the shift within the width of the word; bits from bitCountA on are
  // ignored.
  for (int32 b = 0; b < bitCountA && b < 32; ++b) {
    if ((flagsA.wordE & (1u << b)) == 0) continue;
    ebs_String name;
    if (!contains(b, name)) return false;
    if (!first) textA += " | ";
    textA += name;
    first = false;
  }
  return true;
}

// Reverses composeBFString. In "A | C" the bar is at 2, so the token is the 1 character before the
// blank and the rest starts at 4. On failure flagsA keeps the bits of the names already resolved.
bool ebs_IntAssoc::resolveBFString(const ebs_String& textA,
                                   ebs_BitField& flagsA) const {
  flagsA = ebs_BitField(0);
  if (textA.empty()) return true;
  if (countE == 0) return false;
  ebs_String work(textA);
  int32 bar = 0;
  while (work.contains("|", bar, 0)) {
    // "name | name": the blank before the bar is the separator. A bar at the
    // very start leaves no name before it.
    if (bar < 1) return false;
    ebs_String token = work.subString(0, bar - 1);
    int32 key = 0;
    if (!contains(token, key)) return false;
    flagsA.setBit(key, true);
    work = work.subString(bar + 2);
  }
  int32 key = 0;
  if (!contains(work, key)) return false;
  flagsA.setBit(key, true);
  return true;
}

// The text form stores no count, so read depends on the closing "end_of_list"; the binary form
// starts with the count.
esm_OutStream& ebs_IntAssoc::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (outA.text()) {
    esm_endl(outA);
    for (int32 i = 0; i < countE; ++i) {
      outA.write(keysE[i]);
      outA.write(" = ");
      namesE[i]->writeBlock(outA);
      esm_endl(outA);
    }
    outA.write("end_of_list");
    esm_endl(outA);
  } else {
    outA.write(countE);
    for (int32 i = 0; i < countE; ++i) {
      namesE[i]->write(outA);
      // The line end is needed in binary too, because read takes the name with readLine and
      // expects the key right behind it.
      esm_endl(outA);
      outA.write(keysE[i]);
    }
  }
  return outA;
}

esm_InStream& ebs_IntAssoc::read(esm_InStream& inA) {
  // The old content goes first, so a read that fails midway leaves the pairs added up to then.
  free();
  readChecked(inA);
  if (!inA.text()) {
    int32 count = 0;
    inA.read(count);
    if (count < 0) {
      inA.parseError("esm_InStream& ebs_IntAssoc::read( esm_InStream& inA ): "
                     "negative association count %i",
                     count);
    }
    for (int32 i = 0; i < count; ++i) {
      if (inA._eof()) {
        inA.parseError("esm_InStream& ebs_IntAssoc::read( esm_InStream& inA "
                       "): stored data ends before association %i of %i",
                       i + 1, count);
      }
      ebs_String name;
      name.readLine(inA);
      int32 key = 0;
      inA.read(key);
      add(name, key);
    }
    return inA;
  }
  // A second text form, which write does not produce: it gives the count up front and unquoted
  // names.
  if (inA.take("numberOfAssocs =")) {
    int32 count = 0;
    inA.read(count);
    for (int32 i = 0; i < count; ++i) {
      int32 key = 0;
      inA.read(key);
      inA.check("=");
      esm_cws(inA);
      ebs_String name;
      name.readLine(inA);
      add(name, key);
    }
    return inA;
  }
  bool first = true, quoted = false;
  while (!inA.take("end_of_list")) {
    // At the end of the stream the missing end word is demanded, so that a truncated list is
    // reported.
    if (inA._eof()) inA.check("end_of_list");
    int32 key = 0;
    inA.read(key);
    esm_cws(inA);
    inA.check("=");
    esm_cws(inA);
    // The first name decides for the whole list whether names are quoted blocks or plain lines.
    if (first) {
      quoted = inA._peek() == '"';
      first = false;
    }
    ebs_String name;
    if (quoted) {
      name.readBlock(inA);
    } else {
      name.readLine(inA);
    }
    add(name, key);
  }
  return inA;
}
