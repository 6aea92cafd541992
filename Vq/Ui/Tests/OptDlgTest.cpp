// OptDlgTest.cpp: the options dialog over real frames: the page it opens on by key and place (the remembered
// page, the customisation page, pages absent or disabled), the customisation broadcast, the page the player
// picks, and its placement kept in and restored from its window preference.
#include "Vq/Ui/Dialog/OptDlg.h"

#include "Vq/Pref/PrefLocal.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

int32_t OptDlgTestPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The class takes CtlDefProc as its base, which is where the call below sends the other
    // messages. Without a base set here they would have no default handling to go to.
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class OptDlgTest : public FrameInputTest {
protected:
    // The order matters: the seams must be in before PrInitialize so that the preferences start on
    // them, and the page procs must be in before a dialog is opened, as a page without one counts
    // as absent.
    void SetUp() override {
        FrameInputTest::SetUp();
        PrefResetForTest();
        // Starts from the current seams and replaces the ones below, so the rest keep working as
        // they were. Timers and preference broadcasts become no-ops.
        m_seams = PrefGetSeams();
        m_seams.localCopyPath = u"OptDlgTestMissing.dat";
        m_seams.setTimer = [](uint32_t, uint32_t) {};
        m_seams.killTimer = [](uint32_t) {};
        m_seams.broadcast = [](uint32_t, const PrefMsg*) {};
        PrefSetSeams(&m_seams);
        InContext([] { PrInitialize(); });
        for (unsigned page = 0; page < OPT_PAGES; ++page) OptDlgTestSetPageProc(page, OptDlgTestPageProc);
        OptDlgTestSetLastPage(0);
        m_listener = Create();
        FrameSubscribeMsg(m_listener, UI_MSG_PLACE_SHOW);
        // The message carries one uint32_t, copied out while the message is being handled. The
        // tests see 1 when the customisation page, page 4, comes up and 0 for another page.
        On(m_listener, UI_MSG_PLACE_SHOW, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            m_placeShow.push_back(*(const uint32_t*)msg);
            return 0;
        });
        Pass(0);
    }
    // The dialog is closed while its page procs are still set, and the preferences are reset
    // before the seams they ran on are taken out.
    void TearDown() override {
        InContext([] { OptDlgClose(); });
        for (unsigned page = 0; page < OPT_PAGES; ++page) OptDlgTestSetPageProc(page, nullptr);
        FrameInputTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // Gives 0 when the dialog refuses to open. The Pass lets the new dialog lay itself out and its
    // broadcasts arrive before a test looks.
    uint32_t Open(unsigned inGame, unsigned customize) {
        uint32_t dialog = 0;
        InContext([&] { dialog = OptDlgOpen(0, inGame, customize, nullptr); });
        Pass();
        return dialog;
    }
    static uint32_t Pages(uint32_t dialog) { return FrameGetChild(dialog, OPT_DLG_CHILD_PAGES); }
    static int32_t Current(uint32_t dialog) { return CtlPageGetCurrentPage(Pages(dialog)); }
    // Turns position and size into edges: {120, 200} with {500, 300} gives 120, 200, 620, 500. The
    // position is relative to the parent and y grows upwards, so y0 is the bottom edge.
    MathRect Rect(uint32_t frameId) {
        MathVec2 position, size;
        FrameGetGeometry(frameId, &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }

    PrefSeams m_seams;
    uint32_t m_listener = 0;
    std::vector<uint32_t> m_placeShow;
};

} // namespace

