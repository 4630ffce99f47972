/*
 * Holds one kernel object per reference, either directly or by a file name that is loaded at first
 * use, and reads and writes the stored forms of both kinds. Reading peeks at the class ID that
 * comes next and picks a branch, leaving the ID in the stream for whichever reader takes over. A
 * plain reference follows a file name at once, while a file reference keeps the name and its
 * directory until the object is asked for. Assigning references clones the object; pointers share
 * it. Nested loads of named files pass through one depth counter, which turns a cycle into an
 * error.
 */
#include "Kernel/common/src/Basic/ObjectRef.h"

#include <unistd.h>

#include <cstring>

#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Functions.h"
#include "Kernel/common/src/Stream/InFStream.h"

namespace {

// Files that name files are followed at most this deep: a file that names
// itself, directly or through others, ends in an error instead of endless
// recursion.
const int32 kMaxFileChain = 32;
// One counter for the whole process: nested loads through both kinds of reference add up, and each
// guard takes its own step back when it ends.
int32 fileChainDepthG = 0;


// Up to 64 bytes of what follows, for error messages.
ebs_String upcoming(esm_InStream& inA) {
  // One byte longer than the most that is read, to leave room for the terminator.
  char buffer[65];
  int64 n = inA._read(buffer, 64);
  // A negative count from a failed read becomes empty text instead of an index before the buffer.
  buffer[n < 0 ? 0 : n] = 0;
  return ebs_String(buffer);
}

ebs_String qvmPath(const ebs_String& nameA) {
  return ebs_composePath(nameA.cStr(), "QVM_PATH", 4, nullptr);
}

bool sameObjects(ebs_Object* aA, ebs_Object* bA) {
  // Null equals null and nothing else; this also keeps the next line from following a null
  // pointer.
  if (aA == nullptr || bA == nullptr) return aA == bA;
  return *aA == *bA;
}

}  // namespace

ebs_FileChainGuard::ebs_FileChainGuard(const char* fileA) {
  // Tested before counting up: a constructor that throws gets no destructor call, so a step
  // counted first would never be taken back. 32 guards can be alive at once, and the next one
  // throws.
  if (fileChainDepthG >= kMaxFileChain) {
    throw ert_Error(
        "ebs_FileChainGuard::ebs_FileChainGuard( const char* fileA ): file "
        "'%s' lies %i file references deep; the references form a cycle or "
        "nest too deep",
        fileA, kMaxFileChain);
  }
  ++fileChainDepthG;
}

ebs_FileChainGuard::~ebs_FileChainGuard() { --fileChainDepthG; }

// True for \"./part.txt\" and \".\\part.txt\", false for \"part.txt\" and \"../part.txt\". Callers
// rely on the prefix being two characters long and cut it off with subString(2). An empty string
// fails on its first character, so the second is not looked at.
bool ebs_explicitLocalPath(const char* pathA) {
  return pathA != nullptr && pathA[0] == '.' &&
         (pathA[1] == '/' || pathA[1] == '\\');
}

// ---- ebs_ObjectPtr

ebs_ObjectPtr::ebs_ObjectPtr(esm_InStream& inA) { load(inA); }

ebs_ObjectPtr::ebs_ObjectPtr(const ebs_ObjectFRPtr& ptrA) { operator=(ptrA); }

ebs_ObjectPtr& ebs_ObjectPtr::operator=(const ebs_ObjectFRPtr& ptrA) {
  // get may have to read the file, so this assignment can throw. The object is shared afterwards,
  // not cloned.
  ptr(ptrA.get());
  return *this;
}

ebs_ObjectPtr& ebs_ObjectPtr::create(const ebs_ClassId& classIdA) {
  if (!classIdA.is(ebs_OBJECT_ID)) {
    throw ert_Error(
        "ebs_ObjectPtr& ebs_ObjectPtr::create( const ebs_ClassId& classIdA ): "
        "'%s' is not derived from ebs_Object",
        classIdA.nameE == nullptr ? "" : classIdA.nameE);
  }
  // Reached after the class check, so a refused class leaves the old object in place.
  adopt(classIdA.create());
  return *this;
}

esm_InStream& ebs_ObjectPtr::load(esm_InStream& inA) {
  // Reads through a temporary, so that a failed read leaves this pointer's object alone and the
  // choice by class ID stays in one place.
  ebs_ObjectFRPtr loader;
  loader.load(inA);
  ptr(loader.objectPtr().ptr());
  return inA;
}

