/*
 * Finds class entries by number or by name through three levels of tables: branch, library and
 * class. A class id packs the branch from bit 22 up, the library in bits 12 to 21 and the class in
 * the low 12 bits, each being an index into its table. A name leads the same way, its first
 * character choosing the branch and the next two the library. The library tables are attached to
 * their branches on first registration, and each library then fills its own row with a class table
 * and a create function. Numeric lookups index directly, so ids from outside should pass
 * ebs_validClassId() first.
 */
#include "Kernel/common/src/Basic/Registry.h"

#include <cstring>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/TmplString.h"

namespace {

// The upper id limit in ebs_validClassId() follows from this count: 15 << 22 is 0x3c00000, one
// more than the largest id accepted. Changing the number of branches means changing that limit
// too.
const int32 kBranches = 15;
const int32 kBaseLibs = 32;
const int32 kVisionLibs = 51;

// Reserved rows carry digit tags, which no class name uses.
ebs_BranchId ebs_branchIdArrG[kBranches] = {
    ebs_BranchId(0, "Kernel", "e"),
    ebs_BranchId(1, "VisualSensing", "v"),
    ebs_BranchId(2, "Reserved2", "a"),
    ebs_BranchId(3, "Reserved3", "b"),
    ebs_BranchId(4, "Reserved4", "c"),
    ebs_BranchId(5, "Reserved5", "d"),
    ebs_BranchId(6, "Reserved6", "f"),
    ebs_BranchId(7, "Reserved7", "g"),
    ebs_BranchId(8, "Reserved8", "h"),
    ebs_BranchId(9, "Reserved9", "i"),
    ebs_BranchId(10, "Reserved10", "j"),
    ebs_BranchId(11, "Reserved11", "k"),
    ebs_BranchId(12, "Reserved12", "l"),
    ebs_BranchId(13, "Reserved13", "m"),
    ebs_BranchId(14, "Reserved14", "n"),
};

// Each number must equal its row. Tags must differ within a table because the search returns the
// first match, but another branch may use the same tag.
ebs_LibId ebs_libIdArrG[kBaseLibs] = {
    ebs_LibId(0, "Basic", "bs"),
    ebs_LibId(1, "Tensor", "ts"),
    ebs_LibId(2, "Graphics", "gr"),
    ebs_LibId(3, "Geometry", "ge"),
    ebs_LibId(4, "Image", "im"),
    ebs_LibId(5, "Reserved5", "05"),
    ebs_LibId(6, "Reserved6", "06"),
    ebs_LibId(7, "Graph", "gp"),
    ebs_LibId(8, "Reserved8", "08"),
    ebs_LibId(9, "Reserved9", "09"),
    ebs_LibId(10, "Reserved10", "10"),
    ebs_LibId(11, "API", "pi"),
    ebs_LibId(12, "Statistics", "st"),
    ebs_LibId(13, "NeuralNet", "nn"),
    ebs_LibId(14, "Reserved14", "14"),
    ebs_LibId(15, "Reserved15", "15"),
    ebs_LibId(16, "Reserved16", "16"),
    ebs_LibId(17, "Reserved17", "17"),
    ebs_LibId(18, "Reserved18", "18"),
    ebs_LibId(19, "Reserved19", "19"),
    ebs_LibId(20, "Reserved20", "20"),
    ebs_LibId(21, "VisualCue", "vc"),
    ebs_LibId(22, "GaborCue", "gc"),
    ebs_LibId(23, "Reserved23", "23"),
    ebs_LibId(24, "Reserved24", "24"),
    ebs_LibId(25, "Reserved25", "25"),
    ebs_LibId(26, "Reserved26", "26"),
    ebs_LibId(27, "Reserved27", "27"),
    ebs_LibId(28, "Reserved28", "28"),
    ebs_LibId(29, "Reserved29", "29"),
    ebs_LibId(30, "Reserved30", "30"),
    ebs_LibId(31, "RectangleFeature", "rf"),
};

// The numbers start at 1024 because bit 10 carries branch 1; their low 10 bits are the row, so
// 1055 belongs to row 31.
ebs_LibId vbs_libIdArrG[kVisionLibs] = {
    ebs_LibId(1024, "v_Basic", "bs"),
    ebs_LibId(1025, "v_FaceRec", "fr"),
    ebs_LibId(1026, "v_Reserved2", "02"),
    ebs_LibId(1027, "v_Reserved3", "03"),
    ebs_LibId(1028, "v_Reserved4", "04"),
    ebs_LibId(1029, "v_Reserved5", "05"),
    ebs_LibId(1030, "v_Reserved6", "06"),
    ebs_LibId(1031, "v_Reserved7", "07"),
    ebs_LibId(1032, "v_Reserved8", "08"),
    ebs_LibId(1033, "v_Reserved9", "09"),
    ebs_LibId(1034, "v_Reserved10", "10"),
    ebs_LibId(1035, "v_Reserved11", "11"),
    ebs_LibId(1036, "v_Reserved12", "12"),
    ebs_LibId(1037, "v_Reserved13", "13"),
    ebs_LibId(1038, "v_Reserved14", "14"),
    ebs_LibId(1039, "v_Reserved15", "15"),
    ebs_LibId(1040, "v_Reserved16", "16"),
    ebs_LibId(1041, "v_Reserved17", "17"),
    ebs_LibId(1042, "v_Reserved18", "18"),
    ebs_LibId(1043, "v_FRStatistics", "fs"),
    ebs_LibId(1044, "v_Reserved20", "20"),
    ebs_LibId(1045, "v_FRHighRes", "fh"),
    ebs_LibId(1046, "v_BitFeature", "bf"),
    ebs_LibId(1047, "v_Reserved23", "23"),
    ebs_LibId(1048, "v_Reserved24", "24"),
    ebs_LibId(1049, "v_Reserved25", "25"),
    ebs_LibId(1050, "v_Reserved26", "26"),
    ebs_LibId(1051, "v_Reserved27", "27"),
    ebs_LibId(1052, "v_PatchFeature", "pf"),
    ebs_LibId(1053, "v_Reserved29", "29"),
    ebs_LibId(1054, "v_Reserved30", "30"),
    ebs_LibId(1055, "v_Detector", "de"),
    ebs_LibId(1056, "v_Reserved32", "32"),
    ebs_LibId(1057, "v_Reserved33", "33"),
    ebs_LibId(1058, "v_Reserved34", "34"),
    ebs_LibId(1059, "v_QuantumCue", "qc"),
    ebs_LibId(1060, "v_GenderClassifier", "gc"),
    ebs_LibId(1061, "v_PolyFeature", "lf"),
    ebs_LibId(1062, "v_CueSearcher", "cs"),
    ebs_LibId(1063, "v_ChromeFeature", "cf"),
    ebs_LibId(1064, "v_FeatureVectorCreator", "fv"),
    ebs_LibId(1065, "v_Tracker", "tr"),
    ebs_LibId(1066, "v_Classifier", "cl"),
    ebs_LibId(1067, "v_PreCue", "pt"),
    ebs_LibId(1068, "v_Operator", "op"),
    ebs_LibId(1069, "v_PreImage", "pi"),
    ebs_LibId(1070, "v_Converter", "cv"),
    ebs_LibId(1071, "v_Topology", "tp"),
    ebs_LibId(1072, "v_ModelManager", "mm"),
    ebs_LibId(1073, "v_Clusterer", "cr"),
    ebs_LibId(1074, "v_ImageNeuralNet", "in"),
};

// These flags make the start-up functions harmless to repeat. Without them a second call would
// attach a table again, which ebs_BranchId::init() refuses by throwing.
bool branchRegistryDoneG = false;
bool libRegistryDoneG = false;
bool vbsLibRegistryDoneG = false;

}  // namespace

