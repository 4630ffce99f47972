#ifndef KERNEL_COMMON_SRC_STREAM_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_STREAM_FUNCTIONS_H_

#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Runtime/TmplString.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// File-system functions of the kernel. Paths are multibyte kernel strings;
// backslashes are taken as "/". Every path function also has a wide form
// that converts the path with the current locale and calls the multibyte
// form.

// Creates one directory (mode cut to 16 bits); the system's result.
int esm_mkdir(const char* pathA, int modeA);
int esm_mkdir(const ert_TmplString<wchar_t>& pathA, int modeA);
// Creates the directory and every missing parent; throws ert_Error when one
// cannot be created (those made before it stay). Null, empty and "." do
// nothing.
void esm_createDir(const char* pathA, int modeA);
void esm_createDir(const wchar_t* pathA, int modeA);
// Copies a file and returns targetA; when both names normalise to the same
// path nothing is touched. Open errors of the file streams propagate.
const char* esm_copy(const char* sourceA, const char* targetA);
const wchar_t* esm_copy(const wchar_t* sourceA, const wchar_t* targetA);
// Length of the file in bytes; a file that cannot be opened throws the
// input stream's open error.
int64 esm_filesize(const ert_String& pathA);
int64 esm_filesize(const ert_TmplString<wchar_t>& pathA);
// The current directory; empty (with a warning) when it cannot be found.
ert_String esm_currentDir();
void esm_currentDir(ert_String& dirA);
void esm_currentDir(ert_TmplString<wchar_t>& dirA);
// "/..." or a drive path "X:/...".
bool esm_absolutePath(const ert_String& pathA);
bool esm_absolutePath(const ert_TmplString<wchar_t>& pathA);
// ert_TmplString::normalizePath in place.
void esm_normalizePath(ert_String& pathA);
void esm_normalizePath(ert_TmplString<wchar_t>& pathA);
// Returns toA on success, null on failure.
const char* esm_rename(const char* fromA, const char* toA);
const wchar_t* esm_rename(const wchar_t* fromA, const wchar_t* toA);
// Removes a file or empty directory; failures are not reported.
void esm_remove(const char* pathA);
void esm_remove(const wchar_t* pathA);
// Creates an empty file or empties an existing one.
void esm_createEmptyFile(const char* pathA);
void esm_createEmptyFile(const wchar_t* pathA);
// The system's access test with modeA (F_OK, R_OK, W_OK, X_OK).
bool esm_accessible(const char* pathA, int modeA);
bool esm_accessible(const wchar_t* pathA, int modeA);

// File streams on the heap held by the returned pointer alone.
ert_TmplPtr<esm_InStream> esm_inStreamOpen(const ert_String& nameA,
                                           esm_IOType kindA);
ert_TmplPtr<esm_OutStream> esm_outStreamOpen(const ert_String& nameA,
                                             esm_IOType kindA, bool truncateA);
ert_TmplPtr<esm_InStream> esm_inStreamOpen(
    const ert_TmplString<wchar_t>& nameA, esm_IOType kindA);
ert_TmplPtr<esm_OutStream> esm_outStreamOpen(
    const ert_TmplString<wchar_t>& nameA, esm_IOType kindA, bool truncateA);

#endif  // KERNEL_COMMON_SRC_STREAM_FUNCTIONS_H_
