// DlgCustomizeTest.cpp: the interface customisation page in the options dialog over real frames: the windows
// the game view's stand-in offers, a check box and a handle by their flags, the check boxes and preferences
// following each other, the reset and undo buttons enabled only while they would change something, and the
// handles going with the page.
#include "Vq/Ui/Dialog/DlgCustomize.h"

#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Dialog/OptDlg.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Tests/UiPlaceTestPref.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"

#include <vector>

namespace {

constexpr uint32_t CUSTOMIZE_TEST_FIRST_HANDLE = 200;
// Four windows: plain, without a check box, without a handle, plain.
constexpr uint32_t CUSTOMIZE_TEST_CODES[] = {50, 51, 52, 53};
constexpr uint32_t CUSTOMIZE_TEST_FLAGS[] = {0, UI_CUSTOMIZE_FLAG_NO_CHECK_BOX, UI_CUSTOMIZE_FLAG_NO_HANDLE, 0};
constexpr uint32_t CUSTOMIZE_TEST_PREFS[] = {20, 21, 22, 23};
constexpr uint32_t CUSTOMIZE_TEST_KEY_RIGHT = 30;

class DlgCustomizeTest : public UiPlacePrefTest {
protected:
    void SetUp() override {
        UiPlacePrefTest::SetUp();
        OptDlgTestSetPageProc(OPT_PAGE_CUSTOMIZE, DlgCustomizeProc);
        // Why a general page: leaving the customisation page needs another page to go to.
        OptDlgTestSetPageProc(OPT_PAGE_GENERAL, CtlDefProc);
        // Why a plain graphics page: the real one asks the current graphics device, and this test has none.
        OptDlgTestSetPageProc(OPT_PAGE_GRAPHICS, CtlDefProc);
        const UiCustomizeQuery query = {0, 4, CUSTOMIZE_TEST_CODES, CUSTOMIZE_TEST_FLAGS, CUSTOMIZE_TEST_PREFS,
                                        CUSTOMIZE_TEST_FIRST_HANDLE};
        GmViewTestSetPlaceQuery(&query);
        m_view = FrameCreate(0, 0, 0, GmViewProc, 0, nullptr);
        FrameSetRect(m_view, {0, 0}, {1024, 768});
        for (unsigned i = 0; i < 4; ++i) {
            const uint32_t window = Create(m_view, 0, CUSTOMIZE_TEST_CODES[i]);
            FrameSetRect(window, {100.0f + 200 * i, 500}, {150, 100});
        }
        Pass();
    }
    void TearDown() override {
        InContext([] { OptDlgClose(); });
        GmViewTestSetPlaceQuery(nullptr);
        OptDlgTestSetPageProc(OPT_PAGE_GRAPHICS, nullptr);
        OptDlgTestSetPageProc(OPT_PAGE_GENERAL, nullptr);
        UiPlacePrefTest::TearDown();
    }
    uint32_t Open() {
        InContext([&] { m_dialog = OptDlgOpen(0, 1, 1, nullptr); });
        Pass();
        Pass();
        m_page = CtlPageGetPageFrame(FrameGetChild(m_dialog, OPT_DLG_CHILD_PAGES), OPT_PAGE_CUSTOMIZE);
        return m_page;
    }
    uint32_t List() const { return CtlViewGetPage(FrameGetChild(m_page, DLG_CUSTOMIZE_CHILD_LIST)); }
    uint32_t Button(uint32_t code) const { return FrameGetChild(m_page, code); }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(Button(code)) != 0; }
    void Click(uint32_t code) {
        InContext([&] { CtlBtnClick(Button(code)); });
        Pass();
    }
    void Nudge(uint32_t handleCode) {
        FrameSetKeyFocus(FrameGetChild(m_view, handleCode));
        Key(EVENT_KEY_DOWN, CUSTOMIZE_TEST_KEY_RIGHT);
        Key(EVENT_KEY_UP, CUSTOMIZE_TEST_KEY_RIGHT);
        Pass();
        Pass();
    }

    uint32_t m_view = 0, m_dialog = 0, m_page = 0;
};

} // namespace

