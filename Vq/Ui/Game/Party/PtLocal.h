// PtLocal.h: what the party windows ask of the modules around them (the party module, the mission and
// character modules, the agent view), as one table that tests replace; and the constants the party controls
// share. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Vq/Party/Cli/PartyCli.h"

#include <cstdint>

// A hero of the account as the add-hero list reads it.
struct PtHeroInfo {
    uint32_t hero;
    uint32_t agent; // nonzero while the hero is in the party
    uint32_t level;
    uint32_t primary, secondary;
    const wchar* customName; // player-written (raw), or null
    uint32_t nameText;       // the hero's name text id when it has no custom name
    bool unavailable;
};

struct PtCalls {
    // ---- The party module (PartyCli.h): members of a party index (0: the own party)
    unsigned (*playerCount)(uint32_t party);
    const PartyPlayer* (*player)(uint32_t party, unsigned i);
    bool (*findPlayer)(uint32_t party, uint32_t playerId);
    unsigned (*npcCount)(uint32_t party);
    const PartyNpcMember* (*npc)(uint32_t party, unsigned i);
    bool (*findNpc)(uint32_t party, uint32_t agentId);
    unsigned (*ownedCount)(uint32_t party);
    const PartyOwnedMember* (*owned)(uint32_t party, unsigned i);
    unsigned (*minionCount)(uint32_t party);
    const uint32_t* (*minion)(uint32_t party, unsigned i);
    uint32_t (*extraCount)(uint32_t party);
    void (*invitesReceived)(TArray<uint32_t>* parties); // appends
    void (*invitesSent)(TArray<uint32_t>* parties);
    bool (*isPlayerInvited)(uint32_t playerId);
    bool (*isLeader)();
    bool (*isBusy)();
    bool (*modeFlag)();                                   // the own party's mode flag
    bool (*playerReady)(uint32_t playerId);               // the own party's player option
    uint32_t (*latestCaller)();                           // the player of the newest called target; 0 none
    // Requests (each sent by the party module only while its state allows it).
    void (*kickAgent)(uint32_t agentId);     // 168
    void (*kickPlayer)(uint32_t playerId);   // 169
    void (*cancelInvite)(uint32_t party);    // 157
    void (*acceptInvite)(uint32_t party);    // 156
    void (*declineInvite)(uint32_t party);   // 158
    void (*inviteAgent)(uint32_t agentId);   // 159
    void (*invitePlayer)(uint32_t playerId); // 160
    void (*inviteByName)(const wchar* name); // 161
    void (*leave)();                         // 162
    void (*setMode)(uint32_t value);         // 155
    void (*setReady)(uint32_t flag);         // 175
    // ---- The mission module
    uint32_t (*playerId)();      // the local player; 0 none
    uint32_t (*mapKind)();       // 0 outpost, 1 explorable, 2 none
    uint32_t (*missionFlags)();  // the current mission's flags
    uint32_t (*missionType)();   // the current mission's type
    uint32_t (*maxPartySize)();  // the current mission's party size limit
    bool (*isObserver)();
    bool (*mobileHud)();         // the MobileHUD client feature
    bool (*hasPartyMode)();      // the character's party-mode feature: the mode toggles are offered
    const wchar* (*teamName)(uint32_t party); // coded; null when the match names none
    uint32_t (*teamNumber)(uint32_t party);
    // The match's teams (game maps; elsewhere none): every party's team token in arrival order (appended),
    // the party id of a token (0 none), a party's colour value (0 none) and its guild cape (null none).
    void (*teamTokens)(TArray<uint32_t>* tokens);
    uint32_t (*findTeam)(uint32_t teamToken);
    uint32_t (*teamValue)(uint32_t party);
    const uint32_t* (*teamCape)(uint32_t party);
    void (*observerUpdateParties)(); // the followed parties worked out and broadcast again (0x1000010e)
    // ---- The character module and the agent view
    uint32_t (*controlledAgent)();
    uint32_t (*playerAgent)(uint32_t playerId);
    const wchar* (*playerName)(uint32_t playerId); // coded; null when unknown
    const wchar* (*agentName)(uint32_t agent);     // coded; null when unknown
    uint32_t (*avPlayerId)(uint32_t agent);        // 0 for a non-player
    uint32_t (*avClassFlag)(uint32_t agent);       // the invitable class flag
    bool (*avValidate)(uint32_t agent);
    void (*avSelectManual)(uint32_t agent);
    uint32_t (*currentTarget)();
    void (*professions)(uint32_t agent, uint32_t* primary, uint32_t* secondary);
    uint32_t (*monsterFlags)(uint32_t agent); // the creature record's flag word; 0 when none
    bool (*isPet)(uint32_t agent);
    // The 1-based position of agent among the party's pets; 0 when it is none of them.
    unsigned (*petPosition)(uint32_t agent);
    uint32_t (*heroIdOfAgent)(uint32_t agent); // 0 when the agent is no activated hero
    uint32_t (*heroCount)();                   // heroes in the party
    uint32_t (*heroMaxInParty)();
    // The account's heroes (the pool), in hero order; false past the end.
    bool (*heroAt)(unsigned i, PtHeroInfo* out);
    void (*heroKick)(uint32_t hero); // character message 38's kick
    void (*heroAdd)(uint32_t hero);
    // ---- The party window's formation: taking the party into the mission
    uint32_t (*ownPartyId)();       // 0 when none
    uint32_t (*minPartySize)();     // the current mission's minimum party size
    uint32_t (*missionNameText)();  // the current mission's name text id
    bool (*testFlag40)();
    bool (*hasMissionList)();       // the party module keeps a pending mission list
    bool (*startMenuAvailable)(uint32_t item);
    void (*sendEnter)();                                               // 152
    void (*sendLeave)();                                               // 153
    void (*showMissionChoices)();                                      // 154, or the kept list again
    void (*cancelEntry)();                                             // 163
    void (*enterMission)(uint32_t value);                              // 165
    void (*chooseMission)(uint32_t mission, uint32_t value, uint32_t value2); // 166
    void (*acceptRedirect)();                                          // 167
};
PtCalls PtDefaultCalls();
// Replaces the table; null restores the real calls.
void PtSetCallsForTest(const PtCalls* calls);
const PtCalls& PtCallsGet();

// Member types of a selection.
enum : uint32_t {
    PT_MEMBER_HENCHMAN = 2,
    PT_MEMBER_HERO = 3,
    PT_MEMBER_INVITE_IN = 4, // MEMBER_TYPE_INVITE_IN
    PT_MEMBER_INVITE_OUT = 5,
    PT_MEMBER_PLAYER = 9,
    PT_MEMBER_TYPES = 10,
};
constexpr uint32_t PT_MAP_OUTPOST = 0;
constexpr uint32_t PT_TEXT_NONE = 100298;
constexpr uint32_t PT_MOUSE_MASK_ENABLED = 17;
// Styles the party controls share: the agent status bar of an entry (and of a compact one), the lists and
// group headings of the rosters.
constexpr uint32_t PT_STATUS_STYLE = 0x300, PT_STATUS_STYLE_COMPACT = 0x2001300;
constexpr uint32_t PT_LIST_STYLE = 0x300, PT_HEADING_STYLE = 0x2300;
// Texts: a member without a name; the ready mark set and clear.
constexpr uint32_t PT_TEXT_NAMELESS = 704, PT_TEXT_READY = 65933, PT_TEXT_NOT_READY = 68603;
// The text colours of the party lists.
constexpr uint32_t PT_COLOUR_TEXT = 0xFFF0F0F0, PT_COLOUR_SELECTED = 0xFFFFEAB8;
