/*
 * Changes the carrier's status with two masks and streams them; the masks set by the constructor
 * leave a status unchanged.
 */
#include "Kernel/common/src/processing_modules/StatusCnv.h"

epi_StatusCnv::epi_StatusCnv() : statusAndE(0xFFFFFFFFu), statusXorE(0u) {
  processApprovedOnlyE = false;
}

epi_StatusCnv& epi_StatusCnv::operator=(const epi_StatusCnv& cnvA) {
  statusAndE = cnvA.statusAndE;
  statusXorE = cnvA.statusXorE;
  return *this;
}

void epi_StatusCnv::inProcess() const {
  // The AND comes first, so a bit it clears can still be set by the XOR: status 1100 with AND 0100
  // and XOR 0001 (binary) gives 0100, then 0101.
  dcrE.statusE = (dcrE.statusE & statusAndE) ^ statusXorE;
}

esm_OutStream& epi_StatusCnv::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  epi_cnv::putVersion(outA, pid(), kVersion);
  epi_cnv::putLine(
      outA, "#new status = ( (old status) & (status and) ) ^ (status xor)");
  epi_cnv::put(outA, "status AND = ", statusAndE);
  epi_cnv::put(outA, "status XOR = ", statusXorE);
  epi_cnv::putEnd(outA, pid());
  return outA;
}

esm_InStream& epi_StatusCnv::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  epi_cnv::getVersion(inA, pid(), kVersion);
  epi_cnv::get(inA, "status AND = ", statusAndE);
  epi_cnv::get(inA, "status XOR = ", statusXorE);
  epi_cnv::getEnd(inA);
  return inA;
}
