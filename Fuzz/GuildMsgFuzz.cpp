// GuildMsgFuzz.cpp: any bytes as the game server's guild messages (278 to 308) through the decoder and the
// real handlers of the guild receive table, in the reads the fuzzer chooses, on a fresh property context
// holding the guild state (slot 15), with a frame subscribed to every UI message the module broadcasts: the
// frame reads each record as a window does (an alliance entry, record, event, invitation or member pointer
// must be the one the state holds, a text be terminated). Between reads the input may have the guild windows
// send requests. After every read the guild state holds together: the own rank one of the six, every record
// under its own index and found by its guild id, every alliance entry found by its guild id, invitations and
// members in their own slots with counters equal to what the slots hold and within their bounds, the history
// numbered by position, the guild list within its bound (sorted once complete), the hall mission a mission
// or none, and every stored text terminated within its field without the words coded strings reserve.
// Afterwards GuildCliReset leaves no record, entry, invitation or member, and the slot's destroyer frees the
// rest (LeakSanitizer checks).
//
// Input: byte 0: bits 0-3 how many of the next bytes are reads, bit 4 GuildCliResetForMap after the first
// read (the client left the game server while messages still come), bit 5 GuildCliReset after it, bit 6 the
// windows' request after each read, chosen by the read's byte (bits 0-3 the request, bits 4-7 its slot or
// index). Each read byte is its read's length. Then the stream: a message's 16-bit id, then its fields.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzDispatch.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Guild/Cli/GuildCliLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned GUILD_MSG_FUZZ_UI[] = {
    UI_MSG_GUILD_ALLIANCE_ENTRY,
    UI_MSG_GUILD_ALLIANCE_REMOVED,
    UI_MSG_GUILD_ALLIANCE_CLEARED,
    UI_MSG_GUILD_OWN,
    UI_MSG_GUILD_RESET,
    UI_MSG_GUILD_LIST_DONE,
    UI_MSG_GUILD_HISTORY_READY,
    UI_MSG_GUILD_RANK,
    UI_MSG_GUILD_RECORD_SET,
    UI_MSG_GUILD_RECORD_ADDED,
    UI_MSG_GUILD_NUMBER_3,
    UI_MSG_GUILD_HISTORY_EVENT,
    UI_MSG_GUILD_FACTION,
    UI_MSG_GUILD_INVITE_ADDED,
    UI_MSG_GUILD_INVITE_REMOVED,
    UI_MSG_GUILD_STATUS,
    UI_MSG_GUILD_MEMBER_ADDED,
    UI_MSG_GUILD_MEMBER_REMOVED,
    UI_MSG_GUILD_MEMBER_UPDATED,
    UI_MSG_GUILD_HALL,
    UI_MSG_GUILD_MESSAGE,
    UI_MSG_GUILD_NUMBER_1,
    UI_MSG_GUILD_NUMBER_2,
    UI_MSG_GUILD_RESULT,
    UI_MSG_GUILD_CAPE_CHANGED,
    UI_MSG_CHAT_LINE,
};

[[noreturn]] void GuildMsgFuzzFail(const char* what, int line) {
    fprintf(stderr, "GuildMsgFuzz: check failed at line %d: %s\n", line, what);
    abort();
}
#define GUILD_MSG_FUZZ_CHECK(ok) ((ok) ? (void)0 : GuildMsgFuzzFail(#ok, __LINE__))

// A stored text: terminated within room characters, without the words below the first text character.
void GuildMsgFuzzText(const wchar* text, unsigned room) {
    GUILD_MSG_FUZZ_CHECK(text);
    unsigned chars = 0;
    while (chars < room && text[chars]) GUILD_MSG_FUZZ_CHECK(text[chars++] >= STRING_CHAR_FIRST);
    GUILD_MSG_FUZZ_CHECK(chars < room);
}

GuildCliContext* GuildMsgFuzzContext() {
    GuildCliContext* context = GuildCliGetContext();
    GUILD_MSG_FUZZ_CHECK(context);
    return context;
}

