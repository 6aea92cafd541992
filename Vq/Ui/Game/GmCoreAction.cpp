// GmCoreAction.cpp: the default world action of an agent, the world-action runner and the core-action menu
// control.
#include "Vq/Ui/Game/GmCoreAction.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Game/GmLocal.h"

#include <new>

namespace {

// Works out what a player may do with one agent and carries the choice out. GmCoreActionProc keeps
// one GmCoreActionMenu record per control: the set messages change its target, a fill notification
// rebuilds the entries through GmCoreActionBuildList, and a pick goes to GmCoreActionRunOn. That
// function and GmCoreActionRunWorld both check the agent and read the party-call key before
// handing over to GmCoreActionDoWorld, which relies on a valid agent. Game state is read anew
// through GmCallsGet at each step, so a list can be stale by the time an entry is picked.
constexpr uint32_t GM_AV_TYPE_CHAR = 219;
constexpr uint32_t GM_AV_TYPE_GADGET = 512;
constexpr uint32_t GM_AV_TYPE_ITEM = 1024;
constexpr uint32_t GM_MAP_OUTPOST = 0;
constexpr uint32_t GM_MAP_EXPLORABLE = 1;
constexpr uint32_t GM_ITEM_FLAG_WEAPON = 0x2000000;
constexpr uint8_t GM_CALL_KIND_DEAD = 0;
constexpr uint8_t GM_CALL_KIND_TARGET = 10;
constexpr uint8_t GM_CALL_KIND_INTERACT = 3;
constexpr uint32_t GM_TEXT_DISABLED = 38889;
// Room reserved up front, not a limit. The longest list GmCoreActionBuildList makes has four
// entries: interact, one action by type, trade and the target call.
constexpr unsigned GM_CORE_ACTION_LIST_ROOM = 31;
constexpr unsigned GM_CORE_ACTION_MENU_ROOM = 64;
constexpr uint32_t GM_CORE_ACTION_MENU_STYLE = 0x80;
constexpr uint32_t GM_CORE_ACTION_MATERIAL_FLAGS = 0x20003E0;
// The order in which the rest of the available world actions follow the default one.
constexpr uint32_t GM_WORLD_DISPLAY_ORDER[WORLD_ACTIONS] = {0, 3, 5, 1, 2, 4};
// Caption text ids of world actions 0..5 (world action 1 on a living character: 38890).
constexpr uint32_t GM_WORLD_TEXT[WORLD_ACTIONS] = {38887, 38891, 38892, 38893, 38894, 38895};
constexpr uint32_t GM_WORLD_TEXT_INTERACT_CHAR = 38890;
constexpr uint32_t GM_TEXT_CALL_TARGET = 38888;
// Colours of the control's content kinds 1 to 5 (ARGB).
constexpr uint32_t GM_CORE_ACTION_COLOURS[] = {0xFF404040, 0xFF808080, 0x80FFFFFF, 0x808080FF, 0x8080FF80};

struct GmCoreActionTarget {
    uint32_t agentId;
    // Room for 19 characters and the terminator.
    wchar decodedName[GM_CORE_ACTION_NAME_CHARS];
};

// One per menu control, in the frame's user data word's place: the state record it owns.
struct GmCoreActionMenu {
    // At most one of agentId, decodedName, idA and idB is set at a time, because each setter
    // clears the whole record before storing its value. Only agentId feeds the list, so a target
    // known by name or id alone gets the disabled entry.
    GmCoreActionTarget target;
    uint32_t idA, idB;
};

bool GmIsDeadChar(uint32_t agent) {
    const GmCalls& calls = GmCallsGet();
    return calls.avGetType(agent) == GM_AV_TYPE_CHAR && (calls.avGetCharFlags(agent) & CHAR_STATUS_DEAD);
}

uint32_t GmWorldBit(uint32_t worldAction) {
    // WORLD_ACTION_NONE would give bit 6, which stands for no action, so GmCoreActionBuildList
    // checks the range before it asks for a default's bit.
    return 1u << worldAction;
}

// The world actions available on agent as a bit mask.
uint32_t GmCoreActionAvailable(uint32_t agent) {
    const GmCalls& calls = GmCallsGet();
    const uint32_t type = calls.avGetType(agent);
    const uint32_t allegiance = calls.avGetAllegiance(agent);
    // Interact is in the mask whatever the agent's type; the branches below only add to it.
    uint32_t set = GmWorldBit(WORLD_ACTION_INTERACT);
    if (type == GM_AV_TYPE_CHAR) {
        if (GmIsDeadChar(agent)) {
            // {1} alone
        } else if (allegiance == 2 || allegiance == 3) {
            // GmCoreActionGetDefault makes the same armed test, so a default of attack has its bit
            // here. Armed against allegiance 3 the mask is 0x3, unarmed it is 0x2.
            if (GmCoreActionIsArmed()) set |= GmWorldBit(WORLD_ACTION_ATTACK);
        } else if (allegiance == 6) {
            set |= GmWorldBit(2);
        } else if (allegiance == 1 || allegiance == 4 || allegiance == 5) {
            if (calls.mapKind() == GM_MAP_OUTPOST && calls.avTestCharClassFlag(agent)) set |= GmWorldBit(2);
        }
    } else if (type == GM_AV_TYPE_GADGET) {
        set |= GmWorldBit(5);
    } else if (type == GM_AV_TYPE_ITEM) {
        set |= GmWorldBit(3);
    }
    // Stands outside the type branches, so it also applies to a dead character: one that belongs
    // to a player and is not of allegiance 3 gets bits 1 and 4, mask 0x12.
    if (calls.avGetPlayerId(agent) && allegiance != 3) set |= GmWorldBit(4);
    return set;
}

// Runs world action w on a valid agent with the party call given.
void GmCoreActionDoWorld(uint32_t worldAction, uint32_t agent, uint8_t call) {
    const GmCalls& calls = GmCallsGet();
    switch (worldAction) {
    case 0:
        // Message 38 depends on the map, but the step after it does not: an automatically selected
        // agent becomes the manual selection on any map.
        if (calls.mapKind() == GM_MAP_EXPLORABLE) calls.sendMsg38(agent, call);
        if (agent == calls.avSelectGetAuto()) calls.avSelectSetManual(agent);
        break;
    case 1:
        // Dead characters, gadgets and items all take the walking branch.
        if (calls.avGetType(agent) == GM_AV_TYPE_CHAR && !GmIsDeadChar(agent)) {
            calls.sendMsg51(agent);
        } else {
            MapPoint position = {};
            calls.agentGetPosition(&position, agent);
            calls.walkToPosition(position);
        }
        // Neither message 51 nor the walk order carries the call, so it goes out as a message of
        // its own. Actions 0, 2, 3 and 5 pass the call inside their own message, and trade ignores
        // it.
        if (call) calls.sendMsg35(GM_CALL_KIND_INTERACT, agent);
        break;
    case 2: calls.sendMsg57(agent, call); break;
    case 3: calls.sendMsg63(agent, call); break;
    case 4: {
        // The broadcast carries the address of this local, so a receiver has to copy the id while
        // it handles the message.
        uint32_t id = agent;
        FrameBroadcastMsg(UI_MSG_AGENT_TRADE, (uintptr_t)&id, nullptr);
        break;
    }
    case 5: calls.sendMsg81(agent, call); break;
    default: ASSERT_NO_CASE(worldAction);
    }
}

void GmCoreActionMenuClear(GmCoreActionMenu* menu) {
    menu->target.agentId = 0;
    // Ending the string at its first character is enough, since the name is only compared and
    // copied up to its terminator.
    menu->target.decodedName[0] = 0;
    menu->idA = menu->idB = 0;
}

void GmCoreActionCloseList(uint32_t frameId) {
    if (const uint32_t dropMenu = FrameGetChild(frameId, 0))
        FrameSendMsg(dropMenu, UI_CTL_DROP_MENU_MSG_CLEAR, 0, nullptr); // an open list shows the new target's
}

void GmCoreActionSetAgent(uint32_t frameId, GmCoreActionMenu* menu, uint32_t agent) {
    // Setting the same agent again must not empty a list the player has open.
    if (agent == menu->target.agentId) return;
    if (!agent) {
        GmCoreActionMenuClear(menu);
        return;
    }
    // Checked before the clear, and only for a nonzero id, since 0 means no agent here.
    if (!GmCallsGet().avValidate(agent)) ASSERT_TEXT("AvValidate(agentId)");
    GmCoreActionMenuClear(menu);
    menu->target.agentId = agent;
    GmCoreActionCloseList(frameId);
}

void GmCoreActionSetName(uint32_t frameId, GmCoreActionMenu* menu, const wchar* name) {
    // The comparison comes before any clearing, so a caller that hands back the pointer it got
    // from GM_CORE_ACTION_MSG_GET_TARGET returns here instead of having its own source wiped.
    if (name && !StrCmp(name, menu->target.decodedName)) return;
    if (!name || !name[0]) {
        GmCoreActionMenuClear(menu);
        return;
    }
    GmCoreActionMenuClear(menu);
    // Why not an assertion: the name is a player's, from the server; a longer one is cut, not fatal.
    if (StrLen(name) >= GM_CORE_ACTION_NAME_CHARS)
        LogMsg(LOG_ERROR, "GmCoreActionSetName: a name of %u characters; cut to %u", StrLen(name),
               GM_CORE_ACTION_NAME_CHARS - 1);
    // The size counts the terminator: a name of 25 characters is stored as its first 19.
    StrCopy(menu->target.decodedName, name, GM_CORE_ACTION_NAME_CHARS);
    GmCoreActionCloseList(frameId);
}

// Messages 87 and 88: one of the two extra ids; the other target fields clear when it changes.
void GmCoreActionSetId(uint32_t frameId, GmCoreActionMenu* menu, uint32_t* field, uint32_t id) {
    if (id == *field) return;
    // field points into menu, so the clear has to come before the store or it would wipe the new
    // id.
    GmCoreActionMenuClear(menu);
    if (!id) return;
    *field = id;
    GmCoreActionCloseList(frameId);
}

// Answers the drop menu's fill notification. The list is built at that moment rather than when the
// target is set, so it reflects the present map, weapon and state of the agent.
void GmCoreActionFillMenu(uint32_t frameId, const GmCoreActionMenu& menu) {
    const uint32_t dropMenu = FrameGetChild(frameId, 0);
    TArray<uint32_t> actions;
    actions.SetAlloc(GM_CORE_ACTION_MENU_ROOM);
    GmCoreActionBuildList(menu.target.agentId, &actions);
    // Reached with no agent, an agent without a valid view, or an observer. One disabled entry
    // keeps the menu from opening empty.
    if (!actions.Count()) {
        const UiCtlDropMenuEntryCreate entry = {0, nullptr, 0, TextGet(GM_TEXT_DISABLED)};
        const UiCtlDropMenuEntrySpec added = {UiCtlDropMenuEntryProc, (uintptr_t)&entry, CORE_ACTION_DISABLED};
        FrameSendMsg(dropMenu, UI_CTL_DROP_MENU_MSG_ADD_DISABLED, (uintptr_t)&added, nullptr);
        return;
    }
    for (unsigned i = 0; i < actions.Count(); ++i) {
        const UiCtlDropMenuEntryCreate entry = {
            0, nullptr, 0, TextGet(GmCoreActionTextId(actions[i], menu.target.agentId))};
        // The entry's id is the core action itself, so the picked notification can be passed to
        // GmCoreActionRunOn without a lookup.
        const UiCtlDropMenuEntrySpec added = {UiCtlDropMenuEntryProc, (uintptr_t)&entry, actions[i]};
        FrameSendMsg(dropMenu, UI_CTL_DROP_MENU_MSG_ADD, (uintptr_t)&added, nullptr);
    }
}

void GmCoreActionDrawLayer(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    // Also guards the table index: kind 1 reads entry 0 and kind 5 reads entry 4.
    if (draw.kind < 1 || draw.kind > 5) return;
    const uint32_t colour = GM_CORE_ACTION_COLOURS[draw.kind - 1];
    const HGrMaterial material = GrMaterialCreateColorEx(&colour, GM_CORE_ACTION_MATERIAL_FLAGS, 0);
    FrameContentAddMaterial(frameId, draw.rect, material, {0, 0}, {1, 1}, draw.layer, draw.outModel);
    // The material is created anew for each draw, and the handle is given up as soon as the
    // content has been added.
    HandleClose(material);
}

} // namespace

