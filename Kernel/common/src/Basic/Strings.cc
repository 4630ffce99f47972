/*
 * Implements the string array and the string list: conversion between them, editing, searching,
 * sorting, and their text and binary storage. Both containers store a string through its own
 * writeBlock and readBlock and share readCount for stored counts. Sorting either moves the strings
 * themselves or, through pointerSort, moves pointers to them and returns an index order. Methods
 * that take another container or a string often copy it first, because the argument may be, or
 * belong to, the object being changed.
 */
#include "Kernel/common/src/Basic/StringArr.h"
#include "Kernel/common/src/Basic/StringList.h"

#include "Kernel/common/src/Basic/ElementList.h"
#include "Kernel/common/src/Basic/Sort.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Functions.h"

// ---- ebs_StringArr

ebs_StringArr::ebs_StringArr(const ebs_StringList& listA) { operator=(listA); }

ebs_StringArr::ebs_StringArr(const ebs_Object& objectA) { operator=(objectA); }

// 100 appears as 1.00 in the text header. Writing and reading both take the number from here, so
// the two stay in step.
ebs_Version ebs_StringArr::version() { return ebs_Version(100); }

ebs_StringArr& ebs_StringArr::operator=(const ebs_StringList& listA) {
  // The old elements need not survive the resize, as the loop assigns all of them.
  size(listA.size(), false);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = listA[i];
  return *this;
}

bool ebs_StringArr::operator==(const ebs_Object& objectA) const {
  // as gives null when objectA is not a string array, which makes the two unequal rather than
  // raising an error.
  const ebs_StringArr* other = as<ebs_StringArr>(objectA, ebs_STRING_ARR_ID);
  return other != nullptr && ebs_equalElements(*this, *other);
}

esm_OutStream& ebs_StringArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), version().version(), true);
  return ebs_writeElements(
      outA, *this,
      [](esm_OutStream& streamA, const ebs_String& stringA) {
        stringA.writeBlock(streamA);
      },
      esm_endl);
}

namespace {

// Reads an element count for either container and reports a negative one as a parse error, before
// it can serve as a loop bound. classA only names the container in the message.
int32 readCount(esm_InStream& inA, const char* classA) {
  int32 count = 0;
  inA.read(count);
  if (count < 0) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): negative "
                   "element count %i",
                   classA, count);
  }
  return count;
}

}  // namespace

esm_InStream& ebs_StringArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), version().version(), true);
  // Emptied first, since both branches below append.
  size(0, false);
  // The brace is looked for in text only; in binary the count follows the header directly and its
  // bytes must not be taken for a brace.
  if (inA.text() && inA.take("{")) {
    // There is no test for the end of the stream here: if "}" is missing, readBlock finds no
    // opening quote and raises the parse error.
    while (!inA.take("}")) {
      ebs_String s;
      s.readBlock(inA);
      add(s);
    }
    return inA;
  }
  if (inA.text()) inA.check("size =");
  int32 count = readCount(inA, "ebs_StringArr");
  // Elements are appended as they are read, so a stored count is never
  // trusted with one allocation.
  for (int32 i = 0; i < count; ++i) {
    ebs_String s;
    s.readBlock(inA);
    // A binary string ends quietly at the end of the stream, so without this test a cut-off file
    // would be filled up with empty strings. The last element is exempt because the data may
    // rightly end behind it. The message counts from 1 and names the next element: at i = 0 of 3
    // it says element 2 of 3.
    if (!inA.text() && inA._eof() && i + 1 < count) {
      inA.parseError("esm_InStream& ebs_StringArr::read( esm_InStream& inA ): "
                     "stored data ends before element %i of %i",
                     i + 2, count);
    }
    add(s);
  }
  return inA;
}

ebs_StringArr& ebs_StringArr::init(const ebs_String& stringA) {
  // Keeps the value apart from the array, as stringA may be one of its elements.
  ebs_String copy(stringA);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = copy;
  return *this;
}

ebs_StringArr& ebs_StringArr::add(const ebs_String& stringA) {
  // Copied before any resize: if stringA is an element of this array, moving the elements would
  // leave the reference dangling.
  ebs_String copy(stringA);
  // When the room is used up, the size is raised to twice n and set back, which leaves spare room
  // because shrinkE is now false. With 4 of 4 used, it goes to 8 and back to 4, and the next four
  // appends need no new memory. shrinkE stays false afterwards.
  if (allocatedSizeE == sizeE) {
    shrinkE = false;
    int32 n = sizeE;
    size(n == 0 ? 1 : 2 * n, true);
    size(n, true);
  }
  int32 n = sizeE;
  size(n + 1, true);
  arrPtrE[n] = copy;
  return *this;
}

