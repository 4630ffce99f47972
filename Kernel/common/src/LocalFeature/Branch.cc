/*
 * Sends a patch down a binary tree of features, adding each eval feature's activity to one running
 * opinion and choosing a side by comparing the sum with thrE. A branch calls its children through
 * the virtual evaluate, so evaluation takes any vlf_Feature as a child, while paths and drawings
 * go through childBranch and insist on branches. vlf_Tree wraps a root branch, supplies a fresh
 * opinion where the caller gives none, and turns its own specs along with the features. Both
 * classes read into a local object that is assigned only after the whole read has succeeded.
 */
#include "Kernel/common/src/LocalFeature/Branch.h"

#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kLeafSignature[] =
    "const ebs_ObjectRef& vlf_Branch::leaf( const int32* pathA, int32 sizeA ) "
    "const";
const char kAtomsSignature[] =
    "int32 vlf_Branch::atoms( const int32* pathA, int32 sizeA ) const";

// A child as a branch: null when empty, else checked.
const vlf_Branch* childBranch(const ebs_ObjectRef& refA,
                              const char* signatureA) {
  if (refA.empty()) return nullptr;
  // The class id is tested before the cast; failing either gives null, which the check below turns
  // into an error naming the child's class. The caller therefore sees null only for an empty
  // reference.
  const vlf_Branch* branch =
      refA.get()->is(vlf_BRANCH_ID) ? dynamic_cast<const vlf_Branch*>(refA.get())
                                    : nullptr;
  if (branch == nullptr) {
    throw ert_Error("%s:\nchild is a '%s', not a vlf_Branch", signatureA,
                    refA.get()->pid().nameE);
  }
  return branch;
}

// A held feature: null when empty, else checked.
vlf_Feature* heldFeature(const ebs_ObjectRef& refA, const char* whatA) {
  // Unlike childBranch this accepts any vlf_Feature, so a plain cascade may sit directly in posE
  // or negE for evaluating, rolling and mirroring.
  if (refA.empty()) return nullptr;
  vlf_Feature* feature = refA.get()->is(vlf_FEATURE_ID)
                             ? dynamic_cast<vlf_Feature*>(refA.get())
                             : nullptr;
  if (feature == nullptr) {
    throw ert_Error("vlf_Branch: %s holds a '%s', not a vlf_Feature", whatA,
                    refA.get()->pid().nameE);
  }
  return feature;
}

// The branch reached from branchA along the first countA elements.
const vlf_Branch& walk(const vlf_Branch& branchA, const int32* pathA,
                       int32 countA, const char* signatureA) {
  const vlf_Branch* at = &branchA;
  for (int32 i = 0; i < countA; ++i) {
    // A null here means an empty reference in the middle of the path; a child of the wrong class
    // has already thrown. With countA = 0 the start branch itself is returned.
    at = childBranch(pathA[i] == 0 ? at->posE : at->negE, signatureA);
    if (at == nullptr) {
      throw ert_Error("%s:\npath to requested leaf does not exist", signatureA);
    }
  }
  return *at;
}

}  // namespace

const vlf_Feature* vlf_Branch::evalFeature() const {
  return heldFeature(evalE, "eval");
}

const vlf_Specs& vlf_Branch::specs() const {
  const vlf_Feature* eval = evalFeature();
  if (eval == nullptr) {
    throw ert_Error(
        "const vlf_Specs& vlf_Branch::specs() const:\nthe branch has no eval "
        "feature");
  }
  return eval->specs();
}

int32 vlf_Branch::patchWidth() const {
  const vlf_Feature* eval = evalFeature();
  if (eval == nullptr) {
    throw ert_Error(
        "int32 vlf_Branch::patchWidth() const:\nthe branch has no eval "
        "feature");
  }
  return eval->patchWidth();
}

int32 vlf_Branch::patchHeight() const {
  const vlf_Feature* eval = evalFeature();
  if (eval == nullptr) {
    throw ert_Error(
        "int32 vlf_Branch::patchHeight() const:\nthe branch has no eval "
        "feature");
  }
  return eval->patchHeight();
}

