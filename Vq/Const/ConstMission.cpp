// ConstMission.cpp: the mission, chapter and world tables, their image layout and the world-map rules.
#include "Vq/Const/ConstMission.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Vq/Const/ConstImage.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// Used as an upper bound: no 32-bit value is above it, so with a low of 0 the range test in
// MissionReadRecord lets everything pass.
constexpr uint32_t MISSION_ANY = 0xFFFFFFFF;

// One uint32 field of a record in the image: where it goes in the row and the values it may take.
struct MissionField {
    // Byte offset in the row struct. The rows described here are 124, 64 and 48 bytes long, so 16
    // bits are ample.
    uint16_t offset;
    // Both bounds are inclusive: a value equal to low or high is accepted.
    uint32_t low;
    uint32_t high;
    // Used only in the Error line that refuses a value.
    const char* name;
};

// One table's record layout. The reader and the placeholder writer both walk the same set, so the
// order of words cannot differ between them.
struct MissionFieldSet {
    const char* table;
    const MissionField* fields;
    unsigned count;
};

// The member is both measured and turned into text, so a nested one such as rect1.left gets its
// offset inside the whole row and appears in the log under that full name.
#define MISSION_FIELD(Row, member, low, high)                                                                \
    { (uint16_t) offsetof(Row, member), (low), (high), #member }

// The records' layouts, field by field in image order; each table ends in a size check, so a field left out
// (or the row grown) fails to build.
const MissionField s_missionClientFields[] = {
    MISSION_FIELD(ConstMissionClientData, chapter, 0, CHAPTERS - 1),
    MISSION_FIELD(ConstMissionClientData, world, 0, CONST_MISSION_WORLDS - 1),
    MISSION_FIELD(ConstMissionClientData, region, 0, 27),
    MISSION_FIELD(ConstMissionClientData, type, 0, 21),
    MISSION_FIELD(ConstMissionClientData, flags, 0, MISSION_ANY),
    MISSION_FIELD(ConstMissionClientData, mapFileId, 0, FILE_ID_MAX),
    MISSION_FIELD(ConstMissionClientData, partyMin, 1, 8),
    MISSION_FIELD(ConstMissionClientData, partyMax, 1, 12),
    MISSION_FIELD(ConstMissionClientData, partyValue, 1, 4),
    MISSION_FIELD(ConstMissionClientData, partyMax2, 1, 12),
    MISSION_FIELD(ConstMissionClientData, guildMap, 0, 18),
    MISSION_FIELD(ConstMissionClientData, value44, 0, 4),
    MISSION_FIELD(ConstMissionClientData, levelLow, 1, 20),
    MISSION_FIELD(ConstMissionClientData, levelHigh, 1, 20),
    MISSION_FIELD(ConstMissionClientData, quest, 502, CONST_MISSION_QUEST_NONE),
    MISSION_FIELD(ConstMissionClientData, successor, 0, MISSIONS),
    MISSION_FIELD(ConstMissionClientData, mapX, 0, MISSION_ANY),
    MISSION_FIELD(ConstMissionClientData, mapY, 0, MISSION_ANY),
    MISSION_FIELD(ConstMissionClientData, rect1.left, 0, MISSION_ANY),
    MISSION_FIELD(ConstMissionClientData, rect1.top, 0, MISSION_ANY),
    MISSION_FIELD(ConstMissionClientData, rect1.right, 0, MISSION_ANY),
    MISSION_FIELD(ConstMissionClientData, rect1.bottom, 0, MISSION_ANY),
    MISSION_FIELD(ConstMissionClientData, rect2.left, 0, MISSION_ANY),
    MISSION_FIELD(ConstMissionClientData, rect2.top, 0, MISSION_ANY),
    MISSION_FIELD(ConstMissionClientData, rect2.right, 0, MISSION_ANY),
    MISSION_FIELD(ConstMissionClientData, rect2.bottom, 0, MISSION_ANY),
    MISSION_FIELD(ConstMissionClientData, imageFileId, 0, FILE_ID_MAX),
    MISSION_FIELD(ConstMissionClientData, value108, 0, 25),
    MISSION_FIELD(ConstMissionClientData, value112, 0, 11),
    MISSION_FIELD(ConstMissionClientData, nameText, 0, CONST_NO_TEXT),
    MISSION_FIELD(ConstMissionClientData, descText, 0, CONST_NO_TEXT),
};
// 31 fields of 4 bytes make 124. The check compares sizes only; the order and the ranges rest on
// the list itself.
static_assert(arrsize(s_missionClientFields) * 4 == sizeof(ConstMissionClientData));

// A chapter as the image holds it: the record callers read, then its three text ids.
struct MissionChapterRow {
    // ConstMissionGetChapterData hands out a reference to this part alone; the text ids are
    // reached through the three ConstChapterGetText functions.
    ConstMissionChapterData data;
    uint32_t text[3];
};

// All nine world slots are read and range-checked whatever worldCount says, so a slot past the
// count must still hold 0..8.
const MissionField s_missionChapterFields[] = {
    MISSION_FIELD(MissionChapterRow, data.firstMission, 0, MISSIONS),
    MISSION_FIELD(MissionChapterRow, data.secondMission, 0, MISSIONS),
    MISSION_FIELD(MissionChapterRow, data.thirdMission, 0, MISSIONS),
    MISSION_FIELD(MissionChapterRow, data.worldCount, 0, WORLDS),
    MISSION_FIELD(MissionChapterRow, data.worlds[0], 0, WORLDS - 1),
    MISSION_FIELD(MissionChapterRow, data.worlds[1], 0, WORLDS - 1),
    MISSION_FIELD(MissionChapterRow, data.worlds[2], 0, WORLDS - 1),
    MISSION_FIELD(MissionChapterRow, data.worlds[3], 0, WORLDS - 1),
    MISSION_FIELD(MissionChapterRow, data.worlds[4], 0, WORLDS - 1),
    MISSION_FIELD(MissionChapterRow, data.worlds[5], 0, WORLDS - 1),
    MISSION_FIELD(MissionChapterRow, data.worlds[6], 0, WORLDS - 1),
    MISSION_FIELD(MissionChapterRow, data.worlds[7], 0, WORLDS - 1),
    MISSION_FIELD(MissionChapterRow, data.worlds[8], 0, WORLDS - 1),
    MISSION_FIELD(MissionChapterRow, text[0], 0, CONST_NO_TEXT),
    MISSION_FIELD(MissionChapterRow, text[1], 0, CONST_NO_TEXT),
    MISSION_FIELD(MissionChapterRow, text[2], 0, CONST_NO_TEXT),
};
static_assert(arrsize(s_missionChapterFields) * 4 == sizeof(MissionChapterRow));

// The grid sizes take any value at this stage because a single field cannot tell whether it fits;
// MissionWorldGridsFit bounds them together once all rows are staged.
const MissionField s_missionWorldFields[] = {
    MISSION_FIELD(ConstWorldData, chapterKey, 0, 4),
    MISSION_FIELD(ConstWorldData, chunkCX, 0, MISSION_ANY),
    MISSION_FIELD(ConstWorldData, chunkCY, 0, MISSION_ANY),
    MISSION_FIELD(ConstWorldData, parchmentCX, 0, MISSION_ANY),
    MISSION_FIELD(ConstWorldData, parchmentCY, 0, MISSION_ANY),
    MISSION_FIELD(ConstWorldData, tileSize, 0, MISSION_ANY),
    MISSION_FIELD(ConstWorldData, satelliteCX, 0, MISSION_ANY),
    MISSION_FIELD(ConstWorldData, satelliteCY, 0, MISSION_ANY),
    MISSION_FIELD(ConstWorldData, originX, 0, MISSION_ANY),
    MISSION_FIELD(ConstWorldData, originY, 0, MISSION_ANY),
    MISSION_FIELD(ConstWorldData, pixelWidth, 0, MISSION_ANY),
    MISSION_FIELD(ConstWorldData, pixelHeight, 0, MISSION_ANY),
};
static_assert(arrsize(s_missionWorldFields) * 4 == sizeof(ConstWorldData));

#undef MISSION_FIELD

// The table name given here serves both the field errors and the ConstTable entry below, so both
// name the table alike.
const MissionFieldSet s_missionClientSet = {"missions", s_missionClientFields,
                                            arrsize(s_missionClientFields)};
const MissionFieldSet s_missionChapterSet = {"chapters", s_missionChapterFields,
                                             arrsize(s_missionChapterFields)};
const MissionFieldSet s_missionWorldSet = {"worlds", s_missionWorldFields, arrsize(s_missionWorldFields)};
// This table has no field set, as its record is a single file id, so its name stands alone for the
// log line and the table entry.
constexpr const char* MISSION_FILES_TABLE = "world-map files";

// The placeholder rows: ids at their "none", texts CONST_NO_TEXT, party sizes 1 and levels 1..20.
constexpr ConstMissionClientData MISSION_PLACEHOLDER = {.partyMin = 1,
                                                        .partyMax = 1,
                                                        .partyValue = 1,
                                                        .partyMax2 = 1,
                                                        .value44 = 4,
                                                        .levelLow = 1,
                                                        .levelHigh = 20,
                                                        .quest = CONST_MISSION_QUEST_NONE,
                                                        .successor = MISSIONS,
                                                        .nameText = CONST_NO_TEXT,
                                                        .descText = CONST_NO_TEXT};
// The values must lie inside the ranges above: MISSIONS and CONST_NO_TEXT are the upper bounds of
// their fields, and the world slots are zero, which is a valid world id.
constexpr MissionChapterRow MISSION_CHAPTER_PLACEHOLDER = {{MISSIONS, MISSIONS, MISSIONS, 0, {}},
                                                           {CONST_NO_TEXT, CONST_NO_TEXT, CONST_NO_TEXT}};
// Fields not named are zero, so every grid is 0 x 0. Until real sizes are committed, a file lookup
// in worlds 0..6 therefore has no valid cell.
constexpr ConstWorldData MISSION_WORLD_PLACEHOLDER = {.tileSize = 512};

// The three kinds of world-map grid, in their order in the image.
struct MissionGridKind {
    // Member pointers let one loop handle the three pairs of size fields; the fit check, the index
    // and the lookup all go through them.
    uint32_t ConstWorldData::*cx;
    uint32_t ConstWorldData::*cy;
    const char* xText; // the assertion texts of a cell outside the grid
    const char* yText;
};
constexpr unsigned MISSION_GRID_KINDS = 3;
// The position in this array is the kind number that the three public file functions pass, and it
// also fixes the order of the grids in the file table. Reordering it changes both.
constexpr MissionGridKind s_missionGridKinds[MISSION_GRID_KINDS] = {
    {&ConstWorldData::chunkCX, &ConstWorldData::chunkCY, "chunk.x < worldData.chunkCX",
     "chunk.y < worldData.chunkCY"},
    {&ConstWorldData::parchmentCX, &ConstWorldData::parchmentCY, "chunk.x < worldData.parchmentCX",
     "chunk.y < worldData.parchmentCY"},
    {&ConstWorldData::satelliteCX, &ConstWorldData::satelliteCY, "chunk.x < worldData.satelliteCX",
     "chunk.y < worldData.satelliteCY"},
};

// A fixed-size table wrapped so that a constexpr function can build it.
template <typename Row, unsigned N> struct MissionRows { Row rows[N]; };

// Returns the table by value, which lets the constinit tables below take their placeholder rows at
// compile time.
template <typename Row, unsigned N> constexpr MissionRows<Row, N> MissionFillRows(const Row& row) {
    MissionRows<Row, N> table{};
    for (Row& each : table.rows) each = row;
    return table;
}

// The missions of each world, ascending: derived from the missions' `world`, so the lists cannot disagree
// with the records.
struct MissionWorldList {
    // A world's missions are ids[first] up to, but not including, ids[first + count].
    unsigned first; // into ids
    unsigned count;
};
struct MissionWorldIndex {
    // A mission lies in exactly one world, so all lists together fill exactly MISSIONS entries.
    uint32_t ids[MISSIONS];
    MissionWorldList lists[CONST_MISSION_WORLDS];
};

// A counting sort: count per world, turn the counts into starts, then place the ids. With three
// missions in worlds 2, 0, 2 the counts are 1, 0, 2, the starts 0, 1, 1 and the ids 1, 0, 2. Each
// world must be below CONST_MISSION_WORLDS, since it indexes the arrays unchecked; the field range
// 0..5 ensures that for staged rows.
constexpr MissionWorldIndex MissionBuildWorldIndex(const ConstMissionClientData (&missions)[MISSIONS]) {
    MissionWorldIndex index{};
    for (const ConstMissionClientData& mission : missions) ++index.lists[mission.world].count;
    // The next free position of each list. It moves as ids are placed, while lists[].first keeps
    // the start.
    unsigned fill[CONST_MISSION_WORLDS] = {};
    // The step adds the count of the world just handled and only then moves on, so each start is
    // the sum of all the counts before it.
    for (unsigned world = 0, first = 0; world < CONST_MISSION_WORLDS; first += index.lists[world++].count)
        index.lists[world].first = fill[world] = first;
    // Walking the missions in rising order is what makes each world's list ascending.
    for (unsigned mission = 0; mission < MISSIONS; ++mission)
        index.ids[fill[missions[mission].world]++] = mission;
    return index;
}

// Where each grid of worlds 0..6 starts among the world-map files: derived from the worlds' grid sizes,
// which the worlds' read has checked to fit.
struct MissionGridIndex {
    unsigned first[CONST_WORLD_GRID_WORLDS][MISSION_GRID_KINDS];
};

// Running sums in file order. If world 0 has grids of 4 x 3, 2 x 2 and 1 x 1, they start at 0, 12
// and 16, and world 1 starts at 17.
constexpr MissionGridIndex MissionBuildGridIndex(const ConstWorldData (&worlds)[WORLDS]) {
    MissionGridIndex index{};
    unsigned first = 0;
    for (unsigned world = 0; world < CONST_WORLD_GRID_WORLDS; ++world)
        for (unsigned kind = 0; kind < MISSION_GRID_KINDS; ++kind) {
            // Stored before the grid's own cells are added, so an empty grid shares its start with
            // the grid after it.
            index.first[world][kind] = first;
            const MissionGridKind& grid = s_missionGridKinds[kind];
            // Plain 32-bit arithmetic is enough here only because MissionWorldGridsFit has held
            // the total to CONST_WORLD_MAP_FILES; do not build the index from unchecked sizes.
            first += worlds[world].*grid.cx * worlds[world].*grid.cy;
        }
    return index;
}

struct MissionFilePath {
    // MissionFileCommit passes this buffer without a length, so it must have room for all that
    // FileIdToPath writes.
    wchar path[3]; // FileIdToPath's form; empty for a cell without art
};

// The tables in use. Why constinit: they answer from the placeholder rows before any image is loaded, and
// the image's placeholder is written from the same rows, so the two always agree.
constinit MissionRows<ConstMissionClientData, MISSIONS> s_missionClientData =
    MissionFillRows<ConstMissionClientData, MISSIONS>(MISSION_PLACEHOLDER);
constinit MissionRows<MissionChapterRow, CHAPTERS> s_missionChapterData =
    MissionFillRows<MissionChapterRow, CHAPTERS>(MISSION_CHAPTER_PLACEHOLDER);
constinit MissionRows<ConstWorldData, WORLDS> s_worldData =
    MissionFillRows<ConstWorldData, WORLDS>(MISSION_WORLD_PLACEHOLDER);
// The placeholder missions all lie in world 0, so its list holds all 880 ids, and the other worlds
// start at 880 with a count of 0.
constinit MissionWorldIndex s_worldMissions =
    MissionBuildWorldIndex(MissionFillRows<ConstMissionClientData, MISSIONS>(MISSION_PLACEHOLDER).rows);
// Built from the same placeholder rows as s_worldData; with all grids empty, every start is 0.
constinit MissionGridIndex s_worldGrids =
    MissionBuildGridIndex(MissionFillRows<ConstWorldData, WORLDS>(MISSION_WORLD_PLACEHOLDER).rows);
// Static storage starts zeroed, so before any commit each path is empty and reads as a cell
// without art.
MissionFilePath s_worldMapFiles[CONST_WORLD_MAP_FILES];

// What the last read staged; it becomes the tables in use only on commit.
MissionRows<ConstMissionClientData, MISSIONS> s_missionClientStage;
MissionRows<MissionChapterRow, CHAPTERS> s_missionChapterStage;
MissionRows<ConstWorldData, WORLDS> s_worldStage;
// The stage holds raw ids, whereas the table in use holds paths; the conversion happens in
// MissionFileCommit.
uint32_t s_worldMapFileStage[CONST_WORLD_MAP_FILES];

// Reads one word per field and stops at the first one out of range, leaving the row partly
// written; this is why it is given stage rows, not the tables in use. The row is untyped, so the
// caller must pair it with the set that describes its type.
bool MissionReadRecord(ConstReader& reader, const MissionFieldSet& set, unsigned record, void* row) {
    for (unsigned i = 0; i < set.count; ++i) {
        const MissionField& field = set.fields[i];
        const uint32_t value = reader.U32();
        // Inclusive at both ends: a quest of 502 or 1453 (none) passes, while 501 or 1454 refuses
        // the image.
        if (value < field.low || value > field.high) {
            LogMsg(LOG_ERROR,
                   "MissionReadRecord: %s record %u: %s %u is outside %u..%u; the image is refused",
                   set.table, record, field.name, value, field.low, field.high);
            return false;
        }
        // Copying bytes to the offset reaches nested members and array slots alike, without
        // treating the row as another type.
        memcpy((uint8_t*)row + field.offset, &value, sizeof(value));
    }
    return true;
}

// The mirror of MissionReadRecord, but without a range check: a placeholder constant outside its
// field's range would be written here and then refused on reading. That is why the party sizes are
// 1 and not 0.
void MissionWriteRecord(ConstWriter& writer, const MissionFieldSet& set, const void* row) {
    for (unsigned i = 0; i < set.count; ++i) {
        uint32_t value;
        memcpy(&value, (const uint8_t*)row + set.fields[i].offset, sizeof(value));
        writer.U32(value);
    }
}

// The row count comes from the stage's own type, so a read cannot run past it. Rows before a
// refused one stay in the stage, where they have no effect without a commit.
template <typename Row, unsigned N>
bool MissionReadRows(ConstReader& reader, const MissionFieldSet& set, MissionRows<Row, N>* stage) {
    for (unsigned record = 0; record < N; ++record)
        if (!MissionReadRecord(reader, set, record, &stage->rows[record])) return false;
    return true;
}

// Writes the same row N times. N appears in no parameter, so callers must spell out the template
// arguments.
template <typename Row, unsigned N>
void MissionWriteRows(ConstWriter& writer, const MissionFieldSet& set, const Row& row) {
    for (unsigned record = 0; record < N; ++record) MissionWriteRecord(writer, set, &row);
}

// Two passes: the ranges first, then the one rule that spans two fields. The range of successor
// includes MISSIONS, so only the second pass can refuse a flagged mission whose successor is 880;
// 879 would pass.
bool MissionClientRead(ConstReader& reader) {
    if (!MissionReadRows(reader, s_missionClientSet, &s_missionClientStage)) return false;
    for (unsigned record = 0; record < MISSIONS; ++record) {
        const ConstMissionClientData& mission = s_missionClientStage.rows[record];
        // Why: the map windows would stop the client on a stand-in mission without its successor.
        if ((mission.flags & CONST_MISSION_FLAG_SUCCESSOR) && mission.successor == MISSIONS) {
            LogMsg(LOG_ERROR,
                   "MissionClientRead: missions record %u: flags %#x name a successor, but it is none; "
                   "the image is refused",
                   record, mission.flags);
            return false;
        }
    }
    return true;
}

// The lists are rebuilt from the rows just copied, so the copy must come first. Neither step can
// fail, as the read has already checked what they rely on.
void MissionClientCommit() {
    s_missionClientData = s_missionClientStage;
    s_worldMissions = MissionBuildWorldIndex(s_missionClientData.rows);
}

void MissionClientWritePlaceholder(ConstWriter& writer) {
    MissionWriteRows<ConstMissionClientData, MISSIONS>(writer, s_missionClientSet, MISSION_PLACEHOLDER);
}

bool MissionChapterRead(ConstReader& reader) {
    return MissionReadRows(reader, s_missionChapterSet, &s_missionChapterStage);
}

// The rows are overwritten in place, so a reference obtained earlier still points at the same
// chapter but then shows the new values.
void MissionChapterCommit() {
    s_missionChapterData = s_missionChapterStage;
}

void MissionChapterWritePlaceholder(ConstWriter& writer) {
    MissionWriteRows<MissionChapterRow, CHAPTERS>(writer, s_missionChapterSet, MISSION_CHAPTER_PLACEHOLDER);
}

// The grids of worlds 0..6 must fit among the world-map files; the sizes of worlds 7 and 8 name no files.
bool MissionWorldGridsFit(const ConstWorldData (&worlds)[WORLDS]) {
    uint64_t total = 0;
    for (unsigned world = 0; world < CONST_WORLD_GRID_WORLDS; ++world)
        for (const MissionGridKind& grid : s_missionGridKinds) {
            // Why 64-bit: two 32-bit sizes from the image may multiply past 32 bits; each product is
            // bounded before it is added, so the sum cannot wrap.
            const uint64_t cells = (uint64_t)(worlds[world].*grid.cx) * (worlds[world].*grid.cy);
            // An oversized grid counts as one more than the limit, which is enough to refuse it. A
            // 65536 x 65536 grid has 2^32 cells, which would be 0 in 32 bits; here it adds 16385.
            total += cells <= CONST_WORLD_MAP_FILES ? cells : (uint64_t)CONST_WORLD_MAP_FILES + 1;
            // Tested after every grid, so the total is at most 16384 before each addition. Grids
            // that fill the table exactly are accepted.
            if (total > CONST_WORLD_MAP_FILES) {
                LogMsg(LOG_ERROR,
                       "MissionWorldGridsFit: worlds record %u: its grids pass the %u world-map "
                       "files; the image is refused",
                       world, CONST_WORLD_MAP_FILES);
                return false;
            }
        }
    return true;
}

// The order matters: when a row is refused, the rows after it still hold older contents, so the
// fit check must run only on a completely read stage.
bool MissionWorldRead(ConstReader& reader) {
    return MissionReadRows(reader, s_missionWorldSet, &s_worldStage) &&
           MissionWorldGridsFit(s_worldStage.rows);
}

// Only the grid starts are derived here. The file paths are stored by cell number without regard
// to the grids, so this commit and MissionFileCommit do not depend on each other's order.
void MissionWorldCommit() {
    s_worldData = s_worldStage;
    s_worldGrids = MissionBuildGridIndex(s_worldData.rows);
}

void MissionWorldWritePlaceholder(ConstWriter& writer) {
    MissionWriteRows<ConstWorldData, WORLDS>(writer, s_missionWorldSet, MISSION_WORLD_PLACEHOLDER);
}

// A file id of 0 is accepted and means a cell without art; ids are otherwise bounded only from
// above.
bool MissionFileRead(ConstReader& reader) {
    for (unsigned record = 0; record < CONST_WORLD_MAP_FILES; ++record) {
        const uint32_t fileId = reader.U32();
        if (fileId > FILE_ID_MAX) {
            LogMsg(LOG_ERROR, "MissionFileRead: %s record %u: file id %u is past %u; the image is refused",
                   MISSION_FILES_TABLE, record, fileId, FILE_ID_MAX);
            return false;
        }
        s_worldMapFileStage[record] = fileId;
    }
    return true;
}

// Paths are made once here, so a lookup can return a pointer into static storage without
// converting or allocating.
void MissionFileCommit() {
    for (unsigned cell = 0; cell < CONST_WORLD_MAP_FILES; ++cell) {
        wchar* path = s_worldMapFiles[cell].path;
        // Zero never goes to FileIdToPath. The path is emptied instead, which also clears one left
        // by an earlier commit.
        if (s_worldMapFileStage[cell])
            FileIdToPath(s_worldMapFileStage[cell], path);
        else
            path[0] = 0;
    }
}

void MissionFileWritePlaceholder(ConstWriter& writer) {
    for (unsigned record = 0; record < CONST_WORLD_MAP_FILES; ++record) writer.U32(0);
}

// Each entry's record size must equal what its read consumes per record: 124, 64, 48 and 4 bytes.
// The chapters' chunk, for example, is 4 + 6 x 64 = 388 bytes.
const ConstTable s_missionTables[] = {
    {CONST_CHUNK_MISSION + 0, s_missionClientSet.table, MISSIONS, sizeof(ConstMissionClientData),
     MissionClientRead, MissionClientCommit, MissionClientWritePlaceholder},
    {CONST_CHUNK_MISSION + 1, s_missionChapterSet.table, CHAPTERS, sizeof(MissionChapterRow),
     MissionChapterRead, MissionChapterCommit, MissionChapterWritePlaceholder},
    {CONST_CHUNK_MISSION + 2, s_missionWorldSet.table, WORLDS, sizeof(ConstWorldData), MissionWorldRead,
     MissionWorldCommit, MissionWorldWritePlaceholder},
    {CONST_CHUNK_MISSION + 3, MISSION_FILES_TABLE, CONST_WORLD_MAP_FILES, sizeof(uint32_t), MissionFileRead,
     MissionFileCommit, MissionFileWritePlaceholder},
};

// Finds the start of the world's grid of this kind, adds the cell's place in it and returns that
// path. The kind is not checked and must be 0..2; the three public callers pass constants.
const wchar* MissionGridGetFile(unsigned world, ConstWorldCell chunk, unsigned kind) {
    if (!(world < WORLDS)) ASSERT_TEXT("world < WORLDS");
    // Must come before the index is used, as that has rows for worlds 0..6 only. It also means
    // that worlds 7 and 8 give null for any cell, even one outside their recorded sizes.
    if (world >= CONST_WORLD_GRID_WORLDS) return nullptr;
    const ConstWorldData& worldData = s_worldData.rows[world];
    const MissionGridKind& grid = s_missionGridKinds[kind];
    const unsigned cx = worldData.*grid.cx;
    const unsigned cy = worldData.*grid.cy;
    // The two coordinates are checked separately because a too large x could still give an offset
    // inside the grid, namely that of a cell in a later row.
    if (!(chunk.x < cx)) ASSERT_TEXT(grid.xText);
    if (!(chunk.y < cy)) ASSERT_TEXT(grid.yText);
    const MissionWorldList files = {s_worldGrids.first[world][kind], cx * cy};
    // Cells are stored row by row. In a grid 4 wide, cell (2, 1) has offset 1 x 4 + 2 = 6; if the
    // grid starts at 12, that is file 18.
    const unsigned offset = chunk.y * cx + chunk.x;
    ASSERT(offset < files.count);
    const wchar* path = s_worldMapFiles[files.first + offset].path;
    // Callers see a missing picture as null, never as an empty string.
    return path[0] ? path : nullptr;
}

// The OR of the four edges is zero only when each of them is, so a rectangle with just one edge
// set counts as present.
bool MissionRectIsZero(const ConstMissionRect& rect) {
    return !(rect.left | rect.top | rect.right | rect.bottom);
}

} // namespace

