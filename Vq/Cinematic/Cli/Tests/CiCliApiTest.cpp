// CiCliApiTest.cpp: the cut-scene client with its messages over an in-memory connection pair: a script in
// chunks, beginning and ending a cut-scene (the map, the agent views, the downloader and the interface in
// order), the end requested or forced, replacing a running cut-scene, the skip request, the reset, and the
// server data the client drops (messages without a script, a script past its bound, a second start).
#include "Base/Rtl/Prop.h"
#include "Net/Msg/Tests/MsgModulePair.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Msg/Tests/MsgTestWire.h"
#include "Vq/Cinematic/Cli/CiCliLocal.h"
#include "Vq/Cinematic/Cli/CinematicCliMsg.h"
#include "Vq/Cinematic/Cli/Tests/CiCliScriptWriter.h"
#include "Vq/Cinematic/Cli/Tests/CiCliTestCalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The ids that reached the server's end of the pair, oldest first. The vector outlives a fixture,
// so SetUp empties it before the pair opens.
std::vector<uint32_t> s_ciApiSent;
// Keeps the first 32-bit word of a received message, which is its id; SkipIsSentOnlyWithAScript
// compares it with CINEMATIC_CLI_SKIP.
int CiApiKeep(const void* msg, void*) {
    s_ciApiSent.push_back(*(const uint32_t*)msg);
    return 1;
}

// The calls that make up beginning and ending, in the order they are made.
const std::vector<std::string> CI_API_MODES = {"mapBegin", "mapEnd", "viewsBegin", "viewsEnd", "begin",
                                               "end",      "flagged", "paused"};

class CiCliApiTest : public ::testing::Test, protected CMsgModulePair {
protected:
    // The prop context is made current before the client's context is fetched, and m_context then
    // lets the tests look at the script and the gathered bytes directly.
    void SetUp() override {
        m_prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_prop);
        m_context = CinematicCliGetContext();
        ASSERT_NE(m_context, nullptr);
        s_ciApiSent.clear();
        ASSERT_NO_FATAL_FAILURE(PairOpen({CINEMATIC_CLI_MSGS, CINEMATIC_CLI_MSG_COUNT, CINEMATIC_SRV_RECV,
                                          CINEMATIC_SRV_RECV_COUNT, CINEMATIC_SRV_MSGS, CINEMATIC_SRV_MSG_COUNT,
                                          CiApiKeep, CinematicCliSetTestConn}));
    }
    // Undoes SetUp backwards: the pair closes while the prop context is still current, and the
    // context is unset before it is destroyed so that no destroyed context stays current.
    void TearDown() override {
        PairClose();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }

    // A failed write returns from this helper alone; the calling test goes on unless it wraps the
    // call in ASSERT_NO_FATAL_FAILURE.
    void Send(const MsgTestWire& wire) { ASSERT_EQ(ServerWrite(wire.Str()), 1); }
    // The script in chunks of at most chunk bytes, then the empty chunk.
    void SendScript(const std::string& bytes, size_t chunk) {
        // No part in this loop is empty, so none ends the script early. chunk must be above 0 or
        // the loop makes no progress.
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            const std::string part = bytes.substr(at, chunk);
            Send(MsgTestWire(CINEMATIC_SRV_DATA).U16((uint32_t)part.size()).Bytes(part));
        }
        // The empty chunk makes the client build the script from the bytes gathered so far.
        Send(MsgTestWire(CINEMATIC_SRV_DATA).U16(0));
    }
    // A camera update of seconds; its flags.
    uint32_t Frame(float seconds) {
        float position[3], lookAt[3], fov;
        // Starts as a value no test expects, so a result of 0 shows that the update wrote the
        // flags.
        uint32_t flags = 0xFFFF;
        CinematicCliUpdateCamera(seconds, position, lookAt, &fov, &flags);
        return flags;
    }
    // A script of one scene with a fade at 500 ms and a marker at markerMs; built, not started.
    void Build(uint32_t markerMs = 2000) {
        CCiScriptWriter writer(false);
        writer.Fade(1, 500, 100).Marker(1, markerMs).Angle(1, 0, 300, 45, 10, 0);
        SendScript(writer.Bytes(), 7);
        ASSERT_NE(m_context->script, nullptr);
    }
    // Keeps the server's order: script data, then the start, then scene 1, which holds the events
    // that Build wrote.
    void Play(uint32_t markerMs = 2000) {
        ASSERT_NO_FATAL_FAILURE(Build(markerMs));
        Send(MsgTestWire(CINEMATIC_SRV_START));
        Send(MsgTestWire(CINEMATIC_SRV_SCENE).U8(1));
    }

    // As a fixture member it exists before SetUp and until after TearDown, so it also covers calls
    // made while the pair opens and closes.
    CCiTestCalls m_calls;
    PropContext* m_prop = nullptr;
    CinematicCliContext* m_context = nullptr;
};

