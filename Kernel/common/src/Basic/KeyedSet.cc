/*
 * Stores objects under unique int64 or string keys in two parallel arrays, keysE and the inherited
 * arrPtrE. Positions below blockSizeE form one sorted block and the rest a second sorted block, so
 * lookups search both and set inserts into the second without disturbing the first. mergeBlocks
 * joins them once the second holds fillMergeSizeE entries. Objects are reached by key or position,
 * and typed getters convert simple value objects on the way out. read accepts a stored layout, in
 * binary or text, or a free list of entries, and ends with a check and a merge.
 */
#include "Kernel/common/src/Basic/KeyedSet.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/StringArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

// These texts let the shared template raise errors in the name of the concrete class; kSizeName
// precedes ".size()" and kEntryName an index.
const char* const ebs_Int64KeyTraits::kClass = "ebs_ObjectISet";
const char* const ebs_Int64KeyTraits::kParam = "int64 idA";
const char* const ebs_Int64KeyTraits::kSizeName = "idArrE";
const char* const ebs_Int64KeyTraits::kEntryName = "idArrE";
const char* const ebs_StringKeyTraits::kClass = "ebs_ObjectSSet";
const char* const ebs_StringKeyTraits::kParam = "const ebs_String& stringA";
const char* const ebs_StringKeyTraits::kSizeName = "stringPtrArrE";
const char* const ebs_StringKeyTraits::kEntryName = "*stringPtrArrE";

ebs_String ebs_Int64KeyTraits::text(const int64& keyA) {
  return ebs_sprintf("%lli", static_cast<long long>(keyA));
}

void ebs_Int64KeyTraits::readReference(esm_InStream& inA, int64& keyA) {
  inA.get();  // the opening apostrophe
  inA.read(keyA);
  inA.check("'");
}

// Collects characters up to the next apostrophe or the end of data. There is no escape, so a key
// containing an apostrophe cannot be referenced.
void ebs_StringKeyTraits::readReference(esm_InStream& inA, ebs_String& keyA) {
  inA.get();  // the opening apostrophe
  keyA.free();
  while (!inA.take("'") && !inA._eof()) keyA += static_cast<char>(inA.get());
}

// set calls this only for a key it did not find, so reusing an existing key skips the test.
// appendEntry does not call it.
void ebs_StringKeyTraits::checkNew(const ebs_String& keyA) {
  int32 position = 0;
  if (keyA.contains("\"", position, 0)) {
    throw ert_Error("%s:\nstringA contains '\"'",
                    "ebs_ObjectRef& ebs_ObjectSSet::set( const ebs_String& "
                    "stringA )");
  }
}

namespace {

ebs_String signature(const char* resultA, const char* classA, const char* nameA,
                     const char* paramA) {
  return ebs_sprintf("%s %s::%s( %s ) const", resultA, classA, nameA, paramA);
}

// Gives null for an object of another class, which lets the converters below chain their tests in
// if conditions.
template <class T>
const T* asKind(const ebs_Object& objectA, uint32 rowA) {
  return objectA.is(rowA) ? dynamic_cast<const T*>(&objectA) : nullptr;
}

}  // namespace

// Binary search in the half-open range [loA, hiA), which must be sorted; an empty range gives -1.
// Keys count as equal when neither is less. The result is a position in keysE, not relative to
// loA: for 10 20 30 40 in [0, 4), key 30 is hit at mid 2.
template <class Traits>
int32 ebs_KeyedSet<Traits>::searchBlock(const Key& keyA, int32 loA,
                                        int32 hiA) const {
  int32 lo = loA, hi = hiA;
  while (lo < hi) {
    int32 mid = (lo + hi) >> 1;
    const Key& probe = Traits::get(keysE[mid]);
    if (Traits::less(probe, keyA)) {
      lo = mid + 1;
    } else if (Traits::less(keyA, probe)) {
      hi = mid;
    } else {
      return mid;
    }
  }
  return -1;
}

