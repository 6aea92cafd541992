// GmPetCommander.cpp: the pet commander dialog and its three AI mode buttons, the aggressive one also
// locking the pet onto the current target.
#include "Vq/Ui/Game/GmAgentCommander.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmAgentStatus.h"
#include "Vq/Ui/Game/GmEffect.h"
#include "Vq/Ui/Game/GmHeroCommander.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Lets the player command one pet through a row of mode buttons beside its portrait, status and
// effect strips. The dialog holds the pet, its behaviour mode and its locked target; the buttons
// keep none of these and ask for them by notification whenever they draw or act. A press is worked
// out in the button, which tells the dialog the new lock first and then sends target and mode to
// the game. Pet messages from outside update the dialog, which then has all its buttons refresh.
constexpr uint32_t GM_PC_BUTTON_STYLE = 0x100, GM_PC_DOLL_STYLE = 0x2000;
constexpr uint32_t GM_PC_EFFECTS_STYLE = 0x4100, GM_PC_STATUS_STYLE = 0xa0100, GM_PC_EFFECTS_BELOW_STYLE = 0x6100;
constexpr uint32_t GM_PC_ART_MODES = 301095;
constexpr unsigned GM_PC_MODE_IMAGES = 6;
constexpr uint32_t AI_MODE_ICONS[CHAR_AI_MODES] = {0, 1, 2};
constexpr float GM_PC_MARGIN = 3, GM_PC_GAP = 2, GM_PC_MODE_SHRINK = 20, GM_PC_ICON = 26;
constexpr float GM_PC_EFFECTS_DROP = 9, GM_PC_EFFECTS_GAP = 3;
constexpr GmDollMouse GM_PC_DOLL_MOUSE = {0, 0, 14};
constexpr GmAgentDollView GM_PC_DOLL_VIEW = {3, 1};
// Lies outside the valid modes, so no button matches it and Activate does not send it on.
constexpr uint32_t GM_PC_NO_MODE = 0xFFFFFFFF;

enum : uint32_t {
    GM_PC_TEXT_TITLE = 63271,
    GM_PC_TEXT_MODE_FIRST = 58774, // modes 0, 1, 2
    GM_PC_TEXT_TARGET_HOSTILE = 56285,
    GM_PC_TEXT_TARGET_LOCKED = 56286,
    GM_PC_TEXT_TARGET_NONE = 56287,
    GM_PC_TEXT_UNKNOWN_NAME = 704,
};
// Notifications of a mode button to the dialog, answered into the result.
enum : unsigned {
    GM_PC_NOTIFY_PET = 7,        // out: the pet
    GM_PC_NOTIFY_MODE = 8,       // {locked aware}, out: the mode shown
    GM_PC_NOTIFY_LOCKED = 9,     // out: the locked target
    GM_PC_NOTIFY_SET_LOCKED = 10, // {target}
};

// Shared by all mode buttons of all open dialogs: the first button creates the list, the last one
// to be destroyed closes it.
HFrameImageList s_gmPcImages;
unsigned s_gmPcImageUsers;

// A character's name (text 704 for anything else), as a coded text.
const wchar* GmPcTargetName(uint32_t target) {
    const GmCommanderCalls& calls = GmCommanderCallsGet();
    // A zero target is ruled out before any call is made. A character whose name is null gets the
    // same replacement text as a target that is neither an enemy nor an active hero.
    const wchar* name = target && (calls.isEnemy(target) || calls.heroActive(target)) ? calls.agentName(target) : nullptr;
    return name ? name : TextGet(GM_PC_TEXT_UNKNOWN_NAME);
}

