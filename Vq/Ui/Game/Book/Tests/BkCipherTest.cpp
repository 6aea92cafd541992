// BkCipherTest.cpp: the cipher book and the page tray over a scripted item module: the page a cipher book
// opens on, the table that lists nothing until an item is dropped, drops taken and refused, the insert and
// take-out requests, the panel's unrolling, the tray's slots in rows from the bottom, its drops and its close.
#include "Vq/Ui/Game/Book/BkCipher.h"

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/Book/BkToc.h"
#include "Vq/Ui/Game/Book/BkTray.h"
#include "Vq/Ui/Game/Book/Tests/BkTestWorld.h"
#include "Vq/Ui/Game/GmViewNotify.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t CI_CIPHER_ITEM = 11, CI_TRAY_ITEM = 12, CI_PAGE_A = 21, CI_PAGE_A2 = 22, CI_PAGE_C = 23;
constexpr uint32_t CI_KIND_A = 700, CI_KIND_B = 701, CI_KIND_C = 702;

class BkCipherTest : public FrameRenderTest {
protected:
    void SetUp() override {
        FrameRenderTest::SetUp();
        m_world.books[7] = BkTestWorld::Book(7, 1, 3, {CI_KIND_A, CI_KIND_B, CI_KIND_C}, {}, {5001, 5002, 0});
        m_world.books[8] = BkTestWorld::Book(8, 2, 7, {CI_KIND_A, CI_KIND_B, CI_KIND_C}, {4, 0, 4}, {5001});
        m_world.Carry(CI_CIPHER_ITEM, {7, 0, 0});
        m_world.Carry(CI_TRAY_ITEM, {8, 0b001, 0});
        m_world.Carry(CI_PAGE_A, {BK_BOOK_NONE, 0, CI_KIND_A});
        m_world.Carry(CI_PAGE_A2, {BK_BOOK_NONE, 0, CI_KIND_A});
        m_world.Carry(CI_PAGE_C, {BK_BOOK_NONE, 0, CI_KIND_C});
        m_parent = Box(0, 0, 0, 1024, 768);
        // Why: the tray's dialog class reads preferences; none are stored, and nothing is flushed.
        m_seams = PrefGetSeams();
        m_seams.localCopyPath = u"BkCipherTestMissing.dat";
        m_seams.setTimer = [](uint32_t, uint32_t) {};
        m_seams.killTimer = [](uint32_t) {};
        PrefSetSeams(&m_seams);
        InContext([] { PrInitialize(); });
    }
    void TearDown() override {
        InContext([&] { FrameDestroy(m_parent); });
        FrameRenderTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    PrefSeams m_seams;
    void Open(uint32_t item) {
        InContext([&] {
            if (!FrameGetChild(m_parent, 10)) FrameCreate(m_parent, 0x20, 10, BkMainProc, 0, u"Book");
            const uint32_t record[2] = {item, 0};
            FrameSendMsg(FrameGetChild(m_parent, 10), BK_MSG_OPEN, (uintptr_t)record, nullptr);
        });
    }
    uint32_t Window() {
        uint32_t window = 0;
        InContext([&] { window = FrameGetChild(m_parent, 10); });
        return window;
    }
    uint32_t Content() {
        uint32_t content = 0;
        InContext([&] { content = FrameGetChild(Window(), BK_CHILD_CONTENT); });
        return content;
    }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    bool Shown(uint32_t frame) {
        bool shown = false;
        InContext([&] { shown = FrameIsVisible(frame) != 0; });
        return shown;
    }
    uint32_t Table() { return Child(Child(Content(), BK_CIPHER_CHILD_TABLE), 0); }
    // The entries of a list page, by page index.
    std::vector<uint32_t> Listed(uint32_t list) {
        std::vector<uint32_t> pages;
        InContext([&] {
            for (uint32_t page = 0; page < 20; ++page) {
                uint32_t item = 0;
                FrameSendMsg(list, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, page, &item);
                if (item) pages.push_back(page);
            }
        });
        return pages;
    }
    std::vector<uint32_t> TableListed() {
        uint32_t list = 0;
        InContext([&] { list = CtlViewGetPage(FrameGetChild(Table(), BK_CIPHER_TABLE_CHILD_LIST)); });
        return Listed(list);
    }
    // A toolkit drag message with an item of kind 5 delivered to frame; the accept word.
    int32_t Drop(uint32_t frame, unsigned msgId, uint32_t item) {
        int32_t accept = 0;
        InContext([&] {
            const GmDragSource source = {GM_DRAG_SOURCE_ITEM, item, 0};
            FrameMsgDrag drag = {0, 0, BK_DRAG_ITEM, &source, 0, &accept, 0, 0};
            FrameMsgSend(FrameFromId(frame), msgId, (uintptr_t)&drag, nullptr);
        });
        return accept;
    }
    void TimeStep(uint32_t frame, float seconds) {
        const FrameMsgTimeStep step = {seconds, seconds};
        InContext([&] { FrameMsgSend(FrameFromId(frame), FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr); });
    }
    std::u16string Caption() {
        TArray<wchar> text;
        InContext([&] { CtlTextMlGetCodedText(FrameGetChild(Table(), BK_CIPHER_TABLE_CHILD_CAPTION), &text); });
        return std::u16string(text.Ptr(), text.Count() ? text.Count() - 1 : 0);
    }

    BkTestWorld m_world;
    BkTestWorldScope m_scope{&m_world};
    uint32_t m_parent = 0;
};

TEST_F(BkCipherTest, ACipherBookOpensOnItsInsertedPage) {
    m_world.items[CI_CIPHER_ITEM].mask = 0b101;
    Open(CI_CIPHER_ITEM);
    const uint32_t content = Content();
    InContext([&] {
        ASSERT_NE(BkCipherGetState(content), nullptr);
        EXPECT_EQ(BkCipherGetState(content)->pageShown, 3u);
    });
    EXPECT_TRUE(Shown(Child(content, BK_CIPHER_CHILD_PAGE)));
    EXPECT_FALSE(Shown(Child(content, BK_CIPHER_CHILD_TABLE)));
    // A second item is refused while a page is inserted.
    EXPECT_EQ(Drop(content, FRAME_MSG_DRAG_QUERY, CI_PAGE_A), 0);

    // Taking the page out asks for it and rolls the panel up.
    InContext([&] { FrameNotify(Child(Child(content, BK_CIPHER_CHILD_PAGE), 0), BK_CIPHER_PAGE_NOTIFY_TAKE_OUT, 0, 0); });
    EXPECT_EQ(m_world.requests, (std::vector<std::vector<uint32_t>>{{103, CI_CIPHER_ITEM, 2, 0xFFFFFFFF, 0xFF}}));
    EXPECT_EQ(m_world.models, std::vector<uint32_t>{329762});
    EXPECT_EQ(m_world.sequences, std::vector<uint32_t>{810560450});
    InContext([&] {
        EXPECT_EQ(BkCipherGetState(content)->pageShown, 0u);
        EXPECT_EQ(BkCipherGetState(content)->open, 0u);
        EXPECT_EQ(BkCipherGetState(content)->target, 0);
    });
}

TEST_F(BkCipherTest, TheTableListsNothingUntilAnItemIsDropped) {
    Open(CI_CIPHER_ITEM);
    const uint32_t content = Content();
    EXPECT_TRUE(Shown(Child(content, BK_CIPHER_CHILD_TABLE)));
    EXPECT_TRUE(TableListed().empty());
    InContext([&] {
        TArray<wchar> expected;
        TextFormatIntoList(&expected, 72194, nullptr);
        EXPECT_EQ(Caption(), std::u16string(expected.Ptr(), expected.Count() - 1));
    });

    struct Case {
        const char* what;
        uint32_t item;
        int32_t accept;
    };
    const Case cases[] = {{"a page item", CI_PAGE_A, BK_DROP_ACCEPT}, {"the book itself", CI_TRAY_ITEM, 0}, {"unknown", 99, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Drop(content, FRAME_MSG_DRAG_QUERY, c.item), c.accept);
    }
    Drop(content, FRAME_MSG_DROP, CI_PAGE_A);
    InContext([&] { EXPECT_EQ(BkCipherGetState(content)->chosen, CI_PAGE_A); });
    EXPECT_EQ(TableListed(), std::vector<uint32_t>{1});
    // The chosen item again is not taken twice.
    EXPECT_EQ(Drop(content, FRAME_MSG_DRAG_QUERY, CI_PAGE_A), 0);
    // Choosing the third page's item lists that page; its tile is empty, the page having no picture.
    Drop(content, FRAME_MSG_DROP, CI_PAGE_C);
    EXPECT_EQ(TableListed(), std::vector<uint32_t>{3});
    EXPECT_FALSE(Shown(Child(Child(Table(), BK_CIPHER_TABLE_CHILD_TILE), 0)));

    // The chosen item leaving its bag empties the table again.
    InContext([&] {
        const uint32_t record[4] = {1, CI_PAGE_C, 0, 0};
        FrameBroadcastMsg(UI_MSG_BK_ITEM_TAKEN, (uintptr_t)record, nullptr);
    });
    EXPECT_TRUE(TableListed().empty());
}

TEST_F(BkCipherTest, AnEntryClickInsertsAndThePanelUnrollsAgain) {
    Open(CI_CIPHER_ITEM);
    const uint32_t content = Content();
    Drop(content, FRAME_MSG_DROP, CI_PAGE_A);
    InContext([&] { FrameNotify(Table(), BK_TOC_NOTIFY_INSERT, 1, 0); });
    EXPECT_EQ(m_world.requests, (std::vector<std::vector<uint32_t>>{{102, CI_CIPHER_ITEM, CI_PAGE_A, 0}}));
    // The server's answer: the page is in the book.
    m_world.items[CI_CIPHER_ITEM].mask = 0b001;
    InContext([&] { BkMainOpen(Window(), CI_CIPHER_ITEM, false, 0); });
    for (int i = 0; i < 40; ++i) TimeStep(content, 0.1f);
    InContext([&] {
        const BkCipherState& s = *BkCipherGetState(content);
        EXPECT_EQ(s.open, 1u);
        EXPECT_EQ(s.target, 1);
        EXPECT_EQ(s.pageShown, 1u);
    });
    EXPECT_TRUE(Shown(Child(content, BK_CIPHER_CHILD_PAGE)));
    EXPECT_FALSE(Shown(Child(content, BK_CIPHER_CHILD_TABLE)));
}

// The chosen item is dragged off the tile only once the mouse went 3 units from the press: only then does the
// drag frame with the item's picture appear under the root.
TEST_F(BkCipherTest, ATileDragStartsThreeUnitsFromThePress) {
    Open(CI_CIPHER_ITEM);
    const uint32_t content = Content();
    InContext([&] {
        FrameSetRect(Window(), {100, 100}, {512, 490});
        // Why: the model view draws only with a model, which needs the archive this test has not; it is not
        // under test here.
        FrameShow(FrameGetChild(content, BK_CIPHER_CHILD_MODEL), 0);
    });
    Drop(content, FRAME_MSG_DROP, CI_PAGE_A);
    for (int i = 0; i < 3; ++i) Pass();
    auto rootChildren = [&] {
        unsigned count = 0;
        InContext([&] {
            for (uint32_t child = FrameGetRelated(1, FRAME_REL_CHILD_FIRST, 0); child;
                 child = FrameGetRelated(1, FRAME_REL_CHILD_NEXT, child))
                ++count;
        });
        return count;
    };
    const unsigned before = rootChildren();
    MathVec2 at = {};
    InContext([&] { FrameMapPoint(&at, Child(Table(), BK_CIPHER_TABLE_CHILD_TILE), {32, 32}, 0); });
    struct Case {
        float dx, dy;
        bool drags;
    };
    for (const Case& c : {Case{2, 0, false}, Case{2, 2, false}, Case{3, 0, true}, Case{0, -3, true}}) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Move(at.x, at.y, 0);
        Pass();
        Down(0, at.x, at.y, 1);
        Pass();
        Move(at.x + c.dx, at.y + c.dy, 1);
        Pass();
        EXPECT_EQ(rootChildren(), before + (c.drags ? 1 : 0));
        Up(0, at.x + c.dx, at.y + c.dy, 0);
        Pass();
        EXPECT_EQ(rootChildren(), before);
    }
}

