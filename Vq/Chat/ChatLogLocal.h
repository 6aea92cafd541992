// ChatLogLocal.h: what the chat log's files share: the log object, the held whisper, the account-client
// and sound calls behind their seams, and the one way the log shows its own lines.
#pragma once

#include "Vq/Chat/ChatLog.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct ChatLogLine {
    uint32_t commType;
    uint64_t time; // file time of its arrival
    std::u16string text;
};

// A whisper as the account server sent it: the name unfiltered, the text filtered.
struct ChatLogWhisper {
    uint32_t key; // carried, not read here
    wchar name[CHAT_NAME_CHARS];
    std::u16string text;
};

// A player who whispered lately, and when (ms tick).
struct ChatLogSender {
    std::u16string name;
    uint32_t lastMs;
};

struct ChatLogState {
    uint32_t head = 0;  // the slot the next line takes
    uint32_t ready = 0; // whispers shown at once (1) or held (0)
    std::unique_ptr<ChatLogLine> lines[CHAT_LOG_LINES];
    // Recent senders: the list in order of last whisper (least recent first), the table by name.
    std::list<ChatLogSender> senders;
    std::unordered_map<std::u16string, std::list<ChatLogSender>::iterator> senderTable;
    std::vector<ChatLogWhisper> pending;
};

constexpr uint32_t CHAT_TYPE_NOTICE = 10; // the log's own notices

ChatLogState* ChatLogGet(); // null when there is no log

// The calls behind the seams.
int ChatLogCallLoginPortal();
int ChatLogCallGetAccountMessage(const uint8_t id[16], GcAccountMessage* entry);
void ChatLogCallPlaySound(const wchar* fileName, uint32_t flags);

// Shows a received whisper: the preference-85 gate, the sound of a new sender, the partner, the line.
void ChatLogShowWhisper(const ChatLogWhisper& whisper);
// Shows the coded line as commType (CommCliDisplayCodedText).
void ChatLogShow(uint32_t commType, const wchar* coded);

// The folder dumps go under: the test's, else the user data folder.
void ChatLogUserDataPath(wchar* dest, unsigned chars);
