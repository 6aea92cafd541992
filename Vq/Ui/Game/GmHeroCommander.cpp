// GmHeroCommander.cpp: the hero commander slots in the game-UI context and the game view's opening and
// closing of the hero and pet commander dialogs.
#include "Vq/Ui/Game/GmHeroCommander.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvAgent.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmDialog.h"

#include <iterator>

namespace {

// Gives the local player's heroes in the own party one of seven commander slots and a number in
// party order, and opens the matching hero and pet dialogs. Two structures in the game-UI context
// hold this: commanders, an array of records sorted by hero id, and commanderSlots, which maps a
// slot to its hero with 0 for a free one; assigning and removing change both together. A slot
// stays fixed while its hero keeps it, whereas numbers close up when a hero leaves. Party,
// character and preference queries go through a replaceable call table.
constexpr uint32_t GM_COMMANDER_MSG_SET_AGENT = 85;
constexpr uint32_t GM_COMMANDER_ALLEGIANCE_HOSTILE_1 = 2, GM_COMMANDER_ALLEGIANCE_HOSTILE_2 = 3;
constexpr uint32_t GM_COMMANDER_ITEM_NAME_FLAGS = 255;
// Window preferences of the slots: 54-56 for slots 0-2, 97-100 for slots 3-6.
constexpr uint32_t GM_COMMANDER_WINDOW_PREF[DLG_AGENT_COMMANDERS] = {54, 55, 56, 97, 98, 99, 100};

const PartyOwnedMember* GmCmdOwned(unsigned i) {
    return PartyCliGetOwnedMember(0, i);
}
unsigned GmCmdOwnedCount() {
    return PartyCliGetOwnedMemberCount(0);
}
uint32_t GmCmdHeroAgent(uint32_t hero) {
    const CharCliHeroRecord* data = CharCliHeroGetData(hero);
    return data ? data->agent : 0;
}
bool GmCmdPetInfo(uint32_t agent, CharCliPetRecord* out) {
    return CharCliPetGetInfo(agent, out) != 0;
}
const wchar* GmCmdItemName(uint32_t item) {
    return ItemCliValidate(item) ? ItemCliGetName(item, GM_COMMANDER_ITEM_NAME_FLAGS, 0) : nullptr;
}
const wchar* GmCmdProfessions(uint32_t agent) {
    return GmDescribeAgentProfessions(agent, true);
}
bool GmCmdAgentExists(uint32_t agent) {
    return AgentExists(agent) != 0;
}
bool GmCmdIsEnemy(uint32_t agent) {
    // The id is validated before its type and allegiance are read, and a view that is not a
    // character counts as no enemy.
    if (!AvValidate(agent) || AvGetType(agent) != AV_VIEW_CHAR) return false;
    const uint32_t allegiance = AvGetAllegiance(agent);
    return allegiance == GM_COMMANDER_ALLEGIANCE_HOSTILE_1 || allegiance == GM_COMMANDER_ALLEGIANCE_HOSTILE_2;
}
bool GmCmdWindowVisible(uint32_t pref) {
    return PrIsWindowVisible(pref) != 0;
}

GmCommanderCalls& GmCmdCallsStore() {
    // Built on first use, so the start-up order of other statics does not matter. Readers share
    // this one object, so a replaced table is seen at once through references handed out earlier.
    static GmCommanderCalls calls = GmCommanderDefaultCalls();
    return calls;
}

// The hero's position in *index (where he would go when absent); whether he has a record.
bool GmHeroCommanderFind(const GmContext& context, uint32_t hero, unsigned* index) {
    // A lower-bound search that relies on commanders being sorted by heroId. With ids 4, 9, 15,
    // hero 9 ends at index 1 and is found; hero 10 ends at index 2, where 15 stands, so the result
    // is false and 2 is the place to insert him.
    unsigned low = 0, high = context.commanders.Count();
    while (low < high) {
        const unsigned middle = (low + high) / 2;
        if (context.commanders[middle].heroId < hero)
            low = middle + 1;
        else
            high = middle;
    }
    *index = low;
    return low < context.commanders.Count() && context.commanders[low].heroId == hero;
}

// The hero's record, kept when he has one, else in the first free slot; null when every slot is taken.
GmCommanderRecord* GmHeroCommanderAssign(GmContext& context, uint32_t hero) {
    unsigned index;
    if (GmHeroCommanderFind(context, hero, &index)) return &context.commanders[index];
    // The lowest free slot wins: with slots {4, 0, 9, ...} a new hero takes slot 1. As 0 marks a
    // free slot, a hero id must be nonzero.
    uint32_t slot = 0;
    while (slot < DLG_AGENT_COMMANDERS && context.commanderSlots[slot]) ++slot;
    if (slot == DLG_AGENT_COMMANDERS) return nullptr;
    context.commanderSlots[slot] = hero;
    // Inserting at the index just searched keeps the ids sorted for the next search. The number in
    // party order is not known here, so the callers fill it in afterwards.
    context.commanders.Insert({GM_HERO_COMMANDER_NO_INDEX, slot, hero}, index);
    return &context.commanders[index];
}

// Frees the slot and closes the gap in the array. Shifting down keeps the ids sorted, and the
// records keep their own slotIndex, so the other heroes' dialogs and window preferences do not
// move. A pointer to a later record shows a different hero afterwards.
void GmHeroCommanderRemoveAt(GmContext& context, unsigned index) {
    const uint32_t slot = context.commanders[index].slotIndex;
    if (slot < DLG_AGENT_COMMANDERS) context.commanderSlots[slot] = 0;
    const unsigned count = context.commanders.Count();
    for (unsigned i = index + 1; i < count; ++i) context.commanders[i - 1] = context.commanders[i];
    context.commanders.SetCount(count - 1);
}

// The local player's heroes in the own party, in party order; how many (at most max, the rest logged).
unsigned GmHeroCommanderActive(uint32_t* heroes, unsigned max) {
    const GmCommanderCalls& calls = GmCommanderCallsGet();
    const uint32_t player = calls.playerId();
    const unsigned count = calls.ownedCount();
    unsigned found = 0;
    for (unsigned i = 0; i < count; ++i) {
        const PartyOwnedMember* owned = calls.owned(i);
        // Other players' members and entries without a hero id take no number: with members (me,
        // 9), (other, 3), (me, 4) the result is {9, 4}, and hero 4 has number 1.
        if (!owned || owned->ownerId != player || !owned->hero) continue;
        if (found == max) {
            // Why not asserted: the list is the server's; an eighth hero just gets no commander.
            LogMsg(LOG_ERROR, "GmHeroCommanderSync: hero %u is past the %u commander slots; left without one",
                   owned->hero, max);
            continue;
        }
        heroes[found++] = owned->hero;
    }
    return found;
}

void GmCmdBroadcastWord(uint32_t msgId, uint32_t word) {
    // The receivers get the address of a parameter on this stack frame, so the word may be read
    // only during the broadcast.
    FrameBroadcastMsg(msgId, (uintptr_t)&word, nullptr);
}

} // namespace

