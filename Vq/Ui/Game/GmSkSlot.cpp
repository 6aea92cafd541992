// GmSkSlot.cpp: the skill-bar slot: its image kept in step with the character module's bar, the click (use,
// team call, deck builder or drag), drag and drop onto the bar with the copy and conflict rules, darkening
// and the tooltip with its placement by the bar's mode.
#include "Vq/Ui/Game/GmSkSlot.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/GmSkBar.h"
#include "Vq/Ui/Game/GmSkLocal.h"
#include "Vq/Ui/Game/GmTipSkill.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint32_t SLOT_IMAGE_STYLE = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS | 0x80;
constexpr uint32_t SLOT_MOUSE_BIT = 0x8, SLOT_GAMEPAD_FLAGS = 0x30;
constexpr uint32_t SLOT_PREF_NO_BAR_TOOLTIPS = 52;
constexpr uint32_t SLOT_PREF_SEALED_SEED = 33;
// The key action of a slot is this plus its hotkey: hotkey 3 shows the key bound to action 167.
constexpr uint32_t SLOT_KEY_ACTION_FIRST_SKILL = 164;
// Added to the hotkey to match the first word of UI_MSG_GAME_1A1: hotkey 2 answers to 8.
constexpr uint32_t SLOT_CAPTURE_HINT_BASE = 6;
constexpr uint8_t SLOT_TEAM_CALL_SKILL = 9;
constexpr uint32_t SLOT_DARKENER_COLOUR = 0xA0000000;
constexpr uint32_t SLOT_DARKENER_DEPTH = 2;
constexpr uint32_t SLOT_MATERIAL_FLAGS = 0x020003E0;
constexpr uint32_t SLOT_CURSOR_ACCEPT = 9075, SLOT_CURSOR_REFUSE = 8957, SLOT_CURSOR_REFUSE_IMAGE = 89820;
constexpr int32_t SLOT_DROP_EFFECT_ACCEPT = 3;
constexpr int32_t SLOT_DRAG_RESULT_TAKEN = 5;
constexpr uint32_t SLOT_SKILL_REPLACE_FROM = 3068, SLOT_SKILL_REPLACE_TO = 411;
constexpr uint32_t SLOT_TEXT_REMOVED = 72196, SLOT_CHAT_CHANNEL = 10;
constexpr uint32_t SLOT_REMOVED_NOTICE_FLAG = 0x80000;
// A marker, not a length of time. It can stand both in the bar's remaining time and in the skill
// table's recharge, and SlotRechargeTimes treats the two differently.
constexpr uint32_t SLOT_NO_RECHARGE = 0x7FFFFFFF;

// One record per slot frame, allocated in SlotCreate, held in the frame's parameter word and
// deleted on destroy. hotKey is fixed at creation. skillId and skillCopy are what the slot last
// read from the bar and shows; SlotInStep compares them with the bar. A modeEdge or modeType at
// its upper limit means that no mode has been set.
struct GmSkSlotState {
    uint32_t frameId;
    uint32_t agentId;
    uint32_t hotKey;
    uint32_t darkened;
    uint32_t skillId;
    uint32_t skillCopy;
    uint32_t modeEdge;
    uint32_t modeType;
};

// Null before the create message has stored the record and again after destroy, so callers must
// test it.
GmSkSlotState* SlotGet(const FrameMsgHdr* hdr) {
    return hdr->param ? (GmSkSlotState*)*hdr->param : nullptr;
}

uint32_t SlotImage(const GmSkSlotState& s) {
    return FrameGetChild(s.frameId, GM_SKILL_SLOT_CHILD_IMAGE);
}

// Every update of the picture goes through here and is dropped when the image child does not
// exist. Records such as the adrenaline or recharge pair are passed as the address of a local.
void SlotImageSend(const GmSkSlotState& s, unsigned msgId, uintptr_t value) {
    if (const uint32_t image = SlotImage(s)) FrameSendMsg(image, msgId, value, nullptr);
}

// The gate to the skill table: null for 0 and for anything past the table, so callers need only
// one test.
const ConstSkillData* SlotRow(uint32_t skill) {
    return skill && skill < SKILLS ? ConstSkillGetData(skill) : nullptr;
}

// Refills the cached skill without touching the picture; callers follow it with SlotRefresh. Agent
// 0 reads as an empty slot. A skill past the table is logged and turned into 0, which lets the
// rest of the code index the table by skillId.
void SlotReadSkill(GmSkSlotState* s) {
    s->skillId = s->skillCopy = 0;
    if (s->agentId) GmSkCallsGet().barSkill(s->agentId, s->hotKey, &s->skillId, &s->skillCopy);
    if (s->skillId >= SKILLS) {
        LogMsg(LOG_ERROR, "GmSkillSlotProc: skill %u on hotkey %u of agent %u is past the skill table; shown empty",
               s->skillId, s->hotKey, s->agentId);
        s->skillId = s->skillCopy = 0;
    }
}

