// GuildMember.cpp: the member list's rules (categories, order, status, action menu, help text) and the
// member list of categories and rows.
#include "Vq/Ui/Game/Guild/GuildMember.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Os/Win32/OsTime.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns guild member records into what the member list, its tooltip and its action menu show. The
// free functions work only from the row or entry, rank and tick they are given, while
// CGuildMemberList keeps sorted categories of row copies. Member messages enter through OnUiMsg,
// become a row and go to Add, Change or Remove. These keep three things in step: the rows, the
// category counts and the map from member index to category type. Emptied categories are dropped
// last, because adding or dropping a category invalidates references to the others.
constexpr uint32_t GUILD_TEXT_OFFLINE = 493;
constexpr uint32_t GUILD_MENU_WHISPER = 19;
constexpr uint32_t GUILD_TIP_TEXT_NAME = 8, GUILD_TIP_TEXT_MEMBER = 559, GUILD_TIP_TEXT_JOINED_GUEST = 553,
                   GUILD_TIP_TEXT_JOINED = 554, GUILD_TIP_TEXT_SECOND = 555, GUILD_TIP_TEXT_STATUS_TIME = 38395,
                   GUILD_TIP_TEXT_STATUS = 557;

// The menu's groups: whisper; entry 18; the rank entries; the own row's entries.
unsigned GuildMenuGroup(uint32_t code) {
    // Group numbers are only compared for being equal, to decide on separators; the order of
    // entries comes from GuildMemberMenu. A new code lands in group 2 unless it gets a case here.
    switch (code) {
    case GUILD_MENU_WHISPER:
        return 0;
    case 18:
        return 1;
    case 3:
    case 15:
        return 3;
    default:
        return 2;
    }
}

// Compares code unit by code unit, so case matters and no locale is applied. A name that is the
// beginning of another sorts first, because its terminator is the smaller unit.
int GuildNameCompare(const wchar* a, const wchar* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (!*a) return 0;
    }
}

} // namespace

// The initialisers follow the field order of GuildMemberRow, so reordering its fields would
// silently mix up values: the entry's rank becomes the type, valueA the offline minutes and
// updateTime the report tick.
GuildMemberRow GuildMemberRowFrom(const GuildMemberEntry& entry) {
    GuildMemberRow row = {entry.slot, entry.rank, entry.online, entry.valueA, entry.updateTime, {}};
    StrCopy(row.charName, entry.charName, GUILD_MEMBER_NAME_CHARS);
    return row;
}

GuildMemberTip GuildMemberTipOf(const GuildMemberEntry& entry, uint32_t now) {
    GuildMemberTip tip = {};
    const bool invitedOrGuest = entry.rank == 1 || entry.rank == 2;
    tip.count = invitedOrGuest ? 4 : GUILD_TIP_LINES;
    // Why each line is copied at once: the formatted texts live in the text service's scratch.
    tip.lines[0] = TextFormat(GUILD_TIP_TEXT_NAME, TEXT_PARAM_STR1, entry.charName);
    if (StrCmp(entry.name, entry.charName) != 0)
        tip.lines[1] = TextFormat(GUILD_TIP_TEXT_MEMBER, TEXT_PARAM_STR1, entry.name);
    const std::u16string date = ConstTimeFormatDate(OsTimeFromPacked(entry.joinDate));
    tip.lines[2] = TextFormat(invitedOrGuest ? GUILD_TIP_TEXT_JOINED_GUEST : GUILD_TIP_TEXT_JOINED,
                              TEXT_PARAM_SEGMENT1, date.c_str());
    tip.lines[3] = TextFormat(GUILD_TIP_TEXT_SECOND, TEXT_PARAM_STR1, entry.inviter);
    if (invitedOrGuest) return tip;
    tip.lines[GUILD_TIP_LINE_NOTE] = entry.text;
    // The caption is copied before the elapsed time is formatted, since both are needed together
    // in the TextFormat call below.
    const std::u16string caption = TextGet(GuildMemberStatusCaption(entry.online));
    const GuildMemberRow row = GuildMemberRowFrom(entry);
    // The choice depends on the reported minutes, not on the online status: with 0 minutes the
    // caption stands alone, even if the report itself is hours old.
    if (row.minutesOffline) {
        const std::u16string elapsed = ConstTimeFormatElapsed(GuildMemberSecondsOffline(row, now));
        tip.lines[GUILD_TIP_LINE_STATUS] = TextFormat(GUILD_TIP_TEXT_STATUS_TIME, TEXT_PARAM_SEGMENT1, caption.c_str(),
                                                      TEXT_PARAM_SEGMENT1 + 1, elapsed.c_str());
    } else {
        tip.lines[GUILD_TIP_LINE_STATUS] = TextFormat(GUILD_TIP_TEXT_STATUS, TEXT_PARAM_SEGMENT1, caption.c_str());
    }
    return tip;
}

