/*
 * Runs classifiers and a scalar map as steps of a module chain, each taking its input from the
 * carrier dcrE and leaving its answer there. A run checks the attached objects, fetches the input
 * and computes the answer before it makes its own first write to the carrier. Modules feed one
 * another through the carrier: a tagged binary answer or score lands in epi_ATTRIBUTES, where a
 * later scorer can select it. Command answers travel as untyped pointers that the caller must cast
 * back. Stored fields are read into a copy of the module, which is assigned back once the whole
 * read has succeeded.
 */
#include "Kernel/common/src/Classifier/Modules.h"

#include <limits>

#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Classifier/Classifiers.h"
#include "Kernel/common/src/Classifier/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/processing_modules/Types.h"

namespace {

// These signatures head the error texts. They are plain text and do not follow a rename, and tests
// compare them literally.
const char kBinModuleInProcess[] = "void vcl_BinClassifierModule::inProcess() const";
const char kBinModuleExecute[] =
    "const void* vcl_BinClassifierModule::execute( const ebs_String& commandA, const void* "
    "argPtrA )";
const char kMultiModuleInProcess[] = "void vcl_MultiClassifierModule::inProcess() const";
const char kMultiModuleExecute[] =
    "const void* vcl_MultiClassifierModule::execute( const ebs_String& commandA, const void* "
    "argPtrA )";
const char kMultiModuleClassType[] =
    "int32 vcl_MultiClassifierModule::classType( int32 classIdxA ) const";
const char kScorerInProcess[] = "void vcl_ScorerModule::inProcess() const";

// Callers pass these texts as they stand and they are compared whole, so changing one changes the
// module's interface.
const char kGetClassTag[] = "get class tag";
const char kGetNumberOfClasses[] = "get number of classes";
const char kGetClassType[] = "get class type";

// The carrier's attribute set, made anew when the entry is no such set.
ebs_ObjectSSet& vclAttributesOf(epi_CommonDCR& dcrA) {
  // The cast relies on set() handing back an entry of the class passed to it. A set that is
  // already there stays, so tags of earlier modules remain beside the new one.
  return static_cast<ebs_ObjectSSet&>(dcrA.set(epi_ATTRIBUTES, ebs_classOf<ebs_OBJECT_SSET_ID>()));
}

// Gives the attached object as a binary classifier or throws under the caller's signature. The
// reference must not be empty, as the object is used at once; both callers test that first. The
// result points into the object refA holds.
const vcl_BinClassifier* vclBinClassifierOf(const ebs_ObjectRef& refA, const char* signatureA) {
  const ebs_Object* object = refA.get();
  // Both the class id and the C++ type have to fit; failing either one ends in the same error
  // below.
  const auto* classifier =
      object->is(vcl_BIN_CLASSIFIER_ID) ? dynamic_cast<const vcl_BinClassifier*>(object) : nullptr;
  if (classifier == nullptr) {
    throw ert_Error("%s:\nincorrect classifier attached (%s); must be vcl_BinClassifier",
                    signatureA, object->pid().nameE);
  }
  return classifier;
}

// Multi-class counterpart of vclBinClassifierOf: a binary classifier is refused here just as a
// multi-class one is refused there.
const vcl_MultiClassifier* vclMultiClassifierOf(const ebs_ObjectRef& refA,
                                                const char* signatureA) {
  const ebs_Object* object = refA.get();
  const auto* classifier = object->is(vcl_MULTI_CLASSIFIER_ID)
                               ? dynamic_cast<const vcl_MultiClassifier*>(object)
                               : nullptr;
  if (classifier == nullptr) {
    throw ert_Error("%s:\nincorrect classifier attached (%s); must be vcl_MultiClassifier",
                    signatureA, object->pid().nameE);
  }
  return classifier;
}

}  // namespace

// ---- vcl_BinClassifierModule

vcl_BinClassifierModule& vcl_BinClassifierModule::operator=(
    const vcl_BinClassifierModule& moduleA) {
  if (this == &moduleA) return *this;
  // The copy constructor and readData() both go through this operator, so a field added to the
  // class is lost in copies and after reading unless it is assigned here too.
  epi_Module::operator=(moduleA);
  classifierE = moduleA.classifierE;
  passColorImageE = moduleA.passColorImageE;
  return *this;
}

