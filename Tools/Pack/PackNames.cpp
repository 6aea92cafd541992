// PackNames.cpp: the fixture's profession names, chapter texts and demo map name in the constant tables' image.
#include "Tools/Pack/PackNames.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstMission.h"

#include <cstddef>
#include <cstring>

static_assert(PACK_NAMES_CHAPTERS < CHAPTERS, "chapters 1 to PACK_NAMES_CHAPTERS have rows");
static_assert(PACK_NAMES_CHAPTER_NAME_TEXT == PACK_NAMES_CHAPTER_TITLE_TEXT + PACK_NAMES_CHAPTERS &&
                  PACK_NAMES_CHAPTER_PRODUCT_TEXT == PACK_NAMES_CHAPTER_NAME_TEXT + PACK_NAMES_CHAPTERS,
              "each text of the chapters a block of its own");

namespace {

const ConstTable& PackNamesTable(ConstTableList tables, const char* name) {
    for (unsigned i = 0; i < tables.count; ++i)
        if (!strcmp(tables.tables[i].name, name)) return tables.tables[i];
    ASSERT_TEXT(name);
    return tables.tables[0];
}

// The table's chunk of riff, copied so records can be patched in place; it must hold the placeholder rows.
TArray<uint8_t> PackNamesChunk(HRiff riff, const ConstTable& table) {
    unsigned bytes = 0;
    const void* rows = RiffChunkLock(riff, table.chunkId, &bytes);
    const bool placeholderRows = rows && bytes == 4 + table.count * table.recordBytes;
    ASSERT(placeholderRows);
    TArray<uint8_t> copy;
    copy.Add((const uint8_t*)rows, bytes);
    RiffChunkUnlock(riff, table.chunkId);
    return copy;
}

void PackNamesStore(HRiff riff, const ConstTable& table, const TArray<uint8_t>& rows) {
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, table.chunkId);
    chunk->Clear();
    chunk->Add(rows.Ptr(), rows.Count());
    RiffChunkWriteUnlock(riff, table.chunkId);
}

// Writes value little-endian at byte offset of record index.
void PackNamesPut(TArray<uint8_t>* rows, const ConstTable& table, unsigned index, size_t offset, uint32_t value) {
    const bool fits = index < table.count && offset + 4 <= table.recordBytes;
    ASSERT(fits);
    uint8_t* at = rows->Ptr() + 4 + (size_t)index * table.recordBytes + offset;
    for (unsigned i = 0; i < 4; ++i) at[i] = (uint8_t)(value >> (8 * i));
}

// Why by offset: a chapter's record is its mission record, then its three text ids; only the texts change.
void PackNamesChapterRows(HRiff riff) {
    const ConstTable& chapters = PackNamesTable(ConstMissionTables(), "chapters");
    const size_t textOffset = sizeof(ConstMissionChapterData);
    const bool textsCloseTheRecord = chapters.recordBytes == textOffset + 3 * 4;
    ASSERT(textsCloseTheRecord);
    TArray<uint8_t> rows = PackNamesChunk(riff, chapters);
    const uint32_t firstTexts[3] = {PACK_NAMES_CHAPTER_TITLE_TEXT, PACK_NAMES_CHAPTER_NAME_TEXT,
                                    PACK_NAMES_CHAPTER_PRODUCT_TEXT};
    for (unsigned chapter = 1; chapter <= PACK_NAMES_CHAPTERS; ++chapter)
        for (unsigned text = 0; text < 3; ++text)
            PackNamesPut(&rows, chapters, chapter, textOffset + 4 * text, firstTexts[text] + chapter - 1);
    PackNamesStore(riff, chapters, rows);
}

} // namespace

void PackNameRows(HRiff riff) {
    const ConstTable& professions = PackNamesTable(ConstCharTables(), "profession names");
    TArray<uint8_t> rows = PackNamesChunk(riff, professions);
    for (unsigned profession = 1; profession < CHAR_PROFESSIONS; ++profession)
        PackNamesPut(&rows, professions, profession, 0, PACK_NAMES_PROFESSION_TEXT + profession - 1);
    PackNamesStore(riff, professions, rows);
    PackNamesChapterRows(riff);

    // Why by offset: the record is the client data's 32-bit fields in their order, and only the name and the
    // picture change. Why a picture shown whole: a game map outside every world map has no tiles to draw,
    // so its local map stayed black.
    const ConstTable& missions = ConstMissionTables().tables[0];
    const bool recordIsTheStruct = missions.recordBytes == sizeof(ConstMissionClientData);
    ASSERT(recordIsTheStruct);
    rows = PackNamesChunk(riff, missions);
    PackNamesPut(&rows, missions, PACK_NAMES_MISSION, offsetof(ConstMissionClientData, nameText),
                 PACK_NAMES_MISSION_TEXT);
    PackNamesPut(&rows, missions, PACK_NAMES_MISSION, offsetof(ConstMissionClientData, imageFileId),
                 PACK_NAMES_MISSION_IMAGE);
    PackNamesPut(&rows, missions, PACK_NAMES_MISSION, offsetof(ConstMissionClientData, flags),
                 PACK_NAMES_MISSION_REVEALED);
    // Why: the placeholder's party of one leaves the outpost's party window no room to invite the other player.
    PackNamesPut(&rows, missions, PACK_NAMES_MISSION, offsetof(ConstMissionClientData, partyMax),
                 PACK_NAMES_MISSION_PARTY);
    PackNamesPut(&rows, missions, PACK_NAMES_MISSION, offsetof(ConstMissionClientData, partyMax2),
                 PACK_NAMES_MISSION_PARTY);
    PackNamesStore(riff, missions, rows);
}