// Display order by type is 5, 4, 3, 1, 2, so types 1 and 2 stand below the higher ranks. Any other
// type comes last, without a caption.
GuildMemberCategoryRow GuildMemberCategoryOf(uint32_t type) {
    switch (type) {
    case 5:
        return {0, 36697, false};
    case 4:
        return {1, 36699, true};
    case 3:
        return {2, 36696, true};
    case 1:
        return {3, 35881, false};
    case 2:
        return {4, 36692, true};
    default:
        return {GUILD_MEMBER_ORDER_OTHER, 0, true};
    }
}

uint32_t GuildMemberSecondsOffline(const GuildMemberRow& row, uint32_t now) {
    // Why: ticks are compared by signed difference; a report stamped after now counts as no time passed.
    const int32_t passed = (int32_t)(now - row.reportTick);
    // With tick 5000, now 65000 and 2 minutes reported this gives 60 + 120 = 180 seconds. The sum
    // is made in 64 bits because minutes times 60 can exceed 32 bits; the result is then capped.
    const uint64_t seconds = (uint64_t)(passed > 0 ? passed : 0) / 1000 + (uint64_t)row.minutesOffline * 60;
    return seconds > UINT32_MAX ? UINT32_MAX : (uint32_t)seconds;
}

// A strict order, as the binary search in Insert needs: two rows equal in everything compared are
// both not before each other. Which online status a member has does not matter, only whether he is
// online.
bool GuildMemberBefore(const GuildMemberRow& a, const GuildMemberRow& b, uint32_t now) {
    if ((a.online != 0) != (b.online != 0)) return a.online != 0;
    if (!a.online) {
        const bool aTime = a.minutesOffline != 0, bTime = b.minutesOffline != 0;
        if (aTime != bTime) return aTime;
        if (aTime) {
            // Times are compared as split units rather than raw seconds, so members whose unit and
            // count are the same are ordered by name.
            TimeUnits ua, ub;
            TimeSplitUnits(GuildMemberSecondsOffline(a, now), &ua);
            TimeSplitUnits(GuildMemberSecondsOffline(b, now), &ub);
            if (ua.unit != ub.unit) return ua.unit < ub.unit;
            if (ua.count != ub.count) return ua.count < ub.count;
        }
    }
    return GuildNameCompare(a.charName, b.charName) < 0;
}

uint32_t GuildMemberStatusCaption(uint32_t online) {
    static constexpr uint32_t s_captions[] = {493, 494, 492, 491};
    // Statuses above 3 would read past the table, so they take the caption of status 1.
    return online < 4 ? s_captions[online] : s_captions[1];
}

