// BkTestWorld.h: the book tests' scripted world behind the book calls: items (book, page mask, kind, name)
// in carrying order, the tables' book rows, the sounds played, the requests sent, and the Error lines the
// book code logged.
#pragma once

#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/Book/BkLocal.h"

#include <map>
#include <string>
#include <vector>

// Supplies the book code's outside calls from plain test data and records what that code does
// through them. A test fills a BkTestWorld, and a BkTestWorldScope makes it current and installs
// the call table from Calls together with the log handler. The table's functions capture nothing,
// so they find their data through the one Current pointer and work only while a scope is alive.
// Lookups read the maps, while sounds, requests and errors are appended to vectors that the test
// compares afterwards.
struct BkTestItem {
    uint32_t book = BK_BOOK_NONE;
    uint32_t mask = 0;
    uint32_t kind = 0;
    // When false the item can still sit in carryOrder, but Item hides it, so the calls answer as
    // if it did not exist.
    bool known = true;
    bool carried = true;
};

struct BkTestWorld {
    std::map<uint32_t, BkTestItem> items;
    std::vector<uint32_t> carryOrder; // the carried items in inventory order
    std::map<uint32_t, BkBookRecord> books;
    std::map<uint32_t, std::u16string> bodies; // coded body texts by page number
    std::vector<uint32_t> characterSounds, uiSounds;
    std::vector<uint32_t> models, sequences; // the cipher book's model view
    std::vector<std::vector<uint32_t>> requests; // {101 | 102 | 103, the request's fields}
    std::vector<std::u16string> errors;
    uint32_t map = 0;
    unsigned closeKeyRegistrations = 0;

    void Carry(uint32_t item, BkTestItem data) {
        items[item] = data;
        if (data.carried) carryOrder.push_back(item);
    }
    // Erases all entries of the id from the order but keeps the item record, so book, mask and
    // kind can still be asked for. An id that was never carried gets a default record here.
    void Drop(uint32_t item) {
        items[item].carried = false;
        std::erase(carryOrder, item);
    }
    // A book row of type with pages records; page record i holds item kind kinds[i] (none past the list),
    // flags[i] and picture files[i].
    static BkBookRecord Book(uint32_t book, uint32_t type, uint32_t pages, std::vector<uint32_t> kinds = {},
                             std::vector<uint32_t> flags = {}, std::vector<uint32_t> files = {}) {
        BkBookRecord r = {};
        r.book = book;
        r.bookType = type;
        r.tocText = BK_NO_TEXT;
        r.pageRecords = pages;
        // Stops at the array's end even when pages is larger, while pageRecords keeps the full
        // number. With pages 3 and kinds {5}, record 0 has kind 5 and records 1 and 2 have
        // BK_PAGE_KIND_NONE; the second field is always the record's own index.
        for (uint32_t i = 0; i < pages && i < BK_PAGE_RECORDS_MAX; ++i)
            r.pages[i] = {i < kinds.size() ? kinds[i] : BK_PAGE_KIND_NONE, i, i < flags.size() ? flags[i] : 0,
                          i < files.size() ? files[i] : 0};
        return r;
    }

