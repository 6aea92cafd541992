// PlatRegistry.h: the registry's stand-in: one store of keys and values per root, kept in a text file
// that every change rewrites through a temporary file renamed over the old one (mode 0600).
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// Roots and value types.
enum : unsigned {
    PLAT_REG_LOCAL_MACHINE = 0, // the store beside the installation (the program's folder)
    PLAT_REG_CURRENT_USER = 1,  // the store in the user's configuration folder, under the product's name
    PLAT_REG_ROOTS = 2,

    PLAT_REG_NONE = 0,  // no such value
    PLAT_REG_SZ = 1,    // string
    PLAT_REG_DWORD = 4, // 32-bit number
};

// Key paths are wide components separated by "\" (empty components are ignored); key and value names
// compare with "A".."Z" folded. Every call reads the store file afresh, so changes by other processes are
// seen; changes are written at once, under a lock that other processes honour. A store that exists but
// cannot be read is never written over: changes then fail. Failures are logged at Error (reads of
// something absent are not failures). Any thread.

bool PlatRegKeyExists(unsigned root, const wchar* path);
bool PlatRegKeyCreate(unsigned root,
                      const wchar* path); // with its missing parents; true when it exists after
bool PlatRegKeyDelete(unsigned root,
                      const wchar* path); // with its values; false when it has sub-keys or is absent

// The value's type (PLAT_REG_NONE when absent), and its data: a string's characters into text (when not
// null: at most chars - 1, terminated; *textChars gets the full length without terminator), a number into
// number (when not null).
unsigned PlatRegValueGet(unsigned root, const wchar* path, const wchar* name, wchar* text, unsigned chars,
                         unsigned* textChars, uint32_t* number);
// Sets a value of an existing key; false when the key is absent or the store cannot be written.
bool PlatRegValueSetString(unsigned root, const wchar* path, const wchar* name, const wchar* text);
bool PlatRegValueSetNumber(unsigned root, const wchar* path, const wchar* name, uint32_t number);
bool PlatRegValueDelete(unsigned root, const wchar* path, const wchar* name); // false when absent
