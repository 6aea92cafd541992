// ChCliPlayer.cpp: the players of the map by player id: their names, class data, flags, values and groups,
// the controlled player, and the checks and growth of the tables that server ids index.
#include "Vq/Char/Cli/ChCliLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliModules.h"

namespace {

// The player's record; null for an invalid id (logged) or one past the table's end.
CharCliPlayer* ChCliPlayerFind(const char* operation, uint32_t player) {
    if (!CharCliPlayerIdValid(operation, player)) return nullptr;
    TArray<CharCliPlayer>& players = CharCliGetContext()->players;
    return player < players.Count() ? &players[player] : nullptr;
}

// The player's record, grown; null for an invalid id (logged).
CharCliPlayer* ChCliPlayerTake(const char* operation, uint32_t player) {
    if (!CharCliPlayerIdValid(operation, player)) return nullptr;
    return CharCliGrow(&CharCliGetContext()->players, player);
}

// Coded text 2729 with the name as its literal parameter. Why: the name is the server's text; it must not
// become format or markup, and units below the first text character would end the literal early.
wchar* ChCliPlayerDisplayName(const wchar* rawName) {
    const unsigned chars = rawName ? StrLen(rawName) : 0;
    TArray<wchar> literal;
    literal.SetCount(chars + 1);
    TextCopyLiteral(literal.Ptr(), rawName, chars + 1);
    TArray<wchar> coded;
    TextFormatInto(&coded, CHAR_TEXT_PLAYER_NAME, TEXT_PARAM_STR1, (const wchar*)literal.Ptr());
    return CharCliTextDup(coded.Ptr());
}

void ChCliPlayerSetNames(CharCliPlayer* record, const wchar* name) {
    CharCliTextSet(&record->rawName, name);
    MemFree(record->displayName);
    record->displayName = ChCliPlayerDisplayName(name);
}

TArray<uint32_t>* ChCliPlayerMembers(CharCliPlayer* owner) {
    if (!owner->group.members) {
        owner->group.members = new (MEM_ALLOC(sizeof(TArray<uint32_t>))) TArray<uint32_t>();
        owner->group.members->SetChunk(64);
    }
    return owner->group.members;
}

void ChCliPlayerLeaveGroup(CharCliPlayer* owner, uint32_t player) {
    TArray<uint32_t>* members = owner->group.members;
    if (!members) return;
    for (unsigned i = 0; i < members->Count(); ++i) {
        if ((*members)[i] != player) continue;
        for (unsigned j = i + 1; j < members->Count(); ++j) (*members)[j - 1] = (*members)[j];
        members->Trim(members->Count() - 1);
        return;
    }
}

} // namespace

// ---- Ids and growth

bool CharCliPlayerIdValid(const char* operation, uint32_t player) {
    // Why: the id indexes a table that grows to it; class bits or a huge id would make it take all memory.
    if (player < CHAR_ID_LIMIT) return true;
    LogMsg(LOG_ERROR, "%s: player id 0x%x ignored", operation, player);
    return false;
}

bool CharCliAgentIdValid(const char* operation, uint32_t agent) {
    if (agent < AGENT_ID_LIMIT) return true;
    LogMsg(LOG_ERROR, "%s: agent %u ignored", operation, agent);
    return false;
}

// ---- Queries

uint32_t CharCliAgentGetControlled() {
    const uint32_t player = CharCliModMissionGetPlayerId();
    if (!player) return 0;
    CharCliPlayer* record = ChCliPlayerTake(__func__, player);
    return record ? record->agent : 0;
}

uint32_t CharCliPlayerGetAgent(uint32_t player) {
    CharCliPlayer* record = ChCliPlayerTake(__func__, player);
    return record ? record->agent : 0;
}

const uint32_t* CharCliPlayerGetData(uint32_t player) {
    CharCliPlayer* record = ChCliPlayerTake(__func__, player);
    return record ? record->data : nullptr;
}

uint32_t CharCliPlayerGetFlags(uint32_t player) {
    const CharCliPlayer* record = ChCliPlayerFind(__func__, player);
    return record ? record->flags : 0;
}

uint32_t CharCliPlayerTestFlag(uint32_t player, unsigned bit) {
    return bit < 32 && (CharCliPlayerGetFlags(player) >> bit & 1) ? 1 : 0;
}

uint32_t CharCliPlayerTestFlag11() {
    const uint32_t player = CharCliGetContext()->controlledPlayerId;
    if (!player) return 0;
    const CharCliPlayer* record = ChCliPlayerFind(__func__, player);
    return record && (record->data[CHAR_DATA_FLAGS] & 0x800) ? 1 : 0;
}

const wchar* CharCliPlayerGetName(uint32_t player) {
    const CharCliPlayer* record = ChCliPlayerFind(__func__, player);
    if (!record) return nullptr;
    const wchar* override = CharCliGetContext()->playerNameOverride;
    if (override && player == CharCliModMissionGetPlayerId()) return override;
    return record->displayName;
}

const wchar* CharCliPlayerGetNameAlt(uint32_t player) {
    const CharCliPlayer* record = ChCliPlayerFind(__func__, player);
    return record ? record->rawName : nullptr;
}

const wchar* CharCliPlayerGetRawName(uint32_t player) {
    return CharCliPlayerGetNameAlt(player);
}