// One button for one mode. The only things it remembers are the image and tooltip it last showed,
// which the state query reports.
class GmPcModeButton : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlBtnProc; }
    void OnCreate(uintptr_t) override {
        // Why the child code: the button's create parameter is its caption's, so the dialog makes button m as child m.
        m_mode = FrameGetChildCode(frameId) - GM_PET_COMMANDER_CHILD_MODE_FIRST;
        // The subtraction is unsigned, so a child code below the first mode wraps to a huge number
        // and this single test catches both ends.
        ASSERT(m_mode < CHAR_AI_MODES);
        if (!s_gmPcImageUsers++)
            s_gmPcImages = FrameImageListCreate(17, 7, 0, {32, 32}, {128, 64}, UiArtPath(GM_PC_ART_MODES).text,
                                                GM_PC_MODE_IMAGES);
        // Only the aggressive button depends on the current target; the handler for this message
        // asserts that no other mode receives it.
        if (m_mode == CHAR_AI_MODE_AGGRESSIVE) FrameSubscribeMsg(frameId, UI_MSG_AGENT_020);
        GmCommanderHighlightTake();
    }
    void OnContent(uintptr_t record) override { GmCommanderHighlightDraw(frameId, *(const FrameMsgContent*)record); }
    void OnDestroy() override {
        // Pairs with the GmCommanderHighlightTake in OnCreate, once per button.
        GmCommanderHighlightDrop();
        // Other buttons still use the images while the count is above zero. The pointer is nulled
        // with the last one, and the next button created loads the list again.
        if (--s_gmPcImageUsers) return;
        HandleCloseIfValid(s_gmPcImages);
        s_gmPcImages = nullptr;
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case GM_COMMANDER_BTN_MSG_ACTIVATE: Activate(); break;
        case GM_COMMANDER_BTN_MSG_REFRESH: Refresh(); break;
        case GM_COMMANDER_BTN_MSG_GET_STATE:
            if (result)
                *(GmCommanderButtonState*)result = {m_image, FrameIsEnabled(frameId) != 0, m_tipText,
                                                    GmCommanderHighlightShown(frameId)};
            break;
        case UI_MSG_AGENT_020:
            ASSERT(m_mode == CHAR_AI_MODE_AGGRESSIVE);
            Refresh();
            break;
        default: return false;
        }
        *answer = 1;
        return true;
    }
    // The dialog's state changed: enabled state (aggressive only), image and tooltip again.
    void Refresh() {
        if (m_mode == CHAR_AI_MODE_AGGRESSIVE) {
            CharCliPetRecord record;
            const uint32_t pet = Ask(GM_PC_NOTIFY_PET, 0);
            const uint32_t target = GmCommanderCallsGet().currentTarget();
            // Three things are needed: a pet, its record, and something to lock on or release,
            // which is the record's value, the dialog's lock or a hostile current target. With no
            // lock and value 0, an enemy as current target enables the button and a friend does
            // not. The order matters, since record is filled by petInfo before its value is read.
            const bool enabled = pet && GmCommanderCallsGet().petInfo(pet, &record) &&
                                 (record.value || Ask(GM_PC_NOTIFY_LOCKED, 0) || (target && GmCommanderCallsGet().isEnemy(target)));
            FrameEnable(frameId, enabled ? 1 : 0);
        }
        Draw();
    }

