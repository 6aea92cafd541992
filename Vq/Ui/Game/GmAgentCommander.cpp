// GmAgentCommander.cpp: the hero commander dialog, its AI mode buttons and its target button.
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
#include "Vq/Ui/Game/GmSkBar.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Builds a dialog around one agent: mode buttons, a target button, a doll, a skill bar, two status
// bars and two effect strips. The children are created without an agent; SetAgent later passes it
// to them and then announces the dialog as opened. Clicks reach the dialog as notifications, which
// it forwards to the target button or turns into a mode change, while the buttons redraw from
// broadcasts they subscribe to. Game state is asked for again through GmCommanderCallsGet each
// time. Images are shared and counted by user, so every Take at creation needs its Drop at
// destruction.
constexpr uint32_t GM_AC_BUTTON_STYLE = 0x100;
constexpr uint32_t GM_AC_DOLL_STYLE = 0x2000;
constexpr uint32_t GM_AC_EFFECTS_STYLE = 0x4100, GM_AC_EFFECTS_BELOW_STYLE = 0x6100;
constexpr uint32_t GM_AC_SKILL_BAR_STYLE_MAP = 0x14100, GM_AC_SKILL_BAR_STYLE_OTHER = 0x16100;
constexpr uint32_t GM_AC_STATUS_LOWER_STYLE = 0x90100, GM_AC_STATUS_UPPER_STYLE = 0xa0100;
constexpr uint32_t GM_AC_MAP_OUTPOST = 0, GM_AC_MAP_GAME = 1;
constexpr uint32_t GM_AC_ART_MODES = 301095, GM_AC_ART_TARGET = 301096;
constexpr unsigned GM_AC_MODE_IMAGES = 6, GM_AC_TARGET_IMAGES = 4;
constexpr float GM_AC_BUTTON = 32, GM_AC_GAP = 2, GM_AC_MARGIN = 3, GM_AC_DOLL_GAP = 4, GM_AC_MODE_SHRINK = 4;
constexpr float GM_AC_EFFECTS_DROP = 9, GM_AC_EFFECTS_GAP = 3, GM_AC_EFFECTS_BELOW_ICON_MAX = 26;
constexpr GmDollMouse GM_AC_DOLL_MOUSE = {0, 0, 14};
constexpr GmAgentDollView GM_AC_DOLL_VIEW = {3, 1};

enum : uint32_t {
    GM_AC_TEXT_TITLE_HERO = 50497,
    GM_AC_TEXT_TITLE_OTHER = 44155,
    GM_AC_TEXT_MODE_FIRST = 44156, // modes 0, 1, 2
    GM_AC_TEXT_TARGET_HOSTILE = 56285,
    GM_AC_TEXT_TARGET_LOCKED = 56286,
    GM_AC_TEXT_TARGET_NONE = 56287,
    GM_AC_TEXT_TARGET_OUTPOST = 56288,
    GM_AC_TEXT_BUNDLE = 57912,
    GM_AC_TEXT_UNKNOWN_NAME = 704,
};
// Indices into the target button's image list; Refresh picks among them.
enum : uint32_t {
    GM_AC_IMAGE_TARGET_FREE = 0,
    GM_AC_IMAGE_TARGET_LOCKED = 1,
    GM_AC_IMAGE_TARGET_DISABLED = 2,
    GM_AC_IMAGE_TARGET_BUNDLE = 3,
};

// The agent and broadcast messages carry the address of a 32-bit word. This does not check for
// null, so callers test msg first.
const uint32_t* GmAcWord(uintptr_t msg) {
    return (const uint32_t*)msg;
}

// An agent's name as a coded text; text 704 when the agent has none.
const wchar* GmAcName(uint32_t agent) {
    const wchar* name = agent ? GmCommanderCallsGet().agentName(agent) : nullptr;
    return name ? name : TextGet(GM_AC_TEXT_UNKNOWN_NAME);
}
// A target's name: a character's own, anything else text 704.
const wchar* GmAcTargetName(uint32_t target) {
    // Passing agent 0 skips the name lookup and gives the fallback text.
    return GmCommanderCallsGet().isEnemy(target) || GmCommanderCallsGet().heroActive(target) ? GmAcName(target)
                                                                                             : GmAcName(0);
}

