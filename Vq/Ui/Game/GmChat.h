// GmChat.h: the chat window (HUD child 13): its state button, the message and whisper-name edits, the filter
// bar, the chat log and the channel tabs; how a typed line is composed, recognised as a local command and
// sent; and the chat log's lines (GmChatLog), their colours and the rewrite that keeps every character a
// player typed literal while making template codes clickable. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr unsigned CHAT_TABS = 6;
constexpr uint32_t CHAT_TAB_NONE = 6;
constexpr unsigned CHAT_LOG_SIZE = 512;
// The message edit's capacity and the longest composed line, terminator included.
constexpr unsigned GM_CHAT_EDIT_CHARS = 121;
constexpr unsigned GM_CHAT_LINE_CHARS = 122;
constexpr unsigned GM_CHAT_NAME_CHARS = 20; // the whisper-name edit, terminator included
constexpr unsigned GM_CHAT_INSERT_MAX = 120;

enum : uint32_t {
    CHAT_STATE_CLOSED = 0,
    CHAT_STATE_OPEN = 1,
    CHAT_STATE_TEMPORARY = 2,
    CHAT_STATE_UNSET = 3,
};

// Messages of the window.
enum : unsigned {
    GM_CHAT_MSG_CLOSE = 85,
    GM_CHAT_MSG_FOCUS = 86,
    GM_CHAT_MSG_IS_CLOSED = 87, // result: uint32_t*, 1 when closed
    GM_CHAT_MSG_OPEN = 88,
    GM_CHAT_MSG_OPEN_TEMPORARY = 89,
    GM_CHAT_MSG_WHISPER = 90, // msg: a name, or null
};
// Children of the window.
enum : uint32_t {
    GM_CHAT_CHILD_STATE = 0,
    GM_CHAT_CHILD_MESSAGE = 1,
    GM_CHAT_CHILD_NAME = 2,
    GM_CHAT_CHILD_FILTERS = 3,
    GM_CHAT_CHILD_LOG = 4,
    GM_CHAT_CHILD_TABS = 5,
};
// Notifications of the edits (GmChatEditProc) and of the log to the window.
enum : unsigned {
    GM_CHAT_NOTIFY_PRESSED = 7,    // state button; the log: wparam the name of a name link
    GM_CHAT_NOTIFY_DESTROYING = 3, // FRAME_NOTIFY_DESTROYING of an edit
    GM_CHAT_NOTIFY_COLOUR = 13,    // result: uint32_t*, the message edit's text colour
    GM_CHAT_NOTIFY_KEY = 14,       // wparam: const FrameMsgKey*
};
// Messages of the state button and of the tab skin.
constexpr unsigned GM_CHAT_BTN_MSG_STATE = 96;  // msg: the state
constexpr unsigned GM_CHAT_PAGE_MSG_STATE = 94; // msg: the state
// Messages of the edits' class.
enum : unsigned {
    GM_CHAT_EDIT_MSG_INVALIDATE = 99,
    GM_CHAT_EDIT_MSG_WARNING = 100, // msg: text id; 100298 removes the warning tip
};
constexpr uint32_t GM_CHAT_EDIT_CHILD_WARNING = 0x1000000;

// OS keys the edits act on.
enum : uint32_t {
    GM_CHAT_KEY_ESCAPE = 9,
    GM_CHAT_KEY_ENTER = 20,
    GM_CHAT_KEY_TAB = 22,
    GM_CHAT_KEY_DOWN = 28,
    GM_CHAT_KEY_UP = 31,
    GM_CHAT_KEY_PAD_ENTER = 105,
    GM_CHAT_KEY_SLASH_COMMAND = 192, // the game key that opens the edit with "/"
};

// ---- Channels and composing

// The comm type of a tab code (0..5; another is a caller's mistake).
uint32_t GmChatTabToCommType(uint32_t tab);
// The designator character of a comm type; 0 for a comm type without one.
wchar GmChatCommTypeDesignator(uint32_t commType);
// The tab code of a tab hot key (OS keys 49..53 and 3); -1 for any other key.
int32_t GmChatKeyToTab(uint32_t key);
// Whether a message is sent as typed (it begins with one of ! " # $ % / @).
bool GmChatIsDesignated(const wchar* message);
// Composes the line for tab (below CHAT_TABS, else asserted) from the message and, on the whisper tab, the
// name: the message as typed, or the designator, the name and "," on tab 5, then the message. Cut to
// lineChars - 1 characters (lineChars above 0), always terminated. Returns the line's length.
unsigned GmChatComposeLine(uint32_t tab, const wchar* message, const wchar* name, wchar* line, unsigned lineChars);
// Whether a composed line holds something past its first character and the blanks after it.
bool GmChatLineHasContent(const wchar* line);