uint32_t GmCoreActionIsArmed() {
    const GmCalls& calls = GmCallsGet();
    const uint32_t item = calls.equippedItem(0);
    if (!item) return 0;
    if (calls.agentBundle(calls.controlledAgent())) return 0;
    return (calls.itemFlags(item) & GM_ITEM_FLAG_WEAPON) ? 1 : 0;
}

// Chooses by type first, then by death, then by allegiance. It has to agree with
// GmCoreActionAvailable: a default whose bit is missing from that mask is not moved to the head of
// the list, so change the two together.
uint32_t GmCoreActionGetDefault(uint32_t agentId) {
    const GmCalls& calls = GmCallsGet();
    // Why not an assertion: a list or the server may name an agent whose view just went.
    if (!calls.avValidate(agentId)) return WORLD_ACTION_NONE;
    const uint32_t type = calls.avGetType(agentId);
    if (type == GM_AV_TYPE_GADGET) return 5;
    if (type == GM_AV_TYPE_ITEM) return 3;
    if (type != GM_AV_TYPE_CHAR) return WORLD_ACTION_NONE;
    if (GmIsDeadChar(agentId)) return WORLD_ACTION_INTERACT;
    switch (calls.avGetAllegiance(agentId)) {
    case 2:
    case 3: return GmCoreActionIsArmed() ? WORLD_ACTION_ATTACK : WORLD_ACTION_INTERACT;
    case 6: return 2;
    case 1:
    case 4:
    case 5:
        if (calls.mapKind() == GM_MAP_OUTPOST)
            return calls.avTestCharClassFlag(agentId) ? 2u : (uint32_t)WORLD_ACTION_INTERACT;
        return WORLD_ACTION_INTERACT;
    // An allegiance outside 1 to 6 has no default, though GmCoreActionAvailable still offers
    // interact, so the list then simply follows the display order.
    default: return WORLD_ACTION_NONE;
    }
}

