// PtMember.cpp: the hero, henchman and team-agent entries of the party roster, their agent status bar and the
// commander toggle.
#include "Vq/Ui/Game/Party/PtMember.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Ui/Game/GmAgentStatus.h"
#include "Vq/Ui/Game/Party/PtEntry.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the party module's records into roster rows and keeps each commander toggle in step with
// its dialog. The entry procedures at the end pass their messages to handlers that share one base,
// which creates the children, lays out the row and answers the state query. For heroes and
// henchmen, activating the status bar sends a selection up to the parent, and the parent's
// selection message comes back down to set the highlight. A toggle click goes out as an open or
// close broadcast, while opened and closed broadcasts set the toggle. The toggles share one
// counted set of images, so entries use those images only when a button exists.
constexpr uint32_t PT_STATUS_STYLE_TRACK = 0x40000;
constexpr uint32_t PT_ENTRY_STYLE_COMPACT = 0x8000;
constexpr uint32_t PT_COMMANDER_STYLE = 0x10300; // a toggle
constexpr uint32_t PT_ICONS_STYLE = 0x300;
constexpr uint32_t PT_TEXT_NUMBER = 4;
// PT_COMMANDER_SIDE is both the button's size and the margin that hero rows reserve for it, so
// changing it moves the status bar of hero rows without a toggle too.
constexpr float PT_COMMANDER_SIDE = 20, PT_HERO_GAP = 2, PT_PORTRAIT_EXTRA = 4;
constexpr unsigned PT_MEMBER_MSG_GET_STATE = 120; // result: PtMemberState*
// The commander toggle's art: two 20 x 20 images (unchecked, checked) on a 64 x 32 picture; the highlight laid
// over a hovered toggle, one 32 x 32 image (the game's shared button highlight), in the layer between the
// button's image and its caption.
constexpr uint32_t PT_ART_COMMANDER = 301090, PT_ART_COMMANDER_HIGHLIGHT = 152636;
constexpr unsigned PT_COMMANDER_HIGHLIGHT_LAYER = 5, PT_COMMANDER_CAPTION_LAYER = 6;
constexpr uint32_t PT_COMMANDER_CAPTION = 0xFFFFFFFF, PT_COMMANDER_CAPTION_HOVER = 0xFFFFFF00;
constexpr uint32_t PT_COMMANDER_CAPTION_DISABLED = 0xFFA0A0A0;

// Shared by the toggles and by the entries that switch a toggle's image. They are valid while
// s_pt_commanderUsers is above zero, that is, while at least one toggle exists.
HFrameImageList s_pt_commanderImages, s_pt_commanderHighlight;
unsigned s_pt_commanderUsers;

