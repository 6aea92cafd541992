// UiCtlDlgTest.cpp: the dialog chrome over real frames: insets, the non-client hit test, the close keys as
// pinning and the key-closing preference change them, the placement broadcasts, the pinned mark of a window
// without pin box, what the chrome draws (body and title bar art, body colour and tint, the close and pin
// boxes' images as the mouse and the pinned mark change them, the title in its box and colour, also when it
// arrives after the first draw), the title text, and the game message box's skin answer.
#include "Vq/Ui/Controls/UiCtlDlg.h"

#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Tests/UiArtTest.h"
#include "Vq/UiMsg/UiMsg.h"

#include <memory>
#include <string>

namespace {

constexpr uint32_t UI_DLG_TEST_ESCAPE = 9;
constexpr uint32_t UI_DLG_TEST_GAMEPAD_CLOSE = 302;
constexpr uint32_t UI_DLG_TEST_PREF = 69;

class UiCtlDlg : public UiArtTest {
public:
    UiCtlDlg() : UiArtTest(UI_CHROME_TEST_ARTS) {}
    void SetUp() override {
        UiArtTest::SetUp();
        PrefResetForTest();
        // Why: no archive here; the local copy is looked for on disk where none exists, and nothing is
        // ever flushed.
        m_seams = PrefGetSeams();
        m_seams.localCopyPath = u"UiCtlDlgTestMissing.dat";
        m_seams.setTimer = [](uint32_t, uint32_t) {};
        m_seams.killTimer = [](uint32_t) {};
        PrefSetSeams(&m_seams);
        InContext([] { PrInitialize(); });
    }
    void TearDown() override {
        UiArtTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    PrefSeams m_seams;

    // A 200 x 150 window at (100, 100) wearing the chrome with flags.
    uint32_t Dialog(uint32_t flags) {
        const uint32_t frameId = Box(0, 100, 100, 200, 150);
        InContext([&] { FrameAddClass(frameId, UiCtlDlgProc, flags); });
        Pass();
        return frameId;
    }
    // Whether a press of key closes the window.
    bool ClosesOn(uint32_t frameId, uint32_t key) {
        InContext([key] {
            FrameKeyPress(key, 0);
            FrameKeyReleaseKey(key);
        });
        return !FrameIsValid(frameId);
    }
    // Toggles the pinned mark as the toolkit does when the pin element is released.
    void TogglePin(uint32_t frameId) {
        InContext([frameId] {
            FramePosition position;
            FrameGetPosition(frameId, &position);
            position.pinFlags ^= FRAME_PIN_MARK;
            FrameSetPosition(frameId, &position);
            FrameMsgNcToggle record = {frameId, (position.pinFlags & FRAME_PIN_MARK) ? 1u : 0u};
            FrameMsgSend(FrameFromId(frameId), FRAME_MSG_NC_TOGGLE, (uintptr_t)&record, nullptr);
        });
    }
    // A listener of UI_MSG_WINDOW_PLACED that counts the broadcasts naming frameId.
    uint32_t Listener(uint32_t frameId, unsigned* count) {
        const uint32_t listener = Create();
        FrameSubscribeMsg(listener, UI_MSG_WINDOW_PLACED);
        On(listener, UI_MSG_WINDOW_PLACED, [frameId, count](const FrameMsgHdr*, uintptr_t msg, void*) {
            if (*(const uint32_t*)msg == frameId) ++*count;
            return 0;
        });
        return listener;
    }
    uint32_t HitTest(uint32_t frameId, float x, float y) {
        uint32_t element = 1;
        const FrameMsgHitTest record = {{x, y}, {200, 150}, &element};
        InContext(
            [&] { FrameMsgSend(FrameFromId(frameId), FRAME_MSG_HIT_TEST, (uintptr_t)&record, nullptr); });
        return element;
    }
};

TEST_F(UiCtlDlg, InsetsFollowTheFlags) {
    const struct {
        uint32_t flags;
        MathRect insets;
    } cases[] = {
        {0, {14, 16, 14, 10}},
        {UI_CTL_DLG_NO_EXTRA_INSETS, {9, 10, 9, 3}},
        {UI_CTL_DLG_TITLE, {14, 16, 14, 30}},
        {UI_CTL_DLG_SIZE_WIDTH, {14, 16, 14, 30}}, // resizable: a title bar without the title flag
        {UI_CTL_DLG_SIZE_HEIGHT | UI_CTL_DLG_NO_EXTRA_INSETS, {9, 10, 9, 23}},
        {UI_CTL_DLG_CLOSE_BOX, {14, 16, 14, 16}},
        {UI_CTL_DLG_PIN_BOX | UI_CTL_DLG_NO_EXTRA_INSETS, {9, 10, 9, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const uint32_t frameId = Dialog(c.flags);
        MathRect insets;
        FrameGetInsets(&insets, frameId);
        EXPECT_EQ(insets.x0, c.insets.x0);
        EXPECT_EQ(insets.y0, c.insets.y0);
        EXPECT_EQ(insets.x1, c.insets.x1);
        EXPECT_EQ(insets.y1, c.insets.y1);
        FrameDestroy(frameId);
    }
}

TEST_F(UiCtlDlg, HitTestsFindGripBoxesAndCaption) {
    constexpr uint32_t BOTH = UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT;
    constexpr uint32_t BOXES = UI_CTL_DLG_CLOSE_BOX | UI_CTL_DLG_PIN_BOX;
    // A 200 x 150 window; points from its bottom-left corner. 1 is the toolkit's own answer (client).
    const struct {
        uint32_t flags;
        float x, y;
        uint32_t element;
    } cases[] = {
        {BOTH, 172, 0, FRAME_NC_BOTTOM_RIGHT},        // grip, first point in
        {BOTH, 199.9f, 23.9f, FRAME_NC_BOTTOM_RIGHT}, // grip, last point in
        {BOTH, 171.9f, 10, FRAME_NC_CLIENT},          // left of the grip
        {BOTH, 180, 24, FRAME_NC_CLIENT},             // above the grip
        {UI_CTL_DLG_SIZE_WIDTH, 190, 10, FRAME_NC_RIGHT},
        {UI_CTL_DLG_SIZE_HEIGHT, 190, 10, FRAME_NC_BOTTOM},
        {BOXES | UI_CTL_DLG_TITLE, 176, 132, FRAME_NC_CLOSE}, // close: x 176..192, y 132..148
        {BOXES | UI_CTL_DLG_TITLE, 191.9f, 147.9f, FRAME_NC_CLOSE},
        {BOXES | UI_CTL_DLG_TITLE, 192, 140, FRAME_NC_CAPTION}, // right of the close box: caption
        {BOXES | UI_CTL_DLG_TITLE, 158, 140, FRAME_NC_TOGGLE},  // pin: x 158..174
        {BOXES | UI_CTL_DLG_TITLE, 174, 140, FRAME_NC_CAPTION}, // between pin and close
        {BOXES | UI_CTL_DLG_TITLE, 10, 130, FRAME_NC_CAPTION},  // caption: y 130..150
        {BOXES | UI_CTL_DLG_TITLE, 10, 129.9f, FRAME_NC_CLIENT},
        {BOXES | UI_CTL_DLG_TITLE, 10, 150, FRAME_NC_CLIENT},
        {BOXES, 174, 136, FRAME_NC_CLOSE},     // no title: close x 174..190, y 136..152
        {BOXES, 173.9f, 140, FRAME_NC_CLIENT}, // between pin (x 156..172) and close
        {BOXES, 171.9f, 140, FRAME_NC_TOGGLE},
        {BOXES, 156, 136, FRAME_NC_TOGGLE},
        {BOXES, 155.9f, 140, FRAME_NC_CLIENT},
        {BOXES, 174, 135.9f, FRAME_NC_CLIENT},
        {BOXES, 10, 140, FRAME_NC_CLIENT}, // no title: no caption
        {0, 180, 140, FRAME_NC_CLIENT},    // no boxes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.x << "," << c.y);
        const uint32_t frameId = Dialog(c.flags);
        EXPECT_EQ(HitTest(frameId, c.x, c.y), c.element);
        FrameDestroy(frameId);
    }
}

TEST_F(UiCtlDlg, CloseKeysFollowPinningAndTheNoKeysFlag) {
    uint32_t frameId = Dialog(UI_CTL_DLG_CLOSE_BOX | UI_CTL_DLG_PIN_BOX);
    TogglePin(frameId);
    EXPECT_TRUE(UiCtlDlgIsPinned(frameId));
    EXPECT_FALSE(ClosesOn(frameId, UI_DLG_TEST_ESCAPE));
    EXPECT_FALSE(ClosesOn(frameId, UI_DLG_TEST_GAMEPAD_CLOSE));
    TogglePin(frameId);
    EXPECT_TRUE(ClosesOn(frameId, UI_DLG_TEST_ESCAPE));

    frameId = Dialog(UI_CTL_DLG_CLOSE_BOX | UI_CTL_DLG_NO_CLOSE_KEYS | UI_CTL_DLG_PIN_BOX);
    TogglePin(frameId);
    TogglePin(frameId);
    EXPECT_FALSE(ClosesOn(frameId, UI_DLG_TEST_ESCAPE));
    EXPECT_FALSE(ClosesOn(frameId, UI_DLG_TEST_GAMEPAD_CLOSE));
    InContext([frameId] { FrameSetKeyFocus(frameId); }); // not even as the focus holder
    EXPECT_FALSE(ClosesOn(frameId, UI_DLG_TEST_ESCAPE));

    frameId = Dialog(0); // without a close box
    EXPECT_FALSE(ClosesOn(frameId, UI_DLG_TEST_ESCAPE));
}

TEST_F(UiCtlDlg, ThePreferenceStopsEscapeButNotTheGamepadKey) {
    uint32_t frameId = Dialog(UI_CTL_DLG_CLOSE_BOX);
    InContext([] { PrSetFlag(UI_DLG_TEST_PREF, 1); });
    EXPECT_FALSE(ClosesOn(frameId, UI_DLG_TEST_ESCAPE));
    EXPECT_TRUE(ClosesOn(frameId, UI_DLG_TEST_GAMEPAD_CLOSE));

    frameId = Dialog(UI_CTL_DLG_CLOSE_BOX); // created while the preference is set
    EXPECT_FALSE(ClosesOn(frameId, UI_DLG_TEST_ESCAPE));
    InContext([] { PrSetFlag(UI_DLG_TEST_PREF, 0); });
    EXPECT_TRUE(ClosesOn(frameId, UI_DLG_TEST_ESCAPE));
}

TEST_F(UiCtlDlg, AMoveIsAnnouncedOnceAtItsEnd) {
    const uint32_t frameId = Dialog(UI_CTL_DLG_TITLE);
    const uint32_t quiet = Dialog(UI_CTL_DLG_TITLE | UI_CTL_DLG_NO_PLACED_MSG);
    unsigned placed = 0, quietPlaced = 0;
    Listener(frameId, &placed);
    Listener(quiet, &quietPlaced);
    for (uint32_t id : {frameId, quiet})
        InContext([id] {
            CFrame* frame = FrameFromId(id);
            FrameMsgSend(frame, FRAME_MSG_NC_MOVE_BEGIN, 0, nullptr);
            FrameMove(id, {150, 120}); // dragging
        });
    Pass();
    EXPECT_EQ(placed, 0u);
    for (uint32_t id : {frameId, quiet})
        InContext([id] { FrameMsgSend(FrameFromId(id), FRAME_MSG_NC_MOVE_END, 0, nullptr); });
    EXPECT_EQ(placed, 1u);
    EXPECT_EQ(quietPlaced, 0u);
    InContext([frameId] { FrameMsgSend(FrameFromId(frameId), FRAME_MSG_NC_SIZE_END, 0, nullptr); });
    EXPECT_EQ(placed, 2u);
    TogglePin(frameId); // pinning is announced whatever the flags
    TogglePin(quiet);
    EXPECT_EQ(placed, 3u);
    EXPECT_EQ(quietPlaced, 1u);
}

TEST_F(UiCtlDlg, APinnedWindowWithoutPinBoxIsUnpinnedByItsNextRectangleChange) {
    const uint32_t frameId = Dialog(UI_CTL_DLG_CLOSE_BOX);
    const uint32_t withBox = Dialog(UI_CTL_DLG_CLOSE_BOX | UI_CTL_DLG_PIN_BOX);
    TogglePin(frameId);
    TogglePin(withBox);
    EXPECT_TRUE(UiCtlDlgIsPinned(frameId));
    FrameSetSize(frameId, {220, 150});
    FrameSetSize(withBox, {220, 150});
    Pass();
    EXPECT_FALSE(UiCtlDlgIsPinned(frameId));
    EXPECT_TRUE(UiCtlDlgIsPinned(withBox));
    EXPECT_TRUE(ClosesOn(frameId, UI_DLG_TEST_ESCAPE)); // its close keys came back with it
}

TEST_F(UiCtlDlg, FillRootPlacesTheWindowInsideTheRoot) {
    const uint32_t frameId = Dialog(UI_CTL_DLG_FILL_ROOT);
    Pass();
    MathVec2 position, size;
    FrameGetGeometry(frameId, &position, &size, nullptr, nullptr);
    EXPECT_EQ(position.x, 8);
    EXPECT_EQ(position.y, 8);
    EXPECT_EQ(size.x, 1024 - 16);
    EXPECT_EQ(size.y, 768 - 16);
}

std::u16string UiDlgTestRepeat(const char16_t* unit, unsigned count) {
    std::u16string text;
    for (unsigned i = 0; i < count; ++i) text += unit;
    return text;
}

TEST(UiCtlDlgTitle, TitleTextHotkeyAndCut) {
    const std::u16string sixty = UiDlgTestRepeat(u"a", 60);
    const std::u16string pairs = UiDlgTestRepeat(u"\U0001F600", 40); // 80 units
    const struct {
        std::u16string title, hotkey, expected;
    } cases[] = {
        {u"Inventory", u"", u"Inventory"},
        {u"Inventory", u"I", u"Inventory  [I]"},
        {u"", u"I", u"  [I]"},
        {sixty, u"Ctrl", sixty + u"  ["},                            // cut to 63 characters
        {pairs, u"", pairs.substr(0, 62)},                           // 63rd unit a high surrogate: dropped
        {u"a" + pairs, u"", u"a" + pairs.substr(0, 62)},             // the cut falls between two pairs
        {UiDlgTestRepeat(u"b", 63), u"", UiDlgTestRepeat(u"b", 63)}, // exactly full
    };
    for (const auto& c : cases) {
        wchar out[UI_CTL_DLG_TITLE_CHARS];
        const unsigned chars = UiCtlDlgFormatTitle(out, c.title.c_str(), c.hotkey.c_str());
        EXPECT_EQ(std::u16string(out), c.expected);
        EXPECT_EQ(chars, c.expected.size());
    }
}

// ---- What the chrome draws ----

constexpr uint32_t UI_DLG_TEST_COLOUR = 0x80336699;
constexpr uint32_t UI_DLG_TEST_TINT = 0x50ffffff;
constexpr uint32_t UI_DLG_TEST_TITLE_COLOUR = 0xffdcdcdc;

TEST_F(UiCtlDlg, BodyArtTitleBarColourAndTintFollowTheFlags) {
    constexpr uint32_t BOTH = UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT;
    constexpr uint32_t CLEAR = UI_DLG_TEST_COLOUR & 0xffffff; // a colour without alpha is none
    const struct {
        const char* what;
        uint32_t flags, colour;
        uint32_t body; // with a title bar, layer 1 shows the bar (134731) first
        bool title, quad, tinted;
    } cases[] = {
        {"title-less", 0, 0, 134710, false, false, false},
        {"title-less tinted", UI_CTL_DLG_TINT, 0, 134710, false, false, true},
        {"title-less with a colour", UI_CTL_DLG_CLOSE_BOX, UI_DLG_TEST_COLOUR, 134710, false, false, false},
        {"fixed size", UI_CTL_DLG_TITLE, 0, 134712, true, false, false},
        {"fixed size, tint flag", UI_CTL_DLG_TITLE | UI_CTL_DLG_TINT, 0, 134712, true, false, false},
        {"fixed size with a colour", UI_CTL_DLG_TITLE, UI_DLG_TEST_COLOUR, 134712, true, true, false},
        {"resizable with a colour", BOTH, UI_DLG_TEST_COLOUR, 158484, true, true, false},
        {"width only with a colour", UI_CTL_DLG_SIZE_WIDTH, UI_DLG_TEST_COLOUR, 158484, true, true, false},
        {"resizable", BOTH, 0, 134711, true, false, false},
        {"width only", UI_CTL_DLG_SIZE_WIDTH, 0, 293020, true, false, false},
        {"height only", UI_CTL_DLG_SIZE_HEIGHT, 0, 293021, true, false, false},
        {"height only, colour without alpha", UI_CTL_DLG_SIZE_HEIGHT, CLEAR, 293021, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t frameId = Dialog(c.flags);
        // Set after the first draw: the colour alone must rebuild the layers.
        InContext([&] { FrameSendMsg(frameId, UI_CTL_MSG_SET_COLOR, c.colour, nullptr); });
        Pass();
        const MathRect w = WindowInClient(frameId);
        const MathRect b = {w.x0 - 3, w.y0 - 5, w.x1 + 3, w.y1 + 12}; // what the chrome is drawn over
        const float bodyTop = c.title ? b.y1 - 32 : b.y1;
        EXPECT_EQ(LayerArts(frameId, 1),
                  c.title ? std::vector<uint32_t>({134731, c.body}) : std::vector<uint32_t>({c.body}));
        const TArray<HGrModel>* models = LayerModels(frameId, 1);
        for (unsigned i = 0; models && i < models->Count(); ++i) {
            HGrModel model = (*models)[i];
            const MathRect r = Bounds(model);
            if (ArtOf(model) == 134731) {
                EXPECT_UI_ART_RECT(r, b.x0, b.y1 - 32, b.x1, b.y1);
                continue;
            }
            EXPECT_UI_ART_RECT(r, b.x0, b.y0, b.x1, bodyTop);
            EXPECT_EQ(Tint(model) == UI_DLG_TEST_TINT, c.tinted) << std::hex << Tint(model);
        }
        const std::vector<HGrModel> fills = LayerOthers(frameId, 0);
        ASSERT_EQ(fills.size(), c.quad ? 1u : 0u);
        if (c.quad) {
            EXPECT_TRUE(IsColourQuad(fills[0], c.colour));
            EXPECT_UI_ART_RECT(Bounds(fills[0]), b.x0 + 10, b.y0 + 14, b.x1 - 10, bodyTop);
        }
        FrameDestroy(frameId);
    }
}

TEST_F(UiCtlDlg, BoxImagesFollowTheMouseAndThePinnedMark) {
    enum UiDlgTestAt { AWAY, CLOSE, PIN, CLIENT };
    enum UiDlgTestAct { HOVER, PRESS, RELEASE };
    // Images: close 0, 1 under the mouse, 2 pressed; pin 3 (5 pinned), one more under the mouse.
    const struct {
        const char* what;
        UiDlgTestAct act;
        UiDlgTestAt at;
        int close, pin;
    } steps[] = {
        {"idle", HOVER, AWAY, 0, 3},
        {"over the close box", HOVER, CLOSE, 1, 3},
        {"close box pressed", PRESS, CLOSE, 2, 3},
        {"pressed, pointer gone off it", HOVER, CLIENT, 0, 3},
        {"released elsewhere", RELEASE, CLIENT, 0, 3},
        {"over the pin box", HOVER, PIN, 0, 4},
        {"pin box pressed", PRESS, PIN, 0, 3},
        {"pinned, pointer still over it", RELEASE, PIN, 0, 6},
        {"pinned", HOVER, AWAY, 0, 5},
        {"pinned, over the close box", HOVER, CLOSE, 1, 5},
        {"pinned, pin box pressed", PRESS, PIN, 0, 5},
        {"unpinned, pointer still over it", RELEASE, PIN, 0, 4},
    };
    for (const bool title : {true, false}) {
        const uint32_t frameId =
            Dialog(UI_CTL_DLG_CLOSE_BOX | UI_CTL_DLG_PIN_BOX | (title ? UI_CTL_DLG_TITLE : 0));
        // The boxes as drawn (client coordinates), and the points the hit test finds them at (root).
        const MathRect w = WindowInClient(frameId);
        const float A = title ? -8 : -10, K = title ? -26 : -28, L = title ? -2 : 2;
        const MathRect closeRect = {w.x1 - 24, w.y1 - 18, w.x1 - 8, w.y1 - 2};
        const MathRect pinRect = {w.x1 + K - 16, w.y1 + L - 16, w.x1 + K, w.y1 + L};
        const MathVec2 points[] = {
            {900, 700}, {300 + A - 8, 250 + L - 8}, {300 + K - 8, 250 + L - 8}, {200, 160}};
        bool held = false;
        for (const auto& s : steps) {
            SCOPED_TRACE(testing::Message() << (title ? "title, " : "no title, ") << s.what);
            const MathVec2 p = points[s.at];
            Move(p.x, p.y, held ? 1 : 0);
            if (s.act == PRESS) Down(0, p.x, p.y, 1);
            if (s.act == RELEASE) Up(0, p.x, p.y, 0);
            held = s.act == PRESS || (held && s.act == HOVER);
            Pass();
            ASSERT_TRUE(FrameIsValid(frameId));
            EXPECT_EQ(BoxImageAt(frameId, 2, closeRect), s.close);
            EXPECT_EQ(BoxImageAt(frameId, 2, pinRect), s.pin);
            EXPECT_EQ(LayerArts(frameId, 2).size(), 2u); // nothing else in the boxes' layer
            EXPECT_EQ(UiCtlDlgIsPinned(frameId), s.pin >= 5);
        }
        FrameDestroy(frameId);
    }
}

class UiCtlDlgTitleDraw : public UiCtlDlg {
public:
    void SetUp() override {
        UiCtlDlg::SetUp();
        m_pack = std::make_unique<CTextTestPack>(16, 1000);
        m_pack->AddStandard();
        InContext([this] { m_pack->Register(); });
    }
    void TearDown() override {
        m_pack.reset();
        UiCtlDlg::TearDown();
    }
    // Sets the frame's title; its decoding arrives when the test completes the downloads.
    void SetTitle(uint32_t frameId, const std::u16string& title) {
        InContext([&] { FrameSetTitle(frameId, TextFormat(FIXTURE_STR1, TEXT_PARAM_STR1, title.c_str())); });
    }
    std::unique_ptr<CTextTestPack> m_pack;
};

TEST_F(UiCtlDlgTitleDraw, TheTitleFillsItsBoxInTheTitleColour) {
    // On the title's layer (3), in a window under the root.
    const uint32_t colour = ReferenceTextColour(UI_DLG_TEST_TITLE_COLOUR, 3, 0);
    ASSERT_NE(colour, ReferenceTextColour(0xffffffff, 3, 0));
    const struct {
        const char* what;
        uint32_t flags;
        float rightMargin; // 0: no title bar, no title
    } cases[] = {
        {"title bar", UI_CTL_DLG_TITLE, 16},
        {"with a close box", UI_CTL_DLG_TITLE | UI_CTL_DLG_CLOSE_BOX, 46},
        {"resizable", UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_PIN_BOX, 16},
        {"no title bar", UI_CTL_DLG_CLOSE_BOX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t frameId = Dialog(c.flags);
        SetTitle(frameId, UiDlgTestRepeat(u"M", 60)); // wider than any box: it runs up to the right edge
        m_pack->CompleteDownloads();
        Pass();
        ASSERT_EQ(std::u16string(FrameGetTitle(frameId)).size(), 60u);
        const std::vector<HGrModel> lines = LayerOthers(frameId, 3);
        ASSERT_EQ(lines.size(), c.rightMargin ? 1u : 0u);
        if (!c.rightMargin) {
            FrameDestroy(frameId);
            continue;
        }
        const MathRect w = WindowInClient(frameId);
        const MathRect r = Bounds(lines[0]);
        EXPECT_FLOAT_EQ(r.x0, w.x0 + 16);
        // The line's last band ends on a whole font texel: up to a unit past the line it shows.
        EXPECT_LE(r.x1, w.x1 - c.rightMargin + 1);
        EXPECT_GT(r.x1, w.x1 - c.rightMargin - 20); // no more than a letter short of the edge
        EXPECT_GE(r.y0, w.y1 - 20);
        EXPECT_LE(r.y1, w.y1);
        EXPECT_EQ(TextColour(lines[0]), colour);
        FrameDestroy(frameId);
    }
}

TEST_F(UiCtlDlgTitleDraw, ATitleDecodedAfterTheFirstDrawShowsUp) {
    const uint32_t frameId = Dialog(UI_CTL_DLG_TITLE);
    SetTitle(frameId, u"Inventory");
    Pass();
    ASSERT_EQ(std::u16string(FrameGetTitle(frameId)), u""); // still being decoded
    EXPECT_TRUE(LayerOthers(frameId, 3).empty());
    m_pack->CompleteDownloads();
    Pass();
    ASSERT_EQ(std::u16string(FrameGetTitle(frameId)), u"Inventory");
    EXPECT_EQ(LayerOthers(frameId, 3).size(), 1u);
}

TEST_F(UiCtlDlg, TheMessageBoxWearsTheGameSkins) {
    uint32_t box = 0;
    InContext([&] {
        box = FrameCreate(0, DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CANCEL, 0, UiCtlMsgBoxProc, 0, nullptr);
    });
    DlgMsgSkin skin = {};
    InContext([&] { FrameSendMsg(box, DLG_MSG_MSG_GET_SKIN, 0, &skin); });
    EXPECT_EQ(skin.buttonClass, UiCtlBtnProc);
    EXPECT_EQ(skin.textClass, UiCtlViewSkinProc);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, DLG_MSG_BTN_OK), UiCtlBtnProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, DLG_MSG_BTN_CANCEL), UiCtlBtnProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, DLG_MSG_TEXT), UiCtlViewSkinProc));
}

} // namespace
