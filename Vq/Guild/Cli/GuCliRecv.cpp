// GuCliRecv.cpp: the handlers of the guild messages about guild records and the own guild (280, 281, 284 to
// 286, 288 to 290, 293, 294, 302 to 308) and the receive table of all the guild messages. A message the state
// cannot take (a guild index without a record, a rank that is none of the six) is logged at Error and
// dropped whole.
#include "Vq/Guild/Cli/GuildCliLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

constexpr unsigned GUILD_RECV_TEXT_MESSAGE = 532; // "{author}: {text}" of the guild message in chat
constexpr uint32_t GUILD_RECV_CHAT_TYPE = 10;

// The record the message names; null with an Error line when there is none.
GuildRecord* GuildRecvNeedRecord(GuildCliContext* context, const char* handler, uint32_t guildIndex) {
    // The caller must stop on null; the Error line has been written by then.
    GuildRecord* record = GuildCliRecordAt(context, guildIndex);
    if (!record) LogMsg(LOG_ERROR, "%s: guild %u has no record; dropped", handler, guildIndex);
    return record;
}

// Both callers test before they store, so a refused rank leaves ownRank unchanged.
bool GuildRecvRankOk(const char* handler, uint32_t rank) {
    if (rank < GUILD_RANKS) return true;
    LogMsg(LOG_ERROR, "%s: rank %u is not below %u; dropped", handler, rank, GUILD_RANKS);
    return false;
}

void GuildRecvPostWord(unsigned uiMsg, uint32_t value) {
    // The record lives in this call's frame, so its address is good only while the broadcast runs.
    const GuildUiWord record = {value};
    GuildCliBroadcast(uiMsg, &record);
}

// ---- Guild records (288, 289)

// The fields 288 and 289 share, and those only 289 carries (full).
struct GuildRecvFill {
    uint32_t index;
    // The pointers here lead into the received message, so a fill must not outlive the handler
    // that built it.
    const uint8_t* guid;
    // A pointer to the whole array keeps its length in the type, so the copy below can take the
    // source size from it.
    const wchar (*name)[GUILD_NAME_CHARS];
    const wchar (*tag)[GUILD_TAG_WIRE_CHARS];
    uint32_t status;
    const uint32_t* cape;
    uint32_t faction;
    uint32_t points;
    uint32_t flagByte;
    // When false, the kind and the numbers after it are not read.
    bool full;
    uint32_t kind, number1, number2, number3;
};

// Creates or overwrites the record at the index and then ties it to the guid table, the marked
// guild and the alliance. The context keeps the record; callers only borrow the pointer.
GuildRecord* GuildRecvStore(GuildCliContext* context, const GuildRecvFill& f) {
    GuildRecord* record = GuildCliRecordAt(context, f.index);
    if (!record) {
        const unsigned count = context->guilds.Count();
        // The array grows just far enough, and the new cells are set to null so that they read as
        // having no record. With 3 cells and index 5 it grows to 6, cells 3 to 5 are cleared, and
        // cell 5 is then filled.
        if (f.index >= count) {
            context->guilds.SetCount(f.index + 1);
            for (unsigned i = count; i <= f.index; ++i) context->guilds[i] = nullptr;
        }
        // Built in place in memory from the pool, so the record must not be released with a plain
        // delete.
        record = new (context->pool.New()) GuildRecord();
        // The kind stays unknown until a full message brings one.
        record->kind = GUILD_KIND_UNKNOWN;
        context->guilds[f.index] = record;
    } else if (memcmp(record->guid, f.guid, GUILD_ID_BYTES)) {
        // Why: the slot now holds another guild; what only the old guild's messages said must not stick to
        // it. 289 carries its own kind and numbers, but the flags would stay the old guild's as well.
        record->flags = 0;
        record->number1 = 0;
        record->number2 = 0;
        record->kind = GUILD_KIND_UNKNOWN;
    }
    // Must come after the comparison above, which needs the old guid, and before the hash and
    // alliance lookups below, which need the new one.
    memcpy(record->guid, f.guid, GUILD_ID_BYTES);
    record->guildIndex = f.index;
    GuildCliCopyText(record->name, *f.name);
    GuildCliCopyText(record->tag, GUILD_TAG_CHARS, *f.tag, GUILD_TAG_WIRE_CHARS);
    record->status = f.status;
    // The length is that of the record's array, so the message must carry at least as many cape
    // values.
    memcpy(record->cape.values, f.cape, sizeof(record->cape.values));
    record->faction = f.faction;
    record->points = f.points;
    if (f.full) {
        // Flags are only added here, so a later 288 for the same guild keeps this one, along with
        // the kind, number1 and number2 that 289 brought.
        record->flags |= GUILD_FLAG_FULL;
        record->kind = f.kind;
        record->number1 = f.number1;
        record->number2 = f.number2;
        record->number3 = f.number3;
    } else {
        // Unlike the other numbers, number3 goes back to 0 with every 288, even when the guild in
        // the slot is the same.
        record->number3 = 0;
    }
    // The two low bits are taken one by one: a flagByte of 3 sets both flags, 2 sets only
    // GUILD_FLAG_MARK, and 0 adds none.
    if (f.flagByte & 1) record->flags |= GUILD_FLAG_SERVER;
    if (f.flagByte & 2) record->flags |= GUILD_FLAG_MARK;
    context->guildHash.Add(record, GuildCliHashGuid(record->guid));
    // Tests the record's flag, not the message's bit, so a guild marked earlier is noted again on
    // each store.
    if (record->flags & GUILD_FLAG_MARK) context->markedGuild = f.index;
    // The alliance entry is found by guid and may have been there before this record. Both sides
    // are joined here: the entry learns the index and the record gets its flag.
    if (GuildAllianceEntry* entry = GuildCliFindAllianceEntry(context, record->guid)) {
        entry->guildIndex = f.index;
        record->flags |= GUILD_FLAG_ALLIANCE;
    }
    return record;
}

