// MissionCliNotice.cpp: the text notices the game server builds piece by piece or names by a match event and
// whose side it concerns, the environment's fades and fireworks, the music state, and the values and signals
// the client only passes on to the interface.
#include "Vq/Mission/Cli/MissionCliClock.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Mission/Cli/MissionCliMatchLocal.h"
#include "Vq/Mission/Cli/MissionCliModules.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Stands in for the team's name in a notice when the event has no team or its team has colour 0.
constexpr unsigned MISSION_NOTICE_TEXT_NO_TEAM = 3;
constexpr unsigned MISSION_NOTICE_TEXT_MATCH_LINE = 2652;
constexpr unsigned MISSION_NOTICE_TEXT_SECOND_14 = 2653;
// Table rows run from 0 to 17, and events past them are ignored. Raising this count without adding
// rows gives zeroed rows, whose text id 0 shows nothing.
constexpr unsigned MISSION_NOTICE_EVENTS = 18;
constexpr float MISSION_NOTICE_VALUE = -1.0f;
constexpr uint32_t MISSION_NOTICE_FIREWORKS_START_MODES = 2; // modes 0 and 1 start, and pick the palette
constexpr uint32_t MISSION_NOTICE_FIREWORKS_STOP_MODE = 2;

// The decoded record of 392, whose character id is a fixed block the field reader does not walk.
struct MissionMsgCharCreate {
    // The message is cast straight to this layout, so the order and size of the members must match
    // the decoder's output. The id, character id and name fill the first 60 bytes, and the summary
    // starts at 68 and runs to the record's end at 1092.
    uint32_t id;
    uint8_t characterId[MISSION_ID_BYTES];
    wchar name[MISSION_NAME_CHARS];
    uint32_t value;
    uint32_t count;
    uint8_t summary[MISSION_SUMMARY_BYTES];
};
// Stops the build if a changed constant or padding moves a member away from where the decoder puts
// it.
static_assert(offsetof(MissionMsgCharCreate, value) == 60 && sizeof(MissionMsgCharCreate) == 1092,
              "decoded record of 392");

// ---- Match notices

