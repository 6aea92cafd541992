// GmViewKeys.cpp: the game view's key actions: registration, the gates of a key press, the action table,
// the held keys, the name display, the party cycle, the template windows, the hero skills, escape, and the
// interaction decision that clicks and UI messages share.
#include "Vq/Ui/Game/GmViewKeys.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmCoreAction.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmStartMenu.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewGameMaster.h"
#include "Vq/Ui/Game/GmViewKeysLocal.h"
#include "Vq/Ui/Game/GmWalk.h"

#include <iterator>

namespace {

constexpr uint32_t GM_KEYS_MAP_OUTPOST = 0;
constexpr uint32_t GM_KEYS_MAP_EXPLORABLE = 1;
// An agent type as avGetType returns it; the key code 219 in the action table is a separate
// numbering.
constexpr uint32_t GM_KEYS_AV_CHAR = 219;
constexpr uint32_t GM_KEYS_CHAR_DEAD = 0x10;
constexpr uint32_t GM_KEYS_HENCHMEN = 38; // the henchman group's hero id
// Agent-view masks.
constexpr uint32_t GM_KEYS_MASK_EXPLORABLE = 8200;
constexpr uint32_t GM_KEYS_MASK_ELSEWHERE = 0x2000001;
constexpr uint32_t GM_KEYS_MASK_NAMES_OUTSIDE = 1696;
constexpr uint32_t GM_KEYS_MASK_NAMES_OBSERVING = 0x8000693;
// Differs from the observing mask above by the single bit 0x2000000, and the two explorable
// nearest masks below differ by the same bit. Change such a pair together.
constexpr uint32_t GM_KEYS_MASK_NAMES_PLAYING = 0xA000693;
constexpr uint32_t GM_KEYS_MASK_NEAREST_EXPLORABLE = 0xA000093;
constexpr uint32_t GM_KEYS_MASK_NEAREST_OBSERVING = 0x8000093;
constexpr uint32_t GM_KEYS_MASK_NEAREST_ELSEWHERE = 160;
constexpr uint32_t GM_KEYS_MASK_ALLIES = 0x1000600;
// Flag preferences.
constexpr uint32_t GM_KEYS_PREF_CONCISE = 50;
constexpr uint32_t GM_KEYS_PREF_NAMES_A = 89;
constexpr uint32_t GM_KEYS_PREF_NAMES_B = 90;
// Children and their messages.
constexpr uint32_t GM_KEYS_CHILD_QUESTION = 98;
constexpr uint32_t GM_KEYS_QUESTION_STYLE = 0x254000;
constexpr uint32_t GM_KEYS_TEXT_LEAVE_OBSERVE = 830;
// Message numbers belong to the child that receives them, so they repeat: 85 opens the input in
// the chat child, sets a weapon set in the weapon bar and shows the party child. Sending one to
// the wrong child gives a different command, not an error.
constexpr unsigned GM_CHAT_MSG_INPUT_OPEN = 85;
constexpr unsigned GM_CHAT_MSG_INPUT_FOCUS = 86;
constexpr unsigned GM_CHAT_MSG_IS_INPUT_OPEN = 87;
constexpr unsigned GM_CHAT_MSG_INPUT_CLOSE = 88;
constexpr unsigned GM_CHAT_MSG_INPUT_CLEAR = 89;
constexpr unsigned GM_CHAT_MSG_WHISPER = 90;
constexpr unsigned GM_WEAPON_MSG_SET = 85;
constexpr unsigned GM_WEAPON_MSG_CYCLE = 86;
constexpr unsigned GM_COMPASS_MSG_FLAG = 89;
constexpr unsigned GM_COMPASS_MSG_CANCEL = 90;
// Sent as the word of GM_COMPASS_MSG_FLAG, just past the groups 0-7 that keys 214-217 and 258-261
// send with the same message. Another flag group would need a different value here.
constexpr uint32_t GM_COMPASS_CANCEL_FLAGS = 8;
constexpr unsigned GM_INVENTORY_MSG_BAG = 87;
constexpr unsigned GM_PARTY_MSG_SHOW = 85;
constexpr unsigned GM_MENU_BUTTON_MSG_TOGGLE = 97;
// The interaction countdown's hint.
constexpr float GM_KEYS_COUNTDOWN_STEP = 1.0f;
// Each counted attack adds 1 and each elapsed second takes 1 away, so only quick repetition gets
// here. Attacks half a second apart leave 1, 1.5, 2 and so on, and reach 5 at the ninth; attacks a
// full second apart stay at 1.
constexpr float GM_KEYS_COUNTDOWN_HINT = 5.0f;
constexpr uint32_t GM_KEYS_MISSION_NO_HINT = 0x40000;
constexpr uint32_t GM_KEYS_TEXT_HINT = 2243;
constexpr uint32_t GM_KEYS_HINT_ID = 18;
constexpr uint32_t GM_KEYS_HINT_MS = 15000;
constexpr uint8_t GM_KEYS_CALL_DEAD = 0;
constexpr uint8_t GM_KEYS_CALL_TARGET = 10;

// Keys registered unless observing, then always (some twice, as the lists have them).
constexpr uint16_t GM_KEYS_PLAYING[] = {175, 204, 129, 130, 131, 132, 178, 179, 180, 181, 205, 134, 316, 315,
                                        143, 138, 139, 194, 253, 142, 202, 203, 184, 301};
// Key 194 stands in both lists because an observer needs it too: it then asks whether to leave
// observing instead of opening dialog 26.
constexpr uint16_t GM_KEYS_ALWAYS[] = {
    128, 302, 176, 206, 207, 133, 317, 310, 140, 185, 186, 228, 194, 191, 189, 182, 309, 303, 209, 210, 211,
    212, 213, 144, 208, 218, 136, 190, 161, 137, 148, 304, 150, 151, 152, 153, 154, 155, 156, 157, 198, 199,
    200, 201, 147, 188, 195, 149, 227, 158, 196, 197, 159, 160, 300, 305, 306, 214, 215, 216, 217, 258, 259,
    260, 261, 219, 220, 221, 222, 294, 295, 296, 297, 223, 224, 225, 226, 254, 255, 256, 257};
// Hero-skill key groups: first key of each commander slot's eight.
constexpr uint16_t GM_KEYS_HERO_GROUPS[] = {229, 237, 245, 262, 270, 278, 286};
// The groups are not contiguous: the third ends at 252, and 253-261 belong to a dialog, the pets
// and the compass. Raising this count would make the groups overlap each other and those keys.
constexpr unsigned GM_KEYS_HERO_SKILLS = 8;

struct GmKeysState {
    uint32_t view;
    // In seconds and never below zero. GmViewInteract raises it, GmViewKeysTimeStep lowers it, and
    // the destruction of the view clears it.
    float countdown;
};
GmKeysState s_keys;

// The table is fetched again at each use instead of being kept in a static, so a replaced table
// takes effect from the next call on.
const GmCalls& Gc() {
    return GmCallsGet();
}
const GmViewKeysCalls& Kc() {
    return GmViewKeysCallsGet();
}

bool GmKeysObserving() {
    return Gc().isObserver() != 0;
}
bool GmKeysExplorable() {
    return Gc().mapKind() == GM_KEYS_MAP_EXPLORABLE;
}
// The agents that the nearest, next, previous and smart target keys consider. It depends on the
// map kind at the moment of the press, so it must not be cached across maps.
uint32_t GmKeysMask() {
    return GmKeysExplorable() ? GM_KEYS_MASK_EXPLORABLE : GM_KEYS_MASK_ELSEWHERE;
}
bool GmKeysFlag(uint32_t flag) {
    return (GmViewGetFlags() & flag) != 0;
}
// The manual selection wins over the automatic one. The result is 0 when there is neither, and
// callers pass that on or test it.
uint32_t GmKeysTarget() {
    const uint32_t manual = Kc().avManual();
    return manual ? manual : Gc().avSelectGetAuto();
}

// Without the child nothing is sent and result keeps what the caller put there, so callers must
// initialise it. msg is a pointer for some messages and a plain value for others, as each message
// defines it.
void GmKeysSendChild(uint32_t view, uint32_t code, unsigned msgId, uintptr_t msg, void* result = nullptr) {
    if (const uint32_t child = FrameGetChild(view, code)) FrameSendMsg(child, msgId, msg, result);
}

// FLAG_NO_INTERACT marks this as a selection alone. GmViewGetDefaultAction asserts that the flag
// is absent, so a handler must not pass these flags on to the interaction path.
void GmKeysSelectBroadcast(uint32_t msgId, uint32_t id) {
    UiMsgGameSelect select = {UiMsgGameSelect::FLAG_NO_INTERACT, id};
    FrameBroadcastMsg(msgId, (uintptr_t)&select, nullptr);
}

// Receivers get the address of the word, not the word itself, and it points into this call's
// frame.
void GmKeysBroadcastWord(uint32_t msgId, uint32_t word) {
    FrameBroadcastMsg(msgId, (uintptr_t)&word, nullptr);
}

// Select party member n (keys 150-157, 198-201).
void GmKeysSelectPartyMember(unsigned n) {
    GmPartyEntry entry;
    // An index past the party's end makes partyEntry fail, so a key for an unfilled place does
    // nothing.
    if (!Kc().partyEntry(n, &entry)) return;
    // The kind decides which field names the member: players are selected by player id, kind 1 by
    // agent id, each with its own message. Other kinds are ignored.
    if (entry.kind == 0)
        GmKeysSelectBroadcast(UI_MSG_GAME_0B4, entry.player);
    else if (entry.kind == 1)
        GmKeysSelectBroadcast(UI_MSG_GAME_0B3, entry.agent);
}

// The party cycle (keys 202, 203) from the reference agent's entry.
void GmKeysPartyCycle(bool forward) {
    const GmCalls& calls = Gc();
    const GmViewKeysCalls& kc = Kc();
    const uint32_t controlled = calls.controlledAgent();
    const bool controlledDead = controlled && (calls.avGetCharFlags(controlled) & GM_KEYS_CHAR_DEAD);
    // A living character cycles from its current target. With the character dead or absent, the
    // cycle starts from the agent that avFocusAgent reports.
    const uint32_t reference = (controlled && !controlledDead) ? GmKeysTarget() : calls.avFocusAgent();
    const uint32_t referencePlayer = reference ? calls.avGetPlayerId(reference) : 0;
    unsigned count = 0, start = 0;
    bool found = false;
    GmPartyEntry entry;
    // The party gives no count, so entries are read from 0 until one fails. The same pass finds
    // the reference: players are compared by player id, others by agent id. A player id of 0
    // counts as no match.
    while (kc.partyEntry(count, &entry)) {
        if (!found && reference &&
            ((entry.kind == 0 && referencePlayer && entry.player == referencePlayer) ||
             (entry.kind != 0 && entry.agent == reference))) {
            found = true;
            start = count;
        }
        ++count;
    }
    if (count == 0) return;
    // One past the last index lets the wrapping step below enter at either end. With 4 entries,
    // start 4 goes to 0 forward and to 3 backward.
    if (!found) start = count;
    // Why bounded: a start outside the entries (the reference is not a member) is never met again.
    const unsigned tries = found ? count - 1 : count;
    unsigned i = start;
    for (unsigned t = 0; t < tries; ++t) {
        // The step wraps at both ends: with 4 entries, 3 goes forward to 0 and 0 goes back to 3.
        i = forward ? (i + 1 >= count ? 0 : i + 1) : (i == 0 ? count - 1 : i - 1);
        if (!kc.partyEntry(i, &entry)) {
            // Why not fatal: the party module changed under the search; the key does nothing.
            LogMsg(LOG_ERROR, "GmViewKeyDown: party entry %u of %u is missing; the party cycle stops", i, count);
            return;
        }
        if (entry.kind == 0) {
            // A player whose agent does not validate is skipped and the search goes on. With the
            // controlled character dead the test is waived, so such a player can still be selected
            // by id.
            if (!controlledDead && !calls.avValidate(entry.agent)) continue;
            GmKeysSelectBroadcast(UI_MSG_GAME_0B4, entry.player);
            return;
        }
        if (entry.agent) GmKeysSelectBroadcast(UI_MSG_GAME_0B3, entry.agent);
        return;
    }
}

// Template windows (keys 209-213).
void GmKeysTemplate(uint32_t key) {
    static constexpr uint32_t kinds[] = {2, 3, 4, 5, 6};
    // Requires key in 209-213, which the action table's case labels ensure; key 212 gives kind 5.
    // The array and those labels must change together.
    const uint32_t kind = kinds[key - 209];
    // Keys 209 and 212 are the two that put 1 in the first word of their message below; they need
    // this player flag, while the other three work without it.
    if ((key == 209 || key == 212) && !Kc().playerFlag11()) return;
    uint32_t shown = 0;
    UiMsgTemplateShown query = {kind, &shown};
    // Whoever shows the window answers by writing through the pointer in the query. If nobody
    // answers, shown stays 0 and the open request goes out.
    FrameBroadcastMsg(UI_MSG_GAME_1BD, (uintptr_t)&query, nullptr);
    // A press while the window is shown sends the kind with a different message and stops, so one
    // press never sends both requests.
    if (shown) {
        GmKeysBroadcastWord(UI_MSG_GAME_1BC, kind);
        return;
    }
    const uint32_t controlled = Gc().controlledAgent();
    // The first word selects the variant and the second names the controlled agent, which may be
    // 0. Kind 4 does not use the pair and sends the single word 2.
    uint32_t pair[2] = {0, controlled};
    switch (kind) {
    case 2: pair[0] = 1; FrameBroadcastMsg(UI_MSG_GAME_1BE, (uintptr_t)pair, nullptr); break;
    case 3: pair[0] = 0; FrameBroadcastMsg(UI_MSG_GAME_1BE, (uintptr_t)pair, nullptr); break;
    case 4: GmKeysBroadcastWord(UI_MSG_GAME_1BF, 2); break;
    case 5: pair[0] = 1; FrameBroadcastMsg(UI_MSG_GAME_1C0, (uintptr_t)pair, nullptr); break;
    case 6: pair[0] = 0; FrameBroadcastMsg(UI_MSG_GAME_1C0, (uintptr_t)pair, nullptr); break;
    default: ASSERT_NO_CASE(kind);
    }
}

// Hero skills (keys 229-252, 262-293): skill of the hero in commander slot.
void GmViewHeroSkill(unsigned slot, unsigned skill) {
    const GmViewKeysCalls& kc = Kc();
    const uint32_t hero = kc.commanderHero(slot);
    // The henchman group can occupy a commander slot but stands for no single hero, so it is
    // turned away before an agent is looked up.
    if (!hero || hero == GM_KEYS_HENCHMEN) return;
    const uint32_t agent = kc.heroAgent(hero);
    if (!agent || !Gc().avValidate(agent) || !kc.skillInSlot(agent, skill)) return;
    // Tested before the map kind, so announcing a skill works outside explorable maps as well,
    // where using one does not.
    if (GmKeysFlag(GM_VIEW_FLAG_SUPPRESS_ACTIONS)) {
        kc.heroSkill(GM_HERO_SKILL_ANNOUNCE, agent, skill, 0);
        return;
    }
    if (!GmKeysExplorable()) return;
    // The same key both orders and takes back: a skill still pending is withdrawn, otherwise it is
    // used on the current target, which may be 0.
    if (kc.heroSkillPending(agent, skill))
        kc.heroSkill(GM_HERO_SKILL_WITHDRAW, agent, skill, 0);
    else
        kc.heroSkill(GM_HERO_SKILL_USE, agent, skill, GmKeysTarget());
}

// True means that the key lies in a hero group, not that a skill was used, so an empty slot still
// consumes its key. Key 264 lies in the group starting at 262: slot 3, skill 2.
bool GmKeysHeroSkillKey(uint32_t key) {
    for (unsigned slot = 0; slot < std::size(GM_KEYS_HERO_GROUPS); ++slot) {
        const uint32_t first = GM_KEYS_HERO_GROUPS[slot];
        if (key >= first && key < first + GM_KEYS_HERO_SKILLS) {
            GmViewHeroSkill(slot, key - first);
            return true;
        }
    }
    return false;
}

// The pet of owner (key 223: the controlled character; 224-226, 254-257: a commander slot's hero).
void GmKeysPet(uint32_t owner) {
    if (!owner) return;
    const uint32_t pet = Kc().petOf(owner);
    // Why not fatal: a key press while the pet is gone (or never was) is the player's, not the program's.
    if (!pet) return;
    GmKeysBroadcastWord(UI_MSG_GAME_1B7, pet);
}

uint32_t GmKeysCommanderHeroAgent(unsigned slot) {
    const uint32_t hero = Kc().commanderHero(slot);
    // An empty slot gives 0, which GmKeysPet takes as no owner and ignores.
    return hero ? Kc().heroAgent(hero) : 0;
}

// Key 300: the smart target.
void GmKeysSmartTarget() {
    const GmViewKeysCalls& kc = Kc();
    const uint32_t mask = GmKeysMask();
    const uint32_t manual = kc.avManual();
    // Repeated presses advance in stages. An automatic target that matches is first made manual;
    // the next press finds it manual and moves to the next one. Nearest is the fallback when
    // neither selection matches the mask.
    if (manual && kc.avMatches(manual, mask)) {
        kc.avTarget(GM_TARGET_NEXT, mask);
        return;
    }
    const uint32_t automatic = Gc().avSelectGetAuto();
    if (automatic && kc.avMatches(automatic, mask)) {
        Gc().avSelectSetManual(automatic);
        return;
    }
    kc.avTarget(GM_TARGET_NEAREST, mask);
}

// Key 301: the camera's target agent.
void GmKeysCameraTarget() {
    uint32_t agent = Kc().avManual();
    if (!agent) {
        agent = Gc().avSelectGetAuto();
        // The automatic target is made manual so that selection and camera name the same agent.
        // With no target at all the camera is given 0.
        if (agent) Gc().avSelectSetManual(agent);
    }
    Kc().camSetTargetAgent(agent);
}

// Key 302.
void GmKeysEscape(uint32_t view) {
    const uint32_t overlay = FrameGetChild(view, GM_HUD_WORLD_MAP);
    // Each press undoes one thing, in the order of these tests. A map that is already closing does
    // not count, so a quick second press goes on to the next step instead of being spent on it.
    if (overlay && FrameGetUserData(overlay) != GM_WORLD_MAP_CLOSING) {
        GmViewWorldMapShow(view, false);
        return;
    }
    if (Kc().avManual()) {
        Gc().avSelectSetManual(0);
        return;
    }
    const uint32_t controlled = Gc().controlledAgent();
    if (controlled && Gc().agentBundle(controlled)) {
        Kc().dropBundle();
        return;
    }
    // The flag tells this call apart from key 133, which passes false. The current action is
    // cancelled only when this call reports that it closed nothing.
    if (GmViewCloseAllDialogs(view, true)) return;
    GmViewCancelAction(view);
}

// Key 136: a whisper to the targeted player, else the chat input.
void GmKeysChat(uint32_t view, uint32_t modifiers) {
    if (modifiers & GM_KEY_MOD_2) {
        const uint32_t target = GmKeysTarget();
        // The agent is validated before its type and player are read. Any failed test gives player
        // 0, and the press then falls through to the ordinary chat input.
        const uint32_t player = target && Gc().avValidate(target) && Gc().avGetType(target) == GM_KEYS_AV_CHAR
                                    ? Gc().avGetPlayerId(target)
                                    : 0;
        const wchar* name = player ? Kc().playerName(player) : nullptr;
        if (name && name[0]) {
            GmKeysSendChild(view, GM_HUD_CHAT, GM_CHAT_MSG_WHISPER, (uintptr_t)name);
            return;
        }
    }
    // Cleared before it gets the focus, so typing starts without text left from earlier.
    GmKeysSendChild(view, GM_HUD_CHAT, GM_CHAT_MSG_INPUT_CLEAR, 0);
    GmKeysSendChild(view, GM_HUD_CHAT, GM_CHAT_MSG_INPUT_FOCUS, 0);
}

void GmKeysNames(uint32_t flag, bool on) {
    // The flag must be set first, because GmViewApplyNameDisplay builds the mask from the flags as
    // they stand.
    GmViewSetFlag(flag, on);
    GmViewApplyNameDisplay();
}

// The action of key (step 7 of a key press); codes without a row do nothing.
void GmKeysAction(uint32_t view, uint32_t key, uint32_t modifiers) {
    const GmCalls& calls = Gc();
    const GmViewKeysCalls& kc = Kc();
    const bool observing = GmKeysObserving();
    // The hero groups are range-tested before the switch, so they have no case there; a case added
    // for one of their codes would never be reached.
    if (GmKeysHeroSkillKey(key)) return;
    switch (key) {
    case 128: GmViewInteract(GmKeysTarget(), 0, 0); break;
    case 129: case 130: case 131: case 132: {
        const uint32_t set = key - 129;
        GmKeysSendChild(view, GM_HUD_WEAPON_BAR, GM_WEAPON_MSG_SET, (uintptr_t)&set);
        break;
    }
    case 133: GmViewCloseAllDialogs(view, false); break;
    case 134: {
        // The modifier reverses the direction. Keys 315 and 316 send the same message with a fixed
        // direction and ignore modifiers.
        const uint32_t forward = (modifiers & GM_KEY_MOD_4) ? 0 : 1;
        GmKeysSendChild(view, GM_HUD_WEAPON_BAR, GM_WEAPON_MSG_CYCLE, (uintptr_t)&forward);
        break;
    }
    case 315: case 316: {
        const uint32_t forward = key == 315 ? 1 : 0;
        GmKeysSendChild(view, GM_HUD_WEAPON_BAR, GM_WEAPON_MSG_CYCLE, (uintptr_t)&forward);
        break;
    }
    case 136: GmKeysChat(view, modifiers); break;
    // While the key is down the display is the opposite of the preference, so it shows names for a
    // player who hides them and hides them for one who shows them. The release puts the
    // preference's value back.
    case 137: GmKeysNames(GM_VIEW_FLAG_SHOW_NAMES_A, !calls.prefFlag(GM_KEYS_PREF_NAMES_A)); break;
    case 148: GmKeysNames(GM_VIEW_FLAG_SHOW_NAMES_B, !calls.prefFlag(GM_KEYS_PREF_NAMES_B)); break;
    case 138: GmViewDialogToggle(view, 8, 0); break;
    case 139: case 310: GmViewDialogToggle(view, 17, 0); break;
    case 142: GmViewDialogToggle(view, 40, 0); break;
    case 143: GmViewDialogToggle(view, 10, 0); break;
    case 144: kc.camSetLookBack(true); break;
    case 147: kc.avTarget(GM_TARGET_NEAREST, GmKeysMask()); break;
    case 149: kc.avTarget((modifiers & GM_KEY_MOD_4) ? GM_TARGET_PREVIOUS : GM_TARGET_NEXT, GmKeysMask()); break;
    // The mirror of key 149: the modifier turns previous into next.
    case 158: kc.avTarget((modifiers & GM_KEY_MOD_4) ? GM_TARGET_NEXT : GM_TARGET_PREVIOUS, GmKeysMask()); break;
    case 150: case 151: case 152: case 153: case 154: case 155: case 156: case 157:
        GmKeysSelectPartyMember(key - 150);
        break;
    // Continues the first eight members: key 198 gives member 8 and key 201 member 11.
    case 198: case 199: case 200: case 201: GmKeysSelectPartyMember(key - 190); break;
    case 159:
        if (const uint32_t agent = kc.partyNamedAgent()) GmKeysSelectBroadcast(UI_MSG_GAME_0B3, agent);
        break;
    case 160:
        if (const uint32_t controlled = calls.controlledAgent()) calls.avSelectSetManual(controlled);
        break;
    case 161: {
        // Stays 0 when there is no chat child to answer; the open message chosen then is dropped
        // for the same reason.
        uint32_t open = 0;
        GmKeysSendChild(view, GM_HUD_CHAT, GM_CHAT_MSG_IS_INPUT_OPEN, 0, &open);
        GmKeysSendChild(view, GM_HUD_CHAT, open ? GM_CHAT_MSG_INPUT_CLOSE : GM_CHAT_MSG_INPUT_OPEN, 0);
        break;
    }
    case 164: case 165: case 166: case 167: case 168: case 169: case 170: case 171:
        if (const uint32_t controlled = calls.controlledAgent()) kc.useSkill(controlled, key - 164);
        break;
    case 175: GmViewCancelAction(view); break;
    case 176: kc.camSetCameraOnlyLook(true); break;
    case 178: case 179: case 180: case 181: {
        // An inventory that is already open is left as it is, including the bag it shows. These
        // keys open the window at a bag but do not switch bags.
        if (FrameGetChild(view, GM_DIALOG_CHILD_FIRST + GM_DIALOG_INVENTORY)) break;
        if (kc.chapter5()) break;
        const uint32_t inventory = GmViewDialogShow(view, GM_DIALOG_INVENTORY, true, 0);
        // The bag, 0-3, travels as the message value itself, not by address as the weapon set
        // does.
        if (inventory) FrameSendMsg(inventory, GM_INVENTORY_MSG_BAG, key - 178, nullptr);
        break;
    }
    case 182: GmViewDialogToggle(view, 23, 0); break;
    case 184: GmViewDialogToggle(view, kc.steamDeck() ? 17 : 19, 0); break;
    case 185: GmViewDialogToggle(view, 13, 0); break;
    case 186: GmViewDialogToggle(view, 14, 0); break;
    case 188: {
        const uint32_t mask = GmKeysExplorable()
                                  ? (observing ? GM_KEYS_MASK_NEAREST_OBSERVING : GM_KEYS_MASK_NEAREST_EXPLORABLE)
                                  : GM_KEYS_MASK_NEAREST_ELSEWHERE;
        kc.avTarget(GM_TARGET_NEAREST, mask);
        break;
    }
    case 189: GmViewDialogToggle(view, 42, 0); break;
    case 190: {
        GmKeysSendChild(view, GM_HUD_CHAT, GM_CHAT_MSG_INPUT_CLEAR, 0);
        const wchar* name = kc.replyName();
        // A missing reply name is replaced, so the chat child receives a valid string pointer in
        // either case.
        GmKeysSendChild(view, GM_HUD_CHAT, GM_CHAT_MSG_WHISPER, (uintptr_t)(name ? name : u""));
        break;
    }
    case 191:
        if (GmKeysExplorable())
            GmViewPartyWindowToggle(view);
        else
            GmViewDialogToggle(view, 30, 0);
        break;
    case 194:
        // Observers get a question here because the same key leads them out of observing.
        if (observing)
            GmViewLeaveObserveQuestion(view);
        else
            GmViewDialogToggle(view, 26, 0);
        break;
    case 195: kc.avTarget(GM_TARGET_NEAREST, GM_KEYS_MASK_ALLIES); break;
    case 196:
        kc.avTarget((modifiers & GM_KEY_MOD_4) ? GM_TARGET_PREVIOUS : GM_TARGET_NEXT, GM_KEYS_MASK_ALLIES);
        break;
    case 197:
        kc.avTarget((modifiers & GM_KEY_MOD_4) ? GM_TARGET_NEXT : GM_TARGET_PREVIOUS, GM_KEYS_MASK_ALLIES);
        break;
    // The modifier swaps the two party keys: next goes backward with it and previous goes forward.
    case GM_KEY_PARTY_NEXT: GmKeysPartyCycle(!(modifiers & GM_KEY_MOD_4)); break;
    case GM_KEY_PARTY_PREVIOUS: GmKeysPartyCycle((modifiers & GM_KEY_MOD_4) != 0); break;
    case 204: GmViewInteract(GmKeysTarget(), 1, 0); break;
    case 205: kc.dropBundle(); break;
    case 206: calls.camZoom(1.0f); break;
    case 207: calls.camZoom(-1.0f); break;
    // Holds until the release in GmViewKeyUp. Meanwhile GmViewGetDefaultAction returns no action
    // and hero skill keys announce instead of ordering.
    case GM_KEY_SUPPRESS_ACTIONS: GmViewSetFlag(GM_VIEW_FLAG_SUPPRESS_ACTIONS, true); break;
    case 209: case 210: case 211: case 212: case 213: GmKeysTemplate(key); break;
    case 214: case 215: case 216: case 217: case 258: case 259: case 260: case 261: {
        // The second key range follows the first without a gap: 217 gives group 3, 258 gives 4 and
        // 261 gives 7.
        const uint32_t group = key <= 217 ? key - 214 : key - 258 + 4;
        GmKeysSendChild(view, GM_HUD_COMPASS, GM_COMPASS_MSG_FLAG, (uintptr_t)&group);
        break;
    }
    case 219: GmKeysSendChild(view, GM_HUD_COMPASS, GM_COMPASS_MSG_CANCEL, 0); break;
    case 218:
        if (calls.mapKind() == GM_KEYS_MAP_OUTPOST && kc.playerFlag11()) GmViewDialogToggle(view, 39, 0);
        break;
    case 220: case 221: case 222: case 294: case 295: case 296: case 297: {
        // Keys 220-222 are slots 0-2 and 294-297 are slots 3-6, the same seven slots as the hero
        // skill groups.
        const unsigned slot = key <= 222 ? key - 220 : key - 294 + 3;
        if (const uint32_t hero = kc.commanderHero(slot)) GmKeysBroadcastWord(UI_MSG_GAME_1A0, hero);
        break;
    }
    case GM_KEY_PET: GmKeysPet(calls.controlledAgent()); break;
    case 224: case 225: case 226: case 254: case 255: case 256: case 257:
        GmKeysPet(GmKeysCommanderHeroAgent(key <= 226 ? key - 224 : key - 254 + 3));
        break;
    case 227: calls.avSelectSetManual(0); break;
    case 228: GmViewDialogToggle(view, 16, 0); break;
    case 253: GmViewDialogToggle(view, 29, 0); break;
    case 300: GmKeysSmartTarget(); break;
    case 301: GmKeysCameraTarget(); break;
    case GM_KEY_ESCAPE: GmKeysEscape(view); break;
    case 303:
        if (const uint32_t bar = FrameGetChild(view, GM_HUD_START_MENU_BAR)) GmStartMenuSendToggle(bar);
        GmKeysSendChild(view, GM_HUD_MOBILE_MENU_BUTTON, GM_MENU_BUTTON_MSG_TOGGLE, 0);
        break;
    case GM_KEY_NAMES_TOGGLE: {
        const bool on = !GmKeysFlag(GM_VIEW_FLAG_NAMES_TOGGLE);
        GmViewSetFlag(GM_VIEW_FLAG_NAMES_TOGGLE, on);
        // With the toggle on both flags follow their preferences; with it off both are set
        // whatever the preferences say. The mask is applied once, after both have changed.
        GmViewSetFlag(GM_VIEW_FLAG_SHOW_NAMES_A, !on || calls.prefFlag(GM_KEYS_PREF_NAMES_A));
        GmViewSetFlag(GM_VIEW_FLAG_SHOW_NAMES_B, !on || calls.prefFlag(GM_KEYS_PREF_NAMES_B));
        GmViewApplyNameDisplay();
        break;
    }
    case 305: kc.avTarget(GM_TARGET_NEXT_IN_ORDER, GmKeysMask()); break;
    case 306: kc.avTarget(GM_TARGET_PREVIOUS_IN_ORDER, GmKeysMask()); break;
    case 309: {
        const uint32_t party = FrameGetChild(view, GM_HUD_PARTY);
        // A party child that any show type still hides is left alone; the message goes out only
        // with an empty mask.
        if (party && GmViewGetShowMask(GM_HUD_PARTY) == 0) FrameSendMsg(party, GM_PARTY_MSG_SHOW, 0, nullptr);
        break;
    }
    case 317: FrameToggleGamepadOption(); break;
    default: break;
    }
}

// Step 4: a key that start-menu items carry acts only while at least one of them is available.
bool GmKeysStartMenuAllows(uint32_t key) {
    // The search cursor, which GmStartMenuFindItemByKey moves on so that several items with the
    // same key are all tried. A result of START_MENU_ITEMS or more ends the search.
    unsigned index = 0;
    bool carried = false;
    for (unsigned item = GmStartMenuFindItemByKey(key, &index); item < START_MENU_ITEMS;
         item = GmStartMenuFindItemByKey(key, &index)) {
        carried = true;
        if (GmStartMenuItemIsAvailable(item)) return true;
    }
    // A key that no item carries is not the menu's concern and passes.
    return !carried;
}

} // namespace