// A hit in the second block gives a position of blockSizeE or more.
template <class Traits>
int32 ebs_KeyedSet<Traits>::index(const Key& keyA) const {
  int32 i = searchBlock(keyA, 0, blockSizeE);
  return i >= 0 ? i : searchBlock(keyA, blockSizeE, keysE.size());
}

// The reference names a slot, not an entry: a later set or remove can shift another entry into it
// or reallocate the array.
template <class Traits>
ebs_ObjectRef& ebs_KeyedSet<Traits>::objectRef(const Key& keyA) {
  int32 i = index(keyA);
  if (i < 0) {
    throw ert_Error("%s:\n'%s' is not contained",
                    ebs_sprintf("ebs_ObjectRef& %s::objectRef( %s )",
                                Traits::kClass, Traits::kParam)
                        .cStr(),
                    Traits::text(keyA).cStr());
  }
  return arrPtrE[i];
}

template <class Traits>
const ebs_ObjectRef& ebs_KeyedSet<Traits>::objectRef(const Key& keyA) const {
  int32 i = index(keyA);
  if (i < 0) {
    throw ert_Error("%s:\n'%s' is not contained",
                    ebs_sprintf("const ebs_ObjectRef& %s::objectRef( %s ) const",
                                Traits::kClass, Traits::kParam)
                        .cStr(),
                    Traits::text(keyA).cStr());
  }
  return arrPtrE[i];
}

template <class Traits>
ebs_Object& ebs_KeyedSet<Traits>::object(const Key& keyA) {
  ebs_ObjectRef& element = objectRef(keyA);
  // A key can be present with an empty reference, as after set(keyA) alone, so presence does not
  // guarantee an object.
  if (element.empty()) {
    throw ert_Error("%s:\n'%s' holds no object",
                    ebs_sprintf("ebs_Object& %s::object( %s )", Traits::kClass,
                                Traits::kParam)
                        .cStr(),
                    Traits::text(keyA).cStr());
  }
  return *element.get();
}

template <class Traits>
const ebs_Object& ebs_KeyedSet<Traits>::object(const Key& keyA) const {
  // The non-const overload only looks up, so nothing is modified through the cast.
  return const_cast<ebs_KeyedSet*>(this)->object(keyA);
}

template <class Traits>
void ebs_KeyedSet<Traits>::swapEntries(int32 aA, int32 bA) {
  Traits::swap(keysE[aA], keysE[bA]);
  arrPtrE[aA].swap(arrPtrE[bA]);
}

template <class Traits>
ebs_ObjectRef& ebs_KeyedSet<Traits>::set(const Key& keyA) {
  int32 found = index(keyA);
  if (found >= 0) return arrPtrE[found];
  Traits::checkNew(keyA);
  Key key(keyA);  // keyA may be a key of this set
  int32 n = keysE.size();
  // Asks for double the room and then returns to n, so that repeated adds seldom allocate: full at
  // 4 asks for 8.
  if (n == keysE.allocatedSize()) {
    keysE.size(n == 0 ? 1 : 2 * n, true);
    keysE.size(n, true);
  }
  keysE.size(n + 1, true);
  Traits::assign(keysE[n], key);
  ebs_ObjectArr::add();
  int32 p = n;
  // Sinks the new entry to its place in the second block and stops at blockSizeE, leaving the
  // first block alone. With 10 20 30 | 15 40 and new key 25, it passes 40 and stops behind 15,
  // giving 10 20 30 | 15 25 40.
  while (p > blockSizeE &&
         !Traits::less(Traits::get(keysE[p - 1]), Traits::get(keysE[p]))) {
    swapEntries(p - 1, p);
    --p;
  }
  // The merge moves entries, so p may be stale and the key is looked up afresh, through the copy.
  // A fillMergeSizeE of 1 or less merges after each new key.
  if (keysE.size() - blockSizeE >= fillMergeSizeE) mergeBlocks();
  int32 i = index(key);
  if (i < 0) {
    throw ert_Error("%s:\ninternal error - lookup failed",
                    ebs_sprintf("ebs_ObjectRef& %s::set( %s )", Traits::kClass,
                                Traits::kParam)
                        .cStr());
  }
  return arrPtrE[i];
}