// A text of a match notice: its id (0: no notice) and whether the team's name is its parameter.
struct MissionNoticeText {
    // Sixteen bits hold the ids used here; the largest in the table is 58608.
    uint16_t id;
    bool team;
};
enum MissionNoticeColor : uint8_t {
    MISSION_NOTICE_COLOR_DEFAULT,
    MISSION_NOTICE_COLOR_RED,
    MISSION_NOTICE_COLOR_WHITE,
    MISSION_NOTICE_COLOR_RED_OWN_PLAYER,     // red for the own side when not observing, else the default
    MISSION_NOTICE_COLOR_RED_OWN_ELSE_GREEN, // red for the own side; otherwise white observing, else green
};
enum MissionNoticeSecond : uint8_t {
    MISSION_NOTICE_SECOND_NONE,
    MISSION_NOTICE_SECOND_TEXT,       // text 2653
    MISSION_NOTICE_SECOND_MATCH_LINE, // with the own side's text when not observing
};
// One row per event, indexed by the event number. The own columns apply when the event's team is
// the player's own team. Without a team the other columns apply, so a row with no text there stays
// silent for players.
struct MissionNoticeEvent {
    MissionNoticeText own, other;                 // not observing
    MissionNoticeText observerOwn, observerOther; // observing
    MissionNoticeSecond second;
    MissionNoticeColor color;
};
constexpr MissionNoticeText MissionNoticeNone = {0, false};
constexpr MissionNoticeText MissionNoticeId(uint16_t id) {
    return {id, false};
}
// The text must take a string parameter, since MissionNoticeMatchEvent fills it with the name of
// the team's colour.
constexpr MissionNoticeText MissionNoticeTeam(uint16_t id) {
    return {id, true};
}
// Event 13 shows nothing.
constexpr MissionNoticeEvent MISSION_NOTICE_EVENT_TABLE[MISSION_NOTICE_EVENTS] = {
    {MissionNoticeId(2628), MissionNoticeNone, MissionNoticeNone, MissionNoticeNone,
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_RED},
    {MissionNoticeId(2629), MissionNoticeNone, MissionNoticeNone, MissionNoticeNone,
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_RED},
    {MissionNoticeId(2630), MissionNoticeId(2631), MissionNoticeTeam(2632), MissionNoticeTeam(2632),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_DEFAULT},
    {MissionNoticeId(37712), MissionNoticeId(54519), MissionNoticeTeam(54520), MissionNoticeTeam(54520),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_DEFAULT},
    {MissionNoticeId(2636), MissionNoticeTeam(2638), MissionNoticeId(2636), MissionNoticeTeam(2638),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_DEFAULT},
    {MissionNoticeId(2633), MissionNoticeId(2634), MissionNoticeTeam(2635), MissionNoticeTeam(2635),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_DEFAULT},
    {MissionNoticeId(2639), MissionNoticeNone, MissionNoticeTeam(2640), MissionNoticeTeam(2640),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_RED_OWN_PLAYER},
    {MissionNoticeId(2641), MissionNoticeId(2641), MissionNoticeId(2641), MissionNoticeId(2641),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_WHITE},
    {MissionNoticeId(2642), MissionNoticeId(2642), MissionNoticeId(2642), MissionNoticeId(2642),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_WHITE},
    {MissionNoticeId(2643), MissionNoticeId(2644), MissionNoticeTeam(2645), MissionNoticeTeam(2645),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_DEFAULT},
    {MissionNoticeId(28139), MissionNoticeId(28139), MissionNoticeId(28139), MissionNoticeId(28139),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_DEFAULT},
    {MissionNoticeId(54746), MissionNoticeId(54745), MissionNoticeTeam(54747), MissionNoticeTeam(54747),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_RED_OWN_ELSE_GREEN},
    {MissionNoticeId(58608), MissionNoticeId(58608), MissionNoticeId(58608), MissionNoticeId(58608),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_RED_OWN_ELSE_GREEN},
    {MissionNoticeNone, MissionNoticeNone, MissionNoticeNone, MissionNoticeNone, MISSION_NOTICE_SECOND_NONE,
     MISSION_NOTICE_COLOR_DEFAULT},
    {MissionNoticeId(2646), MissionNoticeId(2646), MissionNoticeId(2646), MissionNoticeId(2646),
     MISSION_NOTICE_SECOND_TEXT, MISSION_NOTICE_COLOR_WHITE},
    {MissionNoticeId(2647), MissionNoticeId(2647), MissionNoticeId(2647), MissionNoticeId(2647),
     MISSION_NOTICE_SECOND_NONE, MISSION_NOTICE_COLOR_WHITE},
    {MissionNoticeId(2648), MissionNoticeNone, MissionNoticeTeam(2649), MissionNoticeTeam(2649),
     MISSION_NOTICE_SECOND_MATCH_LINE, MISSION_NOTICE_COLOR_DEFAULT},
    {MissionNoticeId(2650), MissionNoticeNone, MissionNoticeTeam(2651), MissionNoticeTeam(2651),
     MISSION_NOTICE_SECOND_MATCH_LINE, MISSION_NOTICE_COLOR_DEFAULT},
};

// The record lives on this function's stack and only points at the texts, so its address is good
// for the duration of the broadcast and no longer. A null text2 means there is no second line.
void MissionNoticeBroadcast(const wchar* text, const wchar* text2, uint32_t color) {
    const MissionUiNotice record = {text, text2, 0, MISSION_NOTICE_VALUE, color};
    FrameBroadcastMsg(UI_MSG_NOTICE, (uintptr_t)&record, nullptr);
}