// Preferred size of a child at the given width. A missing or hidden child counts as {0, 0}, so
// MeasureRow can add the result without checking first.
MathVec2 PtPreferred(uint32_t frameId, float width) {
    MathVec2 size = {0, 0};
    if (frameId && FrameIsShown(frameId)) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

// Adds the status bar's own bits to the style the entry passes on. The compact variant needs both
// a caller that allows it (the hero entry) and the compact bit on the entry frame.
uint32_t PtEntryStatusStyle(uint32_t frameId, bool compactHero) {
    uint32_t style = PtUtilGetEntryStyle(frameId);
    return style | (compactHero && FrameTestStyles(frameId, PT_ENTRY_STYLE_COMPACT) ? PT_STATUS_STYLE_COMPACT
                                                                                  : PT_STATUS_STYLE);
}

// Asks whoever listens to the broadcast. The answer starts at 0, so a question nobody answers
// reads as "not open". The agent id travels by address and lives only until the broadcast returns.
uint32_t PtAskWord(unsigned msgId, uint32_t agent) {
    uint32_t answer = 0;
    FrameBroadcastMsg(msgId, (uintptr_t)&agent, &answer);
    return answer;
}

// The selection is a local, so the receiver must copy it during the notification and not keep the
// pointer.
void PtNotifySelection(uint32_t frameId, uint32_t type, uint32_t valid, uint32_t id) {
    const PartySelection selection = {type, valid, id};
    FrameNotify(frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&selection, 0);
}

// The mouse mask covers the entry frame itself; the status bar is a child frame and is switched
// separately. An entry that stayed empty has no status child, and that step is then skipped.
void PtEnableEntry(uint32_t frameId, uintptr_t enable) {
    FrameSetMouseMask(frameId, enable ? PT_MOUSE_MASK_ENABLED : 0, enable ? 0 : 0xFFFFFFFF);
    if (const uint32_t status = FrameGetChild(frameId, PT_MEMBER_CHILD_STATUS)) FrameEnable(status, enable ? 1 : 0);
}

// The record a party UI message hands an entry; null (logged) when there is none.
const void* PtEntryRecord(uintptr_t createParam, const char* what) {
    const PartyUiEntry* record = (const PartyUiEntry*)createParam;
    if (record && record->entry) return record->entry;
    LogMsg(LOG_ERROR, "PtMember: a %s entry was created without its record; it stays empty", what);
    return nullptr;
}

// ---- Agent status bar of an entry

class PtCommanderBtn : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlBtnProc; }
    void OnCreate(uintptr_t) override {
        // The first toggle loads the images for all of them. The count goes up even if loading
        // fails, so that it still matches the decrement in OnDestroy.
        if (!s_pt_commanderUsers++) {
            s_pt_commanderImages = FrameImageListCreate(17, 7, 0, {20, 20}, {64, 32}, UiArtPath(PT_ART_COMMANDER).text, 2);
            s_pt_commanderHighlight = FrameImageListCreate(21, 14, 0x100000, {32, 32}, {32, 32},
                                                           UiArtPath(PT_ART_COMMANDER_HIGHLIGHT).text, 1);
        }
        CtlBtnSetImage(frameId, s_pt_commanderImages, 0);
    }
    void OnDestroy() override {
        // Only the last toggle to go releases the images. Clearing the handles afterwards keeps a
        // later reader from using closed ones; the next first toggle loads them again.
        if (--s_pt_commanderUsers) return;
        HandleCloseIfValid(s_pt_commanderImages);
        HandleCloseIfValid(s_pt_commanderHighlight);
        s_pt_commanderImages = s_pt_commanderHighlight = nullptr;
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Content is requested by layer, so the image is added only when the mask has this layer's
        // bit, 1 << 5 = 0x20. Without hover or without a loaded image the toggle stays plain.
        if (!(content.layerMask & (1u << PT_COMMANDER_HIGHLIGHT_LAYER)) || !Hovered() || !s_pt_commanderHighlight)
            return;
        FrameContentAddImage(frameId, {0, 0, content.width, content.height}, s_pt_commanderHighlight, 0,
                             PT_COMMANDER_HIGHLIGHT_LAYER, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        // Returning true marks the message as handled here; all other messages return false.
        switch (hdr->msgId) {
        case CTL_BTN_MSG_DRAW_CAPTION: {
            const FrameTextMsg& caption = *(const FrameTextMsg*)msg;
            if (caption.c) return true; // the hidden flash phase
            // Why: the number sits one unit up and left of the centre, where the art's face is.
            const MathRect& r = caption.rect;
            // With y growing upward, "up and left" means x - 1 and y + 1: a rectangle of {0, 0,
            // 20, 20} becomes {-1, 1, 19, 21}, keeping its size. The colour comes from
            // CaptionColour rather than from the message.
            FrameContentAddText(frameId, caption.text, caption.value, {r.x0 - 1, r.y0 + 1, r.x1 - 1, r.y1 + 1},
                                caption.a, FRAME_TEXT_STYLE_DEFAULT, caption.b, CaptionColour(),
                                (FrameTextParams*)caption.data, (TArray<HGrModel>*)caption.out,
                                PT_COMMANDER_CAPTION_LAYER);
            return true;
        }
        case PT_COMMANDER_MSG_GET_LOOK:
            // Uses the same hover and image test as OnContent, so the reported highlight agrees
            // with what is drawn. A null result is tolerated and still answered with 1.
            if (result) *(PtCommanderLook*)result = {Hovered() && s_pt_commanderHighlight, CaptionColour()};
            *answer = 1;
            return true;
        default:
            return false;
        }
    }

private:
    bool Hovered() const { return FrameHasMouseFocus(frameId) != 0; }
    uint32_t CaptionColour() const {
        // Disabled is tested first, so a disabled toggle under the pointer stays grey instead of
        // turning yellow.
        if (!FrameIsEnabled(frameId)) return PT_COMMANDER_CAPTION_DISABLED;
        return Hovered() ? PT_COMMANDER_CAPTION_HOVER : PT_COMMANDER_CAPTION;
    }
};

} // namespace