bool GuildMsgFuzzIsEntry(const GuildAllianceEntry* entry) {
    GuildCliContext* context = GuildMsgFuzzContext();
    if (entry == context->ownEntry) return entry != nullptr;
    for (const GuildAllianceEntry* each = context->alliance.Head(); each; each = context->alliance.Next(each))
        if (each == entry) return true;
    return false;
}

const GuildMemberEntry* GuildMsgFuzzMember(const wchar* name) {
    const GuildMemberEntry* member = (const GuildMemberEntry*)name;
    GUILD_MSG_FUZZ_CHECK(member && GuildCliGetMemberBySlot(member->slot) == name);
    return member;
}

// The frame of the guild windows: every record as a window reads it.
int32_t GuildMsgFuzzListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    GuildCliContext* context = GuildMsgFuzzContext();
    switch (hdr->msgId) {
    case UI_MSG_GUILD_ALLIANCE_ENTRY:
        GUILD_MSG_FUZZ_CHECK(GuildMsgFuzzIsEntry(((const GuildUiAllianceEntry*)msg)->entry));
        break;
    case UI_MSG_GUILD_OWN: {
        const GuildUiOwn* own = (const GuildUiOwn*)msg;
        GuildMsgFuzzText(own->name, GUILD_NAME_CHARS);
        GuildMsgFuzzText(own->tag, GUILD_TAG_CHARS);
        GUILD_MSG_FUZZ_CHECK(own->name == GuildCliGetGuildName(0));
        break;
    }
    case UI_MSG_GUILD_RECORD_SET:
    case UI_MSG_GUILD_RECORD_ADDED: {
        const GuildUiRecord* ui = (const GuildUiRecord*)msg;
        GUILD_MSG_FUZZ_CHECK(ui->record && GuildCliRecordAt(context, ui->guildIndex) == ui->record);
        break;
    }
    case UI_MSG_GUILD_HISTORY_EVENT: {
        const GuildEventEntry* event = ((const GuildUiEvent*)msg)->event;
        GUILD_MSG_FUZZ_CHECK(event && GuildCliGetEvent(event->id) == event);
        break;
    }
    case UI_MSG_GUILD_INVITE_ADDED: {
        const GuildInviteEntry* invite = ((const GuildUiInvite*)msg)->invite;
        GUILD_MSG_FUZZ_CHECK(invite && GuildCliGetInvite(invite->slot) == invite);
        break;
    }
    case UI_MSG_GUILD_INVITE_REMOVED:
        GUILD_MSG_FUZZ_CHECK(!GuildCliGetInvite(((const GuildUiWord*)msg)->value));
        break;
    case UI_MSG_GUILD_MEMBER_ADDED:
        GuildMsgFuzzMember(((const GuildUiMemberName*)msg)->name);
        break;
    case UI_MSG_GUILD_MEMBER_UPDATED:
        GuildMsgFuzzMember(((const GuildUiMemberUpdated*)msg)->name);
        break;
    case UI_MSG_GUILD_MEMBER_REMOVED:
        GUILD_MSG_FUZZ_CHECK(!GuildCliGetMemberBySlot(((const GuildUiWord*)msg)->value));
        break;
    case UI_MSG_GUILD_MESSAGE: {
        const GuildUiMessage* ui = (const GuildUiMessage*)msg;
        GuildMsgFuzzText(ui->text, GUILD_MESSAGE_CHARS);
        GuildMsgFuzzText(ui->author, GUILD_MESSAGE_CHARS);
        break;
    }
    case UI_MSG_GUILD_RANK:
        GUILD_MSG_FUZZ_CHECK(((const GuildUiWord*)msg)->value < GUILD_RANKS);
        break;
    case UI_MSG_CHAT_LINE:
        GUILD_MSG_FUZZ_CHECK(((const UiMsgChatLine*)msg)->text);
        break;
    default:
        break;
    }
    return 0;
}

void GuildMsgFuzzStarted(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    const uint32_t frame = FrameCreate(0, 0, 0, GuildMsgFuzzListener, 0, nullptr);
    for (unsigned id : GUILD_MSG_FUZZ_UI) FrameSubscribeMsg(frame, id);
}