// Whether the match line shows: not on missions of types 0, 3 and 16.
bool MissionNoticeHasMatchLine() {
    // Why: the type is the current mission's constant data, which asserts without a mission; a notice between
    // maps keeps its line.
    if (MissionCliGetMission() >= MISSIONS) return true;
    const uint32_t type = MissionCliGetMissionType();
    return type != 0 && type != 3 && type != 16;
}

// Works in four steps: find the team and whether it is the player's own, pick the text from the
// event's row, settle the colour, then add the second line. For example, event 2 about the
// player's own team shows text 2630 in green, and about another team 2631 in red; an observer sees
// 2632 with the team's name.
void MissionNoticeMatchEvent(uint32_t event, uint32_t teamToken) {
    const MissionCliMatchState* match = MissionMatchGet();
    const MissionTeamParty* team = nullptr;
    // Token 0 means the event concerns no team. A token that is not in the table drops the notice,
    // because neither its side nor its name could be told.
    if (teamToken) {
        team = match->teams.FindKey32(teamToken);
        if (!team) return;
    }
    const bool observer = MissionCliIsObserver() != 0;
    bool own = false;
    if (team) {
        const uint32_t ownPartyId = MissionCliModPartyGetOwnPartyId();
        // Party id 0 means the player has no party. The range check keeps the id from indexing
        // past the array, and a slot may also hold null.
        const MissionTeamParty* ownTeam = ownPartyId && ownPartyId < match->teamByPartyId.Count()
                                              ? match->teamByPartyId[ownPartyId]
                                              : nullptr;
        // Sides are compared by token, so every party of the player's team counts as own.
        own = ownTeam && ownTeam->teamToken == teamToken;
    }
    // The event comes from the server and is checked before it indexes the table.
    if (event >= MISSION_NOTICE_EVENTS) return;
    const MissionNoticeEvent& row = MISSION_NOTICE_EVENT_TABLE[event];
    // An observer can have an own side too. Only event 4 tells the two observer columns apart:
    // 2636 for the own side, 2638 with the team's name for another.
    const MissionNoticeText text =
        observer ? (own ? row.observerOwn : row.observerOther) : (own ? row.own : row.other);
    // Id 0 marks a column without a notice. Event 13 ends here for everybody, events 0 and 1 for
    // observers and for players of other teams.
    if (!text.id) return;

    uint32_t defaultColor;
    // A player gets green for the own side and red otherwise, also when there is no team. An
    // observer gets the light shade of the team's colour, or green when the team is missing or has
    // colour 0.
    if (!observer || !team)
        defaultColor = own || observer ? MISSION_NOTICE_GREEN : MISSION_NOTICE_RED;
    else
        defaultColor = team->color ? ConstColorGetArgbLight(team->color) : MISSION_NOTICE_GREEN;
    uint32_t color = defaultColor;
    // The row may override the default. Event 6 turns red for a player of the team concerned,
    // while an observer of the same event keeps the team's shade.
    switch (row.color) {
    case MISSION_NOTICE_COLOR_RED:
        color = MISSION_NOTICE_RED;
        break;
    case MISSION_NOTICE_COLOR_WHITE:
        color = MISSION_NOTICE_WHITE;
        break;
    case MISSION_NOTICE_COLOR_RED_OWN_PLAYER:
        if (own && !observer) color = MISSION_NOTICE_RED;
        break;
    case MISSION_NOTICE_COLOR_RED_OWN_ELSE_GREEN:
        color = own ? MISSION_NOTICE_RED : observer ? MISSION_NOTICE_WHITE : MISSION_NOTICE_GREEN;
        break;
    case MISSION_NOTICE_COLOR_DEFAULT:
        break;
    }

    const wchar* coded;
    if (text.team) {
        // ConstColorGetName yields a text id rather than a string, so it still has to go through
        // TextGet before it can be a parameter.
        const unsigned teamText =
            team && team->color ? ConstColorGetName(team->color) : MISSION_NOTICE_TEXT_NO_TEAM;
        coded = TextFormat(text.id, TEXT_PARAM_SEGMENT1, TextGet(teamText));
    } else {
        coded = TextGet(text.id);
    }
    const wchar* second = nullptr;
    // Event 14 adds its second line for everyone. Events 16 and 17 add the match line only for a
    // player of the own side on a mission type that has it, with the match value last stored by
    // MissionCliRecvMatchValue.
    if (row.second == MISSION_NOTICE_SECOND_TEXT)
        second = TextGet(MISSION_NOTICE_TEXT_SECOND_14);
    else if (row.second == MISSION_NOTICE_SECOND_MATCH_LINE && own && !observer &&
             MissionNoticeHasMatchLine())
        second =
            TextFormat(MISSION_NOTICE_TEXT_MATCH_LINE, TEXT_PARAM_NUM1, MissionCliGetContext()->matchValue);
    MissionNoticeBroadcast(coded, second, color);
}