TEST_F(DlgCustomizeTest, TheFlagsChooseACheckBoxAndAHandle) {
    ASSERT_NE(Open(), 0u);
    ASSERT_TRUE(FrameHasClass(m_page, DlgCustomizeProc));
    // Handles over the windows with one, in order, shown while the page shows.
    const uint32_t handledCodes[] = {50, 51, 53};
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const uint32_t handle = FrameGetChild(m_view, CUSTOMIZE_TEST_FIRST_HANDLE + i);
        ASSERT_NE(handle, 0u);
        EXPECT_TRUE(FrameHasClass(handle, UiCtlPlaceProc));
        EXPECT_TRUE(FrameIsShown(handle));
        EXPECT_EQ(Rect(handle).x0, Rect(FrameGetChild(m_view, handledCodes[i])).x0);
    }
    EXPECT_EQ(FrameGetChild(m_view, CUSTOMIZE_TEST_FIRST_HANDLE + 3), 0u);
    // Check boxes by preference id, but not for the window flagged so.
    const uint32_t list = List();
    ASSERT_NE(list, 0u);
    EXPECT_NE(FrameGetChild(list, 20), 0u);
    EXPECT_EQ(FrameGetChild(list, 21), 0u);
    EXPECT_NE(FrameGetChild(list, 22), 0u);
    EXPECT_NE(FrameGetChild(list, 23), 0u);
    // The window without a handle is no entry: a reset leaves it as it is.
    const PrWindow moved = {0x0d, 5, 6, 7, 8};
    InContext([&] {
        PrSetWindow(20, &moved);
        PrSetWindow(22, &moved);
    });
    Pass();
    ASSERT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    Click(DLG_CUSTOMIZE_CHILD_RESET);
    InContext([&] {
        EXPECT_TRUE(PrIsWindowDefault(20));
        EXPECT_FALSE(PrIsWindowDefault(22));
    });
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    // Leaving the page hides the handles; closing the dialog takes them away.
    InContext([&] { CtlBtnClick(FrameGetChild(FrameGetChild(m_dialog, OPT_DLG_CHILD_PAGES), (uint32_t)~0)); });
    Pass();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, CUSTOMIZE_TEST_FIRST_HANDLE)));
    InContext([] { OptDlgClose(); });
    Pass();
    EXPECT_EQ(FrameGetChild(m_view, CUSTOMIZE_TEST_FIRST_HANDLE), 0u);
    EXPECT_NE(FrameGetChild(m_view, 50), 0u);
}

TEST_F(DlgCustomizeTest, CheckBoxesAndVisibilityFollowEachOther) {
    InContext([] { PrSetWindowVisible(23, 0); });
    Open();
    const uint32_t box20 = FrameGetChild(List(), 20), box23 = FrameGetChild(List(), 23);
    InContext([&] { EXPECT_EQ(CtlBtnIsChecked(box20), PrIsWindowVisible(20)); });
    EXPECT_EQ(CtlBtnIsChecked(box23), 0u);
    InContext([&] { CtlBtnClick(box23); });
    Pass();
    InContext([] { EXPECT_EQ(PrIsWindowVisible(23), 1u); });
    InContext([&] { CtlBtnClick(box23); });
    Pass();
    InContext([] { EXPECT_EQ(PrIsWindowVisible(23), 0u); });
    InContext([] { PrSetWindowVisible(23, 1); });
    EXPECT_EQ(CtlBtnIsChecked(box23), 1u);
    // A toggled visibility is a change the undo button takes back.
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_UNDO));
    Click(DLG_CUSTOMIZE_CHILD_UNDO);
    InContext([] { EXPECT_EQ(PrIsWindowVisible(23), 0u); });
    EXPECT_EQ(CtlBtnIsChecked(box23), 0u);
}

TEST_F(DlgCustomizeTest, ResetAndUndoAreEnabledOnlyWhileTheyWouldChangeSomething) {
    InContext([] {
        for (const uint32_t pref : CUSTOMIZE_TEST_PREFS) PrResetWindow(pref);
    });
    Open();
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_UNDO));
    PrWindow before;
    InContext([&] { PrGetWindow(23, &before); });
    // A move by the handle's arrow key: both buttons come on.
    Nudge(CUSTOMIZE_TEST_FIRST_HANDLE + 2);
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_UNDO));
    Click(DLG_CUSTOMIZE_CHILD_UNDO);
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_UNDO));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    PrWindow after;
    InContext([&] { PrGetWindow(23, &after); });
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.a, before.a);
    EXPECT_EQ(after.c, before.c);
    // A window away from its default when the page opens: reset is on at once.
    InContext([] { OptDlgClose(); });
    const PrWindow moved = {0x0d, 5, 6, 7, 8};
    InContext([&] { PrSetWindow(20, &moved); });
    Open();
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_UNDO));
}

TEST_F(DlgCustomizeTest, WithoutAnAnswerOrWithABrokenOneThePageListsNothing) {
    struct QueryCase {
        const char* name;
        bool answer;
        uint32_t badPref; // a window preference beyond the rows
    };
    const QueryCase cases[] = {{"no game view answer", false, 0}, {"preference out of range", true, 105}};
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t prefs[] = {20, c.badPref, 22, 23};
        const UiCustomizeQuery query = {0, 4, CUSTOMIZE_TEST_CODES, CUSTOMIZE_TEST_FLAGS, prefs,
                                        CUSTOMIZE_TEST_FIRST_HANDLE};
        GmViewTestSetPlaceQuery(c.answer ? &query : nullptr);
        Open();
        ASSERT_NE(m_page, 0u);
        EXPECT_EQ(FrameGetRelated(List(), FRAME_REL_CHILD_FIRST, 0), 0u);
        EXPECT_EQ(FrameGetChild(m_view, CUSTOMIZE_TEST_FIRST_HANDLE), 0u);
        EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
        InContext([] { OptDlgClose(); });
        Pass();
    }
}
