// CrName.cpp: the name pane "Name" (the title and the name entry that tells the context whether the typed
// name is acceptable) and the mode pane "Modes" (up to three check boxes that set the creation flags).
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrPanes.h"

#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiNameCreator.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace {

constexpr uint32_t CR_NAME_CHILD_TITLE = 0, CR_NAME_CHILD_ENTRY = 1;
constexpr uint32_t CR_NAME_TITLE_TEXT = 359;
constexpr int32_t CR_NAME_TITLE_TEXT_STYLE = 7;
constexpr uint32_t CR_NAME_TITLE_COLOUR = 0xffffeab8;
constexpr uint32_t CR_NAME_ENTRY_STYLE = 768;
constexpr uint32_t CR_NAME_SOUND = 175334;
constexpr float CR_NAME_GAP = 4;
constexpr unsigned CR_MODE_FEATURE_SELF_FOUND = 9;
constexpr float CR_MODE_GAP = 4;

CrContext* CrPaneContext(uintptr_t record, const char* who) {
    const uintptr_t* param = (const uintptr_t*)record;
    CrContext* context = param ? (CrContext*)*param : nullptr;
    if (!context) LogMsg(LOG_ERROR, "%s: no creation context; the pane stays empty", who);
    return context;
}

class CrNamePane : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        const uint32_t entry = FrameGetChild(frameId, CR_NAME_CHILD_ENTRY);
        *answer = 0;
        switch (hdr->msgId) {
        case CR_NAME_MSG_GET:
            if (entry && result) *answer = FrameSendMsg(entry, UI_NAME_CREATOR_MSG_GET_TEXT, msg, result);
            return true;
        case CR_NAME_MSG_DROP_FOCUS:
            if (entry) FrameSendMsg(entry, UI_NAME_CREATOR_MSG_RELEASE_FOCUS, 0, nullptr);
            return true;
        default: return false;
        }
    }
    void OnCreate(uintptr_t record) override {
        m_context = CrPaneContext(record, "CrNamePane::OnCreate");
        const uint32_t title = FrameCreate(frameId, 0, CR_NAME_CHILD_TITLE, CtlTextProc,
                                           (uintptr_t)TextGet(CR_NAME_TITLE_TEXT), nullptr);
        FrameSetTextStyle(title, CR_NAME_TITLE_TEXT_STYLE);
        CtlTextSetColor(title, CR_NAME_TITLE_COLOUR);
        const uint32_t entry = FrameCreate(frameId, CR_NAME_ENTRY_STYLE, CR_NAME_CHILD_ENTRY, UiNameCreatorProc,
                                           NAME_CREATOR_CHARACTER, nullptr);
        FrameSetKeyFocus(entry);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!m_context || !notify || notify->childCode != CR_NAME_CHILD_ENTRY ||
            notify->notifyId != UI_NAME_CREATOR_NOTIFY_CHANGED)
            return;
        CharCreateCallsGet().playSound(CR_NAME_SOUND);
        uint32_t valid = 0;
        FrameSendMsg(notify->childId, UI_NAME_CREATOR_MSG_IS_VALID, 0, &valid);
        m_context->SetNameValid(valid != 0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        MathVec2 title = {}, entry = {};
        Sizes(&title, &entry);
        if (const uint32_t frame = FrameGetChild(frameId, CR_NAME_CHILD_ENTRY))
            FrameSetRect(frame, {0, 0}, {layout->width, entry.y});
        if (const uint32_t frame = FrameGetChild(frameId, CR_NAME_CHILD_TITLE))
            FrameSetRect(frame, {0, entry.y + CR_NAME_GAP}, {layout->width, title.y});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        MathVec2 title = {}, entry = {};
        Sizes(&title, &entry);
        *measure->result = {std::max(title.x, entry.x), title.y + CR_NAME_GAP + entry.y};
    }

private:
    void Sizes(MathVec2* title, MathVec2* entry) const {
        if (const uint32_t frame = FrameGetChild(frameId, CR_NAME_CHILD_TITLE)) FrameGetPreferredSize(title, frame);
        if (const uint32_t frame = FrameGetChild(frameId, CR_NAME_CHILD_ENTRY)) FrameGetPreferredSize(entry, frame);
    }
    CrContext* m_context = nullptr;
};

struct CrModeRow {
    uint32_t caption;
    uint32_t tooltip;
    uint32_t icon;
    uint32_t flag;
};
const CrModeRow s_crModes[] = {
    {79790, 79791, 0, CR_FLAG_MODE_A},
    {79878, 79879, 1, CR_FLAG_MODE_SELF_FOUND},
    {79792, 79793, 3, CR_FLAG_MODE_CHAPTER1},
};
constexpr uint32_t CR_MODE_BOXES = sizeof(s_crModes) / sizeof(s_crModes[0]);
// Where a box's tooltip goes: its anchor and alignment points.
constexpr uint32_t CR_MODE_TIP_ANCHOR = 10, CR_MODE_TIP_ALIGN = 3;

constexpr uint32_t CR_MODE_BOX_CHILD_ICON = 0;

bool CrModeBoxHasIcon(uint32_t box) {
    return FrameGetChild(box, CR_MODE_BOX_CHILD_ICON) != 0;
}