// An object of exactly this class is kept with its current value; an empty slot or any other
// class, derived ones included, gets a new object.
template <class Traits>
ebs_Object& ebs_KeyedSet<Traits>::set(const Key& keyA, const ebs_ClassId& cidA) {
  ebs_ObjectRef& element = set(keyA);
  if (element.empty() || element.get()->pid().idE != cidA.idE) {
    element.create(cidA);
  }
  return *element.get();
}

// Stores a copy, never objectA itself. When the class already matches, the existing object is
// assigned in place, so references to it see the new value.
template <class Traits>
ebs_Object& ebs_KeyedSet<Traits>::set(const Key& keyA,
                                      const ebs_Object& objectA) {
  ebs_ObjectPtr keep = objectA.clone();  // objectA may live in this set
  ebs_Object& target = set(keyA, keep->pid());
  target = *keep;
  return target;
}

template <class Traits>
void ebs_KeyedSet<Traits>::remove(const Key& keyA) {
  int32 p = index(keyA);
  if (p < 0) return;
  int32 n = keysE.size();
  // Swapping the entry step by step to the end keeps both blocks in order. Removing 20 from 10 20
  // 30 | 15 40 gives 10 30 | 15 40, and blockSizeE drops from 3 to 2 because the entry was in the
  // first block.
  for (int32 i = p; i + 1 < n; ++i) swapEntries(i, i + 1);
  Traits::release(keysE[n - 1]);
  arrPtrE[n - 1].free();
  keysE.size(n - 1, true);
  Arr::size(n - 1, true);
  if (p < blockSizeE) --blockSizeE;
}

// Joins the two sorted blocks. Only the second is copied aside, so the extra memory depends on its
// m entries, not on the whole set.
template <class Traits>
void ebs_KeyedSet<Traits>::mergeBlocks() {
  int32 b = blockSizeE, n = keysE.size();
  if (b > n) {
    throw ert_Error("%s:\ninternal error blockSizeE > size()",
                    ebs_sprintf("void %s::mergeBlocks()", Traits::kClass).cStr());
  }
  if (b == n) return;
  if (b == 0) {
    blockSizeE = n;
    return;
  }
  int32 m = n - b;
  ert_TmplArr<Holder> keys(m);
  ert_TmplArr<ebs_ObjectPtr> objects(m);
  for (int32 j = 0; j < m; ++j) {
    keys[j] = keysE[b + j];
    objects[j] = arrPtrE[b + j].ptr();
  }
  // Filling from the back keeps w at i + j + 1, so an unread entry of the first block is never
  // overwritten. For 10 20 30 | 15 25 the writes are 30, 25, 20, 15; then j is below 0 and 10 is
  // already in place.
  int32 w = n - 1, i = b - 1, j = m - 1;
  while (j >= 0) {
    if (i >= 0 && Traits::less(Traits::get(keys[j]), Traits::get(keysE[i]))) {
      keysE[w] = keysE[i];
      arrPtrE[w].ptr(arrPtrE[i].ptr());
      --i;
    } else {
      keysE[w] = keys[j];
      arrPtrE[w].ptr(objects[j]);
      --j;
    }
    --w;
  }
  blockSizeE = n;
}