private:
    // Relies on the dialog answering within the FrameNotify call. The word starts at 0, so an
    // unanswered question reads as no pet or no lock. Its address is also what tells the dialog
    // that this is a question and not a click.
    uint32_t Ask(unsigned notifyId, uintptr_t value) {
        uint32_t out = 0;
        FrameNotify(frameId, notifyId, value, (uintptr_t)&out);
        return out;
    }
    void Draw() {
        // The 1 asks for the mode as it should look, so that a lock lights the aggressive button
        // whatever the stored mode is.
        const uint32_t shown = Ask(GM_PC_NOTIFY_MODE, 1);
        // Each icon has two neighbouring images, plain and lit: icon 2 uses image 4, or 5 while
        // its mode is shown.
        m_image = 2 * AI_MODE_ICONS[m_mode] + (shown == m_mode ? 1 : 0);
        CtlBtnSetImage(frameId, s_gmPcImages, m_image);
        Tip();
    }
    void Tip() {
        TArray<wchar> text;
        uint32_t textId = GM_PC_TEXT_MODE_FIRST + m_mode;
        const uint32_t pet = Ask(GM_PC_NOTIFY_PET, 0);
        if (m_mode == CHAR_AI_MODE_AGGRESSIVE) {
            CharCliPetRecord record;
            // Without a pet the aggressive button has nothing to describe, so its tooltip is
            // removed; the other modes keep their fixed text.
            if (!pet) {
                m_tipText = 0;
                FrameClearTooltip(frameId);
                return;
            }
            if (GmCommanderCallsGet().petInfo(pet, &record)) {
                TArray<wchar> name;
                const wchar* quoted = record.name ? GmAgentNameQuote(record.name) : TextGet(GM_PC_TEXT_UNKNOWN_NAME);
                // The length includes the terminator, because the name is passed on below as a
                // terminated string.
                name.Assign(quoted, StrLen(quoted) + 1);
                const uint32_t locked = Ask(GM_PC_NOTIFY_LOCKED, 0);
                const uint32_t target = GmCommanderCallsGet().currentTarget();
                // A lock takes precedence over the current target, both in the choice of text and
                // in the name shown. Locked on 40 with 55 selected, the tooltip names 40.
                if (locked || (target && GmCommanderCallsGet().isEnemy(target))) {
                    textId = locked ? GM_PC_TEXT_TARGET_LOCKED : GM_PC_TEXT_TARGET_HOSTILE;
                    TextFormatInto(&text, textId, TEXT_PARAM_SEGMENT1, name.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                                   GmPcTargetName(locked ? locked : target));
                } else {
                    textId = GM_PC_TEXT_TARGET_NONE;
                    TextFormatInto(&text, textId, TEXT_PARAM_SEGMENT1, name.Ptr());
                }
            }
        }
        // Still empty for the other modes, and for the aggressive one when the pet has no record;
        // the plain mode text, first id plus mode, is used then.
        if (!text.Count()) TextGetInto(&text, textId);
        m_tipText = textId;
        FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)text.Ptr(), text.Count() * sizeof(wchar));
    }
    // A press: modes 1 and 2 release any lock; the aggressive button locks on the current target, or
    // releases when there is none or it is the locked one already.
    void Activate() {
        const uint32_t pet = Ask(GM_PC_NOTIFY_PET, 0);
        if (!pet) return;
        uint32_t mode = m_mode, target = 0;
        if (m_mode == CHAR_AI_MODE_AGGRESSIVE) {
            target = GmCommanderCallsGet().currentTarget();
            // With 40 locked and 40 selected, the press releases: target becomes 0 and the mode
            // falls back to the stored one. It is asked for with 0, since the lock-aware answer
            // would be aggressive again.
            if (!target || target == Ask(GM_PC_NOTIFY_LOCKED, 0)) {
                mode = Ask(GM_PC_NOTIFY_MODE, 0);
                target = 0;
            }
        }
        // The dialog learns the lock before the game is told. It ignores mode messages while
        // locked, so a mode message caused by the calls below cannot overwrite the mode to return
        // to.
        FrameNotify(frameId, GM_PC_NOTIFY_SET_LOCKED, target, 0);
        GmCommanderCallsGet().setTarget(pet, target);
        // Why the check: a pet whose mode never arrived keeps the server's.
        if (mode < CHAR_AI_MODES) GmCommanderCallsGet().setAiMode(pet, mode);
    }
    uint32_t m_mode = 0;
    uint32_t m_image = 0;
    uint32_t m_tipText = 0;
};