int32_t PtAgentPortraitProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Naming the base procedure at class creation is what lets FrameCallBaseProc below reach the
    // status control.
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        ((FrameClassCreate*)msg)->baseProc = GmAgentStatusProc;
        return 0;
    }
    // The base runs first because the adjustment below works on the size it has just written.
    const int32_t answer = FrameCallBaseProc(hdr, msg, result);
    if (hdr->msgId == FRAME_MSG_MEASURE && msg) {
        MathVec2* size = ((const FrameMsgMeasure*)msg)->result;
        const float pixel = FrameGetPixelSize();
        // For example, a base height of 20 becomes 24, which is then rounded to whole pixels. At a
        // pixel size of 1 or less the base height stays as it is.
        if (size && pixel > 1) size->y = FrameRoundToPixels(size->y + PT_PORTRAIT_EXTRA);
    }
    return answer;
}

int32_t PtAgentCommanderBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtCommanderBtn>::Proc(hdr, msg, result);
}

namespace {

// What the three entries share: the status bar, the commander button, enabling and the state query.
class PtMemberBase : public UiCtlHandler {
public:
    void OnEnable(uintptr_t record) override { PtEnableEntry(frameId, record); }
    // Each entry calls this before its own switch. It answers 1, the value PtMemberGetState checks
    // for, and reads the toggle live from the button, so no second copy of the checked state can
    // go stale.
    bool AnswerState(const FrameMsgHdr* hdr, void* result, int32_t* answer, uint32_t commanderCode) {
        if (hdr->msgId != PT_MEMBER_MSG_GET_STATE || !result) return false;
        PtMemberState& state = *(PtMemberState*)result;
        const uint32_t button = FrameGetChild(frameId, commanderCode);
        state = {m_agent, m_number, button != 0, button && FrameIsShown(button), button && CtlBtnIsChecked(button)};
        *answer = 1;
        return true;
    }

protected:
    uint32_t CreateStatus(bool compactHero, uint32_t extraClear = 0) {
        // extraClear is removed after the styles are combined, so it also takes out bits that came
        // from the entry's own style.
        const uint32_t style = PtEntryStatusStyle(frameId, compactHero) & ~extraClear;
        return FrameCreate(frameId, style, PT_MEMBER_CHILD_STATUS, PtAgentPortraitProc, m_agent, nullptr);
    }
    uint32_t CreateCommander(uint32_t code) {
        return FrameCreate(frameId, PT_COMMANDER_STYLE, code, PtAgentCommanderBtnProc, 0, nullptr);
    }
    void SetNumber(uint32_t code, uint32_t number) {
        // The number is stored before the button is looked up. An entry without a toggle, such as
        // another player's hero, thus still reports its number through the state query.
        m_number = number;
        if (const uint32_t button = FrameGetChild(frameId, code))
            CtlBtnSetText(button, TextFormat(PT_TEXT_NUMBER, TEXT_PARAM_NUM1, number));
    }
    // A commander dialog opened or closed: the toggle follows without notifying.
    void SetChecked(uint32_t code, bool checked, const char* what) {
        const uint32_t button = FrameGetChild(frameId, code);
        if (!button) {
            LogMsg(LOG_ERROR, "PtMember: %s commander message for agent %u, whose entry has no commander button; ignored",
                   what, m_agent);
            return;
        }
        // The checked state and the picture are two separate settings and must change together.
        // Image 0 is unchecked, 1 checked. The shared images are loaded here, since an existing
        // button holds a use of them.
        CtlBtnSetChecked(button, checked ? 1 : 0);
        CtlBtnSetImage(button, s_pt_commanderImages, checked ? 1 : 0);
    }
    // For clicks: the button has already changed its state by the time it notifies, so its checked
    // value picks the image.
    static void ShowChecked(uint32_t button) { CtlBtnSetImage(button, s_pt_commanderImages, CtlBtnIsChecked(button)); }
    // The message points to an agent word. An entry that was created empty has agent 0 and matches
    // nothing, not even a message for agent 0.
    bool ForThisAgent(uintptr_t msg) const { return msg && *(const uint32_t*)msg == m_agent && m_agent; }
    // Places the row from left to right: toggle, icons, status bar. With keepMargin the toggle's
    // space is reserved even when there is no toggle, so hero names line up. For a compact hero
    // row of 200 x 24 the toggle sits at y (24 - 20) / 2 = 2, the icons take 22 to 46, and the
    // status bar gets the remaining 154.
    void LayoutRow(const FrameMsgLayout& layout, uint32_t commanderCode, bool keepMargin, uint32_t iconsCode) {
        float x = 0;
        const uint32_t button = FrameGetChild(frameId, commanderCode);
        if (button && FrameIsShown(button)) {
            FrameSetRect(button, {0, (layout.height - PT_COMMANDER_SIDE) / 2}, {PT_COMMANDER_SIDE, PT_COMMANDER_SIDE});
            x = PT_COMMANDER_SIDE;
        } else if (keepMargin) {
            x = PT_COMMANDER_SIDE;
        }
        if (keepMargin) x += PT_HERO_GAP;
        // Code 0 means "no icons" here, because child 0 is the status bar. Team agents have to
        // pass 0: their toggle has the same child code, 1, as the icons of a hero entry.
        if (const uint32_t icons = iconsCode ? FrameGetChild(frameId, iconsCode) : 0) {
            FrameSetRect(icons, {x, 0}, {layout.height, layout.height});
            x += layout.height;
        }
        if (const uint32_t status = FrameGetChild(frameId, PT_MEMBER_CHILD_STATUS))
            FrameSetRect(status, {x, 0}, {std::max(0.0f, layout.width - x), layout.height});
    }
    // Companion of LayoutRow; left must be the width that LayoutRow puts before the icons or
    // status bar. The icons are square, so they add the row height to the width. With left 22,
    // icons and a status bar of 100 x 18, the height is max(18, 20) = 20 and the width 22 + 20 +
    // 100 = 142.
    void MeasureRow(const FrameMsgMeasure& measure, float left, bool icons) {
        if (!measure.result) return;
        const uint32_t status = FrameGetChild(frameId, PT_MEMBER_CHILD_STATUS);
        MathVec2 size = PtPreferred(status, std::max(0.0f, measure.width - left));
        float height = std::max(size.y, left > 0 ? PT_COMMANDER_SIDE : 0.0f);
        *measure.result = {left + (icons ? height : 0) + size.x, height};
    }

