// UiCtlPlaceTest.cpp: the placement handle over real frames (dragging its parts against the client's measured
// size, the arrow keys at two UI scales, waiting for a hidden client, the placement stored), the stat line's
// texts and layout, and the small controls.
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Tests/UiPlaceTestPref.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Engine/Text/Text.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t PLACE_TEST_CLIENT = 7;
constexpr uint32_t PLACE_TEST_HANDLE = 100;
constexpr uint32_t PLACE_TEST_PREF = 10;
constexpr uint32_t PLACE_TEST_LEFT_BUTTON = 1;

class UiCtlPlaceTest : public UiPlacePrefTest {
protected:
    // The game view's stand-in (a frame over the screen), its window at (400, 300) 150 x 80 measuring
    // measured, and the handle over it.
    void Open(MathVec2 measured) {
        m_view = Box(0, 0, 0, 1024, 768);
        m_client = Create(m_view, 0, PLACE_TEST_CLIENT);
        FrameSetRect(m_client, {400, 300}, {150, 80});
        m_measured = measured;
        On(m_client, FRAME_MSG_MEASURE, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            *((const FrameMsgMeasure*)msg)->result = m_measured;
            return 0;
        });
        Pass();
        const UiCtlPlaceCreate create = {PLACE_TEST_CLIENT, PLACE_TEST_PREF};
        m_handle = FrameCreate(m_view, 0, PLACE_TEST_HANDLE, UiCtlPlaceProc, (uintptr_t)&create, nullptr);
        Pass();
        Pass();
    }
    void Drag(float x, float y, float dx, float dy) {
        Move(x, y);
        Down(0, x, y, PLACE_TEST_LEFT_BUTTON);
        Pass();
        Move(x + dx, y + dy, PLACE_TEST_LEFT_BUTTON);
        Pass();
        Pass();
    }
    void Release(float x, float y) {
        Up(0, x, y, 0);
        Pass();
        Pass();
    }
    // The stored record's placement equals the client's anchored position.
    void ExpectStored() {
        PrFramePlacement stored;
        const PrWindow record = Window(PLACE_TEST_PREF);
        PrWindowToFrame(&record, &stored);
        FramePosition position;
        FrameGetPosition(m_client, &position);
        EXPECT_EQ(stored.flags & 0x1e, position.pinFlags & 0x1e);
        EXPECT_FLOAT_EQ(stored.f[0], position.left);
        EXPECT_FLOAT_EQ(stored.f[1], position.bottom);
        EXPECT_FLOAT_EQ(stored.f[2], position.right);
        EXPECT_FLOAT_EQ(stored.f[3], position.top);
    }

    uint32_t m_view = 0, m_client = 0, m_handle = 0;
    MathVec2 m_measured = {0, 0};
};

void ExpectRect(const MathRect& rect, const MathRect& expected) {
    EXPECT_FLOAT_EQ(rect.x0, expected.x0);
    EXPECT_FLOAT_EQ(rect.y0, expected.y0);
    EXPECT_FLOAT_EQ(rect.x1, expected.x1);
    EXPECT_FLOAT_EQ(rect.y1, expected.y1);
}

} // namespace

TEST_F(UiCtlPlaceTest, DraggingAPartKeepsTheOppositeEdgesAndTheMeasuredSize) {
    struct DragCase {
        const char* name;
        MathVec2 measured;
        float x, y, dx, dy; // the press, inside the part's square, and the drag
        MathRect handle, client;
    };
    const DragCase cases[] = {
        {"left middle", {150, 80}, 401, 340, -50, 0, {350, 300, 550, 380}, {400, 300, 550, 380}},
        {"right middle", {150, 80}, 549, 340, 50, 0, {400, 300, 600, 380}, {400, 300, 550, 380}},
        {"top middle", {150, 80}, 475, 379, 0, 40, {400, 300, 550, 420}, {400, 300, 550, 380}},
        {"bottom middle", {150, 80}, 475, 301, 0, -40, {400, 260, 550, 380}, {400, 300, 550, 380}},
        {"top left corner", {150, 80}, 401, 379, -20, 20, {380, 300, 550, 400}, {400, 300, 550, 380}},
        {"measuring 0 x 0: the handle's size", {0, 0}, 401, 340, -50, 0, {350, 300, 550, 380}, {350, 300, 550, 380}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.measured);
        ExpectRect(Rect(m_handle), {400, 300, 550, 380});
        s_windowBroadcasts.clear();
        Drag(c.x, c.y, c.dx, c.dy);
        ExpectRect(Rect(m_handle), c.handle);
        ExpectRect(Rect(m_client), c.client);
        EXPECT_TRUE(s_windowBroadcasts.empty());
        // At the end of the drag the handle takes the client's place again and the placement is stored.
        Release(c.x + c.dx, c.y + c.dy);
        ExpectRect(Rect(m_handle), c.client);
        EXPECT_EQ(s_windowBroadcasts, std::vector<uint32_t>{PLACE_TEST_PREF});
        ExpectStored();
        FrameDestroy(m_view);
        Pass();
        InContext([] { PrResetWindow(PLACE_TEST_PREF); });
    }
}

