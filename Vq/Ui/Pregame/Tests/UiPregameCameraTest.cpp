// The pregame camera on the harness's fake clock over a stand-in environment: the slow turn of the log-in
// view, what each mode lets the mouse do, the limits of yaw, pitch and distance, the wheel, the framing of
// short and tall characters, the snap where a log-in flight exists, and the shell state that ignores presses.
#include "Vq/Ui/Pregame/UiPregameCamera.h"
#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/Pregame/UiPregame.h"

#include "Engine/Frame/Tests/FrameInputTest.h"

#include <cmath>
#include <vector>

namespace {

// A set with or without a log-in flight and a fixed projection, standing the characters at (10, 20, 0).
class CameraTestSet final : public PreEnvironment {
public:
    // Sets are made with new and given back through Release, which the fixture does for those it
    // made.
    CameraTestSet(bool flight, bool fixed) : m_flight(flight), m_fixed(fixed) {}
    HGrLightZone GetLightZone() override { return nullptr; }
    void GetPlacement(MathVec3* position, MathVec3* facing) override {
        // Either pointer may be null when the caller wants just the other value.
        if (position) *position = {10, 20, 0};
        if (facing) *facing = {0, 1, 0};
    }
    uint32_t HasFixedProjection() override { return m_fixed ? 1 : 0; }
    // Counts the frames that reached the set, so a test can tell that the camera's render drew it.
    unsigned renders = 0;

private:
    void OnLoad() override {}
    void OnUnload() override {}
    void OnActivate() override {}
    void OnRender(float, const MathVec3&, const MathVec3&) override { ++renders; }
    uint32_t OnLoginCamera(float, MathVec3* eye, MathVec3* lookAt, float* fov) override {
        // Answering 0 without touching the outputs means that there is no flight. The eye at y 500
        // below lies far from the orbit around (10, 20), so a test can tell which of the two was
        // used.
        if (!m_flight) return 0;
        *eye = {0, 500, -100};
        *lookAt = {0, 499, -100};
        *fov = 0.9f;
        return 1;
    }
    bool m_flight, m_fixed;
};

struct CameraTestWorld {
    // A shell state in which presses count; the test of state six replaces it.
    uint32_t uiState = 2;
    // The buttons the camera asked to capture, in order.
    std::vector<uint32_t> captures;
    float heights[3] = {0, 0, 0}; // the shown model's references and height
};
// The call tables hold lambdas without captures, so they find the current test's world through
// this pointer.
CameraTestWorld* s_cameraWorld;

const UiPregameCameraCalls s_cameraTestCalls = {
    [] { return s_cameraWorld->uiState; },
    [] {},
    [](uint32_t button) {
        // The request is noted and no capture takes place, so a test states the held buttons
        // itself.
        s_cameraWorld->captures.push_back(button);
        return int32_t{0};
    },
    [](const float*, const float*) {},
};

const PreModelCalls s_cameraModelCalls = {
    [](UiChModel*, TArray<HGrModel>*) {},
    [](UiChModel*) { return 1.0f; },
    [](UiChModel*, uint32_t, TArray<MathVec3>*, TArray<MathVec3>*) {},
    [](UiChModel*, float references[2], float* height) {
        // Both the references and the height come from the world. The separate height call below
        // answers heights[2] too, so the two sources cannot disagree.
        references[0] = s_cameraWorld->heights[0];
        references[1] = s_cameraWorld->heights[1];
        *height = s_cameraWorld->heights[2];
    },
    [](UiChModel*) { return s_cameraWorld->heights[2]; },
    [] {},
    [] {},
    [](unsigned, const HGrModel*) {},
};

// Fields not given here are zero, the wheel amount among them. The held mask says which buttons
// are down and is separate from the button the message is about.
FrameMsgMouse CameraTestMouse(uint32_t button, float x, float y, uint32_t held) {
    FrameMsgMouse mouse = {};
    mouse.button = button;
    mouse.x = x;
    mouse.y = y;
    mouse.buttonState = held;
    return mouse;
}

// The bit of a button is 1 shifted by its number, so button 1 gives 0x2 and button 2 gives 0x4.
constexpr uint32_t HELD_1 = 0x2, HELD_2 = 0x4; // the middle and the right button

class UiPregameCameraTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        s_cameraWorld = &m_world;
        UiPregameCameraSetCallsForTest(&s_cameraTestCalls);
        PreSetModelCallsForTest(&s_cameraModelCalls);
        m_frame = Box(0, 0, 0, 1024, 768, FRAME_STYLE_3D);
        Pass(16); // laid out: the projection needs its clip rectangle
    }
    void TearDown() override {
        // The tests hand out sets freely and keep no list of their own, so the releases happen
        // here, before the calls and the world are taken away.
        for (CameraTestSet* set : m_sets) set->Release();
        PreSetModelCallsForTest(nullptr);
        UiPregameCameraSetCallsForTest(nullptr);
        s_cameraWorld = nullptr;
        FrameInputTest::TearDown();
    }
    CameraTestSet* Set(bool flight = false, bool fixed = false) {
        m_sets.push_back(new CameraTestSet(flight, fixed));
        return m_sets.back();
    }
    UiPregameCameraView View(PreEnvironment* set, bool shown = false) {
        // The handle of a shown model points at the world and serves just to be non-null; the
        // model calls ignore it.
        return {m_frame, set, shown ? reinterpret_cast<UiChModel*>(&m_world) : nullptr, shown};
    }
    void Mode(PreEnvironment* set, uint32_t mode) {
        // No model is shown during the change, so a test that wants a character framed has to ask
        // for it afterwards.
        InContext([&] { UiPregameCameraSetMode(&m_camera, View(set), mode); });
    }
    void Drag(uint32_t held, float x, float y) {
        // For a drag, x and y are the distance moved since the last message and not a place on the
        // screen.
        const FrameMsgMouse mouse = CameraTestMouse(0, x, y, held);
        UiPregameCameraMouseMove(&m_camera, &mouse);
    }
    void Wheel(float amount) {
        FrameMsgMouse mouse = CameraTestMouse(0, 0, 0, 0);
        // A negative amount moves the camera away; -120 is one notch.
        mouse.amount = amount;
        UiPregameCameraMouseWheel(&m_camera, &mouse);
    }

    CameraTestWorld m_world;
    // A new camera starts in the log-in view, which the tests that set no mode rely on.
    UiPregameCamera m_camera;
    std::vector<CameraTestSet*> m_sets;
    uint32_t m_frame = 0;
};

} // namespace