int32 ebs_numberOfBranches() { return kBranches; }
int32 ebs_numberOfLibs() { return kBaseLibs; }
int32 vbs_numberOfLibs() { return kVisionLibs; }

// Fills a library row and links its classes to it. The class table is kept by pointer and not
// copied, so it must outlive the registry's use of it.
ebs_LibId& ebs_LibId::init(int32 sizeA, const ebs_ClassId* classIdArrA,
                           ebs_CreateFPtr createFPtrA,
                           const ebs_BranchId* branchA) {
  static const char kSignature[] =
      "ebs_LibId& ebs_LibId::init( int32 sizeA, const ebs_ClassId* "
      "classIdArrA, ebs_CreateFPtr createFPtrA, const ebs_BranchId* "
      "branchIdPtrA )";
  // A set branchE marks the row as taken, which is why the rollback below clears it.
  if (branchE != nullptr) {
    throw ert_Error("%s: attempt to initialize library '%s' in branch '%s' twice",
                    kSignature, nameE, branchE->nameE);
  }
  // The table is checked before the row takes it, and a class that fails
  // to initialise undoes the whole registration: a refused library leaves
  // its row free, with no lookup reaching a half-linked table.
  for (int32 i = 0; i < sizeA; ++i) {
    // Lookups use the low 12 bits of an id as the index, so an entry at another position would be
    // returned for the wrong id.
    if (static_cast<int32>(classIdArrA[i].idE & 0xfff) != i) {
      throw ert_Error(
          "%s: \ninitializing library '%s' in branch '%s':\nmasked class id "
          "number '%i' of class '%s' and class registration position '%i' "
          "does not match",
          kSignature, nameE, branchA->nameE,
          static_cast<int32>(classIdArrA[i].idE & 0xfff), classIdArrA[i].nameE,
          i);
    }
  }
  // The row is complete before the classes are initialised, so lookups made during the loop
  // already see this table.
  sizeE = sizeA;
  classIdArrE = classIdArrA;
  createE = createFPtrA;
  branchE = branchA;
  // Counts the classes whose init() has returned. If the class at index 3 throws, entries 0 to 2
  // are unlinked again.
  int32 linked = 0;
  try {
    for (; linked < sizeA; ++linked) classIdArrA[linked].init(this);
  } catch (...) {
    for (int32 i = 0; i < linked; ++i) {
      classIdArrA[i].libE = nullptr;
      classIdArrA[i].parentE = nullptr;
    }
    sizeE = 0;
    classIdArrE = nullptr;
    createE = nullptr;
    branchE = nullptr;
    throw;
  }
  return *this;
}

