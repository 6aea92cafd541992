// VnTabard.cpp: the guild tabard designer and its colour, emblem and pattern pickers.
#include "Vq/Ui/Game/Vendor/VnTabard.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlColorPick.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/Vendor/VnGuildLocal.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiMsg.h"

#include <cstring>

namespace {

constexpr uint32_t VN_TABARD_TEXT_EMPTY = 1037, VN_TABARD_TEXT_HELP = 1027, VN_TABARD_TEXT_CANCEL = 967,
                   VN_TABARD_TEXT_ACCEPT = 35, VN_TABARD_TEXT_RANDOM = 34, VN_TABARD_TEXT_SLOT_EMBLEM = 1029,
                   VN_TABARD_TEXT_SLOT_BACKGROUND = 1030, VN_TABARD_TEXT_SLOT_PATTERN = 1031,
                   VN_TABARD_TEXT_PATTERN = 1028;
constexpr int32_t VN_TABARD_HELP_TEXT_STYLE = 8;
constexpr uint32_t VN_TABARD_STYLE_SLOT_FIRST = 0x180000, VN_TABARD_STYLE_SLOT = 0x80000,
                   VN_TABARD_STYLE_PATTERN_TEXT = 0x4000;
constexpr uint32_t VN_TABARD_GRID_BRIGHTNESS = 8, VN_TABARD_GRID_ROWS = 4;
constexpr float VN_TABARD_EMBLEM_SIZE = 64;
// The doll's views: the whole figure, and the back with the cape.
constexpr GmAgentDollView VN_TABARD_VIEW_FULL = {1, 0}, VN_TABARD_VIEW_ZOOM = {6, 0};

enum : uint32_t { VN_TABARD_MODE_NONE = 0, VN_TABARD_MODE_EMPTY = 1, VN_TABARD_MODE_DESIGNER = 2 };

uint32_t VnTabardButton(uint32_t parent, uint32_t style, uint32_t code, uint32_t textId, const wchar* name) {
    const CtlBtnCreateParam caption = {textId ? TextGet(textId) : nullptr};
    return FrameCreate(parent, style, code, UiCtlBtnProc, (uintptr_t)&caption, name);
}

uint32_t VnTabardPack(uint32_t color, uint32_t brightness) {
    return (color & (VN_TABARD_COLORS - 1)) << 4 | (brightness & (VN_TABARD_BRIGHTNESS - 1));
}

// ---- Colour picker

class VnTabardColor : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uint32_t* cape = *(const uint32_t* const*)record;
        CtlBtnSetChecked(VnTabardButton(frameId, VN_TABARD_STYLE_SLOT_FIRST, VN_TABARD_COLOR_SLOT_EMBLEM,
                                        VN_TABARD_TEXT_SLOT_EMBLEM, u"BtnEmblem"),
                         1);
        VnTabardButton(frameId, VN_TABARD_STYLE_SLOT, VN_TABARD_COLOR_SLOT_BACKGROUND,
                       VN_TABARD_TEXT_SLOT_BACKGROUND, u"BtnBackground");
        VnTabardButton(frameId, VN_TABARD_STYLE_SLOT, VN_TABARD_COLOR_SLOT_PATTERN,
                       VN_TABARD_TEXT_SLOT_PATTERN, u"BtnPattern");
        uint32_t colors[VN_TABARD_COLORS];
        for (uint32_t i = 0; i < VN_TABARD_COLORS; ++i)
            colors[i] = VnTabardPack(i, VN_TABARD_GRID_BRIGHTNESS);
        const GmCtlColorPickCreate grid = {colors, 1, 0, VN_TABARD_COLORS, VN_TABARD_GRID_ROWS, -1};
        FrameCreate(frameId, 0, VN_TABARD_COLOR_CHILD_GRID, GmCtlColorPickProc, (uintptr_t)&grid,
                    u"ColorPick");
        const CtlSliderRange range = {0, (int32_t)VN_TABARD_BRIGHTNESS - 1};
        const uint32_t slider =
            FrameCreate(frameId, 0, VN_TABARD_COLOR_CHILD_BRIGHTNESS, UiCtlSliderSkinProc, 0, u"Brightness");
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, (uintptr_t)&range, nullptr);
        FrameApplyForm(frameId, u"VnGuildTabardColor");
        for (auto& slot : m_slots) slot = {0, VN_TABARD_GRID_BRIGHTNESS};
        if (cape)
            Read(cape);
        else
            Show();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_TABARD_COLOR_SLOT_BACKGROUND:
        case VN_TABARD_COLOR_SLOT_EMBLEM:
        case VN_TABARD_COLOR_SLOT_PATTERN:
            if (n.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            m_current = n.childCode;
            Show();
            return;
        case VN_TABARD_COLOR_CHILD_BRIGHTNESS:
            if (n.notifyId != CTL_SLIDER_NOTIFY_CHANGED && n.notifyId != CTL_SLIDER_NOTIFY_RELEASED) return;
            m_slots[m_current].brightness = (uint32_t)n.wparam & (VN_TABARD_BRIGHTNESS - 1);
            Tint();
            FrameNotify(frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
            return;
        case VN_TABARD_COLOR_CHILD_GRID:
            if (n.notifyId != GM_CTL_COLOR_PICK_NOTIFY_PICKED || n.wparam >= VN_TABARD_COLORS) return;
            m_slots[m_current].color = (uint32_t)n.wparam;
            FrameNotify(frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case VN_TABARD_PICKER_MSG_RANDOMIZE:
            for (auto& slot : m_slots) {
                slot.brightness = VnGuildCallsGet().random() & (VN_TABARD_BRIGHTNESS - 1);
                slot.color = VnGuildCallsGet().random() & (VN_TABARD_COLORS - 1);
            }
            Show();
            return true;
        case VN_TABARD_PICKER_MSG_WRITE: {
            uint32_t* cape = (uint32_t*)result;
            cape[VN_TABARD_WORD_BACKGROUND] = Packed(VN_TABARD_COLOR_SLOT_BACKGROUND);
            cape[VN_TABARD_WORD_EMBLEM_COLOR] = Packed(VN_TABARD_COLOR_SLOT_EMBLEM);
            cape[VN_TABARD_WORD_PATTERN_COLOR] = Packed(VN_TABARD_COLOR_SLOT_PATTERN);
            return true;
        }
        case VN_TABARD_PICKER_MSG_READ:
            Read((const uint32_t*)msg);
            return true;
        default:
            return false;
        }
    }

private:
    struct Slot {
        uint32_t color, brightness;
    };
    uint32_t Packed(uint32_t slot) const {
        return VnTabardPack(m_slots[slot].color, m_slots[slot].brightness);
    }
    void Read(const uint32_t* cape) {
        const uint32_t words[3] = {cape[VN_TABARD_WORD_BACKGROUND], cape[VN_TABARD_WORD_EMBLEM_COLOR],
                                   cape[VN_TABARD_WORD_PATTERN_COLOR]};
        for (unsigned i = 0; i < 3; ++i)
            m_slots[i] = {words[i] >> 4 & (VN_TABARD_COLORS - 1), words[i] & (VN_TABARD_BRIGHTNESS - 1)};
        Show();
    }
    // The slider shows the current slot's brightness, the grid its colours at that brightness.
    void Show() {
        CtlSliderSetValue(FrameGetChild(frameId, VN_TABARD_COLOR_CHILD_BRIGHTNESS),
                          (int32_t)m_slots[m_current].brightness);
        Tint();
    }
    void Tint() {
        uint32_t colors[VN_TABARD_COLORS];
        for (uint32_t i = 0; i < VN_TABARD_COLORS; ++i)
            colors[i] = VnTabardPack(i, m_slots[m_current].brightness);
        const GmCtlColorPickBuild build = {colors, (int32_t)m_slots[m_current].color};
        FrameSendMsg(FrameGetChild(frameId, VN_TABARD_COLOR_CHILD_GRID), GM_CTL_COLOR_PICK_MSG_BUILD,
                     (uintptr_t)&build, nullptr);
    }

    Slot m_slots[3] = {};
    uint32_t m_current = VN_TABARD_COLOR_SLOT_EMBLEM;
};