void vcl_BinClassifierModule::inProcess() const {
  // An empty reference gets its own message here, and the helper on the next line needs one that
  // is filled.
  if (classifierE.empty()) throw ert_Error("%s:\nclassifier is missing", kBinModuleInProcess);
  const vcl_BinClassifier* classifier = vclBinClassifierOf(classifierE, kBinModuleInProcess);
  ebs_ObjectPtr image;
  ebs_ObjectPtr graph;
  // Throws when the carrier lacks the image, which is still ahead of any change to the confidence.
  vcl_getImageGraph(dcrE, image, graph, passColorImageE);
  // The casts are to references, so an image or graph of another type throws std::bad_cast rather
  // than yielding a null pointer.
  const float v = classifier->process(dynamic_cast<const eim_Image&>(*image),
                                      dynamic_cast<const egp_SpatialGraph&>(*graph));
  // Replaces the confidence of the module before: after 0.8 and then 0.3 the carrier holds 0.3,
  // while both values can live on under their tags.
  dcrE.confidence(v);
  const char* tag = classifier->classTag();
  // A null tag counts as an empty one. In both cases the attribute set is not even created.
  if (tag != nullptr && tag[0] != 0) vclAttributesOf(dcrE).setFloat(tag, v);
}

// Must be kept in step with execute(): a command added there needs its name here as well.
bool vcl_BinClassifierModule::executes(const ebs_String& commandA) const {
  return commandA == kGetClassTag;
}

const void* vcl_BinClassifierModule::execute(const ebs_String& commandA, const void* argPtrA) {
  if (commandA == kGetClassTag) {
    const auto* index = static_cast<const int32*>(argPtrA);
    // Null and 0 both mean the one tag there is. The index is tested before the classifier, so 1
    // throws even on a module with nothing attached.
    if (index != nullptr && *index != 0) throw ert_Error("%s:\nindex out of range", kBinModuleExecute);
    // Without a classifier the answer is an empty string, not null, so it can still be read as
    // text.
    if (classifierE.empty()) return "";
    return vclBinClassifierOf(classifierE, kBinModuleExecute)->classTag();
  }
  // A command that the base class does not know either ends there in an error.
  return epi_Module::execute(commandA, argPtrA);
}

void vcl_BinClassifierModule::collectivate() {
  // Having no classifier is a valid state here, unlike in inProcess(), so the call then does
  // nothing.
  if (!classifierE.empty()) classifierE.get()->collectivate();
}

void vcl_BinClassifierModule::freeTempData() {
  if (!classifierE.empty()) classifierE.get()->freeTempData();
}

esm_OutStream& vcl_BinClassifierModule::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  // The same number is asked for in readData(); text shows it as 1.00. The fields after it have to
  // keep the order in which readData() takes them.
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "classifier =       ", classifierE);
  return esm_writeAligned(outA, "pass color image = ", passColorImageE);
}

esm_InStream& vcl_BinClassifierModule::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  ebs_version(inA, pid(), 100, true);
  // Copied after the header was read into this module, so the copy already carries it. If a later
  // read throws, the classifier and the flag of this module are still the old ones.
  vcl_BinClassifierModule read(*this);
  esm_readField(inA, "classifier", read.classifierE);
  // Binary data has no labels, so the flag is read there in any case. In text a missing label
  // leaves the flag as this module had it, which is false for a new module.
  if (!inA.text() || inA.take("pass color image =")) esm_readValue(inA, read.passColorImageE);
  *this = read;
  return inA;
}

// ---- vcl_MultiClassifierModule

vcl_MultiClassifierModule& vcl_MultiClassifierModule::operator=(
    const vcl_MultiClassifierModule& moduleA) {
  if (this == &moduleA) return *this;
  // answerE is not assigned below: it only backs the pointer returned by the last command, so each
  // module keeps its own.
  epi_Module::operator=(moduleA);
  classifierE = moduleA.classifierE;
  classTypeAssocE = moduleA.classTypeAssocE;
  passColorImageE = moduleA.passColorImageE;
  classValueDcrIdE = moduleA.classValueDcrIdE;
  return *this;
}

int32 vcl_MultiClassifierModule::classType(int32 classIdxA) const {
  // No range check on this path, and the classifier is not consulted: index 5 gives 5 + 32768 =
  // 32773 even with three classes.
  if (classTypeAssocE.empty()) return classIdxA + 0x8000;
  const vcl_MultiClassifier* classifier = vclMultiClassifierOf(classifierE, kMultiModuleClassType);
  const int32 classes = classifier->classes();
  // The index is about to be used to fetch a tag, so it has to name a class. With three classes 0
  // to 2 pass, while -1 and 3 throw.
  if (classIdxA < 0 || classIdxA >= classes) {
    throw ert_Error("%s:\nindex (%i) out of range [0,%i]", kMultiModuleClassType, classIdxA,
                    classes - 1);
  }
  const auto& assoc = dynamic_cast<const ebs_IntAssoc&>(*classTypeAssocE.get());
  int32 type = 0;
  // contains() hands out the number through type when it finds the tag. With "c" mapped to 7 and
  // no entry for "b", class 2 gives 7 and class 1 gives 1 + 32768 = 32769.
  return assoc.contains(ebs_String(classifier->classTag(classIdxA)), type) ? type
                                                                           : classIdxA + 0x8000;
}

