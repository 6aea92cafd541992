// BkMainTest.cpp: the book window over a scripted item module: opening, toggling and replacing books and the
// sounds they play, closing by the server and by the book item leaving, refreshing on an item change, the
// requests the content's notifications send, unreadable book data refused, and the page routines.
#include "Vq/Ui/Game/Book/Bk.h"

#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Ui/Game/Book/BkBook.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/Book/Tests/BkTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cstring>

#include <vector>

namespace {

// The book messages the content frame received, recorded by a class put on top of it.
std::vector<unsigned> s_contentMsgs;
int32_t BkTestRecordProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == BK_MSG_OPEN || hdr->msgId == BK_MSG_CHANGED || hdr->msgId == BK_MSG_ITEMS)
        s_contentMsgs.push_back(hdr->msgId);
    return FrameCallBaseProc(hdr, msg, result);
}

constexpr uint32_t BOOK_ITEM = 11, OTHER_BOOK_ITEM = 12, LETTER_ITEM = 13, PAGE_ITEM = 21, PAGE_ITEM_2 = 22,
                   OTHER_ITEM = 30;
constexpr uint32_t KIND_A = 700, KIND_B = 701;

class BkMainTest : public FrameRenderTest {
protected:
    void SetUp() override {
        FrameRenderTest::SetUp();
        m_world.books[2] = BkTestWorld::Book(2, 0, 3, {KIND_A, KIND_B, KIND_A});
        m_world.books[3] = BkTestWorld::Book(3, 0, 18);
        m_world.books[4] = BkTestWorld::Book(4, 3, 1);
        m_world.books[5] = BkTestWorld::Book(5, BK_TYPE_NONE, 0);
        m_world.Carry(BOOK_ITEM, {2, 0b010, 0});
        m_world.Carry(OTHER_BOOK_ITEM, {3, 0, 0});
        m_world.Carry(LETTER_ITEM, {4, 0, 0});
        m_world.Carry(PAGE_ITEM, {BK_BOOK_NONE, 0, KIND_A});
        m_world.Carry(PAGE_ITEM_2, {BK_BOOK_NONE, 0, KIND_A});
        m_world.Carry(OTHER_ITEM, {BK_BOOK_NONE, 0, 999});
        m_view = Box(0, 0, 0, 1024, 768);
        s_contentMsgs.clear();
    }
    void TearDown() override {
        InContext([&] { FrameDestroy(m_view); });
        FrameRenderTest::TearDown();
    }

    // What the game view does on a book-open broadcast.
    void Open(uint32_t item, uint32_t sound) {
        InContext([&] {
            if (!FrameGetChild(m_view, 10)) FrameCreate(m_view, 0x20, 10, BkMainProc, 0, u"Book");
            const uint32_t record[2] = {item, sound};
            FrameSendMsg(FrameGetChild(m_view, 10), BK_MSG_OPEN, (uintptr_t)record, nullptr);
        });
    }
    uint32_t Window() {
        uint32_t window = 0;
        InContext([&] { window = FrameGetChild(m_view, 10); });
        return window;
    }
    uint32_t Content() {
        uint32_t content = 0;
        InContext([&] { content = Window() ? FrameGetChild(Window(), BK_CHILD_CONTENT) : 0; });
        return content;
    }
    void WatchContent() {
        InContext([&] { FrameAddClass(Content(), BkTestRecordProc, 0); });
    }
    void Broadcast(unsigned msg, std::vector<uint32_t> words) {
        InContext([&] { FrameBroadcastMsg(msg, (uintptr_t)words.data(), nullptr); });
    }
    void NotifyWindow(unsigned id, uintptr_t page) {
        InContext([&] { FrameNotify(Content(), id, page, 0); });
    }
    bool ContentIs(FrameProc proc) {
        bool is = false;
        InContext([&] { is = Content() && FrameHasClass(Content(), proc); });
        return is;
    }

    BkTestWorld m_world;
    BkTestWorldScope m_scope{&m_world};
    uint32_t m_view = 0;
};

