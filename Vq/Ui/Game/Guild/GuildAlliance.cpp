// GuildAlliance.cpp: the alliance pane's button states, help text and confirmations.
#include "Vq/Ui/Game/Guild/GuildAlliance.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"
#include "Vq/Ui/Game/Guild/GuildTransaction.h"

namespace {

// Compared with the own guild's status in GuildAllianceHelpText: 19 still gives text 33165, 20
// goes on to the faction check.
constexpr uint32_t GUILD_STATUS_ALLIANCE = 20;

// The 0 for other buttons doubles as "takes no confirmation": GuildAllianceMayConfirm refuses on
// it, so the hall and travel buttons never start a transaction. GuildAllianceConfirm repeats 12,
// 14 and 17 as literals, so both places must change together.
uint32_t GuildAllianceType(uint32_t button) {
    switch (button) {
    case GUILD_ALLIANCE_BTN_KICK:
        return 12;
    case GUILD_ALLIANCE_BTN_LEAVE:
        return 14;
    case GUILD_ALLIANCE_BTN_ACCEPT:
        return 17;
    default:
        return 0;
    }
}

// Why: a confirmation needs a selected guild and no transaction pending; the pane's buttons make both true,
// but a stale dialog must not start a transaction.
bool GuildAllianceMayConfirm(const char* caller, uint32_t button, uint32_t selected, uint32_t pending) {
    // Past this gate the button can only be kick, leave or accept, which is why the default
    // branches of the callers' switches can mean accept.
    if (!GuildAllianceType(button) || !selected || pending) {
        LogMsg(LOG_ERROR, "%s: button %u with guild %u selected and transaction %u pending; nothing started",
               caller, button, selected, pending);
        return false;
    }
    return true;
}

// Maps a null name to an empty string, so text formatting and transactions always get a valid
// pointer.
const wchar* GuildAllianceName(uint32_t guildIndex) {
    const wchar* name = GuildCallsGet().guildName(guildIndex);
    return name ? name : u"";
}

} // namespace

GuildAllianceButtons GuildAllianceButtonStates(uint32_t selected, uint32_t pending) {
    const GuildCalls& calls = GuildCallsGet();
    GuildAllianceButtons b = {};
    const uint32_t ownIndex = calls.ownGuildIndex();
    const bool leader = calls.isAllianceLeader();
    // The test for a nonzero selection keeps "nothing selected" from matching an own guild index
    // of 0.
    const bool own = selected && selected == ownIndex;
    const uint32_t state = selected ? calls.allianceState(selected) : 0;
    const uint32_t status = selected ? calls.guildStatus(selected) : 0;
    const uint32_t rank = calls.ownRank();
    const bool free = selected && !pending;
    for (uint32_t code : {GUILD_ALLIANCE_BTN_KICK, GUILD_ALLIANCE_BTN_LEAVE, GUILD_ALLIANCE_BTN_ACCEPT})
        b.exists[code] = true;
    b.exists[GUILD_ALLIANCE_BTN_HALL] =
        calls.missionType() == GUILD_UI_MISSION_TYPE_HALL && !calls.guildFlagged(ownIndex);
    b.exists[GUILD_ALLIANCE_BTN_TRAVEL] = calls.world() != GUILD_UI_WORLD_NO_TRAVEL;
    // Hall and travel take turns: with the own guild selected and the hall button existing, hall
    // replaces travel. Reads exists[HALL], so it has to follow that assignment.
    const bool ownHall = own && b.exists[GUILD_ALLIANCE_BTN_HALL];

    b.shown[GUILD_ALLIANCE_BTN_TRAVEL] = !ownHall;
    // Travel can be shown yet disabled: a selected guild in state 1, or one below the travel
    // status, leaves the button visible but dead.
    b.enabled[GUILD_ALLIANCE_BTN_TRAVEL] = free && status >= GUILD_UI_STATUS_TRAVEL && state != 1 && !ownHall;
    // With nothing selected, own is false and state is 0, so an alliance leader still sees kick;
    // free then keeps it disabled. For a guild in state 1 accept takes its place.
    b.shown[GUILD_ALLIANCE_BTN_KICK] = leader && !own && state != 1;
    b.enabled[GUILD_ALLIANCE_BTN_KICK] = free && b.shown[GUILD_ALLIANCE_BTN_KICK];
    b.shown[GUILD_ALLIANCE_BTN_LEAVE] =
        own && rank == GUILD_UI_RANK_LEADER && !b.shown[GUILD_ALLIANCE_BTN_KICK];
    // State 3 blocks leaving without hiding the button.
    b.enabled[GUILD_ALLIANCE_BTN_LEAVE] = free && own && rank == GUILD_UI_RANK_LEADER && state != 3;
    b.shown[GUILD_ALLIANCE_BTN_HALL] = own;
    b.enabled[GUILD_ALLIANCE_BTN_HALL] = free && own;
    b.shown[GUILD_ALLIANCE_BTN_ACCEPT] = leader && state == 1;
    b.enabled[GUILD_ALLIANCE_BTN_ACCEPT] = free && leader && state == 1;
    // The rules above ignore exists except through ownHall; this mask applies it last, so a button
    // that does not exist ends up neither shown nor enabled.
    for (unsigned code = 0; code < GUILD_ALLIANCE_BTNS; ++code) {
        b.shown[code] = b.shown[code] && b.exists[code];
        b.enabled[code] = b.enabled[code] && b.exists[code];
    }
    return b;
}

