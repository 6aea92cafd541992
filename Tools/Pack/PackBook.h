// PackBook.h: the fixture's books in the item tables' book rows: an 18-page book, a cipher book, a page tray
// of seven pages and a letter, each page with the kind of the page item that belongs on it. The game-server
// peer hands out books and page items of these kinds; every other row keeps its placeholder.
#pragma once

#include "Base/Services/Riff.h"
#include "Vq/Const/ConstImage.h"

#include <cstdint>

constexpr uint32_t PACK_BOOK_PAGED = 1, PACK_BOOK_CIPHER = 2, PACK_BOOK_TRAY = 3, PACK_BOOK_LETTER = 4;
constexpr uint32_t PACK_BOOK_PAGED_PAGES = 18, PACK_BOOK_CIPHER_PAGES = 6, PACK_BOOK_TRAY_PAGES = 7,
                   PACK_BOOK_LETTER_PAGES = 1;
// The page items' kinds: book * 0x100 + page number + PACK_BOOK_KIND_BASE. The letter's page has no item.
constexpr uint32_t PACK_BOOK_KIND_BASE = 0x7000;
constexpr uint32_t PackBookPageKind(uint32_t book, uint32_t page) {
    return PACK_BOOK_KIND_BASE + book * 0x100 + page;
}
// The 18-page book's pages 2 and 5 and every tray page can be taken out (page flag 4); the cipher book's
// pictures are the small form (flag 2).
constexpr uint32_t PACK_BOOK_PAGED_REMOVABLE[2] = {2, 5};
constexpr uint32_t PACK_BOOK_FLAG_REMOVABLE = 4, PACK_BOOK_FLAG_SMALL = 2;
constexpr uint32_t PackBookPageFlags(uint32_t book, uint32_t page) {
    if (book == PACK_BOOK_TRAY) return PACK_BOOK_FLAG_REMOVABLE;
    if (book == PACK_BOOK_CIPHER) return PACK_BOOK_FLAG_SMALL;
    if (book == PACK_BOOK_PAGED)
        for (uint32_t removable : PACK_BOOK_PAGED_REMOVABLE)
            if (page == removable) return PACK_BOOK_FLAG_REMOVABLE;
    return 0;
}
// The number of pages of a fixture book; 0 for any other row.
constexpr uint32_t PackBookPages(uint32_t book) {
    return book == PACK_BOOK_PAGED    ? PACK_BOOK_PAGED_PAGES
           : book == PACK_BOOK_CIPHER ? PACK_BOOK_CIPHER_PAGES
           : book == PACK_BOOK_TRAY   ? PACK_BOOK_TRAY_PAGES
           : book == PACK_BOOK_LETTER ? PACK_BOOK_LETTER_PAGES
                                      : 0;
}

// Writes every row of the book table: the fixture's books, the placeholder elsewhere.
void PackBookWriteRows(ConstWriter& writer);
// Replaces the book table's chunk of riff (an image being written) with those rows.
void PackBookRows(HRiff riff);