// The player's preference can suppress the tooltip, but SKILL_SLOT_STYLE_ALWAYS_TOOLTIP overrides
// it. For a hero the hint depends on whether the skill is disabled now, so this has to run again
// whenever that changes, not only when the skill does.
void SlotTooltip(const GmSkSlotState& s) {
    const GmSkCalls& calls = GmSkCallsGet();
    const bool always = FrameTestStyles(s.frameId, SKILL_SLOT_STYLE_ALWAYS_TOOLTIP) != 0;
    if (!s.skillId || (!always && calls.prefFlag(SLOT_PREF_NO_BAR_TOOLTIPS))) {
        FrameClearTooltip(s.frameId);
        return;
    }
    TipSkillMsgCreate tip = {s.skillId, 0, TipSkillMsgCreate::POWER_AGENT, s.agentId, 0};
    if (s.agentId && calls.isHero(s.agentId))
        tip.tipSkillFlags = calls.barDisabled(s.agentId, s.hotKey) ? TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT
                                                                   : TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT;
    FrameSetTooltip(s.frameId, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof tip);
}

void SlotTooltipPlacement(const GmSkSlotState& s) {
    // The values set at creation fail this test, so the placement is left alone until a valid mode
    // arrives.
    if (s.modeEdge >= SKILL_BAR_MODE_EDGES || s.modeType >= SKILL_BAR_MODE_TYPES) return;
    const GmSkillBarMode* mode = GmSkillBarGetMode(s.modeType, s.modeEdge);
    if (mode) FrameSetTooltipPlacement(s.frameId, mode->tipAnchor, mode->tipAlign, mode->tipOffset);
}

// The key label appears only on usable slots of the agent the player controls; hero bars and
// display slots send 0. It depends on the agent as well as on the key binding, so both
// SlotSetAgent and a key remap call it.
void SlotHotkeyLabel(const GmSkSlotState& s) {
    const bool label = FrameTestStyles(s.frameId, SKILL_SLOT_STYLE_USABLE) &&
                       !FrameTestStyles(s.frameId, SKILL_SLOT_STYLE_NO_HOTKEY_LABEL) && s.agentId &&
                       s.agentId == GmSkCallsGet().controlledAgent();
    SlotImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, label ? SLOT_KEY_ACTION_FIRST_SKILL + s.hotKey : 0);
}

void SlotAdrenaline(const GmSkSlotState& s) {
    const GmSkCalls& calls = GmSkCallsGet();
    const ConstSkillData* row = SlotRow(s.skillId);
    // Adrenaline is shown only on a game map; elsewhere the image gets 0 in place of a record.
    if (row && calls.mapKind() == GM_SK_MAP_GAME) {
        const GmCtlSkImageAdrenaline fill = {calls.barAdrenaline(s.agentId, s.hotKey), row->adrenaline};
        SlotImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)&fill);
    } else {
        SlotImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, 0);
    }
}

// Gives {remaining, total} in seconds from a remaining time in milliseconds and a table recharge
// in seconds. With 2500 left on an 8 second skill the pair is {2.5, 8}. {0, 0} means nothing to
// show, and the marker value gives two infinities.
Controls::SkillImage::TimePair SlotRechargeTimes(const GmSkSlotState& s) {
    const ConstSkillData* row = SlotRow(s.skillId);
    if (!row) return {0, 0};
    const uint32_t remaining = GmSkCallsGet().barRechargeRemaining(s.agentId, s.hotKey);
    if (remaining == 0) return {0, 0};
    if (remaining == SLOT_NO_RECHARGE) {
        const float inf = std::numeric_limits<float>::infinity();
        return {inf, inf};
    }
    const float seconds = (float)remaining / 1000.0f;
    float total = row->recharge == SLOT_NO_RECHARGE ? seconds : (float)row->recharge;
    // The remaining time can exceed the table's recharge, so the total is raised to it: 12000 left
    // on an 8 second skill gives {12, 12}, and the remainder never passes the total.
    if (total < seconds) total = seconds;
    return {seconds, total};
}

