// ChatLog.cpp: the chat log's life, its ring of 512 lines, the whispers held until the game view is ready
// and their showing (the preference-85 gate, the sound of a new sender), and the base name of a player.
#include "Vq/Chat/ChatLogLocal.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Chat/ChatEdit.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Trade/Cli/TradeCli.h"

#include <cstring>
#include <vector>

namespace {

constexpr unsigned CHAT_TEXT_WHISPER = 1645; // {sender, text}
constexpr uint32_t CHAT_TYPE_WHISPER = 14;
constexpr uint32_t CHAT_SOUND_FLAGS = 64; // no handle: the sound plays on by itself

ChatLogState* s_log;
const ChatLogCalls* s_chatLogCalls;
const wchar* s_chatLogTestUserData;

bool ChatLogIsWhiteSpace(wchar ch) {
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

// The gate of flag preference 85: a member of the own party, a friend or a local entry, or a partner entry
// that is the current trade partner.
bool ChatLogWhisperAllowed(const wchar* name) {
    if (!PrGetFlag(CHAT_PREF_WHISPER_GATE)) return true;
    const uint32_t player = CharCliPlayerFindByName(name);
    if (player && PartyCliFindPlayer(0, player, nullptr)) return true;
    const FriendRecord* record = FriendFindByName(name);
    if (!record) record = FriendFindByCharacterName(name);
    if (!record) return false;
    if (record->category == FRIEND_CATEGORY_FRIEND || record->category == FRIEND_CATEGORY_LOCAL) return true;
    return record->category == FRIEND_CATEGORY_PARTNER && TradeCliIsPartner(name);
}

// Forgets senders quiet for three minutes, then notes this one: a sender not noted plays the sound.
void ChatLogNoteSender(ChatLogState* log, const wchar* name) {
    const uint32_t now = TimeGetMs();
    while (!log->senders.empty() &&
           (int32_t)(now - (log->senders.front().lastMs + CHAT_WHISPER_QUIET_MS)) >= 0) {
        log->senderTable.erase(log->senders.front().name);
        log->senders.pop_front();
    }
    const std::u16string key(name);
    auto found = log->senderTable.find(key);
    if (found == log->senderTable.end()) {
        log->senders.push_back({key, now});
        log->senderTable.emplace(key, std::prev(log->senders.end()));
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(CHAT_WHISPER_SOUND, path);
        ChatLogCallPlaySound(path, CHAT_SOUND_FLAGS);
        return;
    }
    found->second->lastMs = now;
    log->senders.splice(log->senders.end(), log->senders, found->second);
}

} // namespace

// ---- Shared with the log's other files

ChatLogState* ChatLogGet() {
    return s_log;
}

int ChatLogCallLoginPortal() {
    if (s_chatLogCalls && s_chatLogCalls->loginPortal)
        return s_chatLogCalls->loginPortal(nullptr, nullptr, nullptr);
    return GcLoginPortal(nullptr, nullptr, nullptr);
}

int ChatLogCallGetAccountMessage(const uint8_t id[16], GcAccountMessage* entry) {
    if (s_chatLogCalls && s_chatLogCalls->getAccountMessage)
        return s_chatLogCalls->getAccountMessage(id, entry);
    return GcGetAccountMessage(id, entry);
}

void ChatLogCallPlaySound(const wchar* fileName, uint32_t flags) {
    if (s_chatLogCalls && s_chatLogCalls->playSound) return s_chatLogCalls->playSound(fileName, flags);
    SndPlay(fileName, flags);
}

void ChatLogShow(uint32_t commType, const wchar* coded) {
    CommCliDisplayCodedText(commType, coded);
}

void ChatLogUserDataPath(wchar* dest, unsigned chars) {
    if (s_chatLogTestUserData)
        StrCopy(dest, s_chatLogTestUserData, chars);
    else
        InGetUserDataPath(dest, chars);
}

void ChatLogShowWhisper(const ChatLogWhisper& whisper) {
    if (!ChatLogWhisperAllowed(whisper.name)) return;
    if (s_log) ChatLogNoteSender(s_log, whisper.name);
    ChatEditAddWhisperName(whisper.name);
    // Why: both texts come from another player; control words would break the coded line.
    wchar name[CHAT_NAME_CHARS];
    TextCopyLiteral(name, whisper.name, CHAT_NAME_CHARS);
    std::vector<wchar> text(whisper.text.size() + 1);
    TextCopyLiteral(text.data(), whisper.text.c_str(), (unsigned)text.size());
    ChatLogShow(CHAT_TYPE_WHISPER, TextFormat(CHAT_TEXT_WHISPER, TEXT_PARAM_STR1, (const wchar*)name,
                                              TEXT_PARAM_STR1 + 1, (const wchar*)text.data()));
}

// ---- Life

void ChatCreate() {
    ChatLogCreate();
    ChatEditClear();
    EventRegisterHandler(EVENT_POSTED, ChatEditOnAccountRecord, 0);
    ChatEditSetMessageFragment(u"", 0);
    ChatEditSetWhisperNameFragment(u"", 0);
}

void ChatDestroy() {
    ChatLogDestroy();
    ChatEditClear();
}

void ChatLogCreate() {
    if (s_log) return;
    s_log = new ChatLogState();
    EventRegisterHandler(EVENT_POSTED, ChatLogOnAccountRecord, 0);
}

void ChatLogDestroy() {
    if (!s_log) return;
    EventUnregisterHandler(EVENT_POSTED, ChatLogOnAccountRecord);
    delete s_log;
    s_log = nullptr;
}

// ---- Lines

void ChatLogAdd(const wchar* codedText, uint32_t commType) {
    if (!s_log) return;
    ASSERT(codedText && "text");
    if (commType == COMM_TYPE_UNLOGGED) return;
    // Why: the lines are decoded again for a dump, which asserts on a malformed coded string.
    if (!TextValidateCoded(codedText)) {
        LogMsg(LOG_ERROR, "ChatLogAdd: a line of chat type %u is not a valid coded string; not kept",
               (unsigned)commType);
        return;
    }
    std::unique_ptr<ChatLogLine>& slot = s_log->lines[s_log->head];
    slot.reset(new ChatLogLine{commType, TimeGetFileTime(), std::u16string(codedText)});
    s_log->head = (s_log->head + 1) % CHAT_LOG_LINES;
}

const wchar* ChatLogGetLine(uint32_t* position, uint32_t* commType, uint64_t* time) {
    ASSERT(position && "index");
    ASSERT(commType && "type");
    if (s_log) {
        for (uint32_t i = *position; i < CHAT_LOG_LINES; ++i) {
            *position = i + 1;
            if (const ChatLogLine* line = s_log->lines[(s_log->head + i) % CHAT_LOG_LINES].get()) {
                *commType = line->commType;
                if (time) *time = line->time;
                return line->text.c_str();
            }
        }
    }
    *commType = CHAT_LOG_NO_TYPE;
    if (time) *time = 0;
    return nullptr;
}

// ---- Whispers

void ChatLogReady() {
    ASSERT(s_log && "s_log");
    ChatLogSetReady(1);
}

void ChatLogNotReady() {
    ChatLogSetReady(0);
}

void ChatLogSetReady(uint32_t ready) {
    if (!s_log) return;
    s_log->ready = ready;
    if (!ready) return;
    // Why: showing a whisper may reach code that adds more; take the held ones out first.
    std::vector<ChatLogWhisper> held = std::move(s_log->pending);
    s_log->pending.clear();
    for (const ChatLogWhisper& whisper : held) ChatLogShowWhisper(whisper);
}

// ---- Helpers

void ChatCopyBaseName(wchar* dest, const wchar* source, unsigned destCharCount) {
    ASSERT(dest && "dest");
    ASSERT(source && "source");
    ASSERT(destCharCount && "destCharCount");
    // The end of the name: the white space before the first word that starts with "(" or "[".
    unsigned end = 0, length = 0;
    bool wordStart = true;
    for (; source[length]; ++length) {
        const wchar ch = source[length];
        if (wordStart && (ch == u'(' || ch == u'[')) break;
        if (ChatLogIsWhiteSpace(ch)) {
            wordStart = true;
        } else {
            wordStart = false;
            end = length + 1;
        }
    }
    if (!source[length]) end = length;
    if (end > destCharCount - 1) end = destCharCount - 1;
    memcpy(dest, source, end * sizeof(wchar));
    dest[end] = 0;
}

// ---- Test seams

void ChatLogTestSetCalls(const ChatLogCalls* calls) {
    s_chatLogCalls = calls;
}

void ChatLogTestSetUserDataPath(const wchar* folder) {
    s_chatLogTestUserData = folder;
}

bool ChatLogTestExists() {
    return s_log != nullptr;
}

unsigned ChatLogTestHeldWhispers() {
    return s_log ? (unsigned)s_log->pending.size() : 0;
}
