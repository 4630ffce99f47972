/*
 * Supplies the conversion error texts of the two nested array classes and the loaders of the
 * pointer class; loading by file name opens the file with esm_IO_DETECT and hands the stream to
 * the stream loader.
 */
#include "Kernel/common/src/Basic/FloatArrArr.h"

#include "Kernel/common/src/Stream/InFStream.h"

const char ebs_FloatArrArr::kCannotConvert[] =
    "ebs_Object& ebs_FloatArrArr::operator=( const ebs_Object& objectA ) : "
    "cannot convert class '%s&' into '%s&'";
const char ebs_FloatArrArrArr::kCannotConvert[] =
    "ebs_Object& ebs_FloatArrArrArr::operator=( const ebs_Object& objectA ) : "
    "cannot convert class '%s&' into '%s&'";

ebs_FloatArrArrArrPtr& ebs_FloatArrArrArrPtr::load(esm_InStream& inA) {
  readFresh(inA);
  return *this;
}

ebs_FloatArrArrArrPtr& ebs_FloatArrArrArrPtr::load(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  return load(in);
}
