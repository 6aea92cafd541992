// PackCharStarter.cpp: the fixture's rows of the starter item table.
#include "Tools/Pack/PackCharStarter.h"

#include "Base/Rtl/Assert.h"
#include "Tools/Pack/PackComposite.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"

namespace {

constexpr uint32_t PACK_CHAR_STARTER_CHUNK = CONST_CHUNK_ITEM + 9; // the item module's starter table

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