ConstTableList ConstMissionTables() {
    return {s_missionTables, arrsize(s_missionTables)};
}

// The mission id is the row number. The reference points into the static table, so it need not be
// released, and a later commit changes the values behind it.
const ConstMissionClientData& ConstMissionGetClientData(unsigned mission) {
    if (!(mission < MISSIONS)) ASSERT_TEXT("index < arrsize(s_missionClientData)");
    return s_missionClientData.rows[mission];
}

const ConstMissionChapterData& ConstMissionGetChapterData(unsigned chapter) {
    if (!(chapter < CHAPTERS)) ASSERT_TEXT("index < arrsize(s_missionChapterData)");
    return s_missionChapterData.rows[chapter].data;
}

// The result points into one array shared by all worlds and has no end mark: past the count come
// the ids of the next world. For a world without missions the count is 0 and the pointer must not
// be read.
const uint32_t* ConstMissionGetWorldMissions(unsigned world, unsigned* count) {
    if (!(world < CONST_MISSION_WORLDS)) ASSERT_TEXT("index < arrsize(s_worldMissions)");
    ASSERT(count);
    const MissionWorldList& list = s_worldMissions.lists[world];
    *count = list.count;
    return s_worldMissions.ids + list.first;
}

// The text ids sit beside the chapter record in the same row, so they are committed together with
// it.
uint32_t ConstChapterGetText1(unsigned chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_missionChapterData.rows[chapter].text[0];
}