TEST_F(UiCtlPlaceTest, ArrowKeysMoveTheClientOneScreenPixelAndStoreEachTime) {
    for (const int32_t uiStep : {0, -1}) {
        SCOPED_TRACE(uiStep);
        FrameSetUiScale(uiStep);
        OpenWindow();
        Open({150, 80});
        const float pixel = FrameGetPixelSize();
        EXPECT_FLOAT_EQ(pixel, uiStep ? 1 / 0.9f : 1.0f);
        FrameSetKeyFocus(m_handle);
        ASSERT_TRUE(FrameHasKeyFocus(m_handle));
        const MathRect start = Rect(m_client);
        struct Step {
            uint32_t key;
            float dx, dy;
        };
        const Step steps[] = {{30, 1, 0}, {28, 1, 1}, {29, 0, 1}, {31, 0, 0}, {31, 0, -1}};
        s_windowBroadcasts.clear();
        s_saveDelays.clear();
        unsigned stored = 0;
        for (const Step& s : steps) {
            Key(EVENT_KEY_DOWN, s.key);
            Key(EVENT_KEY_UP, s.key);
            Pass();
            Pass();
            const MathRect rect = Rect(m_client);
            EXPECT_NEAR(rect.x0, start.x0 + s.dx * pixel, 1e-3) << s.key;
            EXPECT_NEAR(rect.y0, start.y0 + s.dy * pixel, 1e-3) << s.key;
            EXPECT_NEAR(rect.x1 - rect.x0, 150, 1e-3);
            ExpectRect(Rect(m_handle), rect);
            EXPECT_EQ(s_windowBroadcasts.size(), ++stored);
            ExpectStored();
        }
        // A moved window is saved 30 s after the first change still unsaved (the first round's, later).
        ASSERT_FALSE(s_saveDelays.empty());
        if (uiStep == 0) {
            EXPECT_EQ(s_saveDelays.front(), 30000u);
        }
        EXPECT_GT(s_saveDelays.back(), 3000u);
        EXPECT_LE(s_saveDelays.back(), 30000u);
        // Other keys go on without moving anything.
        Key(EVENT_KEY_DOWN, 40);
        Pass();
        EXPECT_EQ(s_windowBroadcasts.size(), stored);
        FrameDestroy(m_view);
        Pass();
        FrameSetUiScale(0);
    }
}

TEST_F(UiCtlPlaceTest, AHiddenClientsHandleWaitsAndFollowsItBack) {
    Open({150, 80});
    FrameShow(m_client, 0);
    InContext([] { PrSetWindowVisible(PLACE_TEST_PREF, 0); });
    Pass();
    FrameSetRect(m_client, {100, 100}, {200, 60});
    Pass();
    Pass();
    // Hidden: the handle stays where it was and leaves the client alone.
    ExpectRect(Rect(m_handle), {400, 300, 550, 380});
    ExpectRect(Rect(m_client), {100, 100, 300, 160});
    FrameShow(m_client, 1);
    Pass();
    Pass();
    ExpectRect(Rect(m_handle), {100, 100, 300, 160});
    // A client that went away: the handle follows the one that takes its place once its preference changes.
    FrameDestroy(m_client);
    Pass();
    const uint32_t late = Create(m_view, 0, PLACE_TEST_CLIENT);
    FrameSetRect(late, {20, 30}, {40, 50});
    Pass();
    ExpectRect(Rect(m_handle), {100, 100, 300, 160});
    InContext([] { PrSetWindowVisible(PLACE_TEST_PREF, 1); });
    Pass();
    Pass();
    ExpectRect(Rect(m_handle), {20, 30, 60, 80});
}