void ebs_ObjectPtr::load(const char* fileA) {
  ebs_ObjectFRPtr loader;
  loader.file(fileA);
  // Reads now; a file pointer that was just given a name would wait until its first use.
  loader.load();
  ptr(loader.objectPtr().ptr());
}

// ---- ebs_ObjectRef

bool ebs_ObjectRef::operator==(const ebs_Object& objectA) const {
  return !empty() && *ptrE == objectA;
}

ebs_ObjectRef& ebs_ObjectRef::operator=(const ebs_ObjectRef& refA) {
  if (this == &refA) return *this;
  // Nothing to clone in an empty source, so this reference is emptied to match it.
  if (refA.empty()) {
    free();
  } else {
    operator=(*refA.ptrE);
  }
  return *this;
}

ebs_Object& ebs_ObjectRef::operator=(const ebs_Object& objectA) {
  // Cloned before the old object is released, because objectA may be that object or lie inside it.
  // If cloning throws, the reference is unchanged.
  ebs_ObjectPtr copy = objectA.clone();
  ptrE = copy;
  return *ptrE;
}

ebs_ObjectRef& ebs_ObjectRef::operator=(const ebs_ObjectFRef& refA) {
  // Reads the file if its object is not loaded yet. A file that holds no object empties this
  // reference, just as an empty refA does.
  ebs_Object* object = refA.empty() ? nullptr : refA.ptr().get();
  if (object == nullptr) {
    free();
  } else {
    operator=(*object);
  }
  return *this;
}

ebs_Object& ebs_ObjectRef::create(const ebs_ClassId& classIdA) {
  ptrE.create(classIdA);
  return *ptrE;
}

ebs_Object& ebs_ObjectRef::copy(const ebs_Object& objectA) {
  ebs_ObjectPtr made;
  made.create(objectA.pid());
  // Fills a new object of the same class and hands it over last, so an error on the way leaves the
  // old object in place.
  made->copy(objectA);
  ptrE = made;
  return *ptrE;
}

const ebs_Object& ebs_ObjectRef::object(const ebs_ClassId& cidA) const {
  if (empty()) {
    throw ert_Error(
        "const ebs_Object& ebs_ObjectRef::object( const ebs_ClassId& cidA ) "
        "const: cidA = %s no object is referenced",
        cidA.nameE);
  }
  // A derived class passes too. The result is still an ebs_Object&, but after this check the
  // caller can static_cast it to the class of cidA.
  if (!ptrE->pid().is(cidA)) {
    throw ert_Error(
        "const ebs_Object& ebs_ObjectRef::object( const ebs_ClassId& cidA ) "
        "const: cannot cast '%s&' to '%s&'",
        ptrE->pid().nameE, cidA.nameE);
  }
  return *ptrE;
}

ebs_Object& ebs_ObjectRef::object(const ebs_ClassId& cidA) {
  if (empty()) {
    throw ert_Error(
        "ebs_Object& ebs_ObjectRef::object( const ebs_ClassId& cidA ): cidA = "
        "%s no object is referenced",
        cidA.nameE);
  }
  if (!ptrE->pid().is(cidA)) {
    throw ert_Error(
        "ebs_Object& ebs_ObjectRef::object( const ebs_ClassId& cidA ): cannot "
        "cast '%s&' to '%s&'",
        ptrE->pid().nameE, cidA.nameE);
  }
  return *ptrE;
}

bool ebs_ObjectRef::operator==(const ebs_ObjectRef& refA) const {
  // A shared object equals itself without a comparison of contents, and two empty references are
  // equal because both pointers are null.
  if (ptrE.ptr() == refA.ptrE.ptr()) return true;
  if (empty() || refA.empty()) return false;
  return *ptrE == *refA.ptrE;
}

esm_OutStream& ebs_ObjectRef::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write("ebs_ObjectRef");
    outA.write(" to ");
    if (empty()) {
      outA.write("NULL ");
    } else {
      ptrE->write(outA);
    }
    return outA;
  }
  // Binary order is class ID, a flag for presence, then the object if the flag is true; read takes
  // them in the same order.
  ebs_classOf<ebs_OBJECT_REF_ID>().write(outA);
  outA.write(!empty());
  if (!empty()) ptrE->write(outA);
  return outA;
}

