// GmHelpGuide.h: the help guide: a floating dialog of links to the game's web help chosen from what the player
// is doing now (quests, guilds, recent missions and skills, the skill bar and professions, fixed topics) with a
// search box; and the two short histories it keeps in the game-UI context (the missions recently entered, the
// skills recently seen in the damage monitor and the effect displays). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned GM_HELP_RECENT_MISSIONS = 5;
constexpr unsigned GM_HELP_RECENT_SKILLS = 18;
constexpr unsigned GM_HELP_GROUP_SKILLS_MAX = 10; // recent skills listed in group 3
constexpr unsigned GM_HELP_SKILL_BAR_SLOTS = 8;
constexpr uint32_t HELP_ENTRY_GROUP_TYPES = 6;
// Broadcast after every change of a history; no record.
constexpr uint32_t GM_HELP_MSG_MISSIONS = UI_MSG_GAME_19B;
constexpr uint32_t GM_HELP_MSG_SKILLS = UI_MSG_GAME_19C;

// The kind text of a mission whose type and map kind have none.
constexpr uint32_t GM_HELP_TEXT_NO_KIND = 3;
// The URL-table entry opened by an empty search.
constexpr unsigned GM_HELP_URL_EMPTY_SEARCH = 20;
constexpr unsigned GM_HELP_SEARCH_CHARS = 256;

// Group types.
enum : uint32_t {
    GM_HELP_GROUP_QUESTS = 0,
    GM_HELP_GROUP_GUILDS = 1,
    GM_HELP_GROUP_MISSIONS = 2,
    GM_HELP_GROUP_SKILLS = 3,
    GM_HELP_GROUP_CHARACTER = 4,
    GM_HELP_GROUP_TOPICS = 5,
};

// Children of the dialog, of its page and of a group.
enum : uint32_t {
    GM_HELP_CHILD_SEARCH = 0,
    GM_HELP_CHILD_EDIT = 1,
    GM_HELP_CHILD_DIVIDER = 2,
    GM_HELP_CHILD_VIEW = 3,
};
enum : uint32_t {
    GM_HELP_PAGE_CHILD_TOPICS = 0,
    GM_HELP_PAGE_CHILD_GROUPS = 1,
    GM_HELP_PAGE_CHILD_HEADING_TOPICS = 2,
    GM_HELP_PAGE_CHILD_HEADING_GROUPS = 3,
};
enum : uint32_t { GM_HELP_GROUP_CHILD_HEADER = 0, GM_HELP_GROUP_CHILD_LIST = 1 };
// A group's item style in the page's list: with a header.
constexpr uint32_t GM_HELP_GROUP_STYLE_HEADER = 0x1000;
// Group messages: 85 answers uint32_t* pagesAreAvailable. Notification to the page: 7 {1 or 0} when the
// first page became available or the last one went.
constexpr unsigned GM_HELP_GROUP_MSG_PAGES_AVAILABLE = 85;
constexpr unsigned GM_HELP_GROUP_NOTIFY_AVAILABLE = 7;

// ---- The histories (the help guide's part of the game-UI context)

struct GmHelpMissionNode {
    uint32_t mission; // < MISSIONS
    uint32_t mapKind; // 0 outpost, 1 explorable
};
struct GmHelpSkillNode {
    uint32_t skill; // < SKILLS
};
// GmHelpGuideContextCreate / Destroy / Reset are declared in GmContextParts.h: creating twice or using the
// histories before creation is an internal error.

// The game view entered a map of mission. A mission of MISSIONS or more is refused with an Error line.
// Nothing when the pair is first already; otherwise it moves (or comes) to the front, the oldest dropped past
// GM_HELP_RECENT_MISSIONS, and GM_HELP_MSG_MISSIONS is broadcast.
void GmHelpGuideAddMission(uint32_t mission, uint32_t mapKind);
// The game view was made in a map: records the current mission with its map kind (nothing without one).
void GmHelpGuideViewEntered();
// The same for a skill seen (at most GM_HELP_RECENT_SKILLS, GM_HELP_MSG_SKILLS). The skill's node (the front;
// valid until the next change), null when refused (SKILLS or more, with an Error line).
const GmHelpSkillNode* GmHelpGuideAddSkill(uint32_t skill);
// The histories, most recent first: the count and the nodes (valid until the next change).
unsigned GmHelpGuideGetMissions(const GmHelpMissionNode** nodes);
unsigned GmHelpGuideGetSkills(const GmHelpSkillNode** nodes);

// ---- The guide's entries

// One link of a group: the web link's set message (UI_CTL_WEB_LINK_MSG_SET_*), its value, and its caption.
struct GmHelpEntry {
    unsigned linkMsg;
    uint32_t value;          // quest, URL id, skill, profession or mission id
    uint32_t mapKind;        // missions
    std::u16string name;     // guilds
    std::u16string caption;  // coded, terminated
};
// The entries of a group type (< HELP_ENTRY_GROUP_TYPES), in the order they are added.
void GmHelpGuideGroupEntries(uint32_t type, std::vector<GmHelpEntry>* entries);
// The kind text of a mission type in a map kind; GM_HELP_TEXT_NO_KIND with the Error line for a pair without
// one (a map kind other than 0 or 1 included).
uint32_t GmHelpGuideMissionKindText(uint32_t mission, uint32_t missionType, uint32_t mapKind);

// ---- Frames

// The floating dialog "HelpGuide" (the registry adds the dialog chrome).
int32_t GmHelpGuideProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The dialog's scrolling page, and one group on it (create parameter: the group type).
int32_t GmHelpGuidePageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmHelpEntryGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The header open bits of the six group types (kept from one guide to the next while a group exists).
uint32_t GmHelpGuideOpenBits();

// What the guide asks of the character, mission, guild and table modules, as one table tests replace.
struct GmHelpGuideCalls {
    uint32_t (*enumQuests)(unsigned* iterator);     // -1 at the end
    const wchar* (*questName)(uint32_t quest);      // null when none
    bool (*hasQuestEntries)();
    uint32_t (*currentMission)();                   // MISSIONS: none
    uint32_t (*currentMapKind)();
    void (*guildNames)(std::vector<std::u16string>* names); // the guild list, then the second name list
    uint32_t (*controlledAgent)();                  // 0: none
    void (*professions)(uint32_t agent, uint32_t* primary, uint32_t* secondary);
    uint32_t (*skillBarSkill)(uint32_t agent, uint32_t slot); // 0: empty
    uint32_t (*skillNameText)(uint32_t skill);
    uint32_t (*missionType)(uint32_t mission);
    uint32_t (*missionNameText)(uint32_t mission);
    uint32_t (*professionNameText)(uint32_t profession);
    void (*openUrl)(const char* url);               // asks the player first
};
GmHelpGuideCalls GmHelpGuideDefaultCalls();
const GmHelpGuideCalls& GmHelpGuideCallsGet(); // the table in use
// Replaces the table; null restores the real calls.
void GmHelpGuideSetCallsForTest(const GmHelpGuideCalls* calls);