void GuildMsgFuzzStop() {
    FuzzFrameQuit();
    FuzzFrameClose();
}

void GuildMsgFuzzCheckRecords(GuildCliContext* context) {
    GUILD_MSG_FUZZ_CHECK(context->guilds.Count() <= 0x10000);
    for (uint32_t index = 0; index < context->guilds.Count(); ++index) {
        const GuildRecord* record = context->guilds[index];
        if (!record) continue;
        GUILD_MSG_FUZZ_CHECK(record->guildIndex == index);
        const GuildRecord* found = GuildCliFindGuid(context, record->guid);
        GUILD_MSG_FUZZ_CHECK(found && !memcmp(found->guid, record->guid, GUILD_ID_BYTES));
        GuildMsgFuzzText(record->name, GUILD_NAME_CHARS);
        GuildMsgFuzzText(record->tag, GUILD_TAG_CHARS);
        GUILD_MSG_FUZZ_CHECK(!(
            record->flags & ~(GUILD_FLAG_ALLIANCE | GUILD_FLAG_FULL | GUILD_FLAG_SERVER | GUILD_FLAG_MARK)));
    }
    if (context->ownEntry) GUILD_MSG_FUZZ_CHECK(context->ownEntry->rank == GUILD_ALLIANCE_LEAD);
    unsigned entries = 0;
    for (GuildAllianceEntry* entry = context->alliance.Head(); entry; entry = context->alliance.Next(entry)) {
        GUILD_MSG_FUZZ_CHECK(GuildCliFindAllianceEntry(context, entry->guid) == entry);
        GUILD_MSG_FUZZ_CHECK(GuildCliNextAllianceEntry(entry) == context->alliance.Next(entry));
        ++entries;
    }
    unsigned hashed = 0;
    for (const GuildAllianceEntry* entry = context->allianceHash.Head(); entry;
         entry = context->allianceHash.Next(entry))
        ++hashed;
    GUILD_MSG_FUZZ_CHECK(hashed == entries);
    uint32_t faction, points;
    GuildCliGetAllianceFaction(&faction, &points);
    (void)GuildCliGetAllianceLeader();
}

void GuildMsgFuzzCheckInvites(GuildCliContext* context) {
    GUILD_MSG_FUZZ_CHECK(context->invites.Count() >= 1 && !context->invites[0]);
    uint32_t kinds[GUILD_INVITE_KINDS] = {};
    unsigned live = 0;
    for (uint32_t slot = 1; slot < context->invites.Count(); ++slot) {
        const GuildInviteEntry* invite = context->invites[slot];
        if (!invite) continue;
        GUILD_MSG_FUZZ_CHECK(invite->slot == slot && invite->kind < GUILD_INVITE_KINDS);
        ++kinds[invite->kind];
        ++live;
        GuildMsgFuzzText(invite->guildName, GUILD_NAME_CHARS);
        GuildMsgFuzzText(invite->tag, GUILD_TAG_CHARS);
        GuildMsgFuzzText(invite->name, GUILD_PLAYER_CHARS);
    }
    GUILD_MSG_FUZZ_CHECK(!memcmp(kinds, context->inviteKindCount, sizeof(kinds)) &&
                         live <= GUILD_INVITES_MAX);
    GUILD_MSG_FUZZ_CHECK(context->invites.Count() - 1 == live + context->inviteFree.Count());
    for (unsigned i = 0; i < context->inviteFree.Count(); ++i)
        GUILD_MSG_FUZZ_CHECK(!GuildCliGetInvite(context->inviteFree[i]));
}

