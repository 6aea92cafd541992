// Path.cpp: path splitting and joining as strings, and composition as split-then-join, so every result
// comes out in one normal form.
#include "Base/Rtl/Path.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

namespace {

bool IsSlash(wchar ch) {
    return ch == u'\\' || ch == u'/';
}

// Only A to Z are folded, by adding 32 ('A' 65 becomes 'a' 97). Other letters, accented ones
// included, must match exactly when paths are compared.
wchar FoldCase(wchar ch) {
    return ch >= u'A' && ch <= u'Z' ? (wchar)(ch + 32) : ch;
}

// Copies count characters (cut to PATH_PART_CHARS - 1) into an optional part.
void CopyPart(wchar* part, const wchar* from, size_t count) {
    // A null part means the caller does not want it. A longer run is cut at 255 characters, so the
    // terminator still fits.
    if (!part) return;
    if (count > PATH_PART_CHARS - 1) count = PATH_PART_CHARS - 1;
    for (size_t i = 0; i < count; ++i) part[i] = from[i];
    part[count] = 0;
}

// Bounded writer that turns "/" into "\".
struct PathWriter {
    wchar* dest;
    // Once room reaches 0, further characters are dropped without a sign, so a caller that must
    // know about a cut has to work out the length itself. The terminator is also the caller's job,
    // at dest[used].
    unsigned room; // characters that may still be written before the terminator
    unsigned used;
    wchar last;
    void Put(wchar ch) {
        if (!room) return;
        ch = ch == u'/' ? u'\\' : ch;
        dest[used++] = ch;
        last = ch;
        --room;
    }
    void Put(const wchar* text) {
        while (*text) Put(*text++);
    }
};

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
    // The whole of dir goes in as the folder part, drive letter included, so it is not subject to
    // the part size of PathSplit. "C:\a" and "\b.txt" give "C:\a\b.txt".
    PathMake(dst, dstChars, nullptr, dirCopy, fileCopy, nullptr);
}

void PathGetDir(wchar* dst, const wchar* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    PathParts parts;
    // Split has copied everything into local parts before PathMake writes, so dst may be src here
    // and in the functions below that work the same way.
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

// A null or empty ext removes the extension, because PathMake leaves out empty parts.
void PathSetExtension(wchar* dst, const wchar* src, const wchar* ext, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    // PathMake reads ext last, when dst has already been overwritten.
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
    // A lone trailing dot counts as an extension: "a." splits into "a" and ".", so it stays "a."
    // and gets no default.
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.name, parts.ext[0] ? parts.ext : ext);
}

// The result is returned by value, so the text of a temporary stays valid only until the end of
// the full expression that calls this.
PathShown PathShow(const wchar* path) {
    ASSERT(path);
    PathShown shown;
    StrCopy(shown.text, path, MAX_PATH);
    for (wchar* at = shown.text; *at; ++at)
        if (*at == u'\\') *at = u'/';
    return shown;
}

bool PathIsRelative(const wchar* path) {
    ASSERT(path);
    if (IsSlash(path[0])) return false;
    // Testing path[0] first keeps an empty path from being read past its terminator.
    return !(path[0] && path[1] == u':');
}

const wchar* PathFindFileName(const wchar* path) {
    ASSERT(path);
    const wchar* start = path;
    if (IsSlash(path[0]) && IsSlash(path[1])) {
        // Behind the network root \\server\share.
        start = path + 2;
        while (*start && !IsSlash(*start)) ++start;
        if (*start) ++start;
        while (*start && !IsSlash(*start)) ++start;
    }
    // For a bare "\\server\share" this is already the terminator, so the share is not taken for a
    // file name.
    const wchar* name = start;
    for (const wchar* p = start; *p; ++p)
        if (IsSlash(*p) || *p == u':') name = p + 1;
    return name;
}

const wchar* PathFindExtension(const wchar* path) {
    // Only the file name is searched, so the dot in "a.b\c" is not found. The result is never null
    // and can be read as a string, empty when there is no extension.
    ASSERT(path);
    const wchar* name = PathFindFileName(path);
    const wchar* dot = StrChrR(name, u'.');
    return dot ? dot : name + StrLen(name);
}

void PathMake(wchar* dest, unsigned destChars, const wchar* drive, const wchar* dir, const wchar* name,
              const wchar* ext) {
    ASSERT(dest);
    ASSERT(dest != drive);
    ASSERT(dest != dir);
    ASSERT(dest != name);
    ASSERT(dest != ext);
    if (!destChars) return;
    // One character is held back for the terminator, so out.used is at most destChars - 1 at the
    // end.
    PathWriter out = {dest, destChars - 1, 0, 0};
    bool hasDrive = drive && drive[0];
    if (hasDrive) {
        ASSERT(!IsSlash(drive[StrLen(drive) - 1]));
        out.Put(drive);
    }
    if (dir && dir[0]) {
        // Drive "C:" and dir "a" give "C:\a\".
        if (hasDrive && !IsSlash(dir[0])) out.Put(u'\\');
        out.Put(dir);
        if (!IsSlash(dir[StrLen(dir) - 1])) out.Put(u'\\');
    }
    // dir already ends with a slash at this point, so one leading slash of name is skipped to
    // avoid doubling it.
    if (name && name[0]) out.Put(IsSlash(name[0]) ? name + 1 : name);
    if (ext && ext[0]) {
        if (ext[0] != u'.') out.Put(u'.');
        out.Put(ext);
    }
    dest[out.used] = 0;
}

