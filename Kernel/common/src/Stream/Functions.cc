/*
 * Makes, copies, renames, removes and tests files, and opens file streams by name. Wide-character
 * forms convert the path through narrow() and pass it to the multibyte form, which does the work;
 * normalising instead acts on the wide string itself. Renaming, removing and access tests correct
 * the separators on a copy made by slashed(), while copying, sizing and emptying hand the path to
 * the file streams. No state is kept between calls.
 */
#include "Kernel/common/src/Stream/Functions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/Functions.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

namespace {

ert_String narrow(const ert_TmplString<wchar_t>& pathA) {
  ert_String result;
  ert_convert(pathA, result, ert_MBCS_LOCALE);
  return result;
}

ert_String narrow(const wchar_t* pathA) {
  return narrow(ert_TmplString<wchar_t>(pathA));
}

ert_String slashed(const char* pathA) {
  ert_String path(pathA);
  path.correctDirSeparators();
  return path;
}

}  // namespace

// The mask keeps the low 16 bits of the mode: 0x101C0 becomes 0x1C0, which is 0700. The process
// umask still applies on top.
int esm_mkdir(const char* pathA, int modeA) {
  return ::mkdir(pathA, static_cast<mode_t>(modeA & 0xffff));
}

int esm_mkdir(const ert_TmplString<wchar_t>& pathA, int modeA) {
  return esm_mkdir(narrow(pathA).cStr(), modeA);
}

void esm_createDir(const char* pathA, int modeA) {
  if (pathA == nullptr) return;
  ert_String path = slashed(pathA);
  // Trailing slashes go first so that "a/b/" and "a/b" name the same last level. A path of slashes
  // alone becomes empty and returns below.
  while (path.length() > 0 && path[path.length() - 1] == '/') {
    path.remove(path.length() - 1, 1);
  }
  if (path.empty() || path == ".") return;
  std::vector<ert_String> missing;
  // Walks up from the deepest level until something exists. With only "x" present, "x/b/c"
  // collects "x/b/c", then "x/b". F_OK asks only for existence, so a regular file also ends the
  // walk, and creating a directory beneath it then fails.
  while (!path.empty() && !esm_accessible(path.cStr(), F_OK)) {
    missing.push_back(path);
    path = path.pathName();
  }
  // mkdir makes one level at a time, so the list is worked backwards, parents before children.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (esm_mkdir(it->cStr(), modeA) != 0) {
      throw ert_Error(
          "esm_createDir( const char* dirA ): could not create directory '%s'",
          it->cStr());
    }
  }
}

void esm_createDir(const wchar_t* pathA, int modeA) {
  if (pathA == nullptr) return;
  esm_createDir(narrow(pathA).cStr(), modeA);
}

const char* esm_copy(const char* sourceA, const char* targetA) {
  ert_String source(sourceA), target(targetA);
  source.normalizePath();
  target.normalizePath();
  // Must come before the target is opened: opening truncates it, which would empty the source when
  // both are the same file.
  if (source == target) return targetA;
  // The source is opened first, so a missing source throws while the target is still untouched.
  esm_InFStream in(ert_String(sourceA), esm_IO_BINARY);
  esm_OutFStream out;
  out.open(ert_String(targetA), esm_IO_BINARY, true);
  if (!in.open() || !out.open()) return nullptr;
  std::vector<unsigned char> buffer(esm_InFStream::kWindowSize);
  while (!in._eof()) {
    int64 n = in._read(buffer.data(), static_cast<int64>(buffer.size()));
    // Stops the loop if a read delivers nothing although the end is not reached. A 40000-byte file
    // arrives as 16384, 16384 and 7232 bytes.
    if (n <= 0) break;
    out._write(buffer.data(), n);
  }
  in.close();
  out.close();
  return targetA;
}

const wchar_t* esm_copy(const wchar_t* sourceA, const wchar_t* targetA) {
  // The multibyte result points into a temporary that dies with this statement, so it is only
  // tested for null and the caller's own pointer is returned.
  return esm_copy(narrow(sourceA).cStr(), narrow(targetA).cStr()) != nullptr
             ? targetA
             : nullptr;
}