// Sends the whole state of the slot to the image, so SlotReadSkill must have run first. For an
// empty slot the marks are sent as off, which removes those of the skill that was there. The
// pending state drives SHOW_ACTIVE and the active state drives SHOW_ORDERED_MARK; SlotBroadcast
// keeps the same pairing.
void SlotRefresh(const GmSkSlotState& s) {
    const GmSkCalls& calls = GmSkCallsGet();
    const bool skill = s.skillId != 0;
    SlotImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, s.skillId);
    SlotAdrenaline(s);
    SlotImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SHOW_DISABLED_MARK, skill && calls.barDisabled(s.agentId, s.hotKey));
    SlotImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, skill && calls.barPending(s.agentId, s.hotKey));
    SlotImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SHOW_ORDERED_MARK, skill && calls.barActive(s.agentId, s.hotKey));
    const Controls::SkillImage::TimePair recharge = SlotRechargeTimes(s);
    SlotImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&recharge);
    SlotImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SHOW_UNAVAILABLE, !GmSkillIsAvailable(s.skillId));
    SlotImageSend(s, GM_CTL_SKILL_IMAGE_MSG_ALLOW_READY_MARK,
                  FrameTestStyles(s.frameId, SKILL_SLOT_STYLE_USABLE) && skill && calls.mapKind() == GM_SK_MAP_GAME);
    SlotTooltip(s);
}

// The image and the darkener cover the whole slot.
void SlotLayout(const GmSkSlotState& s) {
    MathVec2 size = {0, 0};
    FrameGetGeometry(s.frameId, nullptr, &size, nullptr, nullptr);
    for (uint32_t code : {GM_SKILL_SLOT_CHILD_IMAGE, GM_SKILL_SLOT_CHILD_DARKENER})
        if (const uint32_t child = FrameGetChild(s.frameId, code)) FrameSetRect(child, {0, 0}, size);
}

// Greys the slot and lays a dark sheet over it, for deck builder buttons only; on other slots a
// set flag counts as 0. The darkener child exists exactly while darkened is 1. The early return on
// an unchanged state upholds that, so repeated broadcasts neither stack a second child nor destroy
// a missing one.
void SlotDarken(GmSkSlotState* s, uint32_t flag) {
    const uint32_t d = FrameTestStyles(s->frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && flag ? 1 : 0;
    if (d == s->darkened) return;
    s->darkened = d;
    SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, d);
    const uint32_t existing = FrameGetChild(s->frameId, GM_SKILL_SLOT_CHILD_DARKENER);
    if (d) {
        if (existing) ASSERT_TEXT("!darkenerFrameId");
        const HGrMaterial material = GrMaterialCreateColorEx(&SLOT_DARKENER_COLOUR, SLOT_MATERIAL_FLAGS, 0);
        const CtlImgDesc desc = {material, {1, 1}, {0, 0}, {1, 1}};
        const uint32_t darkener =
            FrameCreate(s->frameId, 0, GM_SKILL_SLOT_CHILD_DARKENER, CtlImgProc, (uintptr_t)&desc, nullptr);
        // The slot's own handle is given up once the image frame has been created with the
        // material.
        if (material) HandleClose(material);
        FrameSetDepthLayer(darkener, SLOT_DARKENER_DEPTH);
        FrameSetMouseMask(darkener, 0, 0xFFFFFFFF);
        // Sizes the new child at once, without waiting for the next layout message.
        SlotLayout(*s);
    } else {
        if (!existing) ASSERT_TEXT("darkenerFrameId");
        FrameDestroy(existing);
    }
}

// Switches the slot to another bar. The image gets the agent before the skill, then the new bar is
// read and shown. Last, a broadcast with an answer word asks whether a deck builder holds this
// agent, because the slot may have missed the earlier UI_MSG_GAME_192; with no reply the answer
// stays 0 and the slot is not darkened.
void SlotSetAgent(GmSkSlotState* s, uint32_t agent) {
    if (agent == s->agentId) return;
    s->agentId = agent;
    SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, agent);
    SlotReadSkill(s);
    SlotRefresh(*s);
    SlotHotkeyLabel(*s);
    uint32_t answer = 0;
    FrameBroadcastMsg(UI_MSG_GAME_193, (uintptr_t)&s->agentId, &answer);
    SlotDarken(s, answer);
}

