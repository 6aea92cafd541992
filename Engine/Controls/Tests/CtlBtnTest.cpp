// CtlBtnTest.cpp: the button's clicks (check boxes, radio groups, disabled, pressing and dragging out), the
// keys that click it (its styles' and its caption's hot key), its measured size with and without a skin's
// metrics, and the flashing caption.
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include "Engine/Event/Event.h"

#include <string>
#include <vector>

namespace {

class CtlBtnTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId >= FRAME_NOTIFY_EX)
                notified.push_back(Name(record->childId, record->notifyId));
            return 0;
        });
    }
    // A button 100 x 30 at (x, y) under the parent.
    uint32_t Button(uint32_t style, float x = 100, float y = 100) {
        const uint32_t button = FrameCreate(m_parent, style, 0, CtlBtnProc, 0, nullptr);
        FrameSetRect(button, {x, y}, {100, 30});
        m_names.push_back(button);
        return button;
    }
    // "b<index>:<notify id>", index in the order the buttons were made.
    std::string Name(uint32_t frameId, unsigned notifyId) {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == frameId) return "b" + std::to_string(i) + ":" + std::to_string(notifyId);
        return "?" + std::to_string(frameId) + ":" + std::to_string(notifyId);
    }
    std::string Notified() {
        std::string text;
        for (const std::string& entry : notified) text += (text.empty() ? "" : " ") + entry;
        notified.clear();
        return text;
    }
    // The first mouse button pressed at one point and released at another.
    void Click(float x, float y, float upX, float upY) {
        Move(x, y);
        Down(0, x, y, 1);
        Pass();
        Move(upX, upY, 1);
        Up(0, upX, upY, 0);
        Pass();
    }

    uint32_t m_parent = 0;
    std::vector<uint32_t> m_names;
    std::vector<std::string> notified;
};

} // namespace

TEST_F(CtlBtnTest, ACheckBoxReportsItsNewStateBeforeTheClick) {
    const uint32_t box = Button(CTL_BTN_STYLE_CHECKBOX);
    Pass();
    Click(150, 110, 150, 110);
    EXPECT_EQ(Notified(), "b0:8 b0:7");
    EXPECT_EQ(CtlBtnIsChecked(box), 1u);
    Click(150, 110, 150, 110);
    EXPECT_EQ(Notified(), "b0:9 b0:7");
    EXPECT_EQ(CtlBtnIsChecked(box), 0u);

    // The state message notifies nothing, and a disabled button ignores clicks altogether.
    CtlBtnSetChecked(box, 1);
    CtlBtnSetChecked(box, 1);
    EXPECT_EQ(CtlBtnIsChecked(box), 1u);
    FrameEnable(box, 0);
    Click(150, 110, 150, 110);
    CtlBtnClick(box);
    FrameSendMsg(box, CTL_BTN_MSG_CLICK, 0, nullptr);
    EXPECT_EQ(Notified(), "");
    EXPECT_EQ(CtlBtnIsChecked(box), 1u);
}

