// GmNpcFlowTest.cpp: the NPC interaction dialog against the game peer over loopback on the fixture map: the
// hostile creature's body text (message 128) and its speaking (129) open the dialog as the view does, the
// server's option (126) becomes a line of its page, and choosing it sends game message 59 once, however often
// the player clicks.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Game/GmNpc.h"

#include <vector>

namespace {

// Opens the dialog on the character module's interaction message, as the view's row does.
uint32_t s_npcFlowDialog;

int32_t GmNpcFlowListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == UI_MSG_NPC_INTERACT && msg) {
        const GmNpcInteractMsg& interact = *(const GmNpcInteractMsg*)msg;
        if (interact.codedText && interact.codedText[0]) {
            s_npcFlowDialog = FrameCreate(0, 0, 44, GmNpcInteractProc, msg, nullptr);
            FrameSetRect(s_npcFlowDialog, {100, 100}, {300, 400});
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class GmNpcFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        GmFlowTest::TearDown();
    }
    // The option lines of the open dialog's page.
    std::vector<uint32_t> Lines() {
        std::vector<uint32_t> lines;
        OnGameThread([&] {
            const uint32_t page = FrameIsValid(s_npcFlowDialog) ? GmNpcInteractGetPage(s_npcFlowDialog) : 0;
            if (!page) return;
            for (uint32_t c = FrameGetRelated(page, FRAME_REL_CHILD_FIRST, 0); c;
                 c = FrameGetRelated(page, FRAME_REL_CHILD_NEXT, c))
                if (FrameGetChildCode(c) == GM_NPC_PAGE_CHILD_OPTION) lines.push_back(c);
        });
        return lines;
    }
    void Click(uint32_t line) {
        OnGameThread([&] {
            FrameMsgMouse mouse = {};
            mouse.buttonState = 1;
            mouse.over = 1;
            FrameMsgSend(FrameArg(line), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
            mouse.buttonState = 0;
            FrameMsgSend(FrameArg(line), FRAME_MSG_MOUSE_UP, (uintptr_t)&mouse, nullptr);
        });
    }

    bool m_frames = false;
};

} // namespace

TEST_F(GmNpcFlowTest, TheCreaturesOptionAnswersTheServerOnce) {
    Enter();
    if (HasFatalFailure()) return;
    MeetFoe();
    if (HasFatalFailure()) return;
    s_npcFlowDialog = 0;
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        const uint32_t listener = FrameCreate(0, 0, 7, GmNpcFlowListener, 0, nullptr);
        FrameSubscribeMsg(listener, UI_MSG_NPC_INTERACT);
    });
    const std::vector<PeerGameStep> script = {
        PeerCharRecord(CHAR_SRV_TEXT_APPEND_B).Text(u"\u0170").Step(0),
        PeerCharRecord(CHAR_SRV_AGENT_SPEAK).Word(PEER_CHAR_FOE).Step(0),
        PeerCharRecord(CHAR_SRV_NOTICE_TEXT).Word(2).Text(u"\u0171").Word(21).Word(0).Step(0),
    };
    ASSERT_TRUE(PeerGameScriptStart(m_game, script, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            return Lines().size() == 1;
        },
        0))
        << "the dialog with the server's option";
    const uint32_t line = Lines()[0];
    Click(line);
    EXPECT_EQ(Heard(CHAR_CLI_VENDOR_OPEN), std::vector<uint32_t>{21});
    Click(line); // the page has answered: nothing more goes out
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(Count(CHAR_CLI_VENDOR_OPEN), 1u);
    EXPECT_EQ(Count(CHAR_CLI_NPC_DIALOGUE), 0u);
}
