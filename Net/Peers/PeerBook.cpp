// PeerBook.cpp: the game-server peer's books, page items and its answers to the book requests.
#include "Net/Peers/PeerBook.h"

#include "Net/Peers/PeerItemScript.h"
#include "Tools/Pack/PackBook.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <cstring>
#include <mutex>

namespace {

// Plays the server's side of a bag of books: it builds the records that hand the bag and its
// contents to the client, then answers the client's page requests. Both start from the same model
// state, but the script fills a local copy while the answers change the shared s_book under
// s_bookLock. Each request is checked in full before the model changes, and the reply is built
// from the changed model. The client's view therefore matches the model only if the model was
// reset when the script was played.
constexpr uint32_t BOOK_TYPE_BOOK = 43, BOOK_TYPE_PAGE = 11; // a page item is a plain item
constexpr uint32_t BOOK_TYPE_BAG = 3;                        // the book bag's own bag item
constexpr uint32_t BOOK_BAG_KIND = 1;                        // a basic bag
constexpr uint32_t BOOK_PROP_BOOK = 647, BOOK_PROP_PAGES = 648;
constexpr uint32_t BOOK_NAME_TEXT = 4000;
// Either value alone is enough to ask for the first free slot.
constexpr uint32_t BOOK_ANY_BAG = 0, BOOK_ANY_SLOT = 0xFF;

struct BookItem {
    uint32_t item, book, mask;
};
// The position in this table is also the index into BookModel::masks and the book's starting bag
// slot.
constexpr BookItem BOOK_ITEMS[] = {
    {PEER_BOOK_ITEM_PAGED, PACK_BOOK_PAGED, PEER_BOOK_MASK_PAGED},
    {PEER_BOOK_ITEM_CIPHER, PACK_BOOK_CIPHER, PEER_BOOK_MASK_CIPHER},
    {PEER_BOOK_ITEM_TRAY, PACK_BOOK_TRAY, PEER_BOOK_MASK_TRAY},
    {PEER_BOOK_ITEM_LETTER, PACK_BOOK_LETTER, PEER_BOOK_MASK_LETTER},
};
constexpr unsigned BOOK_ITEM_COUNT = sizeof(BOOK_ITEMS) / sizeof(BOOK_ITEMS[0]);

// slots and kinds run in parallel and must change together; nextItem only grows, so the number of
// a page item is not used twice before a reset.
struct BookModel {
    uint32_t masks[BOOK_ITEM_COUNT];
    uint32_t slots[PEER_BOOK_BAG_SLOTS]; // the book bag's items; 0 empty
    uint32_t kinds[PEER_BOOK_BAG_SLOTS]; // the page kind of a page item there; 0 for a book
    uint32_t nextItem;
};

// Guards s_book. The helpers that take a BookModel do not lock, so a caller passing s_book must
// hold it.
std::mutex s_bookLock;
BookModel s_book;

void BookModelReset(BookModel& m) {
    m = {};
    for (unsigned i = 0; i < BOOK_ITEM_COUNT; ++i) {
        m.masks[i] = BOOK_ITEMS[i].mask;
        m.slots[i] = BOOK_ITEMS[i].item;
    }
    // The two page items follow the four books, in slots 4 and 5, which leaves slots 6 to 9 free.
    m.slots[BOOK_ITEM_COUNT] = PEER_BOOK_PAGE_ITEM;
    m.kinds[BOOK_ITEM_COUNT] = PackBookPageKind(PACK_BOOK_PAGED, PEER_BOOK_PAGE_ITEM_PAGE);
    m.slots[BOOK_ITEM_COUNT + 1] = PEER_BOOK_CIPHER_PAGE_ITEM;
    m.kinds[BOOK_ITEM_COUNT + 1] = PackBookPageKind(PACK_BOOK_CIPHER, 0);
    m.nextItem = PEER_BOOK_NEW_ITEM_FIRST;
}

// Word 0 is the message id, so the request's fields start at index 1. A missing word reads as 0.
uint32_t BookWord(const std::string& r, size_t index) {
    uint32_t w = 0;
    if (r.size() >= (index + 1) * 4) memcpy(&w, r.data() + index * 4, 4);
    return w;
}

int BookIndexOf(uint32_t item) {
    for (unsigned i = 0; i < BOOK_ITEM_COUNT; ++i)
        if (BOOK_ITEMS[i].item == item) return (int)i;
    return -1;
}

// 353 of an item of type with a kind key and the property words. Why 353 for a change of a book: the item
// module takes it as a change of the item it holds (the book window refreshes), where 354 would replace the
// item and so take it out of its bag (which closes the book).
PeerGameStep BookItemRecord(uint32_t id, uint32_t item, uint32_t type, uint32_t kindKey,
                            const std::vector<uint32_t>& properties) {
    PeerCharRecord record(id);
    record.Word(item).Word(0x1000 + item).Word(type).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0);
    // The name is a single coded unit, 0x100 + 4000 = 0x10A0.
    record.Word(kindKey).Word(1).Text(std::u16string(1, (char16_t)(0x100 + BOOK_NAME_TEXT)));
    // The count goes out even when there are no properties, as for the bag item.
    record.Repeat((uint32_t)properties.size());
    for (uint32_t word : properties) record.Word(word);
    return record.Step(0);
}

