// ChCliAgent.cpp: the character agents: class resolution and the queries over it, allegiance, the
// non-player classes, the announced and listed agents, the per-agent records and pools, equipment, and the
// agent events the server sends for characters, which become pool changes, object changes and steps of the
// agent's character view.
#include "Vq/Char/Cli/ChCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvAgent.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Item/Cli/ItemCli.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float CHAR_FACE_RATE = 2.0943952f; // rad/s, a third of a turn
constexpr unsigned CHAR_TEXT_UNKNOWN = 3;    // the name of an agent that is not in the world
constexpr uint32_t CHAR_EVENT_LAST = 66;     // later types reach the pools and the object only
constexpr float CHAR_EVENT_KNOCK_DOWN = 0.4f; // seconds of the knock-down of type 35
// Item slot of each equipment property (the agent view's slot numbering); its inverse maps the server's slots
// to the view's.
constexpr uint8_t CHAR_PROP_ITEM_SLOT[CHAR_EQUIP_PROPS] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
// Indexed by the server's item slot. Slots 3 to 6 are the ones that move: property 3 reads item
// slot 4, so item slot 4 maps back to view slot 3, while item slot 3 maps to view slot 5.
constexpr uint8_t CHAR_ITEM_VIEW_SLOT[CHAR_EQUIP_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
// Walks each property to its item slot and back at compile time, so an edit to one of the two
// tables without the other stops the build instead of dressing agents in the wrong slots.
constexpr bool ChCliAgentSlotTablesInverse() {
    for (unsigned prop = 0; prop < CHAR_EQUIP_PROPS; ++prop)
        if (CHAR_ITEM_VIEW_SLOT[CHAR_PROP_ITEM_SLOT[prop]] != prop) return false;
    return true;
}
static_assert(ChCliAgentSlotTablesInverse(), "the view's slots and the item slots map both ways");
constexpr unsigned CHAR_VIEW_SLOT_COSTUME_BODY = 7;
constexpr unsigned CHAR_VIEW_SLOT_COSTUME_HAT = 8;

// The character object a query names: a query about an agent that is not a character is the caller's mistake.
ChCliBase* ChCliAgentQueried(uint32_t agent) {
    // Both results are preset, so a failed lookup leaves no uninitialised value behind. A caller
    // that can't be sure the agent is in the world has to test first, as CharCliAgentGetName does
    // with AgentExists.
    uint32_t agentDef = 0;
    void* object = nullptr;
    if (!AgentGetDefObject(agent, &agentDef, &object)) ASSERT_TEXT("result");
    if (agentDef != VQ_AGENTDEF_CHAR) ASSERT_TEXT("targetDef == VQ_AGENTDEF_CHAR");
    return static_cast<ChCliBase*>(object);
}

// Whether a receiver may change state for the agent: an id the engine can hold that names no agent of
// another kind (an agent not in the world yet is fine: its records wait for it).
bool ChCliAgentReceivable(const char* operation, uint32_t agent) {
    // The id test comes first because the receivers go on to use the id as an index into tables
    // that CharCliGrow enlarges to fit it.
    if (!CharCliAgentIdValid(operation, agent)) return false;
    uint32_t agentDef = 0;
    void* object = nullptr;
    // A failed lookup counts as acceptable here: pools and records are indexed by agent id and can
    // be filled before the object arrives.
    if (!AgentGetDefObject(agent, &agentDef, &object) || agentDef == VQ_AGENTDEF_CHAR) return true;
    LogMsg(LOG_ERROR, "%s: agent %u is no character; ignored", operation, agent);
    return false;
}

// The character object a receiver changes; null (logged) when the agent is no character in the world.
ChCliBase* ChCliAgentReceiver(const char* operation, uint32_t agent) {
    // Stricter than ChCliAgentReceivable: for changes that live in the object itself and so can't
    // be kept for an agent that has none yet.
    if (!CharCliAgentIdValid(operation, agent)) return nullptr;
    ChCliBase* object = CharCliAgentGetObject(agent);
    if (!object) LogMsg(LOG_ERROR, "%s: agent %u is no character in the world; ignored", operation, agent);
    return object;
}

// Accepts one of the two bases plus an index below CHAR_ID_LIMIT. It does not ask whether the
// class is already in its table; the lookups test that themselves when they use the id.
bool ChCliAgentClassIdValid(const char* operation, uint32_t classId) {
    const uint32_t base = classId & CHAR_CLASS_BASE_MASK;
    if ((base == CHAR_CLASS_MONSTER_BASE || base == CHAR_CLASS_PLAYER_BASE) &&
        (classId & ~CHAR_CLASS_BASE_MASK) < CHAR_ID_LIMIT)
        return true;
    LogMsg(LOG_ERROR, "%s: class 0x%x ignored", operation, classId);
    return false;
}

// Why: the server's float values reach the pools and the views' bars; a NaN or an infinity would stay there.
bool ChCliAgentFloatValid(const char* operation, float x) {
    if (std::isfinite(x)) return true;
    LogMsg(LOG_ERROR, "%s: value %g ignored", operation, (double)x);
    return false;
}

// The class in effect: a nonzero override hides the agent's own class. Code that needs the class
// the agent really has, such as its name or allegiance, reads m_classId directly.
uint32_t ChCliAgentClass(const ChCliBase* object) {
    return object->m_classOverride ? object->m_classOverride : object->m_classId;
}

// The data block of a class id; null (logged) for an id of neither base or one the tables do not hold.
const uint32_t* ChCliAgentClassData(const CharCliContext* context, uint32_t classId) {
    // A class id is a base, which picks the table, and an index into that table in the remaining
    // bits. The answer is the table's own data, not a copy.
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    switch (classId & CHAR_CLASS_BASE_MASK) {
    case CHAR_CLASS_MONSTER_BASE:
        if (index < context->npcClasses.Count()) return context->npcClasses[index].data;
        break;
    case CHAR_CLASS_PLAYER_BASE:
        if (index < context->players.Count()) return context->players[index].data;
        break;
    default:
        LogMsg(LOG_ERROR, "CharCliClassGetData: class 0x%x has no base", classId);
        return nullptr;
    }
    // Both known bases arrive here when the index lies past the end of their table.
    LogMsg(LOG_ERROR, "CharCliClassGetData: class 0x%x is unknown", classId);
    return nullptr;
}

// The agent id is the index itself. A read through here does not enlarge the table, so null means
// nothing was stored at or above this id; a record that exists may still hold just its defaults.
const CharCliAgentRecord* ChCliAgentFindRecord(const CharCliContext* context, uint32_t agent) {
    return agent < context->agentRecords.Count() ? &context->agentRecords[agent] : nullptr;
}

// Each party record of the team's teams in a game map is told with tell.
void ChCliAgentTellTeams(uint32_t teamToken, uint32_t agent,
                         void (*tell)(uint32_t partyIndex, uint32_t agent)) {
    // On other maps no party is told. In a game map the index counts up until
    // CharCliModMissionFindTeam answers 0, which ends the walk, so one token can reach several
    // parties.
    if (CharCliModMissionGetMap() != MISSION_MAP_GAME) return;
    for (unsigned index = 0;; ++index) {
        const uint32_t partyIndex = CharCliModMissionFindTeam(teamToken, index);
        if (!partyIndex) return;
        tell(partyIndex, agent);
    }
}

// A coded string from the server that is shown as a name: null when empty, false when it does not validate.
bool ChCliAgentCodedNameValid(const char* operation, const wchar* name) {
    // Null and empty pass without validation, since they mean that there is no name. The callers
    // treat a refusal as a reason to drop the whole message before changing anything.
    if (!name || !*name || TextValidateCoded(name)) return true;
    LogMsg(LOG_ERROR, "%s: Invalid coded string received from server", operation);
    return false;
}

// ---- What the character object takes of an event

void ChCliAgentRecordSource(ChCliBase* object, uint32_t source) {
    // With the source gone from the world, the last recorded position and time stay as they were.
    if (!AgentExists(source)) return;
    MapPoint position;
    AgentGetPosition(&position, source);
    object->m_source = position;
    const uint32_t now = AgentTimerGetTime();
    // A clock reading of 0 is stored as 1, so m_sourceTime is nonzero once a source has been
    // recorded.
    object->m_sourceTime = now ? now : 1;
}

// Runs before the view's step of the same event. For type 13 this means the class word, which
// hides composites in CharCliCharacterEnumCompositeData, is already in place when
// AV_ACTION_COMPOSITE is queued.
void ChCliAgentObjectTakes(ChCliBase* object, uint32_t type, uint32_t source, uint32_t value) {
    switch (type) {
    case 4:
    case 50:
        ChCliAgentRecordSource(object, source);
        return;
    case 8:
        object->SetHeld(value != 0);
        return;
    case 13:
        object->m_classWord = value;
        return;
    default:
        return;
    }
}

// Type 61 also reaches the view as a cast time in ChCliAgentFloatStep; types 5 and 51 have no step
// there and end here.
void ChCliAgentObjectTakesFloat(ChCliBase* object, uint32_t type, float x) {
    if (type == 5 || type == 51 || type == 61) object->m_turnFloat = x;
}

// ---- The view's steps of the agent events

void ChCliAgentSetOverrideLevel(CharCliContext* context, uint32_t agent, uint32_t level) {
    // A level of 0 removes the override in effect, because CharCliAgentGetLevel then falls back to
    // the level in the class data.
    CharCliGrow(&context->agentRecords, agent)->levelOverride = level;
}

// Maps an event type to the view call that shows it, and stores what the agent's record keeps. The
// meaning of source and value changes with the type. Types 10 and 64 have no case because
// CharCliAgentEvent takes them itself.
void ChCliAgentEventStep(CharCliContext* context, uint32_t type, uint32_t agent, uint32_t source,
                         uint32_t value) {
    switch (type) {
    case 0:
        // Stored before the rebuild is asked for, so whatever reads CharCliAgentGetCharRecord
        // during it gets the new word.
        CharCliGrow(&context->agentRecords, agent)->word0 = value;
        AvCharRebuild(agent);
        return;
    case 14:
    case 15: {
        // For these two types source is a value id, not an agent. It indexes the array without a
        // test here, so CharCliAgentEvent must have refused ids from CHAR_AGENT_VALUES up.
        CharCliAgentRecord* record = CharCliGrow(&context->agentRecords, agent);
        (type == 14 ? record->valuesA : record->valuesB)[source] = value;
        AvCharRebuild(agent);
        return;
    }
    case 22:
    case 28: {
        // Combines this event's value with the parameters gathered by types 23 to 27 and clears
        // them, so they serve one attack.
        const CharCliPendingAction attack = CharCliTakePendingAction(context, type, value);
        AvCharQueueAttack(agent, attack.action, attack.values[0], attack.values[1], attack.values[2]);
        return;
    }
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
        // Types 23 to 27 fill parameters 0 to 4; type 26, for example, writes parameter 3. They
        // are kept once per context, not per agent, so the parameters must come before the type 22
        // or 28 event that uses them.
        context->pendingParams[type - 23] = value;
        return;
    case 30:
        AvCharSetGuild(agent, value);
        return;
    case 31:
        // Unlike type 30, this one first checks that the agent's view is a character view.
        if (AvGetType(agent) == AV_VIEW_CHAR) AvCharSetGuild(agent, value);
        return;
    case 32:
        // The view's side of code 0x20 (32), which fills pool C: the rate is stopped and the bar
        // set to 1, a full fraction.
        AvCharSetStatRate(agent, AV_CHAR_STAT_HEALTH, 0);
        AvCharSetStatValue(agent, AV_CHAR_STAT_HEALTH, 1);
        return;
    case 36:
        // The override is what later level queries answer; the view call just updates the display.
        // Type 37 differs by also telling the hero module and showing the level-up.
        ChCliAgentSetOverrideLevel(context, agent, value);
        AvCharSetLevel(agent, value);
        return;
    case 37:
        ChCliAgentSetOverrideLevel(context, agent, value);
        CharCliHeroSetLevel(agent, value);
        AvCharLevelUp(agent, value);
        return;
    case 41:
    case 42:
        // The same event has already changed the pool's range: 41 is code 0x29 for pool A, shown
        // as energy, and 42 is 0x2A for pool C, shown as health.
        AvCharSetStatMax(agent, type == 41 ? AV_CHAR_STAT_ENERGY : AV_CHAR_STAT_HEALTH, value);
        return;
    case 48: {
        // Touches neither the view nor the record; the value goes straight to the UI.
        const CharUiAgentValue msg = {agent, value};
        CharCliBroadcast(CHAR_UI_AGENT_EVENT, &msg);
        return;
    }
    case 65:
        AvCharSetTeamColor(agent, value);
        return;
    case 66:
        AvCharSetPose(agent, value);
        return;
    case 11:
        AvCharSetOverheadMarker(agent, value);
        return;
    case 12:
        AvCharClearOverheadMarker(agent);
        return;
    case 1:
    case 2:
    case 3: // the attack begins, follows up, ends
        // Types 1, 2 and 3 become actions 0, 1 and 2, so the first three action numbers must keep
        // this order.
        AvCharQueueAction(agent, type - 1, 0, 0);
        return;
    case 4: // the attack on the source, variant 0
        AvCharQueueAction(agent, AV_ACTION_ATTACK, source, 0);
        return;
    case 6:
    case 7: // the aura (value) on or off
        AvCharQueueEffect(agent, 0, value, type == 6 ? 1 : 0);
        return;
    case 9: // a flash
        AvCharQueueEffect(agent, 1, 0, 0);
        return;
    case 13:
        AvCharQueueAction(agent, AV_ACTION_COMPOSITE, 0, 0);
        return;
    case 19:
        AvCharMarkNextAction(agent);
        return;
    case 20: // the effect's ghost toward the source, or at the agent itself
    case 21:
        AvCharQueueEffect(agent, 9, type == 20 ? source : agent, value);
        return;
    case 29:
        AvCharSetGlow(agent, value);
        return;
    case 35:
        // Type 35 carries no duration, hence the constant. The float event of type 63 brings its
        // own seconds.
        AvCharQueueKnockDown(agent, CHAR_EVENT_KNOCK_DOWN);
        return;
    case 38: // an avoided attack: the source and the reason
        AvCharQueueEffect(agent, 7, source, value);
        return;
    case 39:
        AvCharQueueAction(agent, AV_ACTION_PICK_UP, 0, value);
        return;
    case 46:
    case 47:
        // Type 47 becomes the action right after AV_ACTION_SKILL_BEGIN, so the two must stay
        // neighbours in the enumeration. Types 58 and 59 below rely on the same for
        // AV_ACTION_SKILL_RELEASE.
        AvCharQueueAction(agent, AV_ACTION_SKILL_BEGIN + (type - 46), 0, 0);
        return;
    case 49:
        AvCharQueueAction(agent, AV_ACTION_SKILL_FINISHED, 0, 0);
        return;
    case 50:
        AvCharQueueAction(agent, AV_ACTION_SKILL_USE, source, value);
        return;
    case 54: // a number over the agent
        AvCharQueueEffect(agent, 13, 0, value);
        return;
    case 58:
    case 59: // the skill released, interrupted
        AvCharQueueAction(agent, AV_ACTION_SKILL_RELEASE + (type - 58), 0, 0);
        return;
    case 60:
        AvCharQueueAction(agent, AV_ACTION_SKILL_ACTIVATION, source, value);
        return;
    default:
        return;
    }
}

// The float counterpart of ChCliAgentEventStep. Energy is the view's bar for pool A and health the
// one for pool C, matching what CharPoolsOnValueEvent does with the same codes.
void ChCliAgentFloatStep(CharCliContext* context, uint32_t type, uint32_t agent, uint32_t source, float x) {
    switch (type) {
    case 16:
    case 17:
    case 18:
        // Uses the value an earlier type 10 event left in the context and passes the kind as 0, 1
        // or 2. The value is zeroed afterwards so that the next damage doesn't carry it again.
        AvCharDamage(agent, source, x, context->eventValue, type - 16);
        context->eventValue = 0;
        return;
    case 33:
    case 34:
        AvCharSetStatValue(agent, type == 33 ? AV_CHAR_STAT_ENERGY : AV_CHAR_STAT_HEALTH, x);
        return;
    case 43:
    case 44:
        AvCharSetStatRate(agent, type == 43 ? AV_CHAR_STAT_ENERGY : AV_CHAR_STAT_HEALTH, x);
        return;
    case 52:
    case 53:
        // Energy changes pass 0 instead of the waiting event value and leave that value for the
        // damage or health event it belongs to.
        AvCharChangeStat(agent, source, AV_CHAR_STAT_ENERGY, x, 0, type - 52);
        return;
    case 55:
    case 56:
        // Like damage, a health change uses up the value of the last type 10 event.
        AvCharChangeStat(agent, source, AV_CHAR_STAT_HEALTH, x, context->eventValue, type - 55);
        context->eventValue = 0;
        return;
    case 62:
        AvCharAddEnergy(agent, AV_CHAR_STAT_ENERGY, x);
        return;
    case 61:
        AvCharQueueCastTime(agent, x);
        return;
    case 63:
        AvCharQueueKnockDown(agent, x);
        return;
    default:
        return;
    }
}

// ---- Status

// The pools and the object take the status as they are; the view sets it or changes to it (view).
void ChCliAgentStatus(const char* operation, uint32_t agent, uint32_t status,
                      void (*view)(uint32_t agent, uint32_t bits, bool tellUi)) {
    // Shared by CharCliAgentStatusSet and CharCliAgentStatusChange, which differ in the view
    // function they pass. The agent need not be in the world: its pools take the status
    // regardless.
    if (!ChCliAgentReceivable(operation, agent)) return;
    CharCliAgentPools* pools = CharCliGrow(&CharCliGetContext()->agentPools, agent);
    // Kept because CharPoolsOnRangeEvent needs the status later: a new range moves the values of a
    // living agent but not those of a dead one.
    pools->flags = status;
    CharPoolsOnStatus(pools->pools, AgentTimerGetTime(), status);
    view(agent, status, true);
    // An agent without an object skips this step; its status then stands in the pools' flags.
    if (ChCliBase* object = CharCliAgentGetObject(agent)) object->SetStatus(status);
}

// ---- Equipment

// The aura of the costume set an item of the view's costume slot belongs to (the sets of profession 0), or
// ITEM_AURA_NONE: for no item, one the item module does not know, one in no set and an aura that does not
// exist.
uint32_t ChCliAgentCostumeAura(unsigned viewSlot, uint32_t item) {
    // The item has to be known before its data is asked for. Body and hat sets are then searched
    // separately, and a set number of 0 means that the item's file belongs to none.
    if (!item || !ItemCliValidate(item)) return ITEM_AURA_NONE;
    const uint32_t fileId = ItemCliGetData(item)->fileId;
    uint32_t aura = ITEM_AURA_NONE;
    if (viewSlot == CHAR_VIEW_SLOT_COSTUME_HAT) {
        if (const unsigned set = ConstCostumeFindHatSet(fileId, 0)) aura = ConstCostumeGetHatAura(set);
    } else if (const unsigned set = ConstCostumeFindBodySet(fileId, 0)) {
        aura = ConstCostumeGetBodyAura(set);
    }
    // The caller looks the aura up in the constant table, so a number past its end is turned into
    // ITEM_AURA_NONE here.
    return aura < CONST_AURAS ? aura : ITEM_AURA_NONE;
}

void ChCliAgentEquip(ChCliBase* object, unsigned slot, uint32_t item) {
    // The old item and the carried state are read before SetEquipment replaces them; the
    // comparisons below need both from before the change.
    const uint32_t old = object->m_items[slot];
    const bool carriedBundle = object->m_carried == CHAR_CARRIED_BUNDLE;
    // An item the item module does not know (yet) has no type.
    const uint8_t type = item && ItemCliValidate(item) ? ItemCliGetData(item)->type : CHAR_CARRIED_NONE;
    // An item that isn't known yet is still stored in the slot, with CHAR_CARRIED_NONE as its
    // type.
    object->SetEquipment(slot, item, type);
    // Bundles are carried in slot 0. Replacing one bundle with another announces just the new one
    // as taken; replacing it with a different item or with nothing announces a drop. The same item
    // sent again announces nothing.
    if (slot == 0 && item != old) {
        if (type == ITEM_TYPE_BUNDLE) {
            const CharUiAgentValue msg = {object->m_agent, item};
            CharCliBroadcast(CHAR_UI_BUNDLE_TAKEN, &msg);
        } else if (carriedBundle) {
            const CharUiAgent msg = {object->m_agent};
            CharCliBroadcast(CHAR_UI_BUNDLE_DROPPED, &msg);
        }
    }
    // From here on the view's numbering counts: server slot 3, for instance, is view slot 5.
    const unsigned viewSlot = CHAR_ITEM_VIEW_SLOT[slot];
    // Why only on a change: message 110 sends all nine slots again, and switching an unchanged costume's aura
    // off and on would fade it out and attach it anew.
    if ((viewSlot == CHAR_VIEW_SLOT_COSTUME_BODY || viewSlot == CHAR_VIEW_SLOT_COSTUME_HAT) && item != old) {
        const uint32_t agent = object->m_agent;
        const uint32_t oldAura = ChCliAgentCostumeAura(viewSlot, old);
        // The old aura is switched off before the new one is switched on. When both items belong
        // to sets with the same aura, the reverse order would end with it off.
        if (oldAura != ITEM_AURA_NONE) AvCharQueueEffect(agent, 0, oldAura, 0);
        const uint32_t newAura = ChCliAgentCostumeAura(viewSlot, item);
        if (newAura != ITEM_AURA_NONE) {
            // The model is requested ahead of the effect that shows it. An aura with file id 0 has
            // nothing to preload but is still switched on.
            if (const uint32_t fileId = ConstAuraGetData(newAura)->fileId) {
                wchar path[FILE_ID_PATH_CHARS];
                FileIdToPath(fileId, path);
                ModelPreload(path);
            }
            AvCharQueueEffect(agent, 0, newAura, 1);
        }
    }
    // Queued even when the item is unchanged, unlike the aura. Note the arguments: equipping
    // passes the view slot and then the item, unequipping passes 0 and then the view slot.
    if (item)
        AvCharQueueAction(object->m_agent, AV_ACTION_EQUIP, viewSlot, item);
    else
        AvCharQueueAction(object->m_agent, AV_ACTION_UNEQUIP, 0, viewSlot);
}

} // namespace