// The letter shows its one page's body on letter paper; its close button closes the book window.
TEST_F(BkCipherTest, TheLetterShowsItsPageAndClosesTheWindow) {
    m_world.books[9] = BkTestWorld::Book(9, 3, 1);
    m_world.Carry(30, {9, 1, 0});
    auto bodyShown = [&] {
        bool shown = false;
        InContext([&] { shown = FrameIsVisible(FrameGetChild(FrameGetChild(Content(), 1), 1)) != 0; });
        return shown;
    };
    Open(30);
    EXPECT_FALSE(bodyShown());
    m_world.bodies[0] = u"\x0104";
    InContext([&] { BkMainOpen(Window(), 30, false, 0); });
    EXPECT_TRUE(bodyShown());
    InContext([&] { FrameNotify(FrameGetChild(Content(), 0), BK_BUTTON_NOTIFY_CLICK, 0, 0); });
    EXPECT_EQ(Window(), 0u);
}

TEST_F(BkCipherTest, PanelGeometry) {
    // Unrolled: the strip a quarter wide beside the panel of three quarters.
    BkCipherGeometry g = BkCipherGetGeometry(1, 512, 490);
    EXPECT_TRUE(g.stripShown);
    EXPECT_EQ(g.stripWidth, 128);
    EXPECT_EQ(g.panelX, 255.5f);
    EXPECT_EQ(g.panelWidth, 384);
    EXPECT_EQ(g.panelOffset, 0);
    // Half rolled: no strip; the panel is two thirds of its width and shows its right end.
    g = BkCipherGetGeometry(0.5f, 512, 490);
    EXPECT_FALSE(g.stripShown);
    EXPECT_NEAR(g.panelWidth, 256, 0.01);
    EXPECT_NEAR(g.panelOffset, -128, 0.01);
}

