// CiCliFlowTest.cpp: a cut-scene from the game peer over loopback: the fixture script in chunks, a character
// token, the start and scene 1; the test's frame answers the camera query as the game camera will, and the
// test runs the camera's frames on the game thread. The tone the script names (a generated sine encoded as
// MP3 into the archive) is asked for and stopped at the end; the downloader is paused, then resumed; the skip
// request reaches the peer; the end the peer asks for waits for the last timed event.
#include "Vq/Mission/Tests/GameFlowTest.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestSupport.h"
#include "Net/Peers/PeerCinematic.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Cinematic/Cli/CiCliLocal.h"
#include "Vq/Cinematic/Cli/CinematicCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t CI_FLOW_TONE_ID = 0x6200;
constexpr uint32_t CI_FLOW_TOKEN = 4;
constexpr float CI_FLOW_FRAME = 0.1f;

// The module's sound and downloader calls, recorded on the game thread and then made.
std::vector<std::string> s_ciFlowCalls;
HSound s_ciFlowTone;

class CiCliFlowTest : public GameFlowTest {
protected:
    void StartWorld() override {
        const Bytes tone = MakeFixture("CinematicTone", "rate 22050 channels 1 synth 0.5 sine 440 gain -6",
                                       "--cbr -b 32 -m m");
        ASSERT_FALSE(tone.empty()) << "sox and lame are needed (scripts/setup installs them)";
        PackWriteArchiveFile(m_archive, CI_FLOW_TONE_ID, tone);
        s_ciFlowCalls.clear();
        s_ciFlowTone = nullptr;
        g_cinematicCliCalls.sndPlay = [](const wchar* path, uint32_t flags) {
            wchar tone[4];
            FileIdToPath(CI_FLOW_TONE_ID, tone);
            const HSound sound = CINEMATIC_CLI_CALLS_REAL.sndPlay(path, flags);
            if (path[0] == tone[0] && path[1] == tone[1] && !path[2]) {
                s_ciFlowCalls.push_back("tone");
                s_ciFlowTone = sound;
            }
            return sound;
        };
        g_cinematicCliCalls.sndStop = [](HSound sound, uint32_t fadeMs) {
            if (sound && sound == s_ciFlowTone) s_ciFlowCalls.push_back("tone stopped " + std::to_string(fadeMs));
            CINEMATIC_CLI_CALLS_REAL.sndStop(sound, fadeMs);
        };
        g_cinematicCliCalls.downloadSetPaused = [](uint32_t paused) {
            s_ciFlowCalls.push_back("paused " + std::to_string(paused));
            CINEMATIC_CLI_CALLS_REAL.downloadSetPaused(paused);
        };
    }
    void StopWorld() override { g_cinematicCliCalls = CINEMATIC_CLI_CALLS_REAL; }

    // The test's frame is the game camera: it answers the query with a camera 100 units east of the origin.
    GameFlowUi ReadUi(uint32_t id, uintptr_t msg) override {
        if (id == UI_MSG_CAMERA_QUERY) {
            const auto* query = (const CinematicUiCameraQuery*)msg;
            for (unsigned i = 0; i < 3; ++i) query->position[i] = query->lookAt[i] = 0;
            query->position[0] = 100;
            *query->fov = 1.0f;
        }
        return {id, {}, {}};
    }

    // Camera frames on the game thread until the cut-scene finishes or count frames ran; the frames run.
    unsigned Frames(unsigned count, float position[3]) {
        unsigned ran = 0;
        OnGameThread([&] {
            for (; ran < count && CinematicCliIsPlaying(); ++ran) {
                float lookAt[3], fov;
                uint32_t flags = 0;
                CinematicCliUpdateCamera(CI_FLOW_FRAME, position, lookAt, &fov, &flags);
                if (flags & CINEMATIC_CAMERA_FINISHED) {
                    ++ran;
                    break;
                }
            }
        });
        return ran;
    }
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls;
        OnGameThread([&] { calls.swap(s_ciFlowCalls); });
        return calls;
    }
};

TEST_F(CiCliFlowTest, ThePeersScriptPlaysItsToneAndEndsWhenItsEventsAreDone) {
    ASSERT_NO_FATAL_FAILURE(Enter({UI_MSG_CAMERA_QUERY, UI_MSG_CINEMATIC_BEGIN, UI_MSG_CINEMATIC_END,
                                   UI_MSG_CINEMATIC_SUBTITLE, UI_MSG_CINEMATIC_07C}));
    const std::string script = PeerCinematicFixture(CI_FLOW_TONE_ID, CI_FLOW_TOKEN);
    std::vector<PeerGameStep> steps = PeerCinematicScriptSteps(script, (unsigned)(script.size() + 2) / 3, 0);
    ASSERT_EQ(steps.size(), 4u); // three chunks and the empty one
    steps.push_back(PeerCharRecord(CINEMATIC_SRV_TOKEN).Word(CI_FLOW_TOKEN).Word(0).Text(u"Hero").Step(0));
    steps.push_back(PeerCharRecord(CINEMATIC_SRV_START).Step(0));
    steps.push_back(PeerCharRecord(CINEMATIC_SRV_SCENE).Word(1).Step(0));
    ASSERT_NO_FATAL_FAILURE(Play(steps, 0));
    ASSERT_TRUE(SawUi(UI_MSG_CINEMATIC_BEGIN));
    EXPECT_EQ(UiCount(UI_MSG_CAMERA_QUERY), 2u); // the start and scene 1 take the game camera
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"paused 1"});

    // The player's skip request reaches the peer while the script lives.
    OnGameThread([] { CinematicCliRequestSkip(); });
    EXPECT_FALSE(Heard(CINEMATIC_CLI_SKIP).empty());

    // Half a second in: the fade, the tone, the line; the camera half way along its orbit of token 1.
    float position[3] = {};
    ASSERT_EQ(Frames(5, position), 5u);
    EXPECT_EQ(UiCount(UI_MSG_CINEMATIC_07C), 1u);
    EXPECT_EQ(UiCount(UI_MSG_CINEMATIC_SUBTITLE), 1u);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"tone"});
    const double pi = 3.14159265358979;
    const double pitch = -15 * pi / 180, yaw = 60 * pi / 180, distance = 400;
    EXPECT_NEAR(position[0], 100 + distance * std::cos(pitch) * std::cos(yaw), 0.05);
    EXPECT_NEAR(position[1], 200 + distance * std::cos(pitch) * std::sin(yaw), 0.05);
    EXPECT_NEAR(position[2], -distance * std::sin(pitch), 0.05);

    // The peer asks for the end: the marker at 1.5 s still runs, then the next frame finishes.
    ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(CINEMATIC_SRV_FINISH).Step(0)}, 0));
    ASSERT_TRUE(PumpUntil([&] {
        bool requested = false;
        OnGameThread([&] {
            const CinematicCliContext* context = CinematicCliGetContext();
            requested = context->script && (context->script->Flags() & CINE_SCRIPT_END_REQUESTED);
        });
        return requested;
    }));
    EXPECT_EQ(Frames(100, position), 10u); // 0.5 s to 1.5 s
    EXPECT_TRUE(SawUi(UI_MSG_CINEMATIC_END));
    OnGameThread([] { EXPECT_EQ(CinematicCliIsPlaying(), 0u); });
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"tone stopped 500", "paused 0"}));
}

} // namespace