const wchar* CharCliGetPlayerNameOverride() {
    return CharCliGetContext()->playerNameOverride;
}

uint32_t CharCliPlayerFindByName(const wchar* name) {
    // An empty name would match every player that has none.
    if (!name || !*name) return 0;
    const TArray<CharCliPlayer>& players = CharCliGetContext()->players;
    for (unsigned player = 1; player < players.Count(); ++player)
        if (players[player].rawName && !StrCmp(players[player].rawName, name)) return player;
    return 0;
}

uint32_t CharCliPlayerGetValue(uint32_t player) {
    const CharCliPlayer* record = ChCliPlayerFind(__func__, player);
    return record ? record->value : 0;
}

const CharCliPlayerGroup* CharCliPlayerGetGroup(uint32_t player) {
    const CharCliPlayer* record = ChCliPlayerFind(__func__, player);
    if (!record || !record->groupOwner) return nullptr;
    const CharCliPlayer* owner = ChCliPlayerFind(__func__, record->groupOwner);
    return owner ? &owner->group : nullptr;
}

// ---- Receivers

void CharCliPlayerSetFlags(uint32_t player, uint32_t set, uint32_t clear) {
    CharCliPlayer* record = ChCliPlayerTake(__func__, player);
    if (!record) return;
    record->flags = (record->flags & ~clear) | set;
    const CharUiPlayerFlags msg = {player, clear, record->flags};
    CharCliBroadcast(CHAR_UI_PLAYER_FLAGS, &msg);
}

void CharCliPlayerSetName(uint32_t player, const wchar* name) {
    CharCliPlayer* record = ChCliPlayerTake(__func__, player);
    if (!record) return;
    record->agent = 0;
    for (uint32_t& word : record->data) word = 0;
    ChCliPlayerSetNames(record, name);
}

void CharCliPlayerSet(uint32_t player, uint32_t agent, const uint32_t data[CHAR_DATA_WORDS],
                      const wchar* name) {
    if (!CharCliAgentIdValid(__func__, agent)) return;
    CharCliPlayer* record = ChCliPlayerTake(__func__, player);
    if (!record) return;
    record->agent = agent;
    for (unsigned i = 0; i < CHAR_DATA_WORDS; ++i) record->data[i] = data[i];
    record->data[CHAR_DATA_FLAGS] |= 0x8; // the player has an agent
    ChCliPlayerSetNames(record, name);
    if (agent) AvCharSetProfessions(agent, data[CHAR_DATA_PRIMARY], data[CHAR_DATA_SECONDARY]);
}

void CharCliPlayerRemove(uint32_t player) {
    CharCliPlayer* record = ChCliPlayerTake(__func__, player);
    if (!record) return;
    if (record->agent) CharCliAgentRemove(record->agent);
    // The names stay: texts that name the player are still shown after it left.
    record = &CharCliGetContext()->players[player];
    wchar* displayName = record->displayName;
    wchar* rawName = record->rawName;
    record->displayName = record->rawName = nullptr;
    CharCliPlayerDestroy(record);
    record->displayName = displayName;
    record->rawName = rawName;
}

void CharCliSetPlayerNameOverride(const wchar* name) {
    // Why: the override is shown as a coded string; one that does not validate must not reach the decoder.
    if (name && *name && !TextValidateCoded(name)) {
        LogMsg(LOG_ERROR, "%s: Invalid coded string received from server", __func__);
        return;
    }
    CharCliTextSet(&CharCliGetContext()->playerNameOverride, name);
}

void CharCliPlayerSetGroup(uint32_t player, uint32_t value) {
    CharCliPlayer* record = ChCliPlayerTake(__func__, player);
    if (!record) return;
    record->group.player = player;
    record->group.value = value;
    if (!record->group.members) return;
    const TArray<uint32_t>& members = *record->group.members;
    for (unsigned i = 0; i < members.Count(); ++i) {
        const CharUiPlayer msg = {members[i]};
        CharCliBroadcast(CHAR_UI_PLAYER_GROUP, &msg);
    }
}

void CharCliPlayerSetGroupOwner(uint32_t player, uint32_t owner) {
    if (!CharCliPlayerIdValid(__func__, player) || !CharCliPlayerIdValid(__func__, owner)) return;
    CharCliContext* context = CharCliGetContext();
    CharCliGrow(&context->players, player > owner ? player : owner);
    CharCliPlayer* record = &context->players[player];
    const uint32_t oldOwner = record->groupOwner;
    if (oldOwner == owner) return;
    // Index 0 holds no player: owner 0 means the player is in no group.
    if (oldOwner && oldOwner < context->players.Count())
        ChCliPlayerLeaveGroup(&context->players[oldOwner], player);
    record->groupOwner = owner;
    if (owner) ChCliPlayerMembers(&context->players[owner])->Add(player);
    const CharUiPlayer msg = {player};
    CharCliBroadcast(CHAR_UI_PLAYER_GROUP, &msg);
}

void CharCliSetPlayerTeamToken(uint32_t token) {
    CharCliGetContext()->playerTeamToken = token;
}

void CharCliPlayerSetValue(uint32_t player, uint32_t value) {
    CharCliPlayer* record = ChCliPlayerTake(__func__, player);
    if (!record) return;
    record->value = value;
    const CharUiPlayerValue msg = {player, value};
    CharCliBroadcast(CHAR_UI_PLAYER_VALUE, &msg);
}
