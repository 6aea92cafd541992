// GuildAlliance.h: the rules of the guild alliance pane: which of its five buttons are shown and enabled, the
// help text and invite edit of alliance category 1, and its confirmations, which start the alliance
// transactions. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Ui/Game/Guild/GuildInvitation.h"

#include <cstdint>
#include <memory>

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

// ---- The pane's state: the selected guild, the transaction pending, the incoming alliance invitations.

class CGuildAlliancePane {
public:
    // Creation: the invitation list when the module holds alliance invitations.
    void Create();
    // 0x100000C8 {alliance entry}: false, with an Error line, for a record without its entry.
    bool OnEntry(const GuildUiAllianceEntry* record);
    // 0x100000C9 {guild index}: a removed selected guild clears the selection.
    void OnRemoved(uint32_t guildIndex);
    // 0x100000DF {id, result}: the pending transaction's outcome, success or failure, clears it.
    void OnOutcome(uint32_t id, uint32_t result);
    // 0x100000D5 / 0x100000D6: the invitation list comes with the first alliance invitation and goes with
    // the last.
    void OnInviteAdded(const GuildInviteEntry* invite);
    void OnInviteRemoved(uint32_t slot);
    void Select(uint32_t guildIndex) { m_selected = guildIndex; }
    // A confirmed button 3, 4 or 6: its transaction; the id becomes the pending one. 0 when nothing started.
    uint32_t Confirm(uint32_t button);

    GuildAllianceButtons Buttons() const { return GuildAllianceButtonStates(m_selected, m_pending); }
    uint32_t Selected() const { return m_selected; }
    uint32_t Pending() const { return m_pending; }
    CGuildInvitationList* InviteList() const { return m_invites.get(); }
    const wchar* Form() const { return m_invites ? u"GuildAlliance-IncomingInvites" : u"GuildAlliance"; }

private:
    uint32_t m_selected = 0, m_pending = 0;
    std::unique_ptr<CGuildInvitationList> m_invites;
};