void GuildMsgFuzzCheckMembers(GuildCliContext* context) {
    GUILD_MSG_FUZZ_CHECK(context->members.Count() >= 1 && !context->members[0]);
    uint32_t ranks[GUILD_RANKS] = {};
    unsigned live = 0;
    for (uint32_t slot = 1; slot < context->members.Count(); ++slot) {
        const GuildMemberEntry* member = context->members[slot];
        if (!member) continue;
        GUILD_MSG_FUZZ_CHECK(member->slot == slot && member->rank < GUILD_RANKS);
        ++ranks[member->rank];
        ++live;
        GuildMsgFuzzText(member->name, GUILD_PLAYER_CHARS);
        GuildMsgFuzzText(member->charName, GUILD_PLAYER_CHARS);
        GuildMsgFuzzText(member->inviter, GUILD_PLAYER_CHARS);
        GuildMsgFuzzText(member->text, GUILD_TEXT_CHARS);
        // Names are unique: the hash finds this very member.
        for (uint32_t other = 1; other < slot; ++other)
            if (const GuildMemberEntry* earlier = context->members[other])
                GUILD_MSG_FUZZ_CHECK(StrCmp(earlier->name, member->name));
    }
    GUILD_MSG_FUZZ_CHECK(!memcmp(ranks, context->rankCount, sizeof(ranks)));
    GUILD_MSG_FUZZ_CHECK(live == context->memberCount && live <= GUILD_MEMBERS_MAX);
    GUILD_MSG_FUZZ_CHECK(GuildCliCountOfficers() == ranks[3] + ranks[4] + ranks[5]);
    GUILD_MSG_FUZZ_CHECK(context->members.Count() - 1 == live + context->memberFree.Count());
    if (const GuildMemberUpdate* update = context->memberUpdate) {
        GUILD_MSG_FUZZ_CHECK(update->flags && !(update->flags & ~0xFu));
        GUILD_MSG_FUZZ_CHECK(!(update->flags & GUILD_UPDATE_RANK) || update->rank < GUILD_RANKS);
        GuildMsgFuzzText(update->charName, GUILD_PLAYER_CHARS);
        GuildMsgFuzzText(update->text, GUILD_TEXT_CHARS);
    }
}

// After every read.
void GuildMsgFuzzCheck() {
    GuildCliContext* context = GuildMsgFuzzContext();
    GUILD_MSG_FUZZ_CHECK(context->ownRank < GUILD_RANKS && context->hallMission <= MISSIONS);
    GUILD_MSG_FUZZ_CHECK(GuildCliGetHallMission() <= MISSIONS);
    GuildMsgFuzzText(context->message, GUILD_MESSAGE_CHARS);
    GuildMsgFuzzText(context->author, GUILD_PLAYER_CHARS);
    GuildMsgFuzzText(GuildCliGetMessageAuthor(), GUILD_MESSAGE_CHARS);
    GuildMsgFuzzCheckRecords(context);
    GuildMsgFuzzCheckInvites(context);
    GuildMsgFuzzCheckMembers(context);

    GUILD_MSG_FUZZ_CHECK(context->history.Count() <= GUILD_HISTORY_MAX);
    for (uint32_t i = 0; i < context->history.Count(); ++i) {
        GUILD_MSG_FUZZ_CHECK(context->history[i]->id == i);
        GuildMsgFuzzText(context->history[i]->text, GUILD_TEXT_CHARS);
    }
    GUILD_MSG_FUZZ_CHECK(context->list.Count() <= GUILD_LIST_MAX);
    GUILD_MSG_FUZZ_CHECK(context->listKindCount[0] + context->listKindCount[1] == context->list.Count());
    for (uint32_t i = 0; i < context->list.Count(); ++i) {
        const GuildListEntry& entry = context->list[i];
        GUILD_MSG_FUZZ_CHECK(entry.kind < GUILD_LIST_KINDS);
        GuildMsgFuzzText(entry.name, GUILD_NAME_CHARS);
        GuildMsgFuzzText(entry.tag, GUILD_TAG_CHARS);
        if (context->listComplete && i) GUILD_MSG_FUZZ_CHECK(context->list[i - 1].key <= entry.key);
        const GuildListEntry* found = GuildCliFindListEntry(entry.key);
        GUILD_MSG_FUZZ_CHECK(found && found->key == entry.key);
    }
}

