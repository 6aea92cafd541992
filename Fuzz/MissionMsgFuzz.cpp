// MissionMsgFuzz.cpp: any bytes as the game server's mission messages (366 to 433) through the decoder and
// the real handlers of the mission receive table, in the reads the fuzzer chooses with the clock moved after
// each (scores run, bars fill, the feat and observable-match answers age), on a fresh property context
// holding the mission state (its clock 30 s before the millisecond wrap), with a frame subscribed to every UI
// message the module broadcasts: the frame reads each message's record and asks the queries a window asks,
// and answers the load-map query as the input says. After every read the map state holds together and the
// match state's queries answer within their ranges; afterwards MissionCliResetState leaves no match data, and
// the property context's destroyers free the rest (LeakSanitizer checks). The travel's links are empty (no
// login client, downloader or modules above; TravelMsgFuzz follows those messages).
//
// Input: byte 0: bits 0-3 how many of the next bytes are reads, bit 4 MissionCliResetState after the first
// read (the connection closed while messages still come), bit 5 the clock steps in quarter seconds rather
// than 8 ms (so that the minute a feat list answers ends), bit 6 the interface takes the maps it is offered,
// bit 7 the interface asks for the observable matches and the last feat list it was told of after each read.
// Each read byte is its read's length and, times the step, the milliseconds the clock moves after it. Then
// the stream: a message's 16-bit id, then its fields.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzDispatch.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/Mission/MissionCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t MISSION_MSG_FUZZ_STEP_MS = 8;
constexpr uint32_t MISSION_MSG_FUZZ_LONG_STEP_MS = 256;
constexpr uint32_t MISSION_MSG_FUZZ_START_MS = 0u - 30000; // the tick 30 s before the wrap
constexpr unsigned MISSION_MSG_FUZZ_SCORES = 256;          // score entry indexes (a byte)
constexpr unsigned MISSION_MSG_FUZZ_FEAT_POSITIONS = 256;  // feat positions (a byte)

constexpr unsigned MISSION_MSG_FUZZ_UI[] = {
    UI_MSG_MISSION_08C,
    UI_MSG_CHAPTER_MASKS,
    UI_MSG_DISTRICT_INSTANCE,
    UI_MSG_MAP_LOAD,
    UI_MSG_FEAT_LIST,
    UI_MSG_PROGRESS_BAR_ADDED,
    UI_MSG_PROGRESS_BAR_REMOVED,
    UI_MSG_PROGRESS_BAR_CHANGED,
    UI_MSG_SCORE_ENTRY_SET,
    UI_MSG_SCORE_ENTRY_REMOVED,
    UI_MSG_OBSERVE_LIST,
};

// What the running input has the interface do, and the last feat list it was told of.
uint32_t s_missionMsgFuzzTakeMap;
bool s_missionMsgFuzzFeatSeen;
MissionUiFeatList s_missionMsgFuzzFeat;

// A text the module hands out: terminated (ASan reports a read past its buffer or of a freed one).
void MissionMsgFuzzText(const wchar* text) {
    if (text) (void)StrLen(text);
}

void MissionMsgFuzzCheckFeats(uint32_t id, uint32_t subkey) {
    for (unsigned position = 0; position < MISSION_MSG_FUZZ_FEAT_POSITIONS; ++position) {
        const MissionCliFeatEntry* entry = MissionCliFeatGet(id, subkey, position);
        if (!entry) continue;
        if (entry->id != id || entry->subkey != subkey || entry->position != position ||
            entry->nameCount > FEAT_NAMES || !entry->title)
            abort();
        MissionMsgFuzzText(entry->title);
        for (unsigned i = 0; i < FEAT_NAMES; ++i) {
            if ((i < entry->nameCount) != (entry->names[i] != nullptr)) abort();
            MissionMsgFuzzText(entry->names[i]);
        }
    }
}

// Whether bar id is live; a live bar's record within its ranges.
bool MissionMsgFuzzCheckBar(uint32_t id) {
    MissionCliProgressRecord bar;
    if (!MissionCliProgressGet(id, &bar)) return false;
    if (bar.id != id || !std::isfinite(bar.rate) || !std::isfinite(bar.fill)) abort();
    if ((bar.text1 && !*bar.text1) || (bar.text2 && !*bar.text2)) abort();
    MissionMsgFuzzText(bar.text1);
    MissionMsgFuzzText(bar.text2);
    return true;
}