void GuildRecvPostRecord(unsigned uiMsg, uint32_t index, const GuildRecord* record) {
    const GuildUiRecord ui = {index, record};
    GuildCliBroadcast(uiMsg, &ui);
}

int GuildRecvRecord(const void* msg, void*) {
    const GuildMsgRecord* m = (const GuildMsgRecord*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    // The false marks the short form; the four zeros after it only fill the places that
    // GuildRecvStore then leaves unread.
    const GuildRecvFill fill = {m->index,  m->guid,  &m->name, &m->tag, m->status, m->cape, m->faction,
                                m->points, m->flags, false,    0,       0,         0,       0};
    // The store is an argument, so it has finished before the post begins and the windows see the
    // completed record.
    GuildRecvPostRecord(UI_MSG_GUILD_RECORD_ADDED, m->index, GuildRecvStore(context, fill));
    return 1;
}

int GuildRecvRecordFull(const void* msg, void*) {
    const GuildMsgRecordFull* m = (const GuildMsgRecordFull*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    const GuildRecvFill fill = {m->index,  m->guid,  &m->name, &m->tag, m->status,  m->cape,    m->faction,
                                m->points, m->flags, true,     m->kind, m->number1, m->number2, m->number3};
    // Posts the SET message whether the record is new or was there before; the ADDED message
    // belongs to 288 alone.
    GuildRecvPostRecord(UI_MSG_GUILD_RECORD_SET, m->index, GuildRecvStore(context, fill));
    return 1;
}

// 286, 293 and 304: a number of the record; uiMsg posted for the own guild.
void GuildRecvNumber(const void* msg, const char* handler, uint32_t GuildRecord::*number, unsigned uiMsg) {
    // The first word is the guild index and the second the new value.
    const GuildMsgWords2* m = (const GuildMsgWords2*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return;
    GuildRecord* record = GuildRecvNeedRecord(context, handler, m->first);
    if (!record) return;
    // The member pointer picks the field, so the three handlers below differ only in field, log
    // name and message.
    record->*number = m->second;
    // The numbers of other guilds are stored without a post. The posted word holds only the value,
    // as the guild is understood to be the own one.
    if (m->first == context->ownIndex) GuildRecvPostWord(uiMsg, m->second);
}

int GuildRecvNumber3(const void* msg, void*) {
    GuildRecvNumber(msg, "GuildRecvNumber3", &GuildRecord::number3, UI_MSG_GUILD_NUMBER_3);
    return 1;
}
int GuildRecvNumber1(const void* msg, void*) {
    GuildRecvNumber(msg, "GuildRecvNumber1", &GuildRecord::number1, UI_MSG_GUILD_NUMBER_1);
    return 1;
}
int GuildRecvNumber2(const void* msg, void*) {
    GuildRecvNumber(msg, "GuildRecvNumber2", &GuildRecord::number2, UI_MSG_GUILD_NUMBER_2);
    return 1;
}

int GuildRecvFaction(const void* msg, void*) {
    const GuildMsgFaction* m = (const GuildMsgFaction*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    GuildRecord* record = GuildRecvNeedRecord(context, "GuildRecvFaction", m->index);
    if (!record) return 1;
    // Stored for any guild that has a record, but posted only for the own guild.
    record->faction = m->faction;
    record->points = m->points;
    if (m->index == context->ownIndex) {
        const GuildUiWords2 ui = {m->faction, m->points};
        GuildCliBroadcast(UI_MSG_GUILD_FACTION, &ui);
    }
    return 1;
}

int GuildRecvStatus(const void* msg, void*) {
    const GuildMsgWords2* m = (const GuildMsgWords2*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    GuildRecord* record = GuildRecvNeedRecord(context, "GuildRecvStatus", m->first);
    if (!record) return 1;
    record->status = m->second;
    // Posted for every guild with a record, not just the own one, so the index has to travel with
    // the status.
    const GuildUiWords2 ui = {m->first, m->second};
    GuildCliBroadcast(UI_MSG_GUILD_STATUS, &ui);
    return 1;
}

// ---- The own guild

// The player's character name as it is now into the member name.
void GuildRecvTakeMemberName(GuildCliContext* context) {
    const wchar* name = MissionCliGetPlayerName();
    // A null name is stored as an empty string, so memberName always holds readable text.
    StrCopy(context->memberName, name ? name : u"", GUILD_PLAYER_CHARS);
}

int GuildRecvOwn(const void* msg, void*) {
    const GuildMsgOwn* m = (const GuildMsgOwn*)msg;
    GuildCliContext* context = GuildCliGetContext();
    // The rank and the record are both checked before the first write, so a refused message leaves
    // the old own guild whole. The record has to come first, by 288 or 289.
    if (!context || !GuildRecvRankOk("GuildRecvOwn", m->rank)) return 1;
    const GuildRecord* record = GuildRecvNeedRecord(context, "GuildRecvOwn", m->index);
    if (!record) return 1;
    context->ownIndex = m->index;
    memcpy(context->ownGuid, m->guid, GUILD_ID_BYTES);
    context->ownRank = m->rank;
    // The member invitations go without a removal message for each slot; the windows hear only of
    // the own guild below.
    GuildCliRemoveInvitesOfKind(context, GUILD_INVITE_MEMBER, false);
    GuildRecvTakeMemberName(context);
    // Runs after the index, guid and rank are set, so it works with the new guild in place.
    GuildCliSetOwnEntry(context, record);
    // An array member cannot be initialised from another array, so the cape starts at zero and is
    // copied in next. The name and tag are pointers into the record.
    GuildUiOwn ui = {record->name, record->tag, {}};
    memcpy(ui.cape, record->cape.values, sizeof(ui.cape));
    GuildCliBroadcast(UI_MSG_GUILD_OWN, &ui);
    return 1;
}

int GuildRecvNone(const void*, void*) {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    // Invitations and connectValue survive this message, whereas GuildRecvMembershipEnded clears
    // them too.
    GuildCliDropOwnGuild(context);
    GuildRecvTakeMemberName(context);
    GuildCliBroadcast(UI_MSG_GUILD_RESET, nullptr);
    return 1;
}

int GuildRecvMembershipEnded(const void*, void*) {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    GuildCliDropOwnGuild(context);
    // These go beyond GuildCliDropOwnGuild, which leaves both the connect value and the
    // invitations alone. All of it is done before the reset is posted, so the windows find the
    // state already empty.
    context->connectValue = 0;
    GuildCliEmptyInvites(context);
    GuildCliBroadcast(UI_MSG_GUILD_RESET, nullptr);
    return 1;
}

int GuildRecvHistoryReady(const void*, void*) {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    // The status is asked for only while the flag is unset; a repeated message just posts again.
    if (!context->historyFlag) {
        uint32_t value;
        GcGetAuthServerStatus(&value); // asks the account connection's state; the answer is not needed
    }
    context->historyFlag = 1;
    GuildCliBroadcast(UI_MSG_GUILD_HISTORY_READY, nullptr);
    return 1;
}

int GuildRecvRank(const void* msg, void*) {
    const GuildMsgWord* m = (const GuildMsgWord*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context || !GuildRecvRankOk("GuildRecvRank", m->word)) return 1;
    // Touches only the own rank; the member list and its counters by rank change through the
    // member messages.
    context->ownRank = m->word;
    GuildRecvPostWord(UI_MSG_GUILD_RANK, m->word);
    return 1;
}

int GuildRecvHall(const void* msg, void*) {
    const GuildMsgWord* m = (const GuildMsgWord*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    // Why: the windows travel to the hall through the mission tables, which hold no mission past MISSIONS.
    if (m->word > MISSIONS) {
        LogMsg(LOG_ERROR, "GuildRecvHall: mission %u is past the %u missions; dropped", m->word, MISSIONS);
        return 1;
    }
    // MISSIONS itself passes the check above: it is the value GuildCliDropOwnGuild stores when
    // there is no own guild.
    context->hallMission = m->word;
    GuildRecvPostWord(UI_MSG_GUILD_HALL, m->word);
    return 1;
}

int GuildRecvMessage(const void* msg, void*) {
    const GuildMsgMessage* m = (const GuildMsgMessage*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    GuildCliCopyText(context->message, m->text);
    GuildCliCopyText(context->author, m->author);
    // An empty text clears the message: it is stored and posted, but no line goes to the chat.
    const bool shown = context->message[0] != 0;
    if (shown)
        CommCliDisplayCodedText(GUILD_RECV_CHAT_TYPE,
                                TextFormat(GUILD_RECV_TEXT_MESSAGE, TEXT_PARAM_STR1,
                                           (const wchar*)context->author, TEXT_PARAM_STR1 + 1,
                                           (const wchar*)context->message));
    // When the text is empty, the author field points at the empty message too, so the windows get
    // no author without a text, even if the server sent one.
    const GuildUiMessage ui = {context->message, shown ? context->author : context->message};
    GuildCliBroadcast(UI_MSG_GUILD_MESSAGE, &ui);
    return 1;
}

int GuildRecvResult(const void* msg, void*) {
    const GuildMsgWords2* m = (const GuildMsgWords2*)msg;
    // Passes both words on without looking at the context, so it keeps nothing itself.
    GuildCliPostResult(m->first, m->second);
    return 1;
}

int GuildRecvConnectValue(const void* msg, void*) {
    const GuildMsgWord* m = (const GuildMsgWord*)msg;
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return 1;
    // A value other than 0 can only raise the stored one, and 0 resets it: receiving 5, 3, 8 and 0
    // leaves 5, 5, 8 and 0.
    context->connectValue = m->word ? std::max(context->connectValue, m->word) : 0;
    return 1;
}

int GuildRecvCapeChanged(const void*, void*) {
    // A bare notice: no guild state changes and nothing is sent along.
    GuildCliBroadcast(UI_MSG_GUILD_CAPE_CHANGED, nullptr);
    return 1;
}

} // namespace

// Clears what belongs to the own guild but not the guild records or the invitations. Both callers
// in this file post UI_MSG_GUILD_RESET afterwards; this function posts only the alliance message.
void GuildCliDropOwnGuild(GuildCliContext* context) {
    memset(context->ownGuid, 0, sizeof(context->ownGuid));
    context->ownIndex = 0;
    // The value at rest is MISSIONS and not 0, so code that tests for a hall must compare with
    // MISSIONS.
    context->hallMission = MISSIONS;
    // Ending the string at its first character is enough, since an empty text is recognised by
    // that character alone.
    context->message[0] = 0;
    context->author[0] = 0;
    context->ownRank = 0;
    // Freed before the post, so that a window asking in response no longer finds the old alliance.
    GuildCliFreeAlliance(context);
    GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_CLEARED, nullptr);
    GuildCliEmptyHistory(context);
    // Takes the members out of the name table and resets the counters, without a removal message
    // for each.
    GuildCliEmptyMembers(context);
}

// ---- The receive table

#define GUILD_RECV_ROW(cmds, handler)                                                                        \
    { cmds, (uint32_t)std::size(cmds), handler }
// Each row joins a message's command array, its length and its handler. The length comes from
// std::size, so the name given must be a real array and not a pointer. The handlers share one
// signature and return 1 even when they drop a message.
const MsgRecvDesc GUILD_SRV_RECV[] = {
    GUILD_RECV_ROW(GUILD_SRV_ALLIANCE_ADD_CMDS, GuildCliRecvAllianceAdd),
    GUILD_RECV_ROW(GUILD_SRV_ALLIANCE_REMOVE_CMDS, GuildCliRecvAllianceRemove),
    GUILD_RECV_ROW(GUILD_SRV_OWN_CMDS, GuildRecvOwn),
    GUILD_RECV_ROW(GUILD_SRV_NONE_CMDS, GuildRecvNone),
    GUILD_RECV_ROW(GUILD_SRV_LIST_ENTRY_CMDS, GuildCliRecvListEntry),
    GUILD_RECV_ROW(GUILD_SRV_LIST_END_CMDS, GuildCliRecvListEnd),
    GUILD_RECV_ROW(GUILD_SRV_HISTORY_READY_CMDS, GuildRecvHistoryReady),
    GUILD_RECV_ROW(GUILD_SRV_RANK_CMDS, GuildRecvRank),
    GUILD_RECV_ROW(GUILD_SRV_NUMBER_3_CMDS, GuildRecvNumber3),
    GUILD_RECV_ROW(GUILD_SRV_HISTORY_EVENT_CMDS, GuildCliRecvHistoryEvent),
    GUILD_RECV_ROW(GUILD_SRV_RECORD_CMDS, GuildRecvRecord),
    GUILD_RECV_ROW(GUILD_SRV_RECORD_FULL_CMDS, GuildRecvRecordFull),
    GUILD_RECV_ROW(GUILD_SRV_FACTION_CMDS, GuildRecvFaction),
    GUILD_RECV_ROW(GUILD_SRV_INVITE_ADD_CMDS, GuildCliRecvInviteAdd),
    GUILD_RECV_ROW(GUILD_SRV_INVITE_REMOVE_CMDS, GuildCliRecvInviteRemove),
    GUILD_RECV_ROW(GUILD_SRV_NUMBER_1_CMDS, GuildRecvNumber1),
    GUILD_RECV_ROW(GUILD_SRV_STATUS_CMDS, GuildRecvStatus),
    GUILD_RECV_ROW(GUILD_SRV_MEMBER_ADD_CMDS, GuildCliRecvMemberAdd),
    GUILD_RECV_ROW(GUILD_SRV_MEMBER_REMOVE_CMDS, GuildCliRecvMemberRemove),
    GUILD_RECV_ROW(GUILD_SRV_UPDATE_CHAR_NAME_CMDS, GuildCliRecvUpdateCharName),
    GUILD_RECV_ROW(GUILD_SRV_UPDATE_APPLY_CMDS, GuildCliRecvUpdateApply),
    GUILD_RECV_ROW(GUILD_SRV_UPDATE_TEXT_CMDS, GuildCliRecvUpdateText),
    GUILD_RECV_ROW(GUILD_SRV_UPDATE_ONLINE_CMDS, GuildCliRecvUpdateOnline),
    GUILD_RECV_ROW(GUILD_SRV_UPDATE_RANK_CMDS, GuildCliRecvUpdateRank),
    GUILD_RECV_ROW(GUILD_SRV_HALL_CMDS, GuildRecvHall),
    GUILD_RECV_ROW(GUILD_SRV_MESSAGE_CMDS, GuildRecvMessage),
    GUILD_RECV_ROW(GUILD_SRV_NUMBER_2_CMDS, GuildRecvNumber2),
    GUILD_RECV_ROW(GUILD_SRV_MEMBERSHIP_ENDED_CMDS, GuildRecvMembershipEnded),
    GUILD_RECV_ROW(GUILD_SRV_RESULT_CMDS, GuildRecvResult),
    GUILD_RECV_ROW(GUILD_SRV_CONNECT_VALUE_CMDS, GuildRecvConnectValue),
    GUILD_RECV_ROW(GUILD_SRV_CAPE_CHANGED_CMDS, GuildRecvCapeChanged),
};
#undef GUILD_RECV_ROW
// The count is exported beside the table because an array declared without its size elsewhere
// cannot be measured there.
const unsigned GUILD_SRV_RECV_COUNT = (unsigned)std::size(GUILD_SRV_RECV);
// A server message added without a row stops the build here. Only the number of rows is compared,
// so which handler stands beside which commands still has to be checked by eye.
static_assert(std::size(GUILD_SRV_RECV) == GUILD_SRV_MSG_COUNT, "one row per server message");
