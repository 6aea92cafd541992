// MissionCliTeams.cpp: the teams of a match party by party (429, 428, 430) and its score board (422 to
// 425), with the queries of the match, score and observer windows and of the character module.
#include "Vq/Mission/Cli/MissionCliMatchLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstddef>
#include <cstring>

namespace {

// Text ids used by MissionCliGetTeamPartyName. The first is fetched as it stands for an unknown
// party; the other three are templates filled with a name, and the guild one takes a tag as well.
constexpr unsigned TEAMS_TEXT_NO_PARTY = 3;
constexpr unsigned TEAMS_TEXT_ACCOUNT = 8;
constexpr unsigned TEAMS_TEXT_GUILD = 2654;
constexpr unsigned TEAMS_TEXT_PARTY = 2656;

// Party ids index the array directly, so an id past its end and an empty slot both come back as
// null and callers need one test only.
MissionTeamParty* TeamsFindParty(const MissionCliMatchState* state, uint32_t partyId) {
    return partyId < state->teamByPartyId.Count() ? state->teamByPartyId[partyId] : nullptr;
}

// The party of partyId for a handler that needs one with flag; null, with an Error line naming the message,
// when the match has no such party or the party lacks the flag.
MissionTeamParty* TeamsPartyWithFlag(const char* handler, uint32_t partyId, uint32_t flag) {
    MissionTeamParty* party = TeamsFindParty(MissionMatchGet(), partyId);
    if (!party)
        LogMsg(LOG_ERROR, "%s: party %u is not in the match; dropped", handler, partyId);
    else if (!(party->flags & flag))
        LogMsg(LOG_ERROR, "%s: party %u lacks flag 0x%x; dropped", handler, partyId, flag);
    else
        return party;
    return nullptr;
}

// The party owns both information records. Either may still be null, which delete accepts.
void TeamsFreeParty(MissionTeamParty* party) {
    delete party->accountInfo;
    delete party->guildInfo;
    delete party;
}

// The party of a game-map query (another map kind is the caller's mistake).
const MissionTeamParty* TeamsQueryParty(uint32_t partyId) {
    ASSERT(MissionCliGetMap() == MISSION_MAP_GAME);
    return TeamsFindParty(MissionMatchGet(), partyId);
}

// The account flag is tested first, so a party with both flags answers from its account record,
// and gives 0 rather than the guild's number while that record is missing.
uint32_t TeamsNumber(uint32_t partyId, bool second) {
    const MissionTeamParty* party = TeamsQueryParty(partyId);
    if (!party) return 0;
    // Why: a flag the server set comes before its information; until that arrives the number is 0.
    if (party->flags & TEAM_PARTY_FLAG_ACCOUNT) {
        const MissionAccountInfo* info = party->accountInfo;
        return info ? (second ? info->number2 : info->number1) : 0;
    }
    if (party->flags & TEAM_PARTY_FLAG_GUILD) {
        const MissionGuildInfo* info = party->guildInfo;
        return info ? (second ? info->number2 : info->number1) : 0;
    }
    return 0;
}

// A removed entry leaves a null slot behind, so a null result covers both an index never set and
// one removed.
MissionScoreEntry* ScoresFind(const MissionCliMatchState* state, uint32_t index) {
    return index < state->scores.Count() ? state->scores[index] : nullptr;
}

// Null is accepted because the reset loop and MissionRecvScoreSet pass slots that may be empty.
// The texts are the entry's own copies and go before it.
void ScoresFree(MissionScoreEntry* entry) {
    if (!entry) return;
    MemFree(entry->text1);
    MemFree(entry->text2);
    delete entry;
}

// This flag decides what entry->time means: while it is set, the tick at which the count began;
// while it is clear, the milliseconds already elapsed. Code that changes the flag must convert the
// time with it.
bool ScoresIsRunning(const MissionScoreEntry* entry) {
    return entry->flags & SCORE_FLAG_RUNNING;
}

} // namespace

// ---- Life

void MissionTeamsInit(MissionCliMatchState* state) {
    state->teams.Initialize(offsetof(MissionTeamParty, link), MATCH_TABLE_SLOTS);
}

