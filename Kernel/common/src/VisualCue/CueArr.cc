/*
 * Packs a collection of cues into one nested template and rebuilds it. Export writes a four-word
 * header, lets each element append its own template, and fills in the check word last. Import
 * checks the header, then creates each element from the class id in its second word and lets it
 * read its part, so an array inside an array recurses through importArr.
 */
#include "Kernel/common/src/VisualCue/CueArr.h"

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char kArrImportSignature[] =
    "int32 evc_CueArr::importArr( const uint32* arrA, int32 arrSizeA )";

// Nested arrays import recursively; deeper nesting is taken for corrupt
// data rather than followed on the stack.
const int32 kArrMaxNesting = 64;
// One counter per thread, so imports running in parallel do not add to each other's depth.
thread_local int32 arrImportDepthG = 0;

// The destructor also runs when an import throws, so a refusal at any depth brings the counter
// back to its old value.
struct DepthGuard {
  DepthGuard() { ++arrImportDepthG; }
  ~DepthGuard() { --arrImportDepthG; }
};

[[noreturn]] void tooSmall() {
  throw ert_Error("%s:\nBuffer too small\n", kArrImportSignature);
}

[[noreturn]] void dataCorrupt() {
  throw ert_Error("%s:\nData Corrupt\n", kArrImportSignature);
}

}  // namespace

evc_CueArr& evc_CueArr::operator=(const evc_CueArr& arrA) {
  if (&arrA != this) arrE = arrA.arrE;
  return *this;
}

const evc_Cue& evc_CueArr::cue(int32 iA) const {
  checkIndex(iA, "const evc_Cue& evc_CueArr::cue( int32 indexA ) const");
  return dynamic_cast<const evc_Cue&>(arrE.object(iA));
}

evc_CueArr& evc_CueArr::init(const ebs_ClassId& classIdA) {
  arrE.init(classIdA);
  return *this;
}

int32 evc_CueArr::exportArrSize() const {
  int32 words = 4;
  // An element whose class has no template adds 0 words here, but exportArr still calls it and the
  // base version throws.
  for (int32 i = 0; i < size(); ++i) words += cue(i).exportArrSize();
  return words;
}

int32 evc_CueArr::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 n = exportArrSize();
  if (n > arrSizeA) {
    throw ert_Error(
        "int32 evc_CueArr::exportArr( uint32* arrA, int32 arrSizeA ) "
        "const:\nbuffer too small");
  }
  arrA[0] = static_cast<uint32>(n) * 4u;
  arrA[1] = pid().idE;
  arrA[2] = static_cast<uint32>(size());
  arrA[3] = 0;
  int32 used = 4;
  for (int32 i = 0; i < size(); ++i) {
    used += cue(i).exportArr(arrA + used, arrSizeA - used);
  }
  // Relies on each nested template summing to 0xFFFFFFFF, which is -1 modulo 2^32. Two elements
  // contribute -2, the header is made to sum to 2 - 1 = 1, and the total is -1 again.
  arrA[3] = static_cast<uint32>(size()) - 1u - (arrA[0] + arrA[1] + arrA[2]);
  return n;
}

int32 evc_CueArr::importArr(const uint32* arrA, int32 arrSizeA) {
  if (arrSizeA < 1) tooSmall();
  const uint32 n = arrA[0] >> 2;
  if (n > static_cast<uint32>(arrSizeA)) tooSmall();
  if (n < 2) tooSmall();
  if (arrA[1] != pid().idE) {
    if (!ebs_validClassId(arrA[1])) dataCorrupt();
    throw ert_Error("%s:\nObject id mismatch (detected id is of object %s)\n",
                    kArrImportSignature, ebs_classId(arrA[1]).nameE);
  }
  if (n < 4) tooSmall();
  // The count is tested before the array is sized by it: with n = 10, at most (10 - 4) / 2 = 3
  // elements are accepted.
  const uint32 count = arrA[2];
  // Every element takes at least two words.
  if (count > (n - 4) / 2) tooSmall();
  DepthGuard depth;
  if (arrImportDepthG > kArrMaxNesting) dataCorrupt();
  arrE.size(static_cast<int32>(count));
  uint32 at = 4;
  for (uint32 i = 0; i < count; ++i) {
    // Cannot wrap below zero, because each pass advances by no more than what was left.
    const uint32 left = n - at;
    if (left < 2) tooSmall();
    const uint32 id = arrA[at + 1];
    if (!ebs_validClassId(id) || !ebs_classId(id).is(evc_CUE_ID)) dataCorrupt();
    evc_Cue& element = dynamic_cast<evc_Cue&>(
        arrE.arrPtrE[i].create(ebs_classId(id)));
    // The element is offered only the rest of this template, not the rest of the caller's buffer.
    const int32 used = element.importArr(arrA + at, static_cast<int32>(left));
    if (used < 2 || static_cast<uint32>(used) > left) tooSmall();
    at += static_cast<uint32>(used);
  }
  // Returns the length from the header, so words after the last element count as used.
  return static_cast<int32>(n);
}

esm_OutStream& evc_CueArr::writeData(esm_OutStream& outA) const {
  return arrE.write(outA);
}

esm_InStream& evc_CueArr::readData(esm_InStream& inA) {
  // Read into a local array first, so that a parse error leaves arrE as it was.
  ebs_ObjectArr arr;
  arr.read(inA);
  // cue(i) takes every element for a cue.
  for (int32 i = 0; i < arr.size(); ++i) {
    if (arr.arrPtrE[i].empty() || !arr.object(i).is(evc_CUE_ID)) {
      inA.parseError("esm_InStream& evc_CueArr::read( esm_InStream& inA ): "
                     "element %i is not a cue",
                     i);
    }
  }
  arrE = arr;
  return inA;
}