void vcl_MultiClassifierModule::inProcess() const {
  if (classifierE.empty()) throw ert_Error("%s:\ndetector is missing", kMultiModuleInProcess);
  const vcl_MultiClassifier* classifier = vclMultiClassifierOf(classifierE, kMultiModuleInProcess);
  ebs_ObjectPtr image;
  ebs_ObjectPtr graph;
  vcl_getImageGraph(dcrE, image, graph, passColorImageE);
  ebs_FloatArr values;
  // Here -1 means that the classifier named no winner, as the lowest float below means that it
  // gave no score.
  int32 best = -1;
  // The negated maximum is needed because min() of a float type is its smallest positive normal
  // value, not its lowest.
  const float lowest = -std::numeric_limits<float>::max();
  float score = lowest;
  const float conf = classifier->process(dynamic_cast<const eim_Image&>(*image),
                                         dynamic_cast<const egp_SpatialGraph&>(*graph), values,
                                         &best, &score);
  // The writes below are conditional, so without these removals a run with no winner would leave
  // an earlier module's class beside the new confidence.
  dcrE.remove(epi_CLASS_VALUE);
  dcrE.remove(epi_CLASS_TYPE);
  if (!(score == lowest)) {
    dcrE.set(epi_CLASS_VALUE, ebs_FloatObj(score));
    // Zero counts as an id too; a negative value switches the second copy off.
    if (classValueDcrIdE >= 0) dcrE.set(static_cast<uint32>(classValueDcrIdE), ebs_FloatObj(score));
  }
  if (best != -1) dcrE.set(epi_CLASS_TYPE, ebs_IntObj(classType(best)));
  auto& info =
      static_cast<ebs_ObjectSet&>(dcrE.set(epi_CLASS_INFO, ebs_classOf<ebs_OBJECT_SET_ID>()));
  // Keys are types, not indices, so two classes that the association maps to one number share a
  // key. Entries under other keys stay.
  for (int32 i = 0; i < values.size(); ++i) info.set(classType(i), ebs_FloatObj(values[i]));
  // This is the value process() returned, which is separate from the winning score and may differ
  // from it.
  dcrE.confidence(conf);
}

bool vcl_MultiClassifierModule::executes(const ebs_String& commandA) const {
  return commandA == kGetNumberOfClasses || commandA == kGetClassTag || commandA == kGetClassType;
}

const void* vcl_MultiClassifierModule::execute(const ebs_String& commandA, const void* argPtrA) {
  const bool number = commandA == kGetNumberOfClasses;
  const bool tag = commandA == kGetClassTag;
  const bool type = commandA == kGetClassType;
  if (!number && !tag && !type) return epi_Module::execute(commandA, argPtrA);
  // Decided before the argument is looked at, so an empty module accepts a null index for any of
  // the three commands.
  if (classifierE.empty()) return tag ? "" : nullptr;
  const vcl_MultiClassifier* classifier = vclMultiClassifierOf(classifierE, kMultiModuleExecute);
  if (number) {
    // The caller gets an address, so the number has to outlive this call. The next count or type
    // command on this module overwrites it, so it must be read before then.
    answerE = classifier->classes();
    return &answerE;
  }
  // A class index is required; a tag's must name a class.
  const int32 last = classifier->classes() - 1;
  if (argPtrA == nullptr) {
    throw ert_Error("%s:\nindex (none) out of range [0,%i]", kMultiModuleExecute, last);
  }
  const int32 index = *static_cast<const int32*>(argPtrA);
  if (tag) {
    // Tested here because the tag is fetched directly. A type index goes through classType(),
    // which does its own check when there is an association.
    if (index < 0 || index > last) {
      throw ert_Error("%s:\nindex (%i) out of range [0,%i]", kMultiModuleExecute, index, last);
    }
    return classifier->classTag(index);
  }
  answerE = classType(index);
  return &answerE;
}

void vcl_MultiClassifierModule::collectivate() {
  // Only the classifier is told; the class type association takes no part.
  if (!classifierE.empty()) classifierE.get()->collectivate();
}

void vcl_MultiClassifierModule::freeTempData() {
  if (!classifierE.empty()) classifierE.get()->freeTempData();
}

esm_OutStream& vcl_MultiClassifierModule::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "classifier =       ", classifierE);
  esm_writeAligned(outA, "class type assoc = ", classTypeAssocE);
  esm_writeAligned(outA, "pass color image = ", passColorImageE);
  // Written as a number even when it was read as a name: 0xB00A comes out as 45066.
  return esm_writeAligned(outA, "class value dcr id = ", classValueDcrIdE);
}

