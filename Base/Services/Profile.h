// Profile.h: text profiles: named sections of named keys, each key an ordered list of text values, read from
// and written to a small text format ("[Section]", "key = value, value ; comment").
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

HANDLE_DECLARE(HProfile);
HANDLE_DECLARE(HProfKeyEnum);
HANDLE_DECLARE(HProfSectionEnum);

// Section and key names match without regard to ASCII case and keep the spelling they were first created
// with; sections and keys keep the order of their creation. Values are UTF-16 text stored as given; the
// typed reads convert on each read. A profile has no lock: one thread at a time (handles, which count
// references atomically, may be closed from any thread). Handles are closed with HandleClose; a profile lives
// until its handle and all its enumerators are closed. Null handles and names assert.

HProfile ProfileCreate(); // a new, empty profile

// Opens the file for reading: 0 when it cannot be opened (the profile unchanged), else 1. Its text is parsed
// by the next operation that reads, writes, enumerates or saves; several loads merge in the order of the
// calls. A text that is not UTF-16 (after the file layer's conversion) is logged and left out.
int ProfileLoad(HProfile profile, const wchar* path);
// Writes the whole profile as UTF-16 with a byte-order mark. Values that the format would otherwise read
// back differently (commas, semicolons, line feeds, leading or trailing blanks) are written in double
// quotes; a double quote inside a value cannot be written and is left out, logged. 0 when the file cannot
// be opened for writing or written, else 1.
int ProfileSave(HProfile profile, const wchar* path);

// The text of value slot index, owned by the profile (valid until that slot is set again); defaultValue when
// the section, key or slot is absent, or the slot is empty or holds an empty text.
const wchar* ProfileGetString(HProfile profile, const wchar* section, const wchar* key,
                              const wchar* defaultValue, unsigned index);
// The slot's text read as a number (base 0: "0x" hexadecimal, leading "0" octal; leading blanks and a sign
// accepted). An absent or empty slot gives the default silently; a text without a number gives the default,
// logged at Error; a number followed by other than whitespace is returned, logged at Perf.
int32_t ProfileGetInt(HProfile profile, const wchar* section, const wchar* key, int32_t defaultValue,
                      unsigned index);
uint32_t ProfileGetUnsigned(HProfile profile, const wchar* section, const wchar* key, uint32_t defaultValue,
                            unsigned index);
float ProfileGetFloat(HProfile profile, const wchar* section, const wchar* key, float defaultValue,
                      unsigned index);
// Value slots of the key, empty ones included; 0 when the section or key is absent.
unsigned ProfileGetValueCount(HProfile profile, const wchar* section, const wchar* key);

// Stores a copy of value in slot index, creating the section, the key and empty slots below index as needed.
void ProfileSetString(HProfile profile, const wchar* section, const wchar* key, const wchar* value,
                      unsigned index);
void ProfileSetUnsigned(HProfile profile, const wchar* section, const wchar* key, uint32_t value,
                        unsigned index); // formatted as decimal

// Enumerators hold a reference to the profile. Names returned stay valid while the profile lives.
HProfKeyEnum ProfKeyEnumCreate(HProfile profile, const wchar* section); // an absent section yields nothing
const wchar* ProfKeyEnumNext(HProfKeyEnum enumerator);                  // next key name; null at the end
HProfSectionEnum ProfSectionEnumCreate(HProfile profile);
const wchar* ProfSectionEnumNext(HProfSectionEnum enumerator); // next section name; null at the end
