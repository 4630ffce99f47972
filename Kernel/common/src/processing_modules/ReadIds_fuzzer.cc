// libFuzzer target over the readers of the processing-module library: the
// first byte picks an identifier or enumeration kind, the rest is read as a
// text and as a binary stream, value after value. Every value read from
// text must write back as its long name and read back to itself. The bytes
// are also read as one object of any registered class, which must write the
// same binary bytes after a binary round trip; a set that reads is re-keyed
// from old identifiers, which must change all of it or nothing; a module
// that reads copies, and processes a ready carrier, empty and holding a
// small image with its info, graph and point cluster (its errors are
// expected). The whole input is also taken as a carrier's memory block: a
// refused block must leave the carrier as it was, and a block that reads
// must write a block that reads back to the same stored entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Functions.h"
#include "Kernel/common/src/processing_modules/ModuleList.h"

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

// The modules in a tree, counted up to a limit: lists that pick the best
// member run every member on each level, so a deep tree runs exponentially
// often.
int32 treeSize(const epi_Module& moduleA, int32 limitA) {
  int32 size = 1;
  if (const auto* list = dynamic_cast<const epi_ModuleList*>(&moduleA)) {
    for (int32 i = 0; i < list->size() && size <= limitA; ++i) {
      size += treeSize(list->module(i), limitA - size);
    }
  }
  return size;
}

// What the converters work on: a 24 x 16 image, its info (box and
// polygon), a face graph and a point cluster.
epi_CommonDCR filledCarrier() {
  epi_CommonDCR carrier;
  eim_ByteImage image(24, 16, false);
  for (int32 i = 0; i < 24 * 16; ++i) image.pixels()[i] = uint8(i * 37);
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  eim_ImageInfo info;
  info.boundingBoxE = ets_FloatRect(4, 3, 18, 13);
  info.boundingPolygonE = ets_FloatPolygon(info.boundingBoxE);
  carrier.set(epi_MAIN_IMAGE_INFO, info);
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 3; ++i) {
    graph.addNode();
    graph.id(i, i);
    graph.position(i, ets_Float3DVec(6.0f + 5 * i, 5.0f + 3 * (i % 2), 1));
  }
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
  ege_Cluster2D cluster;
  cluster.add(ets_Float2DVec(5, 4));
  cluster.add(ets_Float2DVec(15, 12));
  carrier.set(epi_MAIN_POI_CLUSTER, cluster);
  carrier.ready(true);
  return carrier;
}

void checkModule(const epi_Module& moduleA) {
  epi_ModulePtr copy;
  copy.create(moduleA.pid());
  *copy = moduleA;
  if (const auto* list = dynamic_cast<const epi_ModuleList*>(copy.ptr())) {
    for (int32 i = 0; i < list->size(); ++i) {
      if (list->module(i).parent() != list) std::abort();
    }
  }
  if (treeSize(*copy, 64) > 64) return;
  epi_CommonDCR empty;
  empty.ready(true);
  for (const epi_CommonDCR& carrier : {empty, filledCarrier()}) {
    try {
      copy->in(carrier);
      copy->out();
    } catch (const ert_Error&) {
    }
  }
}

// The identifiers a stored form of the carrier keeps.
ebs_IntArr solidIds(const epi_CommonDCR& carrierA) {
  ebs_ObjectSet solid;
  solid.reference(carrierA.entries());
  epi_removeTempObjects(solid);
  return solid.ids();
}

void readBlock(const uint8_t* dataA, size_t sizeA) {
  const int32 size = sizeA > 0x7fffffff ? 0x7fffffff : static_cast<int32>(sizeA);
  epi_CommonDCR carrier;
  carrier.set(epi_USER3, ebs_IntObj(3));
  try {
    carrier.readFromMem(dataA, size);
  } catch (const ert_Error&) {
    if (carrier.entries().size() != 1 || !carrier.contains(epi_USER3) ||
        carrier.statusE.wordE != 0x01000000u) {
      std::abort();
    }
    return;
  }
  std::vector<uint8_t> block(static_cast<size_t>(carrier.writeToMemSize()));
  const int32 total =
      carrier.writeToMem(block.data(), static_cast<int32>(block.size()));
  epi_CommonDCR back;
  if (back.readFromMem(block.data(), total) != total) std::abort();
  if (!(solidIds(back) == solidIds(carrier)) ||
      back.statusE.wordE != carrier.statusE.wordE) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  epi_init();
  // Old module headers warn about their masks and go on: expected here, and
  // printing them would slow the run tenfold.
  static const ert_WarningHandlerFPtr kQuiet =
      ert_setWarningHandler([](const char*) {});
  (void)kQuiet;
  if (sizeA == 0) return 0;
  readBlock(dataA, sizeA);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      esm_InMemStream in(dataA + 1, static_cast<int64>(sizeA - 1), kind);
      readKind(dataA[0], in);
    } catch (const ert_Error&) {
    }
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (auto* set = dynamic_cast<ebs_ObjectSet*>(object.ptr())) rekey(*set);
      if (auto* module = dynamic_cast<epi_Module*>(object.ptr())) {
        checkModule(*module);
      }
      if (auto* carrier = dynamic_cast<epi_CommonDCR*>(object.ptr())) {
        epi_CommonDCR copy(*carrier);
        copy.copy(*carrier);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
