// MsPathPack.h: a map chunk's dependency list: the names of the other files it needs. On disk: u32
// signature, version byte 1, then UTF-16 names each with its terminating 0. In memory: one wide array of
// the names with their terminators and an extra 0 that ends the list. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <vector>

constexpr uint32_t MAP_PATH_SIGNATURE = 0x29939830;
constexpr uint32_t MAP_PATH_SIGNATURE_OLD = 0x76981124; // still accepted on reading
constexpr uint8_t MAP_PATH_VERSION = 1;
constexpr unsigned MAP_PATH_MAX_CHARS = 259; // a name's characters without its terminator

// Appends the names of a list chunk (bytes > 0 at data) to filenames, without the extra terminator. 0 with
// an Error line ("MapPath: ...") when the size, signature or version is wrong or a name is empty, longer than
// MAP_PATH_MAX_CHARS or unterminated; filenames then holds what it held before.
unsigned MapPathRead(unsigned bytes, const void* data, TArray<wchar>* filenames);

// Appends a list chunk for the names in filenames (ended by an empty name or the array's end) to buffer.
// A name that is empty or too long is logged and asserted: the program writes only names it read back.
void MapPathWrite(const TArray<wchar>& filenames, TArray<uint8_t>* buffer);

// The next name of an in-memory list at *cursor (advanced past it), or null at the list's end.
const wchar* MapPathNext(const TArray<wchar>& filenames, unsigned* cursor);
// The names of an in-memory list in order, pointing into filenames; empty for a null list.
std::vector<const wchar*> MapPathIndex(const TArray<wchar>* filenames);