// Throws unless both arrays have equal length, blockSizeE lies within 0 to sizeE, and the keys
// rise strictly inside each block.
template <class Traits>
void ebs_KeyedSet<Traits>::checkConsistency() const {
  ebs_String where =
      ebs_sprintf("void %s::checkConsistency() const", Traits::kClass);
  if (keysE.size() != sizeE) {
    throw ert_Error("%s:\nsize mismatch: %s.size() = %i, ebs_ObjectArr::size() "
                    "= %i",
                    where.cStr(), Traits::kSizeName, keysE.size(), sizeE);
  }
  if (blockSizeE < 0 || blockSizeE > sizeE) {
    throw ert_Error("%s:\ninternal error blockSizeE > size()", where.cStr());
  }
  for (int32 i = 1; i < sizeE; ++i) {
    // The second block starts its own order: 10 20 | 5 is valid with blockSizeE 2.
    if (i == blockSizeE) continue;
    if (!Traits::less(Traits::get(keysE[i - 1]), Traits::get(keysE[i]))) {
      throw ert_Error("%s:\norder error: %s[ %i ] = %s, %s[ %i ] = %s",
                      where.cStr(), Traits::kEntryName, i,
                      Traits::text(Traits::get(keysE[i])).cStr(),
                      Traits::kEntryName, i - 1,
                      Traits::text(Traits::get(keysE[i - 1])).cStr());
    }
  }
}

template <class Traits>
const ebs_Object& ebs_KeyedSet<Traits>::held(int32 indexA,
                                             const char* signatureA) const {
  if (indexA < 0 || indexA >= sizeE || arrPtrE[indexA].empty()) {
    throw ert_Error("%s:\nno object at position %i", signatureA, indexA);
  }
  return *arrPtrE[indexA].get();
}

namespace {

[[noreturn]] void cannotConvert(const ebs_String& signatureA,
                                const ebs_Object& objectA, const char* toA) {
  throw ert_Error("%s:\ncannot convert '%s' to %s", signatureA.cStr(),
                  objectA.pid().nameE, toA);
}

// Accepts the four number kinds and strings; a bool object is refused. Integers beyond 2^53 may be
// rounded.
double toDoubleOf(const ebs_Object& o, const ebs_String& sigA) {
  if (auto* v = asKind<ebs_DoubleObj>(o, ebs_DOUBLE_OBJ_ID)) return v->valueE;
  if (auto* v = asKind<ebs_FloatObj>(o, ebs_FLOAT_OBJ_ID)) return v->valueE;
  if (auto* v = asKind<ebs_IntObj>(o, ebs_INT_OBJ_ID)) return v->valueE;
  if (auto* v = asKind<ebs_Int64Obj>(o, ebs_INT64_OBJ_ID)) {
    return static_cast<double>(v->valueE);
  }
  if (auto* v = asKind<ebs_StringObj>(o, ebs_STRING_OBJ_ID)) {
    return v->valueE.toDouble();
  }
  cannotConvert(sigA, o, "double");
}

float toFloatOf(const ebs_Object& o, const ebs_String& sigA) {
  if (auto* v = asKind<ebs_FloatObj>(o, ebs_FLOAT_OBJ_ID)) return v->valueE;
  if (auto* v = asKind<ebs_DoubleObj>(o, ebs_DOUBLE_OBJ_ID)) {
    return static_cast<float>(v->valueE);
  }
  if (auto* v = asKind<ebs_IntObj>(o, ebs_INT_OBJ_ID)) {
    return static_cast<float>(v->valueE);
  }
  if (auto* v = asKind<ebs_Int64Obj>(o, ebs_INT64_OBJ_ID)) {
    return static_cast<float>(v->valueE);
  }
  if (auto* v = asKind<ebs_StringObj>(o, ebs_STRING_OBJ_ID)) {
    return v->valueE.toFloat();
  }
  cannotConvert(sigA, o, "float");
}

bool toBoolOf(const ebs_Object& o, const ebs_String& sigA) {
  if (auto* v = asKind<ebs_BoolObj>(o, ebs_BOOL_OBJ_ID)) return v->valueE;
  if (auto* v = asKind<ebs_Int64Obj>(o, ebs_INT64_OBJ_ID)) return v->valueE != 0;
  if (auto* v = asKind<ebs_IntObj>(o, ebs_INT_OBJ_ID)) return v->valueE != 0;
  cannotConvert(sigA, o, "bool");
}

// Strings are refused here, although toInt32Of parses them.
int64 toInt64Of(const ebs_Object& o, const ebs_String& sigA) {
  if (auto* v = asKind<ebs_Int64Obj>(o, ebs_INT64_OBJ_ID)) return v->valueE;
  if (auto* v = asKind<ebs_IntObj>(o, ebs_INT_OBJ_ID)) return v->valueE;
  if (auto* v = asKind<ebs_FloatObj>(o, ebs_FLOAT_OBJ_ID)) {
    return ebs_truncToInt64(v->valueE);
  }
  if (auto* v = asKind<ebs_DoubleObj>(o, ebs_DOUBLE_OBJ_ID)) {
    return ebs_truncToInt64(v->valueE);
  }
  cannotConvert(sigA, o, "int64");
}

int32 toInt32Of(const ebs_Object& o, const ebs_String& sigA) {
  if (auto* v = asKind<ebs_IntObj>(o, ebs_INT_OBJ_ID)) return v->valueE;
  if (auto* v = asKind<ebs_Int64Obj>(o, ebs_INT64_OBJ_ID)) {
    // Keeps the low 32 bits instead of throwing: 4294967297 becomes 1.
    return static_cast<int32>(static_cast<uint32>(static_cast<uint64>(v->valueE)));
  }
  if (auto* v = asKind<ebs_FloatObj>(o, ebs_FLOAT_OBJ_ID)) {
    return ebs_truncToInt32(v->valueE);
  }
  if (auto* v = asKind<ebs_DoubleObj>(o, ebs_DOUBLE_OBJ_ID)) {
    return ebs_truncToInt32(v->valueE);
  }
  if (auto* v = asKind<ebs_StringObj>(o, ebs_STRING_OBJ_ID)) {
    return v->valueE.toInt32();
  }
  cannotConvert(sigA, o, "int32");
}

const ebs_String& toStringOf(const ebs_Object& o, const ebs_String& sigA) {
  if (auto* v = asKind<ebs_StringObj>(o, ebs_STRING_OBJ_ID)) return v->valueE;
  cannotConvert(sigA, o, "const ebs_String&");
}

}  // namespace

