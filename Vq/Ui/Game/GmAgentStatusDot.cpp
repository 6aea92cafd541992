// GmAgentStatusDot.cpp: the agent status dot (four flag dots and the combo icon of one agent).
#include "Vq/Ui/Game/GmAgentStatusDot.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImg.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Shows one agent's flag bits and combo state as a right-aligned row of small icons. The five
// child images are created once, hidden, and from then on only shown, hidden or given another
// image. Setting an agent reads its current state through the call table; after that, the two
// subscribed messages carry the new values themselves. Each such update ends by invalidating size
// and layout, because the width depends on how many icons are shown. The image lists are shared by
// the strips and live from the first one's creation to the last one's destruction.
constexpr uint32_t AGENT_DOT_ART = 143004, AGENT_DOT_COMBO_ART = 164481;
constexpr uint32_t AGENT_DOT_VIEW_CHARACTER = 219;
// The union of the four bits in AGENT_DOT_FLAGS (0x8000 + 0x800 + 0x80 + 0x2); a bit added there
// must be added here too, or its changes are ignored.
constexpr uint32_t AGENT_DOT_CHANGE_MASK = 0x8882;
// The order is that of the children: entry 0 (0x80) drives child 1, entry 3 (0x8000) drives child
// 4.
constexpr uint32_t AGENT_DOT_FLAGS[4] = {0x80, 0x2, 0x800, 0x8000};

uint32_t AgentDotType(uint32_t agent) {
    return AvGetType(agent);
}

GmAgentStatusDotCalls s_dotCalls = GmAgentStatusDotDefaultCalls();

// Why use-counted here: the lists are shared by every dot strip and must outlive none of them.
HFrameImageList s_dotImageList, s_comboImageList;
unsigned s_dotUsers;

void AgentDotListsAcquire() {
    // Only the step from 0 to 1 creates the lists; this must run before the children are made, as
    // they are given the handles.
    if (s_dotUsers++) return;
    if (s_dotImageList) ASSERT_TEXT("!s_dotImageList");
    if (s_comboImageList) ASSERT_TEXT("!s_comboImageList");
    s_dotImageList = FrameImageListCreate(2, 7, 18, {16, 16}, {32, 32}, UiArtPath(AGENT_DOT_ART).text, 4);
    s_comboImageList = FrameImageListCreate(15, 7, 18, {16, 16}, {32, 32}, UiArtPath(AGENT_DOT_COMBO_ART).text, 3);
}

void AgentDotListsRelease() {
    if (!s_dotUsers) ASSERT_TEXT("s_dotUsers");
    if (--s_dotUsers) return;
    HandleCloseIfValid(s_dotImageList);
    HandleCloseIfValid(s_comboImageList);
    // Cleared so that the next first user passes the checks in AgentDotListsAcquire and creates
    // the lists again.
    s_dotImageList = s_comboImageList = nullptr;
}