TEST_F(UiPregameCameraTest, TheLoginViewTurnsSlowlyByItselfAndIgnoresTheMouse) {
    PreEnvironment* set = Set();
    for (int i = 0; i < 10; ++i) UiPregameCameraStep(&m_camera, View(set), 1.0f);
    // Ten steps of 1 s at 0.01 radians a second. The target has to move with the value, or the
    // easing would pull the view back.
    EXPECT_NEAR(m_camera.yaw.value, 0.1f, 1e-5f);
    EXPECT_EQ(m_camera.yaw.target, m_camera.yaw.value);
    const UiPregameCamera before = m_camera;
    Drag(HELD_2, 100, 50);
    Drag(HELD_1, 0, 1);
    Wheel(-120);
    EXPECT_EQ(m_camera.yaw.value, before.yaw.value);
    EXPECT_EQ(m_camera.pitch.value, before.pitch.value);
    EXPECT_EQ(m_camera.distance.value, before.distance.value);
    // Just below pi the turn wraps to just above -pi.
    m_camera.yaw.value = 3.14f;
    UiPregameCameraStep(&m_camera, View(set), 1.0f);
    // 3.14 and a step of 0.01 make 3.15, which is past pi, so a full turn is taken off and about
    // -3.1332 is left.
    EXPECT_NEAR(m_camera.yaw.value, 3.15f - 6.28318531f, 1e-5f);
}

