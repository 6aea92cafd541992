// GmAgentStatusStandIn.cpp: stand-ins of the agent name plate and the status dot, which keep what the status
// control tells them until the agent name controls land.
#include "Vq/Ui/Game/GmAgentStatus.h"
#include "Vq/Ui/Game/GmAgentStatusLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

constexpr unsigned GM_AGENT_NAME_MSG_GET_STATE = 95; // result: GmAgentNameState*

class GmAgentNameStandIn : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case AGENT_NAME_MSG_SET_AGENT: m_state.agent = (uint32_t)msg; return true;
        case AGENT_NAME_MSG_SET_COLOR: m_state.colour = (uint32_t)msg; return true;
        case AGENT_NAME_MSG_SET_VISIBLE: m_state.visible = msg != 0; return true;
        case AGENT_NAME_MSG_SET_FLAGS: m_state.flags |= (uint32_t)msg; return true;
        case AGENT_NAME_MSG_SET_PLAYER: m_state.player = (uint32_t)msg; return true;
        case AGENT_NAME_MSG_TEXT:
        case AGENT_NAME_MSG_SUBTEXT: return true;
        case GM_AGENT_NAME_MSG_GET_STATE:
            if (result) *(GmAgentNameState*)result = m_state;
            *answer = 1;
            return true;
        default: return false;
        }
    }

private:
    GmAgentNameState m_state = {0, 0, 0, 1, 0};
};

} // namespace

int32_t GmAgentNamePlateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmAgentNameStandIn>::Proc(hdr, msg, result);
}

int32_t GmAgentDotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Why: the dot's agent has no use until the status dot control lands; the message is taken, not passed on.
    if (hdr->msgId == AGENT_NAME_MSG_SET_AGENT) return 0;
    return FrameCallBaseProc(hdr, msg, result);
}

bool GmAgentNameGetState(uint32_t frameId, GmAgentNameState* out) {
    return frameId && FrameSendMsg(frameId, GM_AGENT_NAME_MSG_GET_STATE, 0, out) == 1;
}