TEST_F(BkMainTest, TheServersOpenTogglesTheSameBookAndReplacesAnother) {
    Open(BOOK_ITEM, 500);
    ASSERT_TRUE(ContentIs(BkBookProc));
    EXPECT_EQ(m_world.characterSounds, std::vector<uint32_t>{500});
    const uint32_t firstContent = Content();
    WatchContent();

    // Another book of the same type keeps the content frame and starts it at its first page, with its sound.
    Open(OTHER_BOOK_ITEM, 501);
    EXPECT_EQ(Content(), firstContent);
    EXPECT_EQ(s_contentMsgs, std::vector<unsigned>{BK_MSG_OPEN});
    EXPECT_EQ(m_world.characterSounds, (std::vector<uint32_t>{500, 501}));
    InContext([&] {
        EXPECT_EQ(BkContextGet()->bookItemId, OTHER_BOOK_ITEM);
        EXPECT_EQ(BkContextGet()->bookDef.pageCount, 19u);
    });

    // A book of another type replaces the content frame.
    Open(LETTER_ITEM, 0);
    EXPECT_TRUE(ContentIs(BkLetterProc));
    EXPECT_NE(Content(), firstContent);

    // The open book again closes the window, silently.
    Open(LETTER_ITEM, 502);
    EXPECT_EQ(Window(), 0u);
    EXPECT_EQ(m_world.characterSounds, (std::vector<uint32_t>{500, 501}));
    InContext([&] { EXPECT_EQ(BkContextFind(), nullptr); });
    EXPECT_TRUE(m_world.errors.empty());
}

