// GuildMember.h: the rules of the guild member list: the categories by member type, the order of the members
// inside a category, a row's status text, the action button's state and the action menu, the help text and
// the invite edit of categories 1 and 2; and the member list itself (categories of rows with their counts),
// which the guild module's member messages drive. Times come from the caller's millisecond tick. The game
// thread.
#pragma once

#include "Base/Rtl/Time.h"
#include "Base/Rtl/Types.h"
#include "Vq/Guild/Cli/GuildCli.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

constexpr unsigned GUILD_MEMBER_NAME_CHARS = 20;
constexpr uint32_t GUILD_MEMBER_ORDER_OTHER = 5;

// A member as a row keeps it (a copy: the module's record lives only until its next message).
struct GuildMemberRow {
    uint32_t index;  // the module's slot: the row's code in every list
    uint32_t type;   // 1..5
    uint32_t online; // 0 offline; 1..3 the friend-list statuses
    uint32_t minutesOffline;
    uint32_t reportTick;
    wchar charName[GUILD_MEMBER_NAME_CHARS];
};
GuildMemberRow GuildMemberRowFrom(const GuildMemberEntry& entry);

// A category's order key (smallest first), caption and whether its header counts online members.
struct GuildMemberCategoryRow {
    uint32_t orderKey, caption;
    bool countsOnline; // text 35880 (caption, online, total); else type 1's 33692 (caption, total), type 5
                       // none
};
GuildMemberCategoryRow GuildMemberCategoryOf(uint32_t type);

// Seconds since the member was last online: (now - report tick) / 1000 + minutes x 60.
uint32_t GuildMemberSecondsOffline(const GuildMemberRow& row, uint32_t now);
// The member order inside a category: true when a stands before b.
bool GuildMemberBefore(const GuildMemberRow& a, const GuildMemberRow& b, uint32_t now);

// A row's status: online, the status caption; offline without a time, text 493; else the time's units.
struct GuildMemberStatus {
    uint32_t caption; // the status caption's text id; 0 while the time is shown
    TimeUnits units;  // the time since last online when caption is 0
    uint32_t colour;
};
GuildMemberStatus GuildMemberStatusOf(const GuildMemberRow& row, uint32_t now);
uint32_t GuildMemberStatusCaption(uint32_t online); // 0 -> 493, 1 -> 494, 2 -> 492, 3 -> 491

// The action button is enabled for an online member, for a member the player outranks while he is above
// rank 3, and on the player's own row.
bool GuildMemberActionEnabled(const GuildMemberRow& row, uint32_t ownRank, bool ownRow);

// The action menu of a row: entries in order, each with a separator before it when it opens a group that
// follows another group.
struct GuildMenuEntry {
    uint32_t code;      // the transaction type, or 19 (whisper)
    uint32_t text;      // the entry's text id
    bool withGuildName; // text formatted with the guild's name (entry 3's 1852 and 641)
    bool separatorBefore;
};
struct GuildMenuInput {
    uint32_t ownRank;
    bool ownRow;
    bool allianceLeaderWithOthers; // the own guild leads an alliance that holds another guild
    uint32_t members3To5;
};
std::vector<GuildMenuEntry> GuildMemberMenu(const GuildMemberRow& row, const GuildMenuInput& input);
// The confirmation text of a menu code; 0 for none (19 and codes without one).
uint32_t GuildMemberConfirmText(uint32_t code);

// The help text of member category 1 or 2 (0: none; observers get none) and whether it holds an invite edit
// (and of which invite type: 2 for category 1, 1 for category 2; -1 none).
uint32_t GuildMemberHelpText(uint32_t type, uint32_t ownRank, uint32_t guildStatus, bool observer);
int GuildMemberInviteType(uint32_t type, uint32_t ownRank, uint32_t guildStatus, bool observer);

// ---- The member tooltip

// Its lines, the tooltip's children 0 to 5: the character's name (text 8), the member name (559, shown only
// when it differs from the character name), the join date (553 for types 1 and 2, else 554), the second text
// (555); for types other than 1 and 2 also the note (shown when not empty) and the status (38395 with the
// status caption and the time since last online when a time is known, else 557 with the caption).
constexpr unsigned GUILD_TIP_LINES = 6;
constexpr unsigned GUILD_TIP_LINE_NOTE = 4, GUILD_TIP_LINE_STATUS = 5; // with insets {0, 2, 0, 2}
struct GuildMemberTip {
    unsigned count;                        // 4 for types 1 and 2, else 6
    std::u16string lines[GUILD_TIP_LINES]; // coded, but the note as the player wrote it; empty: hidden
};
GuildMemberTip GuildMemberTipOf(const GuildMemberEntry& entry, uint32_t now);

// ---- The member list

struct GuildMemberCategory {
    uint32_t type;
    uint32_t countTotal, countOnline; // countOnline never above countTotal
    std::vector<GuildMemberRow> rows; // in member order
};

class CGuildMemberList {
public:
    // The roster page's member messages: 0x100000D8 {member name} adds, 0x100000D9 {slot} removes,
    // 0x100000DA {member} changes. A record without its member is logged at Error and dropped. Returns
    // whether the message was one of the three and was taken.
    bool OnUiMsg(uint32_t msgId, const void* record, uint32_t now);
    // 86 (fill) and 85 (added): the row goes to the category of its type, made when missing.
    void Add(const GuildMemberRow& row, uint32_t now);
    // 88 (removed): true when a category held the member; an emptied category goes unless it is category 1
    // or 2 while managing. A removed selected member clears the selection.
    bool Remove(uint32_t index);
    // 89 (changed): updated in place and placed again by the order; a changed type moves the row.
    void Change(const GuildMemberRow& row, uint32_t now);
    // 91: with the flag categories 1 and 2 exist even empty; without it empty ones go.
    void SetManage(bool manage);
    bool Manage() const { return m_manage; }
    // Drops every category and the selection.
    void Clear();

    // Categories in their order (order key, smallest first).
    const std::vector<GuildMemberCategory>& Categories() const { return m_categories; }
    const GuildMemberCategory* Find(uint32_t type) const;
    // The category holding index and the row's position; null when none.
    const GuildMemberCategory* Locate(uint32_t index, unsigned* position) const;
    uint32_t Selection() const { return m_selection; } // a member index; 0 none
    void Select(uint32_t index) { m_selection = index; }
    // 92: the first shown category's first member becomes the selection (0 when none).
    uint32_t SelectFirst();

private:
    GuildMemberCategory& Category(uint32_t type);
    GuildMemberCategory* Holder(uint32_t index);
    void Insert(GuildMemberCategory& category, const GuildMemberRow& row, uint32_t now);
    bool RemoveFrom(GuildMemberCategory& category, uint32_t index);
    void DropEmpty();

    std::vector<GuildMemberCategory> m_categories;
    std::unordered_map<uint32_t, uint32_t> m_typeOf; // member index -> the type of the category holding it
    uint32_t m_selection = 0;
    bool m_manage = false;
};
