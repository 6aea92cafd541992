// GuildInvitation.cpp: the guild invitations' rules: time left, the list's buttons, the invite edit's kinds
// and its invite button.
#include "Vq/Ui/Game/Guild/GuildInvitation.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"
#include "Vq/Ui/Game/Guild/GuildTransaction.h"

namespace {

constexpr uint32_t GUILD_INVITE_MINUTES = 480;
constexpr uint32_t GUILD_TEXT_HOURS_LEFT = 519, GUILD_TEXT_MINUTES_LEFT = 520;

// Rows are indexed by invite type, so their order is part of the contract. GuildInviteDefGet
// refuses an index at or past GUILD_INVITE_DEFS.
constexpr GuildInviteDef s_inviteDef[GUILD_INVITE_DEFS] = {
    {1000, 28231, 32, 6, 523},
    {100, 28232, 20, 9, 524},
    {100, 28233, 20, 10, 525},
};

} // namespace

uint32_t GuildInvitationMinutesLeft(uint32_t elapsedAtReceipt, uint32_t receiptTick, uint32_t now) {
    // The unsigned subtraction followed by the signed cast gives the right distance even when the
    // tick counter wraps between the two readings. A now earlier than the receipt comes out
    // negative and counts as no time passed.
    const int32_t passed = (int32_t)(now - receiptTick);
    // Only whole minutes count, so 59999 ticks add nothing. The sum is 64 bits wide so that a huge
    // elapsedAtReceipt cannot wrap round to a small age.
    const uint64_t elapsed = (uint64_t)elapsedAtReceipt + (uint64_t)(passed > 0 ? passed : 0) / 60000;
    // Testing before subtracting keeps the unsigned result from going below zero. Received at 470
    // minutes and read 300000 ticks later, the age is 475 and 5 minutes are left.
    return elapsed >= GUILD_INVITE_MINUTES ? 0 : GUILD_INVITE_MINUTES - (uint32_t)elapsed;
}

GuildTimeLeft GuildInvitationTimeLeft(uint32_t minutesLeft) {
    // Hours round up: 60 minutes give 1 hour, 61 give (61 + 59) / 60 = 2. From 59 down the minutes
    // are shown as they are.
    if (minutesLeft >= 60) return {GUILD_TEXT_HOURS_LEFT, (minutesLeft + 59) / 60};
    return {GUILD_TEXT_MINUTES_LEFT, minutesLeft};
}

GuildInviteButtons GuildInvitationButtons(const GuildInviteButtonInput& in) {
    GuildInviteButtons b = {};
    switch (in.listType) {
    case 0:
        b.acceptExists = b.declineExists = in.ownRank == GUILD_UI_RANK_LEADER;
        break;
    case 1:
        // This list type never offers a decline, and it loses its accept as well in a world
        // without travel.
        b.acceptExists = in.world != GUILD_UI_WORLD_NO_TRAVEL;
        break;
    default:
        b.acceptExists = b.declineExists = true;
        break;
    }
    // One running acceptance blocks accepting anywhere in the list, while a decline is blocked
    // only by a transaction on the selected row itself.
    b.acceptEnabled = b.acceptExists && in.selected && !in.rowPending && !in.acceptPending;
    b.declineEnabled = b.declineExists && in.selected && !in.rowPending;
    // Decline is tested first because in every case above that sets it, accept is set to the same
    // value, so it implies both buttons.
    b.form = b.declineExists  ? u"GuildInvitationList-AcceptDecline"
             : b.acceptExists ? u"GuildInvitationList-Accept"
                              : u"GuildInvitationList";
    return b;
}

const GuildInviteDef* GuildInviteDefGet(uint32_t inviteType) {
    // Why: an invite edit of an unknown kind is not made (no row of the table to read).
    if (inviteType >= GUILD_INVITE_DEFS) {
        LogMsg(LOG_ERROR, "GuildInviteEdit: invite type %u is none of the %u; no invite edit is made",
               inviteType, GUILD_INVITE_DEFS);
        return nullptr;
    }
    return &s_inviteDef[inviteType];
}

// The shortage test comes first, so the other two results mean the gold suffices. At a cost of
// 100, 99 gold is short and exactly 100 goes on to the confirmation. A kind that is free or has no
// confirmation text is sent at once.
GuildInvitePress GuildInviteEditPress(const GuildInviteDef& def, uint32_t gold) {
    if (gold < def.goldCost) return GUILD_INVITE_SHORT;
    if (!def.goldCost || !def.confirmText) return GUILD_INVITE_SEND;
    return GUILD_INVITE_CONFIRM;
}

const wchar* GuildInviteEditText(const GuildInviteDef& def, GuildInvitePress press, uint32_t gold,
                                 const wchar* name) {
    const GuildCalls& calls = GuildCallsGet();
    // The subtraction relies on GUILD_INVITE_SHORT having come from the same def and gold, which
    // guarantees gold < goldCost. A cost of 100 with 40 gold names the missing 60.
    if (press == GUILD_INVITE_SHORT)
        return TextFormat(def.shortText, TEXT_PARAM_SEGMENT1, calls.formatGold(def.goldCost - gold),
                          TEXT_PARAM_STR1, name);
    return TextFormat(def.confirmText, TEXT_PARAM_SEGMENT1, calls.formatGold(def.goldCost), TEXT_PARAM_STR1,
                      name);
}

// Returns the id from GuildTransactionBegin, or 0 without starting anything when the name is null
// or empty.
uint32_t GuildInviteEditSend(const GuildInviteDef& def, const wchar* name) {
    if (!name || !name[0]) return 0;
    wchar text[GUILD_TRANSACTION_NAME_CHARS];
    // The typed text is read with the kind's edit maximum.
    StrCopy(text, name,
            def.editMax < GUILD_TRANSACTION_NAME_CHARS ? def.editMax : GUILD_TRANSACTION_NAME_CHARS);
    return GuildTransactionBegin(def.transaction, GuildOperandText(text), text);
}