// ---- The sorted tables

bool CharCliDisplayInsert(TArray<CharCliDisplay>* list, const CharCliDisplay& record) {
    // The list stays sorted by agent because the failed search also yields the place to insert at.
    // For an agent already present nothing is replaced: its first team token and class remain.
    unsigned index;
    if (list->FindSorted(record.agent, &index)) return false;
    list->Insert(record, index);
    return true;
}

const CharCliDisplay* CharCliDisplayFind(const TArray<CharCliDisplay>* list, uint32_t agent) {
    return list->FindSorted(agent, nullptr);
}

bool CharCliDisplayRemove(TArray<CharCliDisplay>* list, uint32_t agent, CharCliDisplay* removed) {
    unsigned index;
    const CharCliDisplay* found = list->FindSorted(agent, &index);
    if (!found) return false;
    // Copied out before the move below, which overwrites the entry that found points to.
    if (removed) *removed = *found;
    CharCliDisplay* data = list->Ptr();
    // Closes the gap by moving the records behind it down one place. With 5 records and index 2,
    // records 3 and 4 move; for the last record the length is 0. The ranges overlap, hence
    // memmove.
    memmove(data + index, data + index + 1, (list->Count() - index - 1) * sizeof(CharCliDisplay));
    // The former last place now repeats its neighbour or the removed record, and is cut off.
    list->Trim(list->Count() - 1);
    return true;
}