// The commands the window recognises in a message (GmChatClassifyCommand).
enum GmChatCommand : uint32_t {
    GM_CHAT_COMMAND_NONE = 0,
    GM_CHAT_COMMAND_WIKI,           // argument: the search text, empty for the wiki's start page
    GM_CHAT_COMMAND_REPORT,         // "/report" alone
    GM_CHAT_COMMAND_HELP,
    GM_CHAT_COMMAND_CHAT_DUMP,      // game masters only
    GM_CHAT_COMMAND_EXAMINE,        // game masters only
    GM_CHAT_COMMAND_TOGGLE_EXAMINE, // game masters only
};
// Splits a message that begins with "/" at the first blank and looks the word up (whole word, ASCII case
// ignored); the game-master words only when gameMaster. *argument (may be null) points into message at the
// first character after the blanks that follow the word (the terminator when none). A word longer than the
// line allows is no command.
GmChatCommand GmChatClassifyCommand(const wchar* message, bool gameMaster, const wchar** argument);
// Whether the argument of "/wiki" names something to search for (not only blanks).
bool GmChatWikiHasSearch(const wchar* argument);

// The message edit's text colour on a tab.
uint32_t GmChatTabColour(uint32_t tab);

// The tab hot key (OS key) of the tab in display order row (0..5).
uint32_t GmChatTabHotKey(unsigned row);

// ---- Frame procedures

int32_t GmChatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmChatBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmChatPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Whether a chat window exists.
bool GmChatIsCreated();

// ---- The chat log (GmChatLog.cpp)

enum : unsigned {
    GM_CHAT_LOG_MSG_ACTIVE = 85, // msg: 1 while the window is open
    GM_CHAT_LOG_MSG_TOUCH = 86,  // msg: touch input on or off
};
// Messages of a line control.
enum : unsigned {
    GM_CHAT_LINE_MSG_REBUILD = 85,
    GM_CHAT_LINE_MSG_IS_EXPIRED = 86, // result: uint32_t*
    GM_CHAT_LINE_MSG_SET_EXPIRED = 87,
    GM_CHAT_LINE_MSG_SET = 88,        // msg: const GmChatLineContent*
    GM_CHAT_LINE_MSG_HAS_TEXT = 89,   // result: uint32_t*
};
struct GmChatLineContent {
    const wchar* codedText;
    uint32_t commType;
    uint64_t fileTime;
};
constexpr float GM_CHAT_LINE_NEW_SECONDS = 18.5f;
constexpr float GM_CHAT_LINE_FADE_SECONDS = 2.5f;

// Colour A (the text) and colour B (the anchors) of a comm type.
uint32_t GmChatLogColourA(uint32_t commType);
uint32_t GmChatLogColourB(uint32_t commType);

int32_t GmChatLogProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmChatLogLineProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The template codes a line made clickable: each link's code and name (terminated, the name as shown) lie in
// one pool of text at the link's offsets.
struct GmChatTemplateLink {
    uint32_t linkId;
    uint32_t type;
    unsigned codeAt;
    unsigned nameAt;
};
struct GmChatTemplateLinks {
    TArray<GmChatTemplateLink> links;
    TArray<wchar> texts;
    void Clear() {
        links.Clear();
        texts.Clear();
    }
    const wchar* Code(unsigned i) const { return texts.Ptr() + links[i].codeAt; }
    const wchar* Name(unsigned i) const { return texts.Ptr() + links[i].nameAt; }
};
// What the rewrite of a line's decoded text needs from outside.
struct GmChatRewriteEnv {
    uint32_t commType;
    uint32_t colourA;
    // The template type of a code: 0 or 1, 2 or more when it is none.
    uint32_t (*templateType)(const wchar* code);
    // Cleans a literal run in place, keeping its length; 1 when the line must be suppressed.
    uint32_t (*filter)(wchar* text, uint32_t languageMode);
    uint32_t languageMode;
    const wchar* disclaimers[2]; // by template type; null reads as empty
};
// Rewrites the decoded text (length characters, not necessarily terminated) of a line into *out
// (terminated): the comm-type-11 paragraph rewrite, then the template rewrite; the player's part (after the
// first "<quote>") comes out as literal runs and template links only, each literal run cleaned by the
// filter before any markup is built. A suppressed line comes out empty. *links receives the template links
// (cleared first).
void GmChatLogRewrite(const GmChatRewriteEnv& env, const wchar* text, unsigned length, TArray<wchar>* out,
                      GmChatTemplateLinks* links);