void SlotCreate(const FrameMsgHdr* hdr, uintptr_t msg) {
    if (*hdr->param) ASSERT_TEXT("!*hdr.param");
    const uint32_t hotKey = (uint32_t) * (const uintptr_t*)msg;
    // The hotkey serves later as an index into arrays of this size, so it is checked once here,
    // before it is stored.
    if (hotKey >= CHAR_SKILL_HOTKEYS) ASSERT_TEXT("hotKeyIndex < CHAR_SKILL_HOTKEYS");
    // Starts with no agent and no skill, and with both mode fields at their limits as the unset
    // mark. The real contents come with GM_SKILL_SLOT_MSG_SET_AGENT.
    GmSkSlotState* s = new GmSkSlotState{hdr->frameId, 0, hotKey, 0, 0, 0, SKILL_BAR_MODE_EDGES, SKILL_BAR_MODE_TYPES};
    *hdr->param = (uintptr_t)s;
    const uint32_t image =
        FrameCreate(hdr->frameId, SLOT_IMAGE_STYLE, GM_SKILL_SLOT_CHILD_IMAGE, Controls::SkillImage::Proc, 0, nullptr);
    FrameSetDepthLayer(image, 0);
    FrameSetMouseMask(image, 0, 0xFFFFFFFF);
    SlotRefresh(*s);
    SlotTooltipPlacement(*s);
    SlotHotkeyLabel(*s);
    FrameSetMouseMask(hdr->frameId, SLOT_MOUSE_BIT, 0);
    FrameSetGamepadFlags(hdr->frameId, SLOT_GAMEPAD_FLAGS, 0);
    // Subscribes to a whole run of message ids, so it relies on their order in the enumeration.
    // GmSkillSlotProc lists the ones it handles one by one.
    for (unsigned id = CHAR_UI_SKILL_ADRENALINE_GAIN; id <= CHAR_UI_SKILL_RECHARGE; ++id) FrameSubscribeMsg(hdr->frameId, id);
    FrameSubscribeMsg(hdr->frameId, UI_MSG_CHAR_05E);
    FrameSubscribeMsg(hdr->frameId, PREF_MSG_FLAG);
    FrameSubscribeMsg(hdr->frameId, UI_MSG_GAME_192);
    FrameSubscribeMsg(hdr->frameId, UI_MSG_GAME_1A1);
    // Only deck builder buttons highlight by mouse focus; the other slots use the hover message.
    if (hdr->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) FrameSubscribeMsg(hdr->frameId, FRAME_MSG_MOUSE_FOCUS);
}

// Why: the character module's broadcasts can cross the slot's own reading of the bar; a slot out of step
// re-reads and refreshes instead of acting on a skill it no longer shows.
bool SlotInStep(GmSkSlotState* s) {
    // Without an agent there is no bar to disagree with.
    if (!s->agentId) return true;
    uint32_t skill = 0, copy = 0;
    GmSkCallsGet().barSkill(s->agentId, s->hotKey, &skill, &copy);
    if (skill == s->skillId && copy == s->skillCopy) return true;
    LogMsg(LOG_ERROR, "GmSkillSlotProc: hotkey %u of agent %u showed skill %u copy %u, the bar holds %u copy %u; re-read",
           s->hotKey, s->agentId, s->skillId, s->skillCopy, skill, copy);
    SlotReadSkill(s);
    SlotRefresh(*s);
    return false;
}

// The skill messages begin {agent, skill, copy}. The copy has to match too: with two copies of one
// skill on the bar, a recharge would otherwise show on both slots. An empty slot matches nothing.
bool SlotMatchesSkill(const GmSkSlotState& s, const uint32_t* words) {
    return words[0] == s.agentId && s.skillId && words[1] == s.skillId && words[2] == s.skillCopy;
}

// Sorts the broadcasts by what their message word holds. The preference and capture messages do
// not start with an agent, so they are handled before the agent test; all that follow it are about
// this slot's own agent.
void SlotBroadcast(const FrameMsgHdr* hdr, uintptr_t msg) {
    GmSkSlotState* s = SlotGet(hdr);
    // Why the word itself: a deck builder tells its agent as the message word (0 when it closes) and the slot
    // darkens while one holds an agent; read as a record, the agent id would be followed as a pointer.
    if (s && hdr->msgId == UI_MSG_GAME_192) {
        SlotDarken(s, msg != 0);
        return;
    }
    if (!s || !msg) return;
    const uint32_t* words = (const uint32_t*)msg;
    switch (hdr->msgId) {
    case PREF_MSG_FLAG:
        if (((const PrefMsg*)msg)->pref == SLOT_PREF_NO_BAR_TOOLTIPS) SlotTooltip(*s);
        return;
    case UI_MSG_GAME_1A1:
        if (words[0] == s->hotKey + SLOT_CAPTURE_HINT_BASE && s->agentId &&
            s->agentId == GmSkCallsGet().controlledAgent())
            SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
        return;
    default:
        break;
    }
    if (words[0] != s->agentId || !s->agentId) return;
    // Handled before SlotInStep, because here the bar is expected to differ from the slot. The old
    // skill is kept so that the capture effect plays only when a different skill has arrived on a
    // game map, not when a slot is emptied.
    if (hdr->msgId == UI_MSG_CHAR_05E) {
        const uint32_t old = s->skillId;
        SlotReadSkill(s);
        if (s->skillId && s->skillId != old && GmSkCallsGet().mapKind() == GM_SK_MAP_GAME)
            SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
        SlotRefresh(*s);
        return;
    }
    // When the slot was out of step, it has just been refreshed from the bar itself, so the
    // message is dropped.
    if (!SlotInStep(s)) return;
    switch (hdr->msgId) {
    case CHAR_UI_SKILL_ADRENALINE_GAIN: {
        const float timer = ((const CharUiSkillGain*)msg)->amount;
        if (s->skillId) SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, (uintptr_t)&timer);
        break;
    }
    case CHAR_UI_SKILL_ADRENALINE:
        SlotAdrenaline(*s);
        break;
    case CHAR_UI_SKILL_DISABLED:
        // This message names the hotkey where the next ones name skill and copy, so
        // SlotMatchesSkill does not fit it.
        if (words[1] != s->hotKey) return;
        SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SHOW_DISABLED_MARK, words[2] != 0);
        // The hero hint in the tooltip offers the opposite of the present state, so it has to be
        // rebuilt with the mark.
        SlotTooltip(*s);
        break;
    case CHAR_UI_SKILL_PENDING:
        if (SlotMatchesSkill(*s, words)) SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, words[3] != 0);
        break;
    case CHAR_UI_SKILL_ACTIVE:
        if (SlotMatchesSkill(*s, words)) SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SHOW_ORDERED_MARK, words[3] != 0);
        break;
    case CHAR_UI_SKILL_RECHARGE: {
        const CharUiSkillRecharge& r = *(const CharUiSkillRecharge*)msg;
        if (!SlotMatchesSkill(*s, words)) return;
        const Controls::SkillImage::TimePair times = {r.value, r.seconds};
        SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&times);
        break;
    }
    default:
        break;
    }
}

