// MissionCliSummary.h: the character summary record that the character list carries for each character:
// records of every readable version unpacked into one fixed form, and that form packed as the newest version.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr unsigned CHAR_SUMMARY_VERSION = 8;       // the version that packing writes
constexpr unsigned CHAR_SUMMARY_MAX_ENTRIES = 5;   // equipment entries of one record at most
constexpr unsigned CHAR_SUMMARY_HEADER_BYTES = 37; // a record's bytes before its entries
constexpr unsigned CHAR_SUMMARY_ENTRY_BYTES = 5;   // the bytes of one entry in the newest version

// The unpacked summary: 31 words whose meaning belongs to the character-select screen. Packing keeps each
// value's low bits only: kind and value E 4 bits, value C 5 bits, the flags 1 bit, the mission, the
// composite ids and the colours 16 bits, the third values 8 bits.
struct CharSummary {
    uint32_t word0;
    uint32_t kind;
    uint32_t guildWords[4]; // a 16-byte guild id, zero when none
    uint32_t count;         // entries in use, at most CHAR_SUMMARY_MAX_ENTRIES
    uint32_t compositeIds[CHAR_SUMMARY_MAX_ENTRIES];
    uint32_t colours[CHAR_SUMMARY_MAX_ENTRIES];
    uint32_t thirdValues[CHAR_SUMMARY_MAX_ENTRIES];
    uint32_t valueC;
    uint32_t missionId; // the map the character is in
    uint32_t valueB;
    uint32_t flagD;
    uint32_t valueE;
    uint32_t flagF;
    uint32_t flagH;
    uint32_t flagG;
    uint32_t flagI;
};
static_assert(sizeof(CharSummary) == 124, "31 words");

// Unpacks bytes of record, of any version from 3 to 8 (older ones raised to 8 first), into out. *converted
// is 1 when the record was written as version 3, else 0. Returns false, with an Error line and out all zero,
// for a record shorter than its version's layout and its entries, of another version, or with more than
// CHAR_SUMMARY_MAX_ENTRIES entries. Pure: any thread.
bool MissionCliUnpackCharSummary(unsigned bytes, const uint8_t* record, CharSummary* out,
                                 uint32_t* converted);

// Appends summary as a version-8 record of CHAR_SUMMARY_HEADER_BYTES + 5 x count bytes to out; the reserved
// word and the unused bits are zero. summary.count above CHAR_SUMMARY_MAX_ENTRIES asserts. Pure: any thread.
void MissionCliPackCharSummary(const CharSummary& summary, TArray<uint8_t>* out);
