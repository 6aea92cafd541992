// GmMobileFlowTest.cpp: the mobile HUD and a game master's keys end to end against the game peer over loopback
// on the fixture map, drawn by the GL ES 3 back end without a window and read back. With the peer's "MobileHUD"
// switch on, the view builds the touch controls: the action cluster and the swipe zone stand where the mobile
// layout's rules put them, and the read-back shows the own bars in the centre column's cells; a tap in the
// camera swipe zone walks (the peer hears 62) and a drag there turns the camera. With the game-master flag the peer grants, the free camera's key flies the eye and
// the write key's "/.write" reaches the peer as a chat line; once the peer withdraws the flag those keys fall
// through.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerGmScript.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmCamFree.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmMobileActionCluster.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewGameMaster.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmWalkLocal.h"
#include "Vq/Ui/Game/GmViewNotify.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr unsigned GM_MOBILE_FLOW_WIDTH = 640, GM_MOBILE_FLOW_HEIGHT = 360; // 16:9
// Why frames of 100 ms: the camera and the walk need a few of them, and a frame of the whole view costs much
// under the sanitizers.
constexpr uint32_t GM_MOBILE_FLOW_MS = 100;
constexpr uint32_t GM_MOBILE_FLOW_KEY_WRITE = 41, GM_MOBILE_FLOW_KEY_FREE_CAMERA = 70, GM_MOBILE_FLOW_KEY_W = 87;

// Where the walk's ground test finds the ground under the tap (the walk's own tests check the intersection).
MapPoint s_gmMobileFlowGround;

uint32_t GmMobileFlowBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// The box of the pixels that differ between a and b by more than a rounding step; false when none do.
bool GmMobileFlowChangedBox(const GlPicture& a, const GlPicture& b, MathRect* box) {
    bool any = false;
    for (unsigned y = 0; y < a.height; ++y)
        for (unsigned x = 0; x < a.width; ++x) {
            const uint8_t *p = a.At(x, y), *q = b.At(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) <= 24) continue;
            if (!any) *box = {(float)x, (float)y, (float)x, (float)y};
            box->x0 = std::min(box->x0, (float)x);
            box->y0 = std::min(box->y0, (float)y);
            box->x1 = std::max(box->x1, (float)x + 1);
            box->y1 = std::max(box->y1, (float)y + 1);
            any = true;
        }
    return any;
}

float GmMobileFlowYaw(const MathVec3& eye, const MathVec3& target) {
    return std::atan2(eye.y - target.y, eye.x - target.x);
}

class GmMobileFlowTest : public GmFlowViewTest {
protected:
    GmMobileFlowTest() {
        m_width = GM_MOBILE_FLOW_WIDTH;
        m_height = GM_MOBILE_FLOW_HEIGHT;
        m_frameMs = GM_MOBILE_FLOW_MS;
        m_world = true;
    }
    void TearDown() override {
        if (m_frames) {
            OnGameThread([] {
                // Why: the camera is the process's; the next test's view must not start in free flight.
                GmCamSetMode(GM_CAM_MODE_FREE, false);
                GmCamFreeTestReset();
            });
        }
        GmFlowViewTest::TearDown();
    }
    void FramesGone() override { GmWalkSetCallsForTest(nullptr); }