TEST_F(CtlBtnTest, ARadioClickUnchecksItsGroupUpToAGroupStartOrAFrameThatIsNoButton) {
    // b0 (group) b1 b2 (check box) b3, a frame that is no button, b4, b5 (group) b6.
    const uint32_t radio = CTL_BTN_STYLE_RADIO, group = CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP;
    const uint32_t styles[] = {group, radio, CTL_BTN_STYLE_CHECKBOX, radio, 0, radio, group, radio};
    std::vector<uint32_t> buttons;
    for (uint32_t style : styles) {
        if (style) {
            buttons.push_back(Button(style));
        } else {
            Create(m_parent);
        }
    }
    struct Case {
        unsigned clicked;
        const char* checkedBefore; // per button, '1' checked
        const char* checkedAfter;
        const char* notified;
    };
    const Case cases[] = {
        {1, "1111111", "0110111", "b1:7"},      // already checked: only the click, the group still cleared
        {1, "0000000", "0100000", "b1:8 b1:7"}, // the check box inside the group keeps its state
        {3, "1111111", "0011111", "b3:7"},      // the walk back passes the check box
        {0, "1111111", "1010111", "b0:7"},      // a group start walks forward only
        {6, "1111111", "1111101", "b6:7"},      // the walk back ends after the group start b5
        {4, "1111111", "1111111", "b4:7"},      // alone between a frame that is no button and a group start
        {5, "1111111", "1111110", "b5:7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked);
        for (size_t i = 0; i < buttons.size(); ++i) CtlBtnSetChecked(buttons[i], c.checkedBefore[i] == '1');
        CtlBtnClick(buttons[c.clicked]);
        std::string after;
        for (uint32_t button : buttons) after += CtlBtnIsChecked(button) ? '1' : '0';
        EXPECT_EQ(after, c.checkedAfter);
        EXPECT_EQ(Notified(), c.notified);
    }
}

TEST_F(CtlBtnTest, TheMouseClicksOnlyWhenReleasedOverTheButton) {
    struct Case {
        const char* what;
        uint32_t style;
        float upX;
        bool outAndBack;
        const char* afterDown;
        const char* afterUp;
    };
    const Case cases[] = {
        {"release inside", 0, 150, false, "", "b0:7"},
        {"drag out and release outside", 0, 400, false, "", ""},
        {"drag out and back", 0, 150, true, "", "b0:7"},
        {"click on press", CTL_BTN_STYLE_CLICK_ON_PRESS, 400, false, "b0:7", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_names.clear();
        const uint32_t button = Button(c.style);
        Pass();
        Move(150, 110);
        Down(0, 150, 110, 1);
        Pass();
        EXPECT_EQ(Notified(), c.afterDown);
        EXPECT_EQ(CtlBtnIsPushed(button), 1u);
        Move(400, 110, 1);
        Pass();
        EXPECT_EQ(CtlBtnIsPushed(button), 0u);
        Move(c.upX, 110, 1);
        Pass();
        EXPECT_EQ(CtlBtnIsPushed(button), c.upX < 200 ? 1u : 0u);
        Up(0, c.upX, 110, 0);
        Pass();
        EXPECT_EQ(Notified(), c.afterUp);
        EXPECT_EQ(CtlBtnIsPushed(button), 0u);
        FrameDestroy(button);
    }
}

TEST_F(CtlBtnTest, TheStylesKeysClickIt) {
    struct Case {
        uint32_t style;
        uint32_t key;
        bool clicks;
    };
    const Case cases[] = {
        {CTL_BTN_STYLE_CANCEL, 9, true},   {CTL_BTN_STYLE_CANCEL, 20, false},
        {CTL_BTN_STYLE_DEFAULT, 20, true}, {CTL_BTN_STYLE_DEFAULT, 105, true},
        {CTL_BTN_STYLE_DEFAULT, 21, true}, {CTL_BTN_STYLE_KEYS, 21, true},
        {CTL_BTN_STYLE_KEYS, 9, false},    {0, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style << " key " << std::dec << c.key);
        m_names.clear();
        const uint32_t button = Button(c.style);
        Pass();
        Key(EVENT_KEY_DOWN, c.key);
        Key(EVENT_KEY_UP, c.key, 1);
        Pass();
        EXPECT_EQ(Notified(), c.clicks ? "b0:7" : "");
        FrameDestroy(button);
    }
}

TEST_F(CtlBtnTest, TheDecodedCaptionsHotKeyClicksWithAndWithoutAlt) {
    CTextTestPack pack(16, 0);
    pack.AddStandard();
    const uint32_t button = Button(0);
    InContext([&] {
        pack.Register();
        TextSetLanguage(LANGUAGE_ENGLISH);
        CtlBtnSetText(button, TextFormat(FIXTURE_STR1, 7, u"Take _all"));
    });
    Pass();
    Pass();
    struct Step {
        uint32_t key, modifiers;
        const char* notified;
    };
    const Step steps[] = {{'A', 0, "b0:7"}, {'A', EVENT_MOD_ALT, "b0:7"}, {'T', 0, ""}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        Key(EVENT_KEY_DOWN, step.key, 0, step.modifiers);
        Key(EVENT_KEY_UP, step.key, 1, 0);
        Pass();
        EXPECT_EQ(Notified(), step.notified);
    }
    // Another frame holding the focus takes the plain key; the preferred Alt registration still wins.
    const uint32_t focus = Create(m_parent);
    FrameSetRect(focus, {300, 300}, {10, 10});
    Pass();
    FrameSetKeyFocus(focus);
    ASSERT_EQ(FrameGetKeyFocus(), focus);
    for (const Step& step : {Step{'A', 0, ""}, Step{'A', EVENT_MOD_ALT, "b0:7"}}) {
        SCOPED_TRACE(step.modifiers);
        Key(EVENT_KEY_DOWN, step.key, 0, step.modifiers);
        Key(EVENT_KEY_UP, step.key, 1, 0);
        Pass();
        EXPECT_EQ(Notified(), step.notified);
    }
    FrameSetKeyFocus(0);
    // A new caption takes both registrations of the old key away before its own are made.
    CtlBtnSetLiteral(button, u"_9 lives");
    for (const Step& step : {Step{'A', 0, ""}, Step{'A', EVENT_MOD_ALT, ""}, Step{'9', 0, "b0:7"}}) {
        SCOPED_TRACE(step.key);
        Key(EVENT_KEY_DOWN, step.key, 0, step.modifiers);
        Key(EVENT_KEY_UP, step.key, 1, 0);
        Pass();
        EXPECT_EQ(Notified(), step.notified);
    }
}

TEST(CtlBtnHotkey, TheCharacterAfterTheFirstUnderscore) {
    struct Case {
        const char16_t* caption;
        uint32_t key;
    };
    const Case cases[] = {{u"_apply", 'A'}, {u"Save _1", '1'}, {u"a_b_c", 'B'}, {u"_-x", 0},
                          {u"none", 0},     {u"end_", 0},      {u"__x", 0}};
    for (const Case& c : cases) EXPECT_EQ(CtlBtnGetHotkey(c.caption), c.key) << (int)(&c - cases);
}

TEST_F(CtlBtnTest, ItMeasuresAtLeastItsWidthRatioTimesItsHeightPlusTheSkinsBox) {
    // A skin class on top answers the metrics query.
    const CtlBtnMetrics skin = {10, 12, 3, 0, 0, 0, 0, 0};
    struct Case {
        uint32_t style;
        float ratio;
        bool box;
    };
    const Case cases[] = {
        {0, 1, false},
        {CTL_BTN_STYLE_WIDTH_3, 3, false},
        {CTL_BTN_STYLE_WIDTH_4_5, 4.5f, false},
        {CTL_BTN_STYLE_WIDTH_3 | CTL_BTN_STYLE_WIDTH_4_5, 6, false},
        {CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_WIDTH_4_5, 4.5f, true},
        {CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_NO_BOX, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style);
        const uint32_t button = Button(c.style);
        FrameAddClass(button, FrameTestProc(1), 0);
        On(
            button, CTL_BTN_MSG_GET_METRICS,
            [&](const FrameMsgHdr*, uintptr_t, void* result) {
                *(CtlBtnMetrics*)result = skin;
                return 0;
            },
            1);
        CtlBtnSetLiteral(button, u"Go");
        const float line = FrameGetTextHeight(button);
        MathVec2 text;
        FrameMeasureText(&text, button, u"Go", (unsigned)-1, {0, 0, 1000, 1000},
                         c.box ? 0u : (uint32_t)FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        ASSERT_EQ(text.y, line);
        float width = text.x > line * c.ratio ? text.x : line * c.ratio;
        if (c.box) width += skin.textGap + skin.boxWidth;
        MathVec2 size;
        FrameMeasure(&size, button, {1000, 1000});
        const float insets = 8; // 4 on every side
        EXPECT_FLOAT_EQ(size.x, width + insets);
        EXPECT_FLOAT_EQ(size.y, line + insets);
        FrameDestroy(button);
    }
}

TEST_F(CtlBtnTest, AOneLineButtonUnderTheWiderRatioIsAtLeast90Wide) {
    static const wchar* const NAMES[1] = {u"Big"};
    static const FrameFontRange RANGES[1] = {{0x20, 0xffff}};
    FrameFontRegister(0, 0, 0, 0, {5, 10}, 1, NAMES, RANGES, 0);
    FrameFontRegister(0, 0, 1, 0, {10, 20}, 1, NAMES, RANGES, 0);
    FrameTextStyleRegister(1, 1, 0, 0xffffffff, nullptr);
    const uint32_t button = Button(CTL_BTN_STYLE_WIDTH_4_5);
    FrameSetTextStyle(button, 1);
    CtlBtnSetLiteral(button, u"Go");
    ASSERT_EQ(FrameGetTextHeight(button), 20.0f);
    MathVec2 size;
    FrameMeasure(&size, button, {1000, 1000});
    EXPECT_GE(size.x - 8, 90.0f);
    // The tables are the process's: later tests expect the built-in font and style again.
    FrameFontTestReset();
    FrameTextStyleTestReset();
}

TEST_F(CtlBtnTest, AFlashingCaptionHidesEveryOtherPeriodUntilStopped) {
    const uint32_t button = Button(0);
    CtlBtnSetLiteral(button, u"Go");
    // A skin class on top sees each caption drawing with its flash phase.
    FrameAddClass(button, FrameTestProc(1), 0);
    std::string phases;
    On(
        button, CTL_BTN_MSG_DRAW_CAPTION,
        [&](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            phases += ((const FrameTextMsg*)msg)->c ? 'h' : 's';
            return FrameCallBaseProc(hdr, msg, result);
        },
        1);
    Pass();
    // One pass per period: the phase changes with each.
    const float period = 0.25f;
    FrameSendMsg(button, CTL_BTN_MSG_FLASH, (uintptr_t)&period, nullptr);
    for (int i = 0; i < 4; ++i) Pass(250);
    EXPECT_EQ(phases, "sshsh"); // shown before; then shown, hidden, shown, hidden
    // Stopped in its hidden phase or in its shown one, the caption shows and stays.
    FrameSendMsg(button, CTL_BTN_MSG_FLASH, 0, nullptr);
    Pass(250);
    EXPECT_EQ(phases, "sshshs");
    FrameSendMsg(button, CTL_BTN_MSG_FLASH, (uintptr_t)&period, nullptr);
    Pass(250);
    FrameSendMsg(button, CTL_BTN_MSG_FLASH, 0, nullptr);
    for (int i = 0; i < 3; ++i) Pass(250);
    EXPECT_EQ(phases, "sshshsss");
}