// The path is cut into four adjoining ranges: path to driveEnd, to nameStart, to dot, to end.
// Joined again they give the path back, unless a part was cut. "\\srv\share\d\f.x" gives
// "\\srv\share", "\d\", "f" and ".x".
void PathSplit(const wchar* path, wchar* drive, wchar* dir, wchar* name, wchar* ext) {
    ASSERT(path);
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != name);
    ASSERT(path != ext);
    const wchar* driveEnd = path;
    if (IsSlash(path[0]) && IsSlash(path[1])) {
        driveEnd = path + 2;
        while (*driveEnd && !IsSlash(*driveEnd)) ++driveEnd; // server
        // Without a share the whole path is the drive, and the other parts come out empty.
        if (*driveEnd) {
            ++driveEnd;
            while (*driveEnd && !IsSlash(*driveEnd)) ++driveEnd; // share
        }
    } else if (path[0] && path[1] == u':') {
        driveEnd = path + 2;
    }
    const wchar* nameStart = driveEnd;
    const wchar* end = driveEnd;
    for (; *end; ++end)
        if (IsSlash(*end)) nameStart = end + 1;
    const wchar* dot = nullptr;
    // Starting at nameStart keeps folder dots out: "C:\a.b\c" has name "c" and no extension.
    for (const wchar* p = nameStart; p < end; ++p)
        if (*p == u'.') dot = p;
    if (!dot) dot = end;
    CopyPart(drive, path, (size_t)(driveEnd - path));
    CopyPart(dir, driveEnd, (size_t)(nameStart - driveEnd));
    CopyPart(name, nameStart, (size_t)(dot - nameStart));
    CopyPart(ext, dot, (size_t)(end - dot));
}

// Finds the last component boundary that both paths share, writes one ".." for each folder of from
// behind it, then appends the rest of to. From "C:\a\b\x.txt" to "C:\a\c.txt" the boundary is at
// index 4, one folder (b) remains, and the result is "..\c.txt".
bool PathMakeRelative(wchar* dest, unsigned fromFlags, const wchar* from, unsigned toFlags, const wchar* to,
                      unsigned destChars) {
    ASSERT(dest);
    ASSERT(from);
    ASSERT(to);
    ASSERT(destChars);
    (void)toFlags; // only from's folder matters: the rest of to is kept as it is
    // dest is emptied before the inputs are read, so it must be neither from nor to.
    dest[0] = 0;
    // Why: the common prefix is taken against from's folder, not from itself, so that a file name in
    // from can never count as a shared component (from a\f.txt to a\f.txt must not give ".").
    wchar fromDir[MAX_PATH];
    if (fromFlags & PATH_RELATIVE_FOLDER)
        StrCopy(fromDir, from, MAX_PATH);
    else
        PathGetDir(fromDir, from, MAX_PATH);

    // Index of the last shared boundary, a slash or the end of a path; -1 while there is none.
    int prefix = -1;
    for (unsigned i = 0;; ++i) {
        wchar a = fromDir[i], b = to[i];
        bool boundaryA = !a || IsSlash(a), boundaryB = !b || IsSlash(b);
        if (boundaryA && boundaryB) {
            // At index 0 a boundary counts only when both paths start with a slash; an empty path
            // shares nothing.
            if (i > 0 || (a && b)) prefix = (int)i;
            if (!a || !b) break;
            continue;
        }
        // A component that ends in one path only is not shared: "a\b" and "a\bc" have just "a" in
        // common, so prefix stays 1.
        if (boundaryA || boundaryB || FoldCase(a) != FoldCase(b)) break;
    }
    if (prefix < 0) return false;

    PathWriter out = {dest, destChars - 1, 0, 0};
    unsigned steps = 0;
    // Runs of slashes are skipped as one, so the trailing slash left by PathGetDir adds no step.
    for (const wchar* p = fromDir + prefix; *p;) {
        while (IsSlash(*p)) ++p;
        if (!*p) break;
        while (*p && !IsSlash(*p)) ++p;
        ++steps;
    }
    if (!steps) out.Put(u'.');
    // The last ".." gets no slash, because the rest of to brings its own.
    for (unsigned i = 0; i < steps; ++i) out.Put(i + 1 < steps ? u"..\\" : u"..");
    if (to[prefix]) {
        ASSERT(IsSlash(to[prefix]));
        out.Put(to + prefix);
    }
    // Each step takes three characters except the last, which takes two; a lone "." takes one. In
    // the example above, 1 * 3 - 1 + 6 = 8, so destChars must be at least 9. The writer would cut
    // silently, hence the separate count.
    unsigned needed = (steps ? steps * 3 - 1 : 1) + StrLen(to + prefix);
    if (needed > destChars - 1) {
        dest[0] = 0;
        return false;
    }
    dest[out.used] = 0;
    return true;
}