TEST_F(UiCtlPlaceTest, ThePageBroadcastsShowHideAndDestroyTheHandle) {
    Open({150, 80});
    EXPECT_TRUE(FrameTestStyles(m_handle, FRAME_STYLE_POPUP));
    uint32_t show = 0;
    FrameBroadcastMsg(UI_MSG_PLACE_SHOW, (uintptr_t)&show, nullptr);
    EXPECT_FALSE(FrameIsShown(m_handle));
    show = 1;
    FrameBroadcastMsg(UI_MSG_PLACE_SHOW, (uintptr_t)&show, nullptr);
    EXPECT_TRUE(FrameIsShown(m_handle));
    FrameBroadcastMsg(UI_MSG_PLACE_DESTROY, 0, nullptr);
    EXPECT_FALSE(FrameIsValid(m_handle));
    EXPECT_TRUE(FrameIsValid(m_client));
}

// The outlines of the handle's layer 0: each one's colour and the rectangle it runs round (client units).
struct PlaceOutline {
    uint32_t colour;
    MathRect rect;
};
std::vector<PlaceOutline> PlaceOutlines(uint32_t handle) {
    std::vector<PlaceOutline> outlines;
    const TArray<HGrModel>* models = FrameRenderTest::LayerModels(handle, 0);
    for (unsigned i = 0; models && i < models->Count(); ++i) {
        float v[8 * 5];
        if (GrNullModelGetVertices((*models)[i], 0, v, 8) != 8) continue;
        // The first texel holds the colour; the fourth vertex is the top-right corner.
        outlines.push_back({GrNullModelTexel((*models)[i], 0, 0, 0), {v[0], v[1], v[15], v[16]}});
    }
    return outlines;
}

TEST_F(UiCtlPlaceTest, TheOutlinesShowTheClientTheHandleAndWithTheFocusTheSquares) {
    // The client measures smaller than it stands: the handle keeps the client's size, the client shrinks to
    // its measured size and the handle's own outline shows the difference.
    Open({100, 60});
    std::vector<PlaceOutline> outlines = PlaceOutlines(m_handle);
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[0].colour, 0xFFC8C8C8u); // idle: grey
    ExpectRect(outlines[0].rect, {0, 20, 100, 80});               // the client, kept at the handle's top
    EXPECT_EQ(outlines[1].colour, 0x0F0F0F0Fu);
    ExpectRect(outlines[1].rect, {0, 0, 150, 80});
    // With the key focus: yellow, and the eight squares in the same colour.
    FrameSetKeyFocus(m_handle);
    Pass();
    outlines = PlaceOutlines(m_handle);
    ASSERT_EQ(outlines.size(), 10u);
    for (const PlaceOutline& outline : outlines) {
        if (outline.colour != 0x0F0F0F0Fu) {
            EXPECT_EQ(outline.colour, 0xFFFFFF00u);
        }
    }
    ExpectRect(outlines[2].rect, {-4, 76, 4, 84}); // the first square: the top-left corner
}

TEST_F(UiCtlPlaceTest, PartsAreEightUnitSquaresAroundTheirPoints) {
    struct PartCase {
        uint32_t part;
        MathRect rect;
    };
    const PartCase cases[] = {
        {FRAME_NC_TOP_LEFT, {-4, 76, 4, 84}},    {FRAME_NC_TOP_RIGHT, {146, 76, 154, 84}},
        {FRAME_NC_BOTTOM_RIGHT, {146, -4, 154, 4}}, {FRAME_NC_BOTTOM_LEFT, {-4, -4, 4, 4}},
        {FRAME_NC_TOP, {71, 76, 79, 84}},        {FRAME_NC_RIGHT, {146, 36, 154, 44}},
        {FRAME_NC_BOTTOM, {71, -4, 79, 4}},      {FRAME_NC_LEFT, {-4, 36, 4, 44}},
        {FRAME_NC_CAPTION, {0, 0, 150, 80}},
    };
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.part);
        MathRect rect;
        UiCtlPlaceGetPartRect(&rect, c.part, {150, 80});
        ExpectRect(rect, c.rect);
    }
}

