// PackBook.cpp: the fixture's book rows.
#include "Tools/Pack/PackBook.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Vq/Const/ConstItem.h"

#include <cstring>

namespace {

constexpr uint32_t PACK_BOOK_CHUNK = CONST_CHUNK_ITEM + 2; // the item module's book table
constexpr uint32_t PACK_BOOK_FLAG_ACTION = 2;              // the book has the book-action button

struct PackBookRow {
    uint32_t book, type, flags, pages;
};
// The first column is the row's index in the book table. Row 0 is not listed and so keeps its
// placeholder.
constexpr PackBookRow PACK_BOOK_ROWS[] = {
    {PACK_BOOK_PAGED, 0, PACK_BOOK_FLAG_ACTION, PACK_BOOK_PAGED_PAGES},
    {PACK_BOOK_CIPHER, 1, 0, PACK_BOOK_CIPHER_PAGES},
    {PACK_BOOK_TRAY, 2, 0, PACK_BOOK_TRAY_PAGES},
    {PACK_BOOK_LETTER, 3, 0, PACK_BOOK_LETTER_PAGES},
};

// PackBook.h spells out its own values for these flags; a mismatch with the item tables' constants
// stops the build here.
static_assert(PACK_BOOK_FLAG_REMOVABLE == ITEM_BOOK_PAGE_FLAG_REMOVABLE &&
              PACK_BOOK_FLAG_SMALL == ITEM_BOOK_PAGE_FLAG_SMALL);

const ConstTable& PackBookTable() {
    const ConstTableList tables = ConstItemTables();
    for (unsigned i = 0; i < tables.count; ++i)
        if (tables.tables[i].chunkId == PACK_BOOK_CHUNK) return tables.tables[i];
    ASSERT_TEXT("no book table");
    return tables.tables[0];
}

// Writes six words, then three arrays of ITEM_BOOK_PAGES words: pictures, kinds and flags. Every
// array is written at full length whatever the book's page count, because records have a fixed
// size.
void PackBookWriteRow(ConstWriter& writer, const PackBookRow& row) {
    const uint32_t cover = row.book == PACK_BOOK_PAGED ? PACK_BOOK_COVER : 0;
    for (uint32_t word : {row.book, row.type, row.flags, CONST_NO_TEXT, cover, row.pages}) writer.U32(word);
    for (uint32_t page = 0; page < ITEM_BOOK_PAGES; ++page) writer.U32(PackBookPicture(row.book, page));
    // Pages past the book's count and the letter's page get the "none" kind. Page 2 of book 1 gets
    // 0x7000 + 0x100 + 2 = 0x7102.
    for (uint32_t page = 0; page < ITEM_BOOK_PAGES; ++page)
        writer.U32(page < row.pages && row.book != PACK_BOOK_LETTER ? PackBookPageKind(row.book, page)
                                                                    : ITEM_BOOK_PAGE_KIND_NONE);
    // The page test is needed because PackBookPageFlags does not check the count: it would also
    // mark page 7 of the seven-page tray as removable.
    for (uint32_t page = 0; page < ITEM_BOOK_PAGES; ++page)
        writer.U32(page < row.pages ? PackBookPageFlags(row.book, page) : 0);
}

} // namespace

void PackBookWriteRows(ConstWriter& writer) {
    const ConstTable& table = PackBookTable();
    TArray<uint8_t> placeholder;
    ConstWriter placeholderWriter(&placeholder);
    // Writes the placeholder for the whole table once; rows without a fixture are copied from it
    // below, at their own byte offset.
    table.writePlaceholder(placeholderWriter);
    for (unsigned index = 0; index < table.count; ++index) {
        const PackBookRow* fixture = nullptr;
        for (const PackBookRow& row : PACK_BOOK_ROWS)
            if (row.book == index) fixture = &row;
        if (fixture) {
            PackBookWriteRow(writer, *fixture);
            continue;
        }
        for (unsigned b = 0; b < table.recordBytes; ++b)
            writer.U8(placeholder[index * table.recordBytes + b]);
    }
}

void PackBookRows(HRiff riff) {
    const ConstTable& table = PackBookTable();
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, PACK_BOOK_CHUNK);
    // Drops the old contents, so the size check below measures just what is written here: a 4-byte
    // row count and the rows.
    chunk->Trim(0);
    ConstWriter writer(chunk);
    writer.U32(table.count);
    PackBookWriteRows(writer);
    // Why: rows laid out apart from the table's own description would be refused only at start-up.
    const bool rowsFitTheTable = chunk->Count() == 4 + table.count * table.recordBytes;
    ASSERT(rowsFitTheTable);
    RiffChunkWriteUnlock(riff, PACK_BOOK_CHUNK);
}