void GmViewRegisterKeys(uint32_t view) {
    const GmViewKeysCalls& kc = Kc();
    s_keys.view = view;
    const bool observing = GmKeysObserving();
    // An observer has no character to play, so skills, hero skills and walking keys are not
    // registered at all. A change of observer state takes effect on these keys at the next
    // registration.
    if (!observing) {
        for (uint16_t key : GM_KEYS_PLAYING) FrameRegisterKey(view, key, GM_KEY_MODE_VIEW);
        for (unsigned key = 164; key <= 171; ++key) FrameRegisterKey(view, key, GM_KEY_MODE_VIEW);
        for (uint16_t first : GM_KEYS_HERO_GROUPS)
            for (unsigned i = 0; i < GM_KEYS_HERO_SKILLS; ++i) FrameRegisterKey(view, first + i, GM_KEY_MODE_VIEW);
        GmWalkRegisterKeys(view);
    }
    for (uint16_t key : GM_KEYS_ALWAYS) FrameRegisterKey(view, key, GM_KEY_MODE_VIEW);
    kc.gmRegisterKeys(view);
    // The free camera's keys are added only if that mode is already on at registration.
    if (kc.camGetMode(GM_CAM_MODE_FREE)) kc.camFreeRegisterKeys(view);
}

void GmViewKeyDown(uint32_t view, const FrameMsgKey* msg) {
    if (!msg) return;
    const GmViewKeysCalls& kc = Kc();
    const uint32_t key = msg->key;
    // The order of these gates is the rule for who gets a key first. Game-master keys come before
    // all others, so they work during a cutscene and under the full-screen map; the free camera
    // comes next, also ahead of the cutscene test.
    if (kc.gmKeyDown(view, key, msg->modifiers)) return;
    const bool freeCamera = kc.camGetMode(GM_CAM_MODE_FREE) != 0;
    if (freeCamera && kc.camFreeKeyDown(key)) return;
    if (Gc().cutscene()) return;
    if (!GmKeysStartMenuAllows(key)) return;
    // Tested before the full-screen gate, so the key that opened the map can also close it.
    if (key == GM_KEY_WORLD_MAP) {
        GmViewWorldMapToggle(view);
        return;
    }
    // The full-screen map swallows the remaining keys; escape closes it here and does not reach
    // the steps of GmKeysEscape.
    if (GmViewWorldMapIsFullScreen(view)) {
        if (key == GM_KEY_ESCAPE) GmViewWorldMapToggle(view);
        return;
    }
    // Walking is offered the key before the action table, but not to an observer or a free camera.
    // A key it handles also closes the transient dialogs and goes no further.
    if (!GmKeysObserving() && !freeCamera) {
        bool handled = false;
        GmWalkKeyDown(key, &handled);
        if (handled) {
            GmViewCloseTransientDialogs(view);
            return;
        }
    }
    GmKeysAction(view, key, msg->modifiers);
}