// ---- Stat line and small controls ----

class UiCtlStatTest : public FrameInputTest {
protected:
    static std::u16string Coded(uint32_t frameId) {
        TArray<wchar> coded;
        CtlTextGetCodedText(frameId, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
};

TEST_F(UiCtlStatTest, NumbersUseTheirTextAndNegativesTheMagnitude) {
    struct NumberCase {
        int32_t number;
        unsigned textId;
        uint32_t shown;
    };
    const NumberCase cases[] = {
        {-7, UI_CTL_STAT_TEXT_NEGATIVE, 7},
        {7, UI_CTL_STAT_TEXT_NUMBER, 7},
        {0, UI_CTL_STAT_TEXT_NUMBER, 0},
        {INT_MIN, UI_CTL_STAT_TEXT_NEGATIVE, 2147483648u},
    };
    const uint32_t stat = FrameCreate(0, 0, 0, UiCtlStatProc, 0, nullptr);
    const uint32_t value = FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE);
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.number);
        FrameSendMsg(stat, UI_CTL_STAT_MSG_SET_NUMBER, (uintptr_t)(uint32_t)c.number, nullptr);
        std::u16string expected;
        InContext([&] { expected = TextFormat(c.textId, TEXT_PARAM_NUM1, c.shown); });
        EXPECT_EQ(Coded(value), expected);
    }
    std::u16string name;
    InContext([&] { name = TextGet(321); });
    FrameSendMsg(stat, UI_CTL_STAT_MSG_SET_NAME, (uintptr_t)name.c_str(), nullptr);
    EXPECT_EQ(Coded(FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME)), name);
    FrameSendMsg(stat, UI_CTL_STAT_MSG_SET_TEXT, (uintptr_t)name.c_str(), nullptr);
    EXPECT_EQ(Coded(value), name);
}

TEST_F(UiCtlStatTest, TheValueSitsRightTheNameLeftAndTheMeasureAddsBothWithTheGap) {
    const uint32_t stat = FrameCreate(0, 0, 0, UiCtlStatProc, 0, nullptr);
    FrameSetRect(stat, {100, 100}, {300, 30});
    const uint32_t name = FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME);
    const uint32_t value = FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE);
    CtlTextSetLiteral(name, u"Armor");
    CtlTextSetLiteral(value, u"12");
    Pass();
    Pass();
    MathRect insets;
    FrameGetInsets(&insets, stat);
    ExpectRect(insets, {0, 2, 0, 2});
    MathVec2 namePos, nameSize, valuePos, valueSize, client;
    FrameGetGeometry(name, &namePos, &nameSize, &client, nullptr);
    FrameGetGeometry(value, &valuePos, &valueSize, nullptr, nullptr);
    EXPECT_FLOAT_EQ(namePos.x, 0);
    EXPECT_FLOAT_EQ(valuePos.x + valueSize.x, client.x);
    EXPECT_GE(valueSize.x, 23); // the value's least width
    MathVec2 measured, nameMeasured, valueMeasured;
    FrameMeasure(&measured, stat, {0, 0});
    FrameMeasure(&nameMeasured, name, {0, 0});
    FrameMeasure(&valueMeasured, value, {0, 0});
    EXPECT_FLOAT_EQ(measured.x, valueMeasured.x + 5 + nameMeasured.x);
    // Neither the line nor its texts take the mouse.
    uint32_t result = 0;
    const uint32_t hit = FrameHitTestMouse({150, 110}, FRAME_MOUSE_LEFT, &result);
    EXPECT_NE(hit, stat);
    EXPECT_NE(hit, name);
    EXPECT_NE(hit, value);
}