// The first failed condition picks the text, so the order matters. A leader whose guild has status
// 20 and a faction passes them all and gets 514.
uint32_t GuildAllianceHelpText() {
    const GuildCalls& calls = GuildCallsGet();
    if (calls.isObserver()) return 0;
    if (!calls.isAllianceLeader()) return 33164;
    const uint32_t own = calls.ownGuildIndex();
    if (calls.guildStatus(own) < GUILD_STATUS_ALLIANCE) return 33165;
    uint32_t faction = GUILD_UI_FACTION_NONE, points = 0;
    calls.guildFaction(own, &faction, &points);
    return faction == GUILD_UI_FACTION_NONE ? 33162 : 514;
}

// Text id 514 serves as the flag for the invite edit; changing it in GuildAllianceHelpText means
// changing it here.
bool GuildAllianceHasInviteEdit() {
    return GuildAllianceHelpText() == 514;
}

const wchar* GuildAllianceConfirmText(uint32_t button, uint32_t selected, uint32_t pending) {
    if (!GuildAllianceMayConfirm("GuildAllianceConfirmText", button, selected, pending)) return nullptr;
    switch (button) {
    case GUILD_ALLIANCE_BTN_KICK:
        return TextFormat(612, TEXT_PARAM_STR1, GuildAllianceName(selected));
    case GUILD_ALLIANCE_BTN_LEAVE:
        return TextGet(597);
    default:
        return TextFormat(1850, TEXT_PARAM_STR1, GuildAllianceName(selected));
    }
}

uint32_t GuildAllianceConfirm(uint32_t button, uint32_t selected, uint32_t pending) {
    if (!GuildAllianceMayConfirm("GuildAllianceConfirm", button, selected, pending)) return 0;
    const GuildCalls& calls = GuildCallsGet();
    switch (button) {
    case GUILD_ALLIANCE_BTN_KICK:
        return GuildTransactionBegin(12, GuildOperandIndex(selected), GuildAllianceName(selected));
    case GUILD_ALLIANCE_BTN_LEAVE:
        // The selection only has to pass the gate here; the name handed over is that of the
        // alliance leader's guild, and no operand goes along.
        return GuildTransactionBegin(14, GuildOperandNone(), GuildAllianceName(calls.allianceLeader()));
    default:
        return GuildTransactionBegin(17, GuildOperandText(GuildAllianceName(selected)),
                                     GuildAllianceName(selected));
    }
}

const uint8_t* GuildAllianceTravelGuid(uint32_t selected) {
    const uint8_t* guid = selected ? GuildCallsGet().allianceGuid(selected) : nullptr;
    // Why: travelling needs the guild's id; a guild the module holds no entry for gives none.
    if (!guid)
        LogMsg(LOG_ERROR, "GuildAllianceTravelGuid: guild %u selected has no guild id; no travel", selected);
    return guid;
}

// ---- CGuildAllianceList

uint32_t GuildAllianceCategoryCaption(uint32_t state) {
    switch (state) {
    case 1:
        return 506;
    case 2:
        return 505;
    case 3:
        return 504;
    default:
        return 0;
    }
}

// Finds or inserts, keeping states in descending order. With categories 3 and 1, state 2 passes 3,
// stops at 1 and is inserted between them. An insertion can move the vector's storage, so
// references to categories taken earlier must not be used afterwards.
GuildAllianceCategory& CGuildAllianceList::Category(uint32_t state) {
    auto at = m_categories.begin();
    for (; at != m_categories.end(); ++at) {
        if (at->state == state) return *at;
        if (at->state < state) break;
    }
    return *m_categories.insert(at, GuildAllianceCategory{state, 0, {}});
}

const GuildAllianceCategory* CGuildAllianceList::Find(uint32_t state) const {
    for (const GuildAllianceCategory& category : m_categories)
        if (category.state == state) return &category;
    return nullptr;
}

// Leaves the selection and an emptied category to the caller, since callers run this while
// iterating over m_categories. Returning right after the erase avoids using the invalidated
// iterator.
bool CGuildAllianceList::RemoveFrom(GuildAllianceCategory& category, uint32_t guildIndex) {
    for (auto it = category.rows.begin(); it != category.rows.end(); ++it) {
        if (it->guildIndex != guildIndex) continue;
        category.rows.erase(it);
        // Why: a count already at 0 would wrap; it is logged and left at 0.
        if (!category.count)
            LogMsg(LOG_ERROR, "GuildAllianceList: category %u counted no guild; left at 0", category.state);
        else
            --category.count;
        return true;
    }
    return false;
}

