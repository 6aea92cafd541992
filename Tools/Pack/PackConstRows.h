// PackConstRows.h: rewriting one table of a constant table image being written with the fixture's rows.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Services/Riff.h"
#include "Vq/Const/ConstImage.h"

// Rewrites the table of chunkId in tables with its count of rows, each written by writeRow(writer, row).
template <typename WriteRow>
void PackConstWriteRows(HRiff riff, const ConstTableList& tables, uint32_t chunkId, WriteRow writeRow) {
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