// One image list over an art file, shared by every button of a kind while any lives.
struct GmAcImages {
    HFrameImageList list = nullptr;
    unsigned users = 0;
    void Take(uint32_t art, unsigned count, const GrImageDims& artDims) {
        // Only the first user creates the list. Later calls merely count up and their arguments
        // are ignored, so all users of one instance must pass the same art, count and dimensions.
        if (!users++)
            list = FrameImageListCreate(17, 7, 0, {(uint32_t)GM_AC_BUTTON, (uint32_t)GM_AC_BUTTON}, artDims,
                                        UiArtPath(art).text, count);
    }
    void Drop() {
        // Must match an earlier Take. The count is unsigned: one Drop too many would wrap it, and
        // the next Take would then see users and create nothing.
        if (--users) return;
        HandleCloseIfValid(list);
        list = nullptr;
    }
};
GmAcImages s_gmAcModeImages, s_gmAcTargetImages;

// The game's shared button highlight, one 32 x 32 image, in the layer between a button's image and its caption.
constexpr uint32_t GM_COMMANDER_ART_HIGHLIGHT = 152636;
constexpr unsigned GM_COMMANDER_HIGHLIGHT_LAYER = 5;
// Null while no button holds it; GmCommanderHighlightShown relies on that.
HFrameImageList s_gmCommanderHighlight;
unsigned s_gmCommanderHighlightUsers;

// What the buttons share: the agent, the image and tooltip shown, the state query.
class GmAcButton : public UiCtlHandler {
public:
    // The toolkit's button procedure is the base, so these frames are buttons that CtlBtnSetImage
    // can work on.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlBtnProc; }
    // Both button classes try this before their own switch. Without a result address the query
    // counts as unanswered.
    bool AnswerState(const FrameMsgHdr* hdr, void* result, int32_t* answer) {
        if (hdr->msgId != GM_COMMANDER_BTN_MSG_GET_STATE || !result) return false;
        *(GmCommanderButtonState*)result = {m_image, FrameIsEnabled(frameId) != 0, m_tipText,
                                            GmCommanderHighlightShown(frameId)};
        *answer = 1;
        return true;
    }
    void OnContent(uintptr_t record) override { GmCommanderHighlightDraw(frameId, *(const FrameMsgContent*)record); }

protected:
    void Show(const GmAcImages& images, uint32_t image) {
        // Kept here as well as in the control, because the state query reports it.
        m_image = image;
        CtlBtnSetImage(frameId, images.list, image);
    }
    void Tip(uint32_t textId, const wchar* coded) {
        // 0 whenever there is no tooltip, whatever id was passed, so the state query never reports
        // a text that is not shown.
        m_tipText = coded ? textId : 0;
        if (!coded) {
            FrameClearTooltip(frameId);
            return;
        }
        // The size is in bytes and includes the terminator.
        FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)coded, (StrLen(coded) + 1) * sizeof(wchar));
    }
    // 0 until the dialog sends GM_COMMANDER_BTN_MSG_AGENT; the buttons then skip the lookups that
    // need an agent.
    uint32_t m_agent = 0;
    uint32_t m_image = 0;
    uint32_t m_tipText = 0;
};