// ---- Emblem picker

class VnTabardEmblemElement : public UiCtlHandler {
public:
    void OnMouseDown(uintptr_t record) override {
        if (((const FrameMsgMouse*)record)->button == 0)
            FrameNotify(frameId, VN_TABARD_EMBLEM_NOTIFY_PRESSED, 0, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != VN_TABARD_EMBLEM_MSG_SELECTED) return false;
        *answer = 0;
        m_selected = msg != 0;
        return true;
    }
    bool m_selected = false;
};

// The row of emblems: passes an element's press on to the picker with the element's emblem.
class VnTabardEmblemList : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t firstRow = VN_TABARD_EMBLEMS / 2;
        for (uint32_t emblem = 0; emblem < VN_TABARD_EMBLEMS; ++emblem) {
            const uint32_t element =
                FrameCreate(frameId, 0, emblem, VnGuildTabardEmblemElementProc, emblem, nullptr);
            const uint32_t row = emblem < firstRow ? 0 : 1, column = row ? emblem - firstRow : emblem;
            FrameSetRect(element, {column * VN_TABARD_EMBLEM_SIZE, row * VN_TABARD_EMBLEM_SIZE},
                         {VN_TABARD_EMBLEM_SIZE, VN_TABARD_EMBLEM_SIZE});
        }
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.notifyId == VN_TABARD_EMBLEM_NOTIFY_PRESSED)
            FrameNotify(frameId, VN_TABARD_EMBLEM_NOTIFY_PRESSED, n.childCode, 0);
    }
};