// Same scheme as the display list, with the bare agent id as both element and key; false means it
// was listed already.
bool CharCliListedInsert(TArray<uint32_t>* list, uint32_t agent) {
    unsigned index;
    if (list->FindSorted(agent, &index)) return false;
    list->Insert(agent, index);
    return true;
}

bool CharCliListedRemove(TArray<uint32_t>* list, uint32_t agent) {
    unsigned index;
    if (!list->FindSorted(agent, &index)) return false;
    uint32_t* data = list->Ptr();
    memmove(data + index, data + index + 1, (list->Count() - index - 1) * sizeof(uint32_t));
    list->Trim(list->Count() - 1);
    return true;
}

// ---- Class and agent queries

const uint32_t* CharCliClassGetData(uint32_t classId) {
    return ChCliAgentClassData(CharCliGetContext(), classId);
}

// Follows a class override, so a transformed agent answers with the data of the class it was
// turned into. CharCliAgentGetOwnClassData ignores the override.
const uint32_t* CharCliAgentGetClassData(uint32_t agent) {
    return ChCliAgentClassData(CharCliGetContext(), ChCliAgentClass(ChCliAgentQueried(agent)));
}

// The tolerant query: no context, no such agent, an agent of another kind or a player class all
// give null without an assertion. An overriding monster class on a player does count as a monster.
const uint32_t* CharCliAgentGetMonsterInfo(uint32_t agent) {
    const CharCliContext* context = CharCliGetContext();
    uint32_t agentDef = 0;
    void* object = nullptr;
    if (!context || !AgentGetDefObject(agent, &agentDef, &object) || agentDef != VQ_AGENTDEF_CHAR)
        return nullptr;
    const uint32_t classId = ChCliAgentClass(static_cast<const ChCliBase*>(object));
    if ((classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE) return nullptr;
    return ChCliAgentClassData(context, classId);
}

const uint32_t* CharCliAgentGetOwnClassData(uint32_t agent) {
    return ChCliAgentClassData(CharCliGetContext(), ChCliAgentQueried(agent)->m_classId);
}

namespace {

// The name text of the hero activated as the agent; null for no hero. Why: a hero id past the constant table
// (the server's word) names nothing, and the agent keeps its class's name.
const wchar* ChCliAgentHeroName(uint32_t agent) {
    const CharCliHeroActive* active = CharCliHeroGetActive(agent);
    if (!active || active->hero >= CONST_HEROES) return nullptr;
    return TextGet(ConstHeroGetClientData(active->hero)->nameText);
}

} // namespace

const wchar* CharCliAgentGetName(uint32_t agent) {
    const CharCliContext* context = CharCliGetContext();
    // Why: windows a UI message opens before a map was entered (the template code window) ask for names too.
    if (!context) return TextGet(CHAR_TEXT_UNKNOWN);
    // The test for a nonzero agent keeps agent 0 from taking the player's name should the
    // controlled agent be 0 too.
    if (context->playerNameOverride && agent && agent == CharCliAgentGetControlled())
        return context->playerNameOverride;
    const CharCliAgentRecord* record = ChCliAgentFindRecord(context, agent);
    // An empty override is passed over, which is how CharCliAgentSetName with a null or empty name
    // gives the agent its ordinary name back.
    if (record && record->nameOverride && record->nameOverride[0]) return record->nameOverride;
    // Asked before the existence test, so a hero, like an agent with a name override, has its name
    // while it is not in the world.
    if (const wchar* hero = ChCliAgentHeroName(agent)) return hero;
    if (!AgentExists(agent)) return TextGet(CHAR_TEXT_UNKNOWN);
    // The agent's own class, not the override: a transformed agent keeps its name. An index past
    // the table gives null, which callers must expect.
    const uint32_t classId = ChCliAgentQueried(agent)->m_classId;
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    switch (classId & CHAR_CLASS_BASE_MASK) {
    case CHAR_CLASS_MONSTER_BASE:
        return index < context->npcClasses.Count() ? context->npcClasses[index].name : nullptr;
    case CHAR_CLASS_PLAYER_BASE:
        return index < context->players.Count() ? context->players[index].displayName : nullptr;
    default:
        return nullptr;
    }
}

uint32_t CharCliAgentGetModelAdjust(uint32_t agent) {
    const CharCliContext* context = CharCliGetContext();
    const uint32_t classId = ChCliAgentClass(ChCliAgentQueried(agent));
    const uint32_t* data = ChCliAgentClassData(context, classId);
    if (!data) return 0;
    const CharCliAgentRecord* record = ChCliAgentFindRecord(context, agent);
    const bool monster = (classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE;
    // The record's value counts for a monster class in effect and when its top byte is nonzero:
    // 0x64000000 is used, 0x00123456 is not. Otherwise the class data decides.
    if (monster && record && (record->modelAdjust & 0xFF000000)) return record->modelAdjust;
    return data[CHAR_DATA_ADJUST];
}

uint32_t CharCliAgentGetLevel(uint32_t agent) {
    const CharCliContext* context = CharCliGetContext();
    // Looked up before the override is considered, so a class missing from the tables is logged
    // even when the record supplies the level.
    const uint32_t* data = ChCliAgentClassData(context, ChCliAgentClass(ChCliAgentQueried(agent)));
    const CharCliAgentRecord* record = ChCliAgentFindRecord(context, agent);
    if (record && record->levelOverride) return record->levelOverride;
    return data ? data[CHAR_DATA_LEVEL] : 0;
}

// Answers what the type 0 event stored, or 0 for an agent without a record.
uint32_t CharCliAgentGetCharRecord(uint32_t agent) {
    const CharCliAgentRecord* record = ChCliAgentFindRecord(CharCliGetContext(), agent);
    return record ? record->word0 : 0;
}

// The values come from type 14 events, those of CharCliAgentGetValueB from type 15. Without a
// record the answer is 0, the same as for a value of 0.
uint32_t CharCliAgentGetValueA(uint32_t agent, unsigned id) {
    ASSERT(id < CHAR_AGENT_VALUES);
    const CharCliAgentRecord* record = ChCliAgentFindRecord(CharCliGetContext(), agent);
    return record ? record->valuesA[id] : 0;
}

uint32_t CharCliAgentGetValueB(uint32_t agent, unsigned id) {
    ASSERT(id < CHAR_AGENT_VALUES);
    const CharCliAgentRecord* record = ChCliAgentFindRecord(CharCliGetContext(), agent);
    return record ? record->valuesB[id] : 0;
}

uint32_t CharCliAgentGetEquipProp(uint32_t agent, unsigned prop) {
    if (prop >= CHAR_EQUIP_PROPS) ASSERT_NO_CASE(prop);
    // The property number is the view's, so it is translated first: property 3 reads item slot 4.
    return ChCliAgentQueried(agent)->m_items[CHAR_PROP_ITEM_SLOT[prop]];
}

// Accepts an agent with no character object and answers 0, where CharCliAgentGetEquipProp asserts.
// Slot 0 holds a weapon as well as a bundle, so m_carried has to confirm which it is.
uint32_t CharCliAgentGetBundle(uint32_t agent) {
    const ChCliBase* object = CharCliAgentGetObject(agent);
    return object && object->m_carried == CHAR_CARRIED_BUNDLE ? object->m_items[0] : 0;
}

uint32_t CharCliControlledGetBundle() {
    const ChCliBase* object = CharCliGetControlledObject();
    return object && object->m_carried == CHAR_CARRIED_BUNDLE ? object->m_items[0] : 0;
}

// The caller starts the iterator at 0 and repeats until the answer is 0. Each hit leaves the
// iterator one past the composite returned. For a class that isn't a monster class, or is past the
// table, neither output is touched.
uint32_t CharCliCharacterEnumCompositeData(uint32_t agent, unsigned* iterator, uint32_t* compositeId) {
    const CharCliContext* context = CharCliGetContext();
    const ChCliBase* object = ChCliAgentQueried(agent);
    const uint32_t classId = ChCliAgentClass(object);
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    if ((classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE || index >= context->npcClasses.Count())
        return 0;
    const CharCliNpcClass& npc = context->npcClasses[index];
    // The class word masks composites: bit i set hides composite i.
    for (unsigned i = *iterator; i < npc.compositeCount; ++i) {
        // A class word of 5 (bits 0 and 2) with 4 composites yields composites 1 and 3. Composites
        // from 32 on have no bit and are shown; the test also keeps the shift within the word's
        // width.
        if (i < 32 && (object->m_classWord >> i & 1)) continue;
        *compositeId = npc.composites[i];
        *iterator = i + 1;
        return 1;
    }
    *iterator = npc.compositeCount;
    return 0;
}

uint32_t CharCliAgentGetAllegiance(uint32_t agent) {
    CharCliContext* context = CharCliGetContext();
    const ChCliBase* object = ChCliAgentQueried(agent);
    CharCliGrow(&context->agentRecords, agent);
    const uint32_t token = AgentGetTeamToken(agent);
    // The team decides first: for an agent of another team the class plays no part, so even a
    // player there is hostile unless the token is one of the animal or neutral ones.
    if (token != context->playerTeamToken) {
        if (token == CHAR_TEAM_ANIMAL) return CHAR_ALLEGIANCE_ANIMAL;
        if (token == CHAR_TEAM_NEUTRAL_C || token == CHAR_TEAM_NEUTRAL_N) return CHAR_ALLEGIANCE_NEUTRAL;
        return CHAR_ALLEGIANCE_HOSTILE;
    }
    // Uses the agent's own class, so a player transformed into a monster remains an ally.
    if ((object->m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE) return CHAR_ALLEGIANCE_ALLY;
    const uint32_t* data = ChCliAgentClassData(context, object->m_classId);
    const uint32_t flags = data ? data[CHAR_DATA_FLAGS] : 0;
    // The order of the tests matters when several bits are set: flags 0x210 give an ally, 0x300 a
    // neutral. A class without data has flags 0 and ends as an NPC.
    if (flags & 0x30) return CHAR_ALLEGIANCE_ALLY;
    if (flags & 0x200) return CHAR_ALLEGIANCE_NEUTRAL;
    if (flags & 0x100) return CHAR_ALLEGIANCE_MINION;
    return CHAR_ALLEGIANCE_NPC;
}

uint32_t CharCliAgentIsDisplayed(uint32_t agent) {
    return CharCliDisplayFind(&CharCliGetContext()->displayList, agent) ? 1 : 0;
}

// Takes the class from the announcement, so it works before the agent has an object and takes no
// notice of an override. Agents not announced, players and indexes past the table give null.
const CharCliNpcClass* CharCliAgentGetNpcClass(uint32_t agent) {
    const CharCliContext* context = CharCliGetContext();
    const CharCliDisplay* display = CharCliDisplayFind(&context->displayList, agent);
    if (!display || (display->classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE) return nullptr;
    const uint32_t index = display->classId & ~CHAR_CLASS_BASE_MASK;
    return index < context->npcClasses.Count() ? &context->npcClasses[index] : nullptr;
}

// Finds nothing while the module has no state (the party search's henchman page may open before a game).
uint32_t CharCliEnumListedAgents(unsigned* iterator) {
    const CharCliContext* context = CharCliGetContext();
    if (!context) return 0;
    const TArray<uint32_t>& listed = context->listedAgents;
    // The iterator is a position in the sorted list and 0 marks its end. Removing an earlier or
    // current entry during a walk moves the later ones down, so one would be skipped.
    return *iterator < listed.Count() ? listed[(*iterator)++] : 0;
}

void CharCliCharFaceAgent(ChCliBase* object, uint32_t target) {
    if (!AgentExists(target) || !AgentExists(object->m_agent) || (object->m_flags & CHAR_OBJ_NO_TURNING))
        return;
    MapPoint from, to;
    AgentGetPosition(&from, object->m_agent);
    AgentGetPosition(&to, target);
    const float dx = to.x - from.x, dy = to.y - from.y;
    // At the same point there is no direction; atan2f(0, 0) would give 0 and turn the agent along
    // the x axis.
    if (dx == 0 && dy == 0) return;
    // The angle is in radians from the x axis: a target straight along positive y gives pi/2. At
    // CHAR_FACE_RATE a half turn takes 1.5 seconds.
    AgentRotate(object->m_agent, atan2f(dy, dx), CHAR_FACE_RATE, 0);
}

// Type 28 gives action 5 with 0x10 added to the last value. Otherwise the first nonzero one of
// parameters 3, 4 and 2 picks action 7, 8 or 6, and action 5 is the fallback. With parameter 2 at
// 7 and the rest 0, type 22 with value 9 gives action 6 with 9, 7, 0.
CharCliPendingAction CharCliTakePendingAction(CharCliContext* context, uint32_t type, uint32_t value) {
    const uint32_t* param = context->pendingParams; // parameters 23 to 27
    CharCliPendingAction attack;
    if (type == 28)
        attack = {5, {value, param[1], param[0] | 0x10}};
    else if (param[3])
        attack = {7, {value, param[3], 0}};
    else if (param[4])
        attack = {8, {value, param[4], 0}};
    else if (param[2])
        attack = {6, {value, param[2], 0}};
    else
        attack = {5, {value, param[1], param[0]}};
    // Clears the parameters that weren't used too, so nothing carries over into the next attack.
    for (uint32_t& each : context->pendingParams) each = 0;
    return attack;
}

// ---- Receivers

void CharCliNpcClassSet(uint32_t index, const uint32_t data[CHAR_DATA_WORDS], const wchar* name) {
    // The table grows to hold the index, so the limit also bounds how much memory one message can
    // ask for.
    if (index >= CHAR_ID_LIMIT) {
        LogMsg(LOG_ERROR, "%s: class index %u ignored", __func__, index);
        return;
    }
    // Tested before the table grows, so a refused name leaves the class as it was.
    if (!ChCliAgentCodedNameValid(__func__, name)) return;
    CharCliNpcClass& npc = *CharCliGrow(&CharCliGetContext()->npcClasses, index);
    for (unsigned i = 0; i < CHAR_DATA_WORDS; ++i) npc.data[i] = data[i];
    CharCliTextSet(&npc.name, name);
    // A new definition drops the composites of the old one. CharCliNpcClassSetComposites therefore
    // has to come after this call, not before it.
    MemFree(npc.composites);
    npc.composites = nullptr;
    npc.compositeCount = 0;
}

void CharCliNpcClassSetComposites(uint32_t index, unsigned count, const uint32_t* ids) {
    if (index >= CHAR_ID_LIMIT) {
        LogMsg(LOG_ERROR, "%s: class index %u ignored", __func__, index);
        return;
    }
    CharCliNpcClass& npc = *CharCliGrow(&CharCliGetContext()->npcClasses, index);
    // The old list is freed before the new one is copied, so ids must not point into the class's
    // own list.
    MemFree(npc.composites);
    // The class owns a copy of the ids, 4 bytes each, and the caller keeps its array. A count of 0
    // stores null.
    npc.composites = count ? static_cast<uint32_t*>(MemDup(ids, count * 4, 0, __FILE__, __LINE__)) : nullptr;
    npc.compositeCount = count;
}

void CharCliAgentRemove(uint32_t agent) {
    if (!CharCliAgentIdValid(__func__, agent)) return;
    CharCliContext* context = CharCliGetContext();
    CharCliDisplay display;
    // The team token comes from the removed record, so the parties told are looked up by the same
    // token as when the agent was announced.
    if (CharCliDisplayRemove(&context->displayList, agent, &display))
        ChCliAgentTellTeams(display.teamToken, agent, CharCliModPartyTeamRemoveAgent);
    AvCharResetData(agent);
    CharCliAgentRecordClear(agent);
    // The UI hears of the removal just when the agent was in the list; the view data and record
    // above are cleared either way.
    if (CharCliListedRemove(&context->listedAgents, agent)) {
        const CharUiAgent msg = {agent};
        CharCliBroadcast(CHAR_UI_LISTED_AGENT_REMOVE, &msg);
    }
}

void CharCliListedAgentAdd(uint32_t agent) {
    if (!CharCliAgentIdValid(__func__, agent)) return;
    // An agent already listed is not entered twice, but the message below is still sent.
    CharCliListedInsert(&CharCliGetContext()->listedAgents, agent);
    const CharUiAgent msg = {agent};
    CharCliBroadcast(CHAR_UI_LISTED_AGENT_ADD, &msg);
}

void CharCliAgentSetModelAdjust(uint32_t agent, uint32_t value) {
    if (!CharCliAgentIdValid(__func__, agent)) return;
    // Stored whatever the value; CharCliAgentGetModelAdjust decides on reading whether it applies.
    CharCliGrow(&CharCliGetContext()->agentRecords, agent)->modelAdjust = value;
}

void CharCliAgentSetName(uint32_t agent, const wchar* name) {
    if (!CharCliAgentIdValid(__func__, agent) || !ChCliAgentCodedNameValid(__func__, name)) return;
    CharCliContext* context = CharCliGetContext();
    CharCliAgentRecord* record = CharCliGrow(&context->agentRecords, agent);
    const wchar* text = name ? name : u"";
    // Compared before CharCliTextSet replaces the stored text. The first name an agent gets counts
    // as a change, even an empty one.
    const bool changed = !record->nameOverride || StrCmp(record->nameOverride, text) != 0;
    CharCliTextSet(&record->nameOverride, text);
    // The name is kept for an agent not yet announced, but the UI is told just for those in the
    // display list.
    if (changed && CharCliDisplayFind(&context->displayList, agent)) {
        const CharUiAgentText msg = {agent, text};
        CharCliBroadcast(CHAR_UI_AGENT_NAME, &msg);
    }
}

void CharCliAgentAdd(uint32_t agent, uint32_t teamToken, uint32_t classId) {
    if (!CharCliAgentIdValid(__func__, agent) || !ChCliAgentClassIdValid(__func__, classId)) return;
    // A repeated announcement changes nothing and doesn't tell the parties again; a new team or
    // class takes effect after CharCliAgentRemove.
    if (CharCliDisplayInsert(&CharCliGetContext()->displayList, {agent, teamToken, classId}))
        ChCliAgentTellTeams(teamToken, agent, CharCliModPartyTeamAddAgent);
}

void CharCliAgentSetOverride(uint32_t agent, uint32_t classIndex) {
    if (classIndex >= CHAR_ID_LIMIT) {
        LogMsg(LOG_ERROR, "%s: class index %u ignored", __func__, classIndex);
        return;
    }
    ChCliBase* object = ChCliAgentReceiver(__func__, agent);
    if (!object) return;
    // Index 0 ends the transformation, so monster class 0 can't serve as an override. The override
    // lives in the object, which is why the agent must be in the world.
    object->m_classOverride = classIndex ? CHAR_CLASS_MONSTER_BASE + classIndex : 0;
    if (classIndex)
        AvCharTransform(agent, object->m_classOverride);
    else
        AvCharUntransform(agent);
}

void CharCliAgentPoolsSet(uint32_t agent, float fraction, float rate) {
    // Both numbers are tested before anything changes, so the pool and the view's cap take the
    // pair together or not at all.
    if (!ChCliAgentReceivable(__func__, agent) || !ChCliAgentFloatValid(__func__, fraction) ||
        !ChCliAgentFloatValid(__func__, rate))
        return;
    CharCliAgentPools* pools = CharCliGrow(&CharCliGetContext()->agentPools, agent);
    // Pool B limits how far pool A can rise, and the view gets the same fraction and rate as the
    // cap of its energy bar.
    CharPoolsSetBound(pools->pools, AgentTimerGetTime(), fraction, rate);
    AvCharSetStatCap(agent, AV_CHAR_STAT_ENERGY, fraction, rate);
}

void CharCliAgentStatusSet(uint32_t agent, uint32_t status) {
    ChCliAgentStatus(__func__, agent, status, AvCharSetStatus);
}

void CharCliAgentStatusChange(uint32_t agent, uint32_t status) {
    ChCliAgentStatus(__func__, agent, status, AvCharChangeStatus);
}

// An event passes through the pools, then the object, then the view. Pools change for an agent
// without an object too.
void CharCliAgentEvent(uint32_t type, uint32_t agent, uint32_t source, uint32_t value) {
    if (!ChCliAgentReceivable(__func__, agent)) return;
    // For these types source will index an array in ChCliAgentEventStep, so a bad id is refused
    // before any state changes.
    if ((type == 14 || type == 15) && source >= CHAR_AGENT_VALUES) {
        LogMsg(LOG_ERROR, "%s: type %u with value id %u ignored", __func__, type, source);
        return;
    }
    CharCliContext* context = CharCliGetContext();
    CharCliAgentPools* pools = CharCliGrow(&context->agentPools, agent);
    CharPoolsOnRangeEvent(pools->pools, pools->flags, AgentTimerGetTime(), type, value);
    ChCliBase* object = CharCliAgentGetObject(agent);
    if (object) {
        ChCliAgentObjectTakes(object, type, source, value);
        // Attack and skill events turn the agent toward their source; a source of 0 names none.
        if ((type == 4 || type == 50 || type == 60) && source) CharCliCharFaceAgent(object, source);
    }
    // Held for the float event that follows, one of types 16 to 18, 55 or 56, which passes it to
    // the view and zeroes it.
    if (type == 10) context->eventValue = value;
    if (type == 64) context->lastEventAgent = agent;
    // The flag holds back more than the display: the record's level, words and values and the
    // attack parameters are written in this step as well, while pools and object have already
    // changed.
    if (!(context->clientFlags & CHAR_CLIENT_FLAG_SYNTH) && type <= CHAR_EVENT_LAST)
        ChCliAgentEventStep(context, type, agent, source, value);
}

void CharCliAgentEventFloat(uint32_t type, uint32_t agent, uint32_t source, float x) {
    // The number is tested ahead of the pools, the object and the view, since all three may store
    // it.
    if (!ChCliAgentReceivable(__func__, agent) || !ChCliAgentFloatValid(__func__, x)) return;
    CharCliContext* context = CharCliGetContext();
    CharCliAgentPools* pools = CharCliGrow(&context->agentPools, agent);
    CharPoolsOnValueEvent(pools->pools, AgentTimerGetTime(), type, x);
    if (ChCliBase* object = CharCliAgentGetObject(agent)) ChCliAgentObjectTakesFloat(object, type, x);
    if (!(context->clientFlags & CHAR_CLIENT_FLAG_SYNTH))
        ChCliAgentFloatStep(context, type, agent, source, x);
}

void CharCliAgentSetEquipment(uint32_t agent, unsigned first, unsigned count, const uint32_t* items) {
    // Written as a subtraction because first + count can wrap: 8 plus 0xFFFFFFFF gives 7 and would
    // pass. The first test keeps the subtraction from going below 0. With first at 7, up to 2
    // items fit.
    if (first >= CHAR_EQUIP_PROPS || count > CHAR_EQUIP_PROPS - first) {
        LogMsg(LOG_ERROR, "%s: slots %u to %u ignored", __func__, first, first + count);
        return;
    }
    ChCliBase* object = ChCliAgentReceiver(__func__, agent);
    if (!object) return;
    // items[0] belongs to slot first, not to slot 0. The slots are the server's; ChCliAgentEquip
    // translates them for the view.
    for (unsigned i = 0; i < count; ++i) ChCliAgentEquip(object, first + i, items[i]);
}