    uint32_t m_agent = 0;
    uint32_t m_number = 0;
};

// ---- Hero entry

class PtHero : public PtMemberBase {
public:
    void OnCreate(uintptr_t record) override {
        const PtCalls& calls = PtCallsGet();
        const PartyOwnedMember* hero = (const PartyOwnedMember*)PtEntryRecord(*(const uintptr_t*)record, "hero");
        if (!hero) return;
        // Both ids are needed: the dialog's open and close requests carry the hero id, while its
        // question and its opened and closed messages carry the agent id.
        m_agent = hero->agentId, m_hero = hero->hero, m_owner = hero->ownerId;
        // A hero in an outpost is always present: its name does not grey.
        CreateStatus(true, calls.mapKind() == PT_MAP_OUTPOST ? PT_STATUS_STYLE_TRACK : 0);
        if (FrameTestStyles(frameId, PT_ENTRY_STYLE_COMPACT))
            FrameCreate(frameId, PT_ICONS_STYLE, PT_MEMBER_CHILD_ICONS, PtProfessionIconsProc, m_agent, nullptr);
        // Only the local player's own heroes get a toggle. The dialog may already be open when the
        // entry is created, so its state is asked for once; the subscriptions then follow later
        // changes.
        if (m_owner == calls.playerId()) {
            CreateCommander(PT_MEMBER_CHILD_HERO_COMMANDER);
            SetChecked(PT_MEMBER_CHILD_HERO_COMMANDER, PtAskWord(PT_UI_HERO_COMMANDER_ASK, m_agent) != 0, "hero");
            FrameSubscribeMsg(frameId, PT_UI_HERO_COMMANDER_CLOSED);
            FrameSubscribeMsg(frameId, PT_UI_HERO_COMMANDER_OPENED);
        }
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == PT_MEMBER_CHILD_STATUS && notify.notifyId == AGENT_STATUS_NOTIFY_ACTIVATED) {
            uint32_t key;
            // A hero is selected by a key made from owner and agent. If no key can be made, no
            // selection is sent.
            if (PtUtilTryMakeHeroKey(m_owner, m_agent, &key))
                PtNotifySelection(frameId, PT_MEMBER_HERO, notify.wparam ? 1 : 0, key);
            return;
        }
        if (notify.childCode != PT_MEMBER_CHILD_HERO_COMMANDER) return;
        if (notify.notifyId != CTL_BTN_NOTIFY_CHECKED && notify.notifyId != CTL_BTN_NOTIFY_UNCHECKED) return;
        // The image is updated first, then the request goes out. The entry does not open the
        // dialog itself.
        ShowChecked(notify.childId);
        const uint32_t hero = m_hero;
        if (notify.notifyId == CTL_BTN_NOTIFY_CHECKED) FrameBroadcastMsg(PT_UI_HERO_COMMANDER_OPEN, (uintptr_t)&hero, nullptr);
        if (notify.notifyId == CTL_BTN_NOTIFY_UNCHECKED) FrameBroadcastMsg(PT_UI_HERO_COMMANDER_CLOSE, (uintptr_t)&hero, nullptr);
    }
    void OnLayout(uintptr_t record) override {
        LayoutRow(*(const FrameMsgLayout*)record, PT_MEMBER_CHILD_HERO_COMMANDER, true, PT_MEMBER_CHILD_ICONS);
    }
    void OnMeasure(uintptr_t record) override {
        // The left part is 20 + 2 = 22 whether or not this hero has a toggle, matching keepMargin
        // in OnLayout.
        MeasureRow(*(const FrameMsgMeasure*)record, PT_COMMANDER_SIDE + PT_HERO_GAP,
                   FrameGetChild(frameId, PT_MEMBER_CHILD_ICONS) != 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (AnswerState(hdr, result, answer, PT_MEMBER_CHILD_HERO_COMMANDER)) return true;
        switch (hdr->msgId) {
        case PT_ENTRY_MSG_SELECTION: {
            const PartySelection* selection = (const PartySelection*)msg;
            uint32_t owner, agent;
            if (!selection || selection->memberType != PT_MEMBER_HERO) break;
            PtUtilSplitHeroKey(selection->id, &owner, &agent);
            // Owner and agent must both match. The valid flag is passed on as the selected state,
            // so the same message sets the highlight or, with 0, removes it.
            if (owner == m_owner && agent == m_agent)
                if (const uint32_t status = FrameGetChild(frameId, PT_MEMBER_CHILD_STATUS))
                    FrameSendMsg(status, AGENT_STATUS_MSG_SET_SELECTED, selection->valid, nullptr);
            break;
        }
        case PT_ENTRY_MSG_SLOT:
            m_slot = (int32_t)msg;
            // Slots count from 0 and commander numbers from 1, so slot 0 shows 1.
            SetNumber(PT_MEMBER_CHILD_HERO_COMMANDER, (uint32_t)msg + 1);
            break;
        case PT_UI_HERO_COMMANDER_CLOSED:
        case PT_UI_HERO_COMMANDER_OPENED:
            if (ForThisAgent(msg)) SetChecked(PT_MEMBER_CHILD_HERO_COMMANDER, hdr->msgId == PT_UI_HERO_COMMANDER_OPENED, "hero");
            break;
        default: return false;
        }
        *answer = 0;
        return true;
    }

private:
    uint32_t m_hero = 0, m_owner = 0;
    int32_t m_slot = -1;
};

// ---- Henchman entry

class PtHenchman : public PtMemberBase {
public:
    void OnCreate(uintptr_t record) override {
        const PartyNpcMember* npc = (const PartyNpcMember*)PtEntryRecord(*(const uintptr_t*)record, "henchman");
        if (!npc) return;
        m_agent = npc->agentId;
        CreateStatus(false);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == PT_MEMBER_CHILD_STATUS && notify.notifyId == AGENT_STATUS_NOTIFY_ACTIVATED)
            PtNotifySelection(frameId, PT_MEMBER_HENCHMAN, notify.wparam ? 1 : 0, m_agent);
    }
    // 0xFFFFFFFF is a code this entry gives to no child, so the shared row code finds no toggle
    // and the status bar starts at x = 0.
    void OnLayout(uintptr_t record) override { LayoutRow(*(const FrameMsgLayout*)record, 0xFFFFFFFF, false, 0); }
    void OnMeasure(uintptr_t record) override { MeasureRow(*(const FrameMsgMeasure*)record, 0, false); }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (AnswerState(hdr, result, answer, 0xFFFFFFFF)) return true;
        if (hdr->msgId != PT_ENTRY_MSG_SELECTION) return false;
        const PartySelection* selection = (const PartySelection*)msg;
        // Henchmen are identified by the bare agent id. The member type must be compared as well,
        // because for a hero the same field holds an owner and agent key.
        if (selection && selection->memberType == PT_MEMBER_HENCHMAN && selection->id == m_agent)
            if (const uint32_t status = FrameGetChild(frameId, PT_MEMBER_CHILD_STATUS))
                FrameSendMsg(status, AGENT_STATUS_MSG_SET_SELECTED, selection->valid, nullptr);
        *answer = 0;
        return true;
    }
};