int32_t VnTabardEmblemListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTabardEmblemList>::Proc(hdr, msg, result);
}

class VnTabardEmblem : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uint32_t* cape = *(const uint32_t* const*)record;
        FrameCreate(frameId, 0, VN_TABARD_EMBLEM_CHILD_LIST, VnTabardEmblemListProc, 0, u"Emblems");
        FrameApplyForm(frameId, u"VnGuildTabardEmblem");
        if (cape) Select(cape[VN_TABARD_WORD_EMBLEM] % VN_TABARD_EMBLEMS);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != VN_TABARD_EMBLEM_CHILD_LIST || n.notifyId != VN_TABARD_EMBLEM_NOTIFY_PRESSED)
            return;
        if (n.wparam >= VN_TABARD_EMBLEMS) return;
        Select((uint32_t)n.wparam);
        FrameNotify(frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case VN_TABARD_PICKER_MSG_RANDOMIZE: {
            uint32_t emblem = VnGuildCallsGet().random() % VN_TABARD_EMBLEMS;
            if (emblem == m_emblem) emblem = (emblem + 1) % VN_TABARD_EMBLEMS;
            Select(emblem);
            return true;
        }
        case VN_TABARD_PICKER_MSG_WRITE:
            ((uint32_t*)result)[VN_TABARD_WORD_EMBLEM] = m_emblem;
            return true;
        case VN_TABARD_PICKER_MSG_READ:
            Select(((const uint32_t*)msg)[VN_TABARD_WORD_EMBLEM] % VN_TABARD_EMBLEMS);
            return true;
        default:
            return false;
        }
    }

private:
    void Select(uint32_t emblem) {
        const uint32_t list = FrameGetChild(frameId, VN_TABARD_EMBLEM_CHILD_LIST);
        FrameSendMsg(FrameGetChild(list, m_emblem), VN_TABARD_EMBLEM_MSG_SELECTED, 0, nullptr);
        m_emblem = emblem;
        FrameSendMsg(FrameGetChild(list, m_emblem), VN_TABARD_EMBLEM_MSG_SELECTED, 1, nullptr);
    }

    uint32_t m_emblem = 0;
};

// ---- Pattern picker

class VnTabardPattern : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uint32_t* cape = *(const uint32_t* const*)record;
        CtlTextSetText(FrameCreate(frameId, VN_TABARD_STYLE_PATTERN_TEXT, VN_TABARD_PATTERN_CHILD_TEXT,
                                   CtlTextProc, 0, u"TxtPattern"),
                       TextGet(VN_TABARD_TEXT_PATTERN));
        VnTabardButton(frameId, 0, VN_TABARD_PATTERN_CHILD_LEFT_LARGE, 0, u"BtnLeftLarge");
        VnTabardButton(frameId, 0, VN_TABARD_PATTERN_CHILD_LEFT, 0, u"BtnLeft");
        VnTabardButton(frameId, 0, VN_TABARD_PATTERN_CHILD_RIGHT, 0, u"BtnRight");
        VnTabardButton(frameId, 0, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, 0, u"BtnRightLarge");
        FrameApplyForm(frameId, u"VnGuldTabardPattern");
        if (cape) Read(cape);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED || n.childCode < VN_TABARD_PATTERN_CHILD_LEFT_LARGE ||
            n.childCode > VN_TABARD_PATTERN_CHILD_RIGHT_LARGE)
            return;
        VnTabardPatternStep(n.childCode, &m_pattern, &m_variant);
        FrameNotify(frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case VN_TABARD_PICKER_MSG_RANDOMIZE:
            m_pattern = VnGuildCallsGet().random() % VN_TABARD_PATTERNS;
            m_variant = VnGuildCallsGet().random() % VN_TABARD_VARIANTS;
            return true;
        case VN_TABARD_PICKER_MSG_WRITE: {
            uint32_t* cape = (uint32_t*)result;
            uint32_t current[VN_GUILD_CAPE_WORDS] = {};
            cape[VN_TABARD_WORD_PATTERN] = m_pattern;
            cape[VN_TABARD_WORD_VARIANT] = m_variant;
            cape[VN_TABARD_WORD_FLAGS] =
                VnGuildCallsGet().ownCape(current) ? current[VN_TABARD_WORD_FLAGS] : 0;
            return true;
        }
        case VN_TABARD_PICKER_MSG_READ:
            Read((const uint32_t*)msg);
            return true;
        default:
            return false;
        }
    }