TEST_F(BkCipherTest, TheTrayShowsSlotsInRowsFromTheBottomAndTakesDrops) {
    Open(CI_TRAY_ITEM);
    const uint32_t tray = Content();
    uint32_t list = 0;
    InContext([&] { list = FrameGetChild(FrameGetChild(tray, BK_TRAY_CHILD_GRID), 0); });
    EXPECT_EQ(Listed(list), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
    const float rows[7][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}};
    for (unsigned i = 0; i < 7; ++i) {
        EXPECT_EQ(BkTrayGetCell(i).column, rows[i][0]);
        EXPECT_EQ(BkTrayGetCell(i).row, rows[i][1]);
    }
    InContext([&] {
        EXPECT_TRUE(BkTraySlotRemovable(1));  // present, may come out
        EXPECT_FALSE(BkTraySlotRemovable(2)); // missing
        EXPECT_FALSE(BkTraySlotRemovable(0));
    });
    // Page 1 is in the book: its item is refused; page 3's is taken and inserted.
    EXPECT_EQ(Drop(tray, FRAME_MSG_DRAG_QUERY, CI_PAGE_A), 0);
    EXPECT_EQ(Drop(tray, FRAME_MSG_DRAG_QUERY, CI_PAGE_C), BK_DROP_ACCEPT);
    Drop(tray, FRAME_MSG_DROP, CI_PAGE_C);
    EXPECT_EQ(m_world.requests, (std::vector<std::vector<uint32_t>>{{102, CI_TRAY_ITEM, CI_PAGE_C, 2}}));
    // The tray's own close closes the book window.
    InContext([&] { FrameClose(tray); });
    EXPECT_EQ(Window(), 0u);
}

} // namespace
