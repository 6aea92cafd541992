// Path.h: splitting, joining, composing and decomposing the program's wide paths (Windows form: either
// slash read, "\" written), as strings: nothing here asks the system (that is Base/Os/Win32/OsPath.h).
#pragma once

#include "Base/Rtl/Types.h"

// Longest path in characters, terminator included; longer paths are refused where a system call is made.
constexpr unsigned MAX_PATH = 260;
// Size in characters, terminator included, of each part that PathSplit writes.
constexpr unsigned PATH_PART_CHARS = 256;

// Every routine writes at most dstChars - 1 characters and a terminator, turns "/" into "\", and asserts
// on a null destination or source and on dstChars 0. Any thread.

// dir, a "\" when dir does not end with a slash, and file without one leading slash. Either input may be
// dst itself.
void PathCombine(wchar* dst, const wchar* dir, const wchar* file, unsigned dstChars);
void PathGetDir(wchar* dst, const wchar* src, unsigned dstChars);      // drive and folder, ending with "\"
void PathGetBase(wchar* dst, const wchar* src, unsigned dstChars);     // src without its extension
void PathGetFileName(wchar* dst, const wchar* src, unsigned dstChars); // name and extension
// src with its extension replaced by ext ("." added when ext lacks it); dst must not be ext.
void PathSetExtension(wchar* dst, const wchar* src, const wchar* ext, unsigned dstChars);
// src as it is when it has an extension, else with ext; dst must not be ext.
void PathSetDefaultExtension(wchar* dst, const wchar* src, const wchar* ext, unsigned dstChars);

// A path as the user and the log see it: the system's form, every "\" written as "/" (the program keeps
// its paths in the Windows form only inside). Cut to MAX_PATH - 1 characters.
struct PathShown {
    wchar text[MAX_PATH];
};
PathShown PathShow(const wchar* path); // LogMsg(..., u"'%s'", PathShow(path).text)

// false when path starts with a slash or its second character is a colon; true otherwise (also empty).
bool PathIsRelative(const wchar* path);
// After the last slash or colon (behind a \\server\share root, if any).
const wchar* PathFindFileName(const wchar* path);
// The last "." of the file name, else the terminator.
const wchar* PathFindExtension(const wchar* path);

// Joins drive, dir ("\" added when missing; one put first when a drive precedes a relative dir), name
// (without a leading slash) and ext ("." added when missing); null or empty parts are left out. dest must
// be none of the parts.
void PathMake(wchar* dest, unsigned destChars, const wchar* drive, const wchar* dir, const wchar* name,
              const wchar* ext);
// Splits path into drive ("X:" or \\server\share), dir (up to the last slash, inclusive), name and ext
// (from the last "."); each output is optional and at least PATH_PART_CHARS characters; parts are cut there.
void PathSplit(const wchar* path, wchar* drive, wchar* dir, wchar* name, wchar* ext);

// Flag of PathMakeRelative: the path is a folder itself (else its folder is taken).
constexpr unsigned PATH_RELATIVE_FOLDER = 2;
// Relative path from from to to ("." or ".." steps, then the rest of to): true, or false (dest empty) when
// they share no leading component or the result does not fit.
bool PathMakeRelative(wchar* dest, unsigned fromFlags, const wchar* from, unsigned toFlags, const wchar* to,
                      unsigned destChars);
