/*
 * Identifies classes at run time and carries their identity through streams. init() links an entry
 * to its parent and library; the is() methods then follow the parent links, and create() makes
 * objects through the library. Reading finds the stored name or id in the registry and copies that
 * entry into this object, links included, while peek() does so without consuming the id.
 */
#include "Kernel/common/src/Basic/ClassId.h"

#include <cstring>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/TmplString.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

namespace {

// Buffers are one larger than this to leave room for the terminating zero.
const int32 kMaxWord = 1024;
const char kWordEnds[] = " \t\r\n";

}  // namespace

ebs_ClassId::ebs_ClassId() { rawInit(); }

ebs_ClassId::ebs_ClassId(uint32 idA, const char* nameA, const char* parentNameA)
    : idE(idA),
      nameE(nameA),
      parentNameE(parentNameA),
      parentE(nullptr),
      libE(nullptr) {}

void ebs_ClassId::rawInit() {
  idE = 0;
  nameE = nullptr;
  parentNameE = nullptr;
  parentE = nullptr;
  libE = nullptr;
}

// The name is set after rawInit(), which clears it. The id stays 0, the value read() refuses.
void ebs_ClassId::setToNoClass() {
  rawInit();
  nameE = "ebs_NoClass";
}

bool ebs_ClassId::operator==(const char* nameA) const {
  return ert_equal(nameE, nameA);
}

// Starts with the entry itself and climbs to the root, so a class counts as its own kind. Before
// init() has set parentE, only the entry's own id can match.
bool ebs_ClassId::is(uint32 idA) const {
  for (const ebs_ClassId* entry = this; entry != nullptr;
       entry = entry->parentE) {
    if (entry->idE == idA) return true;
  }
  return false;
}

bool ebs_ClassId::is(const char* nameA) const {
  for (const ebs_ClassId* entry = this; entry != nullptr;
       entry = entry->parentE) {
    if (ert_equal(entry->nameE, nameA)) return true;
  }
  return false;
}

ebs_ClassId& ebs_ClassId::create(uint32 idA) { return *this = ebs_classId(idA); }

ebs_ClassId& ebs_ClassId::create(const char* nameA) {
  return *this = ebs_classId(nameA);
}

// Needs an entry that init() has tied to a library; that library's function then makes the object
// from the id.
ebs_Object* ebs_ClassId::create() const {
  if (libE == nullptr || libE->createE == nullptr) {
    throw ert_Error(
        "ebs_Object* ebs_ClassId::create() const: class '%s' belongs to no "
        "registered library",
        nameE == nullptr ? "" : nameE);
  }
  return libE->createE(idE);
}

// Text is the name and a blank, which ends the word for read(). Binary is a zero byte, the stream
// kind and the id; the zero is what tells read() and peek() that this layout follows.
esm_OutStream& ebs_ClassId::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write(nameE);
    outA.write(' ');
  } else {
    outA.write(uint8(0));
    outA.write(static_cast<uint8>(outA.ioType()));
    outA.write(idE);
  }
  return outA;
}