ebs_StringArr& ebs_StringArr::add(const ebs_StringArr& arrA) {
  // The copy lets an array be added to itself; otherwise the loop bound would grow with each
  // append and the loop would not end.
  ebs_StringArr copy(arrA);
  for (int32 i = 0; i < copy.sizeE; ++i) add(copy.arrPtrE[i]);
  return *this;
}

// Picks the strings at the given positions, in that order; a repeated index repeats its string.
// The indices must lie in 0 to sizeE - 1, as arrPtrE is read directly.
ebs_StringArr ebs_StringArr::subArr(const ebs_IntArr& indicesA) const {
  ebs_StringArr result;
  result.size(indicesA.size(), false);
  for (int32 k = 0; k < result.sizeE; ++k) {
    result.arrPtrE[k] = arrPtrE[indicesA[k]];
  }
  return result;
}

// Negative arguments throw, while a range reaching past the end is cut to what exists. For 3
// strings, firstA = 5 and countA = 2 become first = 3 and count = 0, an empty result.
ebs_StringArr& ebs_StringArr::subArr(const ebs_StringArr& sourceA, int32 firstA,
                                     int32 countA) {
  if (firstA < 0 || countA < 0) {
    throw ert_RangeError(
        "ebs_StringArr& ebs_StringArr::subArr( const ebs_StringArr& sourceA, "
        "int32 firstA, int32 countA ): firstA = %i or countA = %i is smaller 0",
        firstA, countA);
  }
  // sourceA may be this array, whose size changes below.
  ebs_StringArr copy(sourceA);
  int32 first = firstA < copy.sizeE ? firstA : copy.sizeE;
  // Compared with the remaining length rather than by adding first and countA, a sum that could
  // overflow.
  int32 count = countA < copy.sizeE - first ? countA : copy.sizeE - first;
  size(count, false);
  for (int32 i = 0; i < count; ++i) arrPtrE[i] = copy.arrPtrE[first + i];
  return *this;
}

int32 ebs_StringArr::countEqual(const ebs_String& stringA) const {
  int32 n = 0;
  for (int32 i = 0; i < sizeE; ++i) n += arrPtrE[i] == stringA ? 1 : 0;
  return n;
}

int32 ebs_StringArr::countNotEqual(const ebs_String& stringA) const {
  return sizeE - countEqual(stringA);
}

ebs_IntArr ebs_StringArr::indexArrEqual(const ebs_String& stringA) const {
  ebs_IntArr result;
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i] == stringA) result.add(i);
  }
  return result;
}

ebs_IntArr ebs_StringArr::indexArrNotEqual(const ebs_String& stringA) const {
  ebs_IntArr result;
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i] != stringA) result.add(i);
  }
  return result;
}

int32 ebs_StringArr::firstIndexEqual(const ebs_String& stringA) const {
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i] == stringA) return i;
  }
  // The size stands for "not found", so callers compare the result with size(), not with -1.
  return sizeE;
}

ebs_StringArr& ebs_StringArr::sort(ebs_SortDir dirA) {
  if (dirA == ebs_ASCEND) ebs_heapSortAscend(*this, 0, sizeE - 1);
  if (dirA == ebs_DESCEND) ebs_heapSortDescend(*this, 0, sizeE - 1);
  return *this;
}

ebs_StringArr& ebs_StringArr::sort(const ebs_StringArr& sourceA,
                                   ebs_SortDir dirA) {
  operator=(sourceA);
  return sort(dirA);
}

// Sorts the array itself and moves the index array along with it, so order[k] is the old position
// of the string now at k. "b", "a", "b" becomes "a", "b", "b" with order 1, 2, 0: equal strings
// may change places. indexArrSorted gives an order without touching the array.
ebs_IntArr ebs_StringArr::sortIndex(ebs_SortDir dirA) {
  ebs_IntArr order;
  order.size(sizeE, false);
  order.init(ebs_ASCEND);
  if (dirA == ebs_ASCEND) ebs_heapSortAscend(*this, order, 0, sizeE - 1);
  if (dirA == ebs_DESCEND) ebs_heapSortDescend(*this, order, 0, sizeE - 1);
  return order;
}

