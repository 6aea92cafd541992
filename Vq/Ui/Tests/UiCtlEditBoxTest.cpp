// UiCtlEditBoxTest.cpp: the game edit box over a real edit (field art by focus, caret and selection quads in
// their colours, the input-method indicator from the input layer's status, the skinned candidate window the
// edit opens), and the hide-UI button's countdown on the fake clock.
#include "Vq/Ui/Controls/UiCtlEditBox.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImeCand.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Tests/UiArtTest.h"
#include "Vq/Ui/UiReconnect.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The input layer's languages (its header's values; included here it would clash in unity batches).
constexpr uint32_t UI_EDIT_TEST_KOR = 1, UI_EDIT_TEST_CHT = 2, UI_EDIT_TEST_CHS = 3, UI_EDIT_TEST_JPN = 4;

// Each entry is an art's id, width and height. The first two are the field without and with key
// focus, 8959 is the indicator sheet and 134697 is looked for in the candidate window's body.
constexpr UiArtTestFile UI_EDIT_TEST_ARTS[] = {
    {134716, 128, 32},
    {134717, 128, 32},
    {8959, 128, 128},
    {134697, 128, 32},
};

// Tests build an edit with Edit, change its focus, text or input-method status, run a pass, and
// read back the models it drew by layer: 0 holds the field art, 7 the caret, 8 the selection and 9
// the indicator. The hide-UI fixture below derives from this one for its parent frame.
class UiCtlEditBoxTest : public UiArtTest {
protected:
    UiCtlEditBoxTest() : UiArtTest(UI_EDIT_TEST_ARTS) {}
    void SetUp() override {
        UiArtTest::SetUp();
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
    }

    uint32_t Edit(uint32_t style = 0) {
        const uint32_t edit = FrameCreate(m_parent, style, 0, UiCtlGameEditProc, 0, nullptr);
        FrameSetRect(edit, {100, 100}, {300, 30});
        Pass();
        return edit;
    }
    void ImeStatus(uint32_t status, uint32_t language) {
        // The event carries status before language, the reverse of the argument order of
        // UiCtlEditImeImage.
        const uint32_t data[3] = {1, status, language};
        Inject(EVENT_IME_STATUS, data, sizeof(data));
        Pass();
    }
    // The image of the 128 x 128 indicator art a model shows (17 x 17 cells, seven to a row).
    static int IndicatorImage(HGrModel model) {
        const std::vector<float> v = Vertices(model);
        float u = 1, w = 1;
        // A vertex is five floats with its texture coordinates at 3 and 4. The smallest pair is
        // the cell's top left corner, whatever order the vertices come in.
        for (size_t i = 3; i < v.size(); i += 5) {
            u = std::min(u, v[i]);
            w = std::min(w, v[i + 1]);
        }
        // A corner at pixel (51, 34) gives column 3 and row 2, so image 2 * 7 + 3 = 17. A model
        // without vertices keeps 1 and 1 and gives 56, which matches no expected image.
        const int column = (int)(u * 128 / 17), row = (int)(w * 128 / 17);
        return row * 7 + column;
    }

    uint32_t m_parent = 0;
};

TEST_F(UiCtlEditBoxTest, FieldArtFollowsTheKeyFocusAndReadOnly) {
    const uint32_t edit = Edit();
    EXPECT_EQ(LayerArts(edit, 0), std::vector<uint32_t>({134716}));
    FrameSetKeyFocus(edit);
    Pass();
    EXPECT_EQ(LayerArts(edit, 0), std::vector<uint32_t>({134717}));
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_READ_ONLY, 1, nullptr);
    // The redraw is asked for here, so the check does not rely on the read-only message causing
    // one.
    FrameContentInvalidate(edit);
    Pass();
    // The edit was focused and nothing took the focus away, so read-only outweighs focus in the
    // choice of art.
    EXPECT_EQ(LayerArts(edit, 0), std::vector<uint32_t>({134716}));
    const MathRect insets = [&] {
        MathRect r;
        FrameGetInsets(&r, edit);
        return r;
    }();
    EXPECT_UI_ART_RECT(insets, 6, 3, 6, 3);
}

