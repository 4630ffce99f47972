/*
 * Stores a matrix as one quantised run per row with a column offset, and maps vectors through it
 * by one dot product per row. Both create methods and read check the layout before they touch a
 * field, because map and the dense export then use the offsets unchecked. Each run is a separate
 * object in vecArrE, with its first column at the same index in offsArrE. A failed check therefore
 * leaves the old matrix usable.
 */
#include "Kernel/common/src/Tensor/CompactMat.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/RunLayout.h"

namespace {

const char kMatReadSignature[] =
    "esm_InStream& ets_CompactMat::read( esm_InStream& inA )";

// Element iA of rowsA becomes a new compact vector held by the array alone.
ets_CompactVec& newRun(ebs_ObjectArr& rowsA, int32 iA) {
  ebs_ObjectPtr run;
  run.adopt(new ets_CompactVec());
  rowsA.arrPtrE[iA].ptr(run);
  // The reference outlives the local pointer because the array's entry still holds the object.
  return static_cast<ets_CompactVec&>(*run);
}

// Labels and line ends belong to the text form only; the binary form holds the bare values in the
// same order.
void writeMatLabel(esm_OutStream& outA, const char* labelA) {
  if (outA.text()) outA.write(labelA);
}

void endMatLine(esm_OutStream& outA) {
  if (outA.text()) outA.write('\n');
}

}  // namespace

void ets_CompactMat::rawInit() {
  widthE = 0;
  heightE = 0;
}

ebs_Object& ets_CompactMat::operator=(const ebs_Object& objectA) {
  if (objectA.is(ets_COMPACT_MAT_ID)) {
    // Both the class id and the C++ type must match; if either fails, control falls through to the
    // error.
    if (auto* m = dynamic_cast<const ets_CompactMat*>(&objectA)) return operator=(*m);
  }
  throwCannotConvert(
      "ebs_Object& ets_CompactMat::operator=( const ebs_Object& objectA ) : "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

ets_CompactMat& ets_CompactMat::operator=(const ets_CompactMat& mA) {
  // Without this test newRun would replace the very run that is about to be copied.
  if (&mA == this) return *this;
  ets_VectorMap::operator=(static_cast<const ets_VectorMap&>(mA));
  widthE = mA.widthE;
  heightE = mA.heightE;
  vecArrE.size(mA.heightE);
  // Each row gets a run of its own. Sharing them would let operator*= on the copy change the
  // factors of mA too.
  for (int32 i = 0; i < heightE; ++i) newRun(vecArrE, i) = mA.runAt(i);
  offsArrE = mA.offsArrE;
  return *this;
}

const ebs_ClassId& ets_CompactMat::pid() const {
  return ebs_classOf<ets_COMPACT_MAT_ID>();
}

void ets_CompactMat::free() {
  widthE = 0;
  heightE = 0;
  vecArrE.free();
  offsArrE.deletePtrs();
}

void ets_CompactMat::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  // The exact length matters: runs are known to end within widthE, so this one test keeps the
  // unchecked reads below inside inA.
  if (inA.size() != widthE) {
    throw ert_Error(
        "const ets_VectorMap& ets_CompactMat::map( const ets_FloatVec& inVecA, "
        "ets_FloatVec& outVecA ) const:\ninVecA has wrong size %i - it should "
        "be %i",
        inA.size(), widthE);
  }
  if (&inA == &outA) {
    // Sizing outA would destroy the input when both are the same vector, so the input is copied
    // first.
    ets_FloatVec in(inA);
    map(in, outA);
    return;
  }
  outA.size(heightE, false);
  // A run of 2 values at offset 2 reads inA[2] and inA[3] and nothing else of the input.
  for (int32 i = 0; i < heightE; ++i) {
    const ets_CompactVec& run = runAt(i);
    // An empty run may carry any offset; it reads nothing.
    outA.arrPtrE[i] = run.dotPrd(run.size() > 0 ? inA.arrPtrE + offsArrE.arrPtrE[i]
                                                : inA.arrPtrE);
  }
}

void ets_CompactMat::create(const ets_FloatMat& mA, int32 bitsA) {
  // Tested up front, since a throw from a run's create in the loop below would leave the matrix
  // half replaced.
  ets_CompactVec::checkBits(bitsA);
  const int32 width = mA.width();
  const int32 height = mA.height();
  // A longer row would make a run that reaches past the columns.
  for (int32 i = 0; i < height; ++i) {
    if (mA.arrPtrE[i].size() != width) {
      throw ert_RangeError(
          "void ets_CompactMat::create( const ets_FloatMat& matA, int32 bitsA ): "
          "row %i has %i elements, the width is %i",
          i, mA.arrPtrE[i].size(), width);
    }
  }
  // From here on the old contents are lost, so every check on the arguments has to come before
  // this line.
  vecArrE.size(height);
  offsArrE.size(height, false);
  for (int32 i = 0; i < height; ++i) {
    offsArrE.arrPtrE[i] = 0;
    newRun(vecArrE, i).create(mA.arrPtrE[i], bitsA);
  }
  widthE = width;
  heightE = height;
}

void ets_CompactMat::create(const ets_SparseMat& sA, int32 bitsA) {
  ets_CompactVec::checkBits(bitsA);
  const int32 width = sA.width();
  const int32 height = sA.height();
  // The sparse matrix's fields are open to its users: its layout is checked
  // here, since mapping trusts it.
  std::string fault = ets_runLayoutFault(width, height, sA.vecArrE.size(), sA.offsArrE,
                                         [&](int32 rA) { return sA.run(rA).size(); });
  // An empty text means the layout holds. A run of 6 values at offset 1 in a matrix of width 6
  // would end at 7 and is refused here.
  if (!fault.empty()) {
    throw ert_RangeError(
        "void ets_CompactMat::create( const ets_SparseMat& matA, int32 bitsA ): %s",
        fault.c_str());
  }
  vecArrE.size(height);
  offsArrE.size(height, false);
  for (int32 i = 0; i < height; ++i) {
    // Offsets are taken over unchanged, also those of empty runs.
    offsArrE.arrPtrE[i] = sA.offset(i);
    newRun(vecArrE, i).create(sA.run(i), bitsA);
  }
  widthE = width;
  heightE = height;
}

ets_CompactMat& ets_CompactMat::operator*=(float sA) {
  for (int32 i = 0; i < heightE; ++i) {
    ets_CompactVec& run = runAt(i);
    // Changing the factor scales all decoded values of the row, so the matrix can be scaled
    // without decoding or quantising again.
    run.bwdFactor(run.bwdFactor() * sA);
  }
  return *this;
}

void ets_CompactMat::exportIt(ets_SparseMat& sA) const {
  sA.size(widthE, heightE);
  for (int32 i = 0; i < heightE; ++i) {
    sA.offsArrE[i] = offsArrE.arrPtrE[i];
    runAt(i).exportIt(sA.vecArrE[i]);
  }
}

// The same as exporting into a sparse matrix and converting that, without
// the intermediate matrix.
void ets_CompactMat::exportIt(ets_FloatMat& mA) const {
  mA.size(widthE, heightE);
  // The loop writes only the columns covered by runs; the rest must already be zero.
  mA.init(0.0f);
  for (int32 i = 0; i < heightE; ++i) {
    const ets_CompactVec& run = runAt(i);
    // An empty run is skipped because its offset may point outside the row.
    if (run.size() > 0) run.exportIt(mA.arrPtrE[i].arrPtrE + offsArrE.arrPtrE[i]);
  }
}

const ets_CompactVec& ets_CompactMat::run(int32 iA) const {
  // For a matrix without rows every index fails, and the message then shows the range [0, -1].
  if (iA < 0 || iA >= heightE) {
    throw ert_RangeError(
        "const ets_CompactVec& ets_CompactMat::run( int32 indexA ) const: index "
        "'%i' out of range [0, %i]",
        iA, heightE - 1);
  }
  return runAt(iA);
}

int32 ets_CompactMat::offset(int32 iA) const {
  if (iA < 0 || iA >= heightE) {
    throw ert_RangeError(
        "int32 ets_CompactMat::offset( int32 indexA ) const: index '%i' out of "
        "range [0, %i]",
        iA, heightE - 1);
  }
  // For an empty run the result need not be a valid column, so check the run's size before using
  // it as one.
  return offsArrE.arrPtrE[iA];
}

// The order of the fields is part of the stored form and must match read, since binary data has no
// labels to tell them apart.
esm_OutStream& ets_CompactMat::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  writeMatLabel(outA, "width =    ");
  outA.write(widthE);
  endMatLine(outA);
  writeMatLabel(outA, "height =   ");
  outA.write(heightE);
  endMatLine(outA);
  writeMatLabel(outA, "vec arr =  ");
  vecArrE.write(outA);
  endMatLine(outA);
  writeMatLabel(outA, "offs arr = ");
  offsArrE.write(outA);
  endMatLine(outA);
  return outA;
}

