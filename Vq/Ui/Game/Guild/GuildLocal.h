// GuildLocal.h: what the guild windows ask of the modules around them (the guild module's state and
// requests, gold, the mission module, chat, message boxes and sounds), as one table that tests replace; and
// the constants the guild windows share. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Guild/Cli/GuildCli.h"

#include <cstdint>

struct GuildCalls {
    // ---- The guild module's state (GuildCli.h)
    bool (*isReady)();                              // the guild module has its data (the history flag)
    uint32_t (*ownGuildIndex)();                    // 0: no guild
    uint32_t (*ownRank)();                          // 0..5
    const wchar* (*memberName)();                   // the player's own member name; null
    const wchar* (*guildName)(uint32_t guildIndex); // null when unknown
    const wchar* (*guildTag)(uint32_t guildIndex);  // null when unknown
    uint32_t (*guildStatus)(uint32_t guildIndex);
    bool (*guildFlagged)(uint32_t guildIndex);
    void (*guildFaction)(uint32_t guildIndex, uint32_t* faction, uint32_t* points);
    const uint32_t* (*guildCape)(uint32_t guildIndex); // its 7 cape words; null while it shows none
    bool (*isAllianceLeader)();   // the own guild leads its alliance and the player holds rank 5
    uint32_t (*allianceLeader)(); // the guild index of the alliance's leading guild
    uint32_t (*allianceState)(uint32_t guildIndex);   // 0 when the guild is in no alliance entry
    bool (*allianceHasOthers)();                      // the alliance holds a guild besides the own one
    uint32_t (*countMembers3To5)();                   // members of types 3, 4 and 5
    const GuildInviteEntry* (*invite)(uint32_t slot); // null
    // The invitation in the first used slot at or after *cursor (start with 0), *cursor then past it; null at
    // the end.
    const GuildInviteEntry* (*nextInvite)(uint32_t* cursor);
    uint32_t (*inviteCount)(uint32_t kind);
    const uint8_t* (*ownGuildGuid)();                    // 16 bytes; null
    const uint8_t* (*allianceGuid)(uint32_t guildIndex); // 16 bytes; null
    const GuildEventEntry* (*event)(uint32_t i);         // the i-th history event; null past the last
    const wchar* (*message)();                           // the message of the day; empty when none
    const wchar* (*messageAuthor)();                     // its author; empty while the message is
    // The own guild's members: the member in the first used slot at or after *cursor, *cursor then past it;
    // null at the end.
    const GuildMemberEntry* (*nextMember)(uint32_t* cursor);
    // The three numbers of a guild record the status text shows, and the record's territory.
    void (*guildValues)(uint32_t guildIndex, uint32_t* a, uint32_t* b, uint32_t* c);
    int32_t (*guildTerritory)(uint32_t guildIndex);
    void (*allianceFaction)(uint32_t* faction, uint32_t* points);
    // The alliance's entries: the first for null, else the one after entry; null at the end.
    const GuildAllianceEntry* (*nextAllianceEntry)(const GuildAllianceEntry* entry);
    // A question box (accept and cancel) as child childCode of parent, telling it 7 (accepted) or 8.
    uint32_t (*confirmBox)(uint32_t parent, uint32_t childCode, const wchar* coded);
    // ---- The guild module's requests (179 to 191); each answers a refusal at once with 0x100000DF
    void (*send179)(const wchar* name, uint32_t value);
    void (*send180)(const wchar* name, uint32_t value);
    void (*inviteGuild)(const wchar* name, uint32_t value);
    void (*inviteGuest)(const wchar* name, uint32_t value);
    void (*inviteMember)(const wchar* name, uint32_t value);
    void (*acceptInvite)(uint32_t slot, uint32_t value);
    void (*declineInvite)(uint32_t slot, uint32_t value);
    void (*send184)(const wchar* name, uint32_t value);
    void (*send185)(uint32_t guildIndex, uint32_t value);
    void (*send186)(const wchar* name, uint32_t value);
    void (*send187)(uint32_t value);
    void (*leaveAlliance)(uint32_t value);
    void (*send189)(const wchar* name, uint32_t value);
    void (*send191Kind0)(const wchar* name, uint32_t value);
    void (*send191Kind2)(const wchar* name, uint32_t value);
    void (*setMessage)(const wchar* text, uint32_t value); // 190
    // ---- Others
    uint32_t (*gold)();                          // the player's gold
    const wchar* (*formatGold)(uint32_t amount); // coded (scratch)
    uint32_t (*world)();                         // the current world; for an observer the own mission's
    uint32_t (*missionType)();                   // the current mission's type
    bool (*isObserver)();
    void (*chat)(uint32_t commType, const wchar* coded);
    uint32_t (*messageBox)(uint32_t parent, uint32_t childCode, const wchar* coded); // the box's frame
    void (*playSound)(uint32_t fileId);
};
GuildCalls GuildDefaultCalls();
// Replaces the table; null restores the real calls.
void GuildSetCallsForTest(const GuildCalls* calls);
const GuildCalls& GuildCallsGet();

// Ranks and statuses the windows' rules compare with.
constexpr uint32_t GUILD_UI_RANK_LEADER = 5, GUILD_UI_RANK_OFFICER = 4;
constexpr uint32_t GUILD_UI_STATUS_TRAVEL = 40; // the guild hall can be travelled to from this status on
constexpr uint32_t GUILD_UI_WORLD_NO_TRAVEL = 1;
constexpr uint32_t GUILD_UI_MISSION_TYPE_HALL = 4; // the mission type in which travel goes to the own hall
constexpr uint32_t GUILD_UI_FACTION_NONE = 4;
// The comm type of the guild's chat lines.
constexpr uint32_t GUILD_UI_COMM_TYPE = 10;
// The colours of the guild windows' texts.
constexpr uint32_t GUILD_UI_COLOUR_TEXT = 0xFFF0F0F0, GUILD_UI_COLOUR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t GUILD_UI_COLOUR_ONLINE = 0xFFFFEAB8, GUILD_UI_COLOUR_OFFLINE = 0xFFA0A0A0;
// UI messages the guild windows broadcast.
constexpr uint32_t GUILD_UI_MSG_TRAVEL_GUILD = 0x1000017C; // {16-byte guild id}
constexpr uint32_t GUILD_UI_MSG_TRAVEL_HALL = 0x1000017E;  // none
constexpr uint32_t GUILD_UI_MSG_WHISPER = 0x10000092;      // {character name}
// The number of the game view's floating-dialog registry row of the guild dialog.
constexpr unsigned GUILD_UI_DIALOG_ROW = 14;