void GmCoreActionBuildList(uint32_t agentId, TArray<uint32_t>* list) {
    if (!list) ASSERT_TEXT("actionsList");
    const GmCalls& calls = GmCallsGet();
    // Emptied before the early returns, so a caller reusing its array does not keep the entries of
    // an earlier agent.
    list->SetCount(0);
    if (list->Alloc() < GM_CORE_ACTION_LIST_ROOM) list->SetAlloc(GM_CORE_ACTION_LIST_ROOM);
    if (!agentId || !calls.avValidate(agentId) || calls.isObserver()) return;
    const uint32_t controlled = calls.controlledAgent();
    // The player's own agent can only be called out, and a dead player can only call. Without a
    // controlled agent the death test is skipped.
    if (agentId == controlled || (controlled && GmIsDeadChar(controlled))) {
        list->Add(CORE_ACTION_CALL_TARGET);
        return;
    }
    uint32_t set = GmCoreActionAvailable(agentId);
    const uint32_t first = GmCoreActionGetDefault(agentId);
    // Puts the default first and the rest in display order. A living player character of
    // allegiance 6 has bits 1, 2 and 4 with default 2, which gives 26, 25, 28 and then 3 for the
    // call.
    if (first < WORLD_ACTIONS && (set & GmWorldBit(first))) {
        list->Add(CORE_ACTION_WORLD_FIRST + first);
        // Without this the default would be listed a second time by the loop below.
        set &= ~GmWorldBit(first);
    }
    for (uint32_t action : GM_WORLD_DISPLAY_ORDER)
        if (set & GmWorldBit(action)) list->Add(CORE_ACTION_WORLD_FIRST + action);
    list->Add(CORE_ACTION_CALL_TARGET);
}

