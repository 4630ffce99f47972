// Reads the whole input as a data-carrier memory block through the
// toolkit's handle (a refused block throws vtk_Error); a block that reads
// is written again and must read back to the same size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Kernel/common/src/Toolkit/DCR.h"
#include "Kernel/common/src/Toolkit/Init.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vtk_init();
  if (sizeA > (1u << 20)) return 0;
  vtk_DCR dcr;
  try {
    dcr.read(dataA, static_cast<int32>(sizeA));
  } catch (const vtk_Error&) {
    return 0;
  }
  const uint32 size = dcr.writeMemSize();
  std::vector<char> block(size);
  if (dcr.write(block.data(), static_cast<int32>(size)) !=
      static_cast<int32>(size)) {
    std::abort();
  }
  vtk_DCR again;
  again.read(block.data(), static_cast<int32>(size));
  if (again.writeMemSize() != size) std::abort();
  // The queries answer or refuse; none may crash.
  float f = 0;
  try {
    again.numberOfNodes();
    again.getPoseAngles(&f, &f, &f);
    again.getPoseMatrix(&f, &f, &f, &f, &f, &f, &f, &f, &f);
    again.getLightInfo(&f, &f, &f, &f);
    again.userDataSize();
    again.trackID();
  } catch (const vtk_Error&) {
  }
  return 0;
}
