// GuildInvitation.h: the rules of the guild invitations: the time left of a guest invitation, the accept and
// decline buttons of an invitation list, the pending answers of a list, and the invite edit's kinds and what
// its invite button does. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Guild/Cli/GuildCli.h"

#include <cstdint>
#include <vector>

// Minutes left of a guest invitation received elapsedAtReceipt minutes old at tick receiptTick: 480 less the
// minutes elapsed by now, at least 0.
uint32_t GuildInvitationMinutesLeft(uint32_t elapsedAtReceipt, uint32_t receiptTick, uint32_t now);
// The time-left text: 60 minutes or more in whole hours counted upwards (text 519), else minutes (520).
struct GuildTimeLeft {
    uint32_t text, count;
};
GuildTimeLeft GuildInvitationTimeLeft(uint32_t minutesLeft);

// The buttons of an invitation list of listType (0 alliance, 1 guest, 2 member).
struct GuildInviteButtons {
    bool acceptExists, declineExists, acceptEnabled, declineEnabled;
    const wchar* form;
};
struct GuildInviteButtonInput {
    uint32_t listType;
    uint32_t ownRank;
    uint32_t world;     // the current world (for an observer, the own mission's)
    bool selected;      // a row is selected
    bool rowPending;    // the selected row waits for a transaction
    bool acceptPending; // the list waits for an accept
};
GuildInviteButtons GuildInvitationButtons(const GuildInviteButtonInput& input);

// The invite edit's kinds, by invite type (0 alliance, 1 guest, 2 member).
struct GuildInviteDef {
    uint32_t goldCost, shortText, editMax, transaction, confirmText;
};
constexpr unsigned GUILD_INVITE_DEFS = 3;
// The kind of inviteType; null (and an Error line) for an unknown one, whose edit is not made.
const GuildInviteDef* GuildInviteDefGet(uint32_t inviteType);

// What pressing the invite button does with gold held: a short-of-gold box, a confirmation, or the sending.
enum GuildInvitePress : uint32_t { GUILD_INVITE_SHORT, GUILD_INVITE_CONFIRM, GUILD_INVITE_SEND };
GuildInvitePress GuildInviteEditPress(const GuildInviteDef& def, uint32_t gold);
// The coded text of the box or the confirmation (scratch): the short-of-gold text with the missing amount and
// the name, or the confirmation text with the cost and the name.
const wchar* GuildInviteEditText(const GuildInviteDef& def, GuildInvitePress press, uint32_t gold,
                                 const wchar* name);
// Sends: starts the kind's transaction with name as operand and name; returns its id (0: refused at once or
// nothing typed).
uint32_t GuildInviteEditSend(const GuildInviteDef& def, const wchar* name);

// ---- An invitation list: its rows, the answers pending on them, and the list's pending accept.

struct GuildInvitationRow {
    uint32_t slot;    // the invitation's slot: the row's code
    uint32_t pending; // the transaction pending on the row; 0 none
};
enum GuildAcceptResult : uint32_t { GUILD_ACCEPT_NONE, GUILD_ACCEPT_TRAVEL, GUILD_ACCEPT_STARTED };

class CGuildInvitationList {
public:
    explicit CGuildInvitationList(uint32_t listType) : m_type(listType) {}
    // Creation: a row for every invitation of the list's type the module holds.
    void Fill();
    // 0x100000D5 {invitation}: a row when it is of the list's type; a record without its invitation is
    // logged at Error and dropped.
    void OnAdded(const GuildInviteEntry* invite);
    // 0x100000D6 {slot}.
    void OnRemoved(uint32_t slot);
    // 0x100000DF {id, result}: a failure frees the row and the accept that wait for id.
    void OnOutcome(uint32_t id, uint32_t result);
    void Select(uint32_t slot) { m_selected = slot; }
    // "BtnAccept": a guest invitation (kind 1) is a visit, *travelGuid then the inviting guild's id for UI
    // message 0x1000017C; else transaction 5 (member list) or 4 starts. While an accept is pending, without a
    // selection or for an invitation the module no longer holds: nothing, with an Error line.
    GuildAcceptResult Accept(const uint8_t** travelGuid);
    // "BtnDecline": transaction 8 (member list) or 7; false when nothing was started.
    bool Decline();
    GuildInviteButtons Buttons() const;

    uint32_t Type() const { return m_type; }
    uint32_t Selected() const { return m_selected; }
    uint32_t AcceptPending() const { return m_acceptPending; }
    const std::vector<GuildInvitationRow>& Rows() const { return m_rows; }
    const GuildInvitationRow* Find(uint32_t slot) const;

private:
    GuildInvitationRow* Row(uint32_t slot);

    uint32_t m_type;
    uint32_t m_selected = 0;
    uint32_t m_acceptPending = 0;
    std::vector<GuildInvitationRow> m_rows;
};
