// AccountMsgFuzz.cpp: any bytes as the game server's account messages (15 to 29) through the decoder and the
// real handlers of the account receive table, in the reads the fuzzer chooses, on a fresh property context
// holding the account state (slot 10), with the calendar clock moving between reads as the input picks and a
// frame subscribed to every account UI message that reads each record as a window does (an announced unlock
// owned and in range, a removed one gone, a timer record naming the leading timer, a text terminated within
// its block). After every read the account state holds together: counters strictly ascending by id, timers
// of distinct types with only the six warning bits, both item unlock lists with a bit exactly for each
// entry, entries ascending and within range, every entry's words inside the data and no more unreferenced
// words than referenced ones, the bit arrays within the words the messages carry, and the unlock text of
// every owned unlock built from its own words. Afterwards AccountCliReset leaves no counter, timer or pending
// entry, and the slot's destroyer frees the rest (LeakSanitizer checks).
//
// Input: byte 0: bits 0-3 how many of the next bytes are reads, bit 4 AccountCliReset after the first read
// (the client left the game server while messages still come). Each read byte is its read's length and,
// after the read, the seconds the calendar clock moves on (the byte times 16). Then the stream: a message's
// 16-bit id, then its fields.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzDispatch.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/Account/Cli/AccountCliLocal.h"
#include "Vq/Account/Cli/AccountCliMsg.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Any words will do: the connection's cipher only has to run; nothing leaves the process.
constexpr uint32_t ACCOUNT_MSG_FUZZ_MIX[MSG_RC4_MIX_WORDS] = {0x01234567, 0x89ABCDEF, 0x02468ACE, 0x13579BDF,
                                                              0x0F1E2D3C, 0x4B5A6978, 0x11223344, 0x55667788,
                                                              0x99AABBCC, 0xDDEEFF00};

constexpr unsigned ACCOUNT_MSG_FUZZ_UI[] = {
    UI_MSG_ACCOUNT_COUNTER,      UI_MSG_ACCOUNT_FLAG_CLEARED,  UI_MSG_ITEM_UNLOCK_REMOVED,
    UI_MSG_SKILL_UNLOCK_CLEARED, UI_MSG_ACCOUNT_FLAG_SET,      UI_MSG_ACCOUNT_FLAGS_REPLACED,
    UI_MSG_ITEM_UNLOCK_SET,      UI_MSG_SKILL_UNLOCK_SET,      UI_MSG_SKILL_UNLOCKS_REPLACED,
    UI_MSG_ACCOUNT_TEXT,         UI_MSG_ITEM_UNLOCKS_REPLACED, UI_MSG_ACCOUNT_TIMER_REMOVED,
    UI_MSG_ACCOUNT_TIMER,        UI_MSG_ACCOUNT_TIMER_WARNING,
};

[[noreturn]] void AccountMsgFuzzFail(const char* what, int line) {
    fprintf(stderr, "AccountMsgFuzz: check failed at line %d: %s\n", line, what);
    abort();
}
#define ACCOUNT_MSG_FUZZ_CHECK(ok) ((ok) ? (void)0 : AccountMsgFuzzFail(#ok, __LINE__))