TEST_F(UiCtlEditBoxTest, CaretAndSelectionAreQuadsOfTheirColours) {
    const uint32_t edit = Edit();
    CtlEditSetText(edit, u"Wayfarer");
    FrameSetKeyFocus(edit);
    // Equal ends select nothing and just place the caret, which must come out as a single quad.
    CtlEditSetSelection(edit, 3, 3);
    FrameContentInvalidate(edit);
    Pass();
    const std::vector<HGrModel> caret = LayerOthers(edit, 7);
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_TRUE(IsColourQuad(caret[0], UI_CTL_EDIT_CARET_COLOUR));
    // Two to six lies inside the eight letters, so one unbroken stretch is selected and one quad
    // is enough.
    CtlEditSetSelection(edit, 2, 6);
    FrameContentInvalidate(edit);
    Pass();
    const std::vector<HGrModel> selection = LayerOthers(edit, 8);
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_TRUE(IsColourQuad(selection[0], UI_CTL_EDIT_SELECTION_COLOUR));
}

// The image comes from language and state alone, so no frame is needed. Image 0 is a real image,
// hence -1 for none. A nonzero high half of the state is a mode and outweighs the low half: for
// simplified Chinese the image is 15 plus the mode, so 0x20001 gives 17, 0x80000 gives 23, and
// 0x90000 would be 24 and gives -1.
TEST(UiCtlEditImeImage, IndicatorImageByLanguageAndState) {
    struct Case {
        const char* name;
        uint32_t language, state;
        int image;
    };
    static const Case cases[] = {
        {"no input method", 0, 1, -1},
        {"language not shown", 5, 1, -1},
        {"state 0 shows image 0", UI_EDIT_TEST_KOR, 0, 0},
        {"a state shows the language", UI_EDIT_TEST_JPN, 1, UI_EDIT_TEST_JPN},
        {"traditional Chinese mode 2", UI_EDIT_TEST_CHT, 0x20000, 6},
        {"simplified Chinese mode 2", UI_EDIT_TEST_CHS, 0x20001, 17},
        {"simplified Chinese last image", UI_EDIT_TEST_CHS, 0x80000, 23},
        {"past the last image", UI_EDIT_TEST_CHS, 0x90000, -1},
        {"another language with a mode", UI_EDIT_TEST_KOR, 0x10000, -1},
        {"a language past the images", 30, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UiCtlEditImeImage(c.language, c.state), c.image);
    }
}

TEST_F(UiCtlEditBoxTest, IndicatorShowsTheInputMethodOfTheFocusedEdit) {
    const uint32_t edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetKeyFocus(edit);
    Pass();
    ImeStatus(0x20000, UI_EDIT_TEST_CHT);
    HGrModel indicator = LayerModel(edit, 9);
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(ArtOf(indicator), 8959u);
    // The same pair as the mode 2 case in the table above, here carried from the input event to
    // the drawn cell.
    EXPECT_EQ(IndicatorImage(indicator), 6);
    // A mode of an input method with no images draws nothing and stops nothing.
    ImeStatus(0x30000, UI_EDIT_TEST_KOR);
    // The layer may have no model array or an empty one; either counts as nothing drawn.
    const TArray<HGrModel>* models = LayerModels(edit, 9);
    EXPECT_TRUE(!models || models->Count() == 0);
}

TEST_F(UiCtlEditBoxTest, CandidateWindowWearsTheGameSkins) {
    const uint32_t edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetKeyFocus(edit);
    ImeStatus(1, UI_EDIT_TEST_CHS);
    // The event is one block: eight words, then the strings "a" and "b", each ended by a zero.
    // With 16-bit characters that is 32 + 8 bytes and no padding, so the struct can be injected as
    // it lies.
    struct {
        uint32_t head[8];
        wchar strings[4];
    } record = {{0, 2, 1, 0, 0, 2, 2, 8}, {u'a', 0, u'b', 0}};
    Inject(EVENT_IME_CAND_OPEN, &record, sizeof(record));
    Pass();
    const uint32_t window = FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES);
    ASSERT_NE(window, 0u);
    // Behaviour and skin are separate classes on one frame, so both are checked here, and again on
    // the first candidate slot.
    EXPECT_TRUE(FrameHasClass(window, UiCtlImeCandProc));
    EXPECT_TRUE(FrameHasClass(window, UiCtlPanelProc));
    const std::vector<uint32_t> body = LayerArts(window, 0);
    // The body may be drawn from several arts, so the skin's art is searched for, not compared
    // with the whole list.
    EXPECT_NE(std::find(body.begin(), body.end(), 134697u), body.end());
    const uint32_t slot = FrameGetChild(window, CHILD_CANDIDATE_FIRST);
    ASSERT_NE(slot, 0u);
    EXPECT_TRUE(FrameHasClass(slot, UiCtlImeCandTextProc));
    EXPECT_TRUE(FrameHasClass(slot, UiCtlSelTextSkinProc));
}

