// DlgKeyTest.cpp: the key bindings page in the options dialog over real frames: the bound keys of the chosen
// action, the capture box's keys, the status of the captured key, assigning, removing, restoring the defaults
// or the opened map, each written to the key-binding preference, and stored maps that name nothing.
#include "Vq/Ui/Dialog/DlgKey.h"

#include "Vq/Const/ConstKey.h"
#include "Vq/Ui/Dialog/OptDlg.h"
#include "Vq/Ui/Tests/OptDlgTestPages.h"
#include "Vq/Ui/Tests/UiPlaceTestPref.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlMultiList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Default bindings the cases lean on: key 21 triggers action 0x80, keys 3 and 70 action 160, key 44 is the
// unknown key's 116, key 5 is free.
constexpr uint32_t KEY_TEST_ACTION = 0x80;
constexpr uint32_t KEY_TEST_OTHER_ACTION = 160;
constexpr uint32_t KEY_TEST_BOUND = 21;
constexpr uint32_t KEY_TEST_FREE = 5;

class DlgKeyTest : public UiPlacePrefTest {
protected:
    void SetUp() override {
        UiPlacePrefTest::SetUp();
        s_remaps.clear();
        m_seams.setKeyRemap = [](const uint32_t* keys) { s_remaps.emplace_back(keys, keys + PREF_KEYS); };
        m_pages = std::make_unique<COptDlgTestPages>(OPT_PAGE_KEYS, DlgKeyProc);
    }
    void TearDown() override {
        InContext([] { OptDlgClose(); });
        Pass();
        OptDlgTestSetLastPage(0);
        m_pages.reset();
        UiPlacePrefTest::TearDown();
    }
    void Open() {
        InContext([&] {
            OptDlgTestSetLastPage(OPT_PAGE_KEYS);
            m_dialog = OptDlgOpen(0, 1, 0, nullptr);
            FrameSetRect(m_dialog, {50, 50}, {700, 600});
        });
        Pass();
        Pass();
        m_page = CtlPageGetPageFrame(FrameGetChild(m_dialog, OPT_DLG_CHILD_PAGES), OPT_PAGE_KEYS);
        ASSERT_TRUE(FrameHasClass(m_page, DlgKeyProc));
        s_remaps.clear();
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t Actions() const { return CtlViewGetPage(Child(DLG_KEY_CHILD_ACTIONS)); }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    void Click(uint32_t code) {
        InContext([&] { CtlBtnClick(Child(code)); });
        Pass();
    }
    void SelectAction(uint32_t action) {
        InContext([&] { CtlFrameListSelectItem(Actions(), action); });
        Pass();
    }
    // A key pressed while the capture box holds the focus.
    void Press(uint32_t key) {
        InContext([&] { FrameSetKeyFocus(Child(DLG_KEY_CHILD_CAPTURE)); });
        Key(EVENT_KEY_DOWN, key);
        Key(EVENT_KEY_UP, key);
        Pass();
        Pass();
    }
    std::vector<uint32_t> BoundKeys() {
        std::vector<uint32_t> keys;
        InContext([&] {
            const uint32_t list = Child(DLG_KEY_CHILD_BOUND);
            for (uint32_t row = 0; row < CtlListGetRowCount(list); ++row) {
                CtlListItem item = {};
                item.fieldMask = CtlListItem::FIELD_PARAM;
                item.index = row;
                CtlListGetItem(list, &item);
                keys.push_back(item.param);
            }
        });
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    void SelectBoundRow(uint32_t key) {
        InContext([&] {
            const uint32_t list = Child(DLG_KEY_CHILD_BOUND);
            for (uint32_t row = 0; row < CtlListGetRowCount(list); ++row) {
                CtlListItem item = {};
                item.fieldMask = CtlListItem::FIELD_PARAM;
                item.index = row;
                CtlListGetItem(list, &item);
                if (item.param != key) continue;
                // As a press on the row does it: selected, and the parent told.
                CtlListSelectRow(list, row);
                FrameNotify(list, CTL_LIST_NOTIFY_SELECTED, row, 0);
            }
        });
        Pass();
    }
    std::u16string Status() {
        TArray<wchar> coded;
        InContext([&] { CtlTextGetCodedText(Child(DLG_KEY_CHILD_STATUS), &coded); });
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    // The status the page shows for a key bound to bound (-1: to nothing), or with no key captured.
    std::u16string StatusFor(int32_t bound) {
        std::u16string want;
        InContext([&] {
            const wchar* what = bound < 0 ? TextGet(DLG_KEY_TEXT_UNBOUND) : ConstKeyGetName((unsigned)bound);
            want = TextFormat(DLG_KEY_TEXT_STATUS, TEXT_PARAM_SEGMENT1, what);
        });
        return want;
    }
    std::u16string EmptyStatus() {
        std::u16string want;
        InContext([&] { want = TextGet(DLG_KEY_TEXT_EMPTY); });
        return want;
    }
    std::vector<uint32_t> Stored() {
        std::vector<uint32_t> keys;
        InContext([&] { keys.assign(PrGetKeys(), PrGetKeys() + PREF_KEYS); });
        return keys;
    }
    static std::vector<uint32_t> Defaults() {
        return {ConstKeyGetDefaultBindings(), ConstKeyGetDefaultBindings() + PREF_KEYS};
    }
    void StoreKeys(const std::vector<uint32_t>& keys) {
        InContext([&] { PrSetKeys(PREF_KEYS, keys.data()); });
    }

    std::unique_ptr<COptDlgTestPages> m_pages;
    uint32_t m_dialog = 0, m_page = 0;
    static inline std::vector<std::vector<uint32_t>> s_remaps; // every map PrSetKeys handed on
};

} // namespace

TEST_F(DlgKeyTest, OpensOnTheFirstActionWithItsBoundKeys) {
    Open();
    uint32_t selected = 0;
    InContext([&] { ASSERT_TRUE(CtlFrameListGetSelection(Actions(), &selected)); });
    EXPECT_EQ(selected, KEY_TEST_ACTION);
    unsigned items = 0;
    for (uint32_t item = FrameGetRelated(Actions(), FRAME_REL_CHILD_FIRST, 0); item;
         item = FrameGetRelated(Actions(), FRAME_REL_CHILD_NEXT, item))
        ++items;
    EXPECT_EQ(items, CONST_KEY_CONTROL_KEYS);
    EXPECT_EQ(BoundKeys(), std::vector<uint32_t>{KEY_TEST_BOUND});
    EXPECT_EQ(Status(), EmptyStatus());
    // The opened map is the default: nothing to restore or take back, nothing captured or chosen.
    for (const uint32_t code :
         {DLG_KEY_CHILD_ASSIGN, DLG_KEY_CHILD_REMOVE, DLG_KEY_CHILD_DEFAULTS, DLG_KEY_CHILD_REVERT}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(Enabled(code));
    }
    // Another action lists its own keys.
    SelectAction(KEY_TEST_OTHER_ACTION);
    EXPECT_EQ(BoundKeys(), (std::vector<uint32_t>{3, 70}));
}

// The header on top; the action list in a left column at least 162 wide; on the right, top down, the
// description, the capture box, the status, the bound keys, then the four buttons 130 wide.
TEST_F(DlgKeyTest, LaysTheListLeftAndTheRestRight) {
    Open();
    const MathRect header = Rect(Child(DLG_KEY_CHILD_HEADER)), actions = Rect(Child(DLG_KEY_CHILD_ACTIONS));
    EXPECT_GE(actions.x1 - actions.x0, 162.0f);
    EXPECT_LE(actions.y1, header.y0); // y grows upward
    const uint32_t column[] = {DLG_KEY_CHILD_DESCRIPTION, DLG_KEY_CHILD_CAPTURE, DLG_KEY_CHILD_STATUS,
                               DLG_KEY_CHILD_BOUND,       DLG_KEY_CHILD_ASSIGN,  DLG_KEY_CHILD_REMOVE,
                               DLG_KEY_CHILD_DEFAULTS,    DLG_KEY_CHILD_REVERT};
    float above = header.y0;
    for (const uint32_t code : column) {
        SCOPED_TRACE(code);
        const MathRect r = Rect(Child(code));
        EXPECT_GE(r.x0, actions.x1);
        EXPECT_LE(r.y1, above + 0.01f);
        EXPECT_GT(r.y1, r.y0);
        above = r.y0;
        if (code >= DLG_KEY_CHILD_ASSIGN) {
            EXPECT_FLOAT_EQ(r.x1 - r.x0, 130.0f);
        }
    }
}

TEST_F(DlgKeyTest, RemovingABindingFreesTheKeyAndLetsItBeAssigned) {
    Open();
    Press(KEY_TEST_BOUND);
    EXPECT_EQ(Status(), StatusFor(KEY_TEST_ACTION));
    EXPECT_FALSE(Enabled(DLG_KEY_CHILD_ASSIGN)); // already bound to the chosen action
    SelectBoundRow(KEY_TEST_BOUND);
    ASSERT_TRUE(Enabled(DLG_KEY_CHILD_REMOVE));
    Click(DLG_KEY_CHILD_REMOVE);
    EXPECT_EQ(Status(), StatusFor(-1));
    EXPECT_TRUE(Enabled(DLG_KEY_CHILD_ASSIGN));
    EXPECT_FALSE(Enabled(DLG_KEY_CHILD_REMOVE));
    EXPECT_TRUE(BoundKeys().empty());
    std::vector<uint32_t> want = Defaults();
    want[KEY_TEST_BOUND] = KEY_TEST_BOUND;
    EXPECT_EQ(Stored(), want);
    ASSERT_EQ(s_remaps.size(), 1u);
    EXPECT_EQ(s_remaps.back(), want);
    EXPECT_TRUE(Enabled(DLG_KEY_CHILD_DEFAULTS));
    EXPECT_TRUE(Enabled(DLG_KEY_CHILD_REVERT));
    // Assigning it again brings back the default map.
    Click(DLG_KEY_CHILD_ASSIGN);
    EXPECT_EQ(Stored(), Defaults());
    EXPECT_EQ(BoundKeys(), std::vector<uint32_t>{KEY_TEST_BOUND});
    EXPECT_EQ(Status(), EmptyStatus());
    EXPECT_FALSE(Enabled(DLG_KEY_CHILD_ASSIGN));
    EXPECT_FALSE(Enabled(DLG_KEY_CHILD_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_KEY_CHILD_REVERT));
}

TEST_F(DlgKeyTest, AssigningAKeyBoundElsewhereMovesItWithoutAWarning) {
    Open();
    SelectAction(KEY_TEST_OTHER_ACTION);
    Press(KEY_TEST_BOUND);
    EXPECT_EQ(Status(), StatusFor(KEY_TEST_ACTION));
    ASSERT_TRUE(Enabled(DLG_KEY_CHILD_ASSIGN));
    Click(DLG_KEY_CHILD_ASSIGN); // one click: nothing asks first
    EXPECT_EQ(BoundKeys(), (std::vector<uint32_t>{3, KEY_TEST_BOUND, 70}));
    EXPECT_EQ(Stored()[KEY_TEST_BOUND], KEY_TEST_OTHER_ACTION);
    wchar shown[8] = {1};
    InContext([&] { CtlEditGetText(Child(DLG_KEY_CHILD_CAPTURE), 8, shown); });
    EXPECT_EQ(shown[0], 0); // the capture box is emptied
    SelectAction(KEY_TEST_ACTION);
    EXPECT_TRUE(BoundKeys().empty());
}

// Restoring the defaults: button 11 goes off, 12 stays on unless the map opened was the default one.
TEST_F(DlgKeyTest, RestoringTheDefaultsAndTheOpenedMap) {
    struct DefaultsCase {
        const char* name;
        bool openedDefault;
    };
    const DefaultsCase cases[] = {{"opened on the default map", true}, {"opened on a changed map", false}};
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> opened = Defaults();
        if (!c.openedDefault) opened[KEY_TEST_FREE] = KEY_TEST_ACTION;
        StoreKeys(opened);
        Open();
        EXPECT_EQ(Enabled(DLG_KEY_CHILD_DEFAULTS), !c.openedDefault);
        if (c.openedDefault) {
            // A change first, so that there is something to restore.
            Press(KEY_TEST_FREE);
            Click(DLG_KEY_CHILD_ASSIGN);
            ASSERT_TRUE(Enabled(DLG_KEY_CHILD_DEFAULTS));
        }
        Click(DLG_KEY_CHILD_DEFAULTS);
        EXPECT_EQ(Stored(), Defaults());
        EXPECT_EQ(s_remaps.back(), Defaults());
        EXPECT_EQ(BoundKeys(), std::vector<uint32_t>{KEY_TEST_BOUND});
        EXPECT_FALSE(Enabled(DLG_KEY_CHILD_DEFAULTS));
        EXPECT_EQ(Enabled(DLG_KEY_CHILD_REVERT), !c.openedDefault);
        // The revert goes back to the map the page opened with.
        if (!c.openedDefault) {
            Click(DLG_KEY_CHILD_REVERT);
            EXPECT_EQ(Stored(), opened);
            EXPECT_EQ(BoundKeys(), (std::vector<uint32_t>{KEY_TEST_FREE, KEY_TEST_BOUND}));
            EXPECT_FALSE(Enabled(DLG_KEY_CHILD_REVERT));
            EXPECT_TRUE(Enabled(DLG_KEY_CHILD_DEFAULTS));
        }
        InContext([] { OptDlgClose(); });
        Pass();
        StoreKeys(Defaults());
    }
}

// What the capture box does with each key, empty or showing a key: captured keys change the status.
TEST_F(DlgKeyTest, TheCaptureBoxTakesKeysByItsRules) {
    struct CaptureCase {
        const char* name;
        bool showing; // a key (KEY_TEST_FREE) captured before
        uint32_t key;
        bool captured;
        bool assigned; // passed on, the key shown is assigned by the dialog's default button
    };
    const CaptureCase cases[] = {
        {"ordinary key", false, KEY_TEST_BOUND, true, false},
        {"ordinary key over another", true, KEY_TEST_BOUND, true, false},
        {"close key, empty", false, DLG_KEY_KEY_CLOSE, true, false},
        {"close key, showing", true, DLG_KEY_KEY_CLOSE, false, false},
        {"enter, empty", false, DLG_KEY_KEY_PASS_A, true, false},
        {"enter, showing", true, DLG_KEY_KEY_PASS_A, false, true},
        {"key 22, empty", false, DLG_KEY_KEY_PASS_B, true, false},
        {"key 22, showing", true, DLG_KEY_KEY_PASS_B, false, false},
        {"clear key, empty", false, DLG_KEY_KEY_CLEAR, true, false},
        {"function key", false, 35, true, false},
        {"unknown key", false, DLG_KEY_KEY_UNKNOWN, false, false},
    };
    Open();
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        InContext([&] { DlgKeyCaptureClear(Child(DLG_KEY_CHILD_CAPTURE)); });
        Press(KEY_TEST_FREE);
        if (!c.showing) Press(DLG_KEY_KEY_CLEAR); // clears the box: status empty
        const std::u16string before = Status();
        Press(c.key);
        if (c.assigned) {
            EXPECT_EQ(Stored()[KEY_TEST_FREE], KEY_TEST_ACTION);
            EXPECT_EQ(Status(), EmptyStatus());
            Click(DLG_KEY_CHILD_REVERT);
            ASSERT_EQ(Stored(), Defaults());
            continue;
        }
        if (!c.captured) {
            EXPECT_EQ(Status(), before);
            continue;
        }
        const uint32_t bound = Defaults()[c.key];
        EXPECT_EQ(Status(), StatusFor(DlgKeyBoundTo(c.key, bound)));
        EXPECT_EQ(Enabled(DLG_KEY_CHILD_ASSIGN), bound != KEY_TEST_ACTION);
    }
    // Typing never edits the box.
    InContext([&] { DlgKeyCaptureClear(Child(DLG_KEY_CHILD_CAPTURE)); });
    InContext([&] { FrameSetKeyFocus(Child(DLG_KEY_CHILD_CAPTURE)); });
    const EventCharData typed = {u'x', 0, 0, 0};
    Inject(EVENT_CHAR, &typed, sizeof(typed));
    Pass();
    wchar shown[8] = {1};
    InContext([&] { CtlEditGetText(Child(DLG_KEY_CHILD_CAPTURE), 8, shown); });
    EXPECT_EQ(shown[0], 0);
}

