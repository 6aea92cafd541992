// ConstImage.h: the table image (VqConst.dat): the rows of the constant tables that the content supplies,
// in a Riff container of type CONST_IMAGE_TYPE with one chunk a table. A chunk holds a uint32 record count,
// then the records back to back, each field by field, little-endian. The pack tool writes it at build time
// (placeholder rows unless real data is given) and the build compiles it into the program; ConstLoadTables
// reads it at start-up. Each table module describes its tables with ConstTable and lists them through its
// Const...Tables function; what a table's rows mean is the module's own business.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

constexpr unsigned CONST_IMAGE_TYPE = 8;
constexpr uint32_t CONST_NO_TEXT = 100298; // the tables' common "no text"

// Chunk ids: a table group's base plus the table's number within the group.
enum : uint32_t {
    CONST_CHUNK_FILTER = 0x10000,     // the chat word filter's trie and katakana table
    CONST_CHUNK_SKILL = 0x10100,      // skills, attributes, titles, heroes
    CONST_CHUNK_MISSION = 0x10200,    // missions, chapters, worlds
    CONST_CHUNK_ITEM = 0x10700,       // items, dyes, composites, costumes
    CONST_CHUNK_TEXT = 0x10800,       // texts, fonts, styles, store, content
    CONST_CHUNK_KEY = 0x10900,        // key names, bindings, time texts
    CONST_CHUNK_CHAR = 0x11000,       // characters, colours, guilds, observers, countries
    CONST_CHUNK_SEALED = 0x11100,     // sealed-deck skill sets
    CONST_CHUNK_APPEARANCE = 0x11200, // character appearance
    CONST_CHUNK_AV_CONTENT = 0x11300, // the character views' content files
    CONST_CHUNK_CREDITS = 0x11400,    // the credits' categories
};

// Reads little-endian fields from a chunk. A read past the end gives 0 and marks the reader failed.
class ConstReader {
public:
    ConstReader(const uint8_t* data, unsigned bytes) : m_at(data), m_end(data + bytes) {}
    uint8_t U8() { return (uint8_t)Take(1); }
    uint16_t U16() { return (uint16_t)Take(2); }
    uint32_t U32() { return (uint32_t)Take(4); }
    int32_t I32() { return (int32_t)Take(4); }
    float F32();
    bool Failed() const { return m_failed; }
    unsigned Left() const { return (unsigned)(m_end - m_at); }

private:
    uint32_t Take(unsigned bytes);
    const uint8_t* m_at;
    const uint8_t* m_end;
    bool m_failed = false;
};

// Appends little-endian fields: the pack tool's placeholder rows and the tests' small images.
class ConstWriter {
public:
    explicit ConstWriter(TArray<uint8_t>* out) : m_out(out) {}
    void U8(uint8_t value) { Put(value, 1); }
    void U16(uint16_t value) { Put(value, 2); }
    void U32(uint32_t value) { Put(value, 4); }
    void I32(int32_t value) { Put((uint32_t)value, 4); }
    void F32(float value);

private:
    void Put(uint32_t value, unsigned bytes);
    TArray<uint8_t>* m_out;
};

// One table of the image.
struct ConstTable {
    uint32_t chunkId;     // unique in the image (CONST_CHUNK_... + n)
    const char* name;     // names the table in Error lines ("skills")
    unsigned count;       // the records the table holds
    unsigned recordBytes; // the bytes of one record in the image
    // Reads the count records (the loader has checked the chunk's count and size) into the module's staging;
    // false, with an Error line naming the table and the record, when a field is out of its range. Never
    // touches the tables in use.
    bool (*read)(ConstReader& reader);
    // Makes the staged rows the tables in use and runs the table's start-up work (sorts, derived values).
    // Called for every table only once all of them have read cleanly.
    void (*commit)();
    // Writes the placeholder rows: count records, ids at their "none", text ids CONST_NO_TEXT.
    void (*writePlaceholder)(ConstWriter& writer);
};

struct ConstTableList {
    const ConstTable* tables;
    unsigned count;
};

// Every table module's tables, in the image's order.
ConstTableList ConstSkillTables();
ConstTableList ConstMissionTables();
ConstTableList ConstItemTables();
ConstTableList ConstTextTables();
ConstTableList ConstKeyTables();
ConstTableList ConstCharTables();
ConstTableList ConstSealedTables();
ConstTableList ConstAppearanceTables();
ConstTableList ConstAvContentTables(); // ConstAvContent.h
ConstTableList ConstCreditsTables();   // ConstCredits.h
// The word filter's trie, its root and the half-width katakana table, handed to ConstFilterSetData
// (Net/Msg/MsgRules.h) at commit.
ConstTableList ConstWordFilterTables();

// Writes a whole image of every module's placeholder rows (the pack tool's default; tests start from it).
void ConstImageWritePlaceholder(TArray<uint8_t>* out);