// The interface's frame: every record as a window reads it.
int32_t AccountMsgFuzzListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    const AcctCliContext* context = AcctCliGetContext();
    ACCOUNT_MSG_FUZZ_CHECK(context);
    const uint32_t* words = (const uint32_t*)msg;
    switch (hdr->msgId) {
    case UI_MSG_ITEM_UNLOCK_SET: {
        const auto* unlock = (const AccountCliUiUnlock*)msg;
        ACCOUNT_MSG_FUZZ_CHECK(unlock->unlockIndex < ITEM_PVP_UNLOCK_COUNT);
        ACCOUNT_MSG_FUZZ_CHECK(context->m_items.bits.IsSet(unlock->unlockIndex));
        ACCOUNT_MSG_FUZZ_CHECK(unlock->iconFileId == ConstItemPvpGetUnlock(unlock->unlockIndex)->iconFileId);
        break;
    }
    case UI_MSG_ITEM_UNLOCK_REMOVED:
        ACCOUNT_MSG_FUZZ_CHECK(words[0] < ITEM_PVP_UNLOCK_COUNT && !context->m_items.bits.IsSet(words[0]));
        break;
    case UI_MSG_ACCOUNT_TEXT: {
        const wchar* text = ((const AccountCliUiText*)msg)->text;
        unsigned chars = 0;
        while (chars < ACCOUNT_TEXT_CHARS && text[chars]) ++chars;
        ACCOUNT_MSG_FUZZ_CHECK(chars < ACCOUNT_TEXT_CHARS);
        break;
    }
    case UI_MSG_ACCOUNT_TIMER:
        ACCOUNT_MSG_FUZZ_CHECK(context->m_timers.Count() && context->m_timers[0].type == words[0]);
        break;
    case UI_MSG_ACCOUNT_TIMER_WARNING: {
        bool found = false;
        for (unsigned i = 0; i < context->m_timers.Count(); ++i)
            found |= context->m_timers[i].type == words[0];
        ACCOUNT_MSG_FUZZ_CHECK(found && !words[2]);
        break;
    }
    case UI_MSG_ACCOUNT_COUNTER:
        ACCOUNT_MSG_FUZZ_CHECK(AccountCliGetCounterTotal(words[0]) == words[1]);
        break;
    case UI_MSG_SKILL_UNLOCK_SET:
        ACCOUNT_MSG_FUZZ_CHECK(context->m_skillBits.IsSet(words[0]));
        break;
    default:
        break;
    }
    return 0;
}

void AccountMsgFuzzStarted(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    const uint32_t frame = FrameCreate(0, 0, 0, AccountMsgFuzzListener, 0, nullptr);
    for (unsigned id : ACCOUNT_MSG_FUZZ_UI) FrameSubscribeMsg(frame, id);
}

void AccountMsgFuzzStop() {
    FuzzFrameQuit();
    FuzzFrameClose();
}

void AccountMsgFuzzCheckBits(const TBitArray& bits, unsigned maxWords) {
    ACCOUNT_MSG_FUZZ_CHECK(bits.Count() <= maxWords);
    ACCOUNT_MSG_FUZZ_CHECK(!bits.Count() || bits[bits.Count() - 1]);
}

void AccountMsgFuzzCheckList(const AccountUnlockList& list) {
    AccountMsgFuzzCheckBits(list.bits, (ITEM_PVP_UNLOCK_COUNT + 31) / 32);
    uint32_t live = 0;
    for (unsigned i = 0; i < list.list.Count(); ++i) {
        const AccountUnlock& e = list.list[i];
        ACCOUNT_MSG_FUZZ_CHECK(e.unlockIndex < ITEM_PVP_UNLOCK_COUNT && list.bits.IsSet(e.unlockIndex));
        ACCOUNT_MSG_FUZZ_CHECK(!i || list.list[i - 1].unlockIndex < e.unlockIndex);
        ACCOUNT_MSG_FUZZ_CHECK(e.dataCount <= ACCOUNT_UNLOCK_WORDS_MAX);
        ACCOUNT_MSG_FUZZ_CHECK(e.dataOffset <= list.data.Count() &&
                               e.dataCount <= list.data.Count() - e.dataOffset);
        live += e.dataCount;
    }
    unsigned bits = 0;
    for (unsigned w = 0; w < list.bits.Count(); ++w) bits += (unsigned)__builtin_popcount(list.bits[w]);
    ACCOUNT_MSG_FUZZ_CHECK(bits == list.list.Count());
    ACCOUNT_MSG_FUZZ_CHECK(list.liveWords == live && list.data.Count() - live <= live);
}

