// GmAgentStatusDot.h: the agent status dot: a strip of up to four dots mirroring bits of an agent's character
// flags and a combo-state icon, laid out from the right edge leftwards, following one agent through the agent
// view's UI messages. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Children: 0 the combo icon, 1 to 4 the dots (image controls).
enum : uint32_t {
    AGENT_DOT_CHILD_COMBO = 0,
    AGENT_DOT_CHILD_FIRST_DOT = 1,
    AGENT_DOT_CHILDREN = 5,
};
constexpr uint32_t AGENT_DOT_MSG_SET_AGENT = 85; // agent id (0: none)
constexpr uint32_t CHAR_COMBO_STATES = 4;        // 0 none, 1 to 3 show combo images 0 to 2
constexpr float AGENT_DOT_ICON_SIZE = 16;

// The control; its create parameter is a const uint32_t* agent id, or null.
int32_t GmAgentStatusDotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the agent view tells the dots; one table that tests replace.
struct GmAgentStatusDotCalls {
    bool (*validate)(uint32_t agent);
    uint32_t (*type)(uint32_t agent); // 219 for a character
    uint32_t (*charFlags)(uint32_t agent);
    uint32_t (*comboState)(uint32_t agent);
};
GmAgentStatusDotCalls GmAgentStatusDotDefaultCalls();
void GmAgentStatusDotSetCallsForTest(const GmAgentStatusDotCalls* calls); // null restores the real calls