// ---- Text and notice messages

int MissionCliRecvNoticeAppend(const void* msg, void*) {
    // Pieces gather in the context's noticeText until an end or show message takes the whole text
    // and empties it.
    const wchar* text = CMissionMsgFields(msg, MISSION_SRV_NOTICE_APPEND_CMDS).Text();
    TArray<wchar>& builder = MissionCliGetContext()->noticeText;
    const unsigned chars = StrLen(text);
    // The limit counts characters without the terminator, so a text of exactly the maximum is
    // accepted. A piece that would pass it is dropped whole; the text gathered so far stays, and a
    // later, shorter piece can still be added.
    if (builder.Count() + chars > MISSION_NOTICE_CHARS_MAX) {
        LogMsg(LOG_ERROR, "MissionCliRecvNoticeAppend: the notice would pass %u characters; piece dropped",
               MISSION_NOTICE_CHARS_MAX);
        return 1;
    }
    // StrLen leaves out the terminator, so the next piece continues directly after this one.
    builder.Add(text, chars);
    return 1;
}

// The builder's text, terminated, handed to show; the builder is empty afterwards.
template <typename F> void MissionNoticeFinish(F show) {
    // Shared by the end and show messages, which differ only in how they present the text.
    TArray<wchar>& builder = MissionCliGetContext()->noticeText;
    // The pieces carry no terminator, so one is added here. With no pieces received, show gets an
    // empty string.
    builder.Add(0);
    // The pointer leads into the builder, which is cleared next, so show must not keep it.
    show((const wchar*)builder.Ptr());
    // Without this the next notice would be appended behind the old terminator and readers would
    // see the old text again.
    builder.Clear();
}

int MissionCliRecvNoticeEnd(const void* msg, void*) {
    // Any nonzero word makes the notice green, zero makes it red.
    const uint32_t good = CMissionMsgFields(msg, MISSION_SRV_NOTICE_END_CMDS).Word();
    MissionNoticeFinish([good](const wchar* text) {
        MissionNoticeBroadcast(text, nullptr, good ? MISSION_NOTICE_GREEN : MISSION_NOTICE_RED);
    });
    return 1;
}

int MissionCliRecvNoticeShow(const void*, void*) {
    // Takes the same gathered text as the end message but sends it under another interface
    // message, without a colour.
    MissionNoticeFinish([](const wchar* text) {
        const MissionUiText record = {text};
        FrameBroadcastMsg(UI_MSG_GAME_0A2, (uintptr_t)&record, nullptr);
    });
    return 1;
}

int MissionCliRecvStateText(const void* msg, void*) {
    // This text arrives complete in one message and leaves the gathered pieces untouched.
    const MissionUiText record = {CMissionMsgFields(msg, MISSION_SRV_STATE_TEXT_CMDS).Text()};
    FrameBroadcastMsg(UI_MSG_NOTICE_TEXT, (uintptr_t)&record, nullptr);
    return 1;
}