class GmAcModeButton : public GmAcButton {
public:
    void OnCreate(uintptr_t) override {
        // Nothing is drawn yet: the dialog sends the mode right after creating the button, and
        // that message draws.
        s_gmAcModeImages.Take(GM_AC_ART_MODES, GM_AC_MODE_IMAGES, {128, 64});
        GmCommanderHighlightTake();
        FrameSubscribeMsg(frameId, CHAR_UI_HERO_AI_MODE);
    }
    void OnDestroy() override {
        s_gmAcModeImages.Drop();
        GmCommanderHighlightDrop();
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (AnswerState(hdr, result, answer)) return true;
        switch (hdr->msgId) {
        case GM_COMMANDER_BTN_MSG_AGENT:
            // A null message keeps the agent and only redraws.
            if (msg) m_agent = *GmAcWord(msg);
            Draw();
            return true;
        case GM_COMMANDER_BTN_MSG_SET_MODE:
            // The mode travels in msg itself, not behind an address. The check keeps both the text
            // id and the image index derived from it in range.
            ASSERT(msg < CHAR_AI_MODES);
            m_mode = (uint32_t)msg;
            Tip(GM_AC_TEXT_MODE_FIRST + m_mode, TextGet(GM_AC_TEXT_MODE_FIRST + m_mode));
            Draw();
            return true;
        case CHAR_UI_HERO_AI_MODE:
            // Every commander's mode buttons hear this broadcast, so those of other agents drop
            // it. All buttons of the matching hero redraw, which updates the old mode's button as
            // well as the new one's.
            if (msg && ((const CharCliHeroActive*)msg)->agent == m_agent) Draw();
            return true;
        default: return false;
        }
    }

private:
    void Draw() {
        const CharCliHeroActive* hero = m_agent ? GmCommanderCallsGet().heroActive(m_agent) : nullptr;
        // Each mode owns two neighbouring images: mode 1 shows image 2, or image 3 while it is the
        // hero's current mode. Without an agent or a hero record the first of the pair is used.
        Show(s_gmAcModeImages, 2 * m_mode + (hero && hero->aiMode == m_mode ? 1 : 0));
    }
    // The mode this button stands for, not the one the hero is in.
    uint32_t m_mode = 0;
};

