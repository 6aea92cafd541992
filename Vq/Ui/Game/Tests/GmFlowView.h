// GmFlowView.h: the flow tests that run the whole game view over the GL ES 3 device against the game peer:
// the device opened at the test's size, the view made with the start-up content a log-in brings (glyph
// files, the form file, the bars' art), frames stepped on the fake clock, the frames drawn without the world
// behind them, records fed straight to the client's handlers, and the teardown. A test sets its variant in
// its constructor (the surface's size, the frame's time, what is drawn) and may make its own frames over the
// toolkit instead of the view.
#pragma once

#include "Vq/Ui/Game/Tests/GmFlowFixture.h"
#include "Vq/Ui/Game/Tests/GmFlowGl.h"

#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Net/Msg/Msg.h"
#include "Net/Peers/PeerFile.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Ui/Game/GmView.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

constexpr unsigned GM_FLOW_VIEW_SIDE = 800;
constexpr uint32_t GM_FLOW_VIEW_MS = 50;         // one frame
constexpr uint32_t GM_FLOW_VIEW_LIMIT_MS = 3000; // how long StepUntil waits

class GmFlowViewTest : public GmFlowTest {
protected:
    void SetUp() override {
        GmFlowTest::SetUp();
        if (HasFatalFailure() || !m_drawn) return;
        m_gl = std::make_unique<GlHeadless>();
        ASSERT_TRUE(m_gl->Open(m_width, m_height));
    }
    void TearDown() override {
        if (m_frames) {
            OnGameThread([&] {
                if (m_view) FrameDestroy(m_view);
                FrameSystemShutdown();
            });
        }
        FramesGone();
        GmFlowTest::TearDown();
        if (m_drawn) GmFlowCloseGl(m_gl);
    }