// ---- Hide-UI button ----

class UiCtlHideUiTest : public UiCtlEditBoxTest {
protected:
    void TearDown() override {
        // The button is found through a global getter, so it is removed before the base fixture is
        // torn down. A test that has already destroyed it gets 0 here and skips this.
        if (const uint32_t frameId = UiCtlHideUiGetFrame()) InContext([&] { FrameDestroy(frameId); });
        UiCtlEditBoxTest::TearDown();
    }

    // A hide-UI button whose captions are kept as they are set.
    uint32_t HideUi() {
        uint32_t button = 0;
        // Why: a new button takes the place of the last, whose input handlers leave the event context.
        InContext([&] { button = FrameCreate(m_parent, 0, 0, UiCtlHideUiProc, 0, nullptr); });
        FrameSetRect(button, {100, 100}, {200, 40});
        On(
            button, CTL_BTN_MSG_SET_TEXT,
            [this](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
                m_captions.push_back((const wchar*)msg);
                // Passing the message on lets the real button still take the caption after it is
                // logged.
                return FrameCallBaseProc(hdr, msg, result);
            },
            1);
        // Added after the button exists, so the recorder sits on top and sees captions first, but
        // misses any set during creation.
        FrameAddClass(button, FrameTestProc(1), 0);
        Pass();
        return button;
    }
    void Arm(uint32_t button, unsigned on) {
        InContext([&] { FrameSendMsg(button, UI_CTL_HIDE_UI_MSG_ARM, on, nullptr); });
        // A pass of zero milliseconds handles what is pending without moving the clock, so the
        // waits in the tests count from the arming.
        Pass(0);
    }
    std::u16string Plain() {
        std::u16string text;
        InContext([&] { text = TextGet(UI_CTL_HIDE_UI_TEXT); });
        return text;
    }
    std::u16string Time(unsigned seconds) {
        std::u16string text;
        InContext([&] {
            UiCountdown countdown;
            // The cast comes before the minus: negating the unsigned value would wrap. The
            // expected text comes from UiCountdown itself, so no time format is written down here.
            countdown.Set(-(int32_t)seconds);
            text = countdown.Format();
        });
        return text;
    }
    // The time shown in the last caption: its seconds, -1 for the plain caption, -2 for anything else.
    int ShownSeconds() {
        if (m_captions.empty()) return -1; // the caption it was made with
        const std::u16string& last = m_captions.back();
        if (last == Plain()) return -1;
        for (unsigned s = 0; s <= UI_CTL_HIDE_UI_COUNTDOWN_SECONDS; ++s) {
            const std::u16string time = Time(s);
            // The time is matched as the end of a longer caption, and the smallest match wins.
            // This needs a format in which no time ends in a shorter one, as an unpadded 10 would
            // end in 0.
            if (last.size() > time.size() && last.compare(last.size() - time.size(), time.size(), time) == 0)
                return (int)s;
        }
        return -2;
    }
    void Wait(unsigned ms) {
        // Time moves in steps of 100 so that timers fall due along the way. Other lengths round
        // up: 250 runs three passes, 300 ms.
        for (unsigned t = 0; t < ms; t += 100) Pass(100);
    }

    std::vector<std::u16string> m_captions;
};