// After every read.
void AccountMsgFuzzCheck() {
    const AcctCliContext* context = AcctCliGetContext();
    ACCOUNT_MSG_FUZZ_CHECK(context);
    for (unsigned i = 1; i < context->m_counters.Count(); ++i)
        ACCOUNT_MSG_FUZZ_CHECK(context->m_counters[i - 1].id < context->m_counters[i].id);
    ACCOUNT_MSG_FUZZ_CHECK(context->m_timers.Count() <= 256);
    for (unsigned i = 0; i < context->m_timers.Count(); ++i) {
        ACCOUNT_MSG_FUZZ_CHECK(!(context->m_timers[i].warned & ~0x3Fu) && context->m_timers[i].type < 256);
        for (unsigned j = 0; j < i; ++j)
            ACCOUNT_MSG_FUZZ_CHECK(context->m_timers[j].type != context->m_timers[i].type);
    }
    ACCOUNT_MSG_FUZZ_CHECK(AccountCliGetTimerType() ==
                           (context->m_timers.Count() ? context->m_timers[0].type : ACCOUNT_TIMER_TYPE_NONE));
    AccountMsgFuzzCheckBits(context->m_flagBits, ACCOUNT_FLAG_WORDS_MAX);
    AccountMsgFuzzCheckBits(context->m_skillBits, ACCOUNT_SKILL_WORDS_MAX);
    AccountMsgFuzzCheckList(context->m_items);
    AccountMsgFuzzCheckList(context->m_pending);
    ACCOUNT_MSG_FUZZ_CHECK(AccountCliUnlocksAreLoaded() ==
                           (context->m_unlockFlags & ACCOUNT_UNLOCK_FLAG_LOADED));
    // Every owned unlock's text is built from its own words.
    for (unsigned i = 0; i < context->m_items.list.Count(); ++i) {
        const AccountUnlock& e = context->m_items.list[i];
        const wchar *name, *description;
        ACCOUNT_MSG_FUZZ_CHECK(AccountCliGetUnlockText(e.unlockIndex, 0, &name, &description) == name && name);
        const std::u16string got = description ? description : u"";
        const wchar* own;
        ItemCliGetUnlockText(e.unlockIndex, 0, e.dataCount, context->m_items.data.Ptr() + e.dataOffset, nullptr, &own);
        ACCOUNT_MSG_FUZZ_CHECK(got == (own ? own : u""));
    }
}

} // namespace

int AccountMsgFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready =
        (FuzzArchiveOpen("AccountMsgFuzz"), FuzzFrameStart(AccountMsgFuzzStarted), atexit(AccountMsgFuzzStop),
         MsgSetRc4Mix(ACCOUNT_MSG_FUZZ_MIX),
         MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, ACCOUNT_CLI_MSGS, ACCOUNT_CLI_MSG_COUNT,
                            ACCOUNT_SRV_RECV, ACCOUNT_SRV_RECV_COUNT),
         true);
    (void)s_ready;
    if (size < 2 || size > 16384) return 0;
    const unsigned readCount = data[0] & 0xF;
    const bool resetAfterFirst = data[0] & 0x10;
    if (size < 1 + (size_t)readCount) return 0;
    const uint8_t* steps = data + 1;
    const uint8_t* stream = steps + readCount;
    const uint8_t* end = data + size;

    PropContext* process = PropContextGet();
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    TimeSetRealTime(0x01D9000000000000ull, 0x1000); // the game thread's calendar clock
    MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    const uint8_t key[MSG_SEED_BYTES] = {};
    if (!conn || !MsgConnStartCipher(conn, key)) abort();
    AccountMsgFuzzCheck();
    FuzzDispatchInReads(conn, steps, readCount, stream, end, [&](unsigned i, int ok) {
        AccountMsgFuzzCheck();
        if (!ok) return false;
        if (i == 0 && resetAfterFirst) {
            AccountCliReset();
            const AcctCliContext* context = AcctCliGetContext();
            ACCOUNT_MSG_FUZZ_CHECK(!context->m_counters.Count() && !context->m_timers.Count() &&
                                   !context->m_pending.list.Count() && !context->m_pending.data.Count());
        }
        if (i < readCount) {
            TimeAdvance(16000u * steps[i]);
        }
        return true;
    });
    MsgConnDestroy(conn, false, 0);
    AccountCliReset();
    const AcctCliContext* context = AcctCliGetContext();
    ACCOUNT_MSG_FUZZ_CHECK(!context->m_counters.Count() && !context->m_timers.Count() &&
                           !context->m_pending.list.Count());
    PropContextSet(process);
    PropContextDestroy(prop); // the account state's destroyer
    return 0;
}