ebs_IntArr ebs_StringArr::sortIndex(const ebs_StringArr& sourceA,
                                    ebs_SortDir dirA) {
  operator=(sourceA);
  return sortIndex(dirA);
}

namespace {

// Gives the sorted order of nA strings without moving them. atA must return a reference to the
// stored string, not a copy, because its address is kept until the sort is done; hence the return
// types written out in the lambdas of the callers.
template <class At>
ebs_IntArr pointerSort(int32 nA, At atA, ebs_SortDir dirA) {
  ebs_IntArr order;
  if (nA < 2) {
    // One element sorts to itself.
    if (nA == 1) order.add(0);
    return order;
  }
  ert_TmplArr<const ebs_String*> ptrs(nA);
  for (int32 i = 0; i < nA; ++i) ptrs[i] = &atA(i);
  // Starts as 0 to nA - 1. The sort then swaps its entries together with the pointers, so entry k
  // names the source of the k-th string.
  order.size(nA, false);
  order.init(ebs_ASCEND);
  if (dirA == ebs_ASCEND) ebs_heapPtrSortAscend(ptrs, order, 0, nA - 1);
  if (dirA == ebs_DESCEND) ebs_heapPtrSortDescend(ptrs, order, 0, nA - 1);
  return order;
}

// Order tests for the heap sort, comparing the strings behind the pointers rather than the
// addresses. The descending one swaps the operands, so equal strings give false in both.
struct PtrAscend {
  static bool further(const ebs_String* leftA, const ebs_String* rightA) {
    return *leftA < *rightA;
  }
};
struct PtrDescend {
  static bool further(const ebs_String* leftA, const ebs_String* rightA) {
    return *rightA < *leftA;
  }
};

}  // namespace

ebs_IntArr ebs_StringArr::indexArrSorted(ebs_SortDir dirA) const {
  return pointerSort(
      sizeE, [this](int32 iA) -> const ebs_String& { return arrPtrE[iA]; },
      dirA);
}

void ebs_sortAscend(ebs_StringArr& arrA) { arrA.sort(ebs_ASCEND); }
void ebs_sortDescend(ebs_StringArr& arrA) { arrA.sort(ebs_DESCEND); }

void ebs_heapPtrSortAscend(ert_TmplArr<const ebs_String*>& ptrArrA,
                           ert_TmplArr<int32>& indexArrA, int32 index1A,
                           int32 index2A) {
  // A range of one element or none is done before any check, so a size mismatch goes unreported
  // for it.
  if (index1A >= index2A) return;
  if (ebs_sort_internal::rangeInvalid(index1A, index2A, ptrArrA.sizeE)) {
    throw ert_RangeError(
        "void ebs_heapPtrSortAscend( ert_TmplArr<PtrType>& ptrArrA, "
        "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A ): "
        "index invalid or out of range");
  }
  // The range was checked against ptrArrA only; equal sizes make it valid for indexArrA as well.
  if (ptrArrA.sizeE != indexArrA.sizeE) {
    throw ert_RangeError(
        "void ebs_heapPtrSortAscend( ert_TmplArr<PtrType>& ptrArrA, "
        "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A ): "
        "ptrArrA and indexArrA are different size");
  }
  // Both pointers are shifted by index1A, so that a pointer and its index move as a pair. The last
  // argument is the offset of the last element, not the count: 2 for the range 0 to 2.
  ebs_sort_internal::WithCompanion<int32> companion{indexArrA.arrPtrE + index1A};
  ebs_sort_internal::heapSort<PtrAscend>(ptrArrA.arrPtrE + index1A, companion,
                                         index2A - index1A);
}

// Keeps the range rules of the ascending sort; only the order test differs.
void ebs_heapPtrSortDescend(ert_TmplArr<const ebs_String*>& ptrArrA,
                            ert_TmplArr<int32>& indexArrA, int32 index1A,
                            int32 index2A) {
  if (index1A >= index2A) return;
  if (ebs_sort_internal::rangeInvalid(index1A, index2A, ptrArrA.sizeE)) {
    throw ert_RangeError(
        "void ebs_heapPtrSortDescend( ert_TmplArr<PtrType>& ptrArrA, "
        "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A ): "
        "index invalid or out of range");
  }
  if (ptrArrA.sizeE != indexArrA.sizeE) {
    throw ert_RangeError(
        "void ebs_heapPtrSortDescend( ert_TmplArr<PtrType>& ptrArrA, "
        "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A ): "
        "ptrArrA and indexArrA are different size");
  }
  ebs_sort_internal::WithCompanion<int32> companion{indexArrA.arrPtrE + index1A};
  ebs_sort_internal::heapSort<PtrDescend>(ptrArrA.arrPtrE + index1A, companion,
                                          index2A - index1A);
}

