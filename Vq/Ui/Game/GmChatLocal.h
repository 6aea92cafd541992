// GmChatLocal.h: what the chat window and the chat log ask of the modules around them (the mission, agent
// view, chat, account and character modules, the preferences, the URL table, the clock), as one table that
// tests replace. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

struct GmChatCalls {
    // The player and the map.
    uint32_t (*isObserver)();
    uint32_t (*isGameMaster)();
    uint32_t (*isOutpost)();          // MissionCliGetMap() == 0
    uint32_t (*isChatUnrestricted)(); // the district and mission lift the territory character rules
    uint32_t (*territory)();
    uint32_t (*manualSelection)();
    uint32_t (*target)();
    void (*setManualSelection)(uint32_t agent);
    uint32_t (*playerAgentByName)(const wchar* name); // a known player's valid agent, 0 when none
    const wchar* (*playerName)(uint32_t player);      // null when unknown
    // Preferences.
    uint32_t (*prefFlag)(uint32_t pref);
    void (*setPrefFlag)(uint32_t pref, uint32_t value);
    uint32_t (*prefValue)(uint32_t pref);
    void (*setPrefValue)(uint32_t pref, uint32_t value);
    uint32_t (*chatLanguageMode)();
    // The chat module.
    void (*sendText)(const wchar* line, uint32_t value);
    void (*displayCodedText)(uint32_t commType, const wchar* coded);
    void (*historyAdd)(const wchar* message);
    const wchar* (*historyPrev)();
    const wchar* (*historyNext)();
    void (*historyReset)();
    const wchar* (*lastWhisperName)();
    void (*getNameSet)(TArray<wchar>* set);
    void (*setMessageFragment)(const wchar* text, uint32_t hadFocus);
    void (*setNameFragment)(const wchar* text, uint32_t hadFocus);
    void (*getMessageFragment)(TArray<wchar>* text, uint32_t* hadFocus);
    void (*getNameFragment)(TArray<wchar>* text, uint32_t* hadFocus);
    void (*chatDump)();
    uint32_t (*isHidden)(uint32_t commType);
    uint32_t (*filterPref)(uint32_t commType); // PREF_FLAGS when none
    // The next stored line from *position (oldest first); null past the last.
    const wchar* (*logEnum)(uint32_t* position, uint32_t* commType, uint64_t* time);
    // Cleans text in place (ChatFilterApply); a suppressed text becomes empty.
    void (*filterApply)(wchar* text, uint32_t level);
    uint32_t (*templateType)(const wchar* code);
    // Opening a web page: the address of URL 20 and the wiki search.
    void (*urlGet)(unsigned urlId, unsigned chars, char* dest);
    void (*urlSearch)(const wchar* text, unsigned chars, char* dest);
    void (*openUrl)(const char* url);
    // The clock and the locale.
    uint64_t (*fileTime)();
    unsigned (*clockFormat)();
};
GmChatCalls GmChatDefaultCalls();
// Replaces the table; null restores the real calls.
void GmChatSetCallsForTest(const GmChatCalls* calls);
const GmChatCalls& GmChatCallsGet();

// Preferences the window and the log use.
enum : uint32_t {
    GM_CHAT_PREF_OUTPOST_PROMPT = 47,
    GM_CHAT_PREF_TIMESTAMPS = 86,
    GM_CHAT_PREF_HIDE_FIRST = 4,
    GM_CHAT_PREF_HIDE_LAST = 10,
};
// Texts.
enum : uint32_t {
    GM_CHAT_TEXT_NONE = 100298,
    GM_CHAT_TEXT_NAME_PROMPT = 730,
    GM_CHAT_TEXT_WHISPER_PROMPT = 729,
    GM_CHAT_TEXT_OUTPOST_PROMPT = 728,
    GM_CHAT_TEXT_TOO_LONG = 63457,
    GM_CHAT_TEXT_WARN_CONTROL = 715,
    GM_CHAT_TEXT_WARN_SCRIPT = 714,
    GM_CHAT_TEXT_LINE = 1643,
    GM_CHAT_TEXT_LINE_OBSERVED = 1644,
    GM_CHAT_TEXT_LINE_TYPE_1 = 36304,
    GM_CHAT_TEXT_NAME_TAG = 2067,
    GM_CHAT_TEXT_STAMP = 100270,
    GM_CHAT_TEXT_STAMP_SPACE = 8,
    GM_CHAT_TEXT_EMPTY = 1,
    GM_CHAT_TEXT_TYPE_13 = 57736,
    GM_CHAT_TEXT_DISCLAIMER_SKILL = 75648,
    GM_CHAT_TEXT_DISCLAIMER_EQUIP = 75647,
};
constexpr unsigned GM_CHAT_URL_WIKI = 20;

// The log's line added count (tests of the timestamp rebuild).
uint32_t GmChatLogTestAdded(uint32_t log);