class GmAcTargetButton : public GmAcButton {
public:
    void OnCreate(uintptr_t) override {
        s_gmAcTargetImages.Take(GM_AC_ART_TARGET, GM_AC_TARGET_IMAGES, {128, 32});
        GmCommanderHighlightTake();
        for (uint32_t id : {UI_MSG_AGENT_007, UI_MSG_AGENT_020, UI_MSG_CHAR_031, UI_MSG_CHAR_032,
                            (uint32_t)CHAR_UI_HERO_AGENT_VALUE})
            FrameSubscribeMsg(frameId, id);
        // No agent is known yet, so this shows the disabled image and no tooltip.
        Refresh();
    }
    void OnDestroy() override {
        s_gmAcTargetImages.Drop();
        GmCommanderHighlightDrop();
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (AnswerState(hdr, result, answer)) return true;
        switch (hdr->msgId) {
        case GM_COMMANDER_BTN_MSG_AGENT:
            if (msg) m_agent = *GmAcWord(msg);
            Refresh();
            return true;
        case UI_MSG_AGENT_007: {
            const CharCliHeroActive* hero = m_agent ? GmCommanderCallsGet().heroActive(m_agent) : nullptr;
            // The word names an agent; it matters only when it is the one this hero is locked on.
            // A value of 0 means no lock and matches nothing.
            if (msg && hero && hero->value && *GmAcWord(msg) == hero->value) Refresh();
            return true;
        }
        // Sent by the dialog when it is notified of a click on this button.
        case GM_COMMANDER_BTN_MSG_ACTIVATE: Press(); return true;
        // The payload of these messages is not read; each leads to a full refresh.
        case UI_MSG_AGENT_020:
        case UI_MSG_CHAR_031:
        case UI_MSG_CHAR_032:
        case CHAR_UI_HERO_AGENT_VALUE: Refresh(); return true;
        default: return false;
        }
    }
private:
    // The press: a carried bundle is dropped, else the lock is released or set on the current target.
    void Press() {
        const GmCommanderCalls& calls = GmCommanderCallsGet();
        if (!m_agent) return;
        if (calls.bundle(m_agent)) {
            // The controlled agent's bundle is dropped by a call without an id, anyone else's by
            // one that names the hero.
            if (m_agent == calls.controlledAgent())
                calls.dropBundle();
            else
                calls.heroDropBundle(m_agent);
        } else if (const CharCliHeroActive* hero = calls.heroActive(m_agent)) {
            // A toggle: an existing lock is released by setting target 0, otherwise the current
            // target is set. Hostility is not checked here; that is part of the rule by which
            // Refresh enables the button.
            calls.setTarget(m_agent, hero->value ? 0 : calls.currentTarget());
        } else {
            // Why not asserted: the hero's record can go between the drawing and the press.
            LogMsg(LOG_ERROR, "GmAgentCommanderTargetButton: agent %u has no hero record; the press does nothing",
                   m_agent);
        }
        // Also runs after the failed branch, so a button whose hero record has gone turns
        // disabled.
        Refresh();
    }
    void Refresh() {
        const GmCommanderCalls& calls = GmCommanderCallsGet();
        const CharCliHeroActive* hero = m_agent ? calls.heroActive(m_agent) : nullptr;
        // Bundle and lock stay 0 without a hero record, which spares the later choices a test of
        // their own.
        const uint32_t bundle = hero ? calls.bundle(m_agent) : 0;
        const uint32_t locked = hero ? hero->value : 0;
        const uint32_t target = calls.currentTarget();
        // The target id can outlive its agent, so existence is tested before the enemy question is
        // asked.
        const bool hostile = target && calls.agentExists(target) && calls.isEnemy(target);
        const uint32_t mapKind = calls.mapKind();
        // Needs the game map kind, a hero record and something to act on. With no bundle, no lock
        // and a friendly target the button is disabled, but a lock alone keeps it enabled so that
        // it can be released.
        const bool enabled = mapKind == GM_AC_MAP_GAME && hero && (bundle || locked || hostile);
        FrameEnable(frameId, enabled ? 1 : 0);
        // The order is a priority and must agree with Press: a carried bundle wins over a lock
        // there too.
        Show(s_gmAcTargetImages, !enabled ? GM_AC_IMAGE_TARGET_DISABLED
                                 : bundle ? GM_AC_IMAGE_TARGET_BUNDLE
                                 : locked ? GM_AC_IMAGE_TARGET_LOCKED
                                          : GM_AC_IMAGE_TARGET_FREE);
        if (!hero) {
            Tip(0, nullptr);
            return;
        }
        TArray<wchar> name;
        // Copied before further name and text lookups, so the tooltip does not depend on how long
        // the returned pointer stays good.
        name.Assign(GmAcName(m_agent), StrLen(GmAcName(m_agent)) + 1);
        TArray<wchar> text;
        uint32_t textId;
        // The tooltip has its own order: a bundle is named on any map kind, while the outpost text
        // comes before lock and target. A disabled button therefore still explains itself.
        if (bundle) {
            const wchar* item = calls.itemName(bundle);
            textId = GM_AC_TEXT_BUNDLE;
            // The first segment is the hero, the second the item; an item without a name gets the
            // fallback text.
            TextFormatInto(&text, textId, TEXT_PARAM_SEGMENT1, name.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                           item ? item : GmAcName(0));
        } else if (mapKind == GM_AC_MAP_OUTPOST) {
            textId = GM_AC_TEXT_TARGET_OUTPOST;
            TextFormatInto(&text, textId, TEXT_PARAM_SEGMENT1, name.Ptr());
        } else if (locked || hostile) {
            // A lock beats the current target in both the text and the name, so a locked hero's
            // tooltip names the locked agent even while the player targets another.
            textId = locked ? GM_AC_TEXT_TARGET_LOCKED : GM_AC_TEXT_TARGET_HOSTILE;
            TextFormatInto(&text, textId, TEXT_PARAM_SEGMENT1, name.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                           GmAcTargetName(locked ? locked : target));
        } else {
            textId = GM_AC_TEXT_TARGET_NONE;
            TextFormatInto(&text, textId, TEXT_PARAM_SEGMENT1, name.Ptr());
        }
        Tip(textId, text.Ptr());
    }
};