    // The game view made over the GL ES 3 device as the UI shell makes it, with the start-up content a log-in
    // brings (glyph files, the form file, the bars' art).
    void MakeView() {
        OnGameThread([] {
            // Why a reset first: whether the fixture already started the preference store differs between
            // fixtures; the view reads a store started afresh either way.
            PrefResetForTest();
            PrInitialize();
        });
        GmFlowViewTest::MakeView();
    }
    void Steps(unsigned count) {
        for (unsigned i = 0; i < count; ++i) Step();
    }
    // A touch event at a point of the view (frame units), as the input layer raises it.
    void Touch(unsigned id, uint32_t slot, MathVec2 point) {
        OnGameThread([&] {
            MathVec2 root = {};
            FrameGetRootSize(&root);
            const EventTouchData data = {slot, point.x / root.x, point.y / root.y, 0, 0};
            uint32_t handled = 0;
            const EventHdr hdr = {0, id, sizeof(data), &handled, nullptr};
            if (id == EVENT_TOUCH_DOWN) FrTouchOnDown(&hdr, &data);
            if (id == EVENT_TOUCH_MOVE) FrTouchOnMove(&hdr, &data);
            if (id == EVENT_TOUCH_UP) FrTouchOnUp(&hdr, &data);
        });
    }
    void Key(bool down, uint32_t key, uint32_t modifiers) {
        OnGameThread([&] {
            const FrameMsgKey msg = {key, 0, modifiers};
            if (down)
                GmViewKeyDown(m_view, &msg);
            else
                GmViewKeyUp(m_view, &msg);
        });
    }
    void View(MathVec3* eye, MathVec3* target) {
        float fov = 0;
        OnGameThread([&] { GmCamGetView(eye, target, &fov); });
    }
    MathVec2 RootSize() {
        MathVec2 root = {};
        OnGameThread([&] { FrameGetRootSize(&root); });
        return root;
    }
    // The peer's last chat line 100 {value, text}: its text.
    std::u16string LastChat() {
        const std::string record = PeerGameLast(m_game, 100);
        std::u16string text;
        for (size_t at = 8; at + 2 <= record.size(); at += 2) {
            char16_t unit;
            memcpy(&unit, record.data() + at, 2);
            if (!unit) break;
            text += unit;
        }
        return text;
    }
    // Waits for the peer's own steps to be played by the client: done() on the game thread.
    void PeerPlays(const std::vector<PeerGameStep>& script, const std::function<bool()>& done, const char* what) {
        ASSERT_TRUE(PeerGameScriptStart(m_game, script, GM_FLOW_START_MS + m_ms)) << what;
        ASSERT_TRUE(PumpUntil(
            [&] {
                PeerGameScriptRun(m_game, GM_FLOW_START_MS + m_ms);
                bool held = false;
                OnGameThread([&] { held = done(); });
                return held;
            },
            GM_FLOW_FRAME_MS))
            << what;
    }
};