// The search sees the strings through the lambda, so the pointers must not be null, which
// ebs_StringPtr ensures on default construction and free(). The result can equal the array size
// when stringA sorts behind the last string.
int32 ebs_binPtrSearch(const ebs_String& stringA, const ebs_StringPtrArr& arrA) {
  return ebs_binSearchBy(stringA, arrA.sizeE, [&](int32 kA) -> const ebs_String& {
    return *arrA.arrPtrE[kA];
  });
}

// ---- ebs_StringList

ebs_StringList::ebs_StringList(const ebs_StringArr& arrA) { operator=(arrA); }

ebs_StringList::ebs_StringList(const char* fileA) { read(fileA); }

ebs_StringList& ebs_StringList::operator=(const ebs_StringArr& arrA) {
  ert_TmplList<ebs_String>::size(arrA.size());
  for (int32 i = 0; i < arrA.size(); ++i) (*this)[i] = arrA[i];
  return *this;
}

bool ebs_StringList::operator==(const ebs_StringList& listA) const {
  if (size() != listA.size()) return false;
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i] != listA[i]) return false;
  }
  return true;
}

ebs_StringList& ebs_StringList::add(const char* textA) {
  ert_TmplList<ebs_String>::add(ebs_String(textA));
  return *this;
}

ebs_StringList& ebs_StringList::add(const ebs_StringList& listA) {
  // Without the copy, adding a list to itself would lengthen it while it is being walked.
  ebs_StringList copy(listA);
  for (int32 i = 0; i < copy.size(); ++i) ert_TmplList<ebs_String>::add(copy[i]);
  return *this;
}

ebs_StringList& ebs_StringList::remove(const ebs_String& stringA) {
  ebs_String value(stringA);  // may be an element of this list
  // Runs backwards so that a removal shifts only positions already visited. Forwards, removing the
  // first of "x", "x", "y" would move the second to position 0 and skip it.
  for (int32 i = size() - 1; i >= 0; --i) {
    if ((*this)[i] == value) ert_TmplList<ebs_String>::remove(i);
  }
  return *this;
}

ebs_StringList& ebs_StringList::operator-=(const ebs_StringList& listA) {
  // Needed for a list subtracted from itself, which ends up empty.
  ebs_StringList copy(listA);
  for (int32 i = 0; i < copy.size(); ++i) remove(copy[i]);
  return *this;
}

int32 ebs_StringList::firstIndexEqual(const ebs_String& stringA) const {
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i] == stringA) return i;
  }
  return size();
}

ebs_IntArr ebs_StringList::indexArrSorted(ebs_SortDir dirA) const {
  return pointerSort(
      size(), [this](int32 iA) -> const ebs_String& { return (*this)[iA]; },
      dirA);
}

ebs_StringList& ebs_StringList::sort(ebs_SortDir dirA) {
  // An empty list would give the range 0 to -1, and ebs_bubbleSortAscend throws on a range that
  // runs backwards.
  if (size() == 0) return *this;
  if (dirA == ebs_ASCEND) ebs_bubbleSortAscend(*this, 0, size() - 1);
  if (dirA == ebs_DESCEND) ebs_bubbleSortDescend(*this, 0, size() - 1);
  return *this;
}

void ebs_sortAscend(ebs_StringList& listA) { listA.sort(ebs_ASCEND); }
void ebs_sortDescend(ebs_StringList& listA) { listA.sort(ebs_DESCEND); }

ebs_StringList& ebs_StringList::reorder(const ebs_StringList& sourceA,
                                        const ebs_IntArr& orderA) {
  // Taken before free(), as sourceA may be this list. orderA may leave out or repeat positions: 2,
  // 0 on "a", "b", "c" gives "c", "a".
  ebs_StringList copy(sourceA);
  ert_TmplList<ebs_String>::free();
  for (int32 i = 0; i < orderA.size(); ++i) {
    ert_TmplList<ebs_String>::add(copy[orderA[i]]);
  }
  return *this;
}