void CGuildAllianceList::DropEmpty() {
    std::erase_if(m_categories, [this](const GuildAllianceCategory& c) {
        return c.rows.empty() && !(m_manage && c.state == 1);
    });
}

// Removing the guild everywhere before inserting keeps it in one category at most and re-sorts it
// after a name change. The selection is untouched, so a selected guild stays selected when it
// moves.
void CGuildAllianceList::Put(const GuildAllianceEntry& entry) {
    GuildAllianceRow row = {entry.guildIndex, {}};
    const wchar* name = GuildCallsGet().guildName(entry.guildIndex);
    StrCopy(row.name, name ? name : u"", GUILD_ALLIANCE_NAME_CHARS);
    for (GuildAllianceCategory& category : m_categories) RemoveFrom(category, entry.guildIndex);
    GuildAllianceCategory& category = Category(entry.rank);
    // The <= comparison places a guild after those with an equal name.
    auto at = category.rows.begin();
    while (at != category.rows.end() && StrCmp(at->name, row.name) <= 0) ++at;
    category.rows.insert(at, row);
    ++category.count;
    // Runs last because erasing categories invalidates the reference used above.
    DropEmpty();
}

bool CGuildAllianceList::Remove(uint32_t guildIndex) {
    bool removed = false;
    for (GuildAllianceCategory& category : m_categories)
        if ((removed = RemoveFrom(category, guildIndex))) break;
    if (removed && m_selection == guildIndex) m_selection = 0;
    DropEmpty();
    return removed;
}

// The flag must be set before DropEmpty, which would otherwise erase the empty category 1 just
// made. Clearing it lets that category go if it has no rows.
void CGuildAllianceList::SetManage(bool manage) {
    m_manage = manage;
    if (manage) Category(1);
    DropEmpty();
}

// Skips empty categories, such as category 1 kept while managing.
uint32_t CGuildAllianceList::SelectFirst() {
    for (const GuildAllianceCategory& category : m_categories)
        if (!category.rows.empty()) return m_selection = category.rows.front().guildIndex;
    return m_selection = 0;
}

// ---- CGuildAlliancePane

void CGuildAlliancePane::Create() {
    if (GuildCallsGet().inviteCount(GUILD_INVITE_ALLIANCE)) {
        m_invites = std::make_unique<CGuildInvitationList>(GUILD_INVITE_ALLIANCE);
        m_invites->Fill();
    }
}

bool CGuildAlliancePane::OnEntry(const GuildUiAllianceEntry* record) {
    // Why: the record comes from server data through the guild module; a missing entry is dropped, not read.
    if (!record || !record->entry) {
        LogMsg(LOG_ERROR, "GuildAlliancePane: an alliance record without its entry is dropped");
        return false;
    }
    m_list.Put(*record->entry);
    return true;
}

// The pane and the list each hold a selection, so both are cleared; Buttons and Confirm read the
// pane's.
void CGuildAlliancePane::OnRemoved(uint32_t guildIndex) {
    m_list.Remove(guildIndex);
    if (guildIndex && guildIndex == m_selected) m_selected = 0;
}

// An outcome for a different id leaves the pending transaction in place, and the buttons stay
// disabled.
void CGuildAlliancePane::OnOutcome(uint32_t id, uint32_t) {
    if (id && id == m_pending) m_pending = 0;
}

void CGuildAlliancePane::OnInviteAdded(const GuildInviteEntry* invite) {
    if (!invite) {
        LogMsg(LOG_ERROR, "GuildAlliancePane: an invitation record without its invitation is dropped");
        return;
    }
    if (invite->kind != GUILD_INVITE_ALLIANCE) return;
    // A new list is loaded by Fill alone, which is relied on to include this invitation; only an
    // existing list is handed it directly.
    if (!m_invites) {
        m_invites = std::make_unique<CGuildInvitationList>(GUILD_INVITE_ALLIANCE);
        m_invites->Fill();
    } else {
        m_invites->OnAdded(invite);
    }
}

// Relies on the module's count already excluding the removed invitation. After the reset, a
// pointer obtained from InviteList is dangling and Form returns the plain form again.
void CGuildAlliancePane::OnInviteRemoved(uint32_t slot) {
    if (m_invites) m_invites->OnRemoved(slot);
    if (!GuildCallsGet().inviteCount(GUILD_INVITE_ALLIANCE)) m_invites.reset();
}

// A refusal keeps the earlier id: with transaction 7 pending, another confirmation returns 0 and
// m_pending stays 7 until OnOutcome reports 7.
uint32_t CGuildAlliancePane::Confirm(uint32_t button) {
    const uint32_t id = GuildAllianceConfirm(button, m_selected, m_pending);
    if (id) m_pending = id;
    return id;
}