// After GuildCliReset: nothing the server said is left but the guild list.
void GuildMsgFuzzCheckEmpty() {
    GuildMsgFuzzCheck();
    const GuildCliContext* context = GuildMsgFuzzContext();
    GUILD_MSG_FUZZ_CHECK(!context->ownIndex && !context->ownRank && !context->historyFlag &&
                         !context->connectValue && context->hallMission == MISSIONS);
    GUILD_MSG_FUZZ_CHECK(!context->guilds.Count() && !context->ownEntry && context->alliance.Empty());
    GUILD_MSG_FUZZ_CHECK(context->invites.Count() == 1 && context->members.Count() == 1 &&
                         !context->memberCount && !context->memberUpdate && !context->history.Count());
    GUILD_MSG_FUZZ_CHECK(!context->message[0] && !context->memberName[0]);
}

// The windows' request a read's byte chooses.
void GuildMsgFuzzRequest(uint8_t byte) {
    const uint32_t arg = byte >> 4;
    const wchar* name = u"Name";
    switch (byte & 0xF) {
    case 0:
        GuildCliSend179(name, arg);
        break;
    case 1:
        GuildCliInviteGuild(name, arg);
        break;
    case 2:
        GuildCliInviteGuest(name, arg);
        break;
    case 3:
        GuildCliAcceptInvite(arg, arg);
        break;
    case 4:
        GuildCliDeclineInvite(arg, arg);
        break;
    case 5:
        GuildCliSend185(arg, arg);
        break;
    case 6:
        GuildCliSend187(arg);
        break;
    case 7:
        GuildCliLeaveAlliance(arg);
        break;
    case 8:
        GuildCliSetMessage(u"Set [by] the window", arg);
        break;
    case 9:
        GuildCliSend191Kind2(name, arg);
        break;
    case 10:
        GuildCliResetForMap();
        break;
    case 11:
        GuildCliClearOwnGuild();
        break;
    default:
        break;
    }
}

} // namespace

int GuildMsgFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready =
        (FuzzArchiveOpen("GuildMsgFuzz"), FuzzFrameStart(GuildMsgFuzzStarted), atexit(GuildMsgFuzzStop),
         MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, GUILD_CLI_MSGS, GUILD_CLI_MSG_COUNT, GUILD_SRV_RECV,
                            GUILD_SRV_RECV_COUNT),
         true);
    (void)s_ready;
    if (size < 2 || size > 16384) return 0;
    const unsigned readCount = data[0] & 0xF;
    const bool mapResetAfterFirst = data[0] & 0x10;
    const bool resetAfterFirst = data[0] & 0x20;
    const bool requests = data[0] & 0x40;
    if (size < 1 + (size_t)readCount) return 0;
    const uint8_t* steps = data + 1;
    const uint8_t* stream = steps + readCount;
    const uint8_t* end = data + size;

    PropContext* process = PropContextGet();
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    TimeSetRealTime(0x01D9000000000000ull, 0x1000); // the game thread's clock (invitations, member updates)
    GuildMsgFuzzCheckEmpty();
    MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    // Why: the requests go out on the connection the stream comes in on; before a handshake it drops them
    // after checking each record against its description.
    GuildCliMsgTestSetConn(conn);
    FuzzDispatchInReads(conn, steps, readCount, stream, end, [&](unsigned i, int ok) {
        GuildMsgFuzzCheck();
        if (!ok) return false;
        if (i == 0 && mapResetAfterFirst) {
            GuildCliResetForMap();
            GuildMsgFuzzCheck();
        }
        if (i == 0 && resetAfterFirst) {
            GuildCliReset();
            GuildMsgFuzzCheckEmpty();
        }
        if (requests && i < readCount) {
            GuildMsgFuzzRequest(steps[i]);
            GuildMsgFuzzCheck();
        }
        TextReleaseBuffers();
        return true;
    });
    GuildCliMsgTestSetConn(nullptr);
    MsgConnDestroy(conn, false, 0);
    GuildCliReset();
    GuildMsgFuzzCheckEmpty();
    PropContextSet(process);
    PropContextDestroy(prop); // the guild state's destroyer
    return 0;
}
