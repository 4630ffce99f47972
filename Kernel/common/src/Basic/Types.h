#ifndef KERNEL_COMMON_SRC_BASIC_TYPES_H_
#define KERNEL_COMMON_SRC_BASIC_TYPES_H_

#include "Kernel/common/src/Basic/EnumText.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// Enumerations of the basic library that other modules store by name.
enum ebs_ColorType {
  ebs_BLUE = 1,
  ebs_GREEN = 2,
  ebs_RED = 3,
  ebs_GRAY = 4,
};

enum ebs_DCRType {
  ebs_MATCH_DCR = 1,
  ebs_DETECTOR_DCR = 2,
  // 3 has no name.
  ebs_COMMON_DCR = 4,
};

enum ebs_ObjListMode {
  ebs_COLLECTIVE = 1,
  ebs_DISTRIBUTIVE = 2,
};

// The component taken from a complex-valued pixel. Over int32, so a number
// from outside is a value of it that the callers can refuse.
enum ebs_CmplConvType : int32 {
  ebs_REAL_PART = 1,
  ebs_IMAG_PART = 2,
  ebs_MAGNITUDE = 3,
};

// Each operator<< on a string replaces its content with the value's name
// (a value without a name throws ert_Error); on a stream it writes the name
// with no separator. Each operator>> takes the value whose name equals the
// text exactly (anything else throws ert_Error); from a stream it reads one
// word first.
ebs_String& operator<<(ebs_String& stringA, ebs_ColorType colorTypeA);
ebs_String& operator<<(ebs_String& stringA, ebs_DCRType dcrTypeA);
ebs_String& operator<<(ebs_String& stringA, ebs_ObjListMode objListModeA);
esm_OutStream& operator<<(esm_OutStream& outA, ebs_ColorType colorTypeA);
esm_OutStream& operator<<(esm_OutStream& outA, ebs_DCRType dcrTypeA);
esm_OutStream& operator<<(esm_OutStream& outA, ebs_ObjListMode objListModeA);
const ebs_String& operator>>(const ebs_String& stringA,
                             ebs_ColorType& colorTypeA);
const ebs_String& operator>>(const ebs_String& stringA, ebs_DCRType& dcrTypeA);
const ebs_String& operator>>(const ebs_String& stringA,
                             ebs_ObjListMode& objListModeA);
esm_InStream& operator>>(esm_InStream& inA, ebs_ColorType& colorTypeA);
esm_InStream& operator>>(esm_InStream& inA, ebs_DCRType& dcrTypeA);
esm_InStream& operator>>(esm_InStream& inA, ebs_ObjListMode& objListModeA);

EBS_DECLARE_ENUM_TEXT(ebs_CmplConvType, ebs_string);

// The value's name as a new string.
ebs_String ebs_string(ebs_ColorType colorTypeA);
ebs_String ebs_string(ebs_DCRType dcrTypeA);
ebs_String ebs_string(ebs_ObjListMode objListModeA);

#endif  // KERNEL_COMMON_SRC_BASIC_TYPES_H_
