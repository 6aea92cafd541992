// FrameGamepadCursorTest.cpp: the gamepad cursor: cursor mode on and off, the stick's motion, a quick flick
// against a slow push, the score and tie-break of direction navigation, the pad's directions swallowing
// their release, the A button's clicks, snapping to the point a frame asks for, the cursor's images on top of
// everything, the cursor frame's end, and the player's gamepad switch ending cursor mode.
#include "Engine/Frame/Tests/FrameGamepadTest.h"

namespace {

constexpr uint32_t CLICK_BUTTON = 1, PAD_RIGHT_BUTTON = 16;

} // namespace

class FrameGamepadCursor : public FrameGamepadFixture {
public:
    // A cursor of 32 x 32 with its hot spot in the middle, a full-screen cursor user and cursor mode on.
    void Start() {
        FrameSetGamepadCursor(u"cursor.tga", {32, 32}, {16, 16}, 8);
        m_container = Box(0, 0, 0, 1024, 768);
        FrameGamepadEnable(m_container);
        Pass();
        Button(true, 5);
        Button(false, 5);
        Pass();
        ASSERT_TRUE(FrameGamepadCursorMode());
        LogClear();
    }
    uint32_t Target(float x, float y, float w, float h) {
        const uint32_t frameId = Box(m_container, x, y, w, h);
        FrameSetGamepadFlags(frameId, FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP, 0);
        return frameId;
    }
    // Puts the hot spot at point and lets the mouse layer find the frame under it.
    void PlaceAt(MathVec2 point) {
        FrameSetGamepadCursorPosition(point);
        Pass();
        Pass();
    }
    MathVec2 Hot() { return FrameGamepadTestHotSpot(); }

    uint32_t m_container = 0;
};

TEST_F(FrameGamepadCursor, TheModeFollowsTheUsersAndTheDevice) {
    const uint32_t watcher = Create();
    FrameSubscribeMsg(watcher, FRAME_MSG_GAMEPAD_MODE);
    Watch(watcher, FRAME_MSG_GAMEPAD_MODE);
    Start();
    EXPECT_EQ(Seen(), "2:GAMEPAD_MODE 1");
    EXPECT_EQ(FrameMouseGetInputMode(), (unsigned)FRAME_INPUT_GAMEPAD_CURSOR);
    // The last user going turns it off; the option keeps it on without one.
    FrameToggleGamepadOption();
    FrameGamepadUpdate(m_container);
    EXPECT_TRUE(FrameGamepadCursorMode());
    FrameToggleGamepadOption();
    EXPECT_FALSE(FrameGamepadCursorMode());
    EXPECT_EQ(Seen(), "2:GAMEPAD_MODE 0");
    EXPECT_EQ(FrameMouseGetInputMode(), (unsigned)FRAME_INPUT_MOUSE);
    // A user again, and the keyboard's take-over after the gamepad rested turns it off.
    FrameGamepadEnable(m_container);
    EXPECT_TRUE(FrameGamepadCursorMode());
    Pass(2100);
    Key(EVENT_KEY_DOWN, 42);
    Pass();
    EXPECT_FALSE(FrameGamepadCursorMode());
    EXPECT_EQ(Seen(), "2:GAMEPAD_MODE 1, 2:GAMEPAD_MODE 0");
}

TEST_F(FrameGamepadCursor, SwitchingTheGamepadOffEndsCursorModeAndTheStickMovesNothing) {
    Start();
    const MathVec2 before = Hot();
    FrameGamepadSetActive(0);
    EXPECT_FALSE(FrameGamepadCursorMode());
    EXPECT_EQ(FrameMouseGetInputMode(), (unsigned)FRAME_INPUT_MOUSE);
    Stick(0, 1, 0);
    Pass(100);
    Button(true, 5);
    Button(false, 5);
    Pass();
    EXPECT_FALSE(FrameGamepadCursorMode()) << "the gamepad's buttons ask for nothing while it is off";
    EXPECT_EQ(Hot().x, before.x);
    EXPECT_EQ(Hot().y, before.y);
}

struct PushCase {
    unsigned passes; // 16 ms passes with the stick pushed right
    bool jumps;      // a flick: the cursor lands on the next frame to the right
};