// Tries the meanings of a click in a fixed order and stops at the first that applies: hero toggle,
// team call, deck builder, use of the skill, drag. A filled usable slot on a game map therefore
// never starts a drag, and a deck builder button never uses its skill.
void SlotClick(GmSkSlotState* s, const FrameMsgMouse& mouse) {
    if (mouse.button != 0) return;
    const GmSkCalls& calls = GmSkCallsGet();
    const uint32_t id = s->frameId;
    const bool hero = s->agentId && calls.isHero(s->agentId);
    if (hero && s->skillId) {
        uint32_t answer = 0;
        // Whether a click toggles the hero's skill is decided by whoever answers this broadcast;
        // without an answer the click goes on to the cases below.
        FrameBroadcastMsg(UI_MSG_GAME_1A2, (uintptr_t)&s->agentId, &answer);
        if (answer) return calls.heroToggle(s->agentId, s->hotKey);
    }
    const uint32_t mapKind = calls.mapKind();
    if (calls.keyAction148Held() && mapKind == GM_SK_MAP_OUTPOST)
        return calls.sendMsg35(SLOT_TEAM_CALL_SKILL, s->agentId);
    if (FrameTestStyles(id, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)) {
        FrameBroadcastMsg(UI_MSG_GAME_194, (uintptr_t)&s->agentId, nullptr);
        return;
    }
    if (FrameTestStyles(id, SKILL_SLOT_STYLE_USABLE) && s->skillId && mapKind == GM_SK_MAP_GAME) {
        if (hero) {
            // A second click on a hero skill that is already ordered takes the order back instead
            // of giving it again.
            if (calls.barActive(s->agentId, s->hotKey)) return calls.heroCancel(s->agentId, s->hotKey);
            return calls.heroUse(s->agentId, s->hotKey, calls.selectTarget());
        }
        // A slot showing an agent that is neither a hero nor the one under control swallows the
        // click.
        if (s->agentId == calls.controlledAgent()) calls.useHotkey(s->agentId, s->hotKey);
        return;
    }
    if (!s->skillId) return;
    MathVec2 size = {0, 0};
    FrameGetGeometry(SlotImage(*s), nullptr, &size, nullptr, nullptr);
    const uint32_t drag = FrameCreateDragFrame(0, Controls::SkillImage::Proc, 0, size, {size.x / 2, size.y / 2});
    if (drag) FrameSendMsg(drag, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, s->skillId, nullptr);
    // The agent and hotkey travel with the skill so that the receiving slot can tell a move within
    // one bar from a skill brought in from outside.
    const GmSkillDragData data = {s->skillId, s->agentId, s->hotKey};
    FrameDragBegin(id, mouse.button, 0, MOUSE_OP_DRAG_SKILL, &data, sizeof data);
}

// Shared by the drag query and the drop, so the mark shown while dragging agrees with what the
// drop accepts. The drag must carry the slot's own agent and a different skill. Away from an
// outpost only skills already on the bar may be moved.
bool SlotDragAcceptable(const GmSkSlotState& s, const GmSkillDragData& d) {
    return s.agentId && d.agentId == s.agentId && d.skillId != s.skillId &&
           (GmSkCallsGet().mapKind() == GM_SK_MAP_OUTPOST || d.hotKeyIndex != SKILL_DRAG_FROM_OUTSIDE);
}