ebs_StringList& ebs_StringList::subList(const ebs_StringList& sourceA,
                                        int32 firstA, int32 endA) {
  ebs_StringList copy(sourceA);
  // endA is exclusive and is cut to the size, while a negative firstA counts as 0. If firstA lies
  // at or past the end, the list stays empty.
  int32 end = endA < copy.size() ? endA : copy.size();
  ert_TmplList<ebs_String>::free();
  for (int32 i = firstA < 0 ? 0 : firstA; i < end; ++i) {
    ert_TmplList<ebs_String>::add(copy[i]);
  }
  return *this;
}

ebs_StringList& ebs_StringList::create(const ebs_String& textA, char separatorA) {
  // textA may be an element of this list, which free() discards.
  ebs_String text(textA);
  ert_TmplList<ebs_String>::free();
  int32 start = 0;
  int32 n = text.length();
  while (start < n) {
    int32 end = start;
    while (end < n && text[end] != separatorA) ++end;
    // An empty piece has end == start and is skipped. In ",a,,bc," the starts are 0, 1, 3 and 4,
    // and only 1 and 4 yield pieces, "a" and "bc".
    if (end > start) ert_TmplList<ebs_String>::add(text.subString(start, end - start));
    start = end + 1;
  }
  return *this;
}

esm_OutStream& ebs_StringList::writeBlock(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write('\n');
    for (int32 i = 0; i < size(); ++i) {
      (*this)[i].writeBlock(outA);
      outA.write('\n');
    }
    // Text form stores no count, so this word marks the end. A string with the same text cannot be
    // mistaken for it, as strings are quoted.
    outA.write("end_of_list");
    outA.write('\n');
  } else {
    outA.write(int32(0));
    outA.write(size());
    for (int32 i = 0; i < size(); ++i) (*this)[i].writeBlock(outA);
  }
  return outA;
}

// Replaces the list with a stored block. Binary needs the zero marker and a count; text may hold
// "size =" with a count, a braced list, or strings up to "end_of_list".
esm_InStream& ebs_StringList::readBlock(esm_InStream& inA) {
  ert_TmplList<ebs_String>::free();
  if (!inA.text()) {
    int32 marker = 0;
    inA.read(marker);
    if (marker != 0) {
      throw ert_Error(
          "esm_InStream& ebs_StringList::readBlock( esm_InStream& inA ): "
          "binary detection failed");
    }
    int32 count = readCount(inA, "ebs_StringList");
    for (int32 i = 0; i < count; ++i) {
      // Tested before each string, since a binary string read at the end of the stream would come
      // back empty without an error.
      if (inA._eof()) {
        inA.parseError("esm_InStream& ebs_StringList::readBlock( esm_InStream& "
                       "inA ): stored data ends before string %i of %i",
                       i + 1, count);
      }
      ebs_String s;
      s.readBlock(inA);
      ert_TmplList<ebs_String>::add(s);
    }
    return inA;
  }
  if (inA.take("size =")) {
    int32 count = readCount(inA, "ebs_StringList");
    for (int32 i = 0; i < count; ++i) {
      ebs_String s;
      s.readBlock(inA);
      ert_TmplList<ebs_String>::add(s);
    }
    return inA;
  }
  const char* end = inA.take("{") ? "}" : "end_of_list";
  while (!inA.take(end)) {
    esm_cws(inA);
    // Here the end of the stream closes the list even when its end mark is missing, unlike the
    // braced form of ebs_StringArr, which reports an error.
    if (inA._eof()) break;
    ebs_String s;
    s.readBlock(inA);
    ert_TmplList<ebs_String>::add(s);
  }
  return inA;
}

// Strings go out bare, without quotes, so one that contains a newline comes back from read as two.
esm_OutStream& ebs_StringList::write(esm_OutStream& outA) const {
  for (int32 i = 0; i < size(); ++i) {
    (*this)[i].write(outA);
    outA.write('\n');
  }
  return outA;
}

esm_InStream& ebs_StringList::read(esm_InStream& inA) {
  ert_TmplList<ebs_String>::free();
  while (!inA._eof()) {
    ebs_String line;
    line.readLine(inA);
    // Drops the empty line met at the end of the stream; empty lines in between are kept as empty
    // strings.
    if (line.empty() && inA._eof()) break;
    ert_TmplList<ebs_String>::add(line);
  }
  return inA;
}

void ebs_StringList::write(const char* fileA, esm_IOType kindA) const {
  ert_TmplPtr<esm_OutStream> out = esm_outStreamOpen(ert_String(fileA), kindA, true);
  write(*out);
  out->sync();
}

void ebs_StringList::read(const char* fileA) {
  // The kind is detected on opening, so reading takes no kind argument, unlike writing.
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  read(*in);
}