TEST_F(FrameGamepadCursor, AQuickFlickJumpsAndASlowPushOnlyMoves) {
    Start();
    const uint32_t a = Target(100, 300, 100, 100);
    const uint32_t b = Target(400, 300, 100, 100);
    Target(700, 300, 100, 100);
    // Half speed: 8 units a pass, so that the slow push comes to rest between the frames.
    FrameSetGamepadTuning2(0.5f, 0);
    Pass();
    static const PushCase CASES[] = {{2, true}, {3, true}, {25, false}};
    for (const PushCase& c : CASES) {
        SCOPED_TRACE(c.passes);
        PlaceAt({110, 350});
        ASSERT_EQ(FrameGetMouseFocus(), a) << Hot().x << "," << Hot().y;
        for (unsigned i = 0; i < c.passes; ++i) {
            Stick(0, 1, 0);
            Pass(16);
        }
        Stick(0, 0, 0);
        for (unsigned i = 0; i < 5; ++i) Pass(16);
        if (c.jumps) {
            EXPECT_FLOAT_EQ(Hot().x, 450);
            EXPECT_FLOAT_EQ(Hot().y, 350);
            EXPECT_EQ(FrameGetMouseFocus(), b);
        } else {
            // The stick moved the cursor 8 units a pass at full deflection.
            EXPECT_NEAR(Hot().x, 110 + 8.0f * c.passes, 0.5f);
            EXPECT_FLOAT_EQ(Hot().y, 350);
        }
    }
}

struct NavCase {
    const char* name;
    MathRect first, second; // x, y, width, height of two candidates to the right
    unsigned winner;        // 0 first, 1 second
};

TEST_F(FrameGamepadCursor, NavigationScoresDistanceAgainstOverlap) {
    Start();
    const uint32_t a = Target(100, 300, 100, 100); // the reference: x 100..200, y 300..400
    Pass();
    static const NavCase CASES[] = {
        {"same distance, more overlap wins", {250, 300, 50, 40}, {250, 340, 50, 60}, 1},
        {"one farther, 20 more overlap wins", {250, 300, 50, 40}, {251, 340, 50, 60}, 1},
        {"three farther loses", {250, 300, 50, 40}, {253, 340, 50, 60}, 0},
        {"behind the reference is no candidate", {250, 300, 50, 40}, {20, 300, 50, 100}, 0},
        {"no overlap across the direction", {250, 300, 50, 40}, {220, 500, 50, 40}, 0},
        {"a nearer one wins at equal overlap", {260, 300, 50, 40}, {230, 300, 50, 40}, 1},
    };
    for (const NavCase& c : CASES) {
        SCOPED_TRACE(c.name);
        const uint32_t ids[2] = {Target(c.first.x0, c.first.y0, c.first.x1, c.first.y1),
                                 Target(c.second.x0, c.second.y0, c.second.x1, c.second.y1)};
        Pass();
        PlaceAt({150, 350});
        ASSERT_EQ(FrameGetMouseFocus(), a);
        Button(true, PAD_RIGHT_BUTTON);
        Button(false, PAD_RIGHT_BUTTON);
        Pass();
        const MathRect& w = c.winner ? c.second : c.first;
        EXPECT_FLOAT_EQ(Hot().x, w.x0 + w.x1 / 2);
        EXPECT_FLOAT_EQ(Hot().y, w.y0 + w.y1 / 2);
        FrameDestroy(ids[0]);
        FrameDestroy(ids[1]);
        Pass();
    }
}

TEST_F(FrameGamepadCursor, ThePadWithNothingThatWayKeepsTheCursorAndSwallowsItsRelease) {
    Start();
    Target(100, 300, 100, 100);
    const uint32_t listener = Create();
    FrameSetGamepadFlags(listener, FRAME_GAMEPAD_DOWN_UP, 0);
    FrameGamepadLink(listener);
    Watch(listener, FRAME_MSG_GAMEPAD_DOWN);
    Watch(listener, FRAME_MSG_GAMEPAD_UP);
    Pass();
    PlaceAt({150, 350});
    Button(true, PAD_RIGHT_BUTTON);
    Pass();
    Button(false, PAD_RIGHT_BUTTON);
    Pass();
    EXPECT_FLOAT_EQ(Hot().x, 150);
    EXPECT_FLOAT_EQ(Hot().y, 350);
    EXPECT_EQ(Seen(), "");
}