    void MakeView() {
        OnGameThread([&] {
            StartFramesHere();
            m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
        });
        ASSERT_NE(m_view, 0u);
    }
    // The toolkit over the device with the start-up content, for a test that makes its own frames instead of
    // the view.
    void StartFrames() {
        OnGameThread([&] { StartFramesHere(); });
    }
    // One frame: the agents and the peer's script on the fake clock, then the toolkit's frame.
    void Step() {
        const uint32_t ms = m_frameMs;
        OnGameThread([ms] { AgentUpdate(ms); });
        m_ms += ms;
        PeerGameScriptRun(m_game, GM_FLOW_START_MS + m_ms);
        Pump(1, ms);
        OnGameThread([&] {
            GmFlowToolkitFrame(ms / 1000.0f);
            if (!m_drawSteps) return;
            FrameCacheDraw(ms / 1000.0f);
            GrDeviceFlush(nullptr);
        });
    }
    // Frames until done (read on the game thread) holds, for at most GM_FLOW_VIEW_LIMIT_MS of the fake clock:
    // for the view's own state (a fade, a glide, a page's turn), where the bound is part of what is checked.
    bool StepUntil(const std::function<bool()>& done) { return StepUntil(done, GM_FLOW_VIEW_LIMIT_MS); }
    // The same for at most limitMs.
    bool StepUntil(const std::function<bool()>& done, uint32_t limitMs) {
        for (uint32_t t = 0; t <= limitMs; t += m_frameMs) {
            bool held = false;
            OnGameThread([&] { held = done(); });
            if (held) return true;
            Step();
        }
        return false;
    }
    // Frames until done holds, where it waits on the peer's answer or on another thread (GmFlowTest's
    // handshake with this fixture's frame).
    bool StepUntilAnswered(const std::function<bool()>& done) {
        return GmFlowTest::StepUntilAnswered(done, [&] { Step(); });
    }
    // The peer's map information: player stands on map, of kind (MISSION_MAP_*); frames until the mission
    // module holds both.
    void TellMap(uint32_t player, uint32_t map, uint32_t kind) {
        const PeerGameStep info =
            PeerCharRecord(MISSION_SRV_MAP_INFO).Word(player).Word(map).Word(kind).Word(1).Word(0).Word(0).Step(0);
        ASSERT_TRUE(PeerGameScriptStart(m_game, {info}, GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                uint32_t heldPlayer = 0, heldKind = 0;
                OnGameThread([&] {
                    heldPlayer = MissionCliGetPlayerId();
                    heldKind = MissionCliGetMap();
                });
                const bool there = heldPlayer == player && heldKind == kind;
                if (!there) Frame();
                return there;
            },
            0))
            << "the map information";
    }
    // The frames without the world behind them (a test can note what it drew). Why: the world goes on moving
    // (the camera settles behind the character, the water flows) between a run against the peer and a run
    // fed straight.
    virtual GlPicture Render() {
        GlPicture picture;
        OnGameThread([&] {
            const bool hide = !m_world && m_view;
            if (hide) FrameEnableRender3D(m_view, 0);
            picture = GmFlowRender(*m_gl, m_background);
            if (hide) FrameEnableRender3D(m_view, 1);
        });
        return picture;
    }
    // The records among steps handed to the client's own handlers, as the connection hands them over: the
    // same state as a run against the peer, without the peer.
    void Feed(const std::vector<PeerGameStep>& steps) {
        OnGameThread([&] {
            unsigned maxBytes = 0;
            MsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, &maxBytes);
            ASSERT_NE(channel, nullptr);
            for (const PeerGameStep& step : steps) {
                ASSERT_GE(step.record.size(), 4u);
                uint32_t id = 0;
                memcpy(&id, step.record.data(), 4);
                const MsgRecvDesc* row = MsgChannelGetRecvMsg(channel, id);
                EXPECT_NE(row, nullptr) << "message " << id;
                if (!row) continue;
                // Why a buffer of the channel's worst case: a handler may read its record's full decoded size.
                std::vector<uint32_t> record((std::max<size_t>(maxBytes, step.record.size()) + 3) / 4, 0);
                memcpy(record.data(), step.record.data(), step.record.size());
                row->dispatch(record.data(), nullptr);
            }
            MsgChannelRelease(channel);
        });
    }
    // The pixels of a and b that differ (every pixel when their sizes differ).
    static unsigned Differing(const GlPicture& a, const GlPicture& b) {
        if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
        unsigned count = 0;
        for (unsigned y = 0; y < a.height; ++y)
            for (unsigned x = 0; x < a.width; ++x) count += memcmp(a.At(x, y), b.At(x, y), 3) != 0;
        return count;
    }

    // What runs after the frames went and before the client's teardown (a test's own seams and files).
    virtual void FramesGone() {}

    // A test's variant, set in its constructor: whether it draws at all (else the toolkit runs over the
    // recording device, without the surface and the start-up content), the surface's size, one frame's time,
    // the picture's background, whether the world is drawn behind the frames, whether each step draws (the
    // device loads art over the frames it draws) and whether the forms the interface's start reads (the
    // windows' layouts) are loaded before the view is made.
    bool m_drawn = true;
    unsigned m_width = GM_FLOW_VIEW_SIDE, m_height = GM_FLOW_VIEW_SIDE;
    uint32_t m_frameMs = GM_FLOW_VIEW_MS;
    uint32_t m_background = 0xFF000000;
    bool m_world = false;
    bool m_drawSteps = false;
    bool m_forms = false;

    std::unique_ptr<GlHeadless> m_gl;
    bool m_frames = false;
    uint32_t m_view = 0;

private:
    // The start-up content a log-in brings and the toolkit over the device at the surface's size (the game
    // thread).
    void StartFramesHere() {
        if (!m_drawn) {
            FrameSystemInit(m_device);
            m_frames = true;
            return;
        }
        unsigned count = 0;
        const PeerContentFile* files = PeerStartupFiles(&count);
        for (unsigned i = 0; i < count; ++i)
            PackWriteArchiveFile(nullptr, files[i].baseId,
                                 std::vector<uint8_t>(files[i].data, files[i].data + files[i].bytes));
        FrameSystemInit(m_gl->Device());
        m_frames = true;
        if (m_forms) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(PACK_UI_FORM_FILE, path);
            EXPECT_EQ(FrameLoadFormFile(path), 1u);
        }
        FrameComputeRootSize(m_width, m_height, 1.0f);
    }
};