ebs_ObjectRef& ebs_ObjectRef::read(esm_InStream& inA) {
  if (inA.text() && inA.match("\"")) {
    ebs_String name;
    name.readBlock(inA);
    ebs_String path;
    // A \"./\" name is relative to the file being read: \"./part.txt\" named in /data/model.txt
    // becomes /data/part.txt. Other names, and names from a stream without a directory, go through
    // QVM_PATH.
    if (inA.fileDir() != nullptr && ebs_explicitLocalPath(name.cStr())) {
      path = ebs_String(inA.fileDir()) + "/" + name.subString(2);
    } else {
      path = qvmPath(name);
    }
    // Lives until the nested read returns or throws, so files named by that file count one level
    // deeper.
    ebs_FileChainGuard guard(path.cStr());
    return read(path.cStr());
  }
  if (inA.text() && inA.take("NULL")) {
    free();
    return *this;
  }
  ebs_ClassId cid;
  cid.peek(inA);
  switch (cid.idE) {
    case ebs_OBJECT_FREF_ID: {
      ebs_ObjectFRef fileRef;
      fileRef.read(inA);
      // The assignment loads the named file and clones its object, so the file name does not
      // survive in a plain reference.
      return operator=(fileRef);
    }
    case ebs_OBJECT_REF_ID: {
      // Emptied first, so the branches for an absent object can simply return.
      free();
      cid.read(inA);
      if (inA.text()) {
        inA.check("to");
        if (inA.take("NULL")) return *this;
        ptrE.load(inA);
      } else {
        bool present = false;
        inA.read(present);
        if (present) ptrE.load(inA);
      }
      return *this;
    }
    case 0: {
      ebs_String rest = upcoming(inA);
      inA.parseError(
          "ebs_ObjectRef& ebs_ObjectRef::read( esm_InStream& inA ):\nCould not "
          "detect class ID.\nUnknown data format.\n...reading:\n%s",
          rest.cStr());
    }
    default:
      // The ID was peeked, not read, so the object is still complete in the stream for load.
      ptrE.load(inA);
      return *this;
  }
}

void ebs_ObjectRef::write(const char* fileA, esm_IOType kindA) const {
  ert_TmplPtr<esm_OutStream> out =
      esm_outStreamOpen(ert_String(fileA), kindA, true);
  write(*out);
  out->sync();
}

ebs_ObjectRef& ebs_ObjectRef::read(const char* fileA) {
  // The kind is detected from the file, so the caller need not know whether it is text or binary.
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  return read(*in);
}

// ---- ebs_TmplFileRefPtr

template <class T>
T& ebs_TmplFileRefPtr<T>::operator*() const {
  // May load the file. An empty file gives null, which is an error here; callers that allow for it
  // use get.
  T* object = get();
  if (object == nullptr) {
    throw ert_Error(
        "T& ebs_TmplFileRefPtr< T >::operator*() const: file '%s' holds no "
        "object",
        fileE.cStr());
  }
  return *object;
}

template <class T>
bool ebs_TmplFileRefPtr<T>::fileAccessible(int32 modeA) const {
  if (fileE.empty()) return false;
  ebs_String path = ebs_composePath(fileE.cStr(), "QVM_PATH", modeA, nullptr);
  // 4 is R_OK of POSIX access: the composed path has to exist and be readable.
  return ::access(path.cStr(), 4) == 0;
}

// The template bodies stand in this source file, so other sources depend on this instantiation;
// another T would need its own.
template class ebs_TmplFileRefPtr<ebs_Object>;

// ---- ebs_ObjectFRPtr

ebs_ObjectFRPtr& ebs_ObjectFRPtr::create(const ebs_ClassId& classIdA) {
  if (!classIdA.is(ebs_OBJECT_ID)) {
    throw ert_Error(
        "ebs_ObjectFRPtr& ebs_ObjectFRPtr::create( const ebs_ClassId& "
        "classIdA ): '%s' is not derived from ebs_Object",
        classIdA.nameE == nullptr ? "" : classIdA.nameE);
  }
  ptrE.adopt(classIdA.create());
  return *this;
}

