// BkFlowTest.cpp: the book window in the game view against the game peer over loopback: the peer gives the
// bag of books and opens the 18-page book (311), the player leafs to page 3 by clicks on the page corner
// played through the toolkit, inserts the carried page with the page's insert button (102: the item leaves
// its bag, the book item's page mask changes and the spread refreshes) and takes it out again (103: a new
// page item in the book bag, the mask as before). The fixture's book rows are the tables in use.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Engine/Controls/CtlBtn.h"
#include "Net/Peers/PeerBook.h"
#include "Net/Peers/PeerItemScript.h"
#include "Tools/Pack/PackBook.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkBook.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/Book/BkPage.h"
#include "Vq/Ui/Game/GmHud.h"

#include <cstring>

namespace {

// The book table's rows: the fixture's (withFixture) or the placeholder's.
void BkFlowLoadBooks(bool withFixture) {
    const ConstTableList list = ConstItemTables();
    const ConstTable* books = nullptr;
    for (unsigned i = 0; i < list.count; ++i)
        if (!strcmp(list.tables[i].name, "books")) books = &list.tables[i];
    ASSERT_NE(books, nullptr);
    TArray<uint8_t> bytes;
    ConstWriter writer(&bytes);
    if (withFixture)
        PackBookWriteRows(writer);
    else
        books->writePlaceholder(writer);
    ConstReader reader(bytes.Ptr(), bytes.Count());
    ASSERT_TRUE(books->read(reader));
    books->commit();
}

// Where the test puts the book window (root units; the origin at the bottom left), and the spread's bottom
// right corner in it.
constexpr float BK_FLOW_X = 100, BK_FLOW_Y = 100, BK_FLOW_W = 512, BK_FLOW_H = 450;
constexpr float BK_FLOW_CORNER_X = BK_FLOW_X + 480, BK_FLOW_CORNER_Y = BK_FLOW_Y + 30;

class BkFlowTest : public GmFlowViewTest {
protected:
    void TearDown() override {
        GmFlowViewTest::TearDown();
        BkFlowLoadBooks(false);
    }