TEST_F(UiPregameCameraTest, EachModeLetsTheMouseDoOnlyWhatItAllows) {
    struct Case {
        uint32_t mode;
        bool yaw, pitch, zoom;
    };
    const Case cases[] = {
        {PREGAME_CAMERA_CREATE_WIDE, true, false, false},
        {PREGAME_CAMERA_CREATE_CLOSE, true, true, true},
        {PREGAME_CAMERA_SELECT, true, true, true},
    };
    PreEnvironment* set = Set();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case starts from a new camera in the log-in view, so that no angle or distance at
        // its limit is left over from the case before.
        m_camera = UiPregameCamera();
        Mode(set, c.mode);
        const UiPregameCamera before = m_camera;
        Drag(HELD_2, 10, 0);
        EXPECT_EQ(m_camera.yaw.value != before.yaw.value, c.yaw);
        // Sideways and upward movement are sent apart, so that each check sees one axis.
        Drag(HELD_2, 0, -10);
        EXPECT_EQ(m_camera.pitch.value != before.pitch.value, c.pitch);
        // This small upward drag and the wheel notch both increase the distance, so they cannot
        // cancel out before the single check below.
        Drag(HELD_1, 0, -0.01f);
        Wheel(-120);
        EXPECT_EQ(m_camera.distance.value != before.distance.value, c.zoom);
    }
}

TEST_F(UiPregameCameraTest, YawWrapsAndPitchAndDistanceStopAtTheirLimits) {
    Mode(Set(), PREGAME_CAMERA_SELECT);
    m_camera.yaw.value = 3.1f;
    // A drag of 100 turns by 0.1396 radians, which is 8 degrees. From 3.1 that gives 3.2396, past
    // pi, and a full turn less is about -3.0436. The drag the other way mirrors this.
    Drag(HELD_2, 100, 0); // +0.1396
    EXPECT_NEAR(m_camera.yaw.value, 3.1f + 0.13962634f - 6.28318531f, 1e-5f);
    m_camera.yaw.value = -3.1f;
    Drag(HELD_2, -100, 0);
    EXPECT_NEAR(m_camera.yaw.value, -3.1f - 0.13962634f + 6.28318531f, 1e-5f);

    // Upward movement is negative and raises the pitch. Both drags go far past the limits, so the
    // value must stop exactly on them.
    Drag(HELD_2, 0, -10000);
    EXPECT_FLOAT_EQ(m_camera.pitch.value, PREGAME_CAM_PITCH_MAX);
    Drag(HELD_2, 0, 10000);
    EXPECT_FLOAT_EQ(m_camera.pitch.value, PREGAME_CAM_PITCH_MIN);
    // The target is moved along with the value; otherwise the next step would ease away from the
    // limit.
    EXPECT_EQ(m_camera.pitch.target, m_camera.pitch.value);

    m_camera.distance.value = 100;
    Wheel(-120);
    // One notch is 13.75, a twelfth of the 165 that lie between the limits of 85 and 250.
    EXPECT_FLOAT_EQ(m_camera.distance.value, 113.75f);
    EXPECT_FLOAT_EQ(m_camera.distance.target, 113.75f);
    // Twenty notches would add 275 and reach 388.75, so the distance stops at 250.
    Wheel(-120 * 20);
    EXPECT_FLOAT_EQ(m_camera.distance.value, 250.0f);
    // A downward drag brings the camera nearer. One whole unit is enough to cross the range from
    // 250 to 85.
    Drag(HELD_1, 0, 1);
    EXPECT_FLOAT_EQ(m_camera.distance.value, 85.0f);
}