// Why logged and dropped: a drag record can come from another window's code path with a stale or foreign
// operation; the slot must not end the client for it.
bool SlotDragRecord(const FrameMsgDrag& drag, const char* what) {
    if (drag.value == MOUSE_OP_DRAG_SKILL && drag.data) return true;
    LogMsg(LOG_ERROR, "GmSkillSlotProc: %s of operation %u ignored", what, drag.value);
    return false;
}

void SlotDrop(GmSkSlotState* s, const FrameMsgDrag& drag) {
    if (!SlotDragRecord(drag, "drop")) return;
    const GmSkillDragData& d = *(const GmSkillDragData*)drag.data;
    // SKILL_DRAG_FROM_OUTSIDE is the largest index accepted and marks a skill that comes from no
    // slot; anything above it is refused.
    if (s->agentId && d.skillId && d.agentId && d.hotKeyIndex <= SKILL_DRAG_FROM_OUTSIDE &&
        SlotDragAcceptable(*s, d)) {
        if (d.hotKeyIndex == SKILL_DRAG_FROM_OUTSIDE) {
            GmSkillSlotPlaceSkill(s->frameId, d.skillId);
        } else {
            uint32_t skill = 0, copy = 0;
            // The bar may have changed during the drag, so the source is read again and the move
            // is made only if it still holds the dragged skill.
            GmSkCallsGet().barSkill(s->agentId, d.hotKeyIndex, &skill, &copy);
            if (skill == d.skillId) GmSkCallsGet().barMove(s->agentId, d.hotKeyIndex, s->hotKey);
        }
        if (drag.acceptWord) *drag.acceptWord = 1;
    }
    // Runs for refused drops as well, so the mark set by the drag query does not stay behind.
    SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SHOW_DROP_TARGET, 0);
}

void SlotDragQuery(GmSkSlotState* s, const FrameMsgDrag& drag) {
    if (!SlotDragRecord(drag, "drag query")) return;
    const bool ok = SlotDragAcceptable(*s, *(const GmSkillDragData*)drag.data);
    SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SHOW_DROP_TARGET, ok);
    // The accept word steers the feedback: nonzero gives the accepting cursor in SlotDragMove, 0
    // the refusing one.
    if (drag.acceptWord) *drag.acceptWord = ok ? SLOT_DROP_EFFECT_ACCEPT : 0;
}

void SlotDragEnd(GmSkSlotState* s, const FrameMsgDrag& drag) {
    // The source slot is emptied only on this result. SlotDrop writes 1 instead, as a drop on the
    // bar has already made its change through barMove or GmSkillSlotPlaceSkill.
    if (SlotDragRecord(drag, "drag end") && drag.accept == SLOT_DRAG_RESULT_TAKEN)
        GmSkCallsGet().barSet(s->agentId, s->hotKey, 0, 0);
    // The cursor and the drag frame are cleaned up even when the record was ignored above.
    FrameClearCursor(s->frameId);
    FrameDestroyDragFrame();
}

void SlotDragMove(GmSkSlotState* s, const FrameMsgDrag& drag) {
    if (!SlotDragRecord(drag, "drag feedback")) return;
    wchar path[16];
    // Both uses in the refusing branch share one path buffer, so each path has to be handed over
    // before the next is built.
    auto art = [&](uint32_t file) {
        TextCopyLiteral(path, u"", 16);
        FileIdToPath(file, path);
        return path;
    };
    if (drag.accept) {
        FrameSetCursorArt(s->frameId, art(SLOT_CURSOR_ACCEPT), {0, 0});
    } else {
        FrameSetCursorArt(s->frameId, art(SLOT_CURSOR_REFUSE), {0, 0});
        FrameSetCursorImage(s->frameId, art(SLOT_CURSOR_REFUSE_IMAGE));
    }
}

// A mode outside the table is logged and the earlier one kept, so the stored pair is either unset
// or valid as an index for SlotTooltipPlacement.
void SlotSetMode(GmSkSlotState* s, const GmSkSlotMode* mode) {
    if (!mode || mode->edge >= SKILL_BAR_MODE_EDGES || mode->type >= SKILL_BAR_MODE_TYPES) {
        LogMsg(LOG_ERROR, "GmSkillSlotProc: mode {%u, %u} out of range; ignored", mode ? mode->edge : 0,
               mode ? mode->type : 0);
        return;
    }
    if (mode->edge == s->modeEdge && mode->type == s->modeType) return;
    s->modeEdge = mode->edge;
    s->modeType = mode->type;
    SlotTooltipPlacement(*s);
}