esm_InStream& ebs_ObjectFRPtr::load(esm_InStream& inA) const {
  static const char kSignature[] =
      "esm_InStream& ebs_ObjectFRPtr::load( esm_InStream& inA ) const";
  ebs_ClassId cid;
  cid.peek(inA);
  // ID 0 means that no known class starts here. Nothing has been created yet, so these errors
  // leave the held object as it was.
  if (cid.idE == 0) {
    if (inA.text()) {
      char line[256];
      inA.read(line, sizeof(line), '\n');
      if (inA.file() != nullptr) {
        throw ert_Error(
            "%s: Could not detect format of ascii file '%s'\nCurrent line "
            "read:\n%s",
            kSignature, inA.file(), line);
      }
      throw ert_Error(
          "%s: Could not detect format of ascii stream\nCurrent line read:\n%s",
          kSignature, line);
    }
    if (inA.file() != nullptr) {
      throw ert_Error("%s: could not detect format of binary file '%s'",
                      kSignature, inA.file());
    }
    throw ert_Error("%s: could not detect stream format", kSignature);
  }
  if (cid.idE == ebs_OBJECT_FREF_ID) {
    ebs_ObjectFRef fileRef;
    fileRef.read(inA);
    // get loads the next file right away, which is how a chain of files grows one level deeper.
    // The object stays alive after fileRef ends because ptrE now shares it.
    ptrE.ptr(fileRef.empty() ? nullptr : fileRef.ptr().get());
    return inA;
  }
  ebs_ObjectPtr made;
  made.create(cid);
  ptrE.ptr(made.ptr());
  made->read(inA);
  return inA;
}

void ebs_ObjectFRPtr::load() const {
  ebs_String path;
  // A \"./\" name is joined to the directory remembered when the name was read, since by now the
  // stream it came from may be gone.
  if (!baseDirE.empty() && ebs_explicitLocalPath(fileE.cStr())) {
    path = baseDirE + "/" + fileE.subString(2);
  } else {
    path = qvmPath(fileE);
  }
  ebs_FileChainGuard guard(path.cStr());
  ebs_String className = ebs_classNameFromExtension(path.lastExt().cStr());
  uint32 id = 0;
  // An extension that belongs to a registered class decides before the content does: the object is
  // created at once and reads the file itself.
  if (className != "ebs_NoClass" && ebs_existing(className.cStr(), &id)) {
    ebs_ObjectPtr made;
    made.create(ebs_classId(id));
    made->read(path.cStr());
    // Set after the read, so a file that fails to read leaves the previous object.
    ptrE = made;
    return;
  }
  esm_InFStream in(path, esm_IO_DETECT);
  // An empty file stands for no object. Without this test load would find no class ID and throw.
  if (in.length() != 0) {
    load(in);
  } else {
    ptrE.free();
  }
}

ebs_ClassId ebs_ObjectFRPtr::pid() const {
  // Tries the cheapest source first: the object in memory, then the extension, then a peek at the
  // file's class ID. The object is not loaded for this.
  if (loaded()) return ptrE->pid();
  ebs_String className = ebs_classNameFromExtension(fileE.lastExt().cStr());
  uint32 id = 0;
  if (className != "ebs_NoClass" && ebs_existing(className.cStr(), &id)) {
    return ebs_classId(id);
  }
  esm_InFStream in(qvmPath(fileE), esm_IO_DETECT);
  ebs_ClassId cid;
  cid.peek(in);
  return cid;
}

void ebs_ObjectFRPtr::collectivate() {
  if (!loaded() && fileE.empty()) return;
  // Loads while the name is still there to load from; a failed load throws before the name is
  // cleared.
  if (!loaded()) load();
  fileE = "";
  // Passes the call on, so that references inside the object can take in their files too. An
  // object can still be absent here if the file was empty.
  if (loaded()) ptrE->collectivate();
}

