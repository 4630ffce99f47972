/*
 * Keeps the jets of many points in one block of numberE x jetSizeE coefficients, which is either
 * its own or the caller's. The methods that change the block or the bank here finish with
 * pointView(0), so that the shared view follows the change.
 */
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"

void egc_APhHomCueArr::free() {
  arrE.deletePtrs();
  numberE = 0;
  jetSizeE = 0;
  pointView(0);
}

void egc_APhHomCueArr::gaborParam(const egc_GaborParam& paramA) {
  if (numberE > 0 && paramA.size() != jetSizeE) {
    throw ert_RangeError(
        "void egc_APhHomCueArr::gaborParam( const egc_GaborParam& paramA ): "
        "%i kernels for jets of %i coefficients",
        paramA.size(), jetSizeE);
  }
  viewE.gaborParamE = paramA;
  jetSizeE = paramA.size();
  pointView(0);
}

void egc_APhHomCueArr::setExternalData(int32 nA, ebs_AbsPhase* dataA) {
  // The product is formed in 64 bits, since 60000000 jets of 40 coefficients would overflow int32.
  // The bank must be set beforehand, as it supplies jetSizeE.
  const int64 total = static_cast<int64>(nA) * jetSizeE;
  if (nA < 0 || total > 0x7fffffff || (total > 0 && dataA == nullptr)) {
    throw ert_RangeError(
        "void egc_APhHomCueArr::setExternalData( int32 nA, ebs_AbsPhase* "
        "dataA ): %i jets of %i coefficients",
        nA, jetSizeE);
  }
  // Released before the pointer is replaced, or an owned block would leak.
  arrE.deletePtrs();
  arrE.arrPtrE = dataA;
  arrE.sizeE = static_cast<int32>(total);
  numberE = nA;
  pointView(0);
}

egc_APhHomCueArr& egc_APhHomCueArr::operator=(const egc_APhCompactCueArr& arrA) {
  const egc_GaborParam param = arrA.gaborParam();
  if (arrA.dataE.size() != 2 * static_cast<int64>(arrA.size()) * param.size()) {
    throw ert_Error(
        "egc_APhHomCueArr& egc_APhHomCueArr::operator=( const "
        "egc_APhCompactCueArr& aphCompactCueArrA ):\n%i values for %i jets of "
        "%i coefficients",
        arrA.dataE.size(), arrA.size(), param.size());
  }
  init(arrA.size(), param);
  const int16* in = arrA.dataE.arrPtrE;
  for (int32 i = 0; i < arrE.size(); ++i) {
    // The factor is 2^-14, so a stored 8192 becomes 0.5.
    arrE.arrPtrE[i] = ebs_AbsPhase(in[2 * i] * 0.000061035156f, ebs_Phase(in[2 * i + 1]));
  }
  return *this;
}

ebs_Object& egc_APhHomCueArr::operator=(const ebs_Object& objectA) {
  if (const auto* h = as<egc_APhHomCueArr>(objectA, egc_APH_HOM_CUE_ARR_ID)) {
    return operator=(*h);
  }
  if (const auto* c = as<egc_APhCompactCueArr>(objectA, egc_APH_COMPACT_CUE_ARR_ID)) {
    return operator=(*c);
  }
  cannotConvert(objectA);
}