// ---- Team-agent entry

class PtTeamAgent : public PtMemberBase {
public:
    void OnCreate(uintptr_t record) override {
        const uint32_t* agent = (const uint32_t*)PtEntryRecord(*(const uintptr_t*)record, "team agent");
        if (!agent) return;
        m_agent = *agent;
        CreateStatus(false);
        // The toggle is created for every team agent, but hidden, since an agent can turn out to
        // be a pet later. Update then only has to show it.
        FrameShow(CreateCommander(PT_MEMBER_CHILD_AGENT_COMMANDER), 0);
        FrameSubscribeMsg(frameId, CHAR_UI_PET_ADDED);
        // The result is ignored at creation: the move notification is meant for an entry that
        // becomes a pet afterwards.
        Update();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != PT_MEMBER_CHILD_AGENT_COMMANDER) return;
        if (notify.notifyId != CTL_BTN_NOTIFY_CHECKED && notify.notifyId != CTL_BTN_NOTIFY_UNCHECKED) return;
        ShowChecked(notify.childId);
        // Unlike the hero dialog, the pet dialog is opened and closed by agent id.
        const uint32_t agent = m_agent;
        if (notify.notifyId == CTL_BTN_NOTIFY_CHECKED) FrameBroadcastMsg(PT_UI_PET_COMMANDER_OPEN, (uintptr_t)&agent, nullptr);
        if (notify.notifyId == CTL_BTN_NOTIFY_UNCHECKED) FrameBroadcastMsg(PT_UI_PET_COMMANDER_CLOSE, (uintptr_t)&agent, nullptr);
    }
    void OnLayout(uintptr_t record) override {
        LayoutRow(*(const FrameMsgLayout*)record, PT_MEMBER_CHILD_AGENT_COMMANDER, false, 0);
    }
    void OnMeasure(uintptr_t record) override {
        const uint32_t button = FrameGetChild(frameId, PT_MEMBER_CHILD_AGENT_COMMANDER);
        // Room for the toggle is counted only while it is shown, the same test LayoutRow uses. A
        // creature that is not a pet starts flush left.
        MeasureRow(*(const FrameMsgMeasure*)record, button && FrameIsShown(button) ? PT_COMMANDER_SIDE : 0, false);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (AnswerState(hdr, result, answer, PT_MEMBER_CHILD_AGENT_COMMANDER)) return true;
        *answer = 0;
        switch (hdr->msgId) {
        case CHAR_UI_PET_ADDED:
            if (!ForThisAgent(msg)) return true;
            if (Update()) FrameNotify(frameId, PT_ENTRY_NOTIFY_MOVE, m_agent, 0);
            return true;
        case PT_UI_PET_NUMBER_ASK:
            // The question reaches every subscribed entry, so only the one with this agent may
            // write the result; the others leave it alone.
            if (ForThisAgent(msg) && result) *(uint32_t*)result = m_number;
            return true;
        case PT_UI_PET_COMMANDER_CLOSED:
        case PT_UI_PET_COMMANDER_OPENED:
            if (ForThisAgent(msg)) SetChecked(PT_MEMBER_CHILD_AGENT_COMMANDER, hdr->msgId == PT_UI_PET_COMMANDER_OPENED, "pet");
            return true;
        default: return false;
        }
    }