void GmViewKeyUp(uint32_t view, const FrameMsgKey* msg) {
    if (!msg) return;
    const GmCalls& calls = Gc();
    const GmViewKeysCalls& kc = Kc();
    const uint32_t key = msg->key;
    // Why no game-master check: a toggle engaged before the server withdrew the flag still flips back.
    if (key == GM_KEY_CONCISE && GmKeysFlag(GM_VIEW_FLAG_CONCISE_TOGGLE)) {
        LogMsg(LOG_DEBUG, "Disengaging quick-toggle of concise skill descriptions.");
        // Inverts the preference as it stands now instead of restoring a saved value.
        kc.prefSetFlag(GM_KEYS_PREF_CONCISE, calls.prefFlag(GM_KEYS_PREF_CONCISE) ? 0 : 1);
        GmViewSetFlag(GM_VIEW_FLAG_CONCISE_TOGGLE, false);
        // The key goes back to its game-master registration for the next press. The return keeps
        // this release from the free camera and the walking code.
        FrameUnregisterKey(view, GM_KEY_CONCISE, 5);
        FrameRegisterKey(view, GM_KEY_CONCISE, GM_KEY_MODE_GAME_MASTER);
        return;
    }
    // Releases skip the cutscene, menu and map gates of a press. Otherwise a key held when such a
    // gate closed would leave its effect switched on.
    switch (key) {
    case GM_KEY_SHOW_NAMES_A: GmKeysNames(GM_VIEW_FLAG_SHOW_NAMES_A, calls.prefFlag(GM_KEYS_PREF_NAMES_A) != 0); break;
    case GM_KEY_SHOW_NAMES_B: GmKeysNames(GM_VIEW_FLAG_SHOW_NAMES_B, calls.prefFlag(GM_KEYS_PREF_NAMES_B) != 0); break;
    case GM_KEY_LOOK_BACK: kc.camSetLookBack(false); break;
    case GM_KEY_CAMERA_ONLY_LOOK: kc.camSetCameraOnlyLook(false); break;
    case GM_KEY_SUPPRESS_ACTIONS: GmViewSetFlag(GM_VIEW_FLAG_SUPPRESS_ACTIONS, false); break;
    default: break;
    }
    // Called in any camera mode, so a key pressed in free mode is still released after the mode
    // has ended.
    kc.camFreeKeyUp(key);
    if (!GmKeysObserving()) {
        bool handled = false;
        GmWalkKeyUp(key, &handled);
    }
}