int64 esm_filesize(const ert_String& pathA) {
  esm_InFStream in(pathA, esm_IO_BINARY);
  return in.length();
}

int64 esm_filesize(const ert_TmplString<wchar_t>& pathA) {
  return esm_filesize(narrow(pathA));
}

ert_String esm_currentDir() { return ert_String(ert_currentDirText().c_str()); }

void esm_currentDir(ert_String& dirA) { dirA = esm_currentDir(); }

void esm_currentDir(ert_TmplString<wchar_t>& dirA) {
  ert_convert(esm_currentDir(), dirA, ert_MBCS_LOCALE);
}

bool esm_absolutePath(const ert_String& pathA) { return pathA.absolutePath(); }

bool esm_absolutePath(const ert_TmplString<wchar_t>& pathA) {
  return esm_absolutePath(narrow(pathA));
}

void esm_normalizePath(ert_String& pathA) { pathA.normalizePath(); }

void esm_normalizePath(ert_TmplString<wchar_t>& pathA) { pathA.normalizePath(); }

const char* esm_rename(const char* fromA, const char* toA) {
  // The system sees corrected copies, but the caller gets back its own pointer with the separators
  // as passed. An existing target file is replaced, as POSIX rename does.
  return std::rename(slashed(fromA).cStr(), slashed(toA).cStr()) == 0 ? toA
                                                                      : nullptr;
}

const wchar_t* esm_rename(const wchar_t* fromA, const wchar_t* toA) {
  return esm_rename(narrow(fromA).cStr(), narrow(toA).cStr()) != nullptr
             ? toA
             : nullptr;
}

void esm_remove(const char* pathA) { std::remove(slashed(pathA).cStr()); }

void esm_remove(const wchar_t* pathA) { esm_remove(narrow(pathA).cStr()); }

void esm_createEmptyFile(const char* pathA) {
  esm_OutFStream out;
  out.open(ert_String(pathA), esm_IO_BINARY, true);
  out.close();
}

void esm_createEmptyFile(const wchar_t* pathA) {
  esm_createEmptyFile(narrow(pathA).cStr());
}

bool esm_accessible(const char* pathA, int modeA) {
  // access() judges by the real user id, not the effective one, and follows symbolic links, so a
  // dangling link counts as absent.
  return ::access(slashed(pathA).cStr(), modeA) == 0;
}

bool esm_accessible(const wchar_t* pathA, int modeA) {
  return esm_accessible(narrow(pathA).cStr(), modeA);
}

ert_TmplPtr<esm_InStream> esm_inStreamOpen(const ert_String& nameA,
                                           esm_IOType kindA) {
  esm_InFStream* stream = new esm_InFStream();
  ert_TmplPtr<esm_InStream> result;
  // Adopted before open() so that the stream is released if opening throws.
  result.adopt(stream);
  stream->open(nameA, kindA);
  return result;
}

ert_TmplPtr<esm_OutStream> esm_outStreamOpen(const ert_String& nameA,
                                             esm_IOType kindA,
                                             bool truncateA) {
  esm_OutFStream* stream = new esm_OutFStream();
  ert_TmplPtr<esm_OutStream> result;
  // Same order as for input streams: ownership first, then the open that may throw.
  result.adopt(stream);
  stream->open(nameA, kindA, truncateA);
  return result;
}

ert_TmplPtr<esm_InStream> esm_inStreamOpen(
    const ert_TmplString<wchar_t>& nameA, esm_IOType kindA) {
  return esm_inStreamOpen(narrow(nameA), kindA);
}

ert_TmplPtr<esm_OutStream> esm_outStreamOpen(
    const ert_TmplString<wchar_t>& nameA, esm_IOType kindA, bool truncateA) {
  return esm_outStreamOpen(narrow(nameA), kindA, truncateA);
}
