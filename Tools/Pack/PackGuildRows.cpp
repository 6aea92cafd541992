// PackGuildRows.cpp: the fixture's guild emblem rows.
#include "Tools/Pack/PackGuildArt.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Vq/Const/ConstImage.h"

void PackGuildEmblemRows(HRiff riff) {
    constexpr uint32_t chunkId = CONST_CHUNK_CHAR + 18; // the guild emblems' art files
    const ConstTableList tables = ConstCharTables();
    const ConstTable* table = nullptr;
    for (unsigned i = 0; i < tables.count; ++i)
        if (tables.tables[i].chunkId == chunkId) table = &tables.tables[i];
    ASSERT(table);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, chunkId);
    chunk->Trim(0);
    ConstWriter writer(chunk);
    writer.U32(table->count);
    for (unsigned emblem = 0; emblem < table->count; ++emblem) writer.U32(PackGuildEmblemArt(emblem));
    // Why: rows laid out apart from the table's own description would be refused only at start-up.
    const bool rowsFitTheTable = chunk->Count() == 4 + table->count * table->recordBytes;
    ASSERT(rowsFitTheTable);
    RiffChunkWriteUnlock(riff, chunkId);
}
