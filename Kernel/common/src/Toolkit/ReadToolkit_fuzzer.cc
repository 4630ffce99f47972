// Reads the whole input twice through the toolkit's carrier handle: as a
// data-carrier memory block and as pre-template bytes (each refused read
// throws vtk_Error). A block that reads is written again and must read back
// to the same size; a pre-template that reads and copies out must copy in
// again to the same size. The image and template queries then answer or
// refuse on what was read; none may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Kernel/common/src/Toolkit/DCR.h"
#include "Kernel/common/src/Toolkit/Init.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vtk_init();
  if (sizeA > (1u << 20)) return 0;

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
