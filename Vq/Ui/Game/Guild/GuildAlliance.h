// GuildAlliance.h: the rules of the guild alliance pane: which of its five buttons are shown and enabled, the
// help text and invite edit of alliance category 1, and its confirmations, which start the alliance
// transactions. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Ui/Game/Guild/GuildInvitation.h"

#include <cstdint>
#include <memory>
#include <vector>

// The pane's buttons by child code.
enum : uint32_t {
    GUILD_ALLIANCE_BTN_KICK = 3,   // transaction 12
    GUILD_ALLIANCE_BTN_LEAVE = 4,  // transaction 14
    GUILD_ALLIANCE_BTN_HALL = 5,   // travel to the own hall
    GUILD_ALLIANCE_BTN_ACCEPT = 6, // transaction 17
    GUILD_ALLIANCE_BTN_TRAVEL = 7, // travel to the selected guild
    GUILD_ALLIANCE_BTNS = 8,
};
struct GuildAllianceButtons {
    bool exists[GUILD_ALLIANCE_BTNS], shown[GUILD_ALLIANCE_BTNS], enabled[GUILD_ALLIANCE_BTNS];
};
// The states for selected (a guild index; 0 none) and pending (a transaction id; 0 none), read from the
// guild module through the windows' calls.
GuildAllianceButtons GuildAllianceButtonStates(uint32_t selected, uint32_t pending);

// The help text of alliance category 1 (0 for an observer) and whether it holds the invite edit.
uint32_t GuildAllianceHelpText();
bool GuildAllianceHasInviteEdit();

// The confirmation's coded text for button 3, 4 or 6 and a selected guild (scratch); null, with an Error
// line, without a selection or while a transaction is pending.
const wchar* GuildAllianceConfirmText(uint32_t button, uint32_t selected, uint32_t pending);
// Confirmed: starts the button's transaction for the selected guild; its id, or 0 (nothing started: an Error
// line without a selection or while one is pending, or the module refused at once).
uint32_t GuildAllianceConfirm(uint32_t button, uint32_t selected, uint32_t pending);
// Button 7: the selected guild's 16-byte id for UI message 0x1000017C; null, with an Error line, without a
// selection or an id.
const uint8_t* GuildAllianceTravelGuid(uint32_t selected);

// ---- The alliance list: the alliance's guilds in categories by alliance state (the highest state first),
// each category's guilds by name.

constexpr unsigned GUILD_ALLIANCE_NAME_CHARS = 32;
struct GuildAllianceRow {
    uint32_t guildIndex; // the row's code
    wchar name[GUILD_ALLIANCE_NAME_CHARS];
};
struct GuildAllianceCategory {
    uint32_t state;
    uint32_t count; // equal to the rows
    std::vector<GuildAllianceRow> rows;
};
// The header of a category: its caption (506 state 1, 505 state 2, 504 state 3; 0 for another state), shown
// with text 33692 and the count when it holds more than one guild.
uint32_t GuildAllianceCategoryCaption(uint32_t state);

class CGuildAllianceList {
public:
    // 85 / 87 {entry}: the guild goes to the category of its state (made when missing), or is updated in
    // place there; a guild held by another category moves. The guild's name is read from the module.
    void Put(const GuildAllianceEntry& entry);
    // 86 {guild index}: true when a category held it; a removed selected guild clears the selection; an
    // emptied category goes, except category 1 while managing.
    bool Remove(uint32_t guildIndex);
    // 88: the selection is dropped.
    void ClearSelection() { m_selection = 0; }
    // 89 {manage}: category 1 exists even empty while the flag is set.
    void SetManage(bool manage);
    // 90: the first category's first guild becomes the selection (0 when none).
    uint32_t SelectFirst();
    void Select(uint32_t guildIndex) { m_selection = guildIndex; }
    uint32_t Selection() const { return m_selection; }
    bool Manage() const { return m_manage; }
    const std::vector<GuildAllianceCategory>& Categories() const { return m_categories; }
    const GuildAllianceCategory* Find(uint32_t state) const;

private:
    GuildAllianceCategory& Category(uint32_t state);
    bool RemoveFrom(GuildAllianceCategory& category, uint32_t guildIndex);
    void DropEmpty();

    std::vector<GuildAllianceCategory> m_categories;
    uint32_t m_selection = 0;
    bool m_manage = false;
};

// ---- The pane's state: the selected guild, the transaction pending, the incoming alliance invitations.

class CGuildAlliancePane {
public:
    // Creation: the invitation list when the module holds alliance invitations.
    void Create();
    // 0x100000C8 {alliance entry}: the list takes it; false, with an Error line, for a record without its
    // entry.
    bool OnEntry(const GuildUiAllianceEntry* record);
    // 0x100000C9 {guild index}: out of the list; a removed selected guild clears the selection.
    void OnRemoved(uint32_t guildIndex);
    // 0x100000DF {id, result}: the pending transaction's outcome, success or failure, clears it.
    void OnOutcome(uint32_t id, uint32_t result);
    // 0x100000D5 / 0x100000D6: the invitation list comes with the first alliance invitation and goes with
    // the last.
    void OnInviteAdded(const GuildInviteEntry* invite);
    void OnInviteRemoved(uint32_t slot);
    void Select(uint32_t guildIndex) {
        m_selected = guildIndex;
        m_list.Select(guildIndex);
    }
    const CGuildAllianceList& List() const { return m_list; }
    // 89 {manage}: the list keeps category 1 while managing.
    void SetManage(bool manage) { m_list.SetManage(manage); }
    // 88 (the alliance cleared): the selection is dropped.
    void ClearSelection() {
        m_selected = 0;
        m_list.ClearSelection();
    }
    // A confirmed button 3, 4 or 6: its transaction; the id becomes the pending one. 0 when nothing started.
    uint32_t Confirm(uint32_t button);

    GuildAllianceButtons Buttons() const { return GuildAllianceButtonStates(m_selected, m_pending); }
    uint32_t Selected() const { return m_selected; }
    uint32_t Pending() const { return m_pending; }
    CGuildInvitationList* InviteList() const { return m_invites.get(); }
    const wchar* Form() const { return m_invites ? u"GuildAlliance-IncomingInvites" : u"GuildAlliance"; }

private:
    uint32_t m_selected = 0, m_pending = 0;
    CGuildAllianceList m_list;
    std::unique_ptr<CGuildInvitationList> m_invites;
};