GmCommanderCalls GmCommanderDefaultCalls() {
    // An entry added to the table but not assigned here stays null, and calling it would crash.
    GmCommanderCalls calls = {};
    calls.playerId = MissionCliGetPlayerId;
    calls.ownedCount = GmCmdOwnedCount;
    calls.owned = GmCmdOwned;
    calls.mapKind = MissionCliGetMap;
    calls.heroAgent = GmCmdHeroAgent;
    calls.heroActive = CharCliHeroGetByAgent;
    calls.petInfo = GmCmdPetInfo;
    calls.bundle = CharCliAgentGetBundle;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.agentName = CharCliAgentGetName;
    calls.itemName = GmCmdItemName;
    calls.professions = GmCmdProfessions;
    calls.setAiMode = CharCliSetAiMode;
    calls.setTarget = CharCliSetAiTarget;
    calls.heroDropBundle = CharCliClearAiTarget;
    calls.dropBundle = CharCliDropBundle;
    calls.currentTarget = AvSelectGetTarget;
    calls.agentExists = GmCmdAgentExists;
    calls.isEnemy = GmCmdIsEnemy;
    calls.windowVisible = GmCmdWindowVisible;
    return calls;
}

void GmCommanderSetCallsForTest(const GmCommanderCalls* calls) {
    GmCmdCallsStore() = calls ? *calls : GmCommanderDefaultCalls();
}