// Each use defines a getter by key and one by position, with #NameA putting the method's name into
// the error text. For a missing key objectRef throws, so held then only has to catch an empty
// slot.
#define EBS_KEYED_GETTER(TypeA, NameA, IndexedA, FunctionA, TypeTextA)        \
  template <class Traits>                                                     \
  TypeA ebs_KeyedSet<Traits>::NameA(const Key& keyA) const {                  \
    ebs_String sig = signature(TypeTextA, Traits::kClass, #NameA,             \
                               Traits::kParam);                               \
    int32 i = index(keyA);                                                    \
    if (i < 0) objectRef(keyA);                                               \
    return FunctionA(held(i, sig.cStr()), sig);                               \
  }                                                                           \
  template <class Traits>                                                     \
  TypeA ebs_KeyedSet<Traits>::IndexedA(int32 indexA) const {                  \
    ebs_String sig =                                                          \
        signature(TypeTextA, Traits::kClass, #IndexedA, "int32 indexA");      \
    return FunctionA(held(indexA, sig.cStr()), sig);                          \
  }
EBS_KEYED_GETTER(double, toDouble, indexedToDouble, toDoubleOf, "double")
EBS_KEYED_GETTER(float, toFloat, indexedToFloat, toFloatOf, "float")
EBS_KEYED_GETTER(bool, toBool, indexedToBool, toBoolOf, "bool")
EBS_KEYED_GETTER(int64, toInt64, indexedToInt64, toInt64Of, "int64")
EBS_KEYED_GETTER(int32, toInt32, indexedToInt32, toInt32Of, "int32")
EBS_KEYED_GETTER(const ebs_String&, toString, indexedToString, toStringOf,
                 "const ebs_String&")
#undef EBS_KEYED_GETTER

template <class Traits>
bool ebs_KeyedSet<Traits>::operator==(const ebs_Object& objectA) const {
  const ebs_KeyedSet* other =
      objectA.is(pid()) ? dynamic_cast<const ebs_KeyedSet*>(&objectA) : nullptr;
  if (other == nullptr || other->sizeE != sizeE) return false;
  // Each key of the other set is looked up here, so the split into blocks does not matter: 10 20 |
  // 15 can equal 10 15 20. Keys are unique and the counts equal, so one direction is enough.
  for (int32 i = 0; i < other->sizeE; ++i) {
    int32 mine = index(Traits::get(other->keysE[i]));
    if (mine < 0 || arrPtrE[mine] != other->arrPtrE[i]) return false;
  }
  return true;
}

template <class Traits>
esm_OutStream& ebs_KeyedSet<Traits>::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  // Writes the entries as they lie, with both blocks and their boundary, since a const method
  // cannot merge. The labels and the order of the three numbers must stay in step with read.
  if (outA.text()) {
    outA.write("fill merge size = ");
    outA.write(fillMergeSizeE);
    outA.write('\n');
    outA.write("block size =    ");
    outA.write(blockSizeE);
    outA.write('\n');
    outA.write("size =          ");
    outA.write(sizeE);
    outA.write('\n');
    for (int32 i = 0; i < sizeE; ++i) {
      Traits::write(outA, Traits::get(keysE[i]));
      outA.write(" = ");
      if (arrPtrE[i].empty()) {
        outA.write("NULL\n");
      } else {
        arrPtrE[i].get()->write(outA);
        outA.write('\n');
      }
    }
    return outA;
  }
  outA.write(fillMergeSizeE);
  outA.write(blockSizeE);
  outA.write(sizeE);
  for (int32 i = 0; i < sizeE; ++i) {
    Traits::write(outA, Traits::get(keysE[i]));
    arrPtrE[i].write(outA);
  }
  return outA;
}

