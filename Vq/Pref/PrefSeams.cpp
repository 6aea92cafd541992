// PrefSeams.cpp: what the store reaches outside itself (frames, the context's clock and timers, the
// block senders, the adapter, the account's territory) and the user interface's mapping tables.
#include "Vq/Pref/PrefLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Net/Cli/Gc.h"

namespace {

void BroadcastToFrames(uint32_t msgId, const PrefMsg* msg) {
    FrameBroadcastMsg(msgId, (uintptr_t)msg, nullptr);
}

void OnFlushTimer(const EventHdr*, const void* data) {
    PrefFlushTimer(static_cast<const EventTimerData*>(data)->param);
}

void SetTimer(uint32_t delayMs, uint32_t location) {
    EventSetTimer((float)delayMs / 1000.0f, OnFlushTimer, location);
}

void KillTimer(uint32_t location) {
    EventKillTimer(OnFlushTimer, location);
}

void SetKeyRemap(const uint32_t* keys) {
    FrameSetKeyRemapTable(PREF_KEYS, keys);
}

bool GetAdapter(uint32_t* flags, uint32_t* videoMemoryMb) {
    uint32_t bytes = 0;
    if (!GrDeviceEnumAdapter(0, 0, 0, nullptr, flags, &bytes)) return false;
    *videoMemoryMb = bytes >> 20;
    return true;
}

// The UI root's list of row 42; the game windows give the other mapped rows' lists.
constexpr PrefMapping MAP_LOGIN_METHOD[] = {{0, 0}, {1, 1}, {2, 2}};
// Programs that do not start the game windows (tools, benchmarks, tests below the UI) store the game's rows
// as themselves, so that the store never meets a mapped row without its list.
constexpr PrefMapping MAP_UNREGISTERED[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};

FPrGameValueLists s_gameValueLists;

void GetMapping(uint32_t pref, const PrefMapping** table, unsigned* count) {
    *table = nullptr;
    *count = 0;
    switch (pref) {
    case PREF_VALUE_LAST_LOGIN_METHOD:
        *table = MAP_LOGIN_METHOD;
        *count = arrsize(MAP_LOGIN_METHOD);
        return;
    case PREF_VALUE_AUTO_TOURN_PARTY_SORT:
    case PREF_VALUE_SKILL_LIST_FILTER_RARITY:
    case PREF_VALUE_SKILL_LIST_SORT_METHOD:
    case PREF_VALUE_SKILL_LIST_VIEW_MODE:
    case PREF_VALUE_PREGAME_SCENE:
        if (s_gameValueLists) {
            s_gameValueLists(pref, table, count);
            return;
        }
        *table = MAP_UNREGISTERED;
        *count = arrsize(MAP_UNREGISTERED);
        return;
    default:
        return;
    }
}

wchar s_localPath[FILE_ID_PATH_CHARS];

PrefSeams RealSeams() {
    FileIdToPath(3, s_localPath);
    return PrefSeams{BroadcastToFrames, SetTimer,         KillTimer,   TimeGetMs,  EventIsPlayback,
                     GcStorePrefBlock,  CharCliSendPrefs, SetKeyRemap, GetAdapter, GcGetAccountTerritory,
                     GetMapping,        s_localPath};
}

const PrefSeams* s_seams;

} // namespace

const PrefSeams& PrefGetSeams() {
    static const PrefSeams s_real = RealSeams();
    return s_seams ? *s_seams : s_real;
}

void PrefSetSeams(const PrefSeams* seams) {
    s_seams = seams;
}

void PrSetGameValueLists(FPrGameValueLists provider) {
    s_gameValueLists = provider;
}
