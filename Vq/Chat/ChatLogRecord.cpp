// ChatLogRecord.cpp: the account server's chat records on event 36 (whispers, results of chat operations,
// account notices) turned into chat lines, each read within the bytes it was posted with.
#include "Vq/Chat/ChatLogLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Chat/ChatEdit.h"
#include "Vq/Chat/ChatFilter.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    CHAT_REC_WHISPER = 45,
    CHAT_REC_RESULT = 46,
    CHAT_REC_NOTICE = 47,
    CHAT_REC_ACCOUNT_MESSAGE = 48,
    CHAT_REC_PLAYER_RESULT = 49,
    CHAT_REC_MESSAGE_COUNT = 50,
};

constexpr unsigned CHAT_RESULT_CHARS = 512;              // each string of record 46
constexpr unsigned CHAT_WHISPER_HEAD_BYTES = 4 + 2 * 20; // key and name before the text
// Two 32-bit words, then two fixed fields of 512 characters at two bytes each: 8 + 1024 + 1024 =
// 2056 bytes.
constexpr unsigned CHAT_RESULT_BYTES = 8 + 2 * 2 * CHAT_RESULT_CHARS;
constexpr unsigned CHAT_PLAYER_RESULT_HEAD_BYTES = 4 + 40; // code and the unused block before the name
constexpr unsigned CHAT_MESSAGE_COUNT_WARNING = 30;

constexpr uint32_t CHAT_TYPE_ACCOUNT = 13;

enum : unsigned {
    CHAT_TEXT_WHISPER_FAILED = 1917,
    CHAT_TEXT_ACCOUNT_NOTICE = 1925,
    CHAT_TEXT_ACCOUNT_MESSAGE = 1891,
    CHAT_TEXT_PLAYER_RESULT = 1890,
    CHAT_TEXT_MESSAGE_COUNT = 1892,
    CHAT_TEXT_MESSAGES_FULL = 1926,
};

// The result codes that need a step of their own in ChatOnResult; other codes only produce the
// general result line.
enum : uint32_t {
    CHAT_CODE_WHISPERED = 2,
    CHAT_CODE_WHISPER_OFFLINE = 118,
    CHAT_CODE_RELOGIN = 123,
    CHAT_CODE_TIMER = 231,
};

// Copied bytewise because the body carries no alignment promise. The four bytes at offset must lie
// inside the record; the size check in ChatLogOnAccountRecord ensures that for its callers here.
uint32_t ChatRecordWord(const uint8_t* data, unsigned offset) {
    uint32_t value;
    memcpy(&value, data + offset, 4);
    return value;
}

// Copies a text of at most maxChars characters from the record's bytes, as a literal: it ends at its
// terminator or at the record's end, and control words are left out. dest holds maxChars + 1.
void ChatRecordText(wchar* dest, const uint8_t* data, unsigned bytes, unsigned maxChars) {
    // Whole characters only: 7 bytes give 3 characters and the odd byte is ignored.
    const unsigned chars = bytes / 2 < maxChars ? bytes / 2 : maxChars;
    std::u16string text;
    for (unsigned i = 0; i < chars; ++i) {
        wchar ch;
        memcpy(&ch, data + 2 * i, 2);
        if (!ch) break;
        text += ch;
    }
    TextCopyLiteral(dest, text.c_str(), maxChars + 1);
}