// Appends without search or sorting, which preserves a stored layout; read relies on
// checkConsistency afterwards to reject a bad order. The object is shared with refA, not cloned.
template <class Traits>
void ebs_KeyedSet<Traits>::appendEntry(const Key& keyA,
                                       const ebs_ObjectRef& refA) {
  int32 n = keysE.size();
  if (n == keysE.allocatedSize()) {
    keysE.size(n == 0 ? 1 : 2 * n, true);
    keysE.size(n, true);
  }
  keysE.size(n + 1, true);
  Traits::assign(keysE[n], keyA);
  ebs_ObjectArr::add().ptr(refA.ptr());
}

template <class Traits>
void ebs_KeyedSet<Traits>::readInterpreted(esm_InStream& inA, const Key& keyA) {
  inA.removeWhitespaces(" \t\n\r", "#");
  uint8 next = inA._peek();
  // Every number becomes a double object, so 7 is held as 7.0 and toInt32 converts it back.
  if (next == '-' || next == '.' || next == '+' || (next >= '0' && next <= '9')) {
    double value = 0;
    inA.read(value);
    static_cast<ebs_DoubleObj&>(set(keyA, ebs_classOf<ebs_DOUBLE_OBJ_ID>()))
        .valueE = value;
    return;
  }
  if (next == '"') {
    ebs_String value;
    value.readBlock(inA);
    static_cast<ebs_StringObj&>(set(keyA, ebs_classOf<ebs_STRING_OBJ_ID>()))
        .valueE = value;
    return;
  }
  // An identifier in apostrophes must name an entry that already exists, whose object is cloned.
  // After 1 = 5, the entry 2 = '1' gets a 5 of its own.
  if (next == '\'') {
    Key referenced;
    Traits::readReference(inA, referenced);
    if (!contains(referenced)) {
      inA.parseError("Identifier '%s' was not defined.",
                     Traits::text(referenced).cStr());
    }
    set(keyA, object(referenced));
    return;
  }
  if (next == '{') {
    ebs_ObjectList& list = static_cast<ebs_ObjectList&>(
        set(keyA, ebs_classOf<ebs_OBJECT_LIST_ID>()));
    inA.take("{");
    while (!inA.take("}")) {
      esm_cws(inA);
      if (inA._eof()) break;
      list.add().read(inA);
      inA.take(",");
    }
    return;
  }
  // If take fails, the text merely starts with this letter and falls through to be read as an
  // object.
  if (next == 'f' && inA.take("false")) {
    static_cast<ebs_BoolObj&>(set(keyA, ebs_classOf<ebs_BOOL_OBJ_ID>())).valueE =
        false;
    return;
  }
  if (next == 't' && inA.take("true")) {
    static_cast<ebs_BoolObj&>(set(keyA, ebs_classOf<ebs_BOOL_OBJ_ID>())).valueE =
        true;
    return;
  }
  // The backslash is dropped and bypasses the tests above, so what follows is read as an object
  // whatever its first character.
  if (next == '\\') inA.get();
  ebs_ObjectRef element;
  element.read(inA);
  set(keyA).ptr(element.ptr());
}

