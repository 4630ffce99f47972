/*
 * Runs one test body for two keyed sets, one with int64 keys and one with string keys. SetTestKind
 * supplies what differs, and ebs_SetTestT uses it for the class id, assignment and run(). Each
 * value is derived from its own key, so a lookup can be checked without a second table of expected
 * results. run() draws the keys from a generator started at 0 and draws the same sequence again to
 * remove them, so no key list is kept.
 */
#include "Kernel/common/src/Basic/SetTest.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/Random.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "Kernel/common/src/Stream/StdStream.h"

namespace {

// What differs between the two tests: the set, the keys and the values.
template <class Test>
struct SetTestKind;

template <>
struct SetTestKind<ebs_ObjectISetTest> {
  typedef ebs_ObjectISet Set;
  static const uint32 kRow = ebs_OBJECT_ISET_TEST_ID;
  static const char* signature() { return "void ebs_ObjectISetTest::run() const"; }
  static const char* cannotConvert() {
    return "ebs_Object& ebs_ObjectISetTest::operator=( const ebs_Object& "
           "objectA ) : cannot convert class '%s&' into '%s&'";
  }
  // The uint32 is widened, so no key is negative. Below 2^31 key and value are the same number,
  // which checkAt relies on because it compares them as int64.
  static int64 key(uint32 rA) { return static_cast<int64>(rA); }
  static ebs_IntObj value(uint32 rA) { return ebs_IntObj(static_cast<int32>(rA)); }
  // Reads the key by position and the object by that key, so order and lookup are tested against
  // each other.
  static void checkAt(const Set& setA, int32 iA) {
    int64 key = setA.key(iA);
    int32 value = static_cast<const ebs_IntObj&>(setA.object(key)).valueE;
    if (value != key) {
      throw ert_Error("%s:\nmismatch: %i != %i", signature(),
                      static_cast<int32>(key), value);
    }
  }
  static void checkKey(const Set& setA, uint32 rA) {
    int64 k = key(rA);
    int32 value = static_cast<const ebs_IntObj&>(setA.object(k)).valueE;
    if (value != static_cast<int32>(rA)) {
      throw ert_Error("%s:\nmismatch: %i != %i", signature(),
                      static_cast<int32>(rA), value);
    }
  }
  static void removeFailed(uint32 rA) {
    throw ert_Error("%s:\nremove failed: %i", signature(), static_cast<int32>(rA));
  }
};

template <>
struct SetTestKind<ebs_ObjectSSetTest> {
  typedef ebs_ObjectSSet Set;
  static const uint32 kRow = ebs_OBJECT_SSET_TEST_ID;
  static const char* signature() { return "void ebs_ObjectSSetTest::run() const"; }
  static const char* cannotConvert() {
    return "ebs_Object& ebs_ObjectSSetTest::operator=( const ebs_Object& "
           "objectA ) : cannot convert class '%s&' into '%s&'";
  }
  // Padding with zeros to ten places gives draws up to 2147483647 equal length, so text order
  // equals number order: 42 becomes 0000000042.
  static ebs_String key(uint32 rA) {
    return ebs_sprintf("%010i", static_cast<int32>(rA));
  }
  static ebs_StringObj value(uint32 rA) { return ebs_StringObj(key(rA)); }
  static void checkAt(const Set& setA, int32 iA) {
    const ebs_String& key = setA.key(iA);
    const ebs_String& value =
        static_cast<const ebs_StringObj&>(setA.object(key)).valueE;
    if (value != key) {
      throw ert_Error("%s:\nmismatch: %s != %s", signature(), key.cStr(),
                      value.cStr());
    }
  }
  static void checkKey(const Set& setA, uint32 rA) {
    ebs_String k = key(rA);
    const ebs_String& value =
        static_cast<const ebs_StringObj&>(setA.object(k)).valueE;
    if (value != k) {
      throw ert_Error("%s:\nmismatch: %s != %s", signature(), k.cStr(),
                      value.cStr());
    }
  }
  static void removeFailed(uint32 rA) {
    throw ert_Error("%s:\nremove failed: %s", signature(), key(rA).cStr());
  }
};

template <class Set>
void roundTrip(const Set& setA, esm_IOType kindA, const char* signatureA) {
  // The input stream gets a pointer from out, so out is declared first and thereby destroyed last.
  esm_OutMemStream out(kindA);
  setA.write(out);
  int64 size = out.size();
  esm_InMemStream in(out.memPtr(), size, kindA);
  Set back;
  back.read(in);
  if (!(back == setA)) throw ert_Error("%s:\nI/O error", signatureA);
}

}  // namespace