    uint32_t Window() { return FrameGetChild(m_view, GM_HUD_BOOK); }
    uint32_t Content() { return Window() ? FrameGetChild(Window(), BK_CHILD_CONTENT) : 0; }
    // The half in the resting sheet's page holder of code (BK_SHEET_CHILD_LEFT or _RIGHT).
    uint32_t Half(uint32_t code) {
        const BkBookState state = BkBookGetState(Content());
        if (!state.slots) return 0;
        for (uint32_t s = 0; s < 2; ++s)
            if (state.slots[s].front)
                return FrameGetChild(FrameGetChild(FrameGetChild(Content(), BK_BOOK_CHILD_SHEET0 + s), code),
                                     0);
        return 0;
    }
    bool Settled() {
        const BkBookState state = BkBookGetState(Content());
        return state.turner && state.turner->position == state.turner->target &&
               state.turner->pageFront == state.turner->pageTarget;
    }
    uint32_t Front() { return BkBookGetState(Content()).turner->pageFront; }
    static void Mouse(unsigned id, uint32_t button, float x, float y, uint32_t buttons) {
        MathVec2 root = {0, 0};
        FrameGetRootSize(&root);
        EventMouseData data = {};
        data.button = button;
        data.x = x / root.x;
        data.y = y / root.y;
        data.buttons = buttons;
        const EventHdr hdr = {0, id, sizeof data, nullptr, nullptr};
        FrameMouseOnEvent(&hdr, &data);
    }
    // A click on the spread's bottom right corner, then frames until the sheet rests.
    void TurnByCorner() {
        OnGameThread([] { Mouse(EVENT_MOUSE_DOWN, 0, BK_FLOW_CORNER_X, BK_FLOW_CORNER_Y, 1); });
        Step();
        OnGameThread([] { Mouse(EVENT_MOUSE_UP, 0, BK_FLOW_CORNER_X, BK_FLOW_CORNER_Y, 0); });
        Step();
        ASSERT_TRUE(StepUntil([&] { return Settled(); })) << "the turn";
    }
};

TEST_F(BkFlowTest, ThePeersBookIsLeafedAndAPageInsertedAndTakenOut) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MakeView());
    OnGameThread([] { BkFlowLoadBooks(true); });
    std::vector<PeerGameStep> played = PeerItemScript(PEER_ITEM_PHASE_SETUP);
    for (PeerGameStep& step : PeerBookScript()) played.push_back(std::move(step));
    ASSERT_TRUE(PeerGameScriptStart(m_game, played, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(StepUntil([] {
        return ItemCliHasInventory() && ItemCliBagGetId(PEER_BOOK_BAG_SLOT) == PEER_BOOK_BAG &&
               ItemCliValidate(PEER_BOOK_PAGE_ITEM);
    })) << "the bag of books";
    PeerBookAnswersInstall(m_game);

    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerBookOpenStep(PEER_BOOK_ITEM_PAGED, PEER_BOOK_SOUND)},
                                    GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(StepUntil([&] { return Content() != 0; })) << "the book window";
    OnGameThread([&] {
        EXPECT_EQ(BkContextGet()->bookDef.pageCount, PACK_BOOK_PAGED_PAGES + 1);
        EXPECT_EQ(BkContextGet()->bookDef.pageMask, PEER_BOOK_MASK_PAGED);
        FrameSetRect(Window(), {BK_FLOW_X, BK_FLOW_Y}, {BK_FLOW_W, BK_FLOW_H});
    });
    Step();
    for (uint32_t page = 1; page <= PEER_BOOK_PAGE_ITEM_PAGE + 1; ++page) {
        ASSERT_NO_FATAL_FAILURE(TurnByCorner());
        uint32_t front = 0;
        OnGameThread([&] { front = Front(); });
        ASSERT_EQ(front, page);
    }

    // Page 3 is missing and its page item carried: its insert button sends 102.
    uint32_t insert = 0;
    OnGameThread([&] {
        insert = FrameGetChild(Half(BK_SHEET_CHILD_RIGHT), BK_RIGHT_CHILD_INSERT);
        ASSERT_NE(insert, 0u);
        EXPECT_TRUE(FrameIsVisible(insert));
        CtlBtnClick(insert);
    });
    EXPECT_EQ(Heard(ITEM_CLI_BOOK_REQUEST_WITH_ITEM),
              (std::vector<uint32_t>{PEER_BOOK_ITEM_PAGED, PEER_BOOK_PAGE_ITEM, PEER_BOOK_PAGE_ITEM_PAGE}));
    const uint32_t inserted = PEER_BOOK_MASK_PAGED | 1u << PEER_BOOK_PAGE_ITEM_PAGE;
    ASSERT_TRUE(StepUntil([&] { return BkContextGet()->bookDef.pageMask == inserted; })) << "the new mask";
    Step();
    OnGameThread([&] {
        EXPECT_EQ(ItemCliGetProperty648(PEER_BOOK_ITEM_PAGED), inserted);
        EXPECT_FALSE(FrameIsVisible(FrameGetChild(Half(BK_SHEET_CHILD_RIGHT), BK_RIGHT_CHILD_INSERT)))
            << "the half refreshed: the page is in the book";
        EXPECT_EQ(BkCallsGet().findItemOfKind(PackBookPageKind(PACK_BOOK_PAGED, PEER_BOOK_PAGE_ITEM_PAGE), 0),
                  0u)
            << "the page item left its bag";
    });

    // The page can be taken out: the left half's take-out button sends 103, the item module choosing the
    // place.
    OnGameThread([&] {
        const uint32_t takeOut = FrameGetChild(Half(BK_SHEET_CHILD_LEFT), BK_LEFT_CHILD_TAKE_OUT);
        ASSERT_NE(takeOut, 0u);
        EXPECT_TRUE(FrameIsVisible(takeOut));
        CtlBtnClick(takeOut);
    });
    EXPECT_EQ(Heard(ITEM_CLI_BOOK_REQUEST_PAGE),
              (std::vector<uint32_t>{PEER_BOOK_ITEM_PAGED, PEER_BOOK_PAGE_ITEM_PAGE, 0, 0xFF}));
    ASSERT_TRUE(StepUntil([&] {
        return BkContextGet()->bookDef.pageMask == PEER_BOOK_MASK_PAGED &&
               ItemCliValidate(PEER_BOOK_NEW_ITEM_FIRST);
    })) << "the page back in the bag";
    Step();
    OnGameThread([&] {
        EXPECT_TRUE(FrameIsVisible(FrameGetChild(Half(BK_SHEET_CHILD_RIGHT), BK_RIGHT_CHILD_INSERT)))
            << "the page is missing and carried again";
    });
}

} // namespace
