// FrameNonclientTest.cpp: the non-client area: the caption drag's threshold, resizing against the minimum
// size, the close and toggle boxes, the element messages, and the title and hotkey texts with their
// decoding (set twice, re-decoded on a language change, dropped with their frame).
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Engine/Text/Tests/TextTestPack.h"

#include <cstdio>

namespace {

// The held-button mask that goes with Down and with each Move made during a drag. The button's own
// index is the separate 0 passed to Down and Up, and a release passes an empty mask.
constexpr uint32_t LEFT = 1;

// Narrows each unit by a plain cast, so only ASCII texts compare correctly. The pointer must be
// non-null and zero-terminated.
std::string Str(const wchar* text) {
    std::string out;
    for (; *text; ++text) out += (char)*text;
    return out;
}

} // namespace

// Fixture that fakes a frame's hit areas. The frame's hit test answers whatever m_element holds at
// that moment, so a test picks the element under the pointer by setting the member, not by aiming
// at real borders. The coordinates then matter only for distances and for being inside the window.
class FrameNonclient : public FrameInputTest {
public:
    // A window at 100..300 x 100..200 whose hit test answers m_element anywhere inside it.
    uint32_t Window() {
        const uint32_t frameId = Box(0, 100, 100, 200, 100);
        On(frameId, FRAME_MSG_HIT_TEST, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            uint32_t* result = ((const FrameMsgHitTest*)msg)->result;
            // Only a non-zero answer is replaced, so a point that misses the window stays a miss
            // whatever m_element says.
            if (*result) *result = m_element;
            return 0;
        });
        Pass();
        return frameId;
    }
    // Press at (x, y) over element, then move to (x2, y2) over element2.
    void PressMove(uint32_t element, float x, float y, uint32_t element2, float x2, float y2) {
        m_element = element;
        Move(x, y);
        Down(0, x, y, LEFT);
        // This pass has to come before m_element changes, so that the press is handled while the
        // first element is still the answer.
        Pass();
        m_element = element2;
        Move(x2, y2, LEFT);
        Pass();
    }
    void ReleaseAt(uint32_t element, float x, float y) {
        m_element = element;
        Up(0, x, y, 0);
        Pass();
    }
    std::string Window(uint32_t frameId) {
        const MathRect& w = FrameFromId(frameId)->rect.m_windowRect;
        char text[64];
        // %g prints whole coordinates without decimals, which lets tests compare with texts such
        // as "100,100,300,200" (left, bottom, right, top; y grows upward).
        snprintf(text, sizeof(text), "%g,%g,%g,%g", w.x0, w.y0, w.x1, w.y1);
        return text;
    }
    // The non-client messages of the log.
    std::string Nc() {
        std::string all = Log(), kept;
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find(", ", start);
            if (end == std::string::npos) end = all.size();
            const std::string entry = all.substr(start, end - start);
            if (entry.find(" NC_") != std::string::npos || entry.find(" DESTROY") != std::string::npos)
                kept += (kept.empty() ? "" : ", ") + entry;
            start = end + 2;
        }
        return kept;
    }

    uint32_t m_element = FRAME_NC_CLIENT;
};

TEST_F(FrameNonclient, TheCaptionDragStartsBeyondFourUnits) {
    const uint32_t frameId = Window();
    // Three units to the right of the press stays under the threshold, so the frame is pressed but
    // does not move.
    PressMove(FRAME_NC_CAPTION, 150, 190, FRAME_NC_CAPTION, 153, 190);
    EXPECT_EQ(Nc(), "2 NC_STATE, 2 NC_STATE"); // hovered, then pressed
    EXPECT_EQ(Window(frameId), "100,100,300,200");
    EXPECT_FALSE(FrameFromId(frameId)->state & FRAME_STATE_MOVING);

    m_element = FRAME_NC_CAPTION;
    // The offset counts from the press at (150, 190), not from where the threshold was crossed: +5
    // and -3 turn 100,100 into 105,97.
    Move(155, 187, LEFT);
    Pass();
    EXPECT_EQ(Nc(), "2 NC_MOVE_BEGIN");
    EXPECT_TRUE(FrameFromId(frameId)->state & FRAME_STATE_MOVING);
    EXPECT_EQ(Window(frameId), "105,97,305,197");
    m_element = FRAME_NC_NONE;
    // Again measured from the press: +50 and -40 give 150,60.
    Move(200, 150, LEFT); // the pointer leaves the caption; the frame follows
    Pass();
    EXPECT_EQ(Window(frameId), "150,60,350,160");
    ReleaseAt(FRAME_NC_CAPTION, 200, 150);
    EXPECT_EQ(Nc(), "2 NC_MOVE_END, 2 NC_STATE");
    EXPECT_FALSE(FrameFromId(frameId)->state & FRAME_STATE_MOVING);
}

// One resize: dx and dy are the pointer's travel from (150, 150), positive dy being up, and window
// is the expected rectangle in the format of Window(frameId).
struct SizeCase {
    const char* name;
    uint32_t element;
    float dx, dy;
    const char* window;
};

