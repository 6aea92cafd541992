// PackBook.h: the fixture's books in the item tables' book rows: an 18-page book, a cipher book, a page tray
// of seven pages and a letter, each page with the kind of the page item that belongs on it. The game-server
// peer hands out books and page items of these kinds; every other row keeps its placeholder. Also the books'
// art and the cipher book's model.
#pragma once

#include "Base/Services/Riff.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Const/ConstImage.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// Page pictures: a file of its own for each page that has one, the large form (240 x 330 shown of 256 x 512)
// in the 18-page book, the small one (64 x 64) elsewhere. The 18-page book's pages 4 and 5 and the cipher
// book's page 5 have none; the letter shows no picture. The 18-page book has a cover in the large form.
constexpr uint32_t PACK_BOOK_PICTURE_FIRST = 430000;
constexpr uint32_t PACK_BOOK_COVER = PACK_BOOK_PICTURE_FIRST + 0xF0;
constexpr uint32_t PackBookPicture(uint32_t book, uint32_t page) {
    if (book < PACK_BOOK_PAGED || book > PACK_BOOK_TRAY || page >= PackBookPages(book)) return 0;
    if (book == PACK_BOOK_PAGED && (page == 4 || page == 5)) return 0;
    if (book == PACK_BOOK_CIPHER && page == 5) return 0;
    return PACK_BOOK_PICTURE_FIRST + (book - 1) * 0x20 + page;
}
constexpr uint32_t PACK_BOOK_LARGE_SIDE[2] = {256, 512}, PACK_BOOK_SMALL_SIDE = 64;
// The cipher book's model: a closed book standing in the model view, skinned with the cipher paper, whose
// one sequence is the one the book plays on every swap of its panels.
constexpr uint32_t PACK_BOOK_CIPHER_MODEL = 329762, PACK_BOOK_CIPHER_SEQUENCE = 810560450;
constexpr uint32_t PACK_BOOK_CIPHER_MODEL_TEXTURE = 332762;

// Writes every row of the book table: the fixture's books, the placeholder elsewhere.
void PackBookWriteRows(ConstWriter& writer);
// Replaces the book table's chunk of riff (an image being written) with those rows.
void PackBookRows(HRiff riff);

// ---- Art (PackBookArt.cpp, library ToolsPackBook) ----

// Every art file the book windows read, solid (PackFlatArt): the art sets of the four book types, the
// book's scroll bar, the book buttons, the page tray's back and slot, and the page pictures and cover the
// rows name. An image list's art has a colour a cell.
const std::vector<PackUiArt>& PackBookArt();
// The cipher book's model file as delivered (compressed, stream 0).
std::vector<uint8_t> PackBookCipherModel();
// Writes PackBookArt into the default archive and the cipher book's model with the streams the client
// expands from it. False with the reason in error when a file cannot be made.
bool PackWriteBooks(std::string* error);
// The same files as a file server delivers them, in file-id order: every art file of PackBookArt and the
// cipher book's model (stream 0). Empty when the art could not be encoded.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackBookServedFiles();