// The parties' links leave the table as the parties go.
void MissionTeamsReset(MissionCliMatchState* state) {
    while (MissionTeamParty* party = state->teams.Head()) TeamsFreeParty(party);
    state->teamCount = 0;
    // This array only borrows the parties that the table held, so its pointers are dropped here
    // and not deleted again.
    state->teamByPartyId.Clear();
    // The score array is the owner of its entries, so each is freed before the slots are cleared.
    for (unsigned i = 0; i < state->scores.Count(); ++i) ScoresFree(state->scores[i]);
    state->scores.Clear();
}

// ---- Team messages

int MissionRecvTeamParty(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_TEAM_PARTY_CMDS);
    const uint32_t partyId = f.Word();
    const uint32_t teamToken = f.Word();
    const uint32_t flags = f.Word();
    const uint32_t color = f.Word();
    const uint32_t status = f.Word();
    const wchar* name = f.Text();
    MissionCliMatchState* state = MissionMatchGet();
    // A repeated id keeps the first party. Overwriting its slot would leave the old party in the
    // table and in the count, but out of reach by id.
    if (TeamsFindParty(state, partyId)) {
        LogMsg(LOG_ERROR, "MissionRecvTeamParty: party %u is in the match already; dropped", partyId);
        return 1;
    }
    // The zeroed record starts with both information pointers null; the queries rely on that until
    // an account or guild message arrives.
    MissionTeamParty* party = new MissionTeamParty{};
    party->teamToken = teamToken;
    party->partyId = partyId;
    party->flags = flags;
    // Why: the colour table's own fallback for an id past its end, so no window asserts on it.
    party->color = color > COLOR_ID_LAST ? COLOR_ID_LAST : color;
    party->status = status;
    TextCopyLiteral(party->name, name, sizeof(party->name) / sizeof(*party->name));
    // The table is keyed by team token, not by party id, so the parties of one team share a key
    // and MissionCliFindTeam can walk them.
    state->teams.Add(party, HashData(teamToken));
    ++state->teamCount;
    // The array must grow before the store: party 5 arriving first needs slots 0 to 5.
    MissionMatchGrowTo(&state->teamByPartyId, partyId);
    state->teamByPartyId[partyId] = party;
    return 1;
}

// Works only after MissionRecvTeamParty has created the party with the account flag. A repeated
// message refills the existing record instead of allocating another.
int MissionRecvTeamAccount(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_TEAM_ACCOUNT_CMDS);
    const uint32_t partyId = f.Word();
    const uint32_t number1 = f.Word();
    const uint32_t number2 = f.Word();
    const wchar* name = f.Text();
    MissionTeamParty* party = TeamsPartyWithFlag("MissionRecvTeamAccount", partyId, TEAM_PARTY_FLAG_ACCOUNT);
    if (!party) return 1;
    if (!party->accountInfo) party->accountInfo = new MissionAccountInfo{};
    MissionAccountInfo* info = party->accountInfo;
    info->number1 = number1;
    info->number2 = number2;
    TextCopyLiteral(info->name, name, sizeof(info->name) / sizeof(*info->name));
    return 1;
}

int MissionRecvTeamGuild(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_TEAM_GUILD_CMDS);
    const uint32_t partyId = f.Word();
    uint32_t cape[TEAM_CAPE_VALUES];
    // The cape values sit between the party id and the numbers in the message, so they are read
    // here even if the party is then rejected.
    for (uint32_t& value : cape) value = f.Word();
    const uint32_t number1 = f.Word();
    const uint32_t number2 = f.Word();
    const wchar* name = f.Text();
    const wchar* tag = f.Text();
    MissionTeamParty* party = TeamsPartyWithFlag("MissionRecvTeamGuild", partyId, TEAM_PARTY_FLAG_GUILD);
    if (!party) return 1;
    if (!party->guildInfo) party->guildInfo = new MissionGuildInfo{};
    MissionGuildInfo* info = party->guildInfo;
    info->number1 = number1;
    info->number2 = number2;
    memcpy(info->cape, cape, sizeof(cape));
    TextCopyLiteral(info->name, name, sizeof(info->name) / sizeof(*info->name));
    TextCopyLiteral(info->tag, tag, sizeof(info->tag) / sizeof(*info->tag));
    return 1;
}

