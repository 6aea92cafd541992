// CommCli.cpp: the ring of sent lines with the chat-line sender and the forward to the account server, the
// display of a coded line in chat, and the result-code texts.
#include "Vq/Comm/CommCli.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Comm/CommCliMsg.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Net/Cli/GcMsgRecord.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

namespace {

// The parameter types that carry player ids in a coded line.
constexpr unsigned COMM_PARAM_PLAYER_FIRST = 13;
constexpr unsigned COMM_PARAM_PLAYER_LAST = 15;

// The lines sent, each an owned copy or null, and the slot the next line takes.
wchar* s_commSentTexts[COMM_SENT_TEXTS];
unsigned s_commSentIndex;

GcMsgSink s_commSink;
FCommForwardText s_commForward;

void CommCliFreeRing() {
    for (wchar*& text : s_commSentTexts) {
        MemFree(text);
        text = nullptr;
    }
}

int CommCliRecvForwardText(const void* msg, void*) {
    CGcMsgFields fields(msg, COMM_SRV_FORWARD_TEXT_CMDS);
    CommCliForwardSentText(fields.Word());
    return 1;
}

// The result codes that have a text of their own; every other code has COMM_RESULT_TEXT_OTHER.
struct CommResultText {
    uint32_t code;
    uint32_t textId;
};
constexpr CommResultText COMM_RESULT_TEXTS[] = {
    {2, 1646},  {118, 1646}, {21, 501},  {23, 501},   {28, 715},   {31, 1275},
    {36, 499},  {37, 500},   {44, 1268}, {52, 1922},  {53, 1920},  {54, 1921},
    {55, 1918}, {65, 1924},  {91, 502},  {117, 1919}, {123, 1294}, {231, 83574},
};
static_assert(sizeof(COMM_RESULT_TEXTS) / sizeof(*COMM_RESULT_TEXTS) == 18, "result-code rows");
constexpr uint32_t COMM_RESULT_TEXT_OTHER = 1272;

} // namespace

const MsgRecvDesc COMM_SRV_RECV[] = {
    {COMM_SRV_FORWARD_TEXT_CMDS, sizeof(COMM_SRV_FORWARD_TEXT_CMDS) / sizeof(*COMM_SRV_FORWARD_TEXT_CMDS),
     CommCliRecvForwardText},
};
const unsigned COMM_SRV_RECV_COUNT = sizeof(COMM_SRV_RECV) / sizeof(*COMM_SRV_RECV);
static_assert(sizeof(COMM_SRV_RECV) / sizeof(*COMM_SRV_RECV) == COMM_SRV_MSG_COUNT, "one row per message");

// ---- Sending and forwarding

void CommCliSendText(const wchar* text, uint32_t value) {
    ASSERT(text);
    // The line goes out cut to the field; the ring keeps it whole, so a forward carries all of it.
    wchar line[COMM_CHAT_LINE_CHARS];
    StrCopy(line, text, COMM_CHAT_LINE_CHARS);
    TGcMsgRecord<s_commSink> record(COMM_CLI_CHAT_LINE_CMDS);
    record.Word(value).Text(line);
    // Why: the server names ring slots by the lines it received; a line that never left takes no slot, so
    // the two counts stay in step.
    if (!record.Send("CommCliSendText")) return;
    MemFree(s_commSentTexts[s_commSentIndex]);
    s_commSentTexts[s_commSentIndex] = StrDup(text);
    s_commSentIndex = (s_commSentIndex + 1) % COMM_SENT_TEXTS;
}

void CommCliForwardSentText(uint32_t slot) {
    if (slot >= COMM_SENT_TEXTS || !s_commSentTexts[slot]) return;
    // Why: the account message holds 255 characters; a longer line is cut rather than refused by the sender.
    wchar text[COMM_FORWARD_TEXT_CHARS];
    StrCopy(text, s_commSentTexts[slot], COMM_FORWARD_TEXT_CHARS);
    // A nonzero answer is an account connection that is not up: nothing went, and nothing is reported.
    (void)(s_commForward ? s_commForward : GcSendChatText)(text);
}

void CommCliFreeSentTexts() {
    CommCliFreeRing();
}

void CommCliReset() {
    s_commSentIndex = 0;
    CommCliFreeRing();
}

const wchar* CommCliGetSentText(uint32_t slot) {
    return slot < COMM_SENT_TEXTS ? s_commSentTexts[slot] : nullptr;
}

unsigned CommCliGetSentIndex() {
    return s_commSentIndex;
}

// ---- Showing a line

void CommCliDisplayCodedText(uint32_t commType, const wchar* codedText) {
    // Why: lines reach here from server messages through many modules; a bad one is dropped, not fatal.
    if (commType >= COMM_TYPES) {
        LogMsg(LOG_ERROR, "CommCliDisplayCodedText: chat type %u is not below %u; line dropped",
               (unsigned)commType, (unsigned)COMM_TYPES);
        return;
    }
    if (!codedText || !TextValidateCoded(codedText)) {
        LogMsg(LOG_ERROR, "CommCliDisplayCodedText: a malformed coded string of chat type %u; line dropped",
               (unsigned)commType);
        return;
    }
    const UiMsgChatLine line = {commType, TextTranslateParams(codedText, COMM_PARAM_PLAYER_FIRST,
                                                              COMM_PARAM_PLAYER_LAST, CharCliPlayerGetName)};
    FrameBroadcastMsg(UI_MSG_CHAT_LINE, (uintptr_t)&line, nullptr);
}

// ---- Texts

uint32_t CommCliGetResultTextId(uint32_t code) {
    for (const CommResultText& row : COMM_RESULT_TEXTS)
        if (row.code == code) return row.textId;
    return COMM_RESULT_TEXT_OTHER;
}

// ---- Test seams

void CommCliMsgTestSetConn(MsgConn* conn) {
    s_commSink.testConn = conn;
}

void CommCliTestSetForward(FCommForwardText forward) {
    s_commForward = forward;
}
