// AttribLocal.h: what the attribute pieces ask of the modules around them, as one table that tests and the
// fuzz program replace. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Game/Attributes/Attrib.h"

#include <cstdint>

struct AttribCalls {
    // The character module's attribute state: the record (null when the agent has none), the next record
    // of the agent's list from *iterator, the unspent points and the requests.
    const ChCliAttribRecord* (*record)(uint32_t agent, uint32_t attribute);
    const ChCliAttribRecord* (*enumerate)(uint32_t agent, unsigned* iterator);
    int32_t (*points)(uint32_t agent);
    int32_t (*total)(uint32_t agent);
    void (*increase)(uint32_t agent, uint32_t attribute);
    void (*decrease)(uint32_t agent, uint32_t attribute);
    // A character statistic (stat < 15).
    uint32_t (*stat)(uint32_t stat);
    // The current map: its kind (0 outpost), PvP mode and the mission's flag word.
    uint32_t (*mapKind)();
    uint32_t (*pvpMode)();
    uint32_t (*missionFlags)();
    // The attribute's name and description text ids (attribute < CHAR_ATTRIBS).
    uint32_t (*nameText)(uint32_t attribute);
    uint32_t (*descText)(uint32_t attribute);

    // The panels: the experience range holding exp, a faction's limit (faction < 4), the current mission's
    // world value, the titles with points (a title id from *iterator, -1 at the end), a title's record (false
    // when unknown), a tier's flags and rank (false when unknown) and name with or without its rank, the own
    // player's displayed title tier and flag word, and the two title requests (88, 89).
    void (*experienceRange)(uint32_t experience, uint32_t* start, uint32_t* end);
    uint32_t (*factionLimit)(uint32_t faction);
    uint32_t (*missionWorld)();
    uint32_t (*enumTitles)(unsigned* iterator);
    bool (*title)(uint32_t title, AttribTitleData* out);
    bool (*tier)(uint32_t tier, uint32_t* flags, uint32_t* rank);
    const wchar* (*tierName)(uint32_t tier, bool withRank);
    uint32_t (*playerTitleTier)();
    uint32_t (*playerFlags)();
    void (*titleDisplay)(uint32_t title);
    void (*titleHide)();

    // The window: the controlled agent, an agent's name (coded, null when unknown) and professions, the
    // profession names' text ids, and whether the game view has the mobile HUD.
    uint32_t (*controlledAgent)();
    const wchar* (*agentName)(uint32_t agent);
    void (*professions)(uint32_t agent, uint32_t* primary, uint32_t* secondary);
    uint32_t (*professionName)(uint32_t profession);
    bool (*mobileHud)();
    // The window's portrait and badges (a table without them leaves them out), the local player's id and
    // name (coded; null when unknown), and the account's name and numbers (null before they arrive).
    FrameProc dollProc;      // GmAgentDollProc
    FrameProc badgeListProc; // GmCtlBadgeListProc
    uint32_t (*playerId)();
    const wchar* (*playerName)();
    const CharCliAcctNameData* (*account)();

    // The deck builder: an agent's secondary-profession bits, and whether it is a hero (then *heroFound
    // says whether its hero record exists and *heroFlags holds the record's flag word).
    uint32_t (*secondaryBits)(uint32_t agent);
    bool (*hero)(uint32_t agent, bool* heroFound, uint32_t* heroFlags);
};
AttribCalls AttribDefaultCalls();
// Replaces the table; null restores the real calls.
void AttribSetCallsForTest(const AttribCalls* calls);
const AttribCalls& AttribCallsGet();