uint32_t ConstChapterGetText2(unsigned chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_missionChapterData.rows[chapter].text[1];
}

uint32_t ConstChapterGetText3(unsigned chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_missionChapterData.rows[chapter].text[2];
}

// Worlds 7 and 8 have a record here too, although the file lookups give null for them.
const ConstWorldData& ConstWorldGetData(unsigned world) {
    if (!(world < WORLDS)) ASSERT_TEXT("index < arrsize(s_worldData)");
    return s_worldData.rows[world];
}

// The last argument is the position in s_missionGridKinds: 0 chunk, 1 parchment, 2 satellite.
const wchar* ConstWorldMapGetChunkFile(unsigned world, ConstWorldCell chunk) {
    return MissionGridGetFile(world, chunk, 0);
}

const wchar* ConstWorldMapGetParchmentFile(unsigned world, ConstWorldCell chunk) {
    return MissionGridGetFile(world, chunk, 1);
}

const wchar* ConstWorldMapGetSatelliteFile(unsigned world, ConstWorldCell chunk) {
    return MissionGridGetFile(world, chunk, 2);
}

// Both ends of the range count, so 15 missions qualify: 796 and the 14 from 823 to 836.
bool ConstMissionIsSealedDeck(unsigned mission) {
    return mission == 796 || (mission >= 823 && mission <= 836);
}

