// CharMsgUi.h: the UI messages the handlers of the server's character messages broadcast themselves (values
// the module keeps no state of, handed on to the windows), each with a pointer to its record on the sender's
// stack. Texts are the message's, valid during the broadcast; those marked player-written came from another
// player as typed (names, speech) and must be shown as text, never read as a coded string's markup.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Char/Cli/ChCliQuest.h"

#include <cstdint>

enum : unsigned {
    CHAR_UI_AGENT_RESET = 0x10000007,     // CharUiAgentReset: the controlled character's view was reset (190)
    CHAR_UI_SPEECH = 0x1000000c,          // CharUiSpeech (158)
    CHAR_UI_AGENT_TEXT = 0x10000017,      // CharUiAgentSays (165)
    CHAR_UI_HEADLINE = 0x10000028,        // CharUiText (51)
    CHAR_UI_NOTICE = 0x10000029,          // CharUiNotice (61)
    CHAR_UI_FIFTHS = 0x10000034,          // CharUiFifths (107)
    CHAR_UI_PARTY_NOTICE_0 = 0x10000040,  // CharUiWords {value, flags bit 0, flags bit 1} (131 kind 0)
    CHAR_UI_PARTY_NOTICE_1 = 0x10000041,  // CharUiWords {value} (kind 1)
    CHAR_UI_PARTY_NOTICE_2 = 0x10000042,  // CharUiWords {value, flags} (kind 2)
    CHAR_UI_PARTY_NOTICE_3 = 0x10000043,  // no record (kinds 3, 4 and 5: this id and the next two)
    CHAR_UI_LISTS_B = 0x10000052,         // CharUiLists: list 1, then list 0 (212)
    CHAR_UI_NOTICE_EMPTY = 0x10000053,    // no record (213)
    CHAR_UI_SKILL_COPY = 0x10000054,      // CharUiWords {target skill} (214)
    CHAR_UI_SKILL_BAR = 0x1000005e,       // CharUiWords {agent}: the bar changed (223)
    CHAR_UI_TEMPLATE_MODE = 0x10000061,   // CharUiWords {value} (223)
    CHAR_UI_NAMED_NOTICE = 0x1000006e,    // CharUiNamedNotice (253)
    CHAR_UI_PAIR = 0x10000071,            // CharUiPair (69)
    CHAR_UI_PAIR_AGENT = 0x10000073,      // CharUiPairAgent (70)
    CHAR_UI_PAIR_POINT = 0x10000074,      // CharUiPairPoint (71)
    CHAR_UI_INTERACT_NOTICE = 0x100000a3, // CharUiInteractNotice (126)
    CHAR_UI_UNLOCK = 0x100000a5,          // CharUiWords {agent, bit, whether it is set} (130)
    CHAR_UI_AGENT_SPEAK = 0x100000a6,     // CharUiAgentSpeak (129)
    CHAR_UI_DIALOG_NOTICE = 0x100000b6,   // CharUiWords {byte, value} (198)
    CHAR_UI_ENTRY_LIST = 0x100000b7,      // CharUiEntryList (120)
    CHAR_UI_LISTS_C = 0x100000ba,         // CharUiListsValue: list 0, then list 1 (225)
    CHAR_UI_DIALOG_CLOSE = 0x100000bb,    // CharUiWords {byte} (204)
    CHAR_UI_NOTICE_15 = 0x100000bc,       // CharUiWords {15, value, value} (206)
    CHAR_UI_NOTICE_PAIR = 0x100000bd,     // CharUiWords {value, value} (247)
    CHAR_UI_HINT = 0x100000e1,            // CharUiHint (122)
    CHAR_UI_HINT_CLOSE = 0x100000e2,      // CharUiWords {value} (123)
    CHAR_UI_LOG_OPEN = 0x1000014b,        // CharUiWords {0, 0, 1} (184)
    CHAR_UI_MISSION_NOTICE = 0x10000158,  // CharUiMissionNotice (150)
    CHAR_UI_SCORE_TEXT = 0x1000015d,      // CharUiScoreText (192)
    CHAR_UI_SCORE_SET = 0x1000015e,       // no record: the scores were replaced (193)
    CHAR_UI_SCORE_UPDATE = 0x1000015f,    // CharUiWords {the score store's current value} (194)
};

