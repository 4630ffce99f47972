/*
 * Runs a row of modules as if it were one module. Input arrives in the list's own carrier, is
 * passed from member to member or offered to each as rivals, and the result ends in that same
 * carrier for out() to hand on. Whether the list takes or supplies data is derived from its first
 * and last members and kept up to date as members come and go. Members point back to the list, so
 * commands go down to them and lookups of shared objects climb up. Reading rebuilds the members
 * from text, binary or plain object lists, and a recursive search finds modules by class.
 */
#include "Kernel/common/src/processing_modules/ModuleList.h"

#include <cfloat>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/processing_modules/GeneralModule.h"
#include "Kernel/common/src/processing_modules/MotionCor.h"

namespace {

const char kReadSignature[] = "esm_InStream& epi_ModuleList::read( esm_InStream& inA )";

// Lists nested inside lists are read recursively: stored data may nest no
// deeper than this.
const int32 kMaxReadDepth = 64;
int32 readDepthG = 0;

// Counts one level of list reading for as long as it lives, so the count also drops when a read
// ends by throwing.
class ReadDepth {
 public:
  ReadDepth() {
    // Tested before the increment: 64 nested reads pass and the 65th throws. The destructor does
    // not run for an object whose constructor threw, so the count stays right.
    if (readDepthG >= kMaxReadDepth) {
      throw ert_Error("%s: module lists nested deeper than %i", kReadSignature,
                      kMaxReadDepth);
    }
    ++readDepthG;
  }
  ~ReadDepth() { --readDepthG; }
  ReadDepth(const ReadDepth&) = delete;
  ReadDepth& operator=(const ReadDepth&) = delete;
};

const char* text(const ebs_String& stringA) {
  return stringA.cStr() != nullptr ? stringA.cStr() : "";
}

}  // namespace

epi_ModuleList::epi_ModuleList()
    : modeE(epi_SEQUENTIAL_PROCESSING), dataFlowTypeE(epi_DATA_PROCESS) {}

epi_ModuleList::epi_ModuleList(const epi_ModuleList& listA)
    : ert_RefCounter(), epi_Module(), List(), modeE(epi_SEQUENTIAL_PROCESSING),
      dataFlowTypeE(epi_DATA_PROCESS) {
  operator=(listA);
}

epi_ModuleList::epi_ModuleList(const ebs_ObjectFList& fileListA)
    : epi_ModuleList() {
  operator=(fileListA);
}

epi_ModuleList::epi_ModuleList(const ebs_Object& objectA) : epi_ModuleList() {
  operator=(objectA);
}

// Members may outlive the list through other pointers, so their links back to it have to be cut
// here.
epi_ModuleList::~epi_ModuleList() { free(); }

// ---- Assignment

epi_ModuleList& epi_ModuleList::operator=(const epi_ModuleList& listA) {
  // Without this test free() would empty the source before its members are copied.
  if (this == &listA) return *this;
  free();
  modeE = listA.modeE;
  // add() puts in a new module for each member, so the two lists do not share modules and each
  // member's parent stays unambiguous.
  for (int32 i = 0; i < listA.size(); ++i) add(listA.module(i));
  epi_Module::operator=(static_cast<const epi_Module&>(listA));
  sharedItemManagerE = listA.sharedItemManagerE;
  setParentPtrs();
  return *this;
}

// Keeps the order of the modules and passes over other elements: with modules at positions 0 and
// 2, k = 0 gives 0 and k = 1 gives 2. The settings go back to sequential processing of ready and
// unready carriers alike.
void epi_ModuleList::assignModules(const ebs_ObjectCollection& collectionA) {
  free();
  dataFlowTypeE = epi_DATA_PROCESS;
  modeE = epi_SEQUENTIAL_PROCESSING;
  processApprovedOnlyE = false;
  const ebs_ClassId& moduleClass = ebs_classOf<epi_MODULE_ID>();
  const int32 count = collectionA.count(moduleClass);
  for (int32 k = 0; k < count; ++k) {
    const ebs_Object& element =
        collectionA.object(collectionA.index(moduleClass, k));
    add(dynamic_cast<const epi_Module&>(element));
  }
  setParentPtrs();
}