void GmViewKeysViewDestroyed() {
    // Attacks counted in one view must not bring the hint early in the next.
    s_keys = GmKeysState{};
    GmViewGameMasterViewDestroyed();
}

void GmViewKeysTimeStep(float seconds) {
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(seconds > 0)) return;
    // Stops at zero: 0.3 left and a step of 0.5 give 0, not a debt that later attacks would have
    // to make up.
    s_keys.countdown = s_keys.countdown > seconds ? s_keys.countdown - seconds : 0.0f;
}

float GmViewKeysGetCountdown() {
    return s_keys.countdown;
}

void GmViewApplyNameDisplay() {
    const bool explorable = GmKeysExplorable();
    // The two flags contribute separately and the parts are joined. Outside explorable maps both
    // together give 0x2000001 | 0x6A0 = 0x20006A1; with both clear the mask is 0. Must run again
    // after either flag changes.
    uint32_t mask = 0;
    if (GmKeysFlag(GM_VIEW_FLAG_SHOW_NAMES_B)) mask |= explorable ? GM_KEYS_MASK_EXPLORABLE : GM_KEYS_MASK_ELSEWHERE;
    if (GmKeysFlag(GM_VIEW_FLAG_SHOW_NAMES_A)) {
        if (!explorable)
            mask |= GM_KEYS_MASK_NAMES_OUTSIDE;
        else
            mask |= GmKeysObserving() ? GM_KEYS_MASK_NAMES_OBSERVING : GM_KEYS_MASK_NAMES_PLAYING;
    }
    Kc().avSetNameMask(mask);
}