class GmAgentCommander : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const GmCommanderCalls& calls = GmCommanderCallsGet();
        // Codes run upwards from the first mode code; OnNotify subtracts the same base to get the
        // mode back.
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            if (const uint32_t button = FrameCreate(frameId, GM_AC_BUTTON_STYLE, GM_AGENT_COMMANDER_CHILD_MODE_FIRST + mode,
                                                    GmAgentCommanderModeButtonProc, 0, nullptr))
                FrameSendMsg(button, GM_COMMANDER_BTN_MSG_SET_MODE, mode, nullptr);
        if (const uint32_t doll = FrameCreate(frameId, GM_AC_DOLL_STYLE, GM_AGENT_COMMANDER_CHILD_DOLL, GmAgentDollProc, 0, nullptr))
            FrameSendMsg(doll, AGENT_DOLL_MSG_MOUSE, (uintptr_t)&GM_AC_DOLL_MOUSE, nullptr);
        FrameCreate(frameId, GM_AC_EFFECTS_STYLE, GM_AGENT_COMMANDER_CHILD_EFFECTS, GmEffectProc, 0, nullptr);
        // The map kind is read once, at creation, and nothing here changes the bar's style
        // afterwards.
        FrameCreate(frameId, calls.mapKind() == GM_AC_MAP_GAME ? GM_AC_SKILL_BAR_STYLE_MAP : GM_AC_SKILL_BAR_STYLE_OTHER,
                    GM_AGENT_COMMANDER_CHILD_SKILL_BAR, GmSkillBarProc, 0, nullptr);
        FrameCreate(frameId, GM_AC_STATUS_LOWER_STYLE, GM_AGENT_COMMANDER_CHILD_STATUS_LOWER, GmAgentStatusProc, 0, nullptr);
        FrameCreate(frameId, GM_AC_STATUS_UPPER_STYLE, GM_AGENT_COMMANDER_CHILD_STATUS_UPPER, GmAgentStatusProc, 0, nullptr);
        FrameCreate(frameId, GM_AC_BUTTON_STYLE, GM_AGENT_COMMANDER_CHILD_TARGET, GmAgentCommanderTargetButtonProc, 0, nullptr);
        FrameCreate(frameId, GM_AC_EFFECTS_BELOW_STYLE, GM_AGENT_COMMANDER_CHILD_EFFECTS_BELOW, GmEffectProc, 0, nullptr);
        for (uint32_t id : {UI_MSG_AGENT_014, UI_MSG_AGENT_01D, UI_MSG_CHAR_01E, (uint32_t)GM_COMMANDER_UI_IS_OPEN,
                            (uint32_t)GM_COMMANDER_UI_RETITLE})
            FrameSubscribeMsg(frameId, id);
    }
    void OnCloseQuery(uint32_t*) override {
        // The broadcast carries the address of this local, so a receiver must read it before
        // returning. The agent is 0 when none was ever set.
        const uint32_t agent = m_agent;
        FrameBroadcastMsg(GM_COMMANDER_UI_CLOSED, (uintptr_t)&agent, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        if (notify.childCode == GM_AGENT_COMMANDER_CHILD_TARGET) {
            // Forwarded because the choice between bundle, lock and target lives in the button's
            // Press.
            if (const uint32_t button = FrameGetChild(frameId, GM_AGENT_COMMANDER_CHILD_TARGET))
                FrameSendMsg(button, GM_COMMANDER_BTN_MSG_ACTIVATE, 0, nullptr);
            return;
        }
        // Unsigned on purpose of the test below: a code under the base wraps to a huge number, so
        // one comparison rejects codes on both sides of the range.
        const uint32_t mode = notify.childCode - GM_AGENT_COMMANDER_CHILD_MODE_FIRST;
        // No button is redrawn here; the mode buttons follow CHAR_UI_HERO_AI_MODE instead.
        if (mode < CHAR_AI_MODES && m_agent && GmCommanderCallsGet().heroActive(m_agent))
            GmCommanderCallsGet().setAiMode(m_agent, mode);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Positions count from the bottom-left corner. The target button and the skill bar share
        // the bottom row, 32 high; the other parts stand above it or hang below the dialog.
        Place(GM_AGENT_COMMANDER_CHILD_TARGET, 0, 0, GM_AC_BUTTON, GM_AC_BUTTON);
        const float barLeft = GM_AC_BUTTON + GM_AC_GAP;
        Place(GM_AGENT_COMMANDER_CHILD_SKILL_BAR, barLeft, 0, layout.width - barLeft, GM_AC_BUTTON);
        const float bottom = GM_AC_BUTTON + GM_AC_MARGIN;
        // In a 300 x 91 dialog bottom is 32 + 3 = 35 and height 91 - 35 - 3 = 53, which makes the
        // doll a 53 x 53 square. Clamped at 0 for a dialog too low to hold the upper row.
        const float height = std::max(0.0f, layout.height - bottom - GM_AC_MARGIN);
        Place(GM_AGENT_COMMANDER_CHILD_DOLL, GM_AC_MARGIN, bottom, height, height);
        const float side = std::max(0.0f, height - 2 * GM_AC_GAP - GM_AC_MODE_SHRINK);
        float right = layout.width - GM_AC_MARGIN;
        // Runs from the last mode to the first, moving left, so mode 0 ends leftmost. With side 53
        // - 4 - 4 = 45 the three buttons start at 252, 207 and 162.
        for (uint32_t mode = CHAR_AI_MODES; mode-- > 0;) {
            right -= side;
            Place(GM_AGENT_COMMANDER_CHILD_MODE_FIRST + mode, right, bottom + GM_AC_GAP, side, side);
        }
        const float left = GM_AC_MARGIN + height + GM_AC_DOLL_GAP;
        // After the loop right is the left edge of mode 0's button, so the status bars fill what
        // remains beside the doll: from 3 + 53 + 4 = 60 to 162 - 2, a width of 100. They split the
        // height evenly.
        const float width = std::max(0.0f, right - GM_AC_GAP - left), half = height / 2;
        Place(GM_AGENT_COMMANDER_CHILD_STATUS_UPPER, left, bottom + half, width, half);
        Place(GM_AGENT_COMMANDER_CHILD_STATUS_LOWER, left, bottom, width, half);
        // The strips have negative y and so lie under the dialog. The icon size is min(32, 26) =
        // 26, which puts the nearer strip at -9 - 26 = -35 and the farther one at -35 - 3 - 32 =
        // -70.
        const float below = std::min(GM_AC_BUTTON, GM_AC_EFFECTS_BELOW_ICON_MAX);
        PlaceEffects(GM_AGENT_COMMANDER_CHILD_EFFECTS_BELOW, -GM_AC_EFFECTS_DROP - below, layout.width, below);
        PlaceEffects(GM_AGENT_COMMANDER_CHILD_EFFECTS, -GM_AC_EFFECTS_DROP - below - GM_AC_EFFECTS_GAP - GM_AC_BUTTON,
                     layout.width, GM_AC_BUTTON);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        const uint32_t word = msg ? *GmAcWord(msg) : 0;
        switch (hdr->msgId) {
        case GM_COMMANDER_MSG_AGENT:
            // Without an address there is no agent to take, so the current one stays.
            if (msg) SetAgent(word);
            break;
        case UI_MSG_AGENT_014:
        case UI_MSG_AGENT_01D:
        case UI_MSG_CHAR_01E:
        case GM_COMMANDER_UI_RETITLE:
            // The second test keeps a broadcast of agent 0 from matching a dialog that has no
            // agent yet.
            if (msg && word == m_agent && m_agent) Retitle();
            break;
        case GM_COMMANDER_MSG_GET_TITLE:
            // The pointer leads into m_title, so it holds only until the next Retitle or the end
            // of the dialog. Before the first title an empty text is given.
            if (result) *(const wchar**)result = m_title.Count() ? m_title.Ptr() : u"";
            break;
        case GM_COMMANDER_UI_IS_OPEN:
            // Why not asserted: a broadcast without an answer word has nobody to tell.
            if (msg && result && word == m_agent && m_agent) *(uint32_t*)result = 1;
            break;
        default: return false;
        }
        *answer = 0;
        return true;
    }

private:
    void Place(uint32_t code, float x, float y, float w, float h) {
        // A narrow dialog can make the skill bar's width negative, hence the clamp; the heights
        // passed in are already at least 0. A child that does not exist is skipped.
        if (const uint32_t child = FrameGetChild(frameId, code)) FrameSetRect(child, {x, y}, {std::max(0.0f, w), h});
    }
    void PlaceEffects(uint32_t code, float y, float w, float icon) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (!child) return;
        // The icon size goes first, so a layout caused by the new rectangle can already use it.
        FrameSendMsg(child, GM_EFFECT_MSG_SET_ICON_SIZE, (uintptr_t)&icon, nullptr);
        FrameSetRect(child, {0, y}, {w, icon});
    }
    void SetAgent(uint32_t agent) {
        // Setting the same agent again does nothing, which also prevents a second opened
        // broadcast. The initial 0 counts as the same, so passing 0 to a new dialog has no effect.
        if (agent == m_agent) return;
        // Stored before Retitle, which reads the member.
        m_agent = agent;
        Retitle();
        // Children that take the agent through one of three shared messages; the skill bar and the
        // doll use messages of their own and follow below.
        for (uint32_t code : {GM_AGENT_COMMANDER_CHILD_EFFECTS, GM_AGENT_COMMANDER_CHILD_STATUS_LOWER,
                              GM_AGENT_COMMANDER_CHILD_STATUS_UPPER, GM_AGENT_COMMANDER_CHILD_EFFECTS_BELOW,
                              GM_AGENT_COMMANDER_CHILD_TARGET, GM_AGENT_COMMANDER_CHILD_MODE_FIRST,
                              GM_AGENT_COMMANDER_CHILD_MODE_FIRST + 1, GM_AGENT_COMMANDER_CHILD_MODE_FIRST + 2}) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child) continue;
            // Why: the status bars take the agent by value, the strips and buttons by address.
            const bool byValue = code == GM_AGENT_COMMANDER_CHILD_STATUS_LOWER || code == GM_AGENT_COMMANDER_CHILD_STATUS_UPPER;
            FrameSendMsg(child, code == GM_AGENT_COMMANDER_CHILD_EFFECTS || code == GM_AGENT_COMMANDER_CHILD_EFFECTS_BELOW
                                    ? GM_EFFECT_MSG_SET_AGENT
                                    : byValue ? AGENT_STATUS_MSG_SET_AGENT
                                              : GM_COMMANDER_BTN_MSG_AGENT,
                         byValue ? (uintptr_t)agent : (uintptr_t)&agent, nullptr);
        }
        if (const uint32_t bar = FrameGetChild(frameId, GM_AGENT_COMMANDER_CHILD_SKILL_BAR))
            FrameSendMsg(bar, GM_SKILL_BAR_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
        if (const uint32_t doll = FrameGetChild(frameId, GM_AGENT_COMMANDER_CHILD_DOLL)) {
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, agent, nullptr);
            // Sent after each change of agent, unlike the mouse settings, which are sent once at
            // creation.
            FrameSendMsg(doll, AGENT_DOLL_MSG_VIEW, (uintptr_t)&GM_AC_DOLL_VIEW, nullptr);
        }
        // Comes last, so a listener that asks for the title or whether the dialog is open already
        // gets the new agent's answer.
        FrameBroadcastMsg(GM_COMMANDER_UI_OPENED, (uintptr_t)&agent, nullptr);
    }
    void Retitle() {
        const GmCommanderCalls& calls = GmCommanderCallsGet();
        const CharCliHeroActive* hero = calls.heroActive(m_agent);
        // Commander slots are looked up by the record's hero id, not by the agent id.
        const GmCommanderRecord* commander = hero ? GmHeroCommanderGet(hero->hero) : nullptr;
        TArray<wchar> professions;
        // Formats straight into the member, which GM_COMMANDER_MSG_GET_TITLE hands out later.
        TArray<wchar>& title = m_title;
        const wchar* described = calls.professions(m_agent);
        professions.Assign(described, StrLen(described) + 1);
        // The roster index counts from 0 and the title from 1, so index 0 reads as 1. The special
        // no-index value must be excluded before 1 is added.
        if (commander && commander->rosterIndex != GM_HERO_COMMANDER_NO_INDEX) {
            TextFormatInto(&title, GM_AC_TEXT_TITLE_HERO, TEXT_PARAM_NUM1, commander->rosterIndex + 1,
                           TEXT_PARAM_SEGMENT1, professions.Ptr(), TEXT_PARAM_SEGMENT1 + 1, GmAcName(m_agent));
        } else {
            // Why not asserted: a hero whose slot is gone still gets a title, without his number.
            if (hero) LogMsg(LOG_ERROR, "GmAgentCommander: hero %u holds no commander slot; titled without number", hero->hero);
            // Agents without a hero record arrive here as well, without a log entry, since they
            // have no number to miss.
            TextFormatInto(&title, GM_AC_TEXT_TITLE_OTHER, TEXT_PARAM_SEGMENT1, professions.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                           GmAcName(m_agent));
        }
        FrameSetTitle(frameId, title.Ptr());
    }
    // 0 until the first GM_COMMANDER_MSG_AGENT that names an agent.
    uint32_t m_agent = 0;
    TArray<wchar> m_title;
};

} // namespace