TEST_F(UiCtlHideUiTest, CountsTenSecondsDownAfterAnIdleSecondThenHides) {
    const uint32_t button = HideUi();
    EXPECT_EQ(ShownSeconds(), -1);
    Arm(button, 1);
    EXPECT_TRUE(CtlBtnIsChecked(button));
    Wait(900);
    EXPECT_EQ(ShownSeconds(), -1);
    // That makes 1100 ms in all, 100 past the idle second, so the readings that follow fall
    // between ticks and not on them.
    Wait(200);
    std::vector<int> shown = {ShownSeconds()};
    for (int i = 0; i < 9; ++i) {
        Wait(1000);
        shown.push_back(ShownSeconds());
        EXPECT_TRUE(FrameIsInterfaceShown());
    }
    EXPECT_EQ(shown, std::vector<int>({10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // The clock is now at 11100: one idle second, ten counted ones and the margin of 100.
    Wait(1000);
    EXPECT_FALSE(FrameIsInterfaceShown());
    EXPECT_FALSE(FrameIsCursorShown());
    EXPECT_EQ(ShownSeconds(), -1);
}

TEST_F(UiCtlHideUiTest, InputRestartsTheWaitAndShowsTheInterfaceAtOnce) {
    const uint32_t button = HideUi();
    Arm(button, 1);
    Wait(4000); // counting down, three seconds gone
    // The count began at 1000 ms with 10, so at 4000 ms it shows 7.
    EXPECT_EQ(ShownSeconds(), 7);
    Move(700, 700);
    Pass(0);
    EXPECT_EQ(ShownSeconds(), -1);
    Wait(900);
    EXPECT_EQ(ShownSeconds(), -1); // the wait started again
    Wait(200);
    EXPECT_EQ(ShownSeconds(), 10);
    // From the mouse move this is again 900 + 200 + 10000 = 11100 ms, enough for a full idle
    // second and countdown.
    Wait(10000);
    EXPECT_FALSE(FrameIsInterfaceShown());
    Key(EVENT_KEY_DOWN, 'A');
    Pass(0);
    EXPECT_TRUE(FrameIsInterfaceShown());
    EXPECT_TRUE(FrameIsCursorShown());
    Wait(1100);
    // Input brings the interface back without disarming the button, so the next idle second starts
    // another countdown.
    EXPECT_EQ(ShownSeconds(), 10);
}

TEST_F(UiCtlHideUiTest, DisarmingOrDestroyingWhileHiddenShowsTheInterface) {
    struct Case {
        const char* name;
        bool destroy;
    };
    for (const Case& c : {Case{"disarmed", false}, Case{"destroyed", true}}) {
        SCOPED_TRACE(c.name);
        const uint32_t button = HideUi();
        Arm(button, 1);
        Wait(11100);
        ASSERT_FALSE(FrameIsInterfaceShown());
        if (c.destroy)
            InContext([&] { FrameDestroy(button); });
        else
            Arm(button, 0);
        // After the destroy no pass has run, so the interface must return as part of the
        // destruction itself.
        EXPECT_TRUE(FrameIsInterfaceShown());
        EXPECT_TRUE(FrameIsCursorShown());
        // Nothing counts any more, and input changes nothing.
        Wait(12000);
        // A full cycle takes 11000 ms, so a timer left running would have hidden the interface by
        // now.
        EXPECT_TRUE(FrameIsInterfaceShown());
        if (!c.destroy) {
            EXPECT_EQ(ShownSeconds(), -1);
            // The disarmed button still exists; removing it gives both cases the same end state
            // for the check below.
            InContext([&] { FrameDestroy(button); });
        }
        EXPECT_EQ(UiCtlHideUiGetFrame(), 0u);
    }
}

TEST_F(UiCtlHideUiTest, ASecondButtonReplacesTheFirst) {
    const uint32_t first = HideUi();
    Arm(first, 1);
    Wait(11100);
    ASSERT_FALSE(FrameIsInterfaceShown());
    const uint32_t second = HideUi();
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(UiCtlHideUiGetFrame(), second);
    // The first button was hiding the interface when it was replaced, so its removal must undo
    // that, as a plain destroy does.
    EXPECT_TRUE(FrameIsInterfaceShown());
    // The first one's input handlers went with it: the new one, unarmed, never hides.
    Wait(12000);
    EXPECT_TRUE(FrameIsInterfaceShown());
}

TEST_F(UiCtlHideUiTest, ClickingArmsAndOtherTimersPassToTheButton) {
    const uint32_t button = HideUi();
    // The point lies inside the button, which covers 100 to 300 by 100 to 140.
    Move(150, 120);
    Down(0, 150, 120, 1);
    Pass(0);
    Up(0, 150, 120, 0);
    Pass(0);
    // This move is input too, so the idle second is counted from here, the last event before the
    // waits.
    Move(900, 700);
    Pass(0);
    EXPECT_TRUE(CtlBtnIsChecked(button));
    // The button's own flash timer (code 0) runs beside the countdown's.
    const float period = 0.5f;
    FrameSendMsg(button, CTL_BTN_MSG_FLASH, (uintptr_t)&period, nullptr);
    // A flash period of half a second falls due within these 900 ms, while the idle second does
    // not.
    Wait(900);
    EXPECT_EQ(ShownSeconds(), -1); // the flash's timer starts no countdown
    Wait(200);
    EXPECT_EQ(ShownSeconds(), 10);
    Wait(10000);
    EXPECT_FALSE(FrameIsInterfaceShown());
}

} // namespace