TEST_F(OptDlgTest, OpensOnTheRightPage) {
    struct OpenCase {
        const char* name;
        unsigned inGame, customize;
        uint32_t lastPage;
        int absentPage; // -1: every page present
        int32_t page;   // the page showing
        std::vector<uint32_t> broadcasts;
    };
    // A remembered page that is absent, disabled or out of range falls back to page 0, and no
    // broadcast goes out then. The customisation key goes to page 4 whatever is remembered.
    const OpenCase cases[] = {
        {"options key in the game", 1, 0, 2, -1, 2, {0}},
        {"remembered customisation page", 1, 0, 4, -1, 4, {1}},
        {"customisation key", 1, 1, 2, -1, 4, {1}},
        {"remembered page absent", 1, 0, 1, 1, 0, {}},
        {"remembered page past the pages", 1, 0, 6, -1, 0, {}},
        {"remembered gamepad page", 1, 0, 5, -1, 5, {0}},
        {"pregame, remembered key bindings", 0, 0, 3, -1, 0, {}},
        {"pregame, remembered customisation", 0, 0, 4, -1, 0, {}},
        {"pregame, remembered sound", 0, 0, 2, -1, 2, {0}},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        OptDlgTestSetLastPage(c.lastPage);
        // A null proc is what makes a page absent; it must be in place before the dialog is
        // opened.
        if (c.absentPage >= 0) OptDlgTestSetPageProc((unsigned)c.absentPage, nullptr);
        m_placeShow.clear();
        const uint32_t dialog = Open(c.inGame, c.customize);
        ASSERT_NE(dialog, 0u);
        EXPECT_EQ(Current(dialog), c.page);
        EXPECT_EQ(m_placeShow, c.broadcasts);
        // Opening must not rewrite the remembered page, even after a fall back: with page 1 absent
        // the dialog shows page 0 and still remembers 1.
        EXPECT_EQ(OptDlgGetLastPage(), c.lastPage);
        EXPECT_EQ(FrameTestStyles(dialog, OPT_STYLE_PREGAME), c.inGame ? 0u : OPT_STYLE_PREGAME);
        EXPECT_EQ(FrameTestStyles(dialog, OPT_STYLE_CUSTOMIZE), c.customize ? OPT_STYLE_CUSTOMIZE : 0u);
        // Outside the game the key-binding and customisation tabs are there but disabled.
        for (int32_t page = 0; page < (int32_t)OPT_PAGES; ++page) {
            // An absent page keeps its frame and its tab, so the page numbers do not shift; it is
            // just disabled.
            const bool disabled = page == c.absentPage || (!c.inGame && (page == 3 || page == 4));
            EXPECT_NE(CtlPageGetPageFrame(Pages(dialog), page), 0u) << page;
            EXPECT_EQ(CtlPageIsPageEnabled(Pages(dialog), page), disabled ? 0u : 1u) << page;
        }
        // A dialog left open would make the next case's Open return 0.
        InContext([] { OptDlgClose(); });
        EXPECT_FALSE(FrameIsValid(dialog));
        if (c.absentPage >= 0) OptDlgTestSetPageProc((unsigned)c.absentPage, OptDlgTestPageProc);
    }
}

TEST_F(OptDlgTest, TheCustomisationKeyDoesNothingOutsideTheGameAndASecondOpenNothing) {
    EXPECT_EQ(Open(0, 1), 0u);
    EXPECT_EQ(OptDlgGetOpen(), 0u);
    const uint32_t dialog = Open(1, 0);
    EXPECT_EQ(OptDlgGetOpen(), dialog);
    // A second open returns 0, not the id of the dialog already there.
    EXPECT_EQ(Open(1, 0), 0u);
    InContext([] { OptDlgClose(); });
    EXPECT_EQ(OptDlgGetOpen(), 0u);
    // Closed by the toolkit (its close box), then its id used again by another frame: that frame is not it.
    const uint32_t closed = Open(1, 0);
    // Destroyed directly, so OptDlgClose has no part in it. The eight frames created next give the
    // freed id a chance to be used again.
    FrameDestroy(closed);
    Pass();
    for (unsigned i = 0; i < 8; ++i) Create();
    EXPECT_EQ(OptDlgGetOpen(), 0u);
    // Closing with no dialog open has to be harmless: TearDown also does it after tests that
    // closed their own.
    InContext([] { OptDlgClose(); });
}

TEST_F(OptDlgTest, ThePlayersPickIsRememberedUnlessOpenedOnTheCustomisationPage) {
    uint32_t dialog = Open(1, 0);
    // Drops the broadcast sent on opening, so that the list below holds the picks alone.
    m_placeShow.clear();
    // A page's tab button is the child whose id is the bitwise complement of the page number: ~3
    // for page 3.
    CtlBtnClick(FrameGetChild(Pages(dialog), (uint32_t)~3));
    Pass();
    EXPECT_EQ(Current(dialog), 3);
    EXPECT_EQ(OptDlgGetLastPage(), 3u);
    CtlBtnClick(FrameGetChild(Pages(dialog), (uint32_t)~4));
    Pass();
    EXPECT_EQ(OptDlgGetLastPage(), 4u);
    EXPECT_EQ(m_placeShow, (std::vector<uint32_t>{0, 1}));
    InContext([] { OptDlgClose(); });

    // A remembered page other than 2 and 4, so that neither the opening on page 4 nor the pick of
    // page 2 could pass for it.
    OptDlgTestSetLastPage(1);
    dialog = Open(1, 1);
    m_placeShow.clear();
    CtlBtnClick(FrameGetChild(Pages(dialog), (uint32_t)~2));
    Pass();
    EXPECT_EQ(Current(dialog), 2);
    EXPECT_EQ(OptDlgGetLastPage(), 1u);
    // The pick still broadcasts, though it is not remembered.
    EXPECT_EQ(m_placeShow, (std::vector<uint32_t>{0}));
    InContext([] { OptDlgClose(); });
    // The options key afterwards shows the page chosen before.
    dialog = Open(1, 0);
    EXPECT_EQ(Current(dialog), 1);
}