void MissionMsgFuzzCheckObserve() {
    const uint32_t count = MissionCliObserveGetCount();
    for (unsigned i = 0; i < count; ++i) {
        const MissionCliObserveData* data = MissionCliObserveGetEntry(i);
        if (!data || data->teamCount > OBSERVE_TEAMS || !MissionCliObserveFind(data->gameKey)) abort();
        for (unsigned t = 0; t < OBSERVE_TEAMS; ++t) {
            const MissionCliObserveTeam& team = data->teams[t];
            if ((t < data->teamCount) != (team.name != nullptr) || team.color > COLOR_ID_LAST) abort();
            MissionMsgFuzzText(team.name);
        }
    }
    if (MissionCliObserveGetEntry(count)) abort();
}

// The frame of the interface: every record as a window reads it.
int32_t MissionMsgFuzzListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case UI_MSG_MAP_LOAD: {
        const auto* load = (const UiMsgMapLoad*)msg;
        // Why: 405 offers the map with the current mission, which is none until 409 or 420 names one.
        if (load->mission != MissionCliGetMission() || load->mapKind != MissionCliGetMap() ||
            !(load->facing >= 0 && load->facing <= 2 * 3.1415927f))
            abort();
        MissionMsgFuzzText(load->mapFile);
        *load->result = s_missionMsgFuzzTakeMap;
        break;
    }
    case UI_MSG_DISTRICT_INSTANCE:
        if ((int32_t)msg != MissionCliGetDistrictInstance()) abort();
        break;
    case UI_MSG_FEAT_LIST: {
        const auto* list = (const MissionUiFeatList*)msg;
        s_missionMsgFuzzFeat = *list;
        s_missionMsgFuzzFeatSeen = true;
        MissionMsgFuzzCheckFeats(list->id, list->subkey);
        break;
    }
    case UI_MSG_PROGRESS_BAR_ADDED:
    case UI_MSG_PROGRESS_BAR_REMOVED: // before the bar goes
    case UI_MSG_PROGRESS_BAR_CHANGED:
        if (!MissionMsgFuzzCheckBar(((const MissionUiWord*)msg)->value)) abort();
        break;
    case UI_MSG_SCORE_ENTRY_SET: {
        const auto* set = (const MissionUiScoreSet*)msg;
        if (set->index >= MISSION_MSG_FUZZ_SCORES || !set->entry->text1 || !set->entry->text2) abort();
        MissionMsgFuzzText(set->entry->text1);
        MissionMsgFuzzText(set->entry->text2);
        (void)MissionCliGetScoreTime(set->index);
        break;
    }
    case UI_MSG_OBSERVE_LIST:
        MissionMsgFuzzCheckObserve();
        break;
    default:
        break;
    }
    return 0;
}

void MissionMsgFuzzStarted(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    const uint32_t frame = FrameCreate(0, 0, 0, MissionMsgFuzzListener, 0, nullptr);
    for (unsigned id : MISSION_MSG_FUZZ_UI) FrameSubscribeMsg(frame, id);
}

void MissionMsgFuzzStop() {
    FuzzFrameQuit();
    FuzzFrameClose();
}

// The map state: mission and map kind set and cleared together, every id in its table's range.
void MissionMsgFuzzCheckMap(const MissionContext* c) {
    if (c->map > MISSION_MAP_NONE || c->mission > MISSIONS ||
        (c->map == MISSION_MAP_NONE) != (c->mission == MISSIONS))
        abort();
    if (c->ownMap > MISSION_MAP_NONE || c->ownMission > MISSIONS || c->districtLanguage > LANGUAGES) abort();
    if (StrLen(c->playerName) >= MISSION_PLAYER_NAME_CHARS) abort();
    if (c->mission < MISSIONS) {
        (void)MissionCliGetMissionFlags();
        (void)MissionCliGetWorld();
        for (uint32_t mapFlag : {0u, 1u})
            if (MissionCliGetGameType(c->mission, mapFlag) > GAME_TYPES) abort();
    }
    (void)MissionCliGetChapterMaskPvm();
    (void)MissionCliGetChapterMaskPvp();
    for (unsigned feature = 0; feature < CLIENT_FEATURES; ++feature)
        if (ClientFeatureIsEnabled(feature) > 1) abort();
}