TEST_F(DlgKeyTest, TheClearKeyEmptiesTheBoxAndDisablesAssign) {
    Open();
    Press(KEY_TEST_FREE);
    ASSERT_EQ(Status(), StatusFor(-1));
    ASSERT_TRUE(Enabled(DLG_KEY_CHILD_ASSIGN));
    Press(DLG_KEY_KEY_CLEAR);
    EXPECT_EQ(Status(), EmptyStatus());
    EXPECT_FALSE(Enabled(DLG_KEY_CHILD_ASSIGN));
    // Nothing was written.
    EXPECT_TRUE(s_remaps.empty());
    EXPECT_EQ(Stored(), Defaults());
}

// A stored map from the account's block may bind a key to anything: such a key shows as unbound, the page
// keeps the entry until the player changes the map, and no entry stops the game.
TEST_F(DlgKeyTest, AStoredMapThatNamesNothingShowsTheKeyUnbound) {
    std::vector<uint32_t> stored = Defaults();
    stored[KEY_TEST_FREE] = 120;                // between the keys and the actions
    stored[KEY_TEST_BOUND] = 0xFFFF;            // past the actions
    stored[KEY_TEST_FREE + 1] = 0x129;          // the last action
    stored[KEY_TEST_FREE + 2] = KEY_TEST_BOUND; // another keyboard key
    StoreKeys(stored);
    static std::vector<std::u16string> s_errors;
    s_errors.clear();
    const FLogHandler collect = [](unsigned severity, const wchar* text) -> unsigned {
        // Why filtered: without string files every text the page decodes logs its own Error line.
        if (severity == LOG_ERROR && std::u16string_view(text).starts_with(u"DlgKey"))
            s_errors.emplace_back(text);
        return 0;
    };
    LogAddHandler(collect);
    Open();
    LogRemoveHandler(collect);
    // One line for the page, naming the function, how many keys and the first of them.
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0].rfind(u"DlgKeyCheckStoredMap: 2 keys", 0), 0u);
    EXPECT_NE(s_errors[0].find(u"first key 5 to 120"), std::u16string::npos);
    EXPECT_TRUE(BoundKeys().empty()); // key 21 no longer triggers action 0x80
    struct ShownCase {
        uint32_t key;
        int32_t bound;
    };
    const ShownCase cases[] = {{KEY_TEST_FREE, -1},
                               {KEY_TEST_BOUND, -1},
                               {KEY_TEST_FREE + 1, 0x129},
                               {KEY_TEST_FREE + 2, (int32_t)KEY_TEST_BOUND}};
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.key);
        Press(c.key);
        EXPECT_EQ(Status(), StatusFor(c.bound));
        EXPECT_TRUE(Enabled(DLG_KEY_CHILD_ASSIGN));
    }
    EXPECT_EQ(Stored(), stored);
    // A change writes the whole map, the odd entries kept.
    Press(KEY_TEST_BOUND);
    Click(DLG_KEY_CHILD_ASSIGN);
    stored[KEY_TEST_BOUND] = KEY_TEST_ACTION;
    EXPECT_EQ(Stored(), stored);
}