template <class Traits>
esm_InStream& ebs_KeyedSet<Traits>::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), 100, true);
  if (!inA.text()) {
    free();
    int32 fill = 0, block = 0, count = 0;
    inA.read(fill).read(block).read(count);
    if (count < 0) {
      inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): negative "
                     "element count %i",
                     Traits::kClass, count);
    }
    fillMergeSizeE = fill;
    blockSizeE = block;
    for (int32 i = 0; i < count; ++i) {
      if (inA._eof()) {
        inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): stored "
                       "data ends before element %i of %i",
                       Traits::kClass, i + 1, count);
      }
      Key key;
      Traits::read(inA, key);
      ebs_ObjectRef element;
      element.read(inA);
      appendEntry(key, element);
    }
  } else {
    if (inA.take("fill merge size =")) inA.read(fillMergeSizeE);
    // This label marks a stored layout, whose entries must keep their positions to match the block
    // size. Without it a free list follows, whose entries go through set and may come in any
    // order.
    if (inA.take("block size =")) {
      free();
      int32 block = 0, count = 0;
      inA.read(block);
      inA.check("size =");
      inA.read(count);
      blockSizeE = block;
      for (int32 i = 0; i < count; ++i) {
        esm_cws(inA);
        if (inA._eof()) {
          inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): stored "
                         "data ends before element %i of %i",
                         Traits::kClass, i + 1, count);
        }
        Key key;
        Traits::read(inA, key);
        inA.check("=");
        ebs_ObjectRef element;
        element.read(inA);
        appendEntry(key, element);
      }
    } else {
      free();
      bool interpret = inA.take("interpret");
      bool braces = inA.take("{");
      if (interpret && !braces) {
        inA.parseError(
            "Interpretable content must be enclosed in brackets '{ ... }'");
      }
      // The opening brace decides the terminator. For example, interpret { 1 = 2.5 2 = '1' } gives
      // an ebs_ObjectISet two objects of value 2.5.
      const char* end = braces ? "}" : "end_of_list";
      while (!inA.take(end)) {
        esm_cws(inA);
        if (inA._eof()) break;
        Key key;
        Traits::read(inA, key);
        inA.check("=");
        if (interpret) {
          readInterpreted(inA, key);
        } else {
          ebs_ObjectRef element;
          element.read(inA);
          set(key).ptr(element.ptr());
        }
      }
    }
  }
  // A stored block size outside the array, or unsorted keys, are refused
  // before the blocks are merged.
  checkConsistency();
  // Every form ends as one sorted block, whatever boundary was stored.
  mergeBlocks();
  return inA;
}

// Copies the exact layout first, so that blockSizeE fits the copied keys, and then merges; setA
// itself may stay unmerged.
template <class Traits>
void ebs_KeyedSet<Traits>::assignFrom(const ebs_KeyedSet& setA) {
  ebs_ObjectArr::operator=(static_cast<const ebs_ObjectArr&>(setA));
  fillMergeSizeE = setA.fillMergeSizeE;
  blockSizeE = setA.blockSizeE;
  keysE.size(setA.keysE.size(), false);
  for (int32 i = 0; i < keysE.size(); ++i) {
    Traits::assign(keysE[i], Traits::get(setA.keysE[i]));
  }
  mergeBlocks();
}