// The teams of a game map: every party a token names is found and answers within its ranges.
void MissionMsgFuzzCheckTeams() {
    if (MissionCliGetMap() != MISSION_MAP_GAME) return;
    TArray<uint32_t> tokens;
    MissionCliGetTeamTokens(&tokens);
    if (tokens.Count() != MissionCliGetTeamPartyCount()) abort();
    for (unsigned i = 0; i < tokens.Count(); ++i) {
        if (!MissionCliValidateTeam(tokens[i])) abort();
        for (unsigned index = 0;; ++index) {
            const uint32_t party = MissionCliFindTeam(tokens[i], index);
            if (!party) break;
            if (MissionCliGetTeamValue(party) > COLOR_ID_LAST) abort();
            (void)MissionCliGetTeamPartyStatus(party);
            (void)MissionCliGetTeamPartyNumber1(party);
            (void)MissionCliGetTeamPartyNumber2(party);
            (void)MissionCliGetTeamPartyCape(party);
        }
    }
}

// After every read and every clock step.
void MissionMsgFuzzCheck() {
    MissionMsgFuzzCheckMap(MissionCliGetContext());
    MissionMsgFuzzCheckTeams();
    MissionMsgFuzzCheckObserve();
    for (unsigned index = 0; index < MISSION_MSG_FUZZ_SCORES; ++index) (void)MissionCliGetScoreTime(index);
    for (uint32_t id = 0; id < PROGRESS_BARS; ++id) (void)MissionMsgFuzzCheckBar(id);
}

// After MissionCliResetState: no match data is left.
void MissionMsgFuzzCheckEmpty() {
    MissionMsgFuzzCheck();
    for (uint32_t id = 0; id < PROGRESS_BARS; ++id)
        if (MissionMsgFuzzCheckBar(id)) abort();
    if (MissionCliObserveGetCount() || MissionCliValidateTeam(0)) abort();
    for (unsigned index = 0; index < MISSION_MSG_FUZZ_SCORES; ++index)
        if (MissionCliGetScoreTime(index)) abort();
    if (s_missionMsgFuzzFeatSeen &&
        MissionCliFeatGet(s_missionMsgFuzzFeat.id, s_missionMsgFuzzFeat.subkey, 0))
        abort();
}

void MissionMsgFuzzStep(uint32_t ms) {
    TimeAdvance(ms);
    MissionCliProgressAdvance((float)ms / 1000);
}

// What the interface asks after a read when the input says so.
void MissionMsgFuzzAsk() {
    MissionCliRequestObserveList();
    if (s_missionMsgFuzzFeatSeen) MissionCliFeatRequest(s_missionMsgFuzzFeat.id, s_missionMsgFuzzFeat.subkey);
}

} // namespace

int MissionMsgFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = (FuzzArchiveOpen("MissionMsgFuzz"), FuzzFrameStart(MissionMsgFuzzStarted),
                                 atexit(MissionMsgFuzzStop), MissionCliRegisterMessages(),
                                 g_missionCliTravelLinks = MissionCliTravelLinks{}, true);
    (void)s_ready;
    if (size < 2 || size > 16384) return 0;
    const unsigned readCount = data[0] & 0xF;
    const bool resetAfterFirst = data[0] & 0x10;
    const uint32_t stepMs = data[0] & 0x20 ? MISSION_MSG_FUZZ_LONG_STEP_MS : MISSION_MSG_FUZZ_STEP_MS;
    const bool ask = data[0] & 0x80;
    if (size < 1 + (size_t)readCount) return 0;
    const uint8_t* steps = data + 1;
    const uint8_t* stream = steps + readCount;
    const uint8_t* end = data + size;
    s_missionMsgFuzzTakeMap = (data[0] >> 6) & 1;
    s_missionMsgFuzzFeatSeen = false;

    PropContext* process = PropContextGet();
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    TimeSetRealTime(0x01D9000000000000ull, MISSION_MSG_FUZZ_START_MS);
    MissionMsgFuzzCheck();
    MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    FuzzDispatchInReads(conn, steps, readCount, stream, end, [&](unsigned i, int ok) {
        MissionMsgFuzzCheck();
        if (!ok) return false;
        if (i == 0 && resetAfterFirst) {
            MissionCliResetState();
            MissionMsgFuzzCheckEmpty();
        }
        if (ask) MissionMsgFuzzAsk();
        MissionMsgFuzzStep(i < readCount ? steps[i] * stepMs : 2 * stepMs);
        MissionMsgFuzzCheck();
        return true;
    });
    MsgConnDestroy(conn, false, 0);
    MissionCliResetState();
    MissionMsgFuzzCheckEmpty();
    PropContextSet(process);
    PropContextDestroy(prop); // the mission state's destroyer
    return 0;
}
