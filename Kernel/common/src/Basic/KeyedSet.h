#ifndef KERNEL_COMMON_SRC_BASIC_KEYEDSET_H_
#define KERNEL_COMMON_SRC_BASIC_KEYEDSET_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/StringList.h"

// The int64-keyed and the string-keyed object sets share one frame: the
// keys live in an array parallel to the elements, split into a large merged
// block and a small block of recent insertions, each sorted; lookups search
// both, insertions sort into the small block, which is merged into the
// large one when it reaches the fill merge size.
//
// Stored form: a short version header (1.00), then text "fill merge size =",
// "block size =", "size =" and "key = object" lines ("NULL" for an empty
// element), binary the three counts and key/reference pairs. Reading also
// takes "{ key = value ... }" and "key = value ... end_of_list" lists, and
// "interpret { ... }" whose values are numbers, quoted texts, true/false,
// 'key' references and brace lists.
template <class Traits>
class ebs_KeyedSet : public ebs_ObjectArr {
 public:
  typedef typename Traits::Key Key;
  typedef typename Traits::Holder Holder;
  using ebs_Object::write;
  using ebs_Object::read;
  using ebs_ObjectArr::object;
  using ebs_ObjectArr::index;
  using ebs_ObjectArr::size;

  ebs_KeyedSet() { rawInit(); }
  ~ebs_KeyedSet() override {}
  void rawInit() {
    fillMergeSizeE = 1024;
    blockSizeE = 0;
    keysE.shrink(false);
  }

  int32 fillMergeSize() const { return fillMergeSizeE; }
  int32 blockSize() const { return blockSizeE; }
  const Key& key(int32 iA) const { return Traits::get(keysE[iA]); }

  // Position of the key, or -1.
  int32 index(const Key& keyA) const;
  bool defines(const Key& keyA) const { return index(keyA) >= 0; }
  bool contains(const Key& keyA) const {
    int32 i = index(keyA);
    return i >= 0 && !arrPtrE[i].empty();
  }
  ebs_ObjectRef& objectRef(const Key& keyA);
  const ebs_ObjectRef& objectRef(const Key& keyA) const;
  ebs_Object& object(const Key& keyA);
  const ebs_Object& object(const Key& keyA) const;

  ebs_ObjectRef& set(const Key& keyA);
  // Keeps an object only of exactly the class cidA.
  ebs_Object& set(const Key& keyA, const ebs_ClassId& cidA);
  ebs_Object& set(const Key& keyA, const ebs_Object& objectA);
  void remove(const Key& keyA);
  void mergeBlocks();
  void checkConsistency() const;

  double toDouble(const Key& keyA) const;
  float toFloat(const Key& keyA) const;
  bool toBool(const Key& keyA) const;
  int64 toInt64(const Key& keyA) const;
  int32 toInt32(const Key& keyA) const;
  const ebs_String& toString(const Key& keyA) const;
  double indexedToDouble(int32 indexA) const;
  float indexedToFloat(int32 indexA) const;
  bool indexedToBool(int32 indexA) const;
  int64 indexedToInt64(int32 indexA) const;
  int32 indexedToInt32(int32 indexA) const;
  const ebs_String& indexedToString(int32 indexA) const;

  bool operator==(const ebs_Object& objectA) const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override { ebs_ObjectArr::collectivate(); }
  void free() override {
    ebs_ObjectArr::free();
    keysE.deletePtrs();
    blockSizeE = 0;
  }

 protected:
  void assignFrom(const ebs_KeyedSet& setA);
  void referenceFrom(const ebs_KeyedSet& setA);
  void insertFrom(const ebs_KeyedSet& setA);
  void intersectFrom(const ebs_KeyedSet& setA, const Key* keysA, int32 countA);

  int32 fillMergeSizeE;
  int32 blockSizeE;
  ert_TmplArr<Holder> keysE;

 private:
  int32 searchBlock(const Key& keyA, int32 loA, int32 hiA) const;
  void swapEntries(int32 aA, int32 bA);
  const ebs_Object& held(int32 indexA, const char* signatureA) const;
  void readInterpreted(esm_InStream& inA, const Key& keyA);
  void appendEntry(const Key& keyA, const ebs_ObjectRef& refA);
};