class AgentDot : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        AgentDotListsAcquire();
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        for (uint32_t code = 0; code < AGENT_DOT_CHILDREN; ++code) {
            // Dots take image code - 1, so children 1 to 4 show images 0 to 3; the combo icon
            // starts at image 0 until Combo picks another.
            const CtlImageListDesc desc = {code == AGENT_DOT_CHILD_COMBO ? s_comboImageList : s_dotImageList,
                                           code == AGENT_DOT_CHILD_COMBO ? 0 : (int32_t)code - 1};
            const uint32_t child = FrameCreate(frameId, 0, code, CtlImageListProc, (uintptr_t)&desc, nullptr);
            FrameShow(child, 0);
        }
        // The record holds the create parameter, itself a pointer to the id, hence the double
        // read; null leaves the strip without an agent and its icons hidden.
        const uint32_t* agent = (const uint32_t*)*(const uintptr_t*)record;
        if (agent) SetAgent(*agent);
        FrameSubscribeMsg(frameId, UI_MSG_AGENT_009);
        FrameSubscribeMsg(frameId, UI_MSG_AGENT_00A);
    }
    void OnDestroy() override { AgentDotListsRelease(); }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // With two icons shown and a height of 20, the icon size is capped at 16 and the result is
        // 32 by 16.
        const float s = std::min(measure.height, AGENT_DOT_ICON_SIZE);
        *measure.result = {s * (float)ShownCount(), s};
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float s = std::min(layout.height, AGENT_DOT_ICON_SIZE);
        float right = layout.width;
        // Hidden children take no space. At 80 by 20 with the combo icon and one dot shown, the
        // combo icon lands at x 64 and the dot at x 48, both at y 2.
        for (uint32_t code = 0; code < AGENT_DOT_CHILDREN; ++code) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!FrameIsShown(child)) continue;
            right -= s;
            FrameSetRect(child, {right, (layout.height - s) / 2}, {s, s});
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case AGENT_DOT_MSG_SET_AGENT: SetAgent((uint32_t)msg); return true;
        case UI_MSG_AGENT_009:
            // The words are the agent, its new flags and a mask tested for changed bits; a change
            // outside the four dots costs no new layout.
            if (words && words[0] == m_agent && m_agent && (words[2] & AGENT_DOT_CHANGE_MASK)) {
                Dots(words[1]);
                Changed();
            }
            return true;
        case UI_MSG_AGENT_00A:
            if (!words) return true;
            Combo(words[0] == m_agent && m_agent ? words[1] : 0);
            Changed();
            return true;
        default: return false;
        }
    }

private:
    unsigned ShownCount() const {
        unsigned shown = 0;
        for (uint32_t code = 0; code < AGENT_DOT_CHILDREN; ++code) shown += FrameIsShown(FrameGetChild(frameId, code));
        return shown;
    }
    void Changed() {
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }
    void SetAgent(uint32_t agent) {
        // Kept even if the agent fails the checks below, so later messages about this id still
        // match.
        m_agent = agent;
        const GmAgentStatusDotCalls& calls = s_dotCalls;
        if (agent && calls.validate(agent) && calls.type(agent) == AGENT_DOT_VIEW_CHARACTER) {
            Dots(calls.charFlags(agent));
            Combo(calls.comboState(agent));
        } else {
            Dots(0);
            Combo(0);
        }
        Changed();
    }
    void Dots(uint32_t flags) {
        for (unsigned i = 0; i < 4; ++i)
            FrameShow(FrameGetChild(frameId, AGENT_DOT_CHILD_FIRST_DOT + i), (flags & AGENT_DOT_FLAGS[i]) ? 1 : 0);
    }
    void Combo(uint32_t state) {
        const uint32_t icon = FrameGetChild(frameId, AGENT_DOT_CHILD_COMBO);
        // Why: the state comes from the server; one past the known states hides the icon instead of asserting.
        if (state >= CHAR_COMBO_STATES) {
            // Logged once per strip, so a repeated unknown state does not flood the log.
            if (!m_loggedCombo)
                LogMsg(LOG_ERROR, "GmAgentStatusDotProc: combo state %u of agent %u is unknown; the icon is hidden",
                       state, m_agent);
            m_loggedCombo = true;
            state = 0;
        }
        // State 1 selects image 0 and state 3 image 2; state 0 is skipped, as it would give index
        // -1.
        if (state) CtlImageListSetIndex(icon, (int32_t)state - 1);
        FrameShow(icon, state ? 1 : 0);
    }

    uint32_t m_agent = 0;
    bool m_loggedCombo = false;
};

} // namespace

int32_t GmAgentStatusDotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AgentDot>::Proc(hdr, msg, result);
}

GmAgentStatusDotCalls GmAgentStatusDotDefaultCalls() {
    return {AvValidate, AgentDotType, AvGetCharFlags, AvGetComboState};
}

void GmAgentStatusDotSetCallsForTest(const GmAgentStatusDotCalls* calls) {
    // Strips already showing an agent keep their icons; the new table is first used at the next
    // SetAgent.
    s_dotCalls = calls ? *calls : GmAgentStatusDotDefaultCalls();
}
