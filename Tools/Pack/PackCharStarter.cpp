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

// Rewrites the table of chunkId in tables with its count of rows, each written by writeRow(writer, row).
template <typename WriteRow>
void PackCharWriteRows(HRiff riff, const ConstTableList& tables, uint32_t chunkId, WriteRow writeRow) {
    const ConstTable* table = nullptr;
    for (unsigned i = 0; i < tables.count; ++i)
        if (tables.tables[i].chunkId == chunkId) table = &tables.tables[i];
    ASSERT(table);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, chunkId);
    chunk->Trim(0);
    ConstWriter writer(chunk);
    writer.U32(table->count);
    for (unsigned row = 0; row < table->count; ++row) writeRow(writer, row);
    // Why: rows laid out apart from the table's own description would be refused only at start-up.
    const bool rowsFitTheTable = chunk->Count() == 4 + table->count * table->recordBytes;
    ASSERT(rowsFitTheTable);
    RiffChunkWriteUnlock(riff, chunkId);
}

} // namespace

void PackCharStarterRows(HRiff riff) {
    // Rows by [chapter - 1][type][profession]: the first profession's type 0 in every chapter.
    PackCharWriteRows(riff, ConstItemTables(), PACK_CHAR_STARTER_CHUNK, [](ConstWriter& writer, unsigned row) {
        const unsigned profession = row % CHAR_PROFESSIONS, type = row / CHAR_PROFESSIONS % ITEM_STARTER_TYPES;
        const bool worn = profession == PACK_CPS_PROFESSIONS[0] && type == 0;
        writer.U32(worn ? PACK_CPS_ID_ITEM_MASKED : 0);
        writer.U32(PACK_CHAR_STARTER_SECOND);
    });
}

void PackCharColourRows(HRiff riff) {
    for (const uint32_t chunkId : PACK_CHAR_COLOUR_LIST_CHUNKS) {
        PackCharWriteRows(riff, ConstAppearanceTables(), chunkId, [](ConstWriter& writer, unsigned row) {
            const bool fixtureRace = row / CHAR_PROFESSIONS == PACK_CPS_RACE;
            writer.U32(0);
            writer.U32(fixtureRace ? PACK_CHAR_COLOURS : 0);
        });
    }
}

void PackCharLayoutRows(HRiff riff) {
    constexpr uint32_t LAYOUT_CHUNK = CONST_CHUNK_ITEM + 10; // [profession][sex][blit id]
    PackCharWriteRows(riff, ConstItemTables(), LAYOUT_CHUNK, [](ConstWriter& writer, unsigned row) {
        constexpr unsigned COMPONENT_OF_BLIT[3] = {3, 6, 7}; // skin, armour, emblem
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
    });
}