int MissionCliRecvMatchNotice(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_MATCH_NOTICE_CMDS);
    // The fields are read into locals first, because C++ does not fix the order in which call
    // arguments are evaluated and the reader hands out fields in sequence.
    const uint32_t event = f.Word();
    const uint32_t teamToken = f.Word();
    MissionNoticeMatchEvent(event, teamToken);
    return 1;
}

int MissionCliRecvMatchValue(const void* msg, void*) {
    // Only stored. It is shown when a later event 16 or 17 builds its match line, so a new value
    // does not change a notice already sent.
    MissionCliGetContext()->matchValue = CMissionMsgFields(msg, MISSION_SRV_MATCH_VALUE_CMDS).Word();
    return 1;
}

// ---- Environment and music

int MissionCliRecvEnvFade(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_ENV_FADE_CMDS);
    const uint32_t tag = f.Word();
    const uint32_t value = f.Word();
    const uint32_t ms = f.Word();
    // The server sends milliseconds and the map takes seconds: 1500 becomes 1.5.
    MapEnvFade(tag, value, (float)ms / 1000.0f);
    return 1;
}

int MissionCliRecvEnvEffect(const void* msg, void*) {
    const uint32_t mode = CMissionMsgFields(msg, MISSION_SRV_ENV_EFFECT_CMDS).Word();
    // Mode 2 stops the fireworks, modes 0 and 1 go on to start them, and anything higher is
    // ignored.
    if (mode == MISSION_NOTICE_FIREWORKS_STOP_MODE) {
        MapStopFireworks();
        return 1;
    }
    if (mode >= MISSION_NOTICE_FIREWORKS_START_MODES) return 1;
    constexpr unsigned files = sizeof(MISSION_FIREWORKS_FILES) / sizeof(*MISSION_FIREWORKS_FILES);
    wchar paths[files][3];
    // Every file id in the table is turned into a path in its own row of the local buffer.
    for (unsigned i = 0; i < files; ++i) FileIdToPath(MISSION_FIREWORKS_FILES[i], paths[i]);
    // The table's order matters: entries 0 to 3 are the textures, while 4 and 5 are passed as
    // separate arguments, so it needs at least six entries.
    const wchar* const textures[4] = {paths[0], paths[1], paths[2], paths[3]};
    MapStartFireworks(textures, paths[4], paths[5], mode);
    return 1;
}

int MissionCliRecvMusicState(const void* msg, void*) {
    AvSetMusicState(CMissionMsgFields(msg, MISSION_SRV_MUSIC_STATE_CMDS).Word());
    return 1;
}

// ---- Passed on

int MissionCliRecvServerStats(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_SERVER_STATS_CMDS);
    const float value1 = f.Float();
    const uint32_t value2 = f.Word();
    GcSetNetStats(value1, value2);
    return 1;
}

int MissionCliRecvCharSummary(const void* msg, void*) {
    // Read through the struct instead of the field reader, which does not walk the character id's
    // block.
    const auto* r = (const MissionMsgCharCreate*)msg;
    // Why: character creation takes the summary into a record of this size; a longer one would overrun it.
    if (r->count > MISSION_CHAR_CREATE_SUMMARY_MAX) {
        LogMsg(LOG_ERROR, "MissionCliRecvCharSummary: a summary of %u bytes where at most %u fit; dropped",
               r->count, MISSION_CHAR_CREATE_SUMMARY_MAX);
        return 1;
    }
    // The id is copied, but name and summary point into the received message, so the record is
    // only good while this handler runs.
    MissionUiCharCreate record;
    memcpy(record.id, r->characterId, sizeof(record.id));
    record.name = r->name;
    record.value = r->value;
    record.count = r->count;
    record.summary = r->summary;
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_DATA, (uintptr_t)&record, nullptr);
    return 1;
}