uint32_t GmCoreActionTextId(uint32_t action, uint32_t agentId) {
    if (action == CORE_ACTION_CALL_TARGET) return GM_TEXT_CALL_TARGET;
    // Keeps the table index within 0 to 5: action 24 reads entry 0 and action 29 reads entry 5.
    if (action < CORE_ACTION_WORLD_FIRST || action >= CORE_ACTION_WORLD_TERM) return GM_TEXT_DISABLED;
    const uint32_t world = action - CORE_ACTION_WORLD_FIRST;
    const GmCalls& calls = GmCallsGet();
    if (world == WORLD_ACTION_INTERACT && calls.avValidate(agentId) && calls.avGetType(agentId) == GM_AV_TYPE_CHAR &&
        !GmIsDeadChar(agentId))
        return GM_WORLD_TEXT_INTERACT_CHAR;
    return GM_WORLD_TEXT[world];
}

void GmCoreActionRunWorld(uint32_t worldAction, uint32_t agentId, uint32_t suppressCall) {
    if (worldAction >= WORLD_ACTIONS) ASSERT_TEXT("action < WORLD_ACTIONS");
    const GmCalls& calls = GmCallsGet();
    if (!calls.avValidate(agentId)) {
        LogMsg(LOG_ERROR, "GmCoreActionRunWorld: agent %u is gone; world action %u not run", agentId, worldAction);
        return;
    }
    // The key state is reduced to 0 or 1 because it travels as a byte in the game messages.
    const uint8_t call = (!suppressCall && calls.keyAction148Held()) ? 1 : 0;
    GmCoreActionDoWorld(worldAction, agentId, call);
}

