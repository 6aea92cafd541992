// AgentTextFlowTest.cpp: texts over agents against the game peer over loopback on the fixture map: a line the
// server has the foe say becomes its speech bubble with the link shown by its label (a host frame stands in
// for the game view and makes the frames from the modules' broadcasts as the view does), and the damage the
// peer deals reaches the player's character.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Frame/FrameLocal.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Ui/Game/AgentText/AtLocal.h"

#include <string>

namespace {

constexpr uint32_t AT_FLOW_NUMBER = 0x1000000f, AT_FLOW_SPEECH = 0x10000017;

int32_t AtFlowHostProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == AT_FLOW_NUMBER && msg) {
        const uint32_t agent = *(const uint32_t*)msg;
        FrameCreate(hdr->frameId, 0, AT_CHILD_FLOAT + agent, AtModelNumberFrameProc, msg, nullptr);
    } else if (hdr->msgId == AT_FLOW_SPEECH && msg) {
        const CharUiAgentSays* says = (const CharUiAgentSays*)msg;
        const AtMonologCreate create = {says->agent, says->text, 0, 0};
        FrameCreate(hdr->frameId, 0, AT_CHILD_SPEECH + says->agent, AtMonologFrameProc, (uintptr_t)&create, nullptr);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class AgentTextFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_host) {
            OnGameThread([] {
                AtShutdown();
                FrameSystemShutdown();
            });
        }
        AtSetCallsForTest(nullptr);
        GmFlowTest::TearDown();
    }
    void MakeHost() {
        m_calls = AtDefaultCalls();
        m_calls.viewSize = [](MathVec2* out) { *out = {1024, 768}; };
        m_calls.chatLanguageMode = [] { return 0u; }; // the fixture keeps no preferences
        AtSetCallsForTest(&m_calls);
        OnGameThread([&] {
            FrameSystemInit(m_device);
            m_host = FrameCreate(0, 0, 6, AtFlowHostProc, 0, nullptr);
            FrameSetRect(m_host, {0, 0}, {1024, 768});
            FrameSubscribeMsg(m_host, AT_FLOW_NUMBER);
            FrameSubscribeMsg(m_host, AT_FLOW_SPEECH);
            AtInitialize();
            // The camera near the player, so the agent view lets texts show.
            AvSetCamera({0, -200, -200}, {0, 0, 0});
        });
    }
    // Frames until the host has a child of code (a handshake with the peer's I/O workers, which a loaded
    // machine can hold up for many frames).
    uint32_t WaitChild(uint32_t code) {
        uint32_t child = 0;
        EXPECT_TRUE(PumpUntil(
            [&] {
                Frame();
                OnGameThread([&] { child = FrameGetChild(m_host, code); });
                return child != 0;
            },
            0))
            << "child " << code;
        return child;
    }

    AtCalls m_calls = {};
    uint32_t m_host = 0;
};

} // namespace

TEST_F(AgentTextFlowTest, TheServersSpokenLineFloatsOverTheFoeAndItsDamageReachesThePlayer) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_NO_FATAL_FAILURE(MakeHost());

    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerCharSpeechScript(PEER_CHAR_FOE, u"You shall not pass [Bridge;12]!"),
                                    GM_FLOW_START_MS + m_ms));
    const uint32_t bubble = WaitChild(AT_CHILD_SPEECH + PEER_CHAR_FOE);
    ASSERT_NE(bubble, 0u);
    OnGameThread([&] {
        const AtBase* text = AtTextFind(bubble);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(text->Text(), nullptr);
        EXPECT_EQ(std::u16string((const char16_t*)text->Text()), u"You shall not pass [Bridge]!");
        EXPECT_EQ(text->m_agent, PEER_CHAR_FOE);
    });

    // The foe's blow takes a quarter of the player's health. The agent view shows the number when the blow's
    // hit plays, which needs a figure with its animations; the flow fixture's characters have none, so only
    // the damage's arrival is checked here (the number from the agent view's record: AgentTextFloatTest).
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerCharDamageScript(PEER_CHAR_AGENT, PEER_CHAR_FOE, -0.25f),
                                    GM_FLOW_START_MS + m_ms));
    // A handshake, as for the bubble.
    float health = 1;
    EXPECT_TRUE(PumpUntil(
        [&] {
            Frame();
            OnGameThread([&] {
                AvStatRecord stat;
                AvGetHealth(PEER_CHAR_AGENT, &stat);
                health = stat.fraction;
            });
            return health != 1;
        },
        0));
    EXPECT_FLOAT_EQ(health, 0.75f);
}