// Starts from a fresh opinion, so the result is the sum over the branches walked, not only this
// branch's own share.
float vlf_Branch::activity(const vlf_Patch& patchA) const {
  vlf_Opinion opinion;
  evaluate(patchA, opinion);
  return opinion.activityE;
}

int32 vlf_Branch::evaluate(const vlf_Patch& patchA,
                           vlf_Opinion& opinionA) const {
  const vlf_Feature* eval = evalFeature();
  // Without an eval feature there is nothing to compare with thrE: the opinion stays as it came in
  // and its status is handed back.
  if (eval == nullptr) return opinionA.statusE;
  // The sum continues from what the parent left: 0.5 coming in and 0.25 from this eval feature
  // make 0.75, and that sum is compared with thrE.
  const float a = opinionA.activityE + eval->activity(patchA);
  opinionA.activityE = a;
  // The opinion is filled in before going down, so it already holds the final answer if the chosen
  // child is missing. A sum equal to thrE counts as pos.
  opinionA.statusE = thrE > a ? -1 : 0;
  opinionA.confidenceE = a;
  if (thrE > a) {
    const vlf_Feature* neg = heldFeature(negE, "neg");
    return neg != nullptr ? neg->evaluate(patchA, opinionA) : -1;
  }
  const vlf_Feature* pos = heldFeature(posE, "pos");
  return pos != nullptr ? pos->evaluate(patchA, opinionA) : 0;
}

// Features are turned in place through their references, and a child that is a branch turns its
// own subtree in the same way. Empty references are skipped.
void vlf_Branch::roll(float angleA) {
  for (const ebs_ObjectRef* ref : {&evalE, &posE, &negE}) {
    vlf_Feature* feature = heldFeature(*ref, ref == &evalE ? "eval" : "a child");
    if (feature != nullptr) feature->roll(angleA);
  }
}

void vlf_Branch::mirror(float angleA) {
  for (const ebs_ObjectRef* ref : {&evalE, &posE, &negE}) {
    vlf_Feature* feature = heldFeature(*ref, ref == &evalE ? "eval" : "a child");
    if (feature != nullptr) feature->mirror(angleA);
  }
}

const ebs_ObjectRef& vlf_Branch::leaf(const int32* pathA, int32 sizeA) const {
  // The last element picks the side to return, so an empty path names no reference.
  if (sizeA < 1) throw ert_Error("%s:\n path mismatch", kLeafSignature);
  // Only the elements before the last are walked. For {1, 0} the walk goes to the neg branch and
  // the result is that branch's posE, which may be empty without an error.
  const vlf_Branch& last = walk(*this, pathA, sizeA - 1, kLeafSignature);
  return pathA[sizeA - 1] == 0 ? last.posE : last.negE;
}

ebs_ObjectRef& vlf_Branch::leaf(const int32* pathA, int32 sizeA) {
  static const char kSignature[] =
      "ebs_ObjectRef& vlf_Branch::leaf( const int32* pathA, int32 sizeA )";
  if (sizeA < 1) throw ert_Error("%s:\n path mismatch", kSignature);
  const vlf_Branch& last = walk(*this, pathA, sizeA - 1, kSignature);
  // walk() hands out const branches, though it started from this modifiable object. Casting back
  // lets a caller attach a subtree by assigning to the returned reference.
  vlf_Branch& modifiable = const_cast<vlf_Branch&>(last);
  return pathA[sizeA - 1] == 0 ? modifiable.posE : modifiable.negE;
}

// Adds this branch's atoms and recurses with the first path element removed. The path {0, 1} thus
// counts this branch, its pos child and that child's neg child; a branch without an eval feature
// adds 0.
int32 vlf_Branch::atoms(const int32* pathA, int32 sizeA) const {
  const vlf_Feature* eval = evalFeature();
  const int32 n = eval != nullptr ? eval->atoms() : 0;
  if (sizeA <= 0) return n;
  const vlf_Branch* child =
      childBranch(pathA[0] == 0 ? posE : negE, kAtomsSignature);
  if (child == nullptr) {
    throw ert_Error("%s:\npath to requested leaf does not exist",
                    kAtomsSignature);
  }
  return n + child->atoms(pathA + 1, sizeA - 1);
}

