// ChCliLocal.h: the character module's state, CharCliContext, held in property-context slot 11: what the
// server told of the account, the players and classes of the map, the character agents and their pools,
// and the controlled character. Every operation of the module reaches it through CharCliGetContext; nothing
// in the module is global. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/CharPool.h"
#include "Vq/Char/Cli/CharCli.h"

#include <cstdint>
#include <new>

class ChCliBase; // the character object (ChCliBase.h)

// A player of the map, by player id (index 0 holds no player). Owned texts are separate allocations.
struct CharCliPlayer {
    uint32_t agent; // 0 when the player has no character agent
    uint32_t data[CHAR_DATA_WORDS];
    wchar* displayName; // coded text 2729 with the raw name as a literal parameter
    wchar* rawName;     // as the server sent it
    uint32_t groupOwner;
    uint32_t value;
    uint32_t flags;
    CharCliPlayerGroup group;
};

// Server-set values of one agent, by agent id.
struct CharCliAgentRecord {
    uint32_t word0;
    uint32_t valuesA[CHAR_AGENT_VALUES], valuesB[CHAR_AGENT_VALUES];
    uint32_t levelOverride; // 0 none
    uint32_t modelAdjust;   // used only when its top byte is not 0
    wchar* nameOverride;    // a coded string, owned; null when none
};

// The three smoothed pools of one agent and its status word, by agent id.
struct CharCliAgentPools {
    CharPool pools[CHAR_POOLS];
    uint32_t flags;
};

// A character agent the server announced (sorted by agent id).
struct CharCliDisplay {
    uint32_t agent;
    uint32_t teamToken;
    uint32_t classId;
};

// A title tier {flags, value, owned name}, by tier id; kept across a reset.
struct CharCliTitleTier {
    uint32_t flags;
    uint32_t value;
    wchar* name;
};

// A position {x, y, plane, word}; x and y +infinity when unset.
struct CharCliPosition {
    float x, y;
    uint32_t plane;
    uint32_t word;
};
constexpr CharCliPosition CHAR_POSITION_NONE = {HUGE_VALF, HUGE_VALF, 0, 0};

// A map marker's slot, by marker id (markerId 0: an empty slot). The text is owned; null for none.
struct CharCliMapMarker {
    uint32_t markerId;
    MapPoint position;
    uint32_t value5, value6, value7;
    wchar* text;
};

constexpr uint32_t CHAR_CLIENT_FLAG_SYNTH = 0x2; // skill queries without an agent; agent events skip the view
constexpr unsigned CHAR_PENDING_PARAMS = 5;      // the number parameters of agent event types 23 to 27
constexpr unsigned CHAR_COMPLETION_SETS = 5;
constexpr unsigned CHAR_TEXT_PLAYER_NAME = 2729;      // a player's display name: the raw name as parameter 7
constexpr unsigned CHAR_PENDING_RECORDS_LIMIT = 4096; // entries of message 152 awaiting 151

// Fields of later parts of the module join this record with them; the order follows the server's tables.
struct ChCliAttribState; // the attribute state (ChCliAttrib.h)
struct ChCliBuffStore;   // the buff store (ChCliBuff.h)
struct ChCliQuestState;  // the quests and the quest log (ChCliQuest.h)
struct ChCliMoraleState; // morale, observer interest, scores, per-agent tables (ChCliMorale.h)
struct ChCliSkillState;  // the skill bars and the known skills (ChCliSkill.h)
struct ChCliHeroState;   // the hero pool, the activated heroes and the pets (ChCliHero.h)
struct ChCliValueState;  // stats, titles, text entries, keyed and single values, dialogue (ChCliValues.h)

struct CharCliContext {
    CharCliAcctNameData* acctNameData;
    TArray<wchar> codedText;  // a coded string arriving in pieces, read by the next dialogue message
    TArray<wchar> codedText2; // read by the next message that uses it
    TArray<uint32_t> accumIntList[2];
    TArray<CharCliPendingRecord> pendingRecordList;
    TArray<CharCliAgentPools> agentPools; // by agent id, grown on demand
    TArray<CharCliDisplay> displayList;   // sorted by agent id
    TList<ChCliBase> charList;            // every character object alive
    uint32_t clientFlags;
    uint32_t pendingParams[CHAR_PENDING_PARAMS];
    TArray<uint32_t> listedAgents; // sorted
    TArray<uint32_t> mapBits;      // explored blocks of the world map; kept across a reset
    uint32_t mapDims[2];
    TArray<uint8_t> accumMapInitData;  // the coded grid arriving in pieces (138), sized by 139
    uint32_t accumMapInitDims[2];
    uint32_t accumMapInitOffset;       // bytes of accumMapInitData received
    TArray<CharCliMapMarker> markers;  // by marker id, grown on demand
    TArray<uint32_t> completionSets[CHAR_COMPLETION_SETS]; // kept across a reset
    uint32_t eventValue;
    uint32_t controlledPlayerId;
    ChCliBase* playerControlledChar;
    wchar* playerNameOverride;            // a coded string, owned; null when none
    CharCliPosition lastReportedPosition; // as last reported with message 71
    uint32_t lastEventAgent;
    uint32_t playerTeamToken;
    TArray<CharCliAgentRecord> agentRecords; // by agent id, grown on demand
    TArray<CharCliNpcClass> npcClasses;      // by class index, grown on demand
    TArray<CharCliPlayer> players;           // by player id, grown on demand
    TArray<CharCliTitleTier> titleTiers;     // by tier id; kept across a reset
    TArray<uint32_t> completionSetF;         // kept across a reset
    ChCliAttribState* attribState;           // owned
    ChCliBuffStore* buffStore;               // owned
    ChCliQuestState* questState;             // owned
    ChCliMoraleState* moraleState;           // owned
    ChCliSkillState* skillState;             // owned
    ChCliHeroState* heroState;               // owned
    ChCliValueState* valueState;             // owned
};