TEST_F(FrameNonclient, EdgesAndCornersResizeWithinTheLimits) {
    // Every case starts from 100,100,200,200, and the edge opposite the dragged one stays put when
    // a limit applies. Left edge 50 right would leave a width of 50, so x0 stops at 200 - 80 =
    // 120. Right edge 60 right would give 160, so x1 stops at 100 + 150 = 250. Bottom edge 95 up
    // would leave 5, so y0 stops at 200 - 10 = 190.
    static const SizeCase CASES[] = {
        {"left edge 50 right, minimum width 80", FRAME_NC_LEFT, 50, 0, "120,100,200,200"},
        {"left edge 20 left", FRAME_NC_LEFT, -20, 0, "80,100,200,200"},
        {"right edge 60 right, maximum width 150", FRAME_NC_RIGHT, 60, 0, "100,100,250,200"},
        {"top edge 30 up", FRAME_NC_TOP, 0, 30, "100,100,200,230"},
        {"bottom edge 95 up: at least 10 high", FRAME_NC_BOTTOM, 0, 95, "100,190,200,200"},
        {"top-left corner", FRAME_NC_TOP_LEFT, -10, 10, "90,100,200,210"},
        {"bottom-right corner", FRAME_NC_BOTTOM_RIGHT, 10, -10, "100,90,210,200"},
    };
    for (const SizeCase& c : CASES) {
        SCOPED_TRACE(c.name);
        const uint32_t frameId = Box(0, 100, 100, 100, 100);
        On(frameId, FRAME_MSG_HIT_TEST, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            uint32_t* result = ((const FrameMsgHitTest*)msg)->result;
            if (*result) *result = m_element;
            return 0;
        });
        // The zero heights set no limit of their own: the top edge case grows to 130, and the
        // bottom edge case still meets the built-in least height of 10.
        FrameSetMinSize(frameId, {80, 0});
        FrameSetMaxSize(frameId, {150, 0});
        Pass();
        LogClear();
        PressMove(c.element, 150, 150, c.element, 150 + c.dx, 150 + c.dy);
        EXPECT_EQ(Window(frameId), c.window);
        EXPECT_TRUE(FrameFromId(frameId)->state & FRAME_STATE_SIZING);
        // The release is over no element, yet it must still end the sizing.
        ReleaseAt(FRAME_NC_NONE, 150 + c.dx, 150 + c.dy);
        // The expected log is built from the id because each case creates its own frame.
        const std::string id = std::to_string(frameId);
        EXPECT_EQ(Nc(), id + " NC_STATE, " + id + " NC_STATE, " + id + " NC_SIZE_BEGIN, " + id +
                            " NC_SIZE_END, " + id + " NC_STATE");
        EXPECT_FALSE(FrameFromId(frameId)->state & FRAME_STATE_SIZING);
        FrameDestroy(frameId);
        Pass();
        LogClear();
    }
}

TEST_F(FrameNonclient, TheCloseBoxClosesOnlyWhenReleasedOverIt) {
    const uint32_t frameId = Window();
    uint32_t seen[2] = {};
    // Keeps the elements of the latest state message only; seen must outlive the frame's use of
    // this handler.
    On(frameId, FRAME_MSG_NC_STATE, [&seen](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameMsgNcState* state = (const FrameMsgNcState*)msg;
        seen[0] = state->clickElement;
        seen[1] = state->trackElement;
        return 0;
    });
    // Sliding off the box keeps it as the clicked element while the tracked element follows the
    // pointer.
    PressMove(FRAME_NC_CLOSE, 290, 190, FRAME_NC_CAPTION, 200, 190);
    EXPECT_EQ(seen[0], FRAME_NC_CLOSE);
    EXPECT_EQ(seen[1], FRAME_NC_CAPTION);
    ReleaseAt(FRAME_NC_CAPTION, 200, 190);
    EXPECT_TRUE(FrameIsValid(frameId));
    EXPECT_EQ(seen[0], 0u);

    // The frame may refuse to close; then it stays and the elements are reset.
    On(frameId, FRAME_MSG_CLOSE_QUERY, [](const FrameMsgHdr*, uintptr_t, void* result) {
        *(uint32_t*)result = 1;
        return 0;
    });
    PressMove(FRAME_NC_CLOSE, 290, 190, FRAME_NC_CLOSE, 291, 190);
    ReleaseAt(FRAME_NC_CLOSE, 291, 190);
    EXPECT_TRUE(FrameIsValid(frameId));
    // Removing the handler withdraws the refusal, so the same click now destroys the frame.
    On(frameId, FRAME_MSG_CLOSE_QUERY, nullptr);
    LogClear();
    PressMove(FRAME_NC_CLOSE, 290, 190, FRAME_NC_CLOSE, 291, 190);
    ReleaseAt(FRAME_NC_CLOSE, 291, 190);
    EXPECT_FALSE(FrameIsValid(frameId));
}