// Record 45: a whisper. The copy is filtered; an emptied name or text drops it; the name shown is the one
// sent (the filtered name only decides).
void ChatOnWhisper(ChatLogState* log, const uint8_t* data, unsigned bytes) {
    ChatLogWhisper whisper;
    whisper.key = ChatRecordWord(data, 0);
    memcpy(whisper.name, data + 4, sizeof(whisper.name));
    // A name that fills all 20 characters arrives without a terminator; its last character is
    // given up so that later string calls stop inside the field.
    whisper.name[CHAT_NAME_CHARS - 1] = 0;
    // Unsigned, so it would wrap for a record shorter than the head; the caller has already
    // required 46 bytes, which leaves at least 2 here.
    const unsigned textBytes = bytes - CHAT_WHISPER_HEAD_BYTES;
    std::u16string text;
    bool terminated = false;
    // The i + 2 bound keeps a lone last byte from being read as half a character: with 5 text
    // bytes, only offsets 0 and 2 are read.
    for (unsigned i = 0; i + 2 <= textBytes; i += 2) {
        wchar ch;
        memcpy(&ch, data + CHAT_WHISPER_HEAD_BYTES + i, 2);
        if (!ch) {
            terminated = true;
            break;
        }
        text += ch;
    }
    if (!terminated) {
        LogMsg(LOG_ERROR,
               "ChatLogOnAccountRecord: a whisper whose text does not end within its %u bytes; "
               "dropped",
               bytes);
        return;
    }
    const uint32_t level = PrGetChatLanguageMode();
    // The filter works in place, so it gets a copy and whisper.name stays as sent.
    wchar name[CHAT_NAME_CHARS];
    memcpy(name, whisper.name, sizeof(name));
    ChatFilterApply(name, level);
    std::vector<wchar> filtered(text.begin(), text.end());
    // The collected text has no terminator, and the in-place filter needs one to find the end.
    filtered.push_back(0);
    ChatFilterApply(filtered.data(), level);
    if (!name[0] || !filtered[0]) return;
    whisper.text.assign(filtered.data());
    if (!log->ready) {
        // Held whispers are already filtered with the language mode of their arrival. The
        // preference gate and the sender's sound come later, when ChatLogSetReady passes them to
        // ChatLogShowWhisper.
        log->pending.push_back(std::move(whisper));
        return;
    }
    ChatLogShowWhisper(whisper);
}

// Record 46: the result of a chat operation, with its number and two texts.
void ChatOnResult(const uint8_t* data) {
    const uint32_t code = ChatRecordWord(data, 0);
    const uint32_t value = ChatRecordWord(data, 4);
    wchar s1[CHAT_RESULT_CHARS], s2[CHAT_RESULT_CHARS];
    // At most 511 characters are taken from each 512-character field, so a field without a
    // terminator loses its last character and still fits with the final 0.
    ChatRecordText(s1, data + 8, 2 * CHAT_RESULT_CHARS, CHAT_RESULT_CHARS - 1);
    ChatRecordText(s2, data + 8 + 2 * CHAT_RESULT_CHARS, 2 * CHAT_RESULT_CHARS, CHAT_RESULT_CHARS - 1);
    const uint32_t textId = CommCliGetResultTextId(code);
    switch (code) {
    case CHAT_CODE_WHISPERED:
        ChatEditAddWhisperName(s1);
        break;
    case CHAT_CODE_WHISPER_OFFLINE:
        // This line comes in addition to the general one after the switch, so an offline partner
        // yields two notices.
        ChatLogShow(CHAT_TYPE_NOTICE,
                    TextFormat(CHAT_TEXT_WHISPER_FAILED, TEXT_PARAM_STR1, (const wchar*)s1));
        ChatEditAddWhisperName(s1);
        break;
    case CHAT_CODE_RELOGIN:
        // The portal's session gives a new token; nothing is shown.
        ChatLogCallLoginPortal();
        return;
    case CHAT_CODE_TIMER: {
        const uint32_t words[3] = {0, 0, 1};
        FrameBroadcastMsg(UI_MSG_ACCOUNT_TIMER_WARNING, (uintptr_t)words, nullptr);
        break;
    }
    default:
        break;
    }
    // Reached by every code except the relogin one. Both strings went through ChatRecordText, so
    // they enter the coded line as literals.
    ChatLogShow(CHAT_TYPE_NOTICE, TextFormat(textId, TEXT_PARAM_NUM1, value, TEXT_PARAM_STR1,
                                             (const wchar*)s1, TEXT_PARAM_STR1 + 1, (const wchar*)s2));
}

// The record holds only a 16-byte id; the name shown comes from the entry the account client
// returns for it. Without an entry nothing is shown.
void ChatOnAccountMessage(const uint8_t* data) {
    GcAccountMessage entry;
    if (!ChatLogCallGetAccountMessage(data, &entry)) return;
    wchar name[CHAT_NAME_CHARS];
    ChatRecordText(name, (const uint8_t*)entry.name1, sizeof(entry.name1), CHAT_NAME_CHARS - 1);
    ChatLogShow(CHAT_TYPE_NOTICE, TextFormat(CHAT_TEXT_ACCOUNT_MESSAGE, TEXT_PARAM_STR1, (const wchar*)name));
}