bool ConstMissionHasAllSkills(unsigned mission) {
    return mission >= 721 && mission <= 725;
}

// The result is never null, but it is an all-zero rectangle when the mission has neither area, so
// a caller must test for that, as ConstMissionGetMapMarker does.
const ConstMissionRect& ConstMissionGetMapRect(unsigned mission, unsigned mapKind) {
    const ConstMissionClientData& data = ConstMissionGetClientData(mission);
    const bool outpost = mapKind == CONST_MAP_KIND_OUTPOST;
    const ConstMissionRect& chosen = outpost ? data.rect1 : data.rect2;
    // An outpost map with an empty rect1 gets rect2, and a game map with an empty rect2 gets
    // rect1.
    return MissionRectIsZero(chosen) ? (outpost ? data.rect2 : data.rect1) : chosen;
}

ConstMapPoint ConstMissionGetMapMarker(unsigned mission, unsigned currentWorld, unsigned mapKind) {
    // Infinity can mean none because no real position reaches it. Zero or a negative number could
    // not: a marker with mapY 20 is raised to -15.
    constexpr float none = std::numeric_limits<float>::infinity();
    const ConstMissionClientData& data = ConstMissionGetClientData(mission);
    // Tested first, so neither a marker nor an area counts in a foreign world. Missions lie in
    // worlds 0..5, so a currentWorld of 6 or more gives none for each of them.
    if (data.world != currentWorld) return {none, none};
    // Why in floating point: a marker near the top edge is raised past it, not wrapped to the far bottom.
    if (data.mapX || data.mapY) return {(float)data.mapX, (float)((double)data.mapY - 35.0)};
    // Reached only when mapX and mapY are both zero. The centre is not raised by 35 as a marker
    // is: edges 101 and 104 give 205 / 2 = 102, the half pixel being dropped.
    const ConstMissionRect& area = ConstMissionGetMapRect(mission, mapKind);
    if (MissionRectIsZero(area)) return {none, none};
    // Why 64-bit sums: the halving is in whole pixels, as the world map places it, without a wrap.
    return {(float)(((uint64_t)area.left + area.right) / 2), (float)(((uint64_t)area.top + area.bottom) / 2)};
}
