// OsReg.h: registry access: keys under the local machine and the current user, their string and 32-bit
// values, and a program's string read from either root.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

struct RegKeyRec;
typedef RegKeyRec* HRegKey;

// The predefined root keys; never closed.
HRegKey RegKeyLocalMachine();
HRegKey RegKeyCurrentUser();

// Access words of RegKeyOpen and RegKeyCreate; a key opened without REG_KEY_SET_VALUE refuses writes.
enum : unsigned {
    REG_KEY_QUERY_VALUE = 0x0001,
    REG_KEY_SET_VALUE = 0x0002,
    REG_KEY_READ = 0x20019,
    REG_KEY_WRITE = 0x20006,
    REG_KEY_ALL_ACCESS = 0xF003F,
};

// Key names are wide, their levels separated by "\", compared with "A".."Z" folded. Values written are
// kept when the process ends. A null key reads nothing and writes nothing. Any thread.

HRegKey RegKeyOpen(HRegKey parent, const wchar* keyName, unsigned access); // null when absent or on failure
HRegKey RegKeyCreate(HRegKey parent, const wchar* keyName,
                     unsigned access); // with missing levels; null on failure
void RegKeyClose(HRegKey key);         // null and the roots are ignored
// Deletes a key that has no sub-keys, with its values; true when deleted.
bool RegKeyDelete(HRegKey parent, const wchar* keyName);
bool RegValueDelete(HRegKey key, const wchar* value); // true when deleted

// Reads a string value into dest (chars characters, always terminated at dest[chars - 1]): true when it
// is a string that fits whole; else false with dest empty (a number, a longer string, an absent value).
bool RegGetString(HRegKey key, const wchar* value, unsigned chars, wchar* string);
// true and the number when the value is a 32-bit number; else false and 0.
bool RegGetDword(HRegKey key, const wchar* value, uint32_t* result);
// Writes a value; true when it was stored (false, logged, when the store cannot be written).
bool RegSetString(HRegKey key, const wchar* value, const wchar* string);
bool RegSetDword(HRegKey key, const wchar* value, uint32_t number);

// The string value of "Software\<programName>" under the local machine, or, when that key is absent,
// under the current user; dest empty when neither key exists or the value cannot be read.
void RegGetProgramString(const wchar* programName, const wchar* valueName, wchar* dest, unsigned chars);