TEST_F(GmMobileFlowTest, TouchControlsAndGameMasterKeysFollowThePeersSwitches) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    PeerGameSetMovementAgent(m_game, PEER_CHAR_AGENT);
    // The server names the player in a fighting area, turns the mobile HUD on and grants the game-master flag
    // before the view is made.
    ASSERT_NO_FATAL_FAILURE(PeerPlays({PeerSkillMapKindStep(1, 0), PeerMobileHudStep(true, 0),
                                       PeerGmPrivilegesStep(PEER_PRIVILEGE_GAME_MASTER, 0)},
                                      [] {
                                          return MissionCliGetPlayerId() == PEER_CHAR_PLAYER &&
                                                 ClientFeatureIsEnabled(CLIENT_FEATURE_MOBILE_HUD) &&
                                                 MissionCliIsGameMaster();
                                      },
                                      "the mobile HUD and the game-master flag"));
    ASSERT_NO_FATAL_FAILURE(MakeView());
    bool mobile = false;
    uint32_t cluster = 0, zone = 0, skillBar = 0;
    OnGameThread([&] {
        mobile = GmViewIsMobileHud();
        cluster = FrameGetChild(m_view, GM_HUD_MOBILE_ACTIONS);
        zone = FrameGetChild(m_view, GM_HUD_SWIPE_ZONE);
        skillBar = FrameGetChild(m_view, GM_HUD_SKILL_BAR);
    });
    ASSERT_TRUE(mobile);
    ASSERT_NE(cluster, 0u) << "the action cluster";
    ASSERT_NE(zone, 0u) << "the swipe zone";
    EXPECT_EQ(skillBar, 0u) << "no desktop skill bar on the mobile HUD";
    Steps(3);

    // The action cluster where the mobile layout puts it: as wide as its grid at the scale the height budget
    // (0.45 H - m) allows, its right edge at W - m and its near edge m from the top of the right rectangle.
    // A cluster the test makes there draws the same picture as the view's own.
    const MathVec2 root = RootSize();
    const float W = root.x, H = root.y, m = W * 15.0f / 1024.0f, c = 0.22f * W;
    uint32_t rows = 0, cols = 0;
    GmMobileActionClusterGetGrid(&rows, &cols);
    const float room = W - m - ((W + c) / 2 + m);
    const float s = std::min(0.45f * H - m, room * rows / cols) / rows;
    const float clusterW = cols * s, clusterH = rows * s;
    struct Placed {
        const char* what;
        uint32_t frame;
        MathVec2 position, size;
    };
    const Placed placed[] = {
        {"the action cluster", cluster, {W - m - clusterW, m}, {clusterW, clusterH}},
        {"the swipe zone", zone, {0.3f * W, 0.2f * H}, {0.7f * W, 0.8f * H}},
    };
    for (const Placed& p : placed) {
        MathVec2 position = {}, size = {};
        OnGameThread([&] { FrameGetGeometry(p.frame, &position, &size, nullptr, nullptr); });
        EXPECT_NEAR(position.x, p.position.x, 1.0f) << p.what;
        EXPECT_NEAR(position.y, p.position.y, 1.0f) << p.what;
        EXPECT_NEAR(size.x, p.size.x, 1.0f) << p.what;
        EXPECT_NEAR(size.y, p.size.y, 1.0f) << p.what;
    }

    // The read-back: the own health and energy bars (the controls of the mobile HUD that draw over the fixture's
    // art) are drawn inside the cells the centre column gives them, side by side under the progress bar.
    const float column = (W - c) / 2;
    struct Drawn {
        const char* what;
        uint32_t code;
        MathRect cell; // frame units
    };
    const Drawn bars[] = {
        {"the health bar", GM_HUD_STAT_HEALTH, {column + 5, 29, column + c / 2, 49}},
        {"the energy bar", GM_HUD_STAT_ENERGY, {column + c / 2, 29, column + c - 5, 49}},
    };
    const float px = GM_MOBILE_FLOW_WIDTH / W, py = GM_MOBILE_FLOW_HEIGHT / H;
    for (const Drawn& bar : bars) {
        uint32_t frame = 0;
        OnGameThread([&] { frame = FrameGetChild(m_view, bar.code); });
        ASSERT_NE(frame, 0u) << bar.what;
        const GlPicture with = Render();
        OnGameThread([&] { FrameShow(frame, 0); });
        const GlPicture without = Render();
        OnGameThread([&] { FrameShow(frame, 1); });
        MathRect box = {};
        ASSERT_TRUE(GmMobileFlowChangedBox(with, without, &box)) << bar.what << " draws";
        // Frame units run up from the bottom, picture rows down from the top; the bars' frames reach a few
        // pixels past their cells.
        const float slack = 6;
        EXPECT_GE(box.x0, bar.cell.x0 * px - slack) << bar.what;
        EXPECT_LE(box.x1, bar.cell.x1 * px + slack) << bar.what;
        EXPECT_GE(box.y0, GM_MOBILE_FLOW_HEIGHT - bar.cell.y1 * py - slack) << bar.what;
        EXPECT_LE(box.y1, GM_MOBILE_FLOW_HEIGHT - bar.cell.y0 * py + slack) << bar.what;
        EXPECT_GT(box.x1 - box.x0, 0.5f * (bar.cell.x1 - bar.cell.x0) * px) << bar.what;
    }

    // A tap on the ground in the swipe zone walks: the peer hears 62 to the point under it.
    MathVec3 eye, target;
    View(&eye, &target);
    s_gmMobileFlowGround = {target.x + 100, target.y + 40, 0, 0};
    GmWalkCalls walk = GmWalkRealCalls();
    walk.groundHit = [](MathVec2, MapPoint* hit) {
        *hit = s_gmMobileFlowGround;
        return true;
    };
    OnGameThread([&] { GmWalkSetCallsForTest(&walk); });
    const unsigned moves = Count(CHAR_CLI_MOVE_TO);
    const MathVec2 tap = {0.65f * W, 0.6f * H};
    Touch(EVENT_TOUCH_DOWN, 1, tap);
    int32_t tracked = -1;
    OnGameThread([&] { tracked = GmViewSwipeTouch(); });
    EXPECT_EQ(tracked, 1) << "the zone took the finger";
    Touch(EVENT_TOUCH_UP, 1, tap);
    ASSERT_TRUE(StepUntilAnswered([&] { return Count(CHAR_CLI_MOVE_TO) > moves; })) << "the walk";
    EXPECT_EQ(Heard(CHAR_CLI_MOVE_TO), (std::vector<uint32_t>{GmMobileFlowBits(s_gmMobileFlowGround.x),
                                                              GmMobileFlowBits(s_gmMobileFlowGround.y), 0}));
    Steps(5);

    // A drag in the zone turns the camera.
    View(&eye, &target);
    const float yaw = GmMobileFlowYaw(eye, target);
    MathVec2 finger = {0.6f * W, 0.5f * H};
    Touch(EVENT_TOUCH_DOWN, 2, finger);
    for (unsigned i = 0; i < 6; ++i) {
        finger.x += 0.03f * W;
        Touch(EVENT_TOUCH_MOVE, 2, finger);
        Step();
    }
    Touch(EVENT_TOUCH_UP, 2, finger);
    Steps(5);
    View(&eye, &target);
    float turned = std::fabs(GmMobileFlowYaw(eye, target) - yaw);
    turned = std::min(turned, 6.2831853f - turned);
    EXPECT_GT(turned, 0.05f) << "the camera turned";

    // The game master's free camera: its switch, then W flies the eye.
    Key(true, GM_MOBILE_FLOW_KEY_FREE_CAMERA, GM_GAME_MASTER_MODIFIERS);
    Key(false, GM_MOBILE_FLOW_KEY_FREE_CAMERA, GM_GAME_MASTER_MODIFIERS);
    uint32_t free = 0;
    OnGameThread([&] { free = GmCamGetMode(GM_CAM_MODE_FREE); });
    ASSERT_NE(free, 0u) << "the free camera";
    Steps(2);
    MathVec3 before, unused;
    View(&before, &unused);
    Key(true, GM_MOBILE_FLOW_KEY_W, 0);
    Steps(10);
    Key(false, GM_MOBILE_FLOW_KEY_W, 0);
    MathVec3 flown;
    View(&flown, &unused);
    const float dx = flown.x - before.x, dy = flown.y - before.y, dz = flown.z - before.z;
    EXPECT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), 40.0f) << "the eye flew";

    // The write key's command reaches the peer as a chat line.
    const unsigned lines = Count(100);
    Key(true, GM_MOBILE_FLOW_KEY_WRITE, GM_GAME_MASTER_MODIFIERS);
    ASSERT_TRUE(StepUntilAnswered([&] { return Count(100) > lines; })) << "the write command";
    EXPECT_EQ(LastChat(), u"/.write");

    // The server withdraws the flag: the same keys fall through (no command, the free camera stays as it is).
    ASSERT_NO_FATAL_FAILURE(PeerPlays({PeerGmPrivilegesStep(0, 0)}, [] { return !MissionCliIsGameMaster(); },
                                      "the flag withdrawn"));
    Key(true, GM_MOBILE_FLOW_KEY_WRITE, GM_GAME_MASTER_MODIFIERS);
    Key(true, GM_MOBILE_FLOW_KEY_FREE_CAMERA, GM_GAME_MASTER_MODIFIERS);
    Key(false, GM_MOBILE_FLOW_KEY_FREE_CAMERA, GM_GAME_MASTER_MODIFIERS);
    OnGameThread([&] {
        free = GmCamGetMode(GM_CAM_MODE_FREE);
        CommCliSendText(u"after", 0); // the handshake: the next line the peer hears
    });
    EXPECT_NE(free, 0u) << "the switch fell through";
    ASSERT_TRUE(StepUntilAnswered([&] { return Count(100) > lines + 1; }));
    EXPECT_EQ(Count(100), lines + 2) << "no command after the withdrawal";
    EXPECT_EQ(LastChat(), u"after");
}

} // namespace
