/*
 * Finds files under root directories named by an environment variable, maps file extensions to
 * class names and classes to default extensions, and reports the library's version.
 * ebs_rootPathList splits the variable into roots; ebs_composePath and ebs_getRootPath try a
 * relative name under them in list order, and the access tests and the three-argument ebs_rename
 * build on those two. The variable is read again at each call, so a change to it takes effect at
 * once.
 */
#include "Kernel/common/src/Basic/Functions.h"

#include <cstdlib>
#include <cstring>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/Test.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Functions.h"

namespace {

const char kReleaseDate[] = "Fri Jun 28 21:00:00.000 +0h 2002";

// One table row; the first table below is searched by extension, the second by class.
struct ExtensionClass {
  const char* extension;
  const char* className;
};

// Sorted by extension, ended by a sentinel row.
const ExtensionClass ebs_extensionClassNameMapG[] = {
    {"bmp", "eim_RGBByteImage"}, {"dcx", "eim_RGBByteImage"},
    {"dib", "eim_RGBByteImage"}, {"eps", "eim_RGBByteImage"},
    {"gif", "eim_RGBByteImage"}, {"ico", "eim_RGBByteImage"},
    {"iff", "eim_RGBByteImage"}, {"jpeg", "eim_RGBByteImage"},
    {"jpg", "eim_RGBByteImage"}, {"lst", "ebs_ObjectFList"},
    {"pbm", "eim_RGBByteImage"}, {"pcx", "eim_RGBByteImage"},
    {"pct", "eim_RGBByteImage"}, {"pgm", "eim_ByteImage"},
    {"pict", "eim_RGBByteImage"}, {"png", "eim_RGBByteImage"},
    {"pnm", "eim_RGBByteImage"}, {"ppm", "eim_RGBByteImage"},
    {"tga", "eim_RGBByteImage"}, {"tif", "eim_RGBByteImage"},
    {"tiff", "eim_RGBByteImage"}, {"wmf", "eim_RGBByteImage"},
    {"xbm", "eim_RGBByteImage"}, {"xpm", "eim_RGBByteImage"},
    {"zzz", "ebs_NoClass"},
};

// Searched from the top, so a class that fits several rows gets the extension of the uppermost
// one.
const ExtensionClass kDefaultExtensions[] = {
    {"tif", "eim_Image"},    {"eii", "eim_ImageInfo"}, {"eit", "eit_ImageTrafo"},
    {"eja", "eit_JetArr"},   {"egp", "egp_Graph"},     {"egm", "egm_Match"},
    {"eol", "ebs_ObjList"},  {"eia", "ebs_IntAssoc"},  {"ems", "ems_Comparable"},
};

ebs_String slashed(const char* textA) {
  ebs_String text(textA);
  text.correctDirSeparators();
  return text;
}

// A colon does not separate, so an entry such as "c:/data" stays whole; an entry cannot contain a
// blank.
bool isSeparator(char cA) { return cA == ' ' || cA == ';'; }

// Whether a relative name climbs above its starting directory.
bool escapesRoot(const ebs_String& nameA) {
  // Counts the directories entered so far. "a/../b" runs 1, 0, 1 and stays inside, while
  // "a/../../b" reaches -1 at the second ".." and is reported.
  int32 depth = 0;
  int32 start = 0;
  int32 n = nameA.length();
  while (start <= n) {
    int32 end = start;
    while (end < n && nameA[end] != '/') ++end;
    ebs_String part = nameA.subString(start, end - start);
    if (part == "..") {
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

ebs_String lowerExt(const char* nameA) {
  ebs_String ext = ebs_String(nameA).lastExt();
  ext.lower();
  return ext;
}

}  // namespace

// The value "/a;; /b/" gives "/a/" and "/b/". The trailing slash lets callers append a relative
// name directly. An unset variable gives an empty list.
ebs_StringList ebs_rootPathList(const char* envNameA) {
  ebs_StringList roots;
  const char* value = envNameA == nullptr ? nullptr : std::getenv(envNameA);
  if (value == nullptr) return roots;
  ebs_String text = slashed(value);
  int32 n = text.length();
  int32 i = 0;
  while (i < n) {
    while (i < n && isSeparator(text[i])) ++i;
    if (i >= n) break;
    int32 end = i;
    while (end < n && !isSeparator(text[end])) ++end;
    ebs_String root = text.subString(i, end - i);
    if (root[root.length() - 1] != '/') root += '/';
    roots.add(root);
    i = end;
  }
  return roots;
}

// A null or empty root counts as present even when the variable is unset;
// ebs_convertToRelativePath has to rule that case out itself.
bool ebs_rootPathExist(const char* rootA, const char* envNameA) {
  if (rootA == nullptr || rootA[0] == 0) return true;
  const char* value = envNameA == nullptr ? nullptr : std::getenv(envNameA);
  if (value == nullptr) return false;
  ebs_String root = slashed(rootA);
  // The list entries end in a slash, so without this "/data" would not match the root "/data/".
  if (root[root.length() - 1] != '/') root += '/';
  ebs_StringList roots = ebs_rootPathList(envNameA);
  return roots.firstIndexEqual(root) < roots.size();
}

ebs_String ebs_composePath(const char* nameA, const char* envNameA,
                           int32 modeA, bool* foundA) {
  if (foundA != nullptr) *foundA = false;
  ebs_String name(nameA);
  if (name.absolutePath() || (nameA != nullptr && nameA[0] == '/')) return name;
  if (envNameA == nullptr || std::getenv(envNameA) == nullptr) return name;
  name.correctDirSeparators();
  if (escapesRoot(name)) return name;
  ebs_StringList roots = ebs_rootPathList(envNameA);
  // The first root that has the file wins, so the order of the entries in the variable is their
  // priority.
  for (int32 i = 0; i < roots.size(); ++i) {
    ebs_String full = roots[i] + name;
    if (esm_accessible(full.cStr(), modeA)) {
      if (foundA != nullptr) *foundA = true;
      return full;
    }
  }
  return name;
}

// When no root matches, ebs_composePath hands back the name itself, so a file reachable without a
// root still counts as accessible.
bool ebs_accessible(const char* nameA, const char* envNameA, int32 modeA) {
  ebs_String name = slashed(nameA);
  if (envNameA != nullptr) {
    name = ebs_composePath(name.cStr(), envNameA, modeA, nullptr);
  }
  return esm_accessible(name.cStr(), modeA);
}

// Returns the caller's own pointer and not the path under the root, so the result lives as long as
// the argument and still has to be composed before the file is opened.
const char* ebs_accessiblePath(const char* firstA, const char* secondA,
                               const char* envNameA, int32 modeA) {
  if (ebs_accessible(firstA, envNameA, modeA)) return firstA;
  if (ebs_accessible(secondA, envNameA, modeA)) return secondA;
  return nullptr;
}

// Returns the root alone, with its trailing slash, so that root + name is the file. Roots are
// never empty, hence an empty result means that none applied.
ebs_String ebs_getRootPath(const char* nameA, const char* envNameA, int32 modeA,
                           bool* foundA) {
  if (foundA != nullptr) *foundA = false;
  ebs_String name = slashed(nameA);
  if (name.absolutePath() || envNameA == nullptr ||
      std::getenv(envNameA) == nullptr || escapesRoot(name)) {
    return ebs_String();
  }
  ebs_StringList roots = ebs_rootPathList(envNameA);
  for (int32 i = 0; i < roots.size(); ++i) {
    if (esm_accessible((roots[i] + name).cStr(), modeA)) {
      if (foundA != nullptr) *foundA = true;
      return roots[i];
    }
  }
  return ebs_String();
}

ebs_String ebs_convertToRelativePath(const char* pathA, const char* envNameA,
                                     int32, bool* foundA) {
  if (foundA != nullptr) *foundA = false;
  ebs_String path = slashed(pathA);
  if (envNameA == nullptr || std::getenv(envNameA) == nullptr) return path;
  // Goes from the back so that the longest root wins. With the root "/data/", the path
  // "/data/sub/a.eim" is first tried as "/data/sub", then as "/data", which leaves "sub/a.eim".
  // Starting at length - 2 skips a trailing slash, which would leave an empty rest.
  for (int32 i = path.length() - 2; i >= 0; --i) {
    if (path[i] != '/') continue;
    ebs_String prefix = path.subString(0, i);
    // ebs_rootPathExist accepts an empty root, so without the first test the leading slash of an
    // absolute path would count as a match.
    if (!prefix.empty() && ebs_rootPathExist(prefix.cStr(), envNameA)) {
      if (foundA != nullptr) *foundA = true;
      return path.subString(i + 1);
    }
  }
  return path;
}

bool ebs_absolutePath(const char* pathA) {
  return esm_absolutePath(ert_String(pathA));
}

bool ebs_localPath(const char* pathA) {
  ert_warning(
      "bool ebs_localPath( const char* pathA ): deprecated function, use "
      "ert_String::absolutePath(), if you need a true path property check, or "
      "ebs_explicitLocalPath() in ObjectPtr, if you need the original "
      "implementation, checking for a './'");
  return !ebs_absolutePath(pathA);
}

const char* ebs_rename(const char* sourceA, const char* targetA) {
  ert_warning(
      "const char* ebs_rename( const char* srcFileA, const char* dstFileA ): "
      "function deprecated, use esm_rename() instead");
  return esm_rename(sourceA, targetA);
}

// Success returns targetA as passed, not the path the file was renamed to; an inaccessible source
// or a failed rename returns null.
const char* ebs_rename(const char* sourceA, const char* targetA,
                       const char* envNameA) {
  if (!ebs_accessible(sourceA, envNameA, 4)) return nullptr;
  if (envNameA == nullptr) return ebs_rename(sourceA, targetA);
  ebs_String root = ebs_getRootPath(sourceA, envNameA, 6, nullptr);
  ebs_String source = root + slashed(sourceA);
  ebs_String target = root + slashed(targetA);
  // The target is kept under the source's root only when both then have the same pathName();
  // otherwise it is used as the caller gave it.
  if (source.pathName() != target.pathName()) target = ebs_String(targetA);
  return esm_rename(source.cStr(), target.cStr()) != nullptr ? targetA : nullptr;
}

void ebs_createDir(const char*) {
  throw ert_Error(
      "void ebs_createDir( const char* dirA ): function deprecated, use "
      "esm_createDir() instead");
}

bool ebs_imageExtension(const char* nameA) {
  ebs_String ext = lowerExt(nameA);
  return ext == "eim" || ext == "tif" || ext == "tiff" || ext == "bmp";
}

// Goes by the class in the extension table, so "eim", which has no row there, is accepted by
// ebs_imageExtension but not here.
bool ebs_extImageExtension(const char* nameA) {
  ebs_String name = ebs_classNameFromExtension(lowerExt(nameA).cStr());
  return name == "eim_RGBByteImage" || name == "eim_ByteImage";
}

ebs_String ebs_classNameFromExtension(const char* extA) {
  ebs_String ext(extA);
  ext.lower();
  for (const ExtensionClass& row : ebs_extensionClassNameMapG) {
    // The sentinel row is part of the loop and is skipped by its extension; "zzz" then ends at the
    // same default as an unknown extension.
    if (ext == row.extension && std::strcmp(row.extension, "zzz") != 0) {
      return ebs_String(row.className);
    }
  }
  return ebs_String("ebs_NoClass");
}

ebs_String ebs_defaultExtension(const ebs_ClassId& classIdA) {
  for (const ExtensionClass& row : kDefaultExtensions) {
    ebs_ClassId listed;
    listed.create(row.className);
    if (classIdA.is(listed)) return ebs_String(row.extension);
  }
  throw ert_Error(
      "ebs_String ebs_defaultExtension( const ebs_ClassId& classIdA ): no "
      "default extension defined for classIdA %s.",
      classIdA.nameE);
}

// Equals 3 * 100 + 20, the two numbers that ebs_about prints, so both places have to change
// together.
int32 ebs_version() { return 320; }

// Parses the same text that ebs_about prints, so the number and the banner cannot disagree.
double ebs_releaseDate() {
  ebs_Time time(0, true);
  time.time(kReleaseDate);
  return time.seconds();
}

ebs_String ebs_about() {
  ebs_String text("Kernel base library\n");
  text += ebs_sprintf("Version %i.%02i\n", 3, 20);
  text += ebs_sprintf("Release Date: %s\n", kReleaseDate);
  text += "--\n";
  return text;
}
