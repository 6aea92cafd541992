// CpsData.h: the composite data file, read once at start-up and kept in memory: one record per composite id
// (its type word and eleven file slots: geometry and four textures for each sex, and a picture geometry),
// and the base lists of composite ids for each race group, profession and part type. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned COMPOSITE_FILES = 11;       // file slots of a record
constexpr unsigned COMPOSITE_SEX_FILES = 5;    // geometry and textures 0..3 of one sex
constexpr unsigned COMPOSITE_FILE_GEOMETRY_UI = 10;
constexpr unsigned COMPOSITE_TYPES = 20;       // part types 0..19
constexpr unsigned COMPOSITE_TYPE_ITEM = 14;   // types from here on are wearable items
constexpr unsigned COMPOSITE_PROFESSIONS = 11; // professions 0..10
constexpr uint32_t FILE_ID_RESERVED_BIT = 0x80000000u; // never set in a file id of this file
constexpr unsigned FILE_ID_MAX_PATH = 4;       // characters of a file path buffer, with the terminator

// Bits of a record's type word.
constexpr uint32_t COMPOSITE_TYPE_FILE_MASK = 0x7FF; // in the file: which file slots follow
constexpr uint32_t COMPOSITE_TYPE_COLOR2 = 0x800;    // texture 2 is blitted in colour without texture 3
constexpr uint32_t COMPOSITE_TYPE_OVERLAY = 0x4000;  // an item part drawn over the base part
constexpr uint32_t COMPOSITE_TYPE_DEV = 0x20000;     // not for use: refused and left out of manifests
constexpr unsigned COMPOSITE_TYPE_PROFESSION_SHIFT = 18; // 4 bits
constexpr unsigned COMPOSITE_TYPE_TYPE_SHIFT = 22;       // 10 bits

// One record (composite id = its index; id 0 is never valid).
struct CompositeRecord {
    uint32_t type;
    uint32_t file[COMPOSITE_FILES]; // 0: none
};
static_assert(sizeof(CompositeRecord) == 48);

inline unsigned CpsRecordType(const CompositeRecord& record) {
    return record.type >> COMPOSITE_TYPE_TYPE_SHIFT;
}
inline unsigned CpsRecordProfession(const CompositeRecord& record) {
    return (record.type >> COMPOSITE_TYPE_PROFESSION_SHIFT) & 0xF;
}

// Loads archive file fileId (the composite data file) in place of the tables in use. A file that is missing
// leaves the tables as they were: false with an Error line. A corrupt one (a file id or a list cut off by the
// end) does too, and is also deleted from the default archive, whose
// changes are then written, so that a later start fetches it again; so is one naming a file id with bit 31.
// Records of a type of 20 or more or a profession of 11 or more are kept as DEV records (unusable: callers
// test COMPOSITE_TYPE_DEV before they index by type), list ids 0 or past the last record leave their list;
// each with an Error line. Fewer than 4 bytes after the last record are ignored.
bool CpsDataLoad(uint32_t fileId);
// Parses a data file held in memory into the tables: what CpsDataLoad does with the file's bytes, without
// the archive (false with an Error line; the tables in use stay).
bool CpsDataLoadMemory(const void* data, unsigned bytes);
// Empties the tables (as before the first load).
void CpsDataClear();

// The number of records (ids 0 .. count - 1; 0 before a load) and of race groups.
unsigned CpsDataGetRecordCount();
unsigned CpsDataGetRaceGroups();
// The record of id: 0 asserts "id != 0", an id at or past the count "id < s_items.Count()".
const CompositeRecord& CpsDataGetRecord(uint32_t id);
// The base list of (type < 20, race, profession < 11): count ids into *count (not null), or null and 0. A
// race past the groups gives null; an empty list falls back to the list of the group the profession's
// chapter selects (chapter - 1; group 0 for chapter 0 or a group past the table).
const uint16_t* CpsDataGetBaseList(unsigned type, unsigned race, unsigned profession, unsigned* count);
// The archive path of fileId (not 0, bit 31 clear) into path of pathLength (>= FILE_ID_MAX_PATH) characters.
void CpsDataFileIdToPath(uint32_t fileId, wchar* path, unsigned pathLength);