bool ebs_ObjectFRPtr::operator==(const ebs_ObjectFRPtr& ptrA) const {
  bool namedA = !fileE.empty(), namedB = !ptrA.fileE.empty();
  // Goes from cheap to costly: the same object, then the same file name, then the contents.
  if (loaded() && ptrA.loaded()) {
    if (ptrE.ptr() == ptrA.ptrE.ptr()) return true;
    if (namedA && namedB && fileE == ptrA.fileE) return true;
    return sameObjects(get(), ptrA.get());
  }
  if (namedA && namedB) {
    if (fileE == ptrA.fileE) return true;
    // Both files are tested before get is called, so two different names of which one cannot be
    // reached compare unequal instead of throwing.
    if (accessible(4) && ptrA.accessible(4)) return sameObjects(get(), ptrA.get());
    return false;
  }
  if (accessible(4) && ptrA.accessible(4)) return sameObjects(get(), ptrA.get());
  // What is left is equal if pointer and name both match, as with two pointers that have neither
  // object nor name.
  return ptrE.ptr() == ptrA.ptrE.ptr() && fileE == ptrA.fileE;
}

// ---- ebs_ObjectFRef

bool ebs_ObjectFRef::operator==(const ebs_Object& objectA) const {
  if (empty()) return false;
  ebs_Object* object = ptrE.get();
  return object != nullptr && *object == objectA;
}

ebs_ObjectFRef& ebs_ObjectFRef::operator=(const ebs_ObjectFRef& refA) {
  if (this == &refA) return *this;
  if (refA.ptrE.loaded()) {
    operator=(*refA.ptrE.objectPtr());
  } else {
    // An unloaded source stays unloaded: the name is taken over and no file is opened.
    ptrE.objectPtr(nullptr);
  }
  // Name and directory come last because assigning an object, as done above, clears the name.
  ptrE.file(refA.ptrE.file());
  ptrE.baseDir(refA.ptrE.baseDir());
  return *this;
}

ebs_Object& ebs_ObjectFRef::operator=(const ebs_Object& objectA) {
  ebs_ObjectPtr copy = objectA.clone();
  // The clone no longer stands for the file's content, and write would put out the name instead of
  // the object if it stayed. Cloning came first because objectA may be the object held here.
  ptrE.file("");
  ptrE = copy;
  return *copy;
}

ebs_ObjectFRef& ebs_ObjectFRef::operator=(const ebs_ObjectRef& refA) {
  if (refA.empty()) {
    free();
  } else {
    operator=(*refA.get());
  }
  return *this;
}

ebs_Object& ebs_ObjectFRef::create(const ebs_ClassId& classIdA) {
  ptrE.create(classIdA);
  return *ptrE;
}

const ebs_Object& ebs_ObjectFRef::object(const ebs_ClassId& cidA) const {
  // Loads at first use, so a missing file throws from get. The error below covers an empty
  // reference and a file without an object.
  ebs_Object* object = empty() ? nullptr : ptrE.get();
  if (object == nullptr) {
    throw ert_Error(
        "const ebs_Object& ebs_ObjectFRef::object( const ebs_ClassId& cidA ) "
        "const: cidA = %s no object is referenced",
        cidA.nameE);
  }
  if (!object->pid().is(cidA)) {
    throw ert_Error(
        "const ebs_Object& ebs_ObjectFRef::object( const ebs_ClassId& cidA ) "
        "const: cannot cast '%s&' to '%s&'",
        object->pid().nameE, cidA.nameE);
  }
  return *object;
}

ebs_Object& ebs_ObjectFRef::object(const ebs_ClassId& cidA) {
  ebs_Object* object = empty() ? nullptr : ptrE.get();
  if (object == nullptr) {
    throw ert_Error(
        "ebs_Object& ebs_ObjectFRef::object( const ebs_ClassId& cidA ): cidA = "
        "%s no object is referenced",
        cidA.nameE);
  }
  if (!object->pid().is(cidA)) {
    throw ert_Error(
        "ebs_Object& ebs_ObjectFRef::object( const ebs_ClassId& cidA ): cannot "
        "cast '%s&' to '%s&'",
        object->pid().nameE, cidA.nameE);
  }
  return *object;
}

bool ebs_ObjectFRef::operator==(const ebs_ObjectFRef& refA) const {
  if (ptrE == refA.ptrE) return true;
  if (empty() || refA.empty()) return false;
  // Reached when the pointers differ although both sides refer to something. get may open files
  // here.
  return sameObjects(ptrE.get(), refA.ptrE.get());
}