TEST_F(FrameGamepadCursor, TheAButtonClicksAndDoubleClicksWithin399Ms) {
    Start();
    const uint32_t a = Target(100, 300, 100, 100);
    Pass();
    PlaceAt({150, 350});
    LogClear();
    for (int i = 0; i < 3; ++i) {
        Button(true, CLICK_BUTTON);
        Button(false, CLICK_BUTTON);
        Pass(100);
    }
    // Flags 2 (from the gamepad), plus 1 for the double click of the second press only.
    const std::string id = std::to_string(a);
    EXPECT_EQ(Events(), id + " MOUSE_DOWN 0 2 50 50 1 1, " + id + " MOUSE_UP 0 2 50 50 1 0, " + id +
                            " MOUSE_DOWN 0 3 50 50 1 1, " + id + " MOUSE_UP 0 2 50 50 1 0, " + id +
                            " MOUSE_DOWN 0 2 50 50 1 1, " + id + " MOUSE_UP 0 2 50 50 1 0");
}

TEST_F(FrameGamepadCursor, AnAHeldWhenTheModeEndsDoesNotEatTheNextClick) {
    Start();
    const uint32_t a = Target(100, 300, 100, 100);
    Pass();
    PlaceAt({150, 350});
    // A is pressed, and its press ends the last user (a dialog closing on the press): the mode goes off
    // with A down, the mouse layer lets go of its button, and A comes up outside cursor mode.
    Button(true, CLICK_BUTTON);
    Pass();
    FrameGamepadUpdate(m_container);
    ASSERT_FALSE(FrameGamepadCursorMode());
    Button(false, CLICK_BUTTON);
    Pass();
    // Later a user brings the mode back: the first A is a click like any other.
    FrameGamepadEnable(m_container);
    ASSERT_TRUE(FrameGamepadCursorMode());
    Pass(500);
    PlaceAt({150, 350});
    LogClear();
    Button(true, CLICK_BUTTON);
    Button(false, CLICK_BUTTON);
    Pass();
    const std::string id = std::to_string(a);
    EXPECT_EQ(Events(), id + " MOUSE_DOWN 0 2 50 50 1 1, " + id + " MOUSE_UP 0 2 50 50 1 0");
}

TEST_F(FrameGamepadCursor, ASnapGoesWhereTheFrameAsks) {
    Start();
    const uint32_t a = Target(100, 300, 100, 100);
    const uint32_t b = Target(400, 300, 100, 100);
    const uint32_t child = Box(b, 10, 10, 20, 20);
    Pass();
    // b names its child; the child answers a point of its own.
    On(b, FRAME_MSG_GAMEPAD_TARGET, [child](const FrameMsgHdr*, uintptr_t, void* result) {
        ((FrameGamepadTarget*)result)->frameId = child;
        return 0;
    });
    On(child, FRAME_MSG_GAMEPAD_TARGET, [](const FrameMsgHdr*, uintptr_t, void* result) {
        ((FrameGamepadTarget*)result)->x = 5;
        ((FrameGamepadTarget*)result)->y = 6;
        return 0;
    });
    PlaceAt({150, 350});
    Button(true, PAD_RIGHT_BUTTON);
    Button(false, PAD_RIGHT_BUTTON);
    Pass();
    EXPECT_FLOAT_EQ(Hot().x, 415);
    EXPECT_FLOAT_EQ(Hot().y, 316);

    // A frame that names itself is not asked forever: its window's centre is used.
    On(b, FRAME_MSG_GAMEPAD_TARGET, [b](const FrameMsgHdr*, uintptr_t, void* result) {
        ((FrameGamepadTarget*)result)->frameId = b;
        return 0;
    });
    PlaceAt({150, 350});
    Button(true, PAD_RIGHT_BUTTON);
    Button(false, PAD_RIGHT_BUTTON);
    Pass();
    EXPECT_FLOAT_EQ(Hot().x, 450);
    EXPECT_FLOAT_EQ(Hot().y, 350);

    // An abort leaves the cursor where it is.
    On(b, FRAME_MSG_GAMEPAD_TARGET, [](const FrameMsgHdr*, uintptr_t, void* result) {
        ((FrameGamepadTarget*)result)->abort = 1;
        return 0;
    });
    PlaceAt({150, 350});
    Button(true, PAD_RIGHT_BUTTON);
    Button(false, PAD_RIGHT_BUTTON);
    Pass();
    EXPECT_FLOAT_EQ(Hot().x, 150);
    (void)a;
}