// The mode box: the game's check box with its mode's icon between the check image and the caption, as
// tall as the box and as wide as tall.
int32_t CrModeBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlBtnProc;
        break;
    case CR_MODE_BOX_MSG_ICON: {
        if (msg > UI_MODE_ICONS) {
            LogMsg(LOG_ERROR, "CrModeBoxProc: icon %u is not a mode icon; the box keeps its icon", (unsigned)msg);
            return 0;
        }
        if (const uint32_t old = FrameGetChild(hdr->frameId, CR_MODE_BOX_CHILD_ICON)) FrameDestroy(old);
        const uint32_t icon =
            FrameCreate(hdr->frameId, 0, CR_MODE_BOX_CHILD_ICON, UiCtlModeIconProc, msg, nullptr);
        // Why: the whole box takes the clicks that tick it, the icon among them.
        FrameSetMouseMask(icon, 0, ~0u);
        FrameInvalidateLayout(hdr->frameId);
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const uint32_t icon = FrameGetChild(hdr->frameId, CR_MODE_BOX_CHILD_ICON);
        if (!icon) break;
        const FrameMsgLayout* layout = (const FrameMsgLayout*)msg;
        CtlBtnMetrics metrics = {};
        FrameSendMsg(hdr->frameId, CTL_BTN_MSG_GET_METRICS, 0, &metrics);
        FrameSetRect(icon, {metrics.boxWidth + metrics.textGap, 0}, {layout->height, layout->height});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        MathVec2* size = ((const FrameMsgMeasure*)msg)->result;
        if (CrModeBoxHasIcon(hdr->frameId)) size->x += size->y;
        return answer;
    }
    case CTL_BTN_MSG_DRAW_CAPTION: {
        if (!CrModeBoxHasIcon(hdr->frameId)) break;
        FrameTextMsg shifted = *(const FrameTextMsg*)msg;
        shifted.rect.x0 += shifted.rect.y1 - shifted.rect.y0;
        return FrameCallBaseProc(hdr, (uintptr_t)&shifted, result);
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class CrModesPane : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (hdr->msgId != CR_MSG_CHAPTER_CHANGED && hdr->msgId != CR_MSG_FLAGS_CHANGED) return false;
        *answer = 0;
        if (hdr->msgId == CR_MSG_FLAGS_CHANGED && m_guard) return true;
        Build();
        FrameInvalidateLayout(frameId);
        return true;
    }
    void OnCreate(uintptr_t record) override {
        m_context = CrPaneContext(record, "CrModesPane::OnCreate");
        if (!m_context) return;
        FrameSubscribeMsg(frameId, CR_MSG_CHAPTER_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_FLAGS_CHANGED);
        Build();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!m_context || !notify || notify->childCode >= CR_MODE_BOXES) return;
        const uint32_t flag = s_crModes[notify->childCode].flag;
        m_guard = true;
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED) m_context->SetFlags(flag);
        if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED) m_context->ClearFlags(flag);
        m_guard = false;
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        float y = layout->height;
        for (uint32_t code = 0; code < CR_MODE_BOXES; ++code) {
            const uint32_t box = FrameGetChild(frameId, code);
            if (!box) continue;
            MathVec2 size = {};
            FrameGetPreferredSize(&size, box);
            y -= size.y;
            FrameSetRect(box, {0, y}, {layout->width, size.y});
            y -= CR_MODE_GAP;
        }
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        MathVec2 total = {};
        unsigned shown = 0;
        for (uint32_t code = 0; code < CR_MODE_BOXES; ++code) {
            const uint32_t box = FrameGetChild(frameId, code);
            if (!box) continue;
            MathVec2 size = {};
            FrameGetPreferredSize(&size, box);
            total.x = std::max(total.x, size.x);
            total.y += size.y + (shown++ ? CR_MODE_GAP : 0);
        }
        *measure->result = total;
    }

private:
    bool Shows(uint32_t code) const {
        if (m_context->IsPvp()) return false;
        switch (code) {
        case 1: return CrCallsGet().featureEnabled(CR_MODE_FEATURE_SELF_FOUND) != 0;
        case 2: return m_context->GetChosenChapter() == 1;
        default: return true;
        }
    }
    void Build() {
        for (uint32_t code = 0; code < CR_MODE_BOXES; ++code)
            if (const uint32_t box = FrameGetChild(frameId, code)) FrameDestroy(box);
        for (uint32_t code = 0; code < CR_MODE_BOXES; ++code) {
            if (!Shows(code)) continue;
            const uint32_t box = FrameCreate(frameId, CTL_BTN_STYLE_CHECKBOX, code, CrModeBoxProc, 0, nullptr);
            CtlBtnSetText(box, TextGet(s_crModes[code].caption));
            FrameSendMsg(box, CR_MODE_BOX_MSG_ICON, s_crModes[code].icon, nullptr);
            if (const wchar* tip = TextGet(s_crModes[code].tooltip); tip && *tip) {
                FrameSetTooltip(box, 0, UiTipTextProc, (uintptr_t)tip, (StrLen(tip) + 1) * (unsigned)sizeof(wchar));
                FrameSetTooltipPlacement(box, CR_MODE_TIP_ANCHOR, CR_MODE_TIP_ALIGN, {0, 0});
            }
            // Why: a box rebuilt by another pane shows the flag the create request will carry, not unticked.
            CtlBtnSetChecked(box, m_context->TestFlags(s_crModes[code].flag) ? 1 : 0);
        }
    }
    CrContext* m_context = nullptr;
    bool m_guard = false;
};

} // namespace

int32_t CrNameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrNamePane>::Proc(hdr, msg, result);
}

int32_t CrModesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrModesPane>::Proc(hdr, msg, result);
}