// Searches linearly for the full name, prefix included, and throws when the library has no such
// class.
const ebs_ClassId& ebs_LibId::classId(const char* nameA) const {
  for (int32 i = 0; i < sizeE; ++i) {
    if (ert_equal(classIdArrE[i].nameE, nameA)) return classIdArrE[i];
  }
  throw ert_Error(
      "const ebs_ClassId& ebs_LibId::libId( const char* nameA ) const: could "
      "not find class '%s' in library '%s'",
      nameA, nameE);
}

ebs_BranchId& ebs_BranchId::init(int32 sizeA, const ebs_LibId* libIdArrA) {
  static const char kSignature[] =
      "ebs_BranchId& ebs_BranchId::init( int32 sizeA, const ebs_LibId* "
      "libIdArrA )";
  // The table pointer doubles as the mark that the branch is registered.
  if (libIdArrE != nullptr) {
    throw ert_Error("%s: attempt to register branch '%s' twice", kSignature,
                    nameE);
  }
  for (int32 i = 0; i < sizeA; ++i) {
    // The mask drops the branch bits, so 1024 is checked as position 0 in the second branch.
    if (static_cast<int32>(libIdArrA[i].numberE & 0x3ff) != i) {
      throw ert_Error(
          "%s: initializing branch '%s':\nmasked library id number '%i' of "
          "library '%s' and library registration position '%i' does not "
          "match",
          kSignature, nameE, static_cast<int32>(libIdArrA[i].numberE & 0x3ff),
          libIdArrA[i].nameE, i);
    }
  }
  sizeE = sizeA;
  libIdArrE = libIdArrA;
  return *this;
}

namespace {

// The library of a branch whose tag equals the two characters at tagA, or
// null.
const ebs_LibId* findLib(const ebs_BranchId& branchA, const char* tagA) {
  // The checks run in order, so a string of one character is never read beyond its terminator.
  // Further characters are ignored, which lets callers pass the rest of a class name.
  if (tagA == nullptr || tagA[0] == 0 || tagA[1] == 0) return nullptr;
  for (int32 i = 0; i < branchA.sizeE; ++i) {
    const char* tag = branchA.libIdArrE[i].tagE;
    if (tag[0] == tagA[0] && tag[1] == tagA[1]) return &branchA.libIdArrE[i];
  }
  return nullptr;
}

// Compares just the first character: ebs_IntArr leads to the branch tagged e. A null or empty name
// gives null, which the callers turn into an error or false.
const ebs_BranchId* findBranch(const char* nameA) {
  if (nameA == nullptr || nameA[0] == 0) return nullptr;
  for (int32 i = 0; i < kBranches; ++i) {
    if (ebs_branchIdArrG[i].tagE[0] == nameA[0]) return &ebs_branchIdArrG[i];
  }
  return nullptr;
}

}  // namespace