GuildMemberStatus GuildMemberStatusOf(const GuildMemberRow& row, uint32_t now) {
    GuildMemberStatus status = {};
    if (row.online) {
        status.caption = GuildMemberStatusCaption(row.online);
        status.colour = GUILD_UI_COLOUR_ONLINE;
        return status;
    }
    status.colour = GUILD_UI_COLOUR_OFFLINE;
    // Caption and units exclude each other: a nonzero caption leaves the units zeroed, and caption
    // 0 tells the caller to show the units.
    if (!row.minutesOffline) {
        status.caption = GUILD_TEXT_OFFLINE;
        return status;
    }
    TimeSplitUnits(GuildMemberSecondsOffline(row, now), &status.units);
    return status;
}

bool GuildMemberActionEnabled(const GuildMemberRow& row, uint32_t ownRank, bool ownRow) {
    // For an offline row of another member, rank 4 reaches types 1 to 3 but not another 4; ranks
    // up to 3 reach nobody.
    return row.online || (ownRank > 3 && ownRank > row.type) || ownRow;
}

std::vector<GuildMenuEntry> GuildMemberMenu(const GuildMemberRow& row, const GuildMenuInput& input) {
    std::vector<GuildMenuEntry> entries;
    auto add = [&](uint32_t code, uint32_t text, bool withGuildName = false) {
        // Compares with the entry added last, so the first entry gets no separator, whatever its
        // group.
        const bool separator =
            !entries.empty() && GuildMenuGroup(entries.back().code) != GuildMenuGroup(code);
        entries.push_back({code, text, withGuildName, separator});
    };
    const uint32_t r = input.ownRank;
    // The own row gets at most one entry and no whisper; ranks below 3 get an empty menu here.
    if (input.ownRow) {
        if (r == 5) {
            // Leading an alliance with other guilds is tested first, so its text wins even when
            // fewer than two members of types 3 to 5 remain.
            if (input.allianceLeaderWithOthers)
                add(3, 1852, true);
            else if (input.members3To5 < 2)
                add(3, 567);
            else
                add(3, 641, true);
        } else if (r == 3 || r == 4) {
            add(15, 564);
        }
        return entries;
    }
    if (row.online) add(GUILD_MENU_WHISPER, 443);
    // Type 1 has its own single entry and must leave before the rank entries, whose type < rank
    // test it would also pass.
    if (row.type == 1) {
        if (r >= 4) add(18, 548);
        return entries;
    }
    // Rank 5 on an online type 4 member gives 19, 13, 2, 1, with a separator before 13 only. Rank
    // 4 on an offline type 4 member gives an empty menu, and GuildMemberActionEnabled disables the
    // button for the same row.
    if (r >= 4) {
        if (row.type == 3) add(16, 568);
        if (row.type < r) {
            if (row.type == 2)
                add(11, 563);
            else if (row.type == 3 || row.type == 4)
                add(13, 562);
        }
        if (r == 5 && row.type > 2) {
            add(2, 561);
            if (row.type == 4) add(1, 560);
        }
    }
    return entries;
}

uint32_t GuildMemberConfirmText(uint32_t code) {
    // Covers each code GuildMemberMenu adds except whisper; a new menu code needs a case here or
    // it has no confirmation text.
    switch (code) {
    case 18:
        return 616;
    case 16:
        return 615;
    case 11:
        return 611;
    case 13:
        return 613;
    case 2:
        return 609;
    case 1:
        return 608;
    case 15:
        return 614;
    case 3:
        return 640;
    default:
        return 0;
    }
}

uint32_t GuildMemberHelpText(uint32_t type, uint32_t ownRank, uint32_t guildStatus, bool observer) {
    if (observer) return 0;
    // Texts 516 and 515 appear under the same conditions in which GuildMemberInviteType offers an
    // edit, so the thresholds in both functions must change together.
    if (type == 1) return ownRank < 4 ? 36693 : 516;
    if (type == 2) return ownRank <= 3 ? 36694 : guildStatus < GUILD_UI_STATUS_TRAVEL ? 36695 : 515;
    return 0;
}