TEST_F(OptDlgTest, ItsPlacementGoesToItsWindowPreferenceAndComesBack) {
    struct PlaceCase {
        unsigned inGame;
        uint32_t pref, other;
    };
    // Each preference takes a turn as the one written and as the one that must stay untouched, so
    // a mix-up between game and pregame fails either way.
    for (const PlaceCase& c : {PlaceCase{1, OPT_DLG_WINDOW_PREF, OPT_DLG_WINDOW_PREF_PREGAME},
                               PlaceCase{0, OPT_DLG_WINDOW_PREF_PREGAME, OPT_DLG_WINDOW_PREF}}) {
        SCOPED_TRACE(c.pref);
        PrWindow before;
        InContext([&] { PrGetWindow(c.other, &before); });
        uint32_t dialog = Open(c.inGame, 0);
        FrameSetRect(dialog, {120, 200}, {500, 300});
        Pass();
        // Setting the rectangle does not count as the player's move; the message that ends a move
        // is what has the placement stored.
        InContext([&] { FrameMsgSend(FrameFromId(dialog), FRAME_MSG_NC_MOVE_END, 0, nullptr); });
        PrWindow record;
        InContext([&] { PrGetWindow(c.pref, &record); });
        // Bit 0, the visible bit, is left out of the comparison; the others must be exactly 12,
        // the state in which a record is restored.
        EXPECT_EQ(record.flags & ~1u, 12u);
        PrWindow other;
        InContext([&] { PrGetWindow(c.other, &other); });
        EXPECT_EQ(std::memcmp(&other, &before, sizeof(other)), 0);
        // The stored record's visible bit and bit 6 survive a move.
        PrWindow marked = record;
        // 0x41 is bit 0 and bit 6. The end of a resize stores the placement as the end of a move
        // does, and must keep both: 12 | 0x41.
        marked.flags |= 0x41;
        InContext([&] {
            PrSetWindow(c.pref, &marked);
            FrameMsgSend(FrameFromId(dialog), FRAME_MSG_NC_SIZE_END, 0, nullptr);
            PrGetWindow(c.pref, &record);
        });
        EXPECT_EQ(record.flags, 12u | 0x41u);
        // Back to exactly 12, since a record with bit 6 set is not restored on opening. The edges
        // are still those stored by the move.
        marked.flags = 12;
        InContext([&] { PrSetWindow(c.pref, &marked); });
        InContext([] { OptDlgClose(); });

        dialog = Open(c.inGame, 0);
        const MathRect rect = Rect(dialog);
        EXPECT_FLOAT_EQ(rect.x0, 120);
        EXPECT_FLOAT_EQ(rect.y0, 200);
        // The right edge is 120 + 500 and the top edge 200 + 300.
        EXPECT_FLOAT_EQ(rect.x1, 620);
        EXPECT_FLOAT_EQ(rect.y1, 500);
        InContext([] { OptDlgClose(); });
    }
}