// Each property word holds the property id from bit 20 up and its value below: 648 with mask 0x5
// gives 0x28800005. A mask must therefore stay within 20 bits, or it would alter the id.
PeerGameStep BookItemStep(uint32_t id, uint32_t item, uint32_t book, uint32_t mask) {
    return BookItemRecord(id, item, BOOK_TYPE_BOOK, item,
                          {BOOK_PROP_BOOK << 20 | book, BOOK_PROP_PAGES << 20 | mask});
}

// The kind key is the page's kind, where a book passes its own item number.
PeerGameStep BookPageItemStep(uint32_t item, uint32_t kind) {
    return BookItemRecord(ITEM_SRV_GENERAL_DETAILS, item, BOOK_TYPE_PAGE, kind, {1u << 20 | 1});
}

PeerGameStep BookPutStep(uint32_t item, uint32_t slot) {
    return PeerCharRecord(ITEM_SRV_PUT)
        .Word(PEER_ITEM_INVENTORY)
        .Word(item)
        .Word(PEER_BOOK_BAG)
        .Word(slot)
        .Step(0);
}

// Must hold before a page number from a request is used in 1u << page, as a shift by 32 or more is
// undefined.
bool BookPageInBook(uint32_t book, uint32_t page) {
    return page < PackBookPages(book);
}

// 102 {book item, page item, page number}.
std::vector<PeerGameStep> BookInsert(BookModel& m, const std::string& record) {
    if (record.size() < 16) return {};
    const int index = BookIndexOf(BookWord(record, 1));
    const uint32_t pageItem = BookWord(record, 2), page = BookWord(record, 3);
    // Item 0 is refused here because 0 marks an empty slot, and the search below would otherwise
    // match one.
    if (index < 0 || !pageItem || !BookPageInBook(BOOK_ITEMS[index].book, page)) return {};
    const uint32_t bit = 1u << page;
    if (m.masks[index] & bit) return {};
    for (uint32_t slot = 0; slot < PEER_BOOK_BAG_SLOTS; ++slot) {
        if (m.slots[slot] != pageItem) continue;
        // The page must be of the kind that the named place takes. At the start, {1601, 1611, 2}
        // finds item 1611 in slot 4 with the matching kind; bit 0x4 is not in mask 0x3, so the
        // mask becomes 0x7 and slot 4 is freed.
        if (m.kinds[slot] != PackBookPageKind(BOOK_ITEMS[index].book, page)) return {};
        m.slots[slot] = 0;
        m.kinds[slot] = 0;
        m.masks[index] |= bit;
        return {PeerCharRecord(ITEM_SRV_TAKE_OUT).Word(PEER_ITEM_INVENTORY).Word(pageItem).Step(0),
                BookItemStep(ITEM_SRV_GENERAL_DETAILS, BOOK_ITEMS[index].item, BOOK_ITEMS[index].book,
                             m.masks[index])};
    }
    return {};
}

// 103 {book item, page number, bag id, slot}.
std::vector<PeerGameStep> BookTakeOut(BookModel& m, const std::string& record) {
    if (record.size() < 20) return {};
    const int index = BookIndexOf(BookWord(record, 1));
    const uint32_t page = BookWord(record, 2), bag = BookWord(record, 3), slot = BookWord(record, 4);
    if (index < 0 || !BookPageInBook(BOOK_ITEMS[index].book, page)) return {};
    const uint32_t book = BOOK_ITEMS[index].book, bit = 1u << page;
    // The page must be in the book and flagged removable; otherwise the model stays as it is.
    if (!(m.masks[index] & bit) || !(PackBookPageFlags(book, page) & PACK_BOOK_FLAG_REMOVABLE)) return {};
    // One past the last slot stands for "none found".
    uint32_t into = PEER_BOOK_BAG_SLOTS;
    // A slot named outright must be free and in the book bag; there is no falling back to another
    // one. With bag id 0 the slot number is ignored, and from the starting state the page goes to
    // slot 6.
    if (bag == BOOK_ANY_BAG || slot == BOOK_ANY_SLOT) {
        for (uint32_t s = 0; s < PEER_BOOK_BAG_SLOTS && into == PEER_BOOK_BAG_SLOTS; ++s)
            if (!m.slots[s]) into = s;
    } else if (bag == PEER_BOOK_BAG && slot < PEER_BOOK_BAG_SLOTS && !m.slots[slot]) {
        into = slot;
    }
    if (into == PEER_BOOK_BAG_SLOTS) return {}; // no room: the page stays in the book
    // Taken only after the last refusal, so refused requests use up no numbers.
    const uint32_t item = m.nextItem++;
    m.slots[into] = item;
    m.kinds[into] = PackBookPageKind(book, page);
    m.masks[index] &= ~bit;
    // The new item is described before the record that puts it into the bag names it; the book's
    // new mask comes last.
    return {BookPageItemStep(item, m.kinds[into]), BookPutStep(item, into),
            BookItemStep(ITEM_SRV_GENERAL_DETAILS, BOOK_ITEMS[index].item, book, m.masks[index])};
}

} // namespace