esm_InStream& ebs_ClassId::read(esm_InStream& inA) {
  static const char kSignature[] =
      "esm_InStream& ebs_ClassId::read( esm_InStream& inA )";
  if (inA.text()) {
    esm_cws(inA);
    char word[kMaxWord + 1];
    inA.read(word, kMaxWord + 1, kWordEnds);
    create(word);
    return inA;
  }
  uint8 first = inA.get();
  if (first == 0) {
    inA.get();  // the writer's stream kind
    uint32 id = 0;
    inA.read(id);
    if (!ebs_validClassId(id) || ebs_classId(id).idE == 0) {
      inA.parseError("%s: binary detection failed (invalid id value)",
                     kSignature);
    }
    *this = ebs_classId(id);
    return inA;
  }
  // Values 1 to 3 mark the older layout, in which the id is stored as separate 16-bit parts.
  if (first >= 4) {
    inA.parseError("%s: binary detection failed", kSignature);
  }
  int16 words[4];
  for (int16& word : words) inA.read(word);
  // The second word is read only to move past it. A negative word turns into a large unsigned
  // number, so the upper limits below catch it too.
  uint32 branch = static_cast<uint16>(words[0]);
  uint32 lib = static_cast<uint32>(static_cast<int32>(words[2]));
  uint32 index = static_cast<uint32>(static_cast<int32>(words[3]));
  // The index takes the low 12 bits, the library the next 10 and the branch the rest. Branch 1,
  // library 2 and index 3 give 4194304 + 8192 + 3 = 4202499.
  uint32 id = branch << 22 | lib << 12 | index;
  // Older streams address the tables by their parts; an address outside
  // them is refused like an invalid id.
  if (branch > 14 || lib > 0x3ff || index > 0xfff || !ebs_validClassId(id) ||
      ebs_classId(id).idE == 0) {
    inA.parseError("%s: binary detection failed (invalid id value)",
                   kSignature);
  }
  *this = ebs_classId(branch, lib, index);
  return inA;
}

// Starts as ebs_NoClass and stays so if the stream ends early or the class is unknown, so callers
// test the result instead of catching an error.
esm_InStream& ebs_ClassId::peek(esm_InStream& inA) {
  setToNoClass();
  if (inA.text()) {
    esm_cws(inA);
    char word[kMaxWord + 1];
    inA.peek(word, kMaxWord + 1, kWordEnds);
    uint32 id = 0;
    if (ebs_existing(word, &id)) *this = ebs_classId(id);
    return inA;
  }
  if (inA._eof()) return inA;
  uint8 first = inA.get();
  uint32 id = 0;
  bool found = false;
  if (first == 0) {
    uint8 kind = inA.get();
    uint8 bytes[4];
    // With fewer than four bytes left the id remains unread and found stays false.
    if (inA._peek(bytes, 4) == 4) {
      std::memcpy(&id, bytes, 4);
      found = true;
    }
    // Bytes go back in reverse order, the kind here and the first byte below, so that a following
    // read() sees them as they were.
    inA.putBack(kind);
  } else {
    int16 words[4];
    if (inA._peek(words, 8) == 8) {
      id = static_cast<uint32>(static_cast<uint16>(words[0])) << 22 |
           static_cast<uint32>(static_cast<int32>(words[2])) << 12 |
           static_cast<uint32>(static_cast<int32>(words[3]));
      found = true;
    }
  }
  inA.putBack(first);
  if (found && ebs_existing(id)) *this = ebs_classId(id);
  return inA;
}

void ebs_ClassId::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ebs_ClassId::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

// Links this entry to its base class and library. The base must already be registered, so base
// classes have to be initialized before the classes derived from them.
const ebs_ClassId& ebs_ClassId::init(const ebs_LibId* libIdPtrA) const {
  static const char kSignature[] =
      "ebs_ClassId& ebs_ClassId::init( const ebs_LibId* libIdPtrA )";
  // A set libE marks an entry as initialized.
  if (libE != nullptr) {
    throw ert_Error("%s: attempt to initialize class '%s' twice", kSignature,
                    nameE);
  }
  uint32 parent = 0;
  if (parentNameE != nullptr && ebs_existing(parentNameE, &parent)) {
    parentE = &ebs_classId(parent);
    libE = libIdPtrA;
    return *this;
  }
  // Root classes have a null or empty parent name, or one of 11 characters ending in NoClass after
  // a four-character prefix, such as ebs_NoClass. Any other name not found is an error.
  if (parentNameE == nullptr || parentNameE[0] == 0 ||
      (std::strlen(parentNameE) == 11 &&
       std::strcmp(parentNameE + 4, "NoClass") == 0)) {
    parentE = nullptr;
    libE = libIdPtrA;
    return *this;
  }
  throw ert_Error(
      "%s: attempt to initialize class '%s': could not find base class '%s'",
      kSignature, nameE, parentNameE);
}
