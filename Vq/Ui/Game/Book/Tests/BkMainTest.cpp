// BkMainTest.cpp: the book window over a scripted item module: opening, toggling and replacing books and the
// sounds they play, closing by the server and by the book item leaving, refreshing on an item change, the
// requests the content's notifications send, unreadable book data refused, and the page routines.
#include "Vq/Ui/Game/Book/Bk.h"

#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Vq/Ui/Game/Book/BkBook.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/Book/Tests/BkTestWorld.h"
#include "Vq/Ui/UiMsg.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(BkUtilPageOfItem(PAGE_ITEM_2), 1);  // pages 1 and 3 take its kind: the first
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

} // namespace