private:
    // Shows the commander button of a pet with its number; true when the agent is a pet.
    bool Update() {
        const PtCalls& calls = PtCallsGet();
        const uint32_t button = FrameGetChild(frameId, PT_MEMBER_CHILD_AGENT_COMMANDER);
        const bool pet = calls.isPet(m_agent);
        // Acts only when the visibility really changes, which spares a new layout on repeated
        // calls. Showing the toggle moves the status bar and widens the row, hence both
        // invalidations.
        if (button && (FrameIsShown(button) != 0) != pet) {
            FrameShow(button, pet ? 1 : 0);
            FrameInvalidateLayout(frameId);
            FrameInvalidateSize(frameId);
        }
        if (!pet) return false;
        const unsigned position = calls.petPosition(m_agent);
        if (!position) {
            LogMsg(LOG_ERROR, "PtTeamAgentProc: agent %u is a pet missing from the pet list; numbered 0", m_agent);
            SetNumber(PT_MEMBER_CHILD_AGENT_COMMANDER, 0);
        } else {
            // Pets are numbered after the heroes, and their position counts from 1: with 3 heroes
            // the first pet gets 4. Position 0 means "not found" and is dealt with above.
            SetNumber(PT_MEMBER_CHILD_AGENT_COMMANDER, calls.heroCount() + position);
        }
        SetChecked(PT_MEMBER_CHILD_AGENT_COMMANDER, PtAskWord(PT_UI_PET_COMMANDER_ASK, m_agent) != 0, "pet");
        // Update runs again on each later pet message for this agent. The flag keeps the
        // subscriptions to one of each, and agents that are no pets do not subscribe to these at
        // all.
        if (!m_subscribed) {
            m_subscribed = true;
            FrameSubscribeMsg(frameId, PT_UI_PET_COMMANDER_CLOSED);
            FrameSubscribeMsg(frameId, PT_UI_PET_COMMANDER_OPENED);
            FrameSubscribeMsg(frameId, PT_UI_PET_NUMBER_ASK);
        }
        return true;
    }

    bool m_subscribed = false;
};

} // namespace

int32_t PtHeroProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtHero>::Proc(hdr, msg, result);
}
int32_t PtHenchmanProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtHenchman>::Proc(hdr, msg, result);
}
int32_t PtTeamAgentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtTeamAgent>::Proc(hdr, msg, result);
}

bool PtMemberGetState(uint32_t frameId, PtMemberState* out) {
    *out = {};
    // The output is cleared first, so it must not be null, and it reads as an empty state when the
    // call returns false.
    if (!FrameIsValid(frameId)) return false;
    return FrameSendMsg(frameId, PT_MEMBER_MSG_GET_STATE, 0, out) == 1;
}