template <class Self>
const ebs_ClassId& ebs_SetTestT<Self>::pid() const {
  return ebs_classOf<SetTestKind<Self>::kRow>();
}

template <class Self>
ebs_Object& ebs_SetTestT<Self>::operator=(const ebs_Object& objectA) {
  const Self* other = objectA.is(SetTestKind<Self>::kRow)
                          ? dynamic_cast<const Self*>(&objectA)
                          : nullptr;
  // Null means either a different class number or a failed cast. throwCannotConvert must not
  // return, because other is dereferenced below.
  if (other == nullptr) {
    throwCannotConvert(SetTestKind<Self>::cannotConvert(), objectA);
  }
  if (other != this) assign(*other);
  return *this;
}

template <class Self>
esm_OutStream& ebs_SetTestT<Self>::write(esm_OutStream& outA) const {
  // The base part goes first with its own version header, so the text form starts with two, as in
  // 1.00 1.00 size = 3.
  ebs_Test::write(outA);
  ebs_version(outA, pid(), 100, true);
  if (outA.text()) {
    outA.write("size =    ");
    outA.write(sizeE);
    outA.write('\n');
    outA.write("verbose = ");
    outA.write(verboseE);
    outA.write('\n');
    outA.write("remove test = ");
    outA.write(removeTestE);
    outA.write('\n');
  } else {
    outA.write(sizeE);
    outA.write(verboseE);
    outA.write(removeTestE);
  }
  return outA;
}

template <class Self>
esm_InStream& ebs_SetTestT<Self>::read(esm_InStream& inA) {
  ebs_Test::read(inA);
  ebs_version(inA, pid(), 100, true);
  // Same order as in write(), for text and binary alike; a label missing from the text is an error
  // and does not fall back to a default.
  esm_readField(inA, "size", sizeE);
  esm_readField(inA, "verbose", verboseE);
  esm_readField(inA, "remove test", removeTestE);
  return inA;
}

template <class Self>
void ebs_SetTestT<Self>::run() const {
  typedef SetTestKind<Self> Kind;
  typename Kind::Set set;
  set.fillMergeSize(1024);
  ebs_Time start;
  uint32 r = 0;
  for (int32 k = 0; k < sizeE; ++k) {
    // Each draw is the seed of the next, so the sequence depends on the start value 0 alone.
    r = ebs_random32(r);
    set.set(Kind::key(r), Kind::value(r));
  }
  if (verboseE) {
    eout.write("Items      : ");
    eout.write(sizeE);
    esm_endl(eout);
    eout.write("Fill time  : ");
    eout.write(ebs_Time() - start);
    esm_endl(eout);
  }
  start.set();
  set.checkConsistency();
  for (int32 i = 0; i < set.size(); ++i) Kind::checkAt(set, i);
  if (verboseE) {
    eout.write("Access time: ");
    eout.write(ebs_Time() - start);
    esm_endl(eout);
  }
  set.checkConsistency();
  roundTrip(set, esm_IO_BINARY, Kind::signature());
  roundTrip(set, esm_IO_ASCII, Kind::signature());
  if (!removeTestE) return;
  // Restarted here so that the two round trips above are not counted.
  start.set();
  // Back to the start value, which replays the keys of the fill. The sequence must not repeat
  // within sizeE draws: on its second turn a key would already be removed and checkKey would fail.
  r = 0;
  for (int32 k = 0; k < sizeE; ++k) {
    r = ebs_random32(r);
    Kind::checkKey(set, r);
    set.remove(Kind::key(r));
    if (set.contains(Kind::key(r))) Kind::removeFailed(r);
  }
  if (set.size() != 0) {
    throw ert_Error("%s:\nremove incomplete", Kind::signature());
  }
  if (verboseE) {
    eout.write("Remove time: ");
    eout.write(ebs_Time() - start);
    esm_endl(eout);
  }
  set.checkConsistency();
}

// The member bodies are here and not in the header, whose extern template lines rely on these
// instantiations; a further test class needs both lines and a SetTestKind.
template class ebs_SetTestT<ebs_ObjectISetTest>;
template class ebs_SetTestT<ebs_ObjectSSetTest>;