private:
    void Read(const uint32_t* cape) {
        m_pattern = cape[VN_TABARD_WORD_PATTERN] % VN_TABARD_PATTERNS;
        m_variant = cape[VN_TABARD_WORD_VARIANT] % VN_TABARD_VARIANTS;
    }

    uint32_t m_pattern = 0, m_variant = 0;
};

// ---- Page

class VnGuildTabard : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const VnServiceRecord* service = record ? (const VnServiceRecord*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->service != CHAR_TRANSACTION_GUILD_TABARD)
            ASSERT_TEXT("param->service == CHAR_TRANSACTION_GUILD_TABARD");
        m_price = service->words[1];
        if (VnGuildCallsGet().ownGuild())
            BuildDesigner();
        else
            BuildEmpty();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_TABARD_CHILD_CANCEL:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_TABARD_CHILD_ZOOM:
            if (n.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            FrameSendMsg(Child(VN_TABARD_CHILD_DOLL), AGENT_DOLL_MSG_VIEW,
                         (uintptr_t)(m_zoom ? &VN_TABARD_VIEW_ZOOM : &VN_TABARD_VIEW_FULL), nullptr);
            m_zoom = !m_zoom;
            return;
        case VN_TABARD_CHILD_ACCEPT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Accept();
            return;
        case VN_TABARD_CHILD_RANDOM:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Randomize();
            return;
        case VN_TABARD_CHILD_COLOR:
        case VN_TABARD_CHILD_EMBLEM:
        case VN_TABARD_CHILD_PATTERN:
            if (n.notifyId != VN_TABARD_PICKER_NOTIFY_CHANGED || m_mode != VN_TABARD_MODE_DESIGNER) return;
            FrameSendMsg(n.childId, VN_TABARD_PICKER_MSG_WRITE, 0, m_design);
            Wear();
            UpdateAccept();
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_GUILD_OWN:
            if (m_mode == VN_TABARD_MODE_EMPTY) {
                Clear();
                BuildDesigner();
            } else {
                UpdateAccept();
            }
            return true;
        case UI_MSG_GUILD_RESET:
            if (m_mode == VN_TABARD_MODE_DESIGNER) {
                Clear();
                BuildEmpty();
            }
            return true;
        case UI_MSG_ITEM_0EC:
        case UI_MSG_GUILD_RANK:
            UpdateAccept();
            return true;
        case VN_UI_TRANSACTION_DONE:
            if (words && words[0] == CHAR_TRANSACTION_GUILD_TABARD && m_issued) {
                m_issued = false;
                FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            }
            return true;
        case VN_UI_TRANSACTION_FAILED:
            if (words && words[0] == CHAR_TRANSACTION_GUILD_TABARD && m_issued) {
                m_issued = false;
                UpdateAccept();
                ShowFailure(words[1]);
            }
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void BuildEmpty() {
        m_mode = VN_TABARD_MODE_EMPTY;
        CtlTextSetText(FrameCreate(frameId, 0, VN_TABARD_CHILD_HELP, CtlTextProc, 0, u"TxtHelp"),
                       TextGet(VN_TABARD_TEXT_EMPTY));
        VnTabardButton(frameId, 0, VN_TABARD_CHILD_CANCEL, VN_TABARD_TEXT_CANCEL, u"BtnCancel");
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_OWN);
        FrameApplyForm(frameId, u"VnGuildTabard-Empty");
    }
    void BuildDesigner() {
        m_mode = VN_TABARD_MODE_DESIGNER;
        m_zoom = true;
        for (uint32_t msgId : {VN_UI_TRANSACTION_FAILED, VN_UI_TRANSACTION_DONE, UI_MSG_ITEM_0EC,
                               UI_MSG_GUILD_RANK, UI_MSG_GUILD_RESET, UI_MSG_GUILD_OWN})
            FrameSubscribeMsg(frameId, msgId);
        const uint32_t help = FrameCreate(frameId, 0, VN_TABARD_CHILD_HELP, CtlTextProc, 0, u"TxtHelp");
        CtlTextSetText(help, TextGet(VN_TABARD_TEXT_HELP));
        FrameSetTextStyle(help, VN_TABARD_HELP_TEXT_STYLE);
        const uint32_t doll = FrameCreate(frameId, 0, VN_TABARD_CHILD_DOLL, GmAgentDollProc, 0, u"Doll");
        FrameSetDepthLayer(doll, -1);
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, VnCallsGet().controlledAgent(), nullptr);
        FrameSendMsg(doll, AGENT_DOLL_MSG_VIEW, (uintptr_t)&VN_TABARD_VIEW_FULL, nullptr);
        VnTabardButton(frameId, 0, VN_TABARD_CHILD_ZOOM, 0, u"BtnZoom");
        uint32_t cape[VN_GUILD_CAPE_WORDS] = {};
        m_hasCape = VnGuildCallsGet().ownCape(cape);
        if (m_hasCape) VnTabardCapeInRange(cape);
        const uint32_t* given = m_hasCape ? cape : nullptr;
        FrameCreate(frameId, 0, VN_TABARD_CHILD_COLOR, VnGuildTabardColorProc, (uintptr_t)given,
                    u"ColorPicker");
        FrameCreate(frameId, 0, VN_TABARD_CHILD_PATTERN, VnGuildTabardPatternProc, (uintptr_t)given,
                    u"PatternPicker");
        FrameCreate(frameId, 0, VN_TABARD_CHILD_EMBLEM, VnGuildTabardEmblemProc, (uintptr_t)given,
                    u"EmblemPicker");
        FrameSendMsg(FrameCreate(frameId, 0, VN_TABARD_CHILD_GOLD, GmGoldProc, 0, u"Gold"),
                     GM_GOLD_MSG_SET_AMOUNT, m_price, nullptr);
        VnTabardButton(frameId, 0, VN_TABARD_CHILD_ACCEPT, VN_TABARD_TEXT_ACCEPT, u"BtnAccept");
        VnTabardButton(frameId, 0, VN_TABARD_CHILD_RANDOM, VN_TABARD_TEXT_RANDOM, u"BtnRandom");
        VnTabardButton(frameId, 0, VN_TABARD_CHILD_CANCEL, VN_TABARD_TEXT_CANCEL, u"BtnCancel");
        FrameApplyForm(frameId, u"VnGuildTabard-Full");
        if (m_hasCape) {
            std::memcpy(m_design, cape, sizeof(m_design));
            Wear();
        } else {
            Randomize();
        }
        UpdateAccept();
    }
    // Leaving one layout for the other: the children go and the layout's subscriptions with them.
    void Clear() {
        for (uint32_t msgId : {VN_UI_TRANSACTION_FAILED, VN_UI_TRANSACTION_DONE, UI_MSG_ITEM_0EC,
                               UI_MSG_GUILD_RANK, UI_MSG_GUILD_RESET, UI_MSG_GUILD_OWN})
            FrameUnsubscribeMsg(frameId, msgId);
        FrameDestroyChildren(frameId);
        m_issued = false;
        m_mode = VN_TABARD_MODE_NONE;
    }
    void Randomize() {
        for (uint32_t code : {VN_TABARD_CHILD_COLOR, VN_TABARD_CHILD_PATTERN, VN_TABARD_CHILD_EMBLEM}) {
            FrameSendMsg(Child(code), VN_TABARD_PICKER_MSG_RANDOMIZE, 0, nullptr);
            FrameSendMsg(Child(code), VN_TABARD_PICKER_MSG_WRITE, 0, m_design);
        }
        Wear();
        UpdateAccept();
    }
    void Wear() {
        GmDollDyeRecord worn;
        std::memcpy(worn.words, m_design, sizeof(worn.words));
        FrameSendMsg(Child(VN_TABARD_CHILD_DOLL), AGENT_DOLL_MSG_CAPE, (uintptr_t)&worn, nullptr);
    }
    bool CanAccept() const {
        const VnGuildCalls& guild = VnGuildCallsGet();
        if (m_issued || !guild.ownGuild() || VnCallsGet().gold() < m_price ||
            guild.ownRank() < VN_TABARD_MIN_RANK)
            return false;
        uint32_t current[VN_GUILD_CAPE_WORDS] = {};
        if (!guild.ownCape(current)) return true;
        VnTabardCapeInRange(current);
        return std::memcmp(current, m_design, sizeof(m_design)) != 0;
    }
    void UpdateAccept() {
        if (const uint32_t accept = Child(VN_TABARD_CHILD_ACCEPT)) FrameEnable(accept, CanAccept());
    }
    void Accept() {
        if (!CanAccept()) return;
        FrameEnable(Child(VN_TABARD_CHILD_ACCEPT), 0);
        // Why: the character module refuses while the character is blocked; the page shows that failure at
        // once instead of waiting for an answer that never comes.
        if (!VnGuildCallsGet().sendTabard(m_price, m_design)) {
            UpdateAccept();
            ShowFailure(VN_REASON_REFUSED);
            return;
        }
        m_issued = true;
    }
    void ShowFailure(uint32_t reason) {
        if (const uint32_t old = Child(VN_TABARD_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_TABARD_CHILD_MESSAGE, UiCtlMsgBoxProc,
                    (uintptr_t)TextGet(VnTransactionErrorText(CHAR_TRANSACTION_GUILD_TABARD, reason)),
                    nullptr);
    }

    uint32_t m_price = 0;
    uint32_t m_mode = VN_TABARD_MODE_NONE;
    bool m_issued = false;
    bool m_zoom = true;
    bool m_hasCape = false;
    uint32_t m_design[VN_GUILD_CAPE_WORDS] = {};
};

} // namespace