int GuildMemberInviteType(uint32_t type, uint32_t ownRank, uint32_t guildStatus, bool observer) {
    if (observer) return -1;
    if (type == 1 && ownRank > 3) return GUILD_INVITE_MEMBER;
    // Above 39 is the same limit as GUILD_UI_STATUS_TRAVEL (40) in the help text.
    if (type == 2 && ownRank >= 4 && guildStatus > 39) return GUILD_INVITE_GUEST;
    return -1;
}

// ---- CGuildMemberList

GuildMemberCategory& CGuildMemberList::Category(uint32_t type) {
    // Finds the type's category or makes an empty one at its sorted place. With types 5 and 1
    // present (keys 0 and 3), type 3 (key 2) goes between them. The reference holds only until
    // m_categories next changes.
    const uint32_t key = GuildMemberCategoryOf(type).orderKey;
    auto at = m_categories.begin();
    for (; at != m_categories.end(); ++at) {
        if (at->type == type) return *at;
        // Why: types without a row of their own share order key 5; they stay apart, by type.
        const uint32_t other = GuildMemberCategoryOf(at->type).orderKey;
        if (other > key || (other == key && at->type > type)) break;
    }
    return *m_categories.insert(at, GuildMemberCategory{type, 0, 0, {}});
}

GuildMemberCategory* CGuildMemberList::Holder(uint32_t index) {
    // The map gives the type without scanning rows; it is right only while Insert, RemoveFrom and
    // Clear update it along with the rows.
    const auto it = m_typeOf.find(index);
    if (it == m_typeOf.end()) return nullptr;
    for (GuildMemberCategory& category : m_categories)
        if (category.type == it->second) return &category;
    return nullptr;
}

const GuildMemberCategory* CGuildMemberList::Find(uint32_t type) const {
    for (const GuildMemberCategory& category : m_categories)
        if (category.type == type) return &category;
    return nullptr;
}

const GuildMemberCategory* CGuildMemberList::Locate(uint32_t index, unsigned* position) const {
    // Scans the rows because the position is wanted too, which the map does not hold. The position
    // stays unwritten when nothing is found.
    for (const GuildMemberCategory& category : m_categories)
        for (unsigned i = 0; i < category.rows.size(); ++i)
            if (category.rows[i].index == index) {
                if (position) *position = i;
                return &category;
            }
    return nullptr;
}

void CGuildMemberList::Insert(GuildMemberCategory& category, const GuildMemberRow& row, uint32_t now) {
    // Equal rows go after those already there. Nothing here checks for a duplicate index, so
    // callers first remove the row a member already has.
    auto at = std::upper_bound(
        category.rows.begin(), category.rows.end(), row,
        [now](const GuildMemberRow& a, const GuildMemberRow& b) { return GuildMemberBefore(a, b, now); });
    category.rows.insert(at, row);
    m_typeOf[row.index] = category.type;
    ++category.countTotal;
    if (row.online) ++category.countOnline;
}

bool CGuildMemberList::RemoveFrom(GuildMemberCategory& category, uint32_t index) {
    for (auto it = category.rows.begin(); it != category.rows.end(); ++it) {
        if (it->index != index) continue;
        // Why: the counts follow the rows; a count already at 0 would wrap, so it is logged and left at 0.
        if (!category.countTotal)
            LogMsg(LOG_ERROR, "GuildMemberList: category %u counted no member; left at 0", category.type);
        else
            --category.countTotal;
        if (it->online) {
            if (!category.countOnline)
                LogMsg(LOG_ERROR, "GuildMemberList: category %u counted no online member; left at 0",
                       category.type);
            else
                --category.countOnline;
        }
        // The online flag is read above, before the row is erased. The category stays even if now
        // empty, so the caller's reference remains valid until DropEmpty.
        category.rows.erase(it);
        m_typeOf.erase(index);
        return true;
    }
    return false;
}