// ---- Score messages

int MissionRecvScoreSet(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_SCORE_SET_CMDS);
    const uint32_t index = f.Word();
    // Holds the message's values as sent, with its text pointers, for the broadcast; the stored
    // entry below gets its own text copies because it outlives this call.
    MissionUiScoreEntry sent;
    sent.flags = f.Word();
    sent.limit = f.Word();
    sent.text1 = f.Text();
    sent.number1 = f.Word();
    sent.text2 = f.Text();
    sent.number2 = f.Word();
    sent.value3 = f.Word();
    sent.value4 = f.Word();
    MissionCliMatchState* state = MissionMatchGet();
    MissionScoreEntry* entry = new MissionScoreEntry{};
    entry->flags = sent.flags;
    entry->limit = sent.limit;
    entry->text1 = MissionMatchDupText(sent.text1, true);
    entry->number1 = sent.number1;
    entry->text2 = MissionMatchDupText(sent.text2, true);
    entry->number2 = sent.number2;
    entry->value3 = sent.value3;
    entry->value4 = sent.value4;
    // A timed entry starts counting from zero on arrival. The running flag is added to the stored
    // entry only, so the broadcast record still carries the flags as sent.
    if (entry->flags & SCORE_FLAG_TIMED) {
        entry->time = TimeGetMs();
        entry->flags |= SCORE_FLAG_RUNNING;
    }
    MissionMatchGrowTo(&state->scores, index);
    // A set on a used index replaces the whole entry, so the old one is freed before its slot is
    // overwritten.
    ScoresFree(state->scores[index]);
    state->scores[index] = entry;
    // The record points at a local, so it is valid only during the broadcast. The entry is stored
    // first, so a listener that queries the index finds the new one.
    const MissionUiScoreSet record = {index, &sent};
    MissionMatchBroadcast(UI_MSG_SCORE_ENTRY_SET, &record);
    return 1;
}

int MissionRecvScoreRemove(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_SCORE_REMOVE_CMDS);
    const uint32_t index = f.Word();
    MissionCliMatchState* state = MissionMatchGet();
    MissionScoreEntry* entry = ScoresFind(state, index);
    if (!entry) return 1;
    ScoresFree(entry);
    // The slot is emptied rather than taken out, which keeps the other entries at their indexes,
    // and this happens before listeners are told.
    state->scores[index] = nullptr;
    const MissionUiWord record = {index};
    MissionMatchBroadcast(UI_MSG_SCORE_ENTRY_REMOVED, &record);
    return 1;
}

int MissionRecvScoreResume(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_SCORE_RESUME_CMDS);
    MissionScoreEntry* entry = ScoresFind(MissionMatchGet(), f.Word());
    // Resuming a running entry would take its start tick for an elapsed time, so it is ignored.
    if (!entry || !(entry->flags & SCORE_FLAG_TIMED) || ScoresIsRunning(entry)) return 1;
    // Moves the start back by the time already run: stopped at 4000 ms and resumed at tick 10000,
    // the start becomes 6000, and at tick 11000 the elapsed time is 5000.
    entry->time = TimeGetMs() - entry->time;
    entry->flags |= SCORE_FLAG_RUNNING;
    return 1;
}

int MissionRecvScoreStop(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_SCORE_STOP_CMDS);
    MissionScoreEntry* entry = ScoresFind(MissionMatchGet(), f.Word());
    const uint32_t elapsedMs = f.Word();
    if (!entry || !(entry->flags & SCORE_FLAG_TIMED) || !ScoresIsRunning(entry)) return 1;
    // The elapsed time in the message replaces the locally counted one, so any drift between the
    // clocks ends here.
    entry->time = elapsedMs;
    entry->flags &= ~SCORE_FLAG_RUNNING;
    return 1;
}

// ---- Queries

uint32_t MissionCliValidateTeam(uint32_t teamToken) {
    return MissionMatchGet()->teams.FindKey32(teamToken) ? 1 : 0;
}

