// Reads the whole input three times through the toolkit's handles: as a
// data-carrier memory block, as a relator buffer and as pre-template bytes
// (each refused read throws vtk_Error; a retired relator is refused with
// ert_Error and stays current). A block that reads is written again and
// must read back to the same size; a pre-template that reads and copies out
// must copy in again to the same size. The image and template queries, and
// the relator's comparisons, clustering and tests on a few sound templates,
// then answer or refuse on what was read; none may crash. The model,
// model-manager and search-engine handles read it too (their pass is in
// ModelHandlesFuzz.cc), and so do the processing-module handle (a module
// read is copied and asked for a command) and the converter and relator
// plug-ins (their settings, then a copy). The job, result and clusterer
// handles read it as well (their pass is in JobHandlesFuzz.cc).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Toolkit/DCR.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Module.h"
#include "Kernel/common/src/Toolkit/Plugins.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"

// The pass over the model, model-manager and search-engine handles.
void vtk_fuzzModelHandles(const uint8_t* dataA, size_t sizeA);
// The pass over the job, result and clusterer handles.
void vtk_fuzzJobHandles(const uint8_t* dataA, size_t sizeA);

namespace {

// Every output query, each allowed to refuse.
void query(vtk_DCR& dcrA) {
  float f = 0;
  int width = 0, height = 0;
  try {
    dcrA.numberOfNodes();
    dcrA.getPoseAngles(&f, &f, &f);
    dcrA.getPoseMatrix(&f, &f, &f, &f, &f, &f, &f, &f, &f);
    dcrA.getLightInfo(&f, &f, &f, &f);
    dcrA.userDataSize();
    dcrA.trackID();
  } catch (const vtk_Error&) {
  }
  for (vtk_ImageType type : {vtk_GRAY_BYTE, vtk_RGB_BYTE}) {
    try {
      const int size = dcrA.imageSize(type, &width, &height);
      // Rendering stays bounded: images of up to 16 M bytes are copied.
      if (size >= 0 && size <= (1 << 24)) {
        std::vector<uint8_t> pixels(static_cast<size_t>(size) + 1);
        dcrA.getImage(type, &width, &height, pixels.data(), size);
      }
    } catch (const vtk_Error&) {
    }
  }
  try {
    std::vector<uint8_t> grey(64);
    dcrA.getGrayByteImage(grey.data(), 64);
  } catch (const vtk_Error&) {
  }
  try {
    const uint32 size = dcrA.templateSize();
    if (size <= (1u << 24)) {
      std::vector<uint32> words(size / 4 + 1);
      dcrA.getTemplate(words.data(), size);
    }
  } catch (const vtk_Error&) {
  }
}

// Every relator operation on four sound templates, each allowed to refuse
// (kernel errors pass unchanged where the handle lets them).
void relate(const uint8_t* dataA, size_t sizeA) {
  vtk_Relator relator;
  try {
    relator.read(dataA, static_cast<uint32>(sizeA));
  } catch (const vtk_Error&) {
    // A failed or refused read leaves no relator.
    if (relator.internalRelatorPtr() != nullptr) std::abort();
    return;
  } catch (const ert_Error&) {
    // A retired relator: refused, yet current.
    if (relator.internalRelatorPtr() == nullptr) std::abort();
  }
  static const std::vector<uint32> a = e20_testing::tableTemplate(10),
                                   b = e20_testing::tableTemplate(10, 6),
                                   c = e20_testing::tableTemplate(50),
                                   d = e20_testing::tableTemplate(11, 5);
  const void* const list[4] = {a.data(), b.data(), c.data(), d.data()};
  auto attempt = [](auto callA) {
    try {
      callA();
    } catch (const vtk_Error&) {
    } catch (const ert_Error&) {
    }
  };
  attempt([&] { relator.templateId(); });
  attempt([&] { relator.compare(a.data(), c.data()); });
  attempt([&] {
    char message[16];
    relator.isConsistent(b.data(), message, sizeof(message));
  });
  attempt([&] {
    int32 ids[4] = {-1, 0, -1, -1};
    relator.createClusters(list, ids, 4, -1, -1, nullptr, nullptr);
    relator.assignClusters(list, ids, 4, -1, nullptr, nullptr);
  });
  attempt([&] {
    uint32 index[4];
    if (relator.createClusterSubSet(list, 4, 2, index) > 4) std::abort();
  });
  attempt([&] { relator.compareClusters(list, 2, list + 2, 2); });
  attempt([&] { relator.compareToCluster(a.data(), list + 1, 3); });
  attempt([&] {
    const vtk_Relator copy(relator);
    float scores[4];
    copy.compareToGallery(a.data(), scores, 0, 4);
  });
}

class FuzzConverter : public vtk_ConverterPlugin {
 public:
  void extract(const vtk_DCR&) override {}
  int templateSize() override { return 4; }
  float fillTemplate(int* idA, unsigned char*, int) override {
    *idA = 1;
    return 0;
  }
};

class FuzzRelator : public vtk_RelatorPlugin {
 public:
  bool isThreadSafe() override { return false; }
  float similarity(int, const void*, int, const void*, int) override {
    return 0;
  }
};

void readModuleAndPlugins(const uint8_t* dataA, size_t sizeA) {
  const uint32 size = static_cast<uint32>(sizeA);
  vtk_GeneralModule module;
  try {
    module.read(dataA, size);
  } catch (const vtk_Error&) {
  }
  try {
    vtk_GeneralModule copy(module);
    copy.canExecute("set range");
  } catch (const vtk_Error&) {
  }
  FuzzConverter converter;
  try {
    converter.read(dataA, size);
  } catch (const vtk_Error&) {
  }
  FuzzConverter converterCopy(converter);
  if (converterCopy.plug() == converter.plug()) std::abort();
  FuzzRelator relator;
  try {
    relator.read(dataA, size);
  } catch (const vtk_Error&) {
  }
  FuzzRelator relatorCopy(relator);
  if (relatorCopy.plug() == relator.plug()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vtk_init();
  e20_init();
  if (sizeA > (1u << 20)) return 0;
  vtk_fuzzModelHandles(dataA, sizeA);
  vtk_fuzzJobHandles(dataA, sizeA);
  readModuleAndPlugins(dataA, sizeA);

  vtk_DCR dcr;
  bool read = true;
  try {
    dcr.read(dataA, static_cast<int32>(sizeA));
  } catch (const vtk_Error&) {
    read = false;
  }
  if (read) {
    const uint32 size = dcr.writeMemSize();
    std::vector<char> block(size);
    if (dcr.write(block.data(), static_cast<int32>(size)) !=
        static_cast<int32>(size)) {
      std::abort();
    }
    vtk_DCR again;
    again.read(block.data(), static_cast<int32>(size));
    if (again.writeMemSize() != size) std::abort();
    query(again);
  }

  relate(dataA, sizeA);

  vtk_DCR pre;
  try {
    pre.putPreTemplate(dataA, static_cast<unsigned>(sizeA));
  } catch (const vtk_Error&) {
    return 0;
  }
  query(pre);
  uint32 size = 0;
  std::vector<char> bytes;
  try {
    size = pre.preTemplateSize();
    if (size > (1u << 24)) return 0;
    bytes.resize(size);
    if (pre.getPreTemplate(bytes.data(), size) != size) std::abort();
  } catch (const vtk_Error&) {
    return 0;
  }
  vtk_DCR copy;
  copy.putPreTemplate(bytes.data(), size);
  if (copy.preTemplateSize() != size) std::abort();
  try {
    pre.convertPreTemplateIntoDetection();
    query(pre);
  } catch (const vtk_Error&) {
  }
  return 0;
}
