// FcDep.h: the dependency table: which file id is the current version of each base id and which base ids
// it needs, loaded from its content file and expanded into files in dependency order.
//
// The file: a 32-bit header 0, then entries to the end: fileId, baseId (both non-zero, fileId not below
// baseId), the base ids it depends on, and a 32-bit 0. Little-endian, no padding.
#pragma once

#include <cstdint>
#include <vector>

struct FcDepPair {
    uint32_t fileId;
    uint32_t baseId;
    bool operator==(const FcDepPair& other) const { return fileId == other.fileId && baseId == other.baseId; }
};

// Load errors.
enum : unsigned {
    FCDEP_OK = 0,
    FCDEP_ERROR_SHORT = 1,          // under 4 bytes, absent, or ending in 1 to 7 bytes that hold no entry
    FCDEP_ERROR_HEADER = 2,         // the header is not 0
    FCDEP_ERROR_FILE_ID = 3,        // an entry's fileId is 0
    FCDEP_ERROR_BASE_ID = 4,        // an entry's baseId is 0
    FCDEP_ERROR_UNTERMINATED = 5,   // the file ends inside a dependency list
    FCDEP_ERROR_DUPLICATE_BASE = 6, // a base id has two entries
    FCDEP_ERROR_NOT_TABLE = 7,      // a stored file whose base id has no table loader
    FCDEP_ERROR_EXPANSION = 8,      // the table names a missing dependency or holds a cycle
    FCDEP_ERROR_FILE_BELOW_BASE = 9, // an entry's fileId is below its baseId
};

// Loads a table in place of the one held: FCDEP_OK, or an error (logged at Error) with the table held
// before left as it was. Any thread.
unsigned FcDepLoad(unsigned bytes, const void* data);
// Adds one entry; false (logged) when its base id is there already. Any thread.
bool FcDepAdd(uint32_t baseId, uint32_t fileId, unsigned count, const uint32_t* dependencies);
// Forgets every entry. Any thread.
void FcDepReleaseAll();

// The expansion's reusable work space; one caller at a time.
struct FcDepWorkSet;
// Replaces pairs by the closure of their base ids (their fileIds are ignored), every base id after the ones
// it depends on, roots in their order, each base id once; base ids the table lacks are skipped. With
// noDependencies, the roots alone. False (logged at Error, pairs unchanged) when an entry names a
// dependency the table lacks or a dependency cycle is met. *workSet is made on first use.
bool FcDepSort(std::vector<FcDepPair>* pairs, FcDepWorkSet** workSet, bool noDependencies);
void FcDepSortFree(FcDepWorkSet* workSet); // null is ignored
// Appends every entry as {fileId, baseId} in the order added.
void FcDepGetAll(std::vector<FcDepPair>* pairs);

// The same file read into one pair per entry, without touching the table: FCDEP_OK or a load error
// (logged), pairs then as before. Any thread.
unsigned FcDepParseList(unsigned bytes, const void* data, std::vector<FcDepPair>* pairs);
// FcDepParseList, then sorted by base id (unsigned, ascending), then a closing {0xFFFFFFFF, 0xFFFFFFFF}.
unsigned FcDepParseSorted(unsigned bytes, const void* data, std::vector<FcDepPair>* pairs);