    // Returns a reference so the scope can assign through it. The static starts as null and is
    // shared by all sources that include this header.
    static BkTestWorld*& Current() {
        static BkTestWorld* s_world;
        return s_world;
    }
    static const BkTestItem* Item(uint32_t id) {
        const auto it = Current()->items.find(id);
        return it == Current()->items.end() || !it->second.known ? nullptr : &it->second;
    }
    static BkCalls Calls() {
        BkCalls c = {};
        c.itemBook = [](uint32_t item) { return Item(item) ? Item(item)->book : BK_BOOK_NONE; };
        c.itemBookPages = [](uint32_t item) { return Item(item) ? Item(item)->mask : 0u; };
        // An unknown item still writes 0 to kind, and the false result tells it apart from a real
        // kind 0.
        c.itemKind = [](uint32_t item, uint32_t* kind) {
            *kind = Item(item) ? Item(item)->kind : 0;
            return Item(item) != nullptr;
        };
        // Continues a search behind previous, with 0 meaning from the start. The match is tested
        // before after is updated, so previous itself is not returned again. With order 5, 7, 9
        // and kinds 2, 3, 2, a search for kind 2 gives 5, then 9, then 0.
        c.findItemOfKind = [](uint32_t kind, uint32_t previous) {
            bool after = previous == 0;
            for (uint32_t id : Current()->carryOrder) {
                if (after && Item(id) && Item(id)->kind == kind) return id;
                after = after || id == previous;
            }
            return 0u;
        };
        // Clears all slots first, so a page without a body yields only nulls. The body goes to
        // slot 2 and points into the map's string, so it is valid only until that entry changes.
        c.pageTexts = [](uint32_t, uint32_t page, const wchar* texts[BK_PAGE_TEXTS]) {
            for (unsigned i = 0; i < BK_PAGE_TEXTS; ++i) texts[i] = nullptr;
            const auto it = Current()->bodies.find(page);
            if (it != Current()->bodies.end()) texts[2] = it->second.c_str();
        };
        c.itemName = [](uint32_t) -> const wchar* { return nullptr; };
        c.bookRecord = [](uint32_t book, BkBookRecord* out) {
            const auto it = Current()->books.find(book);
            if (it == Current()->books.end()) return false;
            *out = it->second;
            return true;
        };
        c.playCharacterSound = [](uint32_t file) { Current()->characterSounds.push_back(file); };
        c.playUiSound = [](uint32_t file) { Current()->uiSounds.push_back(file); };
        c.bookAction = [](uint32_t book) {
            Current()->requests.push_back({101, book});
            return true;
        };
        c.insertPage = [](uint32_t book, uint32_t page, uint8_t number) {
            Current()->requests.push_back({102, book, page, number});
            return true;
        };
        // The signed bag is stored as unsigned: a bag of -1 is recorded as 0xFFFFFFFF, which is
        // what a test has to expect.
        c.removePage = [](uint32_t book, uint32_t number, int32_t bag, uint8_t slot) {
            Current()->requests.push_back({103, book, number, (uint32_t)bag, slot});
            return true;
        };
        c.missionMap = [] { return Current()->map; };
        c.registerCloseKeys = [](uint32_t) { ++Current()->closeKeyRegistrations; };
        c.setModel = [](uint32_t, uint32_t file) { Current()->models.push_back(file); };
        c.playSequence = [](uint32_t, uint32_t sequence, uint32_t) { Current()->sequences.push_back(sequence); };
        return c;
    }
    static unsigned Log(unsigned severity, const wchar* text) {
        // The rfind from position 0 is a starts-with test, so errors from code with other prefixes
        // do not disturb the tests.
        if (severity == LOG_ERROR && Current() && std::u16string(text).rfind(u"Bk", 0) == 0)
            Current()->errors.push_back(text);
        return 0;
    }
};

// Installs a world for one test and removes it again.
class BkTestWorldScope {
public:
    // The world becomes current before the calls and the handler are installed, because both reach
    // it through Current. The destructor goes the other way round. Scopes do not nest: the inner
    // one would leave null behind, not the outer world.
    explicit BkTestWorldScope(BkTestWorld* world) : m_calls(BkTestWorld::Calls()) {
        BkTestWorld::Current() = world;
        BkSetCallsForTest(&m_calls);
        LogAddHandler(BkTestWorld::Log);
    }
    ~BkTestWorldScope() {
        LogRemoveHandler(BkTestWorld::Log);
        BkSetCallsForTest(nullptr);
        BkTestWorld::Current() = nullptr;
    }

private:
    // A member, so the address given to BkSetCallsForTest stays valid as long as the scope.
    BkCalls m_calls;
};
