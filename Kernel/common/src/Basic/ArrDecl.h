#ifndef KERNEL_COMMON_SRC_BASIC_ARRDECL_H_
#define KERNEL_COMMON_SRC_BASIC_ARRDECL_H_

// The typed arrays convert into each other; each header declares the others.
class ebs_IntArr;
class ebs_FloatArr;
class ebs_DoubleArr;
class ebs_ShortArr;
class ebs_ByteArr;
class ebs_BoolArr;
class ebs_Int64Arr;
class ebs_ComplexArr;
class ebs_AbsPhaseArr;

#endif  // KERNEL_COMMON_SRC_BASIC_ARRDECL_H_