esm_OutStream& ebs_ObjectFRef::write(esm_OutStream& outA) const {
  // The name wins over a loaded object: changes made in memory are not written with the reference
  // until collectivate or an assignment clears the name.
  bool named = !ptrE.file().empty();
  if (outA.text()) {
    outA.write("ebs_ObjectFRef");
    outA.write(" to ");
    if (named) {
      ptrE.file().writeBlock(outA);
    } else if (ptrE.loaded()) {
      ptrE.objectPtr()->write(outA);
    } else {
      outA.write("NULL ");
    }
    return outA;
  }
  ebs_classOf<ebs_OBJECT_FREF_ID>().write(outA);
  // The second flag, for a name, follows when this one is true; read stops at the same point.
  bool any = named || ptrE.loaded();
  outA.write(any);
  if (!any) return outA;
  outA.write(named);
  if (named) {
    ptrE.file().writeBlock(outA);
  } else {
    ptrE.objectPtr()->write(outA);
  }
  return outA;
}

ebs_ObjectFRef& ebs_ObjectFRef::read(esm_InStream& inA) {
  if (inA.text() && inA.match("\"")) {
    ebs_String name;
    name.readBlock(inA);
    ptrE.file(name);
    ebs_String dir;
    // The directory is kept for \"./\" names alone; others are searched through QVM_PATH when they
    // are loaded.
    if (inA.fileDir() != nullptr && ebs_explicitLocalPath(name.cStr())) {
      dir = inA.fileDir();
      dir.normalizePath();
    }
    ptrE.baseDir(dir);
    // Drops the object that belonged to the former name, so the next use reads the new file.
    ptrE.unLoad();
    return *this;
  }
  ebs_ClassId cid;
  cid.peek(inA);
  switch (cid.idE) {
    case ebs_OBJECT_REF_ID: {
      ebs_ObjectRef ref;
      ref.read(inA);
      // Clones the object just read, and the result has no file name.
      return operator=(ref);
    }
    case ebs_OBJECT_FREF_ID: {
      free();
      cid.read(inA);
      if (inA.text()) {
        inA.check("to");
        if (inA.match("\"")) {
          ebs_String name;
          name.readBlock(inA);
          ptrE.file(name);
          // Remembers where the name was found, as the file is opened later and this stream's
          // directory is not known then.
          ptrE.baseDir(inA.fileDir() != nullptr &&
                               ebs_explicitLocalPath(name.cStr())
                           ? ebs_String(inA.fileDir())
                           : ebs_String());
        } else if (!inA.take("NULL")) {
          // An object stored in the stream has to be read now; a named one can wait.
          ptrE.load(inA);
        }
        return *this;
      }
      bool any = false, named = false;
      inA.read(any);
      if (!any) return *this;
      inA.read(named);
      if (named) {
        ebs_String name;
        name.readBlock(inA);
        ptrE.file(name);
      } else {
        ptrE.load(inA);
      }
      return *this;
    }
    case 0: {
      ebs_String rest = upcoming(inA);
      throw ert_Error(
          "ebs_ObjectFRef& ebs_ObjectFRef::read( esm_InStream& inA ): unknown "
          "file format\n...reading:\n%s",
          rest.cStr());
    }
    default:
      ptrE.load(inA);
      return *this;
  }
}

void ebs_ObjectFRef::write(const char* fileA, esm_IOType kindA) const {
  ert_TmplPtr<esm_OutStream> out =
      esm_outStreamOpen(ert_String(fileA), kindA, true);
  write(*out);
  out->sync();
}

ebs_ObjectFRef& ebs_ObjectFRef::read(const char* fileA) {
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  return read(*in);
}

// ---- reading objects of unknown class

esm_InStream& ebs_read_deprecated(esm_InStream& inA, ebs_ObjectFRPtr& targetA) {
  if (inA.text()) {
    // Text may carry a label: \"data:\" announces an object stored here, and \"file =\" leaves the
    // rest to targetA.read. Without a label an object is expected.
    if (inA.take("data:")) {
      targetA.load(inA);
    } else if (inA.take("file =")) {
      targetA.read(inA);
    } else {
      targetA.load(inA);
    }
    return inA;
  }
  // Binary data has a flag in place of the labels: true for an object stored here, false for what
  // targetA.read takes.
  bool object = false;
  inA.read(object);
  if (object) {
    targetA.load(inA);
  } else {
    targetA.read(inA);
  }
  return inA;
}

ebs_ObjectFRPtr ebs_read(esm_InStream& inA) {
  ebs_ObjectFRPtr result;
  ebs_read_deprecated(inA, result);
  return result;
}