TEST_F(UiCtlStatTest, SmallControls) {
    // The tight panel: the panel's insets with 2 units less at the top.
    const uint32_t panel = Box(0, 10, 10, 100, 40);
    FrameAddClass(panel, UiCtlPanelProc, 0);
    const uint32_t tight = Box(0, 10, 60, 100, 40);
    FrameAddClass(tight, UiCtlPanelTightProc, 0);
    MathRect a, b;
    FrameGetInsets(&a, panel);
    FrameGetInsets(&b, tight);
    ExpectRect(b, {a.x0, a.y0, a.x1, a.y1 - 2});
    // The bag frame's title strip.
    const uint32_t bag = Box(0, 10, 110, 100, 40);
    FrameAddClass(bag, UiCtlBagFrameProc, 0);
    FrameGetInsets(&a, bag);
    ExpectRect(a, {0, 0, 0, 20});
    // The text in style 3.
    const uint32_t text = FrameCreate(0, 0, 0, UiCtlStyle3TextProc, 0, nullptr);
    EXPECT_FLOAT_EQ(FrameGetTextHeight(text), FrameGetTextStyleHeight(3));
    EXPECT_TRUE(FrameHasClass(text, CtlTextProc));
    // The "+" button: no box, 16 units wider than a game button with the same caption.
    const uint32_t plus = FrameCreate(0, 0, 0, UiCtlPlusBtnProc, 0, nullptr);
    const uint32_t plain = FrameCreate(0, CTL_BTN_STYLE_NO_BOX, 0, UiCtlBtnProc, 0, nullptr);
    InContext([&] { CtlBtnSetText(plain, TextFormat(8, TEXT_PARAM_STR1, u"+")); });
    FrameSetClassFlags(plain, UiCtlBtnProc, 1, 0);
    EXPECT_TRUE(FrameTestStyles(plus, CTL_BTN_STYLE_NO_BOX));
    MathVec2 plusSize, plainSize;
    FrameGetPreferredSize(&plusSize, plus);
    FrameGetPreferredSize(&plainSize, plain);
    EXPECT_FLOAT_EQ(plusSize.x, plainSize.x + 16);
    EXPECT_FLOAT_EQ(plusSize.y, plainSize.y);
}

// The boxed button: a panel filled by a game button with its caption and body; the button's click reaches
// the panel's parent as the panel's own, and the panel measures as the button within its insets.
TEST_F(UiCtlStatTest, TheBoxedButtonIsAPanelWhoseButtonClickReachesItsParent) {
    const uint32_t parent = Box(0, 0, 0, 400, 300);
    std::vector<uint32_t> clicked; // the child codes that notified a click
    On(parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
        if (record.notifyId == CTL_BTN_NOTIFY_CLICKED) clicked.push_back(record.childCode);
        return 0;
    });
    uint32_t boxed = 0;
    InContext([&] {
        const CtlBtnCreateParam caption = {TextFormat(8, TEXT_PARAM_STR1, u"Trade")};
        boxed = FrameCreate(parent, CTL_BTN_STYLE_NO_BOX, 125, UiCtlBoxedBtnProc, (uintptr_t)&caption, nullptr);
    });
    ASSERT_NE(boxed, 0u);
    EXPECT_TRUE(FrameHasClass(boxed, UiCtlPanelProc));
    const uint32_t button = FrameGetChild(boxed, 0);
    ASSERT_NE(button, 0u);
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    EXPECT_TRUE(FrameTestStyles(button, CTL_BTN_STYLE_NO_BOX)) << "the box's body style is its button's";
    MathVec2 boxedSize, buttonSize;
    MathRect insets;
    FrameGetPreferredSize(&boxedSize, boxed);
    FrameGetPreferredSize(&buttonSize, button);
    FrameGetInsets(&insets, boxed);
    EXPECT_GT(buttonSize.x, 0);
    EXPECT_FLOAT_EQ(boxedSize.x, buttonSize.x + insets.x0 + insets.x1);
    EXPECT_FLOAT_EQ(boxedSize.y, buttonSize.y + insets.y0 + insets.y1);
    InContext([&] { FrameSendMsg(boxed, CTL_BTN_MSG_CLICK, 0, nullptr); });
    Pass();
    EXPECT_EQ(clicked, std::vector<uint32_t>{125});
    InContext([&] { FrameDestroy(parent); });
}
