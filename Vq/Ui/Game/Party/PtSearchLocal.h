// PtSearchLocal.h: what the party search window and its lists ask of the modules around them (the party
// module's listings and search requests, the mission module's district, the preferences, the character
// module's henchmen), as one table that tests replace. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Party/Cli/PartyCli.h"

#include <cstdint>

struct PtSearchCalls {
    // ---- The party module's listings (Vq/Party/Cli)
    const PartySearchEntry* (*entry)(uint32_t searchId); // null when none
    const PartySearchEntry* (*next)(unsigned* cursor);   // null at the end
    uint32_t (*ownSearchId)();                           // 0: the own party is not listed
    bool (*hasOutgoing)(uint32_t searchId);              // the own listing asked that listing
    bool (*hasIncoming)(uint32_t searchId);              // that listing asked the own listing
    bool (*testFlag10)();
    bool (*isLeader)();
    unsigned (*ownSize)();      // the own party without henchmen
    unsigned (*ownSizeFull)();  // every member of the own party
    unsigned (*playerCount)();  // players of the own party
    unsigned (*maxPartySize)(); // the current mission's party size limit
    unsigned (*maxPlayers)();   // the current mission's player limit
    uint32_t (*missionType)();
    uint32_t (*missionFlags)();
    bool (*isBusy)();
    // Requests (each sent by the party module only while its state allows it).
    void (*publish)(uint32_t category, const wchar* text, uint32_t target); // 170
    void (*setCategory)(uint32_t category);                                 // 174
    void (*withdraw)();                                                     // 171
    void (*request)(uint32_t searchId);                                     // 172
    void (*cancelRequest)(uint32_t searchId);                               // 173
    void (*addHenchman)(uint32_t agentId);                                  // 159
    void (*kickHenchman)(uint32_t agentId);                                 // 168
    // ---- The mission module, territory and preferences
    int32_t (*districtInstance)(); // -1: none
    uint32_t (*districtLanguage)();
    uint32_t (*territory)();
    bool (*allLanguages)(); // flag preference 43
    uint32_t (*getFlag)(uint32_t pref); // the categories' collapsed preferences
    void (*setFlag)(uint32_t pref, uint32_t value);
    void (*filterText)(wchar* text); // the chat word filter in place, in the player's mode; keeps the length
    // ---- The character module: the henchmen of the outpost, in its order; false past the end.
    bool (*henchmanAt)(unsigned i, uint32_t* agentId);
};
PtSearchCalls PtSearchDefaultCalls();
// Replaces the table; null restores the real calls.
void PtSearchSetCallsForTest(const PtSearchCalls* calls);
const PtSearchCalls& PtSearchCallsGet();
