// libFuzzer target over the readers of the processing-module library: the
// first byte picks an identifier or enumeration kind, the rest is read as a
// text and as a binary stream, value after value. Every value read from
// text must write back as its long name and read back to itself. The bytes
// are also read as one object of any registered class; a set that reads is
// re-keyed from old identifiers, which must change all of it or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Functions.h"

namespace {

template <class E>
void readValues(esm_InStream& inA) {
  for (int32 n = 0; n < 64 && !inA._eof(); ++n) {
    E value{};
    inA >> value;
    if (!inA.text()) continue;
    esm_OutMemStream out(esm_IO_ASCII);
    out << value;
    esm_InMemStream back(out.memPtr(), out.size(), esm_IO_ASCII);
    E again{};
    back >> again;
    if (again != value || !back._eof()) std::abort();
  }
}

void readKind(uint8_t kindA, esm_InStream& inA) {
  switch (kindA % 15) {
    case 0: return readValues<epi_DCRID>(inA);
    case 1: return readValues<epi_OldDCRID>(inA);
    case 2: return readValues<epi_ImageFormatType>(inA);
    case 3: return readValues<epi_DataFlowType>(inA);
    case 4: return readValues<epi_ActionType>(inA);
    case 5: return readValues<epi_OutputStorageType>(inA);
    case 6: return readValues<epi_ModuleListMode>(inA);
    case 7: return readValues<epi_FeatureTrackerMode>(inA);
    case 8: return readValues<epi_MotionCorMode>(inA);
    case 9: return readValues<epi_PoseEstMode>(inA);
    case 10: return readValues<epi_CopyActionType>(inA);
    case 11: return readValues<epi_IdentifierConfType>(inA);
    case 12: return readValues<epi_GalleryType>(inA);
    case 13: return readValues<epi_ScanType>(inA);
    default: return readValues<epi_ImageSectionType>(inA);
  }
}

void rekey(ebs_ObjectSet& setA) {
  const ebs_IntArr before = setA.ids();
  try {
    epi_convertIdArr(setA);
  } catch (const ert_Error&) {
    if (!(setA.ids() == before)) std::abort();
    return;
  }
  if (setA.size() != before.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  epi_init();
  if (sizeA == 0) return 0;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      esm_InMemStream in(dataA + 1, static_cast<int64>(sizeA - 1), kind);
      readKind(dataA[0], in);
    } catch (const ert_Error&) {
    }
    try {
      esm_InMemStream in(dataA, static_cast<int64>(sizeA), kind);
      ebs_ObjectPtr object;
      object.load(in);
      if (auto* set = dynamic_cast<ebs_ObjectSet*>(object.ptr())) rekey(*set);
      if (auto* carrier = dynamic_cast<epi_CommonDCR*>(object.ptr())) {
        epi_CommonDCR copy(*carrier);
        copy.copy(*carrier);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
