// TravelMsgFuzz.cpp: any bytes as the game server's messages to the travel and content-download handlers
// (401, 421, 398, 406-408, 415, with 405 and 409 setting the map) through the decoder and the mission
// module's real receive table, in the reads the fuzzer chooses, on a fresh property context holding the
// mission state, with the login client's records 29 to 31 posted around them and the downloader's completion
// run when the input says. The login client and the downloader are links that only record. After every read
// the travel and download state holds together; the close (record 31) leaves no download running, and the
// property context's destroyers free the rest (LeakSanitizer checks).
//
// Input: byte 0: bits 0-3 how many of the next bytes are reads, bit 4 records 29 (result and mission from
// bytes 1 to 3) and 30 (result 0) before the stream, bit 5 the loading screen shows, bit 6 the downloader's
// completion runs after each read, bit 7 record 31 with reason byte 1 & 7 after the stream. Bytes 1 to 3,
// then the reads' lengths, then the stream: a message's 16-bit id, then its fields.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzDispatch.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliManifest.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/Mission/MissionCli.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t TRAVEL_FUZZ_START_MS = 0u - 30000;
constexpr uint32_t TRAVEL_FUZZ_STEP_MS = 1000;

uint32_t s_travelFuzzLoading;
void (*s_travelFuzzCompletion)();
unsigned s_travelFuzzQueued;

MissionCliTravelLinks TravelFuzzLinks() {
    MissionCliTravelLinks links = {};
    links.downloadQueueFiles = [](uint32_t count, const uint32_t* ids, uint32_t) {
        for (uint32_t i = 0; i < count; ++i) s_travelFuzzQueued += ids[i] & 1; // every id readable
    };
    links.downloadWhenIdle = [](void (*proc)(), uint32_t list) {
        if (list > 1) abort();
        s_travelFuzzCompletion = proc;
    };
    links.downloadRemoveCallback = [](void (*)()) { s_travelFuzzCompletion = nullptr; };
    links.downloadIsLoadingScreenActive = [] { return s_travelFuzzLoading; };
    links.interfaceLanguage = [](uint32_t use) { return use + 1; };
    return links;
}

void TravelFuzzStarted(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
}

void TravelFuzzStop() {
    FuzzFrameQuit();
    FuzzFrameClose();
}

void TravelFuzzPost(uint32_t type, const void* record, unsigned bytes) {
    uint8_t data[sizeof(EventPostHead) + 84] = {};
    const EventPostHead head = {type, 1, bytes};
    memcpy(data, &head, sizeof(head));
    memcpy(data + sizeof(head), record, bytes);
    uint32_t handled = 0;
    const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)(sizeof(head) + bytes), &handled, nullptr};
    MissionCliOnGameEvent(&hdr, data);
}

// The travel and download state: every mission in its table's range or "none", a parked redirect's mission
// in range, the download's type and mission set and cleared together, never the type without a completion.
void TravelFuzzCheck() {
    const MissionContext* c = MissionCliGetContext();
    if (c->travel.mission > MISSIONS || c->travel.mapFlag > 1) abort();
    if ((c->stateFlags & MISSION_STATE_REDIRECT_PENDING) && c->redirect.mission >= MISSIONS) abort();
    const uint32_t type = MissionManifestGetType();
    const uint32_t mission = MissionManifestGetMission();
    if (type > MANIFEST_TYPE_NONE || (type == MANIFEST_TYPE_NONE) != (mission == MISSIONS) || type == 2)
        abort();
}

} // namespace

int TravelMsgFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = (FuzzArchiveOpen("TravelMsgFuzz"), FuzzFrameStart(TravelFuzzStarted),
                                 atexit(TravelFuzzStop), MissionCliRegisterMessages(), true);
    (void)s_ready;
    if (size < 4 || size > 16384) return 0;
    const unsigned readCount = data[0] & 0xF;
    if (size < 4 + (size_t)readCount) return 0;
    g_missionCliTravelLinks = TravelFuzzLinks();
    s_travelFuzzLoading = (data[0] >> 5) & 1;
    s_travelFuzzCompletion = nullptr;
    const bool complete = data[0] & 0x40;
    const uint8_t* steps = data + 4;
    const uint8_t* stream = steps + readCount;
    const uint8_t* end = data + size;

    PropContext* process = PropContextGet();
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    TimeSetRealTime(0x01D9000000000000ull, TRAVEL_FUZZ_START_MS);
    if (data[0] & 0x10) {
        MissionCliTravelTo(1, nullptr);
        uint8_t play[84] = {};
        const uint32_t words[3] = {data[1], 5, uint32_t(data[2] | data[3] << 8)};
        memcpy(play, words, sizeof(words));
        TravelFuzzPost(29, play, sizeof(play));
        uint8_t opened[48] = {};
        TravelFuzzPost(30, opened, sizeof(opened));
        TravelFuzzCheck();
    }
    MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    FuzzDispatchInReads(conn, steps, readCount, stream, end, [&](unsigned, int ok) {
        TravelFuzzCheck();
        if (!ok) return false;
        if (complete && s_travelFuzzCompletion) {
            void (*proc)() = s_travelFuzzCompletion;
            s_travelFuzzCompletion = nullptr;
            proc();
            TravelFuzzCheck();
        }
        TimeAdvance(TRAVEL_FUZZ_STEP_MS);
        return true;
    });
    MsgConnDestroy(conn, false, 0);
    if (data[0] & 0x80) {
        const bool wasConnected = MissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED;
        const uint32_t reason = data[1] & 7;
        TravelFuzzPost(31, &reason, 4);
        // Leaving the game server stops the download and disconnects.
        if (wasConnected && MissionManifestGetType() != MANIFEST_TYPE_NONE) abort();
        if (MissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED) abort();
    }
    TravelFuzzCheck();
    g_missionCliTravelLinks = MissionCliTravelLinks{};
    PropContextSet(process);
    PropContextDestroy(prop); // the mission state's destroyer
    return 0;
}
