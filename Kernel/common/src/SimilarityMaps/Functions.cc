/*
 * Finds the id of a sample, as a number or as text, and turns an image into a normalized vector.
 * The functions on a record look at its id entries first and fall back to parsing its file name;
 * the collection functions apply them to one element after the other. Entries of an unexpected
 * class are treated as missing, whereas a collection element that is no record raises an error.
 */
#include "Kernel/common/src/SimilarityMaps/Functions.h"

#include <cstring>

#include "Kernel/common/src/Basic/ValueObj.h"

namespace {

// The entry under keyA when the sample holds one of class T.
template <class T>
const T* sampleEntry(const ebs_ObjectSet& sampleA, int32 keyA) {
  // The test comes before the access, so a missing key gives a null pointer, just as the cast does
  // for an entry of another class.
  if (!sampleA.contains(keyA)) return nullptr;
  return dynamic_cast<const T*>(&sampleA.object(keyA));
}

const char kMarker[] = "$ID";

}  // namespace

int32 vfs_getId(const ebs_String& fileNameA) {
  const char* text = fileNameA.cStr();
  const int32 length = fileNameA.length();
  int32 start = 0;
  // Runs to the end so that start lands behind the last separator; slashes, backslashes and colons
  // count alike on each platform.
  for (int32 i = 0; i < length; ++i) {
    if (text[i] == '/' || text[i] == ':' || text[i] == '\\') start = i + 1;
  }
  // Ends at the last dot of the base name, or at the end of the text if there is none. A dot in a
  // directory name lies before start and is not seen.
  int32 end = length;
  for (int32 i = start; i < length; ++i) {
    if (text[i] == '.') end = i;
  }
  int32 digits = 0;
  while (start + digits < end && text[start + digits] >= '0' &&
         text[start + digits] <= '9') {
    ++digits;
  }
  if (digits < 3) return 0;
  // Six digits also keep the id below 1000000, so the int32 sum below cannot overflow.
  if (digits > 6) digits = 6;
  int32 id = 0;
  for (int32 i = 0; i < digits; ++i) id = id * 10 + (text[start + i] - '0');
  return id;
}

ebs_String vfs_getIdString(const ebs_String& fileNameA) {
  const char* text = fileNameA.cStr();
  const char* first = std::strstr(text, kMarker);
  if (first != nullptr) {
    // The size of the marker array includes its terminating zero, hence the - 1. Searching on from
    // here keeps the first marker from being found twice.
    const char* from = first + sizeof(kMarker) - 1;
    const char* second = std::strstr(from, kMarker);
    if (second != nullptr) {
      ebs_String id;
      id.assign(from, static_cast<int32>(second - from));
      return id;
    }
  }
  // The text comes from the number, so leading zeros are lost: 012345 becomes "12345".
  return ebs_String(vfs_getId(fileNameA));
}

int32 vfs_getId(const ebs_ObjectSet& sampleA) {
  if (const ebs_IntObj* id = sampleEntry<ebs_IntObj>(sampleA, vfs_SAMPLE_ID)) {
    return id->valueE;
  }
  if (const ebs_StringObj* name =
          sampleEntry<ebs_StringObj>(sampleA, vfs_SAMPLE_FILE_NAME)) {
    return vfs_getId(name->valueE);
  }
  // Means that the sample has neither entry; a file name without a usable number gives 0 instead.
  return -1;
}

ebs_String vfs_getIdString(const ebs_ObjectSet& sampleA, bool stringFirstA) {
  const ebs_IntObj* number = sampleEntry<ebs_IntObj>(sampleA, vfs_SAMPLE_ID);
  const ebs_StringObj* text =
      sampleEntry<ebs_StringObj>(sampleA, vfs_SAMPLE_ID_STRING);
  // The text also wins when there is no number, whatever stringFirstA says.
  if (text != nullptr && (stringFirstA || number == nullptr)) {
    return text->valueE;
  }
  if (number != nullptr) return ebs_String(number->valueE);
  if (const ebs_StringObj* name =
          sampleEntry<ebs_StringObj>(sampleA, vfs_SAMPLE_FILE_NAME)) {
    return vfs_getIdString(name->valueE);
  }
  return ebs_String();
}

namespace {

const ebs_ObjectSet& sampleAt(const ebs_ObjectCollection& samplesA,
                              int32 indexA) {
  const ebs_Object& element = samplesA.object(indexA);
  const ebs_ObjectSet* sample = dynamic_cast<const ebs_ObjectSet*>(&element);
  if (sample == nullptr) {
    throw ert_Error("vfs_idArr: element %i is a '%s', not a sample record",
                    indexA, element.pid().nameE);
  }
  return *sample;
}

}  // namespace

ebs_IntArr vfs_idArr(const ebs_ObjectCollection& samplesA) {
  ebs_IntArr ids;
  for (int32 i = 0; i < samplesA.size(); ++i) {
    ids.add(vfs_getId(sampleAt(samplesA, i)));
  }
  return ids;
}

ebs_StringArr vfs_idStringArr(const ebs_ObjectCollection& samplesA,
                              bool stringFirstA) {
  ebs_StringArr ids;
  for (int32 i = 0; i < samplesA.size(); ++i) {
    ids.add(vfs_getIdString(sampleAt(samplesA, i), stringFirstA));
  }
  return ids;
}

ets_FloatVec vfs_convert(const eim_ByteImage& imageA) {
  const int32 n = imageA.widthE * imageA.heightE;
  ets_FloatVec vec;
  vec.size(n, false);
  // Returns before the mean is formed, which would divide by zero.
  if (n == 0) return vec;
  // Summed in double, which holds the pixel total exactly where a float would start to round.
  // Pixels 10, 20 and 30 have the mean 20 and become -10, 0, 10, then about -0.71, 0, 0.71.
  double sum = 0.0;
  for (int32 i = 0; i < n; ++i) sum += imageA.arrPtrE[i];
  const float mean = static_cast<float>(sum / n);
  for (int32 i = 0; i < n; ++i) {
    vec[i] = static_cast<float>(imageA.arrPtrE[i]) - mean;
  }
  return vec.normalize();
}