template <class Traits>
void ebs_KeyedSet<Traits>::referenceFrom(const ebs_KeyedSet& setA) {
  // Without this test free would clear the source before it is copied.
  if (this == &setA) return;
  free();
  blockSizeE = setA.blockSizeE;
  keysE.size(setA.keysE.size(), false);
  for (int32 i = 0; i < keysE.size(); ++i) {
    Traits::assign(keysE[i], Traits::get(setA.keysE[i]));
  }
  ebs_ObjectArr::copy(setA, ebs_COPY_REFERENCE);
}

template <class Traits>
void ebs_KeyedSet<Traits>::insertFrom(const ebs_KeyedSet& setA) {
  // Starts with an empty second block. Keys found in both sets take setA's entry, and the others
  // stay.
  mergeBlocks();
  for (int32 i = 0; i < setA.sizeE; ++i) {
    set(Traits::get(setA.keysE[i])) = setA.arrPtrE[i];
  }
}

template <class Traits>
void ebs_KeyedSet<Traits>::intersectFrom(const ebs_KeyedSet& setA,
                                         const Key* keysA, int32 countA) {
  // free comes first, so neither setA nor keysA may belong to this set. Keys that setA lacks are
  // skipped, and a repeated key just sets the same slot again.
  free();
  for (int32 i = 0; i < countA; ++i) {
    int32 j = setA.index(keysA[i]);
    if (j >= 0) set(keysA[i]) = setA.arrPtrE[j];
  }
}

// The member bodies live in this source file, so other files link against these two
// instantiations, which have to follow the definitions above.
template class ebs_KeyedSet<ebs_Int64KeyTraits>;
template class ebs_KeyedSet<ebs_StringKeyTraits>;

// ---- ebs_ObjectISet

const ebs_ClassId& ebs_ObjectISet::pid() const {
  return ebs_classOf<ebs_OBJECT_ISET_ID>();
}

ebs_Object& ebs_ObjectISet::operator=(const ebs_Object& objectA) {
  if (auto* other = asKind<ebs_ObjectISet>(objectA, ebs_OBJECT_ISET_ID)) {
    return operator=(*other);
  }
  if (auto* ids = asKind<ebs_ObjectSet>(objectA, ebs_OBJECT_SET_ID)) {
    for (int32 i = 0; i < ids->size(); ++i) set(ids->ids()[i]) = ids->at(i);
    return *this;
  }
  throwCannotConvert(
      "ebs_Object& ebs_ObjectISet::operator=( const ebs_Object& objectA ) : "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

// The reference points into the stored object, which merges move by pointer, so it survives later
// set calls for other keys. An entry of another class is replaced first.
int32& ebs_ObjectISet::setInt32(int64 keyA) {
  return static_cast<ebs_IntObj&>(set(keyA, ebs_classOf<ebs_INT_OBJ_ID>()))
      .valueE;
}

void ebs_ObjectISet::setInt32(int64 keyA, int32 valueA) {
  set(keyA, ebs_IntObj(valueA));
}

// ---- ebs_ObjectSSet

const ebs_ClassId& ebs_ObjectSSet::pid() const {
  return ebs_classOf<ebs_OBJECT_SSET_ID>();
}

ebs_Object& ebs_ObjectSSet::operator=(const ebs_Object& objectA) {
  if (auto* other = asKind<ebs_ObjectSSet>(objectA, ebs_OBJECT_SSET_ID)) {
    return operator=(*other);
  }
  throwCannotConvert(
      "ebs_Object& ebs_ObjectSSet::operator=( const ebs_Object& objectA ) : "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

void ebs_ObjectSSet::intersection(const ebs_ObjectSSet& setA,
                                  const ebs_StringList& keysA) {
  ebs_StringArr keys(keysA);
  intersectFrom(setA, keys.arrPtrE, keys.size());
}

// set clones the temporary, so nothing refers to it after the call.
void ebs_ObjectSSet::setFloat(const ebs_String& keyA, float valueA) {
  set(keyA, ebs_FloatObj(valueA));
}
