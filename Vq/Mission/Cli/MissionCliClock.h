// MissionCliClock.h: the small things the game server drives during a map: the mission clock that runs on its
// own between messages (382 to 386), the text notices built from several messages or chosen by a match event
// (378, 379, 391, 400, 412, 431), the environment's fades and fireworks, the music state, and the values and
// signals passed on to the interface (390, 392, 394 to 397, 399, 404, 410, 411, 426, 433). The game thread,
// with the mission state's property context current.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

struct MissionRecvRow;

constexpr uint32_t MISSION_CLOCK_FLAG_SHOWN1 = 0x1;  // from the server, shown to the interface
constexpr uint32_t MISSION_CLOCK_FLAG_SHOWN2 = 0x2;  // likewise
constexpr uint32_t MISSION_CLOCK_FLAG_RUNNING = 0x4; // the time is the start tick, else the elapsed ms

// Why: the server appends to a notice piece by piece; the builder stops growing here, and a piece that would
// pass it is logged at Error and dropped.
constexpr unsigned MISSION_NOTICE_CHARS_MAX = 4096;
// A new character's summary record as character creation takes it (392): at most this many bytes; a longer
// one is logged at Error and dropped.
constexpr unsigned MISSION_CHAR_CREATE_SUMMARY_MAX = 64;

// The notice's colours (ARGB).
constexpr uint32_t MISSION_NOTICE_GREEN = 0xff00ff00;
constexpr uint32_t MISSION_NOTICE_RED = 0xffff0000;
constexpr uint32_t MISSION_NOTICE_WHITE = 0xffffffff;

// The records of the UI messages the handlers broadcast (ids in Vq/UiMsg/UiMsg.h), each valid during the
// broadcast.
// UI_MSG_CLOCK_CHANGED: the clock's two shown flags and its text. UI_MSG_CLOCK_REMOVED: no record.
struct MissionUiClock {
    uint32_t flag1; // MISSION_CLOCK_FLAG_SHOWN1 as 0/1
    uint32_t flag2; // MISSION_CLOCK_FLAG_SHOWN2 as 0/1
    const wchar* text;
};
// UI_MSG_NOTICE: a notice the HUD shows.
struct MissionUiNotice {
    const wchar* text;  // coded string
    const wchar* text2; // coded string or null
    uint32_t zero;      // 0
    float value;        // -1.0
    uint32_t color;     // ARGB
};
// UI_MSG_GAME_0A2 and UI_MSG_NOTICE_TEXT: a text.
struct MissionUiText {
    const wchar* text;
};
// UI_MSG_CHAR_CREATE_DATA: the character just created (392).
struct MissionUiCharCreate {
    uint32_t id[4]; // the 16-byte character id
    const wchar* name;
    uint32_t value;
    uint32_t count; // bytes of summary, at most MISSION_CHAR_CREATE_SUMMARY_MAX
    const uint8_t* summary;
};
// UI_MSG_MISSION_09A.
struct MissionUiMission09A {
    uint32_t zero;  // 0
    uint32_t isTwo; // 1 when the server's value is 2, else 0
};
// UI_MSG_MISSION_097 and UI_MSG_MISSION_099 carry MissionUiWord {value} (MissionCliMatch.h);
// UI_MSG_SEND_CHAR_SUMMARY UiMsgCharSummary (Vq/UiMsg/UiMsg.h); UI_MSG_CHAR_CREATE_READY no record.

// The milliseconds the mission clock shows in *ms and 1: with limit 0 the time run, else the time left (0
// once the limit is reached). 0, and 0 in *ms, without a clock or mission state.
uint32_t MissionCliGetClock(uint32_t* ms);

// The content files of the fireworks (426), as archive file ids: the particles' four textures, the sky's
// texture and the sound.
constexpr uint32_t MISSION_FIREWORKS_FILES[6] = {158346, 277110, 33265, 277110, 277110, 158358};

// The receive rows: the clock's (382 to 386, MissionCliClock.cpp) and the notices' and pass-through
// messages' (MissionCliNotice.cpp). Every handler returns 1.
extern const MissionRecvRow MISSION_RECV_CLOCK[];
extern const unsigned MISSION_RECV_CLOCK_COUNT;
extern const MissionRecvRow MISSION_RECV_NOTICE[];
extern const unsigned MISSION_RECV_NOTICE_COUNT;