TEST_F(UiPregameCameraTest, ShortCharactersAreCentredAndTallOnesKeepTheirTopInView) {
    struct Case {
        uint32_t mode;
        float visible, height, second, y;
    };
    // While the character fits, the camera looks at half its height: 50 gives 25. Above that the
    // top stays in view: 200 less half of the visible 120 gives 140. At exactly 120 both rules
    // give 60, so the view does not jump. The wide view goes by the second reference instead, with
    // its limit at 0.8 of the visible height: 70 gives 35, and 90 gives 90 - 40 = 50.
    const Case cases[] = {
        {PREGAME_CAMERA_SELECT, 120, 50, 0, 25},
        {PREGAME_CAMERA_SELECT, 120, 200, 0, 140},
        {PREGAME_CAMERA_CREATE_CLOSE, 120, 120, 0, 60},
        {PREGAME_CAMERA_CREATE_WIDE, 100, 0, 70, 35},  // 0.8 V above the second reference
        {PREGAME_CAMERA_CREATE_WIDE, 100, 0, 90, 50},  // 90 - 0.4 x 100
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(UiPregameCameraLookAtHeight(c.mode, c.visible, c.height, c.second), c.y)
            << c.mode << " " << c.height;

    // A framed character with both references 0 counts as 70 high; the log-in view looks past the spot.
    PreEnvironment* set = Set();
    Mode(set, PREGAME_CAMERA_SELECT);
    // The measured height of 180 must not be used, because the references are both 0.
    m_world.heights[2] = 180;
    InContext([&] { UiPregameCameraFrame(&m_camera, View(set, true), true); });
    EXPECT_EQ(m_camera.shownHeight, 70.0f);
    EXPECT_EQ(m_camera.references[1], 70.0f);
    EXPECT_EQ(m_camera.lookAtOffset.targetX, 0.0f);
    EXPECT_GT(m_camera.lookAtOffset.targetY, 0.0f);
    EXPECT_LE(m_camera.lookAtOffset.targetY, 70.0f);
    // Set directly and not through Mode, so that the framing alone decides the offset. The fixed
    // values below hold even though a character is shown.
    m_camera.mode = PREGAME_CAMERA_LOGIN;
    InContext([&] { UiPregameCameraFrame(&m_camera, View(set, true), true); });
    EXPECT_EQ(m_camera.lookAtOffset.targetX, -50.0f);
    EXPECT_EQ(m_camera.lookAtOffset.targetY, 75.0f);
}

TEST_F(UiPregameCameraTest, ATallerCharacterIsFramedAgainOnceItsHeightChanges) {
    PreEnvironment* set = Set();
    Mode(set, PREGAME_CAMERA_SELECT);
    m_world.heights[0] = 60;
    m_world.heights[1] = 80;
    m_world.heights[2] = 70.5f; // within the tolerance of the stored 70
    // A step of 0 s lets no time pass for turning or easing, so just the check of the height is at
    // work. A difference of 0.5 does not cause a new framing.
    UiPregameCameraStep(&m_camera, View(set, true), 0);
    EXPECT_EQ(m_camera.shownHeight, 70.0f);
    m_world.heights[2] = 0; // not built yet: nothing to frame by
    UiPregameCameraStep(&m_camera, View(set, true), 0);
    EXPECT_EQ(m_camera.shownHeight, 70.0f);
    m_world.heights[2] = 400;
    InContext([&] { UiPregameCameraStep(&m_camera, View(set, true), 0); });
    EXPECT_EQ(m_camera.shownHeight, 400.0f);
    // Half of 400 would be 200. A target above that shows that the rule for tall characters was
    // used.
    EXPECT_GT(m_camera.lookAtOffset.targetY, 200.0f); // the top stays in view
}

TEST_F(UiPregameCameraTest, LeavingTheLoginViewSnapsOnlyWhereALoginFlightExists) {
    for (const bool flight : {false, true}) {
        SCOPED_TRACE(flight);
        m_camera = UiPregameCamera();
        // A velocity that is not zero, so that the last check can tell whether the snap cleared
        // it.
        m_camera.pitch.velocity = 0.5f;
        Mode(Set(flight), PREGAME_CAMERA_SELECT);
        EXPECT_EQ(m_camera.mode, PREGAME_CAMERA_SELECT);
        EXPECT_FLOAT_EQ(m_camera.pitch.target, PREGAME_CAM_PITCH);
        // With a flight the value jumps to its target at once. Without one it is still on its way
        // there, so the two must differ.
        EXPECT_EQ(m_camera.pitch.value == m_camera.pitch.target, flight);
        EXPECT_EQ(m_camera.lookAtOffset.valueX == m_camera.lookAtOffset.targetX, flight);
        EXPECT_EQ(m_camera.pitch.velocity, 0.5f); // a snap leaves the velocities
    }
}

TEST_F(UiPregameCameraTest, PressesAreIgnoredInShellStateSixAndButtonTwoNeverCapturesUnderAFixedProjection) {
    PreEnvironment* free = Set();
    PreEnvironment* fixed = Set(true, true);
    struct Case {
        uint32_t state;
        PreEnvironment* set;
        // The button being pressed, and the mask of those already down before it.
        uint32_t button, held;
        std::vector<uint32_t> captures;
    };
    // A press captures when the other button is not held, the shell state allows it and, for
    // button 2, the projection is not fixed. Button 1 still captures under a fixed projection.
    const Case cases[] = {
        {2, free, 1, 0, {1}},
        {2, free, 2, 0, {2}},
        {2, free, 2, HELD_1, {}}, // button 1 already dragging
        {2, free, 1, HELD_2, {}},
        {2, fixed, 2, 0, {}},
        {2, fixed, 1, 0, {1}},
        {PREGAME_CAM_UI_STATE_NO_INPUT, free, 1, 0, {}},
        {PREGAME_CAM_UI_STATE_NO_INPUT, free, 2, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.button));
        m_world.uiState = c.state;
        // The world lives through all cases, so the captures of the case before are dropped.
        m_world.captures.clear();
        const FrameMsgMouse press = CameraTestMouse(c.button, 0, 0, c.held);
        // The camera is still in its log-in view here, so capturing does not wait for a mode in
        // which the mouse has an effect.
        UiPregameCameraMouseDown(&m_camera, View(c.set), &press);
        EXPECT_EQ(m_world.captures, c.captures);
    }
    // The wheel too; a drag that already started goes on.
    Mode(free, PREGAME_CAMERA_SELECT);
    m_world.uiState = PREGAME_CAM_UI_STATE_NO_INPUT;
    const float distance = m_camera.distance.value;
    Wheel(-120);
    // The select view allows the wheel, so it is the shell state that stops it.
    EXPECT_EQ(m_camera.distance.value, distance);
    const float yaw = m_camera.yaw.value;
    Drag(HELD_2, 10, 0);
    // The state is looked at when a button goes down and not on each movement, so a drag begun
    // earlier is not cut off.
    EXPECT_NE(m_camera.yaw.value, yaw);
}