TEST_F(OptDlgTest, ARecordInAnotherStateOrWithAnEdgeThatIsNoNumberLeavesTheFormsPlace) {
    // Opened before a record is written, to learn where the dialog stands by itself; the records
    // below must leave it there.
    const uint32_t placed = Open(1, 0);
    const MathRect formRect = Rect(placed);
    InContext([] { OptDlgClose(); });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Flags first, then the four edges. The second record has the right flags and three good
    // edges, so one bad edge is enough to refuse the whole record.
    const PrWindow records[] = {
        {12 | 0x10, 10, 700, 400, 300}, // another anchoring
        {12, nan, 700, 400, 300},       // an edge that is not finite
        {12 | 0x40, 10, 700, 400, 300}, // the further bit: not exactly 12
    };
    for (const PrWindow& record : records) {
        SCOPED_TRACE(record.flags);
        InContext([&] { PrSetWindow(OPT_DLG_WINDOW_PREF, &record); });
        const uint32_t dialog = Open(1, 0);
        const MathRect rect = Rect(dialog);
        // A left and a top edge are compared, one for each axis, so a record applied in part would
        // show as well.
        EXPECT_FLOAT_EQ(rect.x0, formRect.x0);
        EXPECT_FLOAT_EQ(rect.y1, formRect.y1);
        InContext([] { OptDlgClose(); });
    }
}

// Its form gives a size and no place: a dialog the player never placed stands in the middle of its parent,
// not in the parent's bottom left corner, at the size the form gives it.
TEST_F(OptDlgTest, WithoutAPlacementOfItsOwnItStandsInTheMiddleAtItsFormsSize) {
    const FrameFormControl control = {1, 0, 0, 100, 20, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0};
    InContext([&] { FrameRegisterForm(m_listener, u"UiOptions", {640, 560}, 1, &control); });
    const uint32_t dialog = Open(1, 0);
    const MathRect rect = Rect(dialog);
    MathVec2 parent;
    FrameGetGeometry(dialog, nullptr, nullptr, &parent, nullptr);
    // A lower bound, not an equality: the dialog's frame may be larger than the size the form
    // gives.
    EXPECT_GE(rect.x1 - rect.x0, 640.0f);
    EXPECT_GE(rect.y1 - rect.y0, 560.0f);
    // Centred means equal gaps on both sides: in a parent 1000 wide, a dialog 660 wide runs from
    // 170 to 830, with 170 left over at the right. One unit of slack allows for rounding.
    EXPECT_NEAR(rect.x0, parent.x - rect.x1, 1.0f);
    EXPECT_NEAR(rect.y0, parent.y - rect.y1, 1.0f);
    InContext([] {
        OptDlgClose();
        FrameFormTestReset(); // the form would size the other tests' dialogs
    });
}

TEST_F(OptDlgTest, TheVersionLineSitsBelowThePagesThatTakeTheRest) {
    const uint32_t dialog = Open(1, 0);
    FrameSetRect(dialog, {100, 100}, {600, 400});
    Pass();
    const MathRect version = Rect(FrameGetChild(dialog, OPT_DLG_CHILD_VERSION));
    const MathRect pages = Rect(Pages(dialog));
    // The version line rests on the bottom edge, y 0, and the pages begin exactly where it ends,
    // with no gap or overlap.
    EXPECT_FLOAT_EQ(version.y0, 0);
    EXPECT_FLOAT_EQ(pages.y0, version.y1);
    MathVec2 client;
    // Asked of the pages frame, the fourth argument yields the area of its parent, the dialog; the
    // pages must reach the top of it.
    FrameGetGeometry(Pages(dialog), nullptr, nullptr, &client, nullptr);
    EXPECT_FLOAT_EQ(pages.y1, client.y);
}

TEST_F(OptDlgTest, WearsTheGameChromeAndSkins) {
    const uint32_t dialog = Open(1, 0);
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
    EXPECT_TRUE(FrameHasClass(Pages(dialog), UiCtlPageSkinProc));
    // Scrolling pages are game views holding the page in a frame list; plain pages hold it directly.
    EXPECT_TRUE(FrameHasClass(CtlPageGetPageFrame(Pages(dialog), OPT_PAGE_GRAPHICS), UiCtlViewSkinProc));
    EXPECT_TRUE(FrameHasClass(CtlPageGetPageFrame(Pages(dialog), OPT_PAGE_KEYS), OptDlgTestPageProc));
    // The sound page is a scrolling one, so the way to its content is page frame, view page, then
    // item 0 of the list. The proc found there must be the one SetUp installed.
    const uint32_t list = CtlViewGetPage(CtlPageGetPageFrame(Pages(dialog), OPT_PAGE_SOUND));
    ASSERT_NE(list, 0u);
    EXPECT_TRUE(FrameHasClass(list, CtlFrameListProc));
    EXPECT_TRUE(FrameHasClass(CtlFrameListGetItemFrameId(list, 0), OptDlgTestPageProc));
}