void VnTabardCapeInRange(uint32_t* cape) {
    for (unsigned word :
         {VN_TABARD_WORD_BACKGROUND, VN_TABARD_WORD_PATTERN_COLOR, VN_TABARD_WORD_EMBLEM_COLOR})
        cape[word] %= VN_TABARD_COLORS * VN_TABARD_BRIGHTNESS;
    cape[VN_TABARD_WORD_PATTERN] %= VN_TABARD_PATTERNS;
    cape[VN_TABARD_WORD_VARIANT] %= VN_TABARD_VARIANTS;
    cape[VN_TABARD_WORD_EMBLEM] %= VN_TABARD_EMBLEMS;
}

void VnTabardPatternStep(uint32_t button, uint32_t* pattern, uint32_t* variant) {
    switch (button) {
    case VN_TABARD_PATTERN_CHILD_LEFT_LARGE:
        *pattern = (*pattern + VN_TABARD_PATTERNS - 1) % VN_TABARD_PATTERNS;
        return;
    case VN_TABARD_PATTERN_CHILD_RIGHT_LARGE:
        *pattern = (*pattern + 1) % VN_TABARD_PATTERNS;
        return;
    case VN_TABARD_PATTERN_CHILD_LEFT:
        if (*variant) {
            --*variant;
            return;
        }
        *variant = VN_TABARD_VARIANTS - 1;
        *pattern = (*pattern + VN_TABARD_PATTERNS - 1) % VN_TABARD_PATTERNS;
        return;
    case VN_TABARD_PATTERN_CHILD_RIGHT:
        if (*variant + 1 < VN_TABARD_VARIANTS) {
            ++*variant;
            return;
        }
        *variant = 0;
        *pattern = (*pattern + 1) % VN_TABARD_PATTERNS;
        return;
    default:
        return;
    }
}

int32_t VnGuildTabardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnGuildTabard>::Proc(hdr, msg, result);
}
int32_t VnGuildTabardColorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTabardColor>::Proc(hdr, msg, result);
}
int32_t VnGuildTabardEmblemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTabardEmblem>::Proc(hdr, msg, result);
}
int32_t VnGuildTabardPatternProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTabardPattern>::Proc(hdr, msg, result);
}
int32_t VnGuildTabardEmblemElementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTabardEmblemElement>::Proc(hdr, msg, result);
}