ebs_String vlf_Branch::structure() const {
  static const char kSignature[] = "ebs_String vlf_Branch::structure() const";
  std::string text;
  if (evalE.empty()) {
    text = "X";
  } else {
    // The letter follows the exact class id, so any other feature class is drawn as O.
    switch (evalE.get()->pid().idE) {
      case vlf_COMPACT_RECT_FEATURE_ID: text = "R"; break;
      case vlf_COMPACT_QUAD_FEATURE_ID: text = "Q"; break;
      case vlf_COMPACT_WAVE_FEATURE_ID: text = "W"; break;
      default: text = "O"; break;
    }
  }
  const vlf_Branch* pos = childBranch(posE, kSignature);
  const vlf_Branch* neg = childBranch(negE, kSignature);
  const std::string p = pos != nullptr ? pos->structure().cStr() : "";
  const std::string n = neg != nullptr ? neg->structure().cStr() : "";
  // The pos drawing is appended before the neg one is handled, because its line breaks must be
  // indented too.
  if (!p.empty()) text += "-" + p;
  if (!n.empty()) {
    std::string indented;
    // Each further line of the part drawn so far gets "| " in front, which keeps the bar to the
    // neg child unbroken. "Q-R\n|\nW" with the neg drawing "O" becomes "Q-R\n| |\n| W\n|\nO".
    for (char c : text) {
      indented += c;
      if (c == '\n') indented += "| ";
    }
    text = indented + "\n|\n" + n;
  }
  return ebs_String(text.c_str());
}

esm_OutStream& vlf_Branch::writeData(esm_OutStream& outA) const {
  // readData takes the fields in this same order, so the two must change together.
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "eval = ", evalE);
  esm_writeAligned(outA, "thr =  ", thrE);
  esm_writeAligned(outA, "pos =  ", posE);
  esm_writeAligned(outA, "neg =  ", negE);
  return outA;
}

esm_InStream& vlf_Branch::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vlf_Branch read;
  esm_readField(inA, "eval", read.evalE);
  esm_readField(inA, "thr", read.thrE);
  esm_readField(inA, "pos", read.posE);
  esm_readField(inA, "neg", read.negE);
  // Mend: what the branch leads to works on its eval feature's patches.
  static const char kSignature[] = "esm_InStream& vlf_Branch::read( esm_InStream& inA )";
  // The class is tested here without throwing, unlike in evalFeature(). A reference to some other
  // object only skips the patch comparison and is refused when the branch uses it.
  const vlf_Feature* eval =
      !read.evalE.empty() && read.evalE.get()->is(vlf_FEATURE_ID)
          ? dynamic_cast<const vlf_Feature*>(read.evalE.get())
          : nullptr;
  if (eval != nullptr) {
    // Only the direct children are compared here. A child that is a branch answers with its own
    // eval feature's patch size, and its subtree was compared when that branch was read.
    for (const ebs_ObjectRef* child : {&read.posE, &read.negE}) {
      const vlf_Feature* feature =
          !child->empty() && child->get()->is(vlf_FEATURE_ID)
              ? dynamic_cast<const vlf_Feature*>(child->get())
              : nullptr;
      if (feature != nullptr) {
        vlf_checkSamePatch(inA, kSignature, *eval, *feature,
                           child == &read.posE ? "pos" : "neg");
      }
    }
  }
  *this = read;
  return inA;
}

// workE needs no copying, since both methods that use it reset it first.
vlf_Tree& vlf_Tree::operator=(const vlf_Tree& treeA) {
  if (&treeA == this) return *this;
  rootE = treeA.rootE;
  specsE = treeA.specsE;
  return *this;
}