uint32_t GmViewGetDefaultAction(uint32_t agent, uint32_t alt, uint32_t selectFlags) {
    if (selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT) ASSERT_TEXT("!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT)");
    if ((selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK))
        ASSERT_TEXT("!(selectFlags & FLAG_DBL_CLICK) || (selectFlags & FLAG_DUE_TO_CLICK)");
    const GmCalls& calls = Gc();
    // Key presses pass flags of 0 and so do not count as a single click; the refusals meant for
    // clicks below do not apply to them.
    const bool singleClick = (selectFlags & 3) == UiMsgGameSelect::FLAG_DUE_TO_CLICK;
    // The agent is validated here, before its type and allegiance are read further down.
    if (!agent || !calls.avValidate(agent) || GmKeysObserving() || GmKeysFlag(GM_VIEW_FLAG_SUPPRESS_ACTIONS))
        return WORLD_ACTION_NONE;
    if (singleClick && GmKeysFlag(GM_VIEW_FLAG_NO_CLICK_INTERACT)) return WORLD_ACTION_NONE;
    const uint32_t controlled = calls.controlledAgent();
    if (!controlled || (calls.avGetCharFlags(controlled) & GM_KEYS_CHAR_DEAD) || agent == controlled)
        return WORLD_ACTION_NONE;
    if (singleClick && calls.avGetType(agent) == GM_KEYS_AV_CHAR) {
        const uint32_t allegiance = calls.avGetAllegiance(agent);
        // A single click on characters of these allegiances yields no action, so the click does
        // not start one by accident of aim. A key press on the same agent goes on to the default
        // action.
        if (allegiance == 1 || allegiance == 2 || allegiance == 4 || allegiance == 5) return WORLD_ACTION_NONE;
    }
    uint32_t action = GmCoreActionGetDefault(agent);
    // The alternative replaces just these four actions by a plain interaction; any other default
    // stands. Key 204 asks for it, key 128 does not.
    if (alt && (action == 0 || action == 2 || action == 3 || action == 5)) action = WORLD_ACTION_INTERACT;
    return action;
}