TEST_F(BkMainTest, ClosingByTheServerAndByTheBookItemLeaving) {
    struct Case {
        const char* what;
        unsigned msg;
        std::vector<uint32_t> words;
        bool closes;
        std::vector<uint32_t> sounds;
    };
    const Case cases[] = {
        {"close without a sound", UI_MSG_ITEM_0F3, {0}, true, {}},
        {"close with a sound", UI_MSG_ITEM_0F3, {77}, true, {77}},
        {"the book item leaves its bag", UI_MSG_ITEM_0F1, {1, BOOK_ITEM, 0, 3}, true, {}},
        {"another item leaves its bag", UI_MSG_ITEM_0F1, {1, OTHER_ITEM, 0, 3}, false, {}},
        {"an item is placed", UI_MSG_ITEM_0EE, {1, OTHER_ITEM, 0, 3}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(BOOK_ITEM, 0);
        ASSERT_NE(Window(), 0u);
        WatchContent();
        s_contentMsgs.clear();
        m_world.characterSounds.clear();
        Broadcast(c.msg, c.words);
        EXPECT_EQ(Window() == 0, c.closes);
        EXPECT_EQ(m_world.characterSounds, c.sounds);
        if (!c.closes) {
            EXPECT_EQ(s_contentMsgs, std::vector<unsigned>{BK_MSG_ITEMS});
            InContext([&] { FrameDestroy(Window()); });
        }
    }
}

TEST_F(BkMainTest, AnItemChangeOfTheBookRefreshesInPlaceWithoutASound) {
    Open(BOOK_ITEM, 0);
    const uint32_t content = Content();
    WatchContent();
    m_world.items[BOOK_ITEM].mask = 0b111;
    Broadcast(UI_MSG_ITEM_106, {OTHER_ITEM});
    EXPECT_TRUE(s_contentMsgs.empty());
    Broadcast(UI_MSG_ITEM_106, {BOOK_ITEM});
    EXPECT_EQ(s_contentMsgs, std::vector<unsigned>{BK_MSG_CHANGED});
    EXPECT_EQ(Content(), content);
    EXPECT_TRUE(m_world.characterSounds.empty());
    InContext([&] { EXPECT_EQ(BkContextGet()->bookDef.pageMask, 0b111u); });
}

TEST_F(BkMainTest, TheContentsNotificationsBecomeRequests) {
    Open(BOOK_ITEM, 0);
    NotifyWindow(BK_NOTIFY_ACTION, 0);
    NotifyWindow(BK_NOTIFY_TAKE_OUT, 2);
    NotifyWindow(BK_NOTIFY_INSERT, 3); // the first carried item of page 3's kind
    NotifyWindow(BK_NOTIFY_INSERT, 2); // no item of page 2's kind is carried: nothing
    const std::vector<std::vector<uint32_t>> expected = {
        {101, BOOK_ITEM}, {103, BOOK_ITEM, 1, 0xFFFFFFFF, 0xFF}, {102, BOOK_ITEM, PAGE_ITEM, 2}};
    EXPECT_EQ(m_world.requests, expected);
    NotifyWindow(BK_NOTIFY_CLOSE, 0);
    EXPECT_EQ(Window(), 0u);
}

TEST_F(BkMainTest, UnreadableBookDataOpensNothingAndClosesTheOpenBook) {
    m_world.Carry(40, {BK_BOOK_NONE, 0, 0}); // no book at all
    m_world.Carry(41, {5, 0, 0});            // a table row that is no book
    m_world.Carry(42, {6, 0, 0});            // a row the tables cannot give
    for (uint32_t item : {40u, 41u, 42u}) {
        SCOPED_TRACE(item);
        Open(BOOK_ITEM, 0);
        ASSERT_NE(Window(), 0u);
        m_world.errors.clear();
        Open(item, 9);
        EXPECT_EQ(Window(), 0u);
        EXPECT_EQ(m_world.errors.size(), 1u);
    }
    EXPECT_TRUE(std::find(m_world.characterSounds.begin(), m_world.characterSounds.end(), 9u) ==
                m_world.characterSounds.end());
}

TEST_F(BkMainTest, MaskBitsPastTheBooksPagesAreDropped) {
    m_world.items[BOOK_ITEM].mask = 0xF0F5;
    Open(BOOK_ITEM, 0);
    InContext([&] { EXPECT_EQ(BkContextGet()->bookDef.pageMask, 0b101u); });
    EXPECT_EQ(m_world.errors.size(), 1u);
}

TEST_F(BkMainTest, PageRoutines) {
    Open(BOOK_ITEM, 0);
    InContext([&] {
        EXPECT_EQ(BkUtilPageOfItem(PAGE_ITEM_2), 1); // pages 1 and 3 take its kind: the first
        EXPECT_EQ(BkUtilPageOfItem(OTHER_ITEM), -1); // no page takes its kind
        EXPECT_EQ(BkUtilPageOfItem(99), -1);         // not known
        EXPECT_EQ(BkUtilFindPageItem(BK_PAGE_INDEX_TOC), 0u);
        EXPECT_EQ(BkUtilFindPageItem(1), PAGE_ITEM);
        EXPECT_EQ(BkUtilFindPageItem(2), 0u);
        EXPECT_EQ(BkUtilGetPageCount(), 3u);
        BkPageInfo page = {};
        BkUtilGetPage(2, &page);
        EXPECT_TRUE(page.present);
        EXPECT_EQ(page.record->itemKind, KIND_B);
        BkUtilGetPage(3, &page);
        EXPECT_FALSE(page.present);
        EXPECT_EQ(page.carriedItem, PAGE_ITEM);
        BkUtilGetPage(BK_PAGE_INDEX_TOC, &page);
        EXPECT_TRUE(page.present);
        EXPECT_EQ(page.record, nullptr);
        EXPECT_NE(BkUtilGetPageTitle(page), nullptr);
    });
}

// The mouse played through the toolkit onto the book: a click on the bottom right corner turns to page 1 with
// the quick-turn sound; a drag of the right half released short of the threshold springs back.
TEST_F(BkMainTest, MousePlaybackTurnsAndCancels) {
    m_world.items[OTHER_BOOK_ITEM].mask = 0x3FFFF;
    Open(OTHER_BOOK_ITEM, 0);
    InContext([&] { FrameSetRect(Window(), {100, 100}, {512, 450}); });
    Pass();
    const uint32_t content = Content();
    auto front = [&] {
        uint32_t page = 0;
        InContext([&] { page = BkBookGetState(content).turner->pageFront; });
        return page;
    };
    auto settle = [&] {
        for (int i = 0; i < 200; ++i) {
            bool moving = false;
            InContext([&] {
                const BkTurner& t = *BkBookGetState(content).turner;
                moving = t.position != t.target || t.pageFront != t.pageTarget;
            });
            if (!moving) return;
            Pass();
        }
    };
    // The spread's bottom right corner: 30 units above the bottom edge, 32 from the right.
    Down(0, 100 + 480, 100 + 30, 1);
    Pass();
    Up(0, 100 + 480, 100 + 30, 0);
    Pass();
    settle();
    EXPECT_EQ(front(), 1u);
    EXPECT_EQ(m_world.uiSounds, std::vector<uint32_t>{BK_SOUND_TURN});
    InContext([&] {
        const BkSheetSlot* slots = BkBookGetState(content).slots;
        EXPECT_EQ(slots[0].page == 1 ? slots[0].front : slots[1].front, 1u);
    });

    // The right half dragged to x = 340 and let go there: back to page 1.
    m_world.uiSounds.clear();
    Down(0, 100 + 300, 100 + 200, 1);
    Pass();
    Move(100 + 340, 100 + 200, 1);
    Pass();
    Up(0, 100 + 340, 100 + 200, 0);
    Pass();
    settle();
    EXPECT_EQ(front(), 1u);
    EXPECT_EQ(m_world.uiSounds, std::vector<uint32_t>{BK_SOUND_CANCEL});
}

// The item messages the book window sends, captured as the bytes the game server would decrypt: a game
// connection of the test's own takes them.
class BkItemSendCapture {
public:
    void Open() {
        static const uint32_t s_mix[MSG_RC4_MIX_WORDS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        MsgSetRc4Mix(s_mix);
        ItemMsgRegister();
        m_conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
        ASSERT_NE(m_conn, nullptr);
        const uint8_t key[MSG_SEED_BYTES] = {7};
        ASSERT_TRUE(MsgConnStartCipher(m_conn, key));
        ItemMsgTestSetConn(m_conn);
    }
    void Close() {
        if (!m_conn) return;
        ItemMsgTestSetConn(nullptr);
        MsgConnDestroy(m_conn, false, 0);
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgSetRc4Mix(nullptr);
        m_conn = nullptr;
    }
    std::string Sent() {
        const std::string bytes((const char*)m_conn->sendBuffer, m_conn->sendBytes);
        MsgConnFlushPending(m_conn);
        return bytes;
    }

private:
    MsgConn* m_conn = nullptr;
};

// The requests leave as the item module's messages; the item-module checks in front of them (items known,
// the player's inventory) are the real calls' and are left out here.
TEST_F(BkMainTest, RequestsGoOutAsTheirBytes) {
    BkItemSendCapture capture;
    ASSERT_NO_FATAL_FAILURE(capture.Open());
    BkCalls calls = BkTestWorld::Calls();
    calls.bookAction = [](uint32_t book) { return ItemMsgSendBookRequest(book); };
    calls.insertPage = [](uint32_t book, uint32_t page, uint8_t number) {
        return ItemMsgSendBookRequestWithItem(book, page, number);
    };
    calls.removePage = [](uint32_t book, uint32_t number, int32_t bagSlot, uint8_t slot) {
        return bagSlot == -1 && ItemMsgSendBookRequestPage(book, (uint8_t)number, 0, slot);
    };
    BkSetCallsForTest(&calls);
    m_world.items[BOOK_ITEM].book = 2;
    m_world.Drop(BOOK_ITEM);
    m_world.Carry(0x01020304, {2, 0b010, 0});
    Open(0x01020304, 0);
    NotifyWindow(BK_NOTIFY_ACTION, 0);
    EXPECT_EQ(capture.Sent(), MsgTestHex("65 00 04 03 02 01"));
    NotifyWindow(BK_NOTIFY_INSERT, 3);
    EXPECT_EQ(capture.Sent(), MsgTestHex("66 00 04 03 02 01 15 00 00 00 02"));
    NotifyWindow(BK_NOTIFY_TAKE_OUT, 2);
    EXPECT_EQ(capture.Sent(), MsgTestHex("67 00 04 03 02 01 01 00 00 FF"));
    capture.Close();
}

// The real book record comes from the tables' book row: each page's item kind, flags and picture.
TEST(BkRealCalls, TheBookRecordReadsEachPagesKindFlagsAndPicture) {
    const ConstTableList list = ConstItemTables();
    const ConstTable* books = nullptr;
    for (unsigned i = 0; i < list.count; ++i)
        if (!strcmp(list.tables[i].name, "books")) books = &list.tables[i];
    ASSERT_NE(books, nullptr);
    const auto load = [&](bool withRow) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        books->writePlaceholder(writer);
        if (withRow) {
            // Book 7: type 2, flags 2, three pages; page 1 has no item, page 2 can be taken out.
            const uint32_t words[] = {7, 2, 2, 4100, 900, 3};
            uint32_t* row = (uint32_t*)(bytes.Ptr() + 7 * books->recordBytes);
            memcpy(row, words, sizeof(words));
            const uint32_t files[3] = {501, 0, 503}, kinds[3] = {800, BK_PAGE_KIND_NONE, 802},
                           flags[3] = {BK_PAGE_FLAG_SMALL_PICTURE, 0, BK_PAGE_FLAG_REMOVABLE};
            memcpy(row + 6, files, sizeof(files));
            memcpy(row + 6 + ITEM_BOOK_PAGES, kinds, sizeof(kinds));
            memcpy(row + 6 + 2 * ITEM_BOOK_PAGES, flags, sizeof(flags));
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(books->read(reader));
        books->commit();
    };
    ASSERT_NO_FATAL_FAILURE(load(true));
    BkBookRecord record;
    const bool read = BkDefaultCalls().bookRecord(7, &record);
    ASSERT_NO_FATAL_FAILURE(load(false));
    ASSERT_TRUE(read);
    EXPECT_EQ(record.bookType, 2u);
    EXPECT_EQ(record.flags, 2u);
    EXPECT_EQ(record.tocText, 4100u);
    EXPECT_EQ(record.coverFileId, 900u);
    ASSERT_EQ(record.pageRecords, 3u);
    const BkPageRecord expected[3] = {{800, 0, BK_PAGE_FLAG_SMALL_PICTURE, 501},
                                      {BK_PAGE_KIND_NONE, 1, 0, 0},
                                      {802, 2, BK_PAGE_FLAG_REMOVABLE, 503}};
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.pages[i].itemKind, expected[i].itemKind);
        EXPECT_EQ(record.pages[i].pageNumber, expected[i].pageNumber);
        EXPECT_EQ(record.pages[i].flags, expected[i].flags);
        EXPECT_EQ(record.pages[i].fileId, expected[i].fileId);
    }
    EXPECT_FALSE(BkDefaultCalls().bookRecord(ITEM_BOOKS, &record));
}

} // namespace
