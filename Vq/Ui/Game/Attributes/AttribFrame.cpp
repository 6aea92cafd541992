// AttribFrame.cpp: the attributes window, the character sheet of one character: its name and professions,
// its experience and two statistics, and tabs with the general page, the factions and the titles. It shows
// the agent the deck builder names.
#include "Vq/Ui/Game/Attributes/Attrib.h"

#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Attributes/AttribLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

constexpr uint32_t AF_TEXT_STYLE = 0x80100, AF_CHILD_STYLE = 0x300, AF_VIEW_STYLE = 0x20000;
constexpr int32_t AF_FONT_NAME = 8, AF_FONT_PROFESSIONS = 7;
constexpr uint32_t AF_TEXT_PROFESSIONS = 767, AF_TEXT_GENERAL = 59946;
constexpr uint32_t AF_TAB_TEXTS[4] = {61659, 27539, 27540, 54206};
constexpr float AF_LEFT = 10, AF_TOP = 8, AF_LINE_GAP = 6, AF_STATS_GAP = 4;
constexpr uint32_t AF_GENERAL_CHILD_TEXT = 2;

uint32_t s_rememberedTab = ATTRIB_TAB_NONE;

// The general page: the account's notes text.
int32_t AttribGeneralPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        if (const uint32_t text =
                FrameCreate(hdr->frameId, AF_CHILD_STYLE, AF_GENERAL_CHILD_TEXT, CtlTextMlProc, 0, nullptr))
            CtlTextMlSetText(text, TextGet(AF_TEXT_GENERAL));
    if (hdr->msgId == FRAME_MSG_LAYOUT && msg) {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)msg;
        MathRect margins = {0, 0, layout.width, layout.height};
        if (const uint32_t text = FrameGetChild(hdr->frameId, AF_GENERAL_CHILD_TEXT))
            FrameMarginsPlace(text, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                              nullptr);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class AttribFrame : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const AttribCalls& calls = AttribCallsGet();
        const bool mobile = calls.mobileHud();
        FrameCreate(frameId, AF_CHILD_STYLE, ATTRIB_FRAME_CHILD_STATS, AttribStatsProc, 0, nullptr);
        const uint32_t tabs = FrameCreate(frameId, AF_CHILD_STYLE, ATTRIB_FRAME_CHILD_TABS, UiCtlPageSkinProc, 0, nullptr);
        if (const uint32_t text = FrameCreate(frameId, AF_TEXT_STYLE, ATTRIB_FRAME_CHILD_PROFESSIONS, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(text, AF_FONT_PROFESSIONS);
        if (const uint32_t text = FrameCreate(frameId, AF_TEXT_STYLE, ATTRIB_FRAME_CHILD_NAME, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(text, AF_FONT_NAME);
        if (tabs) {
            AddTab(tabs, ATTRIB_TAB_FACTIONS, CtlViewProc, AttribFactionsProc);
            AddTab(tabs, ATTRIB_TAB_TITLES, CtlViewProc, AttribTitlesProc);
            AddTab(tabs, ATTRIB_TAB_GENERAL, CtlViewProc, AttribGeneralPageProc);
            // Why: the window carries no deck-builder tab yet; its tab falls back as on the desktop.
            uint32_t start = AttribFrameStartTab(s_rememberedTab, mobile);
            if (start == ATTRIB_TAB_DECK) start = ATTRIB_TAB_FACTIONS;
            CtlPageSelectPage(tabs, (int32_t)start);
        }
        ShowAgent(calls.controlledAgent());
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_PROFESSIONS);
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_DECK_BUILDER_AGENT);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != ATTRIB_FRAME_CHILD_TABS || notify.notifyId != CTL_PAGE_NOTIFY_SELECTED) return;
        const int32_t page = CtlPageGetCurrentPage(notify.childId);
        if (page >= 0) s_rememberedTab = (uint32_t)page;
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsShrink(AF_LEFT, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsShrink(AF_TOP, FRAME_MARGINS_TOP, &margins);
        const uint32_t topFlags = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
        if (const uint32_t name = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_NAME))
            FrameMarginsPlace(name, topFlags, &margins, nullptr);
        FrameMarginsShrink(AF_LINE_GAP, FRAME_MARGINS_TOP, &margins);
        if (const uint32_t professions = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_PROFESSIONS))
            FrameMarginsPlace(professions, topFlags, &margins, nullptr);
        if (const uint32_t stats = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_STATS))
            FrameMarginsPlace(stats, topFlags, &margins, nullptr);
        FrameMarginsShrink(AF_STATS_GAP, FRAME_MARGINS_TOP, &margins);
        if (const uint32_t tabs = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_TABS))
            FrameMarginsPlace(tabs, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == ATTRIB_UI_MSG_DECK_BUILDER_AGENT) {
            ShowAgent((uint32_t)msg);
            return true;
        }
        if (hdr->msgId == ATTRIB_UI_MSG_PROFESSIONS) {
            if (msg && *(const uint32_t*)msg == m_agent) ShowProfessions();
            return true;
        }
        return false;
    }
    uint32_t Agent() const { return m_agent; }

private:
    void AddTab(uint32_t tabs, uint32_t tab, FrameProc viewProc, FrameProc pageProc) {
        const CtlViewPageDesc content = {0, pageProc, 0};
        const CtlPageItem item = {TextGet(AF_TAB_TEXTS[tab]), AF_VIEW_STYLE, (int32_t)tab, viewProc,
                                  (uintptr_t)&content};
        CtlPageAddPage(tabs, item);
    }
    void ShowAgent(uint32_t agent) {
        if (!agent || agent == m_agent) return;
        m_agent = agent;
        ShowProfessions();
        if (const uint32_t name = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_NAME))
            if (const wchar* coded = AttribCallsGet().agentName(agent)) CtlTextSetText(name, coded);
    }
    void ShowProfessions() {
        const uint32_t text = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_PROFESSIONS);
        if (const wchar* coded = text ? AttribFrameProfessions(m_agent) : nullptr) CtlTextSetText(text, coded);
    }

    uint32_t m_agent = 0;
};

} // namespace

uint32_t AttribFrameStartTab(uint32_t remembered, bool mobileHud) {
    if (remembered == ATTRIB_TAB_NONE) return mobileHud ? ATTRIB_TAB_DECK : ATTRIB_TAB_FACTIONS;
    if (!mobileHud && remembered == ATTRIB_TAB_DECK) return ATTRIB_TAB_FACTIONS;
    return remembered < ATTRIB_TAB_NONE ? remembered : ATTRIB_TAB_FACTIONS;
}

uint32_t& AttribFrameRememberedTab() {
    return s_rememberedTab;
}

const wchar* AttribFrameProfessions(uint32_t agent) {
    const AttribCalls& calls = AttribCallsGet();
    uint32_t primary = 0, secondary = 0;
    calls.professions(agent, &primary, &secondary);
    if (primary && secondary) {
        TArray<wchar> first, second;
        TextAppendCoded(&first, TextGet(calls.professionName(primary)));
        TextAppendCoded(&second, TextGet(calls.professionName(secondary)));
        return TextFormat(AF_TEXT_PROFESSIONS, TEXT_PARAM_SEGMENT1, (const wchar*)first.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                          (const wchar*)second.Ptr());
    }
    if (primary) return TextGet(calls.professionName(primary));
    return nullptr;
}

int32_t AttribFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribFrame>::Proc(hdr, msg, result);
}
