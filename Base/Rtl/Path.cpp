// Path.cpp: path composition as split-then-join, so every result comes out in one normal form.
#include "Base/Rtl/Path.h"

#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

namespace {

struct PathParts {
    wchar drive[PATH_PART_CHARS];
    wchar dir[PATH_PART_CHARS];
    wchar name[PATH_PART_CHARS];
    wchar ext[PATH_PART_CHARS];
};

void Split(const wchar* src, PathParts* parts) {
    PathSplit(src, parts->drive, parts->dir, parts->name, parts->ext);
}

} // namespace

void PathCombine(wchar* dst, const wchar* dir, const wchar* file, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(dir);
    ASSERT(file);
    // Why: either input may be the destination, and PathMake refuses a destination that is one of its parts.
    wchar dirCopy[MAX_PATH], fileCopy[MAX_PATH];
    StrCopy(dirCopy, dir, MAX_PATH);
    StrCopy(fileCopy, file, MAX_PATH);
    PathMake(dst, dstChars, nullptr, dirCopy, fileCopy, nullptr);
}

void PathGetProgramDir(wchar* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    wchar exe[MAX_PATH];
    if (!PathGetExeName(exe, MAX_PATH)) {
        dst[0] = 0;
        return;
    }
    PathGetDir(dst, exe, dstChars);
}

void PathGetDir(wchar* dst, const wchar* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    PathParts parts;
    Split(src, &parts);
    PathMake(dst, dstChars, parts.drive, parts.dir, nullptr, nullptr);
}

void PathGetBase(wchar* dst, const wchar* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    PathParts parts;
    Split(src, &parts);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.name, nullptr);
}

void PathGetFileName(wchar* dst, const wchar* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    PathParts parts;
    Split(src, &parts);
    PathMake(dst, dstChars, nullptr, nullptr, parts.name, parts.ext);
}

void PathSetExtension(wchar* dst, const wchar* src, const wchar* ext, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    ASSERT(dst != ext);
    PathParts parts;
    Split(src, &parts);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.name, ext);
}

void PathSetDefaultExtension(wchar* dst, const wchar* src, const wchar* ext, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    ASSERT(dst != ext);
    PathParts parts;
    Split(src, &parts);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.name, parts.ext[0] ? parts.ext : ext);
}