const GmCommanderCalls& GmCommanderCallsGet() {
    return GmCmdCallsStore();
}

const GmCommanderRecord* GmHeroCommanderGet(uint32_t hero) {
    const GmContext& context = *GmContextGet();
    unsigned index;
    return GmHeroCommanderFind(context, hero, &index) ? &context.commanders[index] : nullptr;
}

const GmCommanderRecord* GmHeroCommanderGetBySlot(uint32_t slot) {
    if (slot >= DLG_AGENT_COMMANDERS) return nullptr;
    // The slot gives only the hero id; the record is then found by the sorted search.
    const uint32_t hero = GmContextGet()->commanderSlots[slot];
    return hero ? GmHeroCommanderGet(hero) : nullptr;
}

const GmCommanderRecord* GmHeroCommanderEnum(unsigned* iterator) {
    ASSERT(iterator);
    // The iterator moves past a slot before its record is returned, so the next call goes on
    // behind it. With slots 0 and 3 taken, the calls return slot 0 (iterator 1), slot 3 (iterator
    // 4), then null (iterator 7).
    while (*iterator < DLG_AGENT_COMMANDERS)
        if (const GmCommanderRecord* record = GmHeroCommanderGetBySlot((*iterator)++)) return record;
    return nullptr;
}

const GmCommanderRecord* GmHeroCommanderOnHeroAdded(uint32_t hero) {
    // One place more than there are slots, so that an eighth hero is still found in the party list
    // and is then reported as finding the slots full, not as a stranger to the party.
    uint32_t heroes[DLG_AGENT_COMMANDERS + 1];
    const unsigned count = GmHeroCommanderActive(heroes, (unsigned)std::size(heroes));
    uint32_t rosterIndex = GM_HERO_COMMANDER_NO_INDEX;
    for (unsigned i = 0; i < count; ++i)
        if (heroes[i] == hero) rosterIndex = i;
    if (rosterIndex == GM_HERO_COMMANDER_NO_INDEX) {
        LogMsg(LOG_ERROR, "GmHeroCommanderOnHeroAdded: hero %u is none of the local player's party members; "
                          "no commander", hero);
        return nullptr;
    }
    GmCommanderRecord* record = GmHeroCommanderAssign(*GmContextGet(), hero);
    if (!record) {
        LogMsg(LOG_ERROR, "GmHeroCommanderOnHeroAdded: all %u commander slots are taken; hero %u gets none",
               DLG_AGENT_COMMANDERS, hero);
        return nullptr;
    }
    // Set for a hero who already had a record too, so a repeated call keeps his slot and refreshes
    // his number.
    record->rosterIndex = rosterIndex;
    return record;
}

void GmHeroCommanderOnHeroRemoved(uint32_t hero) {
    GmContext& context = *GmContextGet();
    unsigned index;
    if (!GmHeroCommanderFind(context, hero, &index)) return;
    ASSERT(context.commanders[index].slotIndex < DLG_AGENT_COMMANDERS);
    // Read before the removal, which overwrites this record with the next one.
    const uint32_t removed = context.commanders[index].rosterIndex;
    GmHeroCommanderRemoveAt(context, index);
    const GmCommanderCalls& calls = GmCommanderCallsGet();
    for (unsigned i = 0; i < context.commanders.Count(); ++i) {
        GmCommanderRecord& record = context.commanders[i];
        // Only heroes numbered above the removed one move. With numbers 0, 1, 2 and hero 1
        // removed, 0 stays and 2 becomes 1. If the removed number was not known, no other number
        // exceeds it and nothing changes.
        if (record.rosterIndex == GM_HERO_COMMANDER_NO_INDEX || record.rosterIndex <= removed) continue;
        --record.rosterIndex;
        const uint32_t agent = calls.heroAgent(record.heroId);
        if (!agent) {
            // Why not asserted: the hero's data may be gone before the party's; the number is right anyway.
            LogMsg(LOG_ERROR, "GmHeroCommanderOnHeroRemoved: hero %u has no agent; his dialog keeps its title",
                   record.heroId);
            continue;
        }
        // Sent after the number was lowered, so a dialog that looks up its hero now reads the new
        // one.
        GmCmdBroadcastWord(GM_COMMANDER_UI_RETITLE, agent);
    }
}

