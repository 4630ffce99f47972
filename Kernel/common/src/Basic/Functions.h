#ifndef KERNEL_COMMON_SRC_BASIC_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_BASIC_FUNCTIONS_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/StringList.h"

// Root directories: the value of an environment variable (QVM_PATH for the
// kernel's data) split at runs of blanks and semicolons, each entry with
// "/" separators and a trailing "/". Read at every call. A relative name
// that would climb out of its root with ".." is never looked up under one.
ebs_StringList ebs_rootPathList(const char* envNameA);
bool ebs_rootPathExist(const char* rootA, const char* envNameA);
// The name under the first root where it is accessible with modeA; absolute
// names, an unset variable and unmatched names come back unchanged.
ebs_String ebs_composePath(const char* nameA, const char* envNameA,
                           int32 modeA, bool* foundA);
bool ebs_accessible(const char* nameA, const char* envNameA, int32 modeA);
const char* ebs_accessiblePath(const char* firstA, const char* secondA,
                               const char* envNameA, int32 modeA);
// The first root under which the relative name is accessible; empty when
// none is.
ebs_String ebs_getRootPath(const char* nameA, const char* envNameA, int32 modeA,
                           bool* foundA);
// The part of the path behind its longest leading root.
ebs_String ebs_convertToRelativePath(const char* pathA, const char* envNameA,
                                     int32 modeA, bool* foundA);
bool ebs_absolutePath(const char* pathA);
// Deprecated forms (each warns).
bool ebs_localPath(const char* pathA);
const char* ebs_rename(const char* sourceA, const char* targetA);
const char* ebs_rename(const char* sourceA, const char* targetA,
                       const char* envNameA);
// Always throws: use esm_createDir.
void ebs_createDir(const char* dirA);

// Extensions.
bool ebs_imageExtension(const char* nameA);
bool ebs_extImageExtension(const char* nameA);
// The class that reads files of the extension; "ebs_NoClass" when none.
ebs_String ebs_classNameFromExtension(const char* extA);
ebs_String ebs_defaultExtension(const ebs_ClassId& classIdA);

// The library's version (320), release date and banner.
int32 ebs_version();
double ebs_releaseDate();
ebs_String ebs_about();

#endif  // KERNEL_COMMON_SRC_BASIC_FUNCTIONS_H_
