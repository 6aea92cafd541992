// SndMusicPlugin.cpp: the music plug-in's loader and the wrappers the music and the decode thread call.
#include "Engine/Sound/Zidovode/SndMusicPlugin.h"

#include "Base/Os/Win32/OsReg.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Sound/Snd.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr unsigned MUSIC_PATH_CHARS = 512;

const SndMusicPluginCalls* s_testCalls = nullptr;
// A copy of the plug-in's calls; while nothing is loaded all of its entries are null, and the
// wrappers rely on that.
SndMusicPluginCalls s_instance{};
std::atomic<int> s_state{SND_MUSIC_PLUGIN_NONE};
std::atomic<uint32_t> s_playNumber{0};
// This is not reset by an unload, so a number handed out before a reload does not become valid
// again by chance.
uint32_t s_lastPlayNumber = 0;

bool IsRegistered() {
    wchar path[MUSIC_PATH_CHARS];
    for (HRegKey root : {RegKeyLocalMachine(), RegKeyCurrentUser()}) {
        HRegKey software = RegKeyOpen(root, u"Software", REG_KEY_READ);
        HRegKey key = software ? RegKeyOpen(software, u"Zidovode", REG_KEY_READ) : nullptr;
        // Only the presence of a readable string matters. The path itself is discarded.
        const bool found = key && RegGetString(key, u"MusicPath", MUSIC_PATH_CHARS, path);
        RegKeyClose(key);
        RegKeyClose(software);
        if (found) return true;
    }
    return false;
}

bool IsCurrent(uint32_t playNumber) {
    // s_playNumber is 0 while nothing plays, so without the first test a caller holding 0 would
    // count as current.
    return playNumber && playNumber == s_playNumber.load();
}

} // namespace

bool SndMusicPluginLoad() {
    s_state.store(SND_MUSIC_PLUGIN_NONE);
    if (!s_testCalls && !IsRegistered()) {
        SndMusicPluginUnload();
        return false;
    }
    // SndMusicPluginUnload leaves this state alone, so every failure below ends as "registered"
    // rather than "none".
    s_state.store(SND_MUSIC_PLUGIN_REGISTERED);
    if (!s_testCalls) { // never loaded from the user-writable folder
        SndMusicPluginUnload();
        return false;
    }
    const SndMusicPluginCalls& calls = *s_testCalls;
    if (!calls.initialize || !calls.destroy || !calls.setLogging || !calls.start || !calls.stop ||
        !calls.getFormat || !calls.getData || !calls.getVolume) {
        SndMusicPluginUnload();
        return false;
    }
    // The table is copied only once it is complete. It is in place before initialize runs, so a
    // failed initialize is still followed by destroy, through the unload.
    s_instance = calls;
    if (!s_instance.initialize()) {
        SndMusicPluginUnload();
        return false;
    }
    s_state.store(SND_MUSIC_PLUGIN_LOADED);
    return true;
}

// Clearing the table after destroy makes a second unload harmless, and setting the number to 0
// turns every number still held elsewhere stale.
void SndMusicPluginUnload() {
    if (s_instance.destroy) s_instance.destroy();
    s_instance = {};
    s_playNumber.store(0);
    if (s_state.load() != SND_MUSIC_PLUGIN_REGISTERED) s_state.store(SND_MUSIC_PLUGIN_NONE);
}

uint32_t SndMusicPluginStart(const int32_t* params) {
    if (!s_instance.start || !s_instance.start(params)) return 0;
    s_state.store(SND_MUSIC_PLUGIN_PLAYING);
    // After 0xFFFFFFFF the sum wraps to 0, which means "no music", so the count goes on at 1.
    s_lastPlayNumber = s_lastPlayNumber + 1 ? s_lastPlayNumber + 1 : 1;
    s_playNumber.store(s_lastPlayNumber);
    return s_lastPlayNumber;
}

void SndMusicPluginStop(uint32_t playNumber) {
    // A late stop for an older piece must not end the one that has replaced it.
    if (!IsCurrent(playNumber)) return;
    if (!s_instance.stop) ASSERT_TEXT("s_instance.stop");
    s_instance.stop();
    s_playNumber.store(0);
    s_state.store(SND_MUSIC_PLUGIN_LOADED);
}

bool SndMusicPluginGetFormat(uint32_t playNumber, SndWaveFormat* format) {
    if (!IsCurrent(playNumber)) return false;
    if (!s_instance.getFormat) ASSERT_TEXT("s_instance.getFormat");
    return s_instance.getFormat(format) != 0;
}

uint32_t SndMusicPluginGetData(uint32_t playNumber, void* buffer, uint32_t bytes) {
    if (!IsCurrent(playNumber)) return 0;
    if (!s_instance.getData) ASSERT_TEXT("s_instance.getData");
    uint32_t total = 0;
    // The plug-in may deliver in parts: for 4,096 bytes, 3,000 and then 1,096. A reply larger than
    // the room left is counted only up to that room, so the total never exceeds the request.
    while (total < bytes) {
        const uint32_t got = s_instance.getData(static_cast<uint8_t*>(buffer) + total, bytes - total);
        if (!got) break;
        total += std::min(got, bytes - total);
    }
    return total;
}

// A stale number gives 0, which the caller cannot tell from a real volume of 0.
int32_t SndMusicPluginGetVolume(uint32_t playNumber) {
    if (!IsCurrent(playNumber)) return 0;
    if (!s_instance.getVolume) ASSERT_TEXT("s_instance.getVolume");
    return s_instance.getVolume(playNumber);
}

int SndGetMusicPluginState() {
    return s_state.load();
}

void SndMusicPluginSetForTest(const SndMusicPluginCalls* calls) {
    // Only the pointer is kept, and it takes effect at the next SndMusicPluginLoad, so the table
    // must still exist then.
    s_testCalls = calls;
}