esm_InStream& vcl_MultiClassifierModule::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  ebs_version(inA, pid(), 100, true);
  vcl_MultiClassifierModule read(*this);
  esm_readField(inA, "classifier", read.classifierE);
  esm_readField(inA, "class type assoc", read.classTypeAssocE);
  esm_readField(inA, "pass color image", read.passColorImageE);
  // Binary data holds the id in any case. Text may end before it, and then the module's present
  // value stays, -1 for a new one.
  if (!inA.text()) {
    esm_readValue(inA, read.classValueDcrIdE);
  } else if (inA.take("class value dcr id =")) {
    // A quote announces a carrier id name, which epi_dcrId() turns into its number: "epi_USER1"
    // becomes 0xB009, or 45065.
    if (inA.match("\"")) {
      ebs_String name;
      esm_readValue(inA, name);
      read.classValueDcrIdE = static_cast<int32>(epi_dcrId(name.cStr()));
    } else {
      esm_readValue(inA, read.classValueDcrIdE);
    }
  }
  *this = read;
  return inA;
}

// ---- vcl_ScorerModule

vcl_ScorerModule& vcl_ScorerModule::operator=(const vcl_ScorerModule& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(moduleA);
  attrSelectionE = moduleA.attrSelectionE;
  scalarMapE = moduleA.scalarMapE;
  scoreTagE = moduleA.scoreTagE;
  return *this;
}

void vcl_ScorerModule::inProcess() const {
  // An empty reference, a wrong class id and a failed cast all end as a null collection, hence one
  // message for missing and invalid. The map is treated alike, but only after the selection has
  // passed.
  const ebs_Object* selection = attrSelectionE.empty() ? nullptr : attrSelectionE.get();
  const auto* collection = selection != nullptr && selection->is(ebs_OBJECT_COLLECTION_ID)
                               ? dynamic_cast<const ebs_ObjectCollection*>(selection)
                               : nullptr;
  if (collection == nullptr) {
    throw ert_Error("%s:\nmissing or invalid attrSelectionE", kScorerInProcess);
  }
  const ebs_Object* mapObject = scalarMapE.empty() ? nullptr : scalarMapE.get();
  const auto* map = mapObject != nullptr && mapObject->is(ets_SCALAR_MAP_ID)
                        ? dynamic_cast<const ets_ScalarMap*>(mapObject)
                        : nullptr;
  if (map == nullptr) throw ert_Error("%s:\nmissing or invalid scalarMapE", kScorerInProcess);
  ebs_ObjectSSet attributes;
  // Gathered into a local set, so built-in attributes such as "eye-dist" can be selected without
  // being added to the carrier.
  vcl_getAllAttributes(dcrE, attributes, vde_EULER_CONVENTION_0);
  // Looks at the whole gathered set, so an old tag is refused even when the selection does not use
  // it.
  for (const char* old : {"<joy>", "<surprise>", "<sorrow>"}) {
    if (attributes.contains(old)) {
      throw ert_Error(
          "%s:\nDetected an old tag from module BCLjoy_100.emd, BCLanger_100.emd, "
          "BCLsurprise_100.emd or BCLsorrow_100.emd. These files have been updated to pass "
          "information correctly to CLquality_100 and its successors. Please obtain the most "
          "recent copy. For further help please contact the support team of the face SDK. "
          "Thanks!\n",
          kScorerInProcess);
    }
  }
  // Throws when a selected attribute is missing, while the carrier still has its earlier
  // confidence.
  const ets_FloatVec v = vcl_attrVec(attributes, *collection);
  const float score = map->map(v);
  // The map's result is taken as it is and need not lie in 0 to 1: with 2 * x + 1 an attribute of
  // 0.8 gives 2.6.
  dcrE.confidence(score);
  // Goes into the carrier's own set and not the local one, so that a later scorer can select this
  // score.
  if (!scoreTagE.empty()) vclAttributesOf(dcrE).setFloat(scoreTagE, score);
}

esm_OutStream& vcl_ScorerModule::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), 100, true);
  // Pairs with the end call below; fields of the block have to be written between the two.
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "attr selection = ", attrSelectionE);
  esm_writeAligned(outA, "scalar map =     ", scalarMapE);
  esm_writeAligned(outA, "score tag = ", scoreTagE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vcl_ScorerModule::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  ebs_version(inA, pid(), 100, true);
  vcl_ScorerModule read(*this);
  // The keys refer to the members of the copy. They stand in the order writeData() uses, which
  // unlabelled binary data depends on.
  esm_readKeyedBlock(inA, {esm_key("attr selection", read.attrSelectionE),
                           esm_key("scalar map", read.scalarMapE),
                           esm_key("score tag", read.scoreTagE)});
  *this = read;
  return inA;
}