void GmViewInteract(uint32_t agent, uint32_t alt, uint32_t selectFlags) {
    const GmCalls& calls = Gc();
    const GmViewKeysCalls& kc = Kc();
    uint32_t action = GmViewGetDefaultAction(agent, alt, selectFlags);
    const bool singleClick = (selectFlags & 3) == UiMsgGameSelect::FLAG_DUE_TO_CLICK;
    if (action == WORLD_ACTION_NONE) {
        // With nothing to do, a key press or double click while action 148 is held calls the agent
        // out instead. Observers are excluded because GmIsKeyAction148Held returns false for them.
        if (!singleClick && agent && calls.avValidate(agent) && GmIsKeyAction148Held()) {
            // The character flags are read for characters only; any other agent type counts as not
            // dead.
            const bool dead = calls.avGetType(agent) == GM_KEYS_AV_CHAR && (calls.avGetCharFlags(agent) & GM_KEYS_CHAR_DEAD);
            calls.sendMsg35(dead ? GM_KEYS_CALL_DEAD : GM_KEYS_CALL_TARGET, agent);
        }
        return;
    }
    if (action == WORLD_ACTION_ATTACK && !(calls.missionFlags() & GM_KEYS_MISSION_NO_HINT)) {
        const uint32_t type = kc.missionType();
        if (type == 7 || type == 11) {
            s_keys.countdown += GM_KEYS_COUNTDOWN_STEP;
            if (s_keys.countdown >= GM_KEYS_COUNTDOWN_HINT) {
                // Reset even if the hint turns out to be hidden below, so the next one needs a
                // full new run of attacks.
                s_keys.countdown = 0;
                // Why a broadcast: the view's own hint row queues it unless the customisation hides the queue.
                UiMsgHint hint = {};
                hint.hintId = UiMsgHint::HINT_ID_BIT_CLIENT | GM_KEYS_HINT_ID;
                hint.texts[0] = TextGet(GM_KEYS_TEXT_HINT);
                hint.milliseconds = GM_KEYS_HINT_MS;
                if (!(GmViewGetShowMask(GM_HUD_HINT) & (1u << GM_SHOW_TYPE_CUSTOMIZE)))
                    FrameBroadcastMsg(UI_MSG_HINT, (uintptr_t)&hint, nullptr);
            }
        }
    }
    if (selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK) kc.camNoteHint();
    if (action == WORLD_ACTION_ATTACK && kc.avAutoTargeting()) {
        // An attack moves to the automatic target if attacking is that agent's default too. It is
        // asked with flags of 0, so the refusals for single clicks do not affect the answer; if it
        // fails, the given agent stays.
        const uint32_t automatic = calls.avSelectGetAuto();
        if (automatic && automatic != agent && GmViewGetDefaultAction(automatic, 0, 0) == WORLD_ACTION_ATTACK)
            agent = automatic;
    }
    GmCoreActionRunWorld(action, agent, singleClick ? 1 : 0);
}