const ebs_LibId& ebs_BranchId::libId(const char* tagA) const {
  const ebs_LibId* lib = findLib(*this, tagA);
  if (lib == nullptr) {
    throw ert_Error(
        "const ebs_LibId& ebs_BranchId::libId( const char* tagA ) const: "
        "could not find libary with tag '%s' in branch '%s'",
        tagA, nameE);
  }
  return *lib;
}

// Copies the second and third characters into a terminated tag, so ebs_IntArr is looked up in
// library bs and an error message shows just the tag. A name that is too short leaves the tag
// incomplete, and libId() throws. The name must not be null.
const ebs_ClassId& ebs_BranchId::classId(const char* nameA) const {
  char tag[3] = {0, 0, 0};
  if (nameA[0] != 0 && nameA[1] != 0) {
    tag[0] = nameA[1];
    tag[1] = nameA[2];
  }
  return libId(tag).classId(nameA);
}

void ebs_branchRegistryInit() {
  if (branchRegistryDoneG) return;
  branchRegistryDoneG = true;
  for (int32 i = 0; i < kBranches; ++i) {
    // The branch number is used directly as an index into this table.
    if (static_cast<int32>(ebs_branchIdArrG[i].numberE) != i) {
      throw ert_Error(
          "ebs_branchRegistryInit(): branch id number '%i' and branch "
          "registration position '%i' does not match",
          static_cast<int32>(ebs_branchIdArrG[i].numberE), i);
    }
  }
}

void ebs_registerBranch(ebs_BranchType branchA, const ebs_LibId* libIdArrA,
                        int32 sizeA) {
  // Checks the order of the branch table before a row of it is used; later calls return at once.
  ebs_branchRegistryInit();
  if (branchA >= static_cast<uint32>(kBranches)) {
    throw ert_Error(
        "void ebs_registerBranch( ebs_BranchType branchTypeA, const ebs_LibId* "
        "libIdArrA, uint32 sizeA ): branch type number '%i' is out of range "
        "[0, %i]",
        static_cast<int32>(branchA), kBranches - 1);
  }
  ebs_branchIdArrG[branchA].init(sizeA, libIdArrA);
}

void ebs_libRegistryInit() {
  if (libRegistryDoneG) return;
  libRegistryDoneG = true;
  ebs_registerBranch(0, ebs_libIdArrG, kBaseLibs);
}

void vbs_libRegistryInit() {
  if (vbsLibRegistryDoneG) return;
  vbsLibRegistryDoneG = true;
  ebs_registerBranch(1, vbs_libIdArrG, kVisionLibs);
}

void ebs_registerLib(ebs_LibType typeA, const ebs_ClassId* classIdArrA,
                     int32 sizeA, ebs_CreateFPtr createFPtrA) {
  // Attaches the library table to its branch if that has not happened yet, so libraries may
  // register without a separate start-up call.
  ebs_libRegistryInit();
  // Keeps the row within the branch; for numbers below 1024 it changes nothing.
  uint32 row = typeA & 0x3ff;
  if (row >= static_cast<uint32>(kBaseLibs)) {
    throw ert_Error(
        "void ebs_registerLib( ebs_LibType libTypeA, ebs_ClassId* classIdArrA, "
        "int32 sizeA, ebs_CreateFPtr createFPtrA ): lib index number '%i' is "
        "out of range [0, %i]",
        static_cast<int32>(row), kBaseLibs - 1);
  }
  ebs_libIdArrG[row].init(sizeA, classIdArrA, createFPtrA, &ebs_branchIdArrG[0]);
}

void vbs_registerLib(vbs_LibType typeA, const ebs_ClassId* classIdArrA,
                     int32 sizeA, ebs_CreateFPtr createFPtrA) {
  vbs_libRegistryInit();
  // Library numbers of this branch start at 1024, so the mask is needed to get the row: 1055 gives
  // 31.
  uint32 row = typeA & 0x3ff;
  if (row >= static_cast<uint32>(kVisionLibs)) {
    throw ert_Error(
        "void vbs_registerLib( ebs_LibType libTypeA, ebs_ClassId* classIdArrA, "
        "int32 sizeA, ebs_CreateFPtr createFPtrA ): lib index number '%u' is "
        "out of range [0, %u]",
        row, static_cast<uint32>(kVisionLibs - 1));
  }
  vbs_libIdArrG[row].init(sizeA, classIdArrA, createFPtrA, &ebs_branchIdArrG[1]);
}

const ebs_BranchId& ebs_branchId(uint32 branchA) {
  return ebs_branchIdArrG[branchA];
}