TEST_F(UiPregameCameraTest, TheRenderUsesTheLoginFlightInTheLoginViewAndTheOrbitElsewhere) {
    // With a flight, leaving the log-in view snaps the offset to its target. The second render
    // therefore looks straight at the spot, with no easing left from the log-in view's sideways
    // offset.
    CameraTestSet* set = Set(true, true);
    const FrameMsgRender3D record = {0.016f, {0, 0, 1, 1}};
    InContext([&] { UiPregameCameraRender(&m_camera, View(set), &record); });
    EXPECT_EQ(m_camera.eye.y, 500.0f);
    EXPECT_EQ(set->renders, 1u);
    Mode(set, PREGAME_CAMERA_SELECT);
    InContext([&] { UiPregameCameraRender(&m_camera, View(set), &record); });
    MathVec3 eye, at;
    // Computing the orbit again after the render has to give the same eye, which shows that the
    // render used this function's result and left the camera's values in step with it.
    UiPregameCameraOrbit(m_camera, set, false, &eye, &at);
    EXPECT_EQ(m_camera.eye.x, eye.x);
    EXPECT_EQ(m_camera.eye.y, eye.y);
    EXPECT_NEAR(at.x, 10.0f, 1e-3f); // over the placement point
    EXPECT_NEAR(at.y, 20.0f, 1e-3f);
}

TEST_F(UiPregameCameraTest, TheCreationModelsScreenSpanOrdersItsTwoHeightsAndIsEmptyWithoutOne) {
    PreEnvironment* set = Set();
    Mode(set, PREGAME_CAMERA_CREATE_CLOSE);
    // Starts at 9 so that the zeros must have been written by the call.
    float span[2] = {9, 9};
    InContext([&] { UiPregameCameraScreenSpan(&m_camera, View(set), span); });
    EXPECT_EQ(span[0], 0.0f); // no creation model
    EXPECT_EQ(span[1], 0.0f);
    InContext([&] { UiPregameCameraScreenSpan(&m_camera, View(set, true), span); });
    EXPECT_EQ(span[0], 0.0f); // both reference heights 0
    EXPECT_EQ(span[1], 0.0f);
    // The larger height comes first here, so the call cannot simply keep the order of the
    // references.
    m_world.heights[0] = 90; // the larger reference stands higher on the screen
    m_world.heights[1] = 40;
    InContext([&] { UiPregameCameraScreenSpan(&m_camera, View(set, true), span); });
    EXPECT_LT(span[0], span[1]);
    EXPECT_GT(span[1] - span[0], 0.05f);
    // The comparisons above already fail for values that are not numbers; this also rules out
    // infinite ones.
    EXPECT_TRUE(std::isfinite(span[0]) && std::isfinite(span[1]));
}