int MissionCliRecvAckRequest(const void*, void*) {
    // The answer goes to the server before the interface is told, so whatever the interface sends
    // in response to the broadcast follows the acknowledgement.
    CMissionMsgRecord(MISSION_CLI_ACK_CMDS).Send("MissionCliRecvAckRequest");
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_READY, 0, nullptr);
    return 1;
}

int MissionCliRecvUi097(const void* msg, void*) {
    const MissionUiWord record = {CMissionMsgFields(msg, MISSION_SRV_UI_097_CMDS).Word()};
    FrameBroadcastMsg(UI_MSG_MISSION_097, (uintptr_t)&record, nullptr);
    return 1;
}

int MissionCliRecvUi099(const void* msg, void*) {
    const MissionUiWord record = {CMissionMsgFields(msg, MISSION_SRV_UI_099_CMDS).Word()};
    FrameBroadcastMsg(UI_MSG_MISSION_099, (uintptr_t)&record, nullptr);
    return 1;
}

int MissionCliRecvUi09A(const void* msg, void*) {
    const uint32_t value = CMissionMsgFields(msg, MISSION_SRV_UI_09A_CMDS).Word();
    // Only the value 2 becomes 1; every other value, 0 and 1 included, becomes 0.
    const MissionUiMission09A record = {0, value == 2 ? 1u : 0u};
    FrameBroadcastMsg(UI_MSG_MISSION_09A, (uintptr_t)&record, nullptr);
    return 1;
}

int MissionCliRecvMissionNotice(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_MISSION_NOTICE_CMDS);
    UiMsgCharSummary record;
    // The three words are taken in the order the message holds them, so these assignments must not
    // be rearranged.
    record.mission = f.Word();
    record.value = f.Word();
    record.flag = f.Word();
    FrameBroadcastMsg(UI_MSG_SEND_CHAR_SUMMARY, (uintptr_t)&record, nullptr);
    return 1;
}

// 390 releases a list the client never fills; 397 has no effect.
int MissionCliRecvNoEffect(const void*, void*) {
    return 1;
}

} // namespace

// Pairs each message id with its handler. A handler has internal linkage, so this table is the way
// other code reaches it, and a new one needs a row here.
const MissionRecvRow MISSION_RECV_NOTICE[] = {
    {MISSION_SRV_NOTICE_END, MissionCliRecvNoticeEnd},
    {MISSION_SRV_NOTICE_SHOW, MissionCliRecvNoticeShow},
    {MISSION_SRV_TAG_RELEASE, MissionCliRecvNoEffect},
    {MISSION_SRV_MATCH_VALUE, MissionCliRecvMatchValue},
    {MISSION_SRV_CHAR_SUMMARY, MissionCliRecvCharSummary},
    {MISSION_SRV_ACK_REQUEST, MissionCliRecvAckRequest},
    {MISSION_SRV_UI_097, MissionCliRecvUi097},
    {MISSION_SRV_UI_099, MissionCliRecvUi099},
    {MISSION_SRV_MSG_397, MissionCliRecvNoEffect},
    {MISSION_SRV_ENV_FADE, MissionCliRecvEnvFade},
    {MISSION_SRV_MATCH_NOTICE, MissionCliRecvMatchNotice},
    {MISSION_SRV_UI_09A, MissionCliRecvUi09A},
    {MISSION_SRV_SERVER_STATS, MissionCliRecvServerStats},
    {MISSION_SRV_MUSIC_STATE, MissionCliRecvMusicState},
    {MISSION_SRV_STATE_TEXT, MissionCliRecvStateText},
    {MISSION_SRV_ENV_EFFECT, MissionCliRecvEnvEffect},
    {MISSION_SRV_NOTICE_APPEND, MissionCliRecvNoticeAppend},
    {MISSION_SRV_MISSION_NOTICE, MissionCliRecvMissionNotice},
};
// Derived from the array, so it follows when rows are added or removed.
const unsigned MISSION_RECV_NOTICE_COUNT = sizeof(MISSION_RECV_NOTICE) / sizeof(*MISSION_RECV_NOTICE);