esm_InStream& ets_CompactMat::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), 100, true);
  int32 width = 0;
  int32 height = 0;
  // Everything is read into locals and moved into the fields only after the last check, so a parse
  // error leaves this matrix as it was.
  ebs_ObjectArr rows;
  ebs_IntArr offsets;
  esm_readField(inA, "width", width);
  esm_readField(inA, "height", height);
  esm_readField(inA, "vec arr", rows);
  esm_readField(inA, "offs arr", offsets);
  // Every row must be a compact vector, and the runs must keep the layout.
  auto compactRow = [&](int32 iA) -> const ets_CompactVec* {
    const ebs_Object* row = rows.arrPtrE[iA].get();
    return row != nullptr && row->is(ets_COMPACT_VEC_ID)
               ? dynamic_cast<const ets_CompactVec*>(row)
               : nullptr;
  };
  // With unequal counts the loop could index past the rows; that case is left to
  // ets_runLayoutFault, which reports it. With equal counts this loop must come first, because the
  // size callback below dereferences the result of compactRow.
  if (rows.size() == height) {
    for (int32 i = 0; i < height; ++i) {
      if (compactRow(i) == nullptr) {
        const ebs_Object* row = rows.arrPtrE[i].get();
        inA.parseError("%s: row %i is a '%s', not an ets_CompactVec", kMatReadSignature,
                       i, row == nullptr ? "NULL" : row->pid().nameE);
      }
    }
  }
  std::string fault = ets_runLayoutFault(width, height, rows.size(), offsets,
                                         [&](int32 iA) { return compactRow(iA)->size(); });
  if (!fault.empty()) inA.parseError("%s: %s", kMatReadSignature, fault.c_str());
  widthE = width;
  heightE = height;
  vecArrE.size(height);
  // Swapping the pointers hands over the checked runs without copying their data.
  for (int32 i = 0; i < height; ++i) vecArrE.arrPtrE[i].swap(rows.arrPtrE[i]);
  offsArrE = offsets;
  return inA;
}