// Objects under unique int64 keys (class 41).
struct ebs_Int64KeyTraits {
  typedef int64 Key;
  typedef int64 Holder;
  static const char* const kClass;
  static const char* const kParam;
  static const char* const kSizeName;
  static const char* const kEntryName;
  static const int64& get(const Holder& holderA) { return holderA; }
  static void assign(Holder& holderA, const Key& keyA) { holderA = keyA; }
  static void release(Holder&) {}
  static void swap(Holder& aA, Holder& bA) {
    Holder held = aA;
    aA = bA;
    bA = held;
  }
  static bool less(const Key& aA, const Key& bA) { return aA < bA; }
  static void write(esm_OutStream& outA, const Key& keyA) { outA.write(keyA); }
  static void read(esm_InStream& inA, Key& keyA) { inA.read(keyA); }
  static ebs_String text(const Key& keyA);
  static void readReference(esm_InStream& inA, Key& keyA);
  static void checkNew(const Key&) {}
};

class ebs_ObjectISet : public ebs_KeyedSet<ebs_Int64KeyTraits> {
 public:
  ebs_ObjectISet() {}
  ebs_ObjectISet(const ebs_ObjectISet& setA)
      : ert_RefCounter(), ebs_KeyedSet() {
    operator=(setA);
  }
  explicit ebs_ObjectISet(const ebs_Object& objectA) { operator=(objectA); }
  ~ebs_ObjectISet() override {}

  const ebs_ClassId& pid() const override;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual ebs_ObjectISet& operator=(const ebs_ObjectISet& setA) {
    if (this != &setA) assignFrom(setA);
    return *this;
  }
  ebs_ObjectISet& reference(const ebs_ObjectISet& setA) {
    referenceFrom(setA);
    return *this;
  }
  void insertSet(const ebs_ObjectISet& setA) { insertFrom(setA); }
  void intersection(const ebs_ObjectISet& setA, const ebs_Int64Arr& keysA) {
    intersectFrom(setA, keysA.arrPtrE, keysA.size());
  }
  int32& setInt32(int64 keyA);
  void setInt32(int64 keyA, int32 valueA);
  void fillMergeSize(int32 sizeA) { fillMergeSizeE = sizeA; }
};

// Objects under unique text keys (class 39); keys never contain '"'.
struct ebs_StringKeyTraits {
  typedef ebs_String Key;
  typedef ebs_StringPtr Holder;
  static const char* const kClass;
  static const char* const kParam;
  static const char* const kSizeName;
  static const char* const kEntryName;
  static const ebs_String& get(const Holder& holderA) { return *holderA; }
  // Each slot owns its own key string.
  static void assign(Holder& holderA, const Key& keyA) {
    holderA.free();
    *holderA = keyA;
  }
  static void release(Holder& holderA) { holderA.free(); }
  static void swap(Holder& aA, Holder& bA) { aA.swap(bA); }
  static bool less(const Key& aA, const Key& bA) { return bA > aA; }
  static void write(esm_OutStream& outA, const Key& keyA) { keyA.writeBlock(outA); }
  static void read(esm_InStream& inA, Key& keyA) { keyA.readBlock(inA); }
  static ebs_String text(const Key& keyA) { return keyA; }
  static void readReference(esm_InStream& inA, Key& keyA);
  static void checkNew(const Key& keyA);
};

class ebs_ObjectSSet : public ebs_KeyedSet<ebs_StringKeyTraits> {
 public:
  ebs_ObjectSSet() {}
  ebs_ObjectSSet(const ebs_ObjectSSet& setA)
      : ert_RefCounter(), ebs_KeyedSet() {
    operator=(setA);
  }
  explicit ebs_ObjectSSet(const ebs_Object& objectA) { operator=(objectA); }
  ~ebs_ObjectSSet() override {}

  const ebs_ClassId& pid() const override;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual ebs_ObjectSSet& operator=(const ebs_ObjectSSet& setA) {
    if (this != &setA) assignFrom(setA);
    return *this;
  }
  ebs_ObjectSSet& reference(const ebs_ObjectSSet& setA) {
    referenceFrom(setA);
    return *this;
  }
  void insertSet(const ebs_ObjectSSet& setA) { insertFrom(setA); }
  void intersection(const ebs_ObjectSSet& setA, const ebs_StringList& keysA);
  void setFloat(const ebs_String& keyA, float valueA);
  void fillMergeSize(int32 sizeA) { fillMergeSizeE = sizeA; }
};

extern template class ebs_KeyedSet<ebs_Int64KeyTraits>;
extern template class ebs_KeyedSet<ebs_StringKeyTraits>;

#endif  // KERNEL_COMMON_SRC_BASIC_KEYEDSET_H_
