// PackCharStarter.cpp: the fixture's rows of the starter item table, of the appearance colour lists and of the
// composite texture layouts.
#include "Tools/Pack/PackCharStarter.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Model/ModelApi.h"
#include "Tools/Pack/PackComposite.h"
#include "Vq/Const/ConstAppearance.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"

namespace {

constexpr uint32_t PACK_CHAR_STARTER_CHUNK = CONST_CHUNK_ITEM + 9; // the item module's starter table
// The hair and skin colour lists: a {first, count} record per (race, profession), race by race.
constexpr uint32_t PACK_CHAR_COLOUR_LIST_CHUNKS[2] = {CONST_CHUNK_APPEARANCE + 2, CONST_CHUNK_APPEARANCE + 4};
constexpr uint32_t PACK_CHAR_COLOURS = 4;

} // namespace

void PackCharStarterRows(HRiff riff) {
    const ConstTableList tables = ConstItemTables();
    const ConstTable* starters = nullptr;
    for (unsigned i = 0; i < tables.count; ++i)
        if (tables.tables[i].chunkId == PACK_CHAR_STARTER_CHUNK) starters = &tables.tables[i];
    ASSERT(starters);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, starters->chunkId);
    chunk->Trim(0);
    ConstWriter writer(chunk);
    writer.U32(starters->count);
    // Rows by [chapter - 1][type][profession]: the first profession's type 0 in every chapter.
    for (unsigned row = 0; row < starters->count; ++row) {
        const unsigned profession = row % CHAR_PROFESSIONS, type = row / CHAR_PROFESSIONS % ITEM_STARTER_TYPES;
        const bool worn = profession == PACK_CPS_PROFESSIONS[0] && type == 0;
        writer.U32(worn ? PACK_CPS_ID_ITEM_MASKED : 0);
        writer.U32(PACK_CHAR_STARTER_SECOND);
    }
    // Why: rows laid out apart from the table's own description would be refused only at start-up.
    const bool rowsFitTheTable = chunk->Count() == 4 + starters->count * starters->recordBytes;
    ASSERT(rowsFitTheTable);
    RiffChunkWriteUnlock(riff, starters->chunkId);
}

void PackCharColourRows(HRiff riff) {
    const ConstTableList tables = ConstAppearanceTables();
    for (const uint32_t chunkId : PACK_CHAR_COLOUR_LIST_CHUNKS) {
        const ConstTable* lists = nullptr;
        for (unsigned i = 0; i < tables.count; ++i)
            if (tables.tables[i].chunkId == chunkId) lists = &tables.tables[i];
        ASSERT(lists);
        TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, chunkId);
        chunk->Trim(0);
        ConstWriter writer(chunk);
        writer.U32(lists->count);
        for (unsigned row = 0; row < lists->count; ++row) {
            const bool fixtureRace = row / CHAR_PROFESSIONS == PACK_CPS_RACE;
            writer.U32(0);
            writer.U32(fixtureRace ? PACK_CHAR_COLOURS : 0);
        }
        const bool rowsFitTheTable = chunk->Count() == 4 + lists->count * lists->recordBytes;
        ASSERT(rowsFitTheTable);
        RiffChunkWriteUnlock(riff, chunkId);
    }
}

void PackCharLayoutRows(HRiff riff) {
    constexpr uint32_t LAYOUT_CHUNK = CONST_CHUNK_ITEM + 10; // [profession][sex][blit id]
    constexpr unsigned COMPONENT_OF_BLIT[3] = {3, 6, 7};     // skin, armour, emblem
    const ConstTableList tables = ConstItemTables();
    const ConstTable* layouts = nullptr;
    for (unsigned i = 0; i < tables.count; ++i)
        if (tables.tables[i].chunkId == LAYOUT_CHUNK) layouts = &tables.tables[i];
    ASSERT(layouts);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, layouts->chunkId);
    chunk->Trim(0);
    ConstWriter writer(chunk);
    writer.U32(layouts->count);
    for (unsigned row = 0; row < layouts->count; ++row) {
        const unsigned blit = row % MODEL_NUM_TEX_BLITIDS, profession = row / MODEL_NUM_TEX_BLITIDS / 2;
        const bool fixture =
            (profession == PACK_CPS_PROFESSIONS[0] || profession == PACK_CPS_PROFESSIONS[1]) && blit < 3;
        const unsigned component = fixture ? COMPONENT_OF_BLIT[blit] : COMPOSITE_COMPONENTS;
        for (unsigned k = 0; k <= COMPOSITE_COMPONENTS; ++k) writer.U32(k <= component ? 0 : 1);
        const ConstCompositeDims dims = ConstCompositeGetDims(blit);
        for (unsigned r = 0; r < COMPOSITE_LAYOUT_RECTS; ++r) {
            const bool used = fixture && r == 0;
            writer.U32(0);
            writer.U32(0);
            writer.U32(used ? dims.width : 0);
            writer.U32(used ? dims.height : 0);
        }
    }
    const bool rowsFitTheTable = chunk->Count() == 4 + layouts->count * layouts->recordBytes;
    ASSERT(rowsFitTheTable);
    RiffChunkWriteUnlock(riff, layouts->chunkId);
}