void GmCoreActionRunOn(uint32_t action, uint32_t agentId) {
    // CORE_ACTION_DISABLED is 31, the same as CORE_ACTIONS, and would fail here; GmCoreActionProc
    // filters it out before calling.
    if (action >= CORE_ACTIONS) ASSERT_TEXT("action < CORE_ACTIONS");
    const GmCalls& calls = GmCallsGet();
    // Why not an assertion: the target may vanish between opening the menu and choosing an entry.
    if (!agentId || !calls.avValidate(agentId)) {
        LogMsg(LOG_DEBUG, "GmCoreActionRunOn: the target %u went; core action %u not run", agentId, action);
        return;
    }
    if (action == CORE_ACTION_CALL_TARGET) {
        // The dead kind is for characters only; a gadget or an item is called with kind 10 like a
        // living target.
        calls.sendMsg35(GmIsDeadChar(agentId) ? GM_CALL_KIND_DEAD : GM_CALL_KIND_TARGET, agentId);
        return;
    }
    // Must precede the subtraction below, which would wrap round for an id under 24.
    if (action < CORE_ACTION_WORLD_FIRST || action >= CORE_ACTION_WORLD_TERM) ASSERT_NO_CASE(action);
    GmCoreActionDoWorld(action - CORE_ACTION_WORLD_FIRST, agentId, calls.keyAction148Held() ? 1 : 0);
}

int32_t GmCoreActionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Null before the create message and after the destroy message, which is why the cases below
    // test it. Cases that break go on to the base procedure at the end; those that return 0 stop
    // here.
    GmCoreActionMenu* menu = hdr->param ? (GmCoreActionMenu*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlDropMenuEntryProc;
        ((FrameClassCreate*)msg)->baseCreateParam = 0;
        break;
    case FRAME_MSG_CREATE: {
        if (!hdr->param) ASSERT_TEXT("hdr.param");
        // The empty braces zero the record, which is the state without a target.
        menu = new (MEM_ALLOC(sizeof(GmCoreActionMenu))) GmCoreActionMenu{};
        *hdr->param = (uintptr_t)menu;
        const UiCtlDropMenuCreate create = {UiCtlToggleIconProc, 0};
        // Created with child code 0, the code that FrameGetChild and the notification case look
        // for.
        FrameCreate(hdr->frameId, GM_CORE_ACTION_MENU_STYLE, 0, UiCtlDropMenuProc, (uintptr_t)&create, nullptr);
        break;
    }
    case FRAME_MSG_DRAW_LAYER:
        GmCoreActionDrawLayer(hdr->frameId, *(const FrameMsgDrawLayer*)msg);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        // Notifications of any other child are left to the base procedure.
        if (!menu || note.childCode != 0) break;
        if (note.notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL) GmCoreActionFillMenu(hdr->frameId, *menu);
        if (note.notifyId == UI_CTL_DROP_MENU_NOTIFY_PICKED) {
            const uint32_t action = (uint32_t)note.wparam;
            if (action != CORE_ACTION_DISABLED) GmCoreActionRunOn(action, menu->target.agentId);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
        if (const uint32_t dropMenu = FrameGetChild(hdr->frameId, 0)) {
            // The copy still holds the asker's result pointer, so the drop menu's size becomes
            // this control's size.
            FrameMsgMeasure inner = measure;
            FrameSendMsg(dropMenu, FRAME_MSG_MEASURE, (uintptr_t)&inner, nullptr);
            return 0;
        }
        break;
    }
    case FRAME_MSG_DESTROY:
        // The word is zeroed before the record is freed, so a later message finds no menu. The
        // record has plain members only and needs no destructor call; a member that owns memory
        // would.
        if (menu) {
            *hdr->param = 0;
            MemFree(menu);
        }
        break;
    case GM_CORE_ACTION_MSG_SET_AGENT:
        if (menu) GmCoreActionSetAgent(hdr->frameId, menu, (uint32_t)msg);
        return 0;
    case GM_CORE_ACTION_MSG_SET_NAME:
        if (menu) GmCoreActionSetName(hdr->frameId, menu, (const wchar*)msg);
        return 0;
    case GM_CORE_ACTION_MSG_SET_ID_A:
        if (menu) GmCoreActionSetId(hdr->frameId, menu, &menu->idA, (uint32_t)msg);
        return 0;
    case GM_CORE_ACTION_MSG_SET_ID_B:
        if (menu) GmCoreActionSetId(hdr->frameId, menu, &menu->idB, (uint32_t)msg);
        return 0;
    case GM_CORE_ACTION_MSG_GET_TARGET:
        // The name is lent, not copied: it points into the record and changes with the next
        // target.
        if (menu && result) *(GmCoreActionTargetQuery*)result = {menu->target.agentId, menu->target.decodedName};
        return 0;
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