int32_t GmAgentCommanderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmAgentCommander>::Proc(hdr, msg, result);
}

int32_t GmAgentCommanderModeButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmAcModeButton>::Proc(hdr, msg, result);
}

int32_t GmAgentCommanderTargetButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmAcTargetButton>::Proc(hdr, msg, result);
}

void GmCommanderHighlightTake() {
    // Both kinds of button take the highlight when created; only the first user loads the image.
    if (!s_gmCommanderHighlightUsers++)
        s_gmCommanderHighlight = FrameImageListCreate(21, 14, 0x100000, {32, 32}, {32, 32},
                                                      UiArtPath(GM_COMMANDER_ART_HIGHLIGHT).text, 1);
}

void GmCommanderHighlightDrop() {
    // Catches a drop without a take before the unsigned count can wrap.
    ASSERT(s_gmCommanderHighlightUsers);
    if (--s_gmCommanderHighlightUsers) return;
    HandleCloseIfValid(s_gmCommanderHighlight);
    // Cleared so that GmCommanderHighlightShown answers false rather than letting a closed list be
    // drawn.
    s_gmCommanderHighlight = nullptr;
}

bool GmCommanderHighlightShown(uint32_t frameId) {
    // Also fills the highlight field of the button state query, so the reported and the drawn
    // highlight follow one rule.
    return s_gmCommanderHighlight && FrameHasMouseFocus(frameId);
}

void GmCommanderHighlightDraw(uint32_t frameId, const FrameMsgContent& content) {
    // Adds to its layer only when the content message asks for it: layer 5 is mask bit 0x20. Calls
    // for other layers leave without drawing.
    if (!(content.layerMask & (1u << GM_COMMANDER_HIGHLIGHT_LAYER)) || !GmCommanderHighlightShown(frameId)) return;
    // The rectangle is the whole content area, whatever the button's size.
    FrameContentAddImage(frameId, {0, 0, content.width, content.height}, s_gmCommanderHighlight, 0,
                         GM_COMMANDER_HIGHLIGHT_LAYER, nullptr);
}