// The branch must be registered and libA below its size, because libIdArrE is indexed without a
// check.
const ebs_LibId& ebs_libId(uint32 branchA, uint32 libA) {
  return ebs_branchIdArrG[branchA].libIdArrE[libA];
}

// Needs a registered library as well: a row whose registration was undone has a null class table.
const ebs_ClassId& ebs_classId(uint32 branchA, uint32 libA, uint32 classA) {
  return ebs_libId(branchA, libA).classIdArrE[classA];
}

// The id 110593 splits into branch 0, library 27 and class 1. No part is checked here.
const ebs_ClassId& ebs_classId(uint32 idA) {
  return ebs_classId(idA >> 22, (idA >> 12) & 0x3ff, idA & 0xfff);
}

const char* ebs_name(ebs_BranchType branchA) {
  return ebs_branchIdArrG[branchA].nameE;
}

// A null name ends in the error, where it is printed as an empty string, and does not reach the
// branch lookup.
const ebs_ClassId& ebs_classId(const char* nameA) {
  const ebs_BranchId* branch = findBranch(nameA);
  if (branch == nullptr) {
    throw ert_Error(
        "const ebs_ClassId& ebs_classId( const char* classNameA ): could not "
        "find branch of class name %s",
        nameA == nullptr ? "" : nameA);
  }
  return branch->classId(nameA);
}

// Takes the full branch name, such as Kernel for 0, and not the one-letter tag used in class
// names.
ebs_BranchType ebs_branchType(const char* branchNameA) {
  for (int32 i = 0; i < kBranches; ++i) {
    if (ert_equal(ebs_branchIdArrG[i].nameE, branchNameA)) return i;
  }
  throw ert_Error(
      "ebs_BranchType ebs_branchType( const char* branchNameA ): branch "
      "specifier '%s' is not registered",
      branchNameA == nullptr ? "" : branchNameA);
}

bool ebs_validClassId(uint32 idA) {
  // This is the last id of branch 14, so the index on the next line stays inside the table. Each
  // later test likewise guards the access that follows it.
  if (idA > 0x3bfffff) return false;
  const ebs_BranchId& branch = ebs_branchIdArrG[idA >> 22];
  uint32 lib = (idA >> 12) & 0x3ff;
  if (lib >= static_cast<uint32>(branch.sizeE)) return false;
  return (idA & 0xfff) < static_cast<uint32>(branch.libIdArrE[lib].sizeE);
}

// Stricter than ebs_validClassId(): entry 0 of a library has a valid position but stands for no
// class, so it does not count as existing.
bool ebs_existing(uint32 idA) {
  if (!ebs_validClassId(idA)) return false;
  const ebs_ClassId& entry = ebs_classId(idA);
  return (entry.idE & 0xfff) != 0;
}

// Answers by return value where ebs_classId() would throw for an unknown name. idA may be null and
// is written just on success, so the caller's value survives a failed search.
bool ebs_existing(const char* nameA, uint32* idA) {
  const ebs_BranchId* branch = findBranch(nameA);
  if (branch == nullptr || nameA[1] == 0) return false;
  const ebs_LibId* lib = findLib(*branch, nameA + 1);
  if (lib == nullptr) return false;
  for (int32 i = 0; i < lib->sizeE; ++i) {
    const ebs_ClassId& entry = lib->classIdArrE[i];
    if (ert_equal(entry.nameE, nameA)) {
      // Names are unlike positions here: the placeholder entry can be found by its name, but it is
      // still reported as not existing.
      if ((entry.idE & 0xfff) == 0) return false;
      if (idA != nullptr) *idA = entry.idE;
      return true;
    }
  }
  return false;
}

// Counts table rows, reserved ones included: with just the two branches of this registry attached
// the sum is 32 + 51 = 83.
int32 ebs_totalNumberOfLibraries() {
  int32 total = 0;
  for (int32 i = 0; i < kBranches; ++i) total += ebs_branchIdArrG[i].sizeE;
  return total;
}

// Adds up table sizes, so the entry 0 of each registered library is part of the total. Libraries
// with size 0 add nothing.
int32 ebs_totalNumberOfClasses() {
  int32 total = 0;
  for (int32 i = 0; i < kBranches; ++i) {
    const ebs_BranchId& branch = ebs_branchIdArrG[i];
    for (int32 j = 0; j < branch.sizeE; ++j) total += branch.libIdArrE[j].sizeE;
  }
  return total;
}