void GmViewCancelAction(uint32_t view) {
    // Action, walking and the compass flag are independent, so each is stopped by its own call.
    // Key 175 and the last step of escape both end here.
    Kc().cancelAction();
    Kc().walkStop();
    const uint32_t cancel = GM_COMPASS_CANCEL_FLAGS;
    GmKeysSendChild(view, GM_HUD_COMPASS, GM_COMPASS_MSG_FLAG, (uintptr_t)&cancel);
}

void GmViewLeaveObserveQuestion(uint32_t view) {
    // A question still open from an earlier press is destroyed first, so the child code is held by
    // one dialog at a time.
    if (const uint32_t old = FrameGetChild(view, GM_KEYS_CHILD_QUESTION)) FrameDestroy(old);
    const uint32_t dialog = FrameCreate(view, GM_KEYS_QUESTION_STYLE, GM_KEYS_CHILD_QUESTION, UiCtlMsgBoxProc,
                                        (uintptr_t)TextGet(GM_KEYS_TEXT_LEAVE_OBSERVE), nullptr);
    if (!dialog) return;
    FrameSendMsg(dialog, DLG_MSG_MSG_SET_OK_TEXT, (uintptr_t)TextGet(TEXT_ID_YES), nullptr);
    FrameSendMsg(dialog, DLG_MSG_MSG_SET_CANCEL_TEXT, (uintptr_t)TextGet(TEXT_ID_NO), nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, 0);
}

bool GmIsKeyAction148Held() {
    if (GmKeysObserving()) return false;
    unsigned index = 0;
    uint32_t osKey = 0;
    // Several physical keys may be bound to the action, and one held is enough. index is the
    // enumeration's cursor and must start at 0. The keys' state is polled, so the answer does not
    // depend on the name flags, which can be set by other means.
    while (FrameEnumOsKeys(GM_KEY_SHOW_NAMES_B, &index, &osKey))
        if (Kc().osKeyDown(osKey)) return true;
    return false;
}
