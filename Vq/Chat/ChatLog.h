// ChatLog.h: the chat log: the last 512 lines shown in chat (coded strings with their chat type and time),
// whispers and chat notices from the account server (its records 45 to 50 on event 36) turned into chat
// lines, and the dump of the log to "ChatDumps\vq%03u.txt" in the user data folder. Process globals; the
// game thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Event/Event.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstdint>

constexpr unsigned CHAT_LOG_LINES = 512;
constexpr uint32_t CHAT_LOG_NO_TYPE = 15;          // the chat type ChatLogGetLine answers past the last line
constexpr uint32_t CHAT_WHISPER_SOUND = 152357;    // content sound file of a new whisperer
constexpr uint32_t CHAT_WHISPER_QUIET_MS = 180000; // a sender's next whisper within this plays no sound
constexpr uint32_t CHAT_PREF_WHISPER_GATE = 85;    // flag preference: whispers only from party and friends
constexpr unsigned CHAT_NAME_CHARS = 20;           // a player name's field, terminator included

// ---- Life

// Creates the log (once), clears the chat edit state, registers its event-36 handler and resets both saved
// edit fragments to the empty string. The UI root calls it when the game's interface is built.
void ChatCreate();
// Destroys the log and clears the chat edit state (its handler unregistered). Nothing when there is none.
void ChatDestroy();
// Makes the log when there is none: empty, not ready; registers ChatLogOnAccountRecord for event 36 on the
// active context (priority 0).
void ChatLogCreate();
// Frees the held whispers, the lines and the recent senders, unregisters the handler; the log is gone.
void ChatLogDestroy();

// ---- Lines

// Stores a copy of the coded line (not null) with commType and the current file time, over the oldest
// when the log holds 512. Nothing without a log; chat type 7 (COMM_TYPE_UNLOGGED) is never stored; a line
// that is not a valid coded string is dropped with an Error line.
void ChatLogAdd(const wchar* codedText, uint32_t commType);
// The next line from *position on (start with 0: the oldest), *position then past it: its coded text
// (valid until the slot is overwritten or the log destroyed), type and time. Past the last line, or
// without a log: null, type CHAT_LOG_NO_TYPE, time 0. Null position or commType asserts; time may be null.
const wchar* ChatLogGetLine(uint32_t* position, uint32_t* commType, uint64_t* time);
// Writes the lines of the types the player does not hide, decoded, to the next free "vq%03u.txt" of the
// user data folder's "ChatDumps" (UTF-16LE, CR LF, with the final 0), then shows text 37650 with its path
// as chat type 10; no free number shows 37651. Nothing to write: no file and no line. The file is written
// when the decode finishes (possibly later, on this thread).
void ChatLogDump();

// ---- Whispers

// Incoming whispers are shown at once while ready, held (in arrival order) while not. ChatLogReady asserts
// that the log exists; ChatLogNotReady and ChatLogSetReady without a log do nothing.
void ChatLogReady();    // UI message 0x10000070: the game view reports its agents
void ChatLogNotReady(); // UI_MSG_GAME_LEAVE
// Stores the flag; a nonzero one shows the held whispers, oldest first, and forgets them.
void ChatLogSetReady(uint32_t ready);
// The event-36 handler: account records 45 (a whisper), 46 (a chat result), 47 (an account notice), 48
// (an account message arrived), 49 (a result about a player), 50 (the count of account messages); others
// are left alone. Each record is read within its posted bytes: one too short for its type is dropped with
// an Error line. Asserts that the log exists.
void ChatLogOnAccountRecord(const EventHdr* hdr, const void* data);

// ---- Helpers

// Copies a player's name without its bracketed suffix: up to the first word that starts with "(" or "["
// and without the white space before it; cut to destCharCount - 1 characters, always terminated. Null dest
// or source, or a count of 0, asserts.
void ChatCopyBaseName(wchar* dest, const wchar* source, unsigned destCharCount);
// 1 for every language id but 7, which is never offered for chat. Inline: the mission module's ready
// message asks it without linking the chat module.
inline uint32_t ChatLanguageIsAvailable(uint32_t language) {
    return language != 7 ? 1 : 0;
}

// ---- Test seams

// The account-client and sound calls the log makes (each null: the real one).
struct ChatLogCalls {
    int (*loginPortal)(const wchar* loginName, const wchar* password, const wchar* character);
    int (*getAccountMessage)(const uint8_t id[16], GcAccountMessage* entry);
    void (*playSound)(const wchar* fileName, uint32_t flags);
};
void ChatLogTestSetCalls(const ChatLogCalls* calls); // null: all the real ones
// The folder dumps go under instead of the user data folder (null: InGetUserDataPath again).
void ChatLogTestSetUserDataPath(const wchar* folder);
// Whether the log exists and how many whispers it holds back.
bool ChatLogTestExists();
unsigned ChatLogTestHeldWhispers();