uint32_t MissionCliFindTeam(uint32_t teamToken, unsigned index) {
    ASSERT(MissionCliGetMap() == MISSION_MAP_GAME);
    const THashTable<MissionTeamParty>& teams = MissionMatchGet()->teams;
    for (const MissionTeamParty* party = teams.FindKey32(teamToken); party;
         party = teams.FindHashNext(party)) {
        // Parties of other teams met on the walk are skipped without using up the index.
        if (party->teamToken != teamToken) continue;
        // With index 1 the first match lowers it to 0 and the second is returned; with too few
        // matches the result is 0.
        if (!index--) return party->partyId;
    }
    return 0;
}

// Appends one token per party, so a team of three parties appears three times; what tokens already
// holds is kept.
void MissionCliGetTeamTokens(TArray<uint32_t>* tokens) {
    ASSERT(MissionCliGetMap() == MISSION_MAP_GAME);
    const THashTable<MissionTeamParty>& teams = MissionMatchGet()->teams;
    for (const MissionTeamParty* party = teams.Head(); party; party = teams.Next(party))
        tokens->Add(party->teamToken);
}

uint32_t MissionCliGetTeamPartyCount() {
    ASSERT(MissionCliGetMap() == MISSION_MAP_GAME);
    return MissionMatchGet()->teamCount;
}

uint32_t MissionCliGetTeamValue(uint32_t partyId) {
    const MissionTeamParty* party = TeamsQueryParty(partyId);
    return party ? party->color : 0;
}

uint32_t MissionCliGetTeamPartyStatus(uint32_t partyId) {
    const MissionTeamParty* party = TeamsQueryParty(partyId);
    return party ? party->status : TEAM_PARTY_STATUS_NONE;
}

// The account name wins over the guild name, and the party's own name is used only when neither
// flag is set.
const wchar* MissionCliGetTeamPartyName(uint32_t partyId) {
    const MissionTeamParty* party = TeamsQueryParty(partyId);
    if (!party) return TextGet(TEAMS_TEXT_NO_PARTY);
    // Why: a flag can come before its information; the name is then empty, as a fresh record's is.
    if (party->flags & TEAM_PARTY_FLAG_ACCOUNT) {
        const wchar* name = party->accountInfo ? party->accountInfo->name : u"";
        return TextFormat(TEAMS_TEXT_ACCOUNT, TEXT_PARAM_STR1, name);
    }
    if (party->flags & TEAM_PARTY_FLAG_GUILD) {
        const MissionGuildInfo* info = party->guildInfo;
        return TextFormat(TEAMS_TEXT_GUILD, TEXT_PARAM_STR1, info ? info->name : u"", TEXT_PARAM_STR1 + 1,
                          info ? info->tag : u"");
    }
    return TextFormat(TEAMS_TEXT_PARTY, TEXT_PARAM_STR1, party->name);
}

uint32_t MissionCliGetTeamPartyNumber1(uint32_t partyId) {
    return TeamsNumber(partyId, false);
}

uint32_t MissionCliGetTeamPartyNumber2(uint32_t partyId) {
    return TeamsNumber(partyId, true);
}

// The result points into the party's guild record: a later guild message changes the values in
// place, and MissionTeamsReset ends their life.
const uint32_t* MissionCliGetTeamPartyCape(uint32_t partyId) {
    const MissionTeamParty* party = TeamsQueryParty(partyId);
    if (!party || !(party->flags & TEAM_PARTY_FLAG_CAPE) || !party->guildInfo) return nullptr;
    return party->guildInfo->cape;
}

// Gives time left for an entry with a limit and time run for one without; an unknown or untimed
// entry gives 0.
uint32_t MissionCliGetScoreTime(unsigned index) {
    const MissionScoreEntry* entry = ScoresFind(MissionMatchGet(), index);
    if (!entry || !(entry->flags & SCORE_FLAG_TIMED)) return 0;
    // Why: ticks wrap at 32 bits; the unsigned difference is the time run across the wrap too.
    const uint32_t elapsed = ScoresIsRunning(entry) ? TimeGetMs() - entry->time : entry->time;
    if (!entry->limit) return elapsed;
    // With a limit of 60000, 45000 elapsed leaves 15000. At 61000 the comparison yields 0, where
    // the unsigned subtraction would wrap to a huge value.
    return elapsed < entry->limit ? entry->limit - elapsed : 0;
}