// ---- CGuildInvitationList

GuildInvitationRow* CGuildInvitationList::Row(uint32_t slot) {
    // The result points into m_rows, so it must not be kept across anything that adds or erases
    // rows. Accept and Decline look the row up again after starting a transaction for this reason.
    for (GuildInvitationRow& row : m_rows)
        if (row.slot == slot) return &row;
    return nullptr;
}

const GuildInvitationRow* CGuildInvitationList::Find(uint32_t slot) const {
    for (const GuildInvitationRow& row : m_rows)
        if (row.slot == slot) return &row;
    return nullptr;
}

// Existing rows are not cleared. Each invitation passes through OnAdded, which drops other kinds
// and slots already listed, so filling twice makes no duplicates.
void CGuildInvitationList::Fill() {
    uint32_t cursor = 0;
    while (const GuildInviteEntry* invite = GuildCallsGet().nextInvite(&cursor)) OnAdded(invite);
}

void CGuildInvitationList::OnAdded(const GuildInviteEntry* invite) {
    if (!invite) {
        LogMsg(LOG_ERROR, "GuildInvitationList: an invitation record without its invitation is dropped");
        return;
    }
    if (invite->kind != m_type || Row(invite->slot)) return;
    m_rows.push_back({invite->slot, 0});
}

void CGuildInvitationList::OnRemoved(uint32_t slot) {
    std::erase_if(m_rows, [slot](const GuildInvitationRow& row) { return row.slot == slot; });
    // Clearing the selection keeps Buttons from enabling anything for the erased slot.
    // m_acceptPending is left alone, so an acceptance still running goes on blocking others until
    // OnOutcome reports it.
    if (m_selected == slot) m_selected = 0;
}

void CGuildInvitationList::OnOutcome(uint32_t id, uint32_t result) {
    // A zero result leaves the pending marks standing. Id 0 is ignored because 0 is the value of
    // an idle row.
    if (!result || !id) return;
    if (m_acceptPending == id) m_acceptPending = 0;
    for (GuildInvitationRow& row : m_rows)
        if (row.pending == id) row.pending = 0;
}

GuildAcceptResult CGuildInvitationList::Accept(const uint8_t** travelGuid) {
    *travelGuid = nullptr;
    // The buttons are worked out afresh from the current rank and world, so a press is judged by
    // the state at this moment and not by what was last drawn.
    const GuildInviteButtons buttons = Buttons();
    // Why: the button is disabled in these states; a press that still arrives must not start a second answer.
    if (m_acceptPending || !buttons.acceptExists) {
        LogMsg(LOG_ERROR,
               "GuildInvitationList: accept with transaction %u pending (list type %u); nothing started",
               m_acceptPending, m_type);
        return GUILD_ACCEPT_NONE;
    }
    GuildInvitationRow* row = Row(m_selected);
    // A row keeps only its slot and pending id, so the invitation itself is fetched from the guild
    // module each time and may be gone.
    const GuildInviteEntry* invite = row ? GuildCallsGet().invite(row->slot) : nullptr;
    if (!invite) {
        LogMsg(LOG_ERROR,
               "GuildInvitationList: accept of invitation %u, which the guild module no longer holds; "
               "nothing started",
               m_selected);
        return GUILD_ACCEPT_NONE;
    }
    if (row->pending) return GUILD_ACCEPT_NONE;
    // A guest invitation starts no transaction and marks nothing as pending. The caller receives a
    // pointer to the guid inside the invitation's record and has to act on it.
    if (invite->kind == GUILD_INVITE_GUEST) {
        *travelGuid = invite->guid;
        return GUILD_ACCEPT_TRAVEL;
    }
    const uint32_t id = GuildTransactionBegin(m_type == GUILD_INVITE_MEMBER ? 5 : 4,
                                              GuildOperandIndex(row->slot), invite->guildName);
    // The row may be gone (the module refused at once); the id is 0 then.
    if (!id) return GUILD_ACCEPT_NONE;
    // Set even if the row has vanished meanwhile, so that OnOutcome can match the id and free the
    // list again.
    m_acceptPending = id;
    if ((row = Row(m_selected))) row->pending = id;
    return GUILD_ACCEPT_STARTED;
}

bool CGuildInvitationList::Decline() {
    GuildInvitationRow* row = Row(m_selected);
    // A pending acceptance of another row does not stop a decline, since only this row's own
    // pending id is tested.
    if (!row || row->pending || !Buttons().declineExists) return false;
    const GuildInviteEntry* invite = GuildCallsGet().invite(row->slot);
    if (!invite) {
        LogMsg(LOG_ERROR,
               "GuildInvitationList: decline of invitation %u, which the guild module no longer holds; "
               "nothing started",
               m_selected);
        return false;
    }
    const uint32_t id = GuildTransactionBegin(m_type == GUILD_INVITE_MEMBER ? 8 : 7,
                                              GuildOperandIndex(row->slot), invite->guildName);
    if (!id) return false;
    if ((row = Row(m_selected))) row->pending = id;
    return true;
}

GuildInviteButtons CGuildInvitationList::Buttons() const {
    const GuildCalls& calls = GuildCallsGet();
    const GuildInvitationRow* row = Find(m_selected);
    // The initializer is positional and must follow the member order of GuildInviteButtonInput.
    // Without a selected row both row flags are false, which disables both buttons but does not
    // remove them.
    const GuildInviteButtonInput input = {m_type,         calls.ownRank(),     calls.world(),
                                          row != nullptr, row && row->pending, m_acceptPending != 0};
    return GuildInvitationButtons(input);
}