void GmHeroCommanderSync() {
    GmContext& context = *GmContextGet();
    uint32_t heroes[DLG_AGENT_COMMANDERS];
    const unsigned count = GmHeroCommanderActive(heroes, DLG_AGENT_COMMANDERS);
    // Runs from the end because a removal shifts the later records down; they have already been
    // checked. Freeing comes before assigning so that newcomers can take the slots of heroes who
    // left.
    for (unsigned i = context.commanders.Count(); i-- > 0;) {
        bool active = false;
        for (unsigned h = 0; h < count; ++h) active |= heroes[h] == context.commanders[i].heroId;
        if (!active) GmHeroCommanderRemoveAt(context, i);
    }
    for (unsigned h = 0; h < count; ++h)
        if (GmCommanderRecord* record = GmHeroCommanderAssign(context, heroes[h])) record->rosterIndex = h;
    const GmCommanderCalls& calls = GmCommanderCallsGet();
    // A separate pass, so that slots and numbers are settled for the whole party before the first
    // dialog is asked to open.
    for (unsigned h = 0; h < count; ++h) {
        const GmCommanderRecord* record = GmHeroCommanderGet(heroes[h]);
        // The preference belongs to the slot, not the hero: a hero in slot 3 is opened by
        // preference 97.
        if (record && calls.windowVisible(GM_COMMANDER_WINDOW_PREF[record->slotIndex]))
            GmCmdBroadcastWord(GM_COMMANDER_UI_OPEN, heroes[h]);
    }
}

void GmHeroCommanderShow(uint32_t view, uint32_t hero, GmCommanderShow how) {
    const GmCommanderRecord* record = GmHeroCommanderGet(hero);
    if (!record) {
        LogMsg(LOG_ERROR, "GmHeroCommanderShow: hero %u has no commander slot; no dialog", hero);
        return;
    }
    const unsigned dialog = record->slotIndex;
    // A toggle is settled first into a close or a show by whether the dialog's frame exists, so
    // the code below knows just two cases.
    if (how == GM_COMMANDER_TOGGLE)
        how = FrameGetChild(view, GM_DIALOG_CHILD_FIRST + dialog) ? GM_COMMANDER_CLOSE : GM_COMMANDER_SHOW;
    // Closing comes before the agent lookup, so a dialog can still be closed when its hero no
    // longer has an agent.
    if (how == GM_COMMANDER_CLOSE) {
        if (const uint32_t frame = FrameGetChild(view, GM_DIALOG_CHILD_FIRST + dialog)) FrameClose(frame);
        return;
    }
    const uint32_t agent = GmCommanderCallsGet().heroAgent(hero);
    if (!agent) {
        LogMsg(LOG_ERROR, "GmHeroCommanderShow: hero %u has no agent; no dialog", hero);
        return;
    }
    // The slot number is also the dialog number. The dialog opens without a parameter and learns
    // its agent from the message that follows.
    if (const uint32_t frame = GmViewDialogShow(view, dialog, true, 0))
        FrameSendMsg(frame, GM_COMMANDER_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
}

void GmPetCommanderOpen(uint32_t view, uint32_t pet) {
    const GmCommanderCalls& calls = GmCommanderCallsGet();
    CharCliPetRecord record;
    if (!calls.petInfo(pet, &record)) {
        LogMsg(LOG_ERROR, "GmPetCommanderOpen: agent %u is no pet; no commander", pet);
        return;
    }
    unsigned dialog = GM_PET_COMMANDER_DIALOG_PLAYER;
    // The controlled character's own pet uses dialog 31. Otherwise the owner must be a hero with a
    // slot, and the pet follows that slot: slot 2 gives 31 + 1 + 2 = 34.
    if (record.owner != calls.controlledAgent()) {
        const CharCliHeroActive* hero = calls.heroActive(record.owner);
        const GmCommanderRecord* commander = hero ? GmHeroCommanderGet(hero->hero) : nullptr;
        if (!commander) {
            LogMsg(LOG_ERROR, "GmPetCommanderOpen: pet %u's owner %u holds no commander slot; no commander", pet,
                   record.owner);
            return;
        }
        dialog += 1 + commander->slotIndex;
    }
    GmViewDialogShow(view, dialog, true, (uintptr_t)&pet);
}