// ---- Life (ChCliApi.cpp) ---------------------------------------------------------------------------------

// The state of the current property context (slot 11); null when the context has none.
CharCliContext* CharCliGetContext();
// The controlled character's object; null without one, or without the module's state (the preferences send
// their block from wherever they run, and the game view's camera asks outside a map).
ChCliBase* CharCliGetControlledObject();
// Slot 11's creator and destroyer: the creator registers the character-object factory with the agent engine
// (whose slot comes first) and fills the character entries of g_avModuleHooks; the destroyer empties them.
CharCliContext* CharCliCreate();
void CharCliDestroy(CharCliContext* context);
// FrameBroadcastMsg of a UI message with a pointer to its record (null for none).
void CharCliBroadcast(unsigned msgId, const void* record);

// ---- The character objects and the tables' elements (ChCliContext.cpp) ----------------------------------

// The class factory of VQ_AGENTDEF_CHAR: a ChCliBase for the agent and its class id (the creation value).
void CharCliCharFactory(uint32_t agent, uint32_t classId, uint32_t param, FAgentNotify* func, void** object,
                        float visibilityRadius[3], uint32_t visibilityDefMask[3]);
// The agent's character object; null when the agent is not in the world or is no character.
ChCliBase* CharCliAgentGetObject(uint32_t agent);

// An owned copy of text (null for null or an empty text); MemFree frees it.
wchar* CharCliTextDup(const wchar* text);
// Replaces *owned with a copy of text.
void CharCliTextSet(wchar** owned, const wchar* text);
// Each element's owned texts and arrays freed; the table freed.
void CharCliPlayersClear(TArray<CharCliPlayer>* players);
void CharCliPlayerDestroy(CharCliPlayer* player); // the element's owned fields freed, the element zeroed
void CharCliNpcClassesClear(TArray<CharCliNpcClass>* classes);
void CharCliAgentRecordsClear(TArray<CharCliAgentRecord>* records);
// The agent's record back to empty (its name override freed); nothing past the table.
void CharCliAgentRecordClear(uint32_t agent);
void CharCliTitleTiersClear(TArray<CharCliTitleTier>* tiers);

// ---- The accumulators (ChCliApi.cpp) ---------------------------------------------------------------------

// The coded string collected in accumulator (null when it holds none, or when it is not a valid coded string:
// that is logged and dropped); the accumulator is emptied in every case, so the next piece starts a new
// string. The text stays readable until the next piece arrives.
const wchar* CharCliCodedTextTake(TArray<wchar>* accumulator);

// ---- The world map (ChCliMap.cpp) ------------------------------------------------------------------------

// Frees the grid transfer under way and every marker; the grid, its size and the completion sets stay.
void ChCliMapReset(CharCliContext* context);

// ---- Ids from the server and the tables they grow (ChCliPlayer.cpp) --------------------------------------

// Whether a player id from the server can index the player table; logs the operation at Error when not.
bool CharCliPlayerIdValid(const char* operation, uint32_t player);
// Whether an agent id from the server is one the agent engine can hold; logs at Error when not.
bool CharCliAgentIdValid(const char* operation, uint32_t agent);
// The element of index, the table grown to index + 1 with empty elements first (the growth policy of the
// array; the caller checked the id).
template <typename T> T* CharCliGrow(TArray<T>* table, uint32_t index) {
    const unsigned count = table->Count();
    if (index >= count) {
        table->SetCount(index + 1);
        for (unsigned i = count; i <= index; ++i) new (table->Ptr() + i) T{};
    }
    return &(*table)[index];
}

// ---- The sorted tables of announced and listed agents (ChCliAgent.cpp) -----------------------------------

// Inserts the record at its place; false (nothing changed) when the agent is there already.
bool CharCliDisplayInsert(TArray<CharCliDisplay>* list, const CharCliDisplay& record);
const CharCliDisplay* CharCliDisplayFind(const TArray<CharCliDisplay>* list, uint32_t agent);
// Takes the agent's record out into *removed (may be null); false when it is not there.
bool CharCliDisplayRemove(TArray<CharCliDisplay>* list, uint32_t agent, CharCliDisplay* removed);
bool CharCliListedInsert(TArray<uint32_t>* list, uint32_t agent);
bool CharCliListedRemove(TArray<uint32_t>* list, uint32_t agent);

// ---- Agent events (ChCliAgent.cpp) -----------------------------------------------------------------------

// The attack action that agent event 22 or 28 chooses from the pending number parameters: 7 with parameter
// 26, else 8 with 27, else 6 with 25, else 5 with parameters 24 and 23 (28: always 5, 23 with 0x10). All five
// parameters are cleared.
struct CharCliPendingAction {
    uint32_t action;
    uint32_t values[3];
};
CharCliPendingAction CharCliTakePendingAction(CharCliContext* context, uint32_t type, uint32_t value);
// Turns the object's agent toward target at 2pi/3 rad/s; nothing when the target is not in the world, the
// object does not turn, or both stand on one point.
void CharCliCharFaceAgent(ChCliBase* object, uint32_t target);