TEST_F(FrameNonclient, TheToggleBoxFlipsWhereverItIsReleased) {
    const uint32_t frameId = Window();
    // Neither 0 nor 1, so a toggle message that never arrives cannot pass for a result.
    uint32_t toggled = 9;
    On(frameId, FRAME_MSG_NC_TOGGLE, [&toggled](const FrameMsgHdr*, uintptr_t msg, void*) {
        toggled = ((const FrameMsgNcToggle*)msg)->state;
        return 0;
    });
    PressMove(FRAME_NC_TOGGLE, 280, 190, FRAME_NC_NONE, 500, 500);
    ReleaseAt(FRAME_NC_NONE, 500, 500);
    EXPECT_EQ(toggled, 1u);
    FramePosition position;
    FrameGetPosition(frameId, &position);
    // The new state is also kept in the frame's position flags, besides being sent in the message.
    EXPECT_TRUE(position.pinFlags & FRAME_PIN_MARK);
    PressMove(FRAME_NC_TOGGLE, 280, 190, FRAME_NC_TOGGLE, 280, 190);
    ReleaseAt(FRAME_NC_TOGGLE, 280, 190);
    EXPECT_EQ(toggled, 0u);
}

TEST_F(FrameNonclient, AFrameDisabledMidDragEndsItsDrag) {
    const uint32_t frameId = Window();
    PressMove(FRAME_NC_CAPTION, 150, 190, FRAME_NC_CAPTION, 170, 190);
    ASSERT_TRUE(FrameFromId(frameId)->state & FRAME_STATE_MOVING);
    LogClear();
    // No pass follows: disabling the frame has to end the drag and send both messages before the
    // call returns.
    FrameEnable(frameId, 0);
    EXPECT_FALSE(FrameFromId(frameId)->state & FRAME_STATE_MOVING);
    EXPECT_EQ(Nc(), "2 NC_MOVE_END, 2 NC_STATE");
}

TEST_F(FrameNonclient, TitlesAreDecodedAndFollowTheLanguage) {
    // The text service of the toolkit's context; its string files arrive when the test says so.
    CTextTestPack pack(16, 1000);
    pack.AddStandard();
    InContext([&] { pack.Register(); });
    // Builds an encoded text around a string from the pack, so its decode has to wait until
    // CompleteDownloads.
    auto str = [](const wchar* text) { return TextFormat(FIXTURE_STR1, 7, text); };
    const uint32_t frameId = Create();
    EXPECT_EQ(Str(FrameGetTitle(frameId)), "");
    InContext([&] { FrameSetHotkeyText(frameId, str(u"F1")); });
    // A frame with only a hotkey text has no title: the empty text.
    EXPECT_EQ(Str(FrameGetTitle(frameId)), "");
    InContext([&] {
        FrameSetTitle(frameId, str(u"Old"));
        FrameSetTitle(frameId, str(u"Inventory")); // the first decode, still pending, must not land after it
    });
    EXPECT_EQ(Str(FrameGetTitle(frameId)), "");
    pack.CompleteDownloads();
    Pass();
    EXPECT_EQ(Str(FrameGetTitle(frameId)), "Inventory");
    EXPECT_EQ(Str(FrameGetHotkeyText(frameId)), "F1");
    // One more pass gives the superseded "Old" decode a chance to arrive late and overwrite the
    // title.
    Pass();
    EXPECT_EQ(Str(FrameGetTitle(frameId)), "Inventory");

    // A language change decodes titles again (from the new language's file), not hotkey texts.
    InContext([&] {
        TextSetLanguage(LANGUAGE_GERMAN);
        FrameSetLanguage(0, 1);
    });
    // The title reads the same before and after the change, so this empty moment is what shows
    // that it is being decoded again.
    EXPECT_EQ(Str(FrameGetTitle(frameId)), "");
    EXPECT_EQ(Str(FrameGetHotkeyText(frameId)), "F1");
    pack.CompleteDownloads();
    Pass();
    EXPECT_EQ(Str(FrameGetTitle(frameId)), "Inventory");
}

TEST_F(FrameNonclient, AFrameDestroyedWithADecodePendingDropsIt) {
    CTextTestPack pack(16, 1000);
    pack.AddStandard();
    InContext([&] { pack.Register(); });
    auto str = [](const wchar* text) { return TextFormat(FIXTURE_STR1, 7, text); };
    const uint32_t first = Create();
    InContext([&] {
        FrameSetTitle(first, str(u"Gone"));
        FrameSetHotkeyText(first, str(u"F2"));
        FrameDestroy(first);
    });
    // A new frame, possibly at the same address, must not receive the old decode.
    const uint32_t second = Create();
    // The second frame gets no title, so a stray "Gone" would show up there, and a stray "F2"
    // would replace "F3".
    InContext([&] { FrameSetHotkeyText(second, str(u"F3")); });
    pack.CompleteDownloads();
    Pass();
    Pass();
    EXPECT_EQ(Str(FrameGetTitle(second)), "");
    EXPECT_EQ(Str(FrameGetHotkeyText(second)), "F3");
}
