// ChatAccountRecordFuzz.cpp: the chat log's event-36 handler over runs of made-up account records 45 to 50
// in a frame context, with the chat edit tracking partners and the log switching between held and shown
// whispers: nothing may assert, every line the log keeps is a valid coded string, the held whispers are
// shown when the log becomes ready, and the whisper partners stay at most eight.
//
// Input: records one after another, each {u8 selector (type 45 + low bits mod 6; bit 3 switches the log's
// readiness before it), u16 byte count, that many bytes}; the last one may be cut short. The handler gets
// exactly each record's bytes.
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzPrefs.h"
#include "Vq/Chat/ChatEdit.h"
#include "Vq/Chat/ChatFilter.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint8_t* s_chatRecordFuzzInput = nullptr;
size_t s_chatRecordFuzzInputSize = 0;

[[noreturn]] void ChatRecordFuzzFail(const char* what, int line) {
    fprintf(stderr, "ChatAccountRecordFuzz: check failed at line %d: %s\ninput:", line, what);
    for (size_t i = 0; i < s_chatRecordFuzzInputSize; ++i) fprintf(stderr, " %02x", s_chatRecordFuzzInput[i]);
    fprintf(stderr, "\n");
    abort();
}
#define CHAT_RECORD_FUZZ_CHECK(ok) ((ok) ? (void)0 : ChatRecordFuzzFail(#ok, __LINE__))

const ChatLogCalls s_chatRecordFuzzCalls = {
    [](const wchar*, const wchar*, const wchar*) { return 1; },
    [](const uint8_t id[16], GcAccountMessage* entry) {
        // Ids starting with an odd byte are known, with a name made of the id's bytes.
        if (!(id[0] & 1)) return 0;
        memset(entry, 0, sizeof(*entry));
        memcpy(entry->id, id, 16);
        memcpy(entry->name1, id, 16);
        return 1;
    },
    [](const wchar*, uint32_t) {},
};

void ChatRecordFuzzPrefs() {
    PrefSeams* seams = FuzzPrefSeams("ChatAccountRecordFuzz");
    seams->accountTerritory = [] { return 0u; };
    PrefSetSeams(seams);
    ParamResetForTest();
    PrInitialize();
}

void ChatRecordFuzzCheckLog() {
    uint32_t position = 0, type;
    while (const wchar* line = ChatLogGetLine(&position, &type, nullptr)) {
        CHAT_RECORD_FUZZ_CHECK(type < CHAT_LOG_NO_TYPE && type != 7);
        CHAT_RECORD_FUZZ_CHECK(TextValidateCoded(line));
    }
}

// The UI root's part: every chat line goes into the log.
int32_t ChatRecordFuzzRoot(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    if (hdr->msgId == UI_MSG_CHAT_LINE) {
        const auto* line = (const UiMsgChatLine*)msg;
        CHAT_RECORD_FUZZ_CHECK(TextValidateCoded(line->text));
        ChatLogAdd(line->text, line->commType);
    }
    return 0;
}

void ChatRecordFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    const uint32_t root = FrameCreate(0, 0, 0, ChatRecordFuzzRoot, 0, nullptr);
    FrameSubscribeMsg(root, UI_MSG_CHAT_LINE);
    ChatLogTestSetCalls(&s_chatRecordFuzzCalls);
    ChatCreate();
    ChatEditEnable();
    size_t at = 0;
    while (at + 3 <= s_chatRecordFuzzInputSize) {
        const uint8_t selector = s_chatRecordFuzzInput[at];
        const uint32_t type = 45 + selector % 8 % 6;
        size_t bytes = s_chatRecordFuzzInput[at + 1] | (size_t)s_chatRecordFuzzInput[at + 2] << 8;
        at += 3;
        if (bytes > s_chatRecordFuzzInputSize - at) bytes = s_chatRecordFuzzInputSize - at;
        if (selector & 8) {
            const unsigned held = ChatLogTestHeldWhispers();
            ChatLogSetReady(held ? 1 : 0);
            CHAT_RECORD_FUZZ_CHECK(ChatLogTestHeldWhispers() == 0);
        }
        // Why: the handler gets a copy of exactly the record's bytes, so reading past them shows.
        std::vector<uint8_t> data(sizeof(EventPostHead) + bytes);
        const EventPostHead head = {type, 0, (uint32_t)bytes};
        memcpy(data.data(), &head, sizeof(head));
        if (bytes) memcpy(data.data() + sizeof(head), s_chatRecordFuzzInput + at, bytes);
        at += bytes;
        uint32_t handled = 0;
        const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)data.size(), &handled, nullptr};
        ChatLogOnAccountRecord(&hdr, data.data());
        ChatRecordFuzzCheckLog();
        TextReleaseBuffers();
    }
    ChatLogSetReady(1);
    CHAT_RECORD_FUZZ_CHECK(ChatLogTestHeldWhispers() == 0);
    TArray<wchar> set;
    ChatEditGetNameSet(&set);
    unsigned names = 0;
    for (unsigned i = 0; i < set.Count(); ++i) names += set[i] == 0;
    CHAT_RECORD_FUZZ_CHECK(names <= CHAT_EDIT_PARTNERS);
    ChatDestroy();
    ChatEditDisable();
    ChatLogTestSetCalls(nullptr);
}

} // namespace

int ChatAccountRecordFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    static bool s_started = [] {
        ChatRecordFuzzPrefs();
        ChatFilterTestSetSources(u"/nonexistent/ChatFilter.ini", nullptr, [] { return 1; });
        return true;
    }();
    (void)s_started;
    s_chatRecordFuzzInput = data;
    s_chatRecordFuzzInputSize = size;
    FuzzFrameStart(ChatRecordFuzzStart);
    FuzzFrameQuit();
    FuzzFrameClose();
    return 0;
}