TEST_F(CiCliApiTest, ChunksBuildOneScriptThatStartsOn259) {
    CCiScriptWriter writer(false);
    writer.Fade(1, 500, 100).Marker(1, 2000).Subtitle(2, 0, u"Long enough to cross the chunks", 2);
    const std::string& bytes = writer.Bytes();
    ASSERT_GT(bytes.size(), 2 * 30u);
    // Rounds up so that three chunks hold everything: 100 bytes would give chunks of 34, 34 and
    // 32.
    SendScript(bytes, (bytes.size() + 2) / 3); // three chunks and the empty one
    ASSERT_NE(m_context->script, nullptr);
    EXPECT_EQ(m_context->script->StatementCount(), 3u);
    // The statements name scenes 1 and 2; the count of 3 includes scene 0.
    EXPECT_EQ(m_context->script->SceneCount(), 3u);
    // The gathered bytes are given up once the script is built, so the next script starts from
    // nothing.
    EXPECT_EQ(m_context->data.Count(), 0u);
    EXPECT_EQ(CinematicCliIsPlaying(), 0u); // built, not started
    EXPECT_TRUE(m_calls.Take(CI_API_MODES).empty());

    Send(MsgTestWire(CINEMATIC_SRV_START));
    EXPECT_EQ(m_calls.Take(CI_API_MODES), (std::vector<std::string>{"mapBegin", "viewsBegin", "begin 1", "paused 1"}));
    EXPECT_EQ(CinematicCliIsPlaying(), 1u);
    EXPECT_EQ(m_calls.TakeErrors(""), 0u);
}

TEST_F(CiCliApiTest, EndRequestedWaitsForTheTimedEvents) {
    ASSERT_NO_FATAL_FAILURE(Play(2000));
    Send(MsgTestWire(CINEMATIC_SRV_FINISH));
    // Throws away the calls of the start, so that the checks below see just what the frames cause.
    m_calls.Take();
    EXPECT_EQ(Frame(1.0f), 0u);
    // The first frame runs from 0 to 1 s and so passes the fade at 500 ms; its 100 ms arrive as
    // 0.1 s.
    EXPECT_EQ(m_calls.Take({"fade"}), std::vector<std::string>{"fade 0.1"});
    // The clock stands at 1.0 + 0.9 = 1.9 s, short of the marker, so the requested end has to
    // wait.
    EXPECT_EQ(Frame(0.9f), 0u); // the marker at 2 s keeps it
    EXPECT_EQ(CinematicCliIsPlaying(), 1u);
    // At 2.1 s the marker has passed and the end goes through. The mask leaves the other camera
    // bits out of the check.
    EXPECT_EQ(Frame(0.2f) & CINEMATIC_CAMERA_FINISHED, CINEMATIC_CAMERA_FINISHED);
    EXPECT_EQ(m_calls.Take(CI_API_MODES), (std::vector<std::string>{"mapEnd", "viewsEnd", "end", "paused 0"}));
    EXPECT_EQ(m_context->script, nullptr);
    EXPECT_EQ(CinematicCliIsPlaying(), 0u);
}

TEST_F(CiCliApiTest, StopEndsAtTheNextFrame) {
    // The marker at 60 s is far beyond the 0.2 s played here, so the end can come from the stop
    // message and not from the events running out.
    ASSERT_NO_FATAL_FAILURE(Play(60000));
    EXPECT_EQ(Frame(0.1f), 0u);
    Send(MsgTestWire(CINEMATIC_SRV_STOP));
    // Emptied after the stop and before the frame: the ending calls expected below therefore come
    // from the frame, not from the message handler.
    m_calls.Take();
    EXPECT_EQ(Frame(0.1f) & CINEMATIC_CAMERA_FINISHED, CINEMATIC_CAMERA_FINISHED);
    EXPECT_EQ(m_calls.Take(CI_API_MODES), (std::vector<std::string>{"mapEnd", "viewsEnd", "end", "paused 0"}));
}

