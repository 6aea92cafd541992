// Path.h: composing and decomposing the program's wide paths (Windows form: either slash read, "\"
// written), on top of the splitter and joiner of Base/Os/Win32/OsPath.h.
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
// Folder of the running executable, ending with "\"; empty when it cannot be read.
void PathGetProgramDir(wchar* dst, unsigned dstChars);
void PathGetDir(wchar* dst, const wchar* src, unsigned dstChars);      // drive and folder, ending with "\"
void PathGetBase(wchar* dst, const wchar* src, unsigned dstChars);     // src without its extension
void PathGetFileName(wchar* dst, const wchar* src, unsigned dstChars); // name and extension
// src with its extension replaced by ext ("." added when ext lacks it); dst must not be ext.
void PathSetExtension(wchar* dst, const wchar* src, const wchar* ext, unsigned dstChars);
// src as it is when it has an extension, else with ext; dst must not be ext.
void PathSetDefaultExtension(wchar* dst, const wchar* src, const wchar* ext, unsigned dstChars);