// The copies of skill the slot's agent may have on its bar; 0 refuses the placement.
uint32_t SlotCopiesAllowed(const GmSkSlotState& s, uint32_t skill) {
    const GmSkCalls& calls = GmSkCallsGet();
    if (s.agentId == calls.controlledAgent()) {
        const uint32_t mission = calls.currentMission();
        const uint32_t seed = calls.prefValue(SLOT_PREF_SEALED_SEED);
        // With a seed set, a sealed deck mission asks the deck and ignores what the character
        // owns. The skill may be held under its own profession or under profession 0, and either
        // allows one copy.
        if (ConstMissionIsSealedDeck(mission) && seed) {
            const ConstSkillData& row = *ConstSkillGetData(skill);
            const bool elite = (row.flags & SKILLFLAG_ELITE) != 0;
            return calls.sealedDeckHas(skill, seed, row.profession, elite) || calls.sealedDeckHas(skill, seed, 0, elite);
        }
        // Where the mission grants all skills, one copy of each is allowed; otherwise the number
        // the character has counts.
        if (ConstMissionHasAllSkills(mission)) return 1;
        return calls.skillCopies(skill);
    }
    if (calls.isHero(s.agentId)) {
        // Why refused, not asserted: the account's unlocks change with server messages that can cross a drop.
        if (calls.accountUnlocked(skill)) return 1;
        LogMsg(LOG_ERROR, "GmSkillSlotPlaceSkill: the account has skill %u no longer unlocked; not placed", skill);
        return 0;
    }
    LogMsg(LOG_ERROR, "GmSkillSlotPlaceSkill: agent %u is neither the player nor a hero; not placed", s.agentId);
    return 0;
}

} // namespace

bool GmSkillSlotPlaceSkill(uint32_t slotFrameId, uint32_t skill) {
    uint32_t word = 0;
    GmSkSlotState* s = nullptr;
    // The message below is private to this class and its answer is used as a pointer, so the class
    // is checked before it is sent.
    if (!FrameHasClass(slotFrameId, GmSkillSlotProc)) return false;
    FrameSendMsg(slotFrameId, FRAME_MSG_EX + 63, (uintptr_t)&s, &word);
    if (!s || !s->agentId) return false;
    if (!skill || skill >= SKILLS || skill == s->skillId) {
        LogMsg(LOG_ERROR, "GmSkillSlotPlaceSkill: skill %u cannot go on hotkey %u (it shows %u); not placed", skill,
               s->hotKey, s->skillId);
        return false;
    }
    const ConstSkillData* row = ConstSkillGetData(skill);
    // The swaps come before the copies are counted, so the limit and the scan apply to the skill
    // that really goes on the bar.
    if ((row->flags & SKILLFLAG_USE_RELATED) && row->relatedSkill < SKILLS) skill = row->relatedSkill;
    if (skill == SLOT_SKILL_REPLACE_FROM) skill = SLOT_SKILL_REPLACE_TO;
    const uint32_t allowed = SlotCopiesAllowed(*s, skill);
    if (!allowed) return false;
    const GmSkCalls& calls = GmSkCallsGet();
    uint32_t used = 0, hotKeyOfCopyZero = CHAR_SKILL_HOTKEYS;
    uint32_t skills[CHAR_SKILL_HOTKEYS] = {};
    // Runs from the last hotkey down, so if several slots report copy 0 the lowest one is kept.
    // The scan also fills skills[] for the conflict test; entries past the table become 0, and
    // copies of 32 or more are left out of the 32-bit mask.
    for (int h = CHAR_SKILL_HOTKEYS - 1; h >= 0; --h) {
        uint32_t copy = 0;
        calls.barSkill(s->agentId, (uint32_t)h, &skills[h], &copy);
        if (skills[h] >= SKILLS) skills[h] = 0;
        if (skills[h] != skill) continue;
        if (copy < 32) used |= 1u << copy;
        if (copy == 0) hotKeyOfCopyZero = (uint32_t)h;
    }
    // The lowest copy number not on the bar: with copies 0, 1 and 3 in use the mask is binary 1011
    // and the result is 2.
    uint32_t free = 0;
    while (free < 32 && (used >> free) & 1) ++free;
    uint32_t copy = free;
    // With one copy allowed and copy 0 on the bar, free is 1 and no copy is left, so copy 0 is
    // taken from its old slot and used again. With three allowed and copies 0 and 2 in use, copy 1
    // is placed and the others stay.
    if (free >= allowed) {
        // The start value, one past the last hotkey, means that the scan met no copy 0.
        if (hotKeyOfCopyZero == CHAR_SKILL_HOTKEYS) {
            LogMsg(LOG_ERROR, "GmSkillSlotPlaceSkill: every copy of skill %u is on the bar but none is copy 0; not placed",
                   skill);
            return false;
        }
        calls.barSet(s->agentId, hotKeyOfCopyZero, 0, 0);
        copy = 0;
    } else {
        const unsigned conflicts = ConstSkillGetHotkeyConflicts(skill, s->hotKey, skills);
        for (uint32_t h = 0; h < CHAR_SKILL_HOTKEYS; ++h) {
            // The target slot is skipped because the final barSet overwrites it anyway.
            if (!((conflicts >> h) & 1) || h == s->hotKey) continue;
            // Taken from the scan made before any slot was cleared, so the skill's name is still
            // at hand for the chat notice.
            const uint32_t removed = skills[h];
            calls.barSet(s->agentId, h, 0, 0);
            if (removed && removed < SKILLS && (ConstSkillGetData(removed)->flags & SLOT_REMOVED_NOTICE_FLAG))
                calls.chatCoded(SLOT_CHAT_CHANNEL, TextFormat(SLOT_TEXT_REMOVED, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_SEGMENT1,
                                                              TextGet(ConstSkillGetData(removed)->nameText)));
        }
    }
    // Last, after the old copy or the conflicting skills are off the bar. The slot's cached skill
    // is not written here; it is read again when UI_MSG_CHAR_05E arrives.
    calls.barSet(s->agentId, s->hotKey, skill, copy);
    return true;
}