// Works on its own model, so it needs no lock and gives the same steps whatever has been answered
// before.
std::vector<PeerGameStep> PeerBookScript() {
    BookModel m;
    BookModelReset(m);
    // The bag item first: the bag's record names an item the client already knows.
    std::vector<PeerGameStep> steps = {
        BookItemRecord(ITEM_SRV_GENERAL_DETAILS, PEER_BOOK_BAG_ITEM, BOOK_TYPE_BAG, PEER_BOOK_BAG_ITEM, {}),
        PeerCharRecord(ITEM_SRV_BAG_ADD)
            .Word(PEER_ITEM_INVENTORY)
            .Word(BOOK_BAG_KIND)
            .Word(PEER_BOOK_BAG_SLOT)
            .Word(PEER_BOOK_BAG)
            .Word(PEER_BOOK_BAG_SLOTS)
            .Word(PEER_BOOK_BAG_ITEM)
            .Step(0)};
    // Runs after the bag has been added, since each put names that bag's id. Slots 0 to 5 are
    // filled, so this adds six pairs of item and put.
    for (uint32_t slot = 0; slot < PEER_BOOK_BAG_SLOTS; ++slot) {
        if (!m.slots[slot]) continue;
        // A negative index means the slot holds a page item, which is told by its kind instead of
        // a mask.
        const int index = BookIndexOf(m.slots[slot]);
        steps.push_back(index >= 0 ? BookItemStep(ITEM_SRV_GENERAL_DETAILS, m.slots[slot],
                                                  BOOK_ITEMS[index].book, m.masks[index])
                                   : BookPageItemStep(m.slots[slot], m.kinds[slot]));
        steps.push_back(BookPutStep(m.slots[slot], slot));
    }
    return steps;
}

PeerGameStep PeerBookOpenStep(uint32_t bookItem, uint32_t sound, uint32_t timeMs) {
    return PeerCharRecord(ITEM_SRV_UI_PAIR).Word(bookItem).Word(sound).Step(timeMs);
}

PeerGameStep PeerBookCloseStep(uint32_t sound, uint32_t timeMs) {
    return PeerCharRecord(ITEM_SRV_UI_VALUE).Word(sound).Step(timeMs);
}

// The lock is held for the whole answer, so requests from several threads change masks and slots
// one at a time.
std::vector<PeerGameStep> PeerBookAnswer(const std::string& record) {
    std::lock_guard<std::mutex> lock(s_bookLock);
    switch (BookWord(record, 0)) {
    case ITEM_CLI_BOOK_REQUEST:
        // Only a book of the table is closed; the model does not track which book is open.
        if (record.size() < 8 || BookIndexOf(BookWord(record, 1)) < 0) return {};
        return {PeerBookCloseStep(0)};
    case ITEM_CLI_BOOK_REQUEST_WITH_ITEM:
        return BookInsert(s_book, record);
    case ITEM_CLI_BOOK_REQUEST_PAGE:
        return BookTakeOut(s_book, record);
    default:
        return {};
    }
}

void PeerBookReset() {
    std::lock_guard<std::mutex> lock(s_bookLock);
    BookModelReset(s_book);
}

// 0 is also the true mask of a book without pages, such as the cipher book at the start, so it
// does not prove that the item is unknown.
uint32_t PeerBookMask(uint32_t bookItem) {
    std::lock_guard<std::mutex> lock(s_bookLock);
    const int index = BookIndexOf(bookItem);
    return index < 0 ? 0 : s_book.masks[index];
}

// The reset comes first because s_book starts out all zero, with no items and no numbers to hand
// out. There is one model for the whole process, so installing on another peer starts it over for
// both.
void PeerBookAnswersInstall(PeerGame* peer) {
    PeerBookReset();
    for (uint32_t request :
         {ITEM_CLI_BOOK_REQUEST, ITEM_CLI_BOOK_REQUEST_WITH_ITEM, ITEM_CLI_BOOK_REQUEST_PAGE})
        PeerGameSetResponder(peer, request, PeerBookAnswer);
}