TEST_F(CiCliApiTest, NewDataEndsTheRunningCutSceneFirst) {
    ASSERT_NO_FATAL_FAILURE(Play());
    m_calls.Take();
    CCiScriptWriter writer(false);
    writer.Marker(1, 100);
    SendScript(writer.Bytes(), 1024);
    // There is no begin call in the list: the new script is built but waits for its own start
    // message.
    EXPECT_EQ(m_calls.Take(CI_API_MODES), (std::vector<std::string>{"mapEnd", "viewsEnd", "end", "paused 0"}));
    ASSERT_NE(m_context->script, nullptr);
    EXPECT_EQ(m_context->script->StatementCount(), 1u); // only the new data
}

TEST_F(CiCliApiTest, BeginWithoutAScript) {
    struct Case {
        uint32_t flag;
        bool playing;
        std::vector<std::string> calls;
    };
    // With flag 1 a running cut-scene is ended completely before the new one begins, and the
    // flagged call comes last. With flag 0 nothing runs beforehand and no flagged call is made.
    const Case cases[] = {
        {1, true, {"mapEnd", "viewsEnd", "end", "paused 0", "mapBegin", "viewsBegin", "begin 0", "paused 1", "flagged"}},
        {0, false, {"mapBegin", "viewsBegin", "begin 0", "paused 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        if (c.playing) {
            ASSERT_NO_FATAL_FAILURE(Play());
        }
        m_calls.Take();
        Send(MsgTestWire(CINEMATIC_SRV_BEGIN).U8(c.flag));
        EXPECT_EQ(m_calls.Take(CI_API_MODES), c.calls);
        // The missing script is logged, yet the cut-scene begins and counts as playing.
        EXPECT_EQ(m_calls.TakeErrors("Invalid cinematic script received"), 1u);
        EXPECT_EQ(CinematicCliIsPlaying(), 1u);
        // The camera holds the captured one until the server ends it.
        float position[3], lookAt[3], fov;
        uint32_t flags = 0;
        CinematicCliUpdateCamera(0.5f, position, lookAt, &fov, &flags);
        EXPECT_NEAR(position[0], 100.0f, 1e-3f);
        Send(MsgTestWire(CINEMATIC_SRV_STOP));
        // Ends this case's cut-scene so that the next case starts with none running. The flags are
        // compared whole, as the held camera reports no movement.
        EXPECT_EQ(Frame(0.1f), CINEMATIC_CAMERA_FINISHED);
    }
}

TEST_F(CiCliApiTest, WithoutAMapTheMapIsLeftAlone) {
    // Has to be set before Play, because the start is what would call mapBegin; the end then
    // leaves out mapEnd as well.
    m_calls.World().mapCreated = false;
    ASSERT_NO_FATAL_FAILURE(Play());
    Send(MsgTestWire(CINEMATIC_SRV_STOP));
    Frame(0.1f);
    EXPECT_EQ(m_calls.Take(CI_API_MODES),
              (std::vector<std::string>{"viewsBegin", "begin 1", "paused 1", "viewsEnd", "end", "paused 0"}));
}

TEST_F(CiCliApiTest, SkipIsSentOnlyWithAScript) {
    CinematicCliRequestSkip();
    // Flushing makes a skip that was queued by mistake arrive, so the empty list means that none
    // was sent.
    FlushToServer();
    EXPECT_TRUE(s_ciApiSent.empty());
    // Built but not started: a skip needs a script to exist, not to be playing.
    ASSERT_NO_FATAL_FAILURE(Build());
    CinematicCliRequestSkip();
    FlushToServer();
    EXPECT_EQ(s_ciApiSent, std::vector<uint32_t>{CINEMATIC_CLI_SKIP});
}

TEST_F(CiCliApiTest, MessagesWithoutAScriptAreDropped) {
    const MsgTestWire wires[] = {
        MsgTestWire(CINEMATIC_SRV_SCENE).U8(1),
        MsgTestWire(CINEMATIC_SRV_TOKEN).U32(1).U16(5).Text(u"Ann"),
        MsgTestWire(CINEMATIC_SRV_START),
        MsgTestWire(CINEMATIC_SRV_FINISH),
    };
    for (const MsgTestWire& wire : wires) {
        Send(wire);
        EXPECT_EQ(m_calls.TakeErrors("no cut-scene script"), 1u);
    }
    // Stop and signal are also without effect here: no script appears and no call is made.
    Send(MsgTestWire(CINEMATIC_SRV_STOP));
    Send(MsgTestWire(CINEMATIC_SRV_SIGNAL).U8(1).U8(2));
    EXPECT_EQ(m_context->script, nullptr);
    EXPECT_TRUE(m_calls.Take(CI_API_MODES).empty());
    EXPECT_TRUE(m_calls.Take({"signal"}).empty());
}

TEST_F(CiCliApiTest, SignalOnlyOnceStarted) {
    ASSERT_NO_FATAL_FAILURE(Build());
    Send(MsgTestWire(CINEMATIC_SRV_SIGNAL).U8(1).U8(2));
    EXPECT_TRUE(m_calls.Take({"signal"}).empty());
    Send(MsgTestWire(CINEMATIC_SRV_START));
    Send(MsgTestWire(CINEMATIC_SRV_SIGNAL).U8(3).U8(4));
    // Just the second signal shows up, so the one sent before the start was dropped and not held
    // back for later.
    EXPECT_EQ(m_calls.Take({"signal"}), std::vector<std::string>{"signal 3 4"});
}

TEST_F(CiCliApiTest, SecondStartIsDropped) {
    ASSERT_NO_FATAL_FAILURE(Play());
    m_calls.Take();
    Send(MsgTestWire(CINEMATIC_SRV_START));
    EXPECT_EQ(m_calls.TakeErrors("started already"), 1u);
    EXPECT_TRUE(m_calls.Take(CI_API_MODES).empty());
}

TEST_F(CiCliApiTest, ScriptPastItsBoundIsDropped) {
    const std::string chunk(CINEMATIC_CHUNK_BYTES, '\x01');
    // One write of every chunk: the bound's worth and one more.
    MsgTestWire chunks;
    // The <= adds one chunk to the quotient: a limit of 4096 would give five chunks of 1024, the
    // fifth passing the bound.
    for (unsigned i = 0; i <= CINE_SCRIPT_DATA_LIMIT / CINEMATIC_CHUNK_BYTES; ++i)
        chunks.U16(CINEMATIC_SRV_DATA).U16(CINEMATIC_CHUNK_BYTES).Bytes(chunk);
    Send(chunks);
    EXPECT_EQ(m_calls.TakeErrors("passes"), 1u);
    EXPECT_EQ(m_context->data.Count(), 0u);
    // The empty chunk still closes the script that ran over: it reports the drop and builds
    // nothing, and the Build below then starts afresh.
    Send(MsgTestWire(CINEMATIC_SRV_DATA).U16(0));
    EXPECT_EQ(m_context->script, nullptr);
    EXPECT_EQ(m_calls.TakeErrors("dropped script"), 1u);
    ASSERT_NO_FATAL_FAILURE(Build()); // the next script comes through
}

TEST_F(CiCliApiTest, ResetEndsQuietlyAndForgetsTheData) {
    ASSERT_NO_FATAL_FAILURE(Play());
    // The length is given because the bytes begin with a zero, at which a plain literal would end.
    Send(MsgTestWire(CINEMATIC_SRV_DATA).U16(3).Bytes(std::string("\x00\x01\x02", 3)));
    EXPECT_EQ(m_context->data.Count(), 3u);
    m_calls.Take();
    // A value other than 0, so that the reset's clearing can be seen.
    m_context->agent = 9;
    CinematicCliReset();
    EXPECT_EQ(m_context->data.Count(), 0u);
    EXPECT_EQ(m_context->agent, 0u);
    EXPECT_EQ(m_context->script, nullptr);
    const std::vector<std::string> none;
    EXPECT_EQ(m_calls.Take(CI_API_MODES), none); // the running script ended with the 260
}

TEST_F(CiCliApiTest, ResetOfARunningCutScene) {
    ASSERT_NO_FATAL_FAILURE(Play());
    m_calls.Take();
    CinematicCliReset();
    // Unlike a normal end there is no end call: the reset gives back the map, the agent views and
    // the downloader without telling the interface.
    EXPECT_EQ(m_calls.Take(CI_API_MODES), (std::vector<std::string>{"mapEnd", "viewsEnd", "paused 0"}));
    EXPECT_EQ(CinematicCliIsPlaying(), 0u);
}

TEST_F(CiCliApiTest, SubtitleSignalAfterTheScriptWent) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // Callback and parameter are copied while the script lives, to be used after the reset has
    // removed it. The callback must then find the script gone, log it once and show no subtitle.
    const FSndCallback callback = m_calls.World().subtitleCallback;
    void* param = m_calls.World().subtitleParam;
    ASSERT_NE(callback, nullptr);
    CinematicCliReset();
    callback(param);
    EXPECT_EQ(m_calls.TakeErrors("is gone"), 1u);
    EXPECT_TRUE(m_calls.Take({"subtitle"}).empty());
}

} // namespace