// Up to four plain words, as the id's comment lists them.
struct CharUiWords {
    uint32_t words[4];
};
struct CharUiText {
    const wchar* text;
};
struct CharUiAgentReset {
    uint32_t agent;
};
struct CharUiSpeech {
    uint32_t value;
    const wchar* name; // player-written
    const wchar* text; // player-written
    uint32_t zero;
    uint32_t channel;
};
struct CharUiAgentSays {
    uint32_t agent;
    const wchar* text; // player-written
    uint32_t zero[2];
};
// Why this order: UI message 0x10000029 has one record whichever module sends it (the mission module's notices
// too, Vq/Mission/Cli/MissionCliClock.h), {text, second text, word, -1.0, colour}, and the view reads it so.
struct CharUiNotice {
    const wchar* codedText; // null when empty
    const wchar* text;      // null when empty
    uint32_t byte;
    float minusOne; // always -1.0
    uint32_t value; // the view shows it as the label's colour (ARGB)
};
struct CharUiFifths {
    float fifths; // the byte / 5
    uint32_t value;
};
struct CharUiLists { // 212
    uint32_t count1;
    const uint32_t* values1;
    uint32_t count0;
    const uint32_t* values0;
};
struct CharUiListsValue { // 225
    uint32_t value;
    uint32_t count0;
    const uint32_t* values0;
    uint32_t count1;
    const uint32_t* values1;
};
struct CharUiNamedNotice {
    const wchar* name; // player-written
    uint32_t value;
};
struct CharUiPair {
    float x, y;
};
struct CharUiPairAgent {
    float x, y;
    uint32_t agent;
};
struct CharUiPairPoint {
    float x, y;
    float pointX, pointY;
    uint32_t plane;
    uint32_t word; // 0
};
struct CharUiInteractNotice {
    uint32_t kind;
    const wchar* text;
    uint32_t a, b;
};
struct CharUiAgentSpeak {
    uint32_t one; // always 1
    uint32_t agent;
    const wchar* text; // the coded text of message 128, or null
};
// One repetition of message 120.
struct CharUiEntry {
    uint32_t id;    // the repetition's first field
    uint32_t zero1; // 0
    uint32_t kind;  // always 20
    uint32_t value; // its second field
    uint32_t zero2; // 0
    uint32_t c, d;  // its third and fourth fields
    uint32_t flags; // bit 1 when its fifth field is not 0
};
constexpr uint32_t CHAR_UI_ENTRY_KIND = 20;
constexpr uint32_t CHAR_UI_ENTRY_FLAG_SET = 0x2;
struct CharUiEntryList {
    uint32_t value;
    uint32_t count;
    const CharUiEntry* entries;
};
struct CharUiHint { // the layout of the UI's hint record
    uint32_t hintId;
    const wchar* texts[3];
    uint32_t milliseconds; // the server's seconds * 1000 + 500
    uint32_t values[4];
};
constexpr uint32_t CHAR_HINT_ID_BIT_CLIENT = 0x10000000; // the client's own hints; never from the server
struct CharUiMissionNotice {
    uint32_t zero;
    uint32_t count;                      // 1, or 0 (entry null) when a and c are both 0
    const CharUiQuestNotifyEntry* entry; // {4, a, c, b}
    uint32_t codeB, codeA;               // each flag word's bits 0 and 1 as 0 to 3
};
struct CharUiScoreText {
    uint32_t value1;
    const wchar* text1;
    uint32_t value2;
    const wchar* text2;
    uint32_t value3;
};
