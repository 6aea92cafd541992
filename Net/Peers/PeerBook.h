// PeerBook.h: the game-server peer's books. Its script gives the player a bag of books (319: bag id 16 in bag
// slot 3, told with a bag item of its own so that a bag key opens it) holding the fixture's four books (353 of type 43, book index property 647, page mask property 648)
// and two page items (353 whose kind key is the page's kind), each put into the bag (318). It opens a book
// with 311 {book item, sound} and closes it with 310 {sound}. Its answers, over a model of the books' masks
// and of the bag it learns from its own answers: the book action (101) closes the book silently (310 {0});
// inserting a page (102 {book, page item, page number}) of the page's kind into a missing page takes the item
// out of its bag (333) and sets the page's bit (353 of the book item again: an item change); taking a
// removable page out (103 {book, page number, bag id, slot}) clears the bit (353 of the book item) and makes
// a new page item (353) put into the named bag slot, or with bag id 0 or slot 0xFF into the book bag's first
// free slot (318). Anything else, a record too short for its fields, or a request the model refuses is
// answered with nothing. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PEER_BOOK_BAG = 16, PEER_BOOK_BAG_SLOT = 3, PEER_BOOK_BAG_SLOTS = 10;
constexpr uint32_t PEER_BOOK_BAG_ITEM = 1600;
// The book items, in the bag's slots 0 to 3, with their masks at first.
constexpr uint32_t PEER_BOOK_ITEM_PAGED = 1601, PEER_BOOK_ITEM_CIPHER = 1602, PEER_BOOK_ITEM_TRAY = 1603,
                   PEER_BOOK_ITEM_LETTER = 1604;
constexpr uint32_t PEER_BOOK_MASK_PAGED = 0x3, PEER_BOOK_MASK_CIPHER = 0, PEER_BOOK_MASK_TRAY = 0x5,
                   PEER_BOOK_MASK_LETTER = 0x1;
// The carried page items, in slots 4 and 5: the 18-page book's page 2 (page index 3, removable) and the
// cipher book's page 0.
constexpr uint32_t PEER_BOOK_PAGE_ITEM = 1611, PEER_BOOK_PAGE_ITEM_PAGE = 2;
constexpr uint32_t PEER_BOOK_CIPHER_PAGE_ITEM = 1612;
constexpr uint32_t PEER_BOOK_NEW_ITEM_FIRST = 1621; // page items taken out are numbered from here
constexpr uint32_t PEER_BOOK_SOUND = 0;             // the books open without a sound

// The bag, the books and the page items, all at time 0; played after the inventory's setup phase.
std::vector<PeerGameStep> PeerBookScript();
PeerGameStep PeerBookOpenStep(uint32_t bookItem, uint32_t sound, uint32_t timeMs = 0);
PeerGameStep PeerBookCloseStep(uint32_t sound, uint32_t timeMs = 0);
// The answer to one request's decoded record (as PeerGameLast gives it), which the model learns.
std::vector<PeerGameStep> PeerBookAnswer(const std::string& record);
// The model as the script leaves it. Any thread.
void PeerBookReset();
uint32_t PeerBookMask(uint32_t bookItem); // 0 for an item that is no book of the script
// Resets the model and installs the answers to 101, 102 and 103 as responders of peer.
void PeerBookAnswersInstall(PeerGame* peer);