// Keeps the behaviour mode and the lock apart, so releasing a lock brings back the mode the pet
// had before it.
class GmPetCommander : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points at the create parameter, which in turn is the address of the pet's id;
        // if either is null the pet is 0.
        const uintptr_t param = record ? *(const uintptr_t*)record : 0;
        m_pet = param ? *(const uint32_t*)param : 0;
        // The buttons draw nothing while being created, so they can be made before mode and lock
        // are known; RefreshButtons does the first drawing below.
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            FrameCreate(frameId, GM_PC_BUTTON_STYLE, GM_PET_COMMANDER_CHILD_MODE_FIRST + mode, GmPetCommanderModeButtonProc,
                        0, nullptr);
        const uint32_t doll = FrameCreate(frameId, GM_PC_DOLL_STYLE, GM_PET_COMMANDER_CHILD_DOLL, GmAgentDollProc, 0, nullptr);
        if (doll) FrameSendMsg(doll, AGENT_DOLL_MSG_MOUSE, (uintptr_t)&GM_PC_DOLL_MOUSE, nullptr);
        FrameCreate(frameId, GM_PC_EFFECTS_STYLE, GM_PET_COMMANDER_CHILD_EFFECTS, GmEffectProc, 0, nullptr);
        FrameCreate(frameId, GM_PC_STATUS_STYLE, GM_PET_COMMANDER_CHILD_STATUS, GmAgentStatusProc, 0, nullptr);
        FrameCreate(frameId, GM_PC_EFFECTS_BELOW_STYLE, GM_PET_COMMANDER_CHILD_EFFECTS_BELOW, GmEffectProc, 0, nullptr);
        // Keeps the id as passed in, because m_pet may be zeroed further down. The effect strips
        // take its address in their message, while the status and the doll take the id itself.
        const uint32_t pet = m_pet;
        for (uint32_t code : {GM_PET_COMMANDER_CHILD_EFFECTS, GM_PET_COMMANDER_CHILD_EFFECTS_BELOW})
            if (const uint32_t strip = FrameGetChild(frameId, code)) FrameSendMsg(strip, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&pet, nullptr);
        if (const uint32_t status = FrameGetChild(frameId, GM_PET_COMMANDER_CHILD_STATUS))
            FrameSendMsg(status, AGENT_STATUS_MSG_SET_AGENT, pet, nullptr);
        if (doll) {
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, pet, nullptr);
            FrameSendMsg(doll, AGENT_DOLL_MSG_VIEW, (uintptr_t)&GM_PC_DOLL_VIEW, nullptr);
        }
        CharCliPetRecord info;
        // The record supplies the starting mode and lock; later changes arrive through the
        // messages subscribed to below.
        if (m_pet && GmCommanderCallsGet().petInfo(m_pet, &info)) {
            m_mode = info.aiMode;
            m_locked = info.value;
        } else {
            // Why not asserted: the pet can go before its commander opens; the dialog then commands nobody.
            LogMsg(LOG_ERROR, "GmPetCommanderProc: agent %u has no pet record; the commander stays empty", m_pet);
            // With a pet of 0, ForPet matches no message and a press does nothing, so the open
            // dialog is inert.
            m_pet = 0;
        }
        Retitle();
        for (uint32_t id : {(uint32_t)CHAR_UI_PET_REMOVED, (uint32_t)CHAR_UI_PET_AI_MODE, (uint32_t)CHAR_UI_PET_VALUE,
                            (uint32_t)CHAR_UI_PET_RENAMED, (uint32_t)GM_PET_COMMANDER_UI_IS_OPEN})
            FrameSubscribeMsg(frameId, id);
        RefreshButtons();
        // Announced last, when the title, subscriptions and buttons are in place, and only for a
        // pet that has a record.
        if (m_pet) FrameBroadcastMsg(GM_PET_COMMANDER_UI_OPENED, (uintptr_t)&pet, nullptr);
    }
    void OnCloseQuery(uint32_t*) override {
        const uint32_t pet = m_pet;
        FrameBroadcastMsg(GM_PET_COMMANDER_UI_CLOSED, (uintptr_t)&pet, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        uint32_t* out = (uint32_t*)notify.lparam;
        switch (notify.notifyId) {
        case GM_PC_NOTIFY_PET:
            // Why: the button's click comes with the same number and no answer word; it activates the button.
            if (out)
                *out = m_pet;
            else if (const uint32_t button = FrameGetChild(frameId, notify.childCode); button && notify.childCode < CHAR_AI_MODES)
                FrameSendMsg(button, GM_COMMANDER_BTN_MSG_ACTIVATE, 0, nullptr);
            break;
        case GM_PC_NOTIFY_MODE:
            // With mode 1 stored and a target locked, a nonzero wparam gets aggressive and a zero
            // one gets 1. Without a lock both get the stored mode.
            if (out) *out = m_locked && notify.wparam ? CHAR_AI_MODE_AGGRESSIVE : m_mode;
            break;
        case GM_PC_NOTIFY_LOCKED:
            if (out) *out = m_locked;
            break;
        case GM_PC_NOTIFY_SET_LOCKED:
            // Takes effect at once, without waiting for the game; a later CHAR_UI_PET_VALUE
            // message for this pet replaces it.
            m_locked = (uint32_t)notify.wparam;
            RefreshButtons();
            break;
        default: break;
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        Place(GM_PET_COMMANDER_CHILD_DOLL, GM_PC_MARGIN, 0, layout.height, layout.height);
        // For a frame 300 x 64 the doll is a square of 64 at x 3, and each button has a side of 64
        // - 4 - 20 = 40. The buttons stand at x 67, 107 and 147 with y 22, and the status gets the
        // strip over them: y 2, height 18, width 233.
        const float inner = std::max(0.0f, layout.height - 2 * GM_PC_GAP);
        const float side = std::max(0.0f, inner - GM_PC_MODE_SHRINK);
        const float left = GM_PC_MARGIN + layout.height;
        const float top = layout.height - GM_PC_GAP - side;
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            Place(GM_PET_COMMANDER_CHILD_MODE_FIRST + mode, left + mode * side, top, side, side);
        const float statusTop = top - GM_PC_GAP;
        Place(GM_PET_COMMANDER_CHILD_STATUS, left, GM_PC_GAP, layout.width - left, std::max(0.0f, statusTop - GM_PC_GAP));
        float icon = GM_PC_ICON;
        for (uint32_t code : {GM_PET_COMMANDER_CHILD_EFFECTS_BELOW, GM_PET_COMMANDER_CHILD_EFFECTS})
            if (const uint32_t strip = FrameGetChild(frameId, code)) FrameSendMsg(strip, GM_EFFECT_MSG_SET_ICON_SIZE, (uintptr_t)&icon, nullptr);
        // Both strips lie outside the frame, at negative y. With icons of 26 this one starts at
        // -35 and the next at -64, which leaves 3 between them.
        Place(GM_PET_COMMANDER_CHILD_EFFECTS_BELOW, 0, -GM_PC_EFFECTS_DROP - icon, layout.width, icon);
        Place(GM_PET_COMMANDER_CHILD_EFFECTS, 0, -GM_PC_EFFECTS_DROP - 2 * icon - GM_PC_EFFECTS_GAP, layout.width, icon);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case GM_COMMANDER_MSG_AGENT:
            if (result) *(uint32_t*)result = m_pet;
            break;
        case CHAR_UI_PET_REMOVED:
            if (ForPet(msg)) {
                FrameClose(frameId);
                *answer = 0;
                return true;
            }
            break;
        case CHAR_UI_PET_AI_MODE:
            // Mode messages are dropped while a target is locked, so m_mode still holds the mode
            // to go back to on release.
            if (ForPet(msg) && !m_locked) {
                m_mode = ((const CharUiPetWords*)msg)->value;
                RefreshButtons();
            }
            break;
        case CHAR_UI_PET_VALUE:
            if (ForPet(msg)) {
                // A value of 0 ends the lock, and the refresh then lights the button of the stored
                // mode again.
                m_locked = ((const CharUiPetWords*)msg)->value;
                RefreshButtons();
            }
            break;
        case CHAR_UI_PET_RENAMED:
            if (ForPet(msg)) Retitle();
            break;
        case GM_COMMANDER_MSG_GET_TITLE:
            if (result) *(const wchar**)result = m_title.Count() ? m_title.Ptr() : u"";
            break;
        case GM_PET_COMMANDER_UI_IS_OPEN:
            // Only a matching dialog writes an answer. The others leave the result alone, so with
            // several dialogs open none can overwrite the 1.
            if (ForPet(msg) && result) *(uint32_t*)result = 1;
            break;
        default: return false;
        }
        *answer = 0;
        return true;
    }

private:
    // Relies on every pet message starting with the pet's agent id. A null message or a dialog
    // without a pet matches nothing.
    bool ForPet(uintptr_t msg) const { return msg && m_pet && *(const uint32_t*)msg == m_pet; }
    // Skips children that were not created and clamps negative sizes to 0, so layout needs no
    // checks of its own for small frames.
    void Place(uint32_t code, float x, float y, float w, float h) {
        if (const uint32_t child = FrameGetChild(frameId, code))
            FrameSetRect(child, {x, y}, {std::max(0.0f, w), std::max(0.0f, h)});
    }
    void RefreshButtons() {
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            if (const uint32_t button = FrameGetChild(frameId, GM_PET_COMMANDER_CHILD_MODE_FIRST + mode))
                FrameSendMsg(button, GM_COMMANDER_BTN_MSG_REFRESH, 0, nullptr);
    }
    void Retitle() {
        // Stays 0 in the title when nothing answers the broadcast.
        uint32_t number = 0;
        const uint32_t pet = m_pet;
        if (pet) FrameBroadcastMsg(GM_PET_COMMANDER_UI_NUMBER, (uintptr_t)&pet, &number);
        CharCliPetRecord info;
        // The order matters: info is filled by petInfo before its name is read. A pet without a
        // record or a name gets the replacement text.
        const bool known = pet && GmCommanderCallsGet().petInfo(pet, &info) && info.name;
        TArray<wchar> name;
        TArray<wchar>& title = m_title;
        const wchar* shown = known ? GmAgentNameQuote(info.name) : TextGet(GM_PC_TEXT_UNKNOWN_NAME);
        name.Assign(shown, StrLen(shown) + 1);
        TextFormatInto(&title, GM_PC_TEXT_TITLE, TEXT_PARAM_NUM1, number, TEXT_PARAM_SEGMENT1, name.Ptr());
        FrameSetTitle(frameId, title.Ptr());
    }
    uint32_t m_pet = 0;
    uint32_t m_mode = GM_PC_NO_MODE; // the behaviour mode
    // The locked target's agent id, 0 for none. While set, it decides which button is lit and
    // blocks mode messages.
    uint32_t m_locked = 0;
    // Kept as a member because GM_COMMANDER_MSG_GET_TITLE hands out a pointer into it; the pointer
    // is good only until the next Retitle.
    TArray<wchar> m_title;
};

} // namespace

int32_t GmPetCommanderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmPetCommander>::Proc(hdr, msg, result);
}

int32_t GmPetCommanderModeButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmPcModeButton>::Proc(hdr, msg, result);
}
