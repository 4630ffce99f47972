/*
 * All three process forms here throw an ert_Error, so a concrete detector works only through the
 * forms it overrides. They touch neither pixels nor output arrays, and a form that was not
 * overridden fails when it is called, not when it is compiled.
 */
#include "Kernel/common/src/bit_image_detectors/Detector.h"

#include "Kernel/common/src/Runtime/Error.h"

int32 vbf_Detector::process(const eim_Image& imageA, const ets_IntRect&,
                            vde_DetInfoArr&) const {
  // The image's class is named too; the forms below take only eim_ByteImage and name just the
  // detector.
  throw ert_Error("%s:\n%s is not handled in %s",
                  "int32 process( const eim_Image& imageA, const ets_IntRect& "
                  "regionA, vde_DetInfoArr& infoArrA ) const",
                  imageA.pid().nameE, pid().nameE);
}

int32 vbf_Detector::process(const eim_ByteImage&, ets_Float3DVecArr&,
                            ebs_FloatArr&) const {
  throw ert_Error("%s:\nFunction is not implemented in %s",
                  "int32 vbf_Detector::process( const eim_ByteImage& imageA, "
                  "ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA ) const",
                  pid().nameE);
}

int32 vbf_Detector::process(const eim_ByteImage&, const ets_Float3DVecArr&,
                            ets_Float3DVecArr&, ebs_FloatArr&) const {
  throw ert_Error(
      "%s:\nFunction is not implemented in %s",
      "int32 vbf_Detector::process( const eim_ByteImage& imageA, const "
      "ets_Float3DVecArr& inUlsArrA, ets_Float3DVecArr& outUlsArrA, "
      "ebs_FloatArr& outActArrA ) const",
      pid().nameE);
}
