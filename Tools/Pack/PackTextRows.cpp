// PackTextRows.cpp: the text-files table of the fixture table image: every language with string files names
// its PACK_TEXT_FILES files (PackText.h), so the client registers the texts the test servers hand out.
#include "Tools/Pack/PackText.h"
#include "Tools/Pack/PackUi.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstImage.h"

#include <cstring>

static_assert(PACK_TEXT_FILES == CONST_TEXT_FILES, "a language's string files fill its row");
static_assert(PACK_TEXT_LANGUAGES == LANGUAGES, "a row a language");

void PackTextFileRows(HRiff riff) {
    const ConstTableList tables = ConstTextTables();
    const ConstTable* files = nullptr;
    for (unsigned i = 0; i < tables.count; ++i)
        if (!strcmp(tables.tables[i].name, "text files")) files = &tables.tables[i];
    ASSERT(files);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, files->chunkId);
    chunk->Clear();
    ConstWriter writer(chunk);
    writer.U32(files->count);
    for (unsigned language = 0; language < files->count; ++language)
        for (unsigned file = 0; file < CONST_TEXT_FILES; ++file)
            writer.U32(PackTextLanguageHasFiles(language) ? PackTextFileId(language, file) : 0);
    // Why: rows laid out apart from the table's own description would be refused only at start-up.
    const bool rowsFitTheTable = chunk->Count() == 4 + files->count * files->recordBytes;
    ASSERT(rowsFitTheTable);
    RiffChunkWriteUnlock(riff, files->chunkId);
}