epi_ModuleList& epi_ModuleList::operator=(const ebs_ObjectFList& fileListA) {
  assignModules(fileListA);
  return *this;
}

epi_ModuleList& epi_ModuleList::operator=(const ebs_ObjectList& listA) {
  assignModules(listA);
  return *this;
}

ebs_Object& epi_ModuleList::operator=(const ebs_Object& objectA) {
  if (objectA.is(epi_MODULE_LIST_ID)) {
    if (const auto* list = dynamic_cast<const epi_ModuleList*>(&objectA)) {
      return operator=(*list);
    }
  }
  if (objectA.is(ebs_OBJECT_FLIST_ID)) {
    if (const auto* files = dynamic_cast<const ebs_ObjectFList*>(&objectA)) {
      return operator=(*files);
    }
  }
  if (objectA.is(ebs_OBJECT_LIST_ID)) {
    if (const auto* objects = dynamic_cast<const ebs_ObjectList*>(&objectA)) {
      return operator=(*objects);
    }
  }
  throwCannotConvert(
      "ebs_Object& epi_ModuleList::operator=( const ebs_Object& objectA ): "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

const ebs_ClassId& epi_ModuleList::pid() const {
  return ebs_classOf<epi_MODULE_LIST_ID>();
}

// ---- Members

epi_Module& epi_ModuleList::append(int32 indexA, const epi_ModulePtr& moduleA) {
  // Insertions come together here, so that the parent link and the flow type follow each change.
  // The module itself is shared, and the pointer must not be empty, since it is dereferenced next.
  List::insert(indexA, moduleA);
  moduleA->parent(this);
  setDataFlowType();
  return *moduleA;
}

epi_Module& epi_ModuleList::add(const epi_Module& moduleA) {
  return insert(size(), moduleA);
}

epi_Module& epi_ModuleList::insert(int32 indexA, const epi_Module& moduleA) {
  epi_ModulePtr made;
  // The new module gets the class of the argument, not just the base type, and the virtual
  // assignment that follows lets that class take over its own fields.
  made.create(moduleA.pid());
  *made = moduleA;
  return append(indexA, made);
}

epi_Module& epi_ModuleList::insert(int32 indexA, const ebs_ClassId& classIdA) {
  if (!classIdA.is(epi_MODULE_ID)) {
    throw ert_Error(
        "epi_Module& epi_ModuleList::insert( int32 indexA, const ebs_ClassId& "
        "classIdA ): cannot put class '%s' in module list since it is not "
        "derived from epi_Module",
        classIdA.nameE);
  }
  epi_ModulePtr made;
  made.create(classIdA);
  return append(indexA, made);
}

void epi_ModuleList::remove(int32 indexA) {
  // An index out of range is ignored here, whereas module() throws for it.
  if (indexA < 0 || indexA >= size()) return;
  epi_Module& leaving = member(indexA);
  // A module shared into another list by pointer has that list as its parent by now, and that link
  // must stay. The link is cut before the removal because that may release the last reference.
  if (leaving.parent() == this) leaving.parent(nullptr);
  List::remove(indexA);
  setDataFlowType();
}

epi_Module& epi_ModuleList::module(int32 indexA) {
  if (indexA < 0 || indexA >= size()) {
    throw ert_RangeError(
        "epi_Module& epi_ModuleList::module( int32 indexA ): indexA = %i is "
        "out of range [ 0, %i ] ",
        indexA, size() - 1);
  }
  return member(indexA);
}

const epi_Module& epi_ModuleList::module(int32 indexA) const {
  if (indexA < 0 || indexA >= size()) {
    throw ert_RangeError(
        "const epi_Module& epi_ModuleList::module( int32 indexA ) const: "
        "indexA = %i is out of range [ 0, %i ] ",
        indexA, size() - 1);
  }
  return member(indexA);
}

const epi_ModulePtr& epi_ModuleList::modulePtr(int32 indexA) const {
  module(indexA);  // the range check
  return List::operator[](indexA);
}

// Returns size() when there is no such member, also for a negative nA. For classes X, Y, X and nA
// = 1, the first X only raises seen to 1 and the second matches, giving 2.
int32 epi_ModuleList::index(const ebs_ClassId& classIdA, int32 nA) const {
  int32 seen = 0;
  for (int32 i = 0; i < size() && nA >= 0; ++i) {
    if (member(i).is(classIdA) && seen++ == nA) return i;
  }
  return size();
}

void epi_ModuleList::setParentPtrs() {
  for (int32 i = 0; i < size(); ++i) member(i).parent(this);
}

// The first member decides before the last: a list that starts with a source and ends with a sink
// counts as a source.
void epi_ModuleList::setDataFlowType() {
  if (size() == 0) {
    dataFlowTypeE = epi_DATA_PROCESS;
  } else if (member(0).dataFlowType() == epi_DATA_SOURCE) {
    dataFlowTypeE = epi_DATA_SOURCE;
  } else if (member(size() - 1).dataFlowType() == epi_DATA_SINK) {
    dataFlowTypeE = epi_DATA_SINK;
  } else {
    dataFlowTypeE = epi_DATA_PROCESS;
  }
}

void epi_ModuleList::free() {
  // Only links that point to this list are cut, as a shared member may belong to another list by
  // now.
  for (int32 i = 0; i < size(); ++i) {
    if (member(i).parent() == this) member(i).parent(nullptr);
  }
  List::free();
}

void epi_ModuleList::collectivate() {
  for (int32 i = 0; i < size(); ++i) member(i).collectivate();
  sharedItemManagerE.collectivate();
}

void epi_ModuleList::freeTempData() {
  for (int32 i = 0; i < size(); ++i) member(i).freeTempData();
}

// ---- The module protocol

void epi_ModuleList::inProcess() const {
  const int32 n = size();
  // An empty list passes its input through, since the carrier set by in() is also the one out()
  // hands on.
  if (n == 0) return;
  if (dataFlowTypeE == epi_DATA_SINK) {
    for (int32 i = 0; i < n; ++i) {
      member(i).in(dcrE);
      // The last member is the sink and is not asked for output: three members mean three calls of
      // in() but two of out().
      if (i + 1 < n) member(i) >> dcrE;
    }
    return;
  }
  if (dataFlowTypeE != epi_DATA_PROCESS) {
    throw ert_Error(
        "void epi_ModuleList::inProcess() const: Data flow type is %s. Module "
        "cannot receive data.",
        epi_name(dataFlowTypeE));
  }
  switch (modeE) {
    case epi_SEQUENTIAL_PROCESSING:
      // Each member's output replaces the carrier, so the next member sees its predecessor's
      // result and the last result stays for out().
      for (int32 i = 0; i < n; ++i) member(i).in(dcrE) >> dcrE;
      return;
    case epi_SELECT_HIGHEST_CONFIDENCE:
      return selectBest(false);
    case epi_SELECT_FIRST_APPROVAL:
      return selectBest(true);
    case epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT:
      return selectBestMemoryEfficient();
  }
  throw ert_Error("void epi_ModuleList::inProcess() const: mode %s is not handled",
                  epi_name(modeE));
}

// Gives each member its own copy of the input and keeps the result of highest confidence, the
// later of equals: 0.4, 0.7, 0.7 picks the third. With firstApprovalA the first ready result ends
// the search, and highest confidence decides only if none is ready. If every confidence is NaN,
// the carrier ends up empty.
void epi_ModuleList::selectBest(bool firstApprovalA) const {
  epi_CommonDCR best;
  float bestConfidence = -FLT_MAX;
  for (int32 i = 0; i < size(); ++i) {
    // A fresh carrier for every member: a deep copy of the input over an
    // earlier member's result would hand that result on, and would write
    // into the earlier member's own carrier, which the result shares.
    epi_CommonDCR scratch;
    scratch.copy(dcrE);
    member(i).in(scratch) >> scratch;
    if (firstApprovalA && scratch.ready()) {
      dcrE = scratch;
      return;
    }
    const float confidence = scratch.confidence();
    if (confidence >= bestConfidence) {  // false for NaN
      best = epi_CommonDCR();
      // The copy is deep because scratch shares its entries with the member's own carrier.
      best.copy(scratch);
      bestConfidence = best.confidence();
    }
  }
  dcrE = best;
}

// Keeps only an index and a confidence instead of a best result, and pays with one more run: three
// members take four. The comparison is strict, so the earlier of equals wins, unlike in
// selectBest: 0.4, 0.7, 0.7 picks the second. If no confidence compares higher, the first member
// is used.
void epi_ModuleList::selectBestMemoryEfficient() const {
  epi_GeneralModule trial;
  int32 bestIndex = 0;
  float bestConfidence = -FLT_MAX;
  for (int32 i = 0; i < size(); ++i) {
    trial = static_cast<const ebs_Object&>(member(i));
    epi_CommonDCR work;
    // The trial works on a deep copy, so the input in dcrE is still intact for the winner's final
    // run.
    work.copy(dcrE);
    const float confidence = trial.in(work).out().confidence();
    if (confidence > bestConfidence) {
      bestIndex = i;
      bestConfidence = confidence;
    }
  }
  trial = static_cast<const ebs_Object&>(member(bestIndex));
  trial.in(dcrE) >> dcrE;
}

void epi_ModuleList::outProcess() const {
  const int32 n = size();
  // A processing list did its work in inProcess() and its result already waits in dcrE.
  if (n == 0 || dataFlowTypeE == epi_DATA_PROCESS) return;
  if (dataFlowTypeE != epi_DATA_SOURCE) {
    throw ert_Error(
        "void epi_ModuleList::outProcess() const: Data flow type is %s. Module "
        "cannot submit data.",
        epi_name(dataFlowTypeE));
  }
  // The source fills the carrier and the others work on it in order; the list mode plays no part
  // here.
  member(0) >> dcrE;
  for (int32 i = 1; i < n; ++i) member(i).in(dcrE) >> dcrE;
}

epi_ModuleList::operator bool() const {
  if (size() == 0) return epi_Module::operator bool();
  return static_cast<bool>(member(size() - 1));
}

void epi_ModuleList::graphicsPtr(const egr_GraphicsPtr& graphicsPtrA) {
  epi_Module::graphicsPtr(graphicsPtrA);
  for (int32 i = 0; i < size(); ++i) member(i).graphicsPtr(graphicsPtrA);
}

void epi_ModuleList::reset() const {
  for (int32 i = 0; i < size(); ++i) member(i).reset();
}

// Returns the one member that executes the command, or null if none does. The loop goes on after a
// hit because a second taker has to be reported rather than silently losing to the first.
epi_Module* epi_ModuleList::commandTaker(const ebs_String& commandA,
                                         const char* signatureA) const {
  epi_Module* found = nullptr;
  for (int32 i = 0; i < size(); ++i) {
    if (!member(i).executes(commandA)) continue;
    if (found != nullptr) {
      throw ert_Error(
          "%s:\nAmbiguous command '%s' in ModuleList\nMore than one submodule "
          "executes command",
          signatureA, text(commandA));
    }
    found = &member(i);
  }
  return found;
}

ebs_ObjectPtr epi_ModuleList::execute(const ebs_String& commandA,
                                      const ebs_ObjectList& objectListA) {
  epi_Module* taker = commandTaker(
      commandA,
      "ebs_ObjectPtr epi_ModuleList::execute( const ebs_String& commandA, "
      "const ebs_ObjectList& objectListA )");
  // The base version throws the error for an unknown command.
  if (taker == nullptr) return epi_Module::execute(commandA, objectListA);
  return taker->execute(commandA, objectListA);
}

const void* epi_ModuleList::execute(const ebs_String& commandA,
                                    const void* argPtrA) {
  epi_Module* taker = commandTaker(
      commandA,
      "const void* epi_ModuleList::execute( const ebs_String& commandA, const "
      "void* argPtrA )");
  if (taker == nullptr) return epi_Module::execute(commandA, argPtrA);
  return taker->execute(commandA, argPtrA);
}

// True as soon as one member accepts; whether several do shows up only in execute(), which then
// throws.
bool epi_ModuleList::executes(const ebs_String& commandA) const {
  for (int32 i = 0; i < size(); ++i) {
    if (member(i).executes(commandA)) return true;
  }
  return false;
}

ebs_ObjectPtr epi_ModuleList::sharePtr(const ebs_String& nameA) const {
  // The list's own items come first, so an object here hides one of the same name in an enclosing
  // list.
  if (!sharedItemManagerE.empty()) {
    ebs_ObjectPtr own = sharedItemManagerE.sharedPtr(nameA);
    if (!own.isNull()) return own;
  }
  return epi_Module::sharePtr(nameA);
}

// ---- Stored form

esm_OutStream& epi_ModuleList::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  if (!outA.text()) {
    // Binary data has no end mark, so the count goes ahead of the members and readList relies on
    // it.
    outA.write(kListVersion);
    outA.write(static_cast<int32>(modeE));
    outA.write(static_cast<int32>(size()));
    for (int32 i = 0; i < size(); ++i) member(i).write(outA);
    sharedItemManagerE.write(outA);
    return outA;
  }
  ebs_version(outA, pid(), kListVersion, false);
  outA.write("module list mode = ");
  outA << modeE;
  outA.write("\n");
  const std::string rule(80, '#');
  const std::string blank = "#" + std::string(78, ' ') + "#";
  for (int32 i = 0; i < size(); ++i) {
    std::string title = "#         ( " + std::to_string(i) + " )   Module " +
                        member(i).pid().nameE;
    // Padding to 79 characters leaves room for the closing mark, which makes the line as wide as
    // the rule of 80. A longer title is not cut.
    if (title.size() < 79) title.append(79 - title.size(), ' ');
    const std::string banner = "\n" + rule + "\n" + blank + "\n" + title +
                               "#\n" + blank + "\n" + rule + "\n";
    outA.write(banner.c_str());
    member(i).write(outA);
    outA.write("\n");
  }
  // Text stores no member count; this word is what ends the reading loop.
  outA.write("\nend_of_list\n");
  outA.write("shared item manager = ");
  sharedItemManagerE.write(outA);
  outA.write("\n#### END OF epi_ModuleList ####\n");
  return outA;
}

esm_InStream& epi_ModuleList::read(esm_InStream& inA) {
  // Lives until read() returns, so a list stored as a member of this one counts as one level
  // deeper.
  ReadDepth depth;
  ebs_ClassId next;
  next.peek(inA);
  if (next.idE != 0 && next.is(epi_MODULE_LIST_ID)) {
    // match() only looks ahead; check() then consumes the same words. This form names another
    // object, which is converted by assignment, so it may also be an object list.
    if (inA.text() && inA.match("epi_ModuleList via")) {
      inA.check("epi_ModuleList via");
      ebs_ObjectRef source;
      source.read(inA);
      if (source.empty()) {
        throw ert_Error("%s: cannot convert file of '%s' to '%s'",
                        kReadSignature, "NULL", pid().nameE);
      }
      operator=(*source.get());
    } else {
      readList(inA);
    }
  } else if (next.idE != 0 &&
             (next.is(ebs_OBJECT_FLIST_ID) || next.is(ebs_OBJECT_LIST_ID))) {
    // Both kinds of object list are read as a file list, whose modules then replace the members.
    ebs_ObjectFList files;
    files.read(inA);
    operator=(files);
  } else {
    throw ert_Error("%s: cannot convert file of '%s' to '%s'", kReadSignature,
                    next.nameE != nullptr ? next.nameE : "", pid().nameE);
  }
  // append() does this for each member, but it does not run for an empty list, which would
  // otherwise keep the flow type of its former members.
  setDataFlowType();
  setParentPtrs();
  return inA;
}

esm_InStream& epi_ModuleList::readList(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = ebs_version(inA, pid(), kListVersion, false);
  if (inA.text()) {
    inA.check("module list mode =");
    inA >> modeE;
    // The old members go only after header, version and mode have been read. A failure later on
    // leaves the list with the members read so far.
    free();
    while (!inA.match("end_of_list")) {
      // Stops a file that breaks off before the end word, which the loop condition alone would not
      // notice.
      if (inA._eof()) {
        throw ert_Error(
            "epi_ModuleList::read( esm_InStream& inA ): unexpected end of "
            "file; 'end_of_list' expected");
      }
      epi_ModulePtr loaded;
      loaded.load(inA);
      // An empty reference loads as an empty pointer, which append() would dereference.
      if (loaded.isNull()) {
        throw ert_Error("%s: a member of the list is empty", kReadSignature);
      }
      append(size(), loaded);
    }
    inA.check("end_of_list");
    // Shared items are stored from version 201 on; older data ends with the members.
    if (version > 200) {
      inA.check("shared item manager =");
      sharedItemManagerE.read(inA);
    }
    return inA;
  }
  int32 mode = 0;
  int32 count = 0;
  inA.read(mode);
  inA.read(count);
  modeE = static_cast<epi_ModuleListMode>(mode);
  free();
  for (int32 i = 0; i < count; ++i) {
    ebs_ClassId memberClass;
    // Peeking leaves the class id in the stream, because the member's own read() starts with it.
    // Only inline modules are possible here, while the text branch also accepts file references.
    memberClass.peek(inA);
    if (memberClass.idE == 0) {
      throw ert_Error("%s: member %i is no registered class", kReadSignature,
                      i);
    }
    epi_ModulePtr made;
    made.create(memberClass);
    made->read(inA);
    append(size(), made);
  }
  if (version > 200) sharedItemManagerE.read(inA);
  return inA;
}

// ---- epi_ModuleListPtr

esm_InStream& epi_ModuleListPtr::load(esm_InStream& inA) {
  readFresh(inA);
  return inA;
}

void epi_ModuleListPtr::load(const char* fileNameA) {
  esm_InFStream in(ert_String(fileNameA), esm_IO_DETECT);
  load(in);
}

// ---- Search

epi_ModulePtr epi_recSearchModulePtr(const epi_Module& moduleA,
                                     const ebs_ClassId& classIdA, int32 nA,
                                     int32& countA) {
  // Matches are counted across the whole recursion through countA. For a list of A, a nested list
  // of A and B, and another A, asking for nA = 1 passes the first A, raises countA to 1 and
  // returns the nested one.
  if (moduleA.is(classIdA)) {
    if (countA == nA) return epi_ModulePtr(const_cast<epi_Module*>(&moduleA));
    ++countA;
    return epi_ModulePtr();
  }
  if (moduleA.is(epi_MODULE_LIST_ID)) {
    if (const auto* list = dynamic_cast<const epi_ModuleList*>(&moduleA)) {
      for (int32 i = 0; i < list->size(); ++i) {
        epi_ModulePtr found =
            epi_recSearchModulePtr(list->module(i), classIdA, nA, countA);
        if (!found.isNull()) return found;
      }
    }
  } else if (moduleA.is(epi_MOTION_COR_ID)) {
    if (const auto* cor = dynamic_cast<const epi_MotionCor*>(&moduleA)) {
      const ebs_ObjectFRPtr& ref = cor->processModuleRefE.ptr();
      // Asking an empty reference for its object is avoided. A reference that has only a file name
      // is loaded by the search itself, so searching can read files and fail as loading does.
      if (ref.loaded() || !ref.file().empty()) {
        // An object that is no module, or none at all, gives null here and the search ends empty
        // for this branch.
        if (const auto* tracker = dynamic_cast<const epi_Module*>(ref.get())) {
          return epi_recSearchModulePtr(*tracker, classIdA, nA, countA);
        }
      }
    }
  }
  return epi_ModulePtr();
}

epi_ModulePtr epi_recSearchModulePtr(const epi_Module& moduleA,
                                     const ebs_ClassId& classIdA, int32 nA) {
  int32 count = 0;
  return epi_recSearchModulePtr(moduleA, classIdA, nA, count);
}