// Create and destroy are handled first, as they make and end the record; everything after them
// needs it. Mouse presses, drags and the slot's own messages end here with 0, while layout, key
// remap, hover, focus and the broadcasts also go on to the base procedure.
int32_t GmSkillSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    GmSkSlotState* s = SlotGet(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        SlotCreate(hdr, msg);
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        // The parameter word is zeroed along with the delete, so a message arriving later finds no
        // record and goes straight to the base procedure.
        delete s;
        *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    if (!s) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
        SlotLayout(*s);
        break;
    case FRAME_MSG_KEY_REMAP:
        SlotHotkeyLabel(*s);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        SlotClick(s, *(const FrameMsgMouse*)msg);
        return 0;
    case FRAME_MSG_MOUSE_HOVER:
        // Deck builder buttons are left out because their highlight follows the mouse focus below.
        if (!FrameTestStyles(hdr->frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
            SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT, msg && s->skillId);
        break;
    case FRAME_MSG_DRAG_END:
        SlotDragEnd(s, *(const FrameMsgDrag*)msg);
        return 0;
    case FRAME_MSG_DRAG_MOVE:
        SlotDragMove(s, *(const FrameMsgDrag*)msg);
        return 0;
    case FRAME_MSG_DROP:
        SlotDrop(s, *(const FrameMsgDrag*)msg);
        return 0;
    case FRAME_MSG_DRAG_HOVER:
        // The word is 1 as a drag comes over the slot and 0 as it leaves; the mark goes with it.
        if (!msg) SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SHOW_DROP_TARGET, 0);
        return 0;
    case FRAME_MSG_DRAG_QUERY:
        SlotDragQuery(s, *(const FrameMsgDrag*)msg);
        return 0;
    case FRAME_MSG_MOUSE_FOCUS:
        if (msg && FrameTestStyles(hdr->frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)) {
            const uint32_t bar = FrameGetParent(hdr->frameId);
            const uint32_t focus = ((const FrameMsgMouseFocus*)msg)->focus;
            // All the buttons of a bar light up together: the focus may be on the bar itself or on
            // any frame inside it, not just on this slot.
            SlotImageSend(*s, GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT, focus && (focus == bar || FrameIsAncestor(bar, focus)));
        }
        break;
    case GM_SKILL_SLOT_MSG_SET_AGENT:
        if (msg) SlotSetAgent(s, *(const uint32_t*)msg);
        return 0;
    case GM_SKILL_SLOT_MSG_SET_MODE:
        SlotSetMode(s, (const GmSkSlotMode*)msg);
        return 0;
    case FRAME_MSG_EX + 63:
        // The slot's own record for GmSkillSlotPlaceSkill.
        if (msg) *(GmSkSlotState**)msg = s;
        return 0;
    case CHAR_UI_SKILL_ADRENALINE_GAIN:
    case CHAR_UI_SKILL_ADRENALINE:
    case CHAR_UI_SKILL_DISABLED:
    case CHAR_UI_SKILL_PENDING:
    case CHAR_UI_SKILL_ACTIVE:
    case CHAR_UI_SKILL_RECHARGE:
    case UI_MSG_CHAR_05E:
    case PREF_MSG_FLAG:
    case UI_MSG_GAME_192:
    case UI_MSG_GAME_1A1:
        SlotBroadcast(hdr, msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