TEST_F(FrameGamepadCursor, TheCursorFrameGoingEndsCursorModeCleanly) {
    Start();
    // Someone empties the root: the cursor frame goes with everything else.
    FrameDestroyChildren(1);
    EXPECT_FALSE(FrameGamepadCursorMode());
    Pass();
    EXPECT_EQ(FrameMouseGetInputMode(), (unsigned)FRAME_INPUT_MOUSE);
    // A new cursor and user bring it back.
    FrameSetGamepadCursor(u"cursor.tga", {32, 32}, {16, 16}, 8);
    m_container = Box(0, 0, 0, 1024, 768);
    FrameGamepadEnable(m_container);
    EXPECT_TRUE(FrameGamepadCursorMode());
    FrameSetGamepadCursor(nullptr, {0, 0}, {0, 0}, 8);
    EXPECT_FALSE(FrameGamepadCursorMode());
}

TEST_F(FrameGamepadCursor, TheCursorAndItsOverlayDrawTheirTexturesOnTop) {
    Start();
    HGrTexture cursor = GrTextureCreateFromFile(u"cursor.tga", 48); // the cursor's own, shared by name
    HGrTexture overlay = GrTextureCreateFromFile(u"overlay.tga", 48);
    const auto image = [](HGrTexture texture) { return std::to_string(GrTextureGetDdiId(texture)); };
    // The models one pass draws, in their order.
    const auto pass = [this] {
        GrNullDeviceClearDraws(m_device);
        Pass();
        std::vector<HGrModel> models(GrNullDeviceGetDrawnModels(m_device, nullptr, 0));
        GrNullDeviceGetDrawnModels(m_device, models.data(), (unsigned)models.size());
        return models;
    };
    // The last models one pass draws: their images and their widths.
    const auto topmost = [&](unsigned count) {
        const std::vector<HGrModel> models = pass();
        const unsigned drawn = (unsigned)models.size();
        std::string text;
        for (unsigned i = drawn > count ? drawn - count : 0; i < drawn; ++i) {
            float v[10];
            GrNullModelGetVertices(models[i], 0, v, 2);
            text += (text.empty() ? "" : " ") + std::to_string(GrNullModelTextureId(models[i], 0)) + "x" +
                    std::to_string((int)(v[5] - v[0]));
        }
        return text;
    };
    EXPECT_EQ(topmost(1), image(cursor) + "x32");
    // The cursor layer's image shows in the overlay child, above the cursor, at the overlay's size.
    FrameGamepadCursorOverlay(overlay);
    EXPECT_EQ(topmost(2), image(cursor) + "x32 " + image(overlay) + "x8");
    // It blends the image over the cursor as the software cursor does, in the translucent order it asks for.
    const std::vector<HGrModel> models = pass();
    ASSERT_FALSE(models.empty());
    GrNullMaterialInfo material = {};
    GrNullModelGetMaterial(models.back(), 0, &material);
    EXPECT_EQ(material.sortOrder, 11);
    EXPECT_EQ(material.operations[0], FRAME_CURSOR_LAYER_OPERATION);
    FrameGamepadCursorOverlay(nullptr);
    EXPECT_EQ(topmost(1), image(cursor) + "x32");
    // Out of cursor mode the cursor is hidden and draws nothing.
    FrameGamepadUpdate(m_container);
    ASSERT_FALSE(FrameGamepadCursorMode());
    EXPECT_EQ(topmost(1).find(image(cursor) + "x32"), std::string::npos);
    HandleClose(cursor);
    HandleClose(overlay);
}