void ChatOnPlayerResult(const uint8_t* data, unsigned bytes) {
    const uint32_t code = ChatRecordWord(data, 0);
    // The name takes whatever follows the 44-byte head. A record of exactly 44 bytes gives 0 here,
    // a one-character buffer and an empty name.
    const unsigned nameBytes = bytes - CHAT_PLAYER_RESULT_HEAD_BYTES;
    std::vector<wchar> name(nameBytes / 2 + 1);
    ChatRecordText(name.data(), data + CHAT_PLAYER_RESULT_HEAD_BYTES, nameBytes, nameBytes / 2);
    // Code 0 has its own text; only nonzero codes go through the shared result table.
    const unsigned textId = code ? CommCliGetResultTextId(code) : CHAT_TEXT_PLAYER_RESULT;
    ChatLogShow(CHAT_TYPE_NOTICE, TextFormat(textId, TEXT_PARAM_STR1, (const wchar*)name.data()));
}

void ChatOnMessageCount(const uint8_t* data) {
    const uint32_t count = ChatRecordWord(data, 0);
    ChatLogShow(CHAT_TYPE_NOTICE, TextFormat(CHAT_TEXT_MESSAGE_COUNT, TEXT_PARAM_NUM1, count));
    // The warning follows the count as a second line: 29 shows the count alone, 30 shows both.
    if (count >= CHAT_MESSAGE_COUNT_WARNING) ChatLogShow(CHAT_TYPE_NOTICE, TextGet(CHAT_TEXT_MESSAGES_FULL));
}

} // namespace

void ChatLogOnAccountRecord(const EventHdr* hdr, const void* data) {
    ChatLogState* log = ChatLogGet();
    ASSERT(log && "s_log");
    EventPostHead head;
    const uint8_t* body;
    if (!EventPostRead(hdr, data, &head, &body)) return;
    const unsigned bytes = head.bytes;
    // The smallest size for each type is settled before any handler runs, because the handlers
    // read fixed offsets and subtract head sizes without checking again.
    unsigned needed;
    switch (head.type) {
    case CHAT_REC_WHISPER:
        needed = CHAT_WHISPER_HEAD_BYTES + 2; // at least the text's terminator
        break;
    case CHAT_REC_RESULT:
        needed = CHAT_RESULT_BYTES;
        break;
    case CHAT_REC_NOTICE:
    case CHAT_REC_MESSAGE_COUNT:
        needed = 4;
        break;
    case CHAT_REC_ACCOUNT_MESSAGE:
        // The whole id, since the body is handed on directly as the 16-byte key of the lookup.
        needed = 16;
        break;
    case CHAT_REC_PLAYER_RESULT:
        needed = CHAT_PLAYER_RESULT_HEAD_BYTES;
        break;
    default:
        return;
    }
    // Only a lower limit: a longer record passes, and whispers and player results use the extra
    // bytes as text.
    if (bytes < needed) {
        LogMsg(LOG_ERROR, "ChatLogOnAccountRecord: record %u has %u bytes, fewer than its %u; dropped",
               head.type, bytes, needed);
        return;
    }
    switch (head.type) {
    case CHAT_REC_WHISPER:
        return ChatOnWhisper(log, body, bytes);
    case CHAT_REC_RESULT:
        return ChatOnResult(body);
    case CHAT_REC_NOTICE:
        // A zero word is accepted but shows nothing.
        if (ChatRecordWord(body, 0)) ChatLogShow(CHAT_TYPE_ACCOUNT, TextGet(CHAT_TEXT_ACCOUNT_NOTICE));
        return;
    case CHAT_REC_ACCOUNT_MESSAGE:
        return ChatOnAccountMessage(body);
    case CHAT_REC_PLAYER_RESULT:
        return ChatOnPlayerResult(body, bytes);
    case CHAT_REC_MESSAGE_COUNT:
        return ChatOnMessageCount(body);
    default:
        return;
    }
}