// Null stands only for an empty root, and each caller decides what that means: the patch sizes
// throw, evaluation gives 0 and turning does nothing. signatureA puts the caller's name into the
// error.
const vlf_Branch* vlf_Tree::root(const char* signatureA) const {
  if (rootE.empty()) return nullptr;
  const vlf_Branch* branch =
      rootE.get()->is(vlf_BRANCH_ID) ? dynamic_cast<const vlf_Branch*>(rootE.get())
                                     : nullptr;
  if (branch == nullptr) {
    throw ert_Error("%s:\nroot is a '%s', not a vlf_Branch", signatureA,
                    rootE.get()->pid().nameE);
  }
  return branch;
}

int32 vlf_Tree::patchWidth() const {
  static const char kSignature[] = "int32 vlf_Tree::patchWidth() const";
  const vlf_Branch* branch = root(kSignature);
  if (branch == nullptr) throw ert_Error("%s:\nthe tree has no root", kSignature);
  return branch->patchWidth();
}

int32 vlf_Tree::patchHeight() const {
  static const char kSignature[] = "int32 vlf_Tree::patchHeight() const";
  const vlf_Branch* branch = root(kSignature);
  if (branch == nullptr) throw ert_Error("%s:\nthe tree has no root", kSignature);
  return branch->patchHeight();
}

int32 vlf_Tree::evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const {
  const vlf_Branch* branch =
      root("int32 vlf_Tree::evaluate( const vlf_Patch& patchA, vlf_Opinion& "
           "opinionA ) const");
  // Without a root the caller's opinion is left untouched.
  return branch != nullptr ? branch->evaluate(patchA, opinionA) : 0;
}

int32 vlf_Tree::evaluate(const vlf_Patch& patchA) const {
  const vlf_Branch* branch =
      root("int32 vlf_Tree::evaluate( const vlf_Patch& patchA ) const");
  if (branch == nullptr) return 0;
  // The status is preset to -1 because a root without an eval feature returns the incoming status.
  // workE is a member written by a const method, so calls on one tree must not overlap.
  workE = vlf_Opinion();
  workE.statusE = -1;
  return branch->evaluate(patchA, workE);
}

float vlf_Tree::activity(const vlf_Patch& patchA) const {
  const vlf_Branch* branch =
      root("float vlf_Tree::activity( const vlf_Patch& patchA ) const");
  if (branch == nullptr) return 0.0f;
  // Uses the same scratch opinion as evaluate(patch), so it needs the same reset to start the sum
  // afresh.
  workE = vlf_Opinion();
  workE.statusE = -1;
  branch->evaluate(patchA, workE);
  return workE.activityE;
}

void vlf_Tree::roll(float angleA) {
  const vlf_Branch* branch = root("void vlf_Tree::roll( float angleA )");
  if (branch == nullptr) return;
  // root() returns a const pointer, but the features are turned in place. The specs follow
  // afterwards, so an angle refused by a feature leaves specsE unchanged.
  const_cast<vlf_Branch*>(branch)->roll(angleA);
  specsE.rotate(angleA);
}

void vlf_Tree::mirror(float angleA) {
  const vlf_Branch* branch = root("void vlf_Tree::mirror( float angleA )");
  if (branch == nullptr) return;
  const_cast<vlf_Branch*>(branch)->mirror(angleA);
  // As in roll(), the specs change only after the features have accepted the angle.
  specsE.mirror(angleA);
}

ebs_String vlf_Tree::structure() const {
  const vlf_Branch* branch = root("ebs_String vlf_Tree::structure() const");
  return branch != nullptr ? branch->structure() : ebs_String("");
}

esm_OutStream& vlf_Tree::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "root =  ", rootE);
  esm_writeAligned(outA, "specs = ", specsE);
  return outA;
}

esm_InStream& vlf_Tree::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Filled first and assigned last, so a failed read keeps the old root and specs.
  vlf_Tree read;
  esm_readField(inA, "root", read.rootE);
  esm_readField(inA, "specs", read.specsE);
  *this = read;
  return inA;
}