void CGuildMemberList::DropEmpty() {
    std::erase_if(m_categories, [this](const GuildMemberCategory& c) {
        return c.rows.empty() && !(m_manage && (c.type == 1 || c.type == 2));
    });
}

void CGuildMemberList::Add(const GuildMemberRow& row, uint32_t now) {
    // A member the list already shows is replaced, so that a row is never listed twice.
    if (GuildMemberCategory* holder = Holder(row.index)) RemoveFrom(*holder, row.index);
    // Category may insert into the vector and so invalidate the holder found above, which is not
    // used again. The selection is left alone, so a replaced member stays selected.
    Insert(Category(row.type), row, now);
    DropEmpty();
}

bool CGuildMemberList::Remove(uint32_t index) {
    GuildMemberCategory* holder = Holder(index);
    const bool removed = holder && RemoveFrom(*holder, index);
    if (removed && m_selection == index) m_selection = 0;
    DropEmpty();
    return removed;
}

void CGuildMemberList::Change(const GuildMemberRow& row, uint32_t now) {
    if (GuildMemberCategory* holder = Holder(row.index)) {
        RemoveFrom(*holder, row.index);
        // The type is compared after the removal, which is fine because RemoveFrom keeps an
        // emptied category. Reinserting into it leaves it non-empty, so this path needs no
        // DropEmpty.
        if (holder->type == row.type) {
            Insert(*holder, row, now);
            return;
        }
    }
    // Not held by its type's category: out of every category and into the new type's.
    Insert(Category(row.type), row, now);
    DropEmpty();
}

void CGuildMemberList::SetManage(bool manage) {
    // Set before DropEmpty, which reads it. When managing ends, categories 1 and 2 go only if they
    // hold no rows.
    m_manage = manage;
    if (manage) {
        Category(1);
        Category(2);
    }
    DropEmpty();
}

void CGuildMemberList::Clear() {
    // The manage flag survives, but empty categories 1 and 2 do not come back by themselves;
    // SetManage(true) makes them again.
    m_categories.clear();
    m_typeOf.clear();
    m_selection = 0;
}

bool CGuildMemberList::OnUiMsg(uint32_t msgId, const void* record, uint32_t now) {
    // The names the guild module hands out are its members' entries (the name is the entry's first field).
    const wchar* name = nullptr;
    switch (msgId) {
    case UI_MSG_GUILD_MEMBER_ADDED:
        name = record ? ((const GuildUiMemberName*)record)->name : nullptr;
        break;
    case UI_MSG_GUILD_MEMBER_UPDATED:
        name = record ? ((const GuildUiMemberUpdated*)record)->name : nullptr;
        break;
    case UI_MSG_GUILD_MEMBER_REMOVED:
        if (!record) {
            LogMsg(LOG_ERROR, "GuildMemberList: a member removal without its slot is dropped");
            return false;
        }
        // Returns true even for a slot the list does not hold: the message was understood, and
        // Remove then changes no row.
        Remove(((const GuildUiWord*)record)->value);
        return true;
    default:
        return false;
    }
    // Why: the record comes from server data through the guild module; a missing member is dropped, not read.
    if (!name) {
        LogMsg(LOG_ERROR, "GuildMemberList: member message 0x%x without its member is dropped", msgId);
        return false;
    }
    // The cast relies on the name being the entry's first field. The row is a copy, so nothing
    // here keeps the module's pointer.
    const GuildMemberRow row = GuildMemberRowFrom(*(const GuildMemberEntry*)name);
    if (msgId == UI_MSG_GUILD_MEMBER_ADDED)
        Add(row, now);
    else
        Change(row, now);
    return true;
}

uint32_t CGuildMemberList::SelectFirst() {
    // Empty categories, such as 1 and 2 while managing, are skipped, so the selection falls on the
    // topmost row.
    for (const GuildMemberCategory& category : m_categories)
        if (!category.rows.empty()) return m_selection = category.rows.front().index;
    return m_selection = 0;
}
