// Snd.cpp: the engine's state and upkeep: the device in use, the settings and the quality level's figures,
// type volumes and their fades, the listener, the value and callback tables, start, restart and shut-down.
#include "Engine/Sound/Snd.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Model/ModelSound.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/Ds/SndDs.h"
#include "Engine/Sound/OpenAL/SndOpenAl.h"
#include "Engine/Sound/Smx/SndSmx.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndScript.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

// One row of figures for a quality level; s_params holds a copy of the current row. Higher levels
// allow more work and update more often. The interval fields are the least time in milliseconds
// between 3D passes, and 0 makes a pass due on every update.
struct SndQualityParams {
    unsigned maxDecodes;
    uint32_t fadeIntervalMs;
    uint32_t interval3dSoftware; // mix mode 2
    uint32_t interval3dHardware; // mix modes 0 and 1
    unsigned decodeSteps;
    // Squared distance, so no square root is needed. Level 2 has 576, which is 24 units of
    // movement.
    float moveThresholdSq;
    float turnThreshold; // cosine
};

// Indexed by quality level, 0 to 4. The turn thresholds are the cosines of 14, 13, 12, 11 and 10
// degrees.
constexpr SndQualityParams QUALITY[5] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.970296f}, {8, 60, 150, 50, 6, 900.0f, 0.97437f},
    {10, 40, 100, 0, 8, 576.0f, 0.978148f},   {12, 30, 50, 0, 10, 324.0f, 0.981627f},
    {14, 20, 25, 0, 12, 144.0f, 0.984808f},
};
constexpr unsigned MAX_SOUNDS[5] = {28, 36, 44, 60, 92};
// Caps only the elapsed time, not s_nowMs, so fades still follow the real clock after a stall.
constexpr uint32_t MAX_ELAPSED_MS = 200;
constexpr uint32_t KEY_STARTED = 0x30001f5e;

// A type's fade. The levels are linear volumes from 0 to 1, the times are millisecond ticks, and
// attenuation is the result in hundredths of a decibel, with master already multiplied in.
struct SndTypeFade {
    float master = 1.0f;
    float from = 1.0f;
    float to = 1.0f;
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t attenuation = 0;
    int active = 0;
};

struct Callback {
    uint32_t key;
    FSndCallback fn;
    void* param;
};

// Never null: when there is no usable device it points at the null device, so callers need no
// check.
CSoundDevice* s_device = SndGetNullDevice();
CSoundDevice* s_deviceOverride = nullptr;
uint32_t s_deviceSetting = SND_DEVICE_DEFAULT;
void* s_window = nullptr;
unsigned s_mixMode = 2;
int s_quality = 2;
SndQualityParams s_params = QUALITY[2];
unsigned s_maxSounds = MAX_SOUNDS[2];
int s_hardware3d = 0;
int s_reverb = 0;
int s_software3d = 0;
int s_optimizeStereo = 0;
int s_globalFocus = 0;
int s_appActive = 1;

// -193 is what SndVolumeToMb gives for 0.8: log10(0.8) * 2000 is about -193.8, cut towards zero.
int32_t s_volume[SND_NUM_TYPES] = {-193, -193, -193, -193, -193};
SndTypeFade s_fades[SND_NUM_TYPES];

// 19200 is 40 * 480, the same range that Reset3d sets.
float s_rangeSq = 19200.0f * 19200.0f;
float s_listenerPos[3] = {0, 0, 0};
float s_listenerFwd[3] = {0, 1, 0};
// Set by each SndSetListener call, even one too small to change the stored pose. SndUpdate needs
// both this and s_3dDirty before it runs a 3D pass.
bool s_listenerMoved = false;
bool s_3dDirty = false;

uint32_t s_nowMs = 0;
uint32_t s_elapsedMs = 0;
uint32_t s_prevUpdate = 0;
bool s_updatedOnce = false;
uint32_t s_last3d = 0;
uint32_t s_lastFade = 0;
bool s_fadedOnce = false;
float s_loadFactor = 1.0f;

std::unordered_map<uint32_t, int32_t> s_values;
std::vector<Callback> s_callbacks;

void NotifyTypeVolume(unsigned type) {
    SndCacheNotifyTypeVolume(type);
    SndMusicTypeVolumeChanged(type);
}

// Must run again whenever the mix mode, the quality or the device changes. Mode 0 is also bound by
// the device: 32 3D channels at level 2 give min(32, 44) = 32.
void RecomputeMaxSounds() {
    if (s_mixMode == 2)
        s_maxSounds = MAX_SOUNDS[s_quality];
    else if (s_mixMode == 1)
        s_maxSounds = MAX_SOUNDS[0];
    else
        s_maxSounds = std::min<unsigned>(s_device->Get3dChannels(), MAX_SOUNDS[s_quality]);
}

void ApplyReverbState() {
    SndReverbApplyDefault();
}

// Derives the mix mode from the hardware setting and the current device's channel count, so
// SndInitialize calls it only after Open. With hardware off it also overwrites s_reverb, which is
// then on only for the OpenAL setting.
void UpdateMixMode() {
    if (s_hardware3d) {
        s_mixMode = s_device->Get2dChannels() >= 28 ? 0 : 1;
    } else {
        s_mixMode = 2;
        s_reverb = s_deviceSetting == SND_DEVICE_OPENAL;
        ApplyReverbState();
    }
    RecomputeMaxSounds();
}

void StartFade(unsigned type, float level, uint32_t durationMs) {
    SndTypeFade& f = s_fades[type];
    // Times start from the last update's tick, not the clock, so fades started between two updates
    // share one start.
    f.start = s_nowMs;
    f.end = s_nowMs + durationMs;
    f.from = SndMbToVolume(f.attenuation);
    f.to = level;
    f.active = 1;
}

void StepFade(SndTypeFade& f) {
    const uint32_t t = s_nowMs;
    // Signed differences keep the comparison right when the 32-bit tick wraps during a fade. A
    // zero-length fade has start equal to end, fails the second test and jumps straight to its
    // target below.
    if (int32_t(f.end - t) >= 0 && int32_t(f.start - f.end) < 0) {
        const float span = float(std::max<int32_t>(int32_t(f.end - f.start), 1));
        // A fade from 1 to 0 over ticks 1000 to 3000 gives 1 + 500 / 2000 * -1 = 0.75 at tick
        // 1500, which is -249 with a master of 1.
        const float level =
            std::clamp(f.from + float(int32_t(t - f.start)) / span * (f.to - f.from), 0.0f, 1.0f);
        f.attenuation = SndVolumeToMb(std::clamp(f.master * level, 0.0f, 1.0f));
    } else {
        // The finished fade keeps its target, so SndSetMasterVolume can set active again and have
        // the new master applied here in a single step.
        f.attenuation = SndVolumeToMb(std::clamp(f.to * f.master, 0.0f, 1.0f));
        f.active = 0;
    }
}

CSoundDevice* SmxDevice() {
    return SndGetSmxDevice();
}

// The device a start picks; null when it is missing.
CSoundDevice* DeviceForSetting(uint32_t setting) {
    // The override beats every setting except SND_DEVICE_NONE, which SndInitialize handles before
    // calling this.
    if (s_deviceOverride) return s_deviceOverride;
    switch (setting) {
    case SND_DEVICE_DEFAULT: return s_mixMode == 2 ? SmxDevice() : SndGetDsDevice();
    case SND_DEVICE_SMX: return SmxDevice();
    case SND_DEVICE_DSOUND: return SndGetDsDevice();
    case SND_DEVICE_MUTE: return SndGetMuteDevice();
    case SND_DEVICE_OPENAL: return SndGetOpenAlDevice();
    default: return nullptr;
    }
}

// The device a restart picks: hardware mixing always goes through DirectSound, and the mute device is
// not among the choices.
CSoundDevice* DeviceForRestart() {
    if (s_deviceOverride) return s_deviceOverride;
    if (s_deviceSetting == SND_DEVICE_DSOUND || s_mixMode != 2) return SndGetDsDevice();
    return s_deviceSetting == SND_DEVICE_OPENAL ? SndGetOpenAlDevice() : SmxDevice();
}

// Gives a newly opened device its 3D parameters and sets both flags that SndUpdate waits for, so
// the listener is sent to it in the next 3D pass.
void Reset3d() {
    RecomputeMaxSounds();
    SndSet3dParams(1.5f, 0.3f, 40.0f, 480.0f);
    const float origin[3] = {0, 0, 0};
    const float ahead[3] = {0, 1, 0};
    SndSetListener(origin, ahead);
    s_3dDirty = true;
}

// Swaps the device while keeping the settings, type volumes and registered callbacks. Everything
// tied to the old device goes first, while s_device still points at it. If the new one fails,
// SndDestroy shuts sound down and also calls Close on the device that did not open.
void SndRestart() {
    SndReleaseAllSounds();
    SndMusicDestroyAll();
    s_device->ClearFailure();
    SndDecodeThreadStop();
    SndCacheFlush();
    s_device->Close();
    CSoundDevice* device = DeviceForRestart();
    s_device = device ? device : SndGetNullDevice();
    s_device->SetForceStereo(s_optimizeStereo);
    if (!s_device->Open()) {
        LogMsg(LOG_ERROR, "Sound failed to re-initialize");
        SndDestroy();
        return;
    }
    if (!SndDecodeThreadStart()) {
        LogMsg(LOG_ERROR, "Sound decode thread failed to re-initialize");
        SndDestroy();
        return;
    }
    Reset3d();
}

void RestartIfChanged(int before, int after) {
    // Without a running device the setting is only stored, and the next SndInitialize picks it up.
    if (before != after && !SndIsNullDevice()) SndRestart();
}

} // namespace

// Converts a linear volume to hundredths of a decibel: 1 gives 0, 0.5 gives -602 and 0.01 gives
// about -4000. The input must already lie within 0 to 1.
int32_t SndVolumeToMb(float volume) {
    ASSERT(volume >= 0.0f);
    ASSERT(volume <= 1.0f);
    // Also keeps zero away from log10f, whose minus infinity could not be converted to an integer.
    if (volume < 0.01f) return SND_SILENT_MB;
    const int32_t result = int32_t(log10f(volume) * 2000.0f);
    ASSERT(result <= 0);
    return result;
}

// The inverse of SndVolumeToMb apart from its truncation: 0.8 becomes -193 and comes back as about
// 0.801.
float SndMbToVolume(int32_t mb) {
    return powf(10.0f, float(mb) / 2000.0f);
}

// Moves the factor towards the free share, ignoring differences of up to 0.1 so that it does not
// jitter. It drops quickly and recovers slowly: over 0.2 seconds, 0.5 rises to at most 0.506 but
// can fall to 0.4.
float SndStepLoadFactor(float factor, float free, float elapsedSeconds) {
    if (free > factor + 0.1f)
        factor += std::min(free - factor, 0.03f) * elapsedSeconds;
    else if (free < factor - 0.1f)
        factor -= std::min(factor - free, 0.5f) * elapsedSeconds;
    return std::clamp(factor, 0.0f, 1.0f);
}

// ---- Start-up and shut-down -----------------------------------------------------------------------------

void SndSetDeviceSetting(uint32_t setting) {
    LogMsg(LOG_DEBUG, "SndSetDeviceSetting(%u)", setting);
    s_deviceSetting = setting;
}

uint32_t SndGetDeviceSetting() {
    return s_deviceSetting;
}

void SndSetWindow(void* window) {
    s_window = window;
}

void* SndGetWindow() {
    return s_window;
}

void SndSetDeviceOverrideForTest(CSoundDevice* device) {
    s_deviceOverride = device;
}

void SndInitialize(uint32_t seed) {
    LogMsg(LOG_DEBUG, "SndInitialize(%u)", seed);
    // The model engine starts the sounds of its models through these.
    static const ModelSoundCalls s_modelCalls = {
        [](const wchar* fileName, uint32_t flags, const float position[3], float value) -> HModelSound {
            return SndPlay3d(fileName, flags, position, value);
        },
        [](HModelSound sound, uint32_t key, int32_t value) {
            SndSetScriptValue(HandleCast<HSound>(sound), key, value);
        },
        [](HModelSound sound, const float position[3]) {
            return SndSetPosition(HandleCast<HSound>(sound), position);
        }};
    // The table is static, so the pointer stays valid until SndDestroy takes it back.
    ModelSetSoundCalls(&s_modelCalls);
    // Must come before the StartFade calls below, which stamp their times from it.
    s_nowMs = TimeGetMs();
    SndScriptSeed(seed);
    s_updatedOnce = false;
    s_fadedOnce = false;
    SndSetValue(KEY_STARTED, 0);
    SndCacheSetBudget();
    // Zero-length fades to full level. They take effect at the first fade step, one fade interval
    // after the first SndUpdate.
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type) StartFade(type, 1.0f, 0);
    if (s_deviceSetting == SND_DEVICE_NONE) {
        s_device = SndGetNullDevice();
        return;
    }
    CSoundDevice* device = DeviceForSetting(s_deviceSetting);
    s_device = device ? device : SndGetNullDevice();
    if (!device) return; // the null device is never opened
    s_device->SetForceStereo(s_optimizeStereo);
    if (!s_device->Open()) {
        LogMsg(LOG_ERROR, "Sound failed to init");
        SndDestroy();
        return;
    }
    if (!SndDecodeThreadStart()) {
        LogMsg(LOG_ERROR, "Sound decode thread failed to init");
        SndDestroy();
        return;
    }
    UpdateMixMode();
    Reset3d();
    SndSetValue(SND_VALUE_MUSIC_A, 0);
    SndSetValue(SND_VALUE_MUSIC_B, 0);
    SndSetValue(SND_VALUE_MUSIC_C, 0);
}

// Also the way out when a start or restart fails. The model engine's hooks go first so that no
// model starts a sound during the teardown, and s_device is replaced last because the steps before
// it still use the old device. Settings and type volumes survive for the next SndInitialize.
void SndDestroy() {
    LogMsg(LOG_DEBUG, "SndDestroy()");
    ModelSetSoundCalls(nullptr);
    s_callbacks.clear();
    s_values.clear();
    SndDestroyAllSounds();
    SndMusicDestroyAll();
    s_device->ClearFailure();
    SndDecodeThreadStop();
    SndCacheDestroyAll();
    s_device->Close();
    SndReverbFreePresets();
    SndCategoryDestroyAll();
    s_device = SndGetNullDevice();
}

uint32_t SndUpdate() {
    const uint32_t tick = TimeGetMs();
    // The first update measures from itself, so its elapsed time is 0 rather than the time since
    // some old tick.
    if (!s_updatedOnce) {
        s_prevUpdate = tick;
        s_last3d = tick;
        s_updatedOnce = true;
    }
    s_nowMs = tick;
    // The unsigned difference survives a wrap of the tick. A stall of 5000 ms counts as 200.
    s_elapsedMs = std::min<uint32_t>(tick - s_prevUpdate, MAX_ELAPSED_MS);

    SndDecodeCollect();
    SndReapSounds();
    SndCacheUpdatePending();
    SndRunScripts();

    const uint32_t since3d = tick - s_last3d;
    // In software mixing, levels 0 and 1 discard a dirty mark that comes before the interval is
    // up, to save work. Levels 2 to 4 keep it and act on it at once if the listener has been set.
    if (s_mixMode == 2) {
        if (since3d >= s_params.interval3dSoftware)
            s_3dDirty = true;
        else if (s_quality <= 1)
            s_3dDirty = false;
    } else if (since3d >= s_params.interval3dHardware) {
        s_3dDirty = true;
    }
    // The listener goes first so that reverb and voice allocation work from the new pose. s_last3d
    // moves only when the pass runs, so an overdue pass runs as soon as a listener arrives.
    if (s_3dDirty && s_listenerMoved) {
        s_device->UpdateListener(s_listenerPos, s_listenerFwd);
        SndReverbUpdate();
        SndAllocateVoices();
        s_3dDirty = false;
        s_listenerMoved = false;
        s_last3d = tick;
    }

    SndUpdateEnvelopes();
    SndUpdate3d();
    SndMusicUpdate();

    if (!s_fadedOnce) {
        s_lastFade = tick;
        s_fadedOnce = true;
    }
    if (tick - s_lastFade >= s_params.fadeIntervalMs) {
        // Counts from this tick rather than adding the interval, so a late update makes one step
        // and not several to catch up.
        s_lastFade = tick;
        for (unsigned type = 0; type < SND_NUM_TYPES; ++type) {
            if (!s_fades[type].active) continue;
            StepFade(s_fades[type]);
            NotifyTypeVolume(type);
        }
    }

    SndCacheTrim();

    // The share of voices in use, streams left out: 11 of 44 is 0.25 busy, so 0.75 is free. The
    // lower bound of 1 avoids a division by zero when the device offers no 3D channels.
    const float busy = std::clamp(float(SndGetStat(0)) / float(std::max(s_maxSounds, 1u)), 0.0f, 1.0f);
    s_loadFactor = SndStepLoadFactor(s_loadFactor, 1.0f - busy, float(s_elapsedMs) / 1000.0f);
    SndCategoryUpdateLimits();

    s_device->Update();
    if (s_device->HasFailed()) {
        LogMsg(LOG_ERROR, "A serious sound error occurred, turning off sound.");
        // Leaves the null device in place, so changing an option no longer restarts sound; it
        // takes another SndInitialize.
        SndDestroy();
    }
    s_prevUpdate = tick;
    return tick;
}

// ---- Settings -------------------------------------------------------------------------------------------

void SndSetQuality(int level) {
    // The level indexes QUALITY and MAX_SOUNDS, so it must stay within 0 to 4.
    level = std::clamp(level, 0, 4);
    if (level == s_quality) return;
    s_quality = level;
    s_params = QUALITY[level];
    RecomputeMaxSounds();
}

int SndGetQuality() {
    return s_quality;
}

void SndSetHardware3d(int on) {
    const int before = s_hardware3d;
    s_hardware3d = on;
    // Comes before the restart because DeviceForRestart chooses by the mix mode.
    UpdateMixMode();
    RestartIfChanged(before, on);
}

int SndGetHardware3d() {
    return s_hardware3d;
}

void SndSetOptimizeStereo(int on) {
    const int before = s_optimizeStereo;
    s_optimizeStereo = on;
    UpdateMixMode();
    // A restart is needed because the stereo flag is handed to a device only just before it is
    // opened.
    RestartIfChanged(before, on);
}

int SndGetOptimizeStereo() {
    return s_optimizeStereo;
}

// Switches the device setting as well: on selects OpenAL, and off goes back to the default
// whatever was set before. With hardware mixing on, the restart still picks DirectSound.
void SndSetSoftware3d(int on) {
    const int before = s_software3d;
    s_software3d = on;
    s_deviceSetting = on ? SND_DEVICE_OPENAL : SND_DEVICE_DEFAULT;
    s_reverb = on ? 1 : 0;
    ApplyReverbState();
    RestartIfChanged(before, on);
}

int SndGetSoftware3d() {
    return s_software3d;
}

void SndSetReverb(int on) {
    // OpenAL always runs with reverb on, whatever the caller asks for.
    s_reverb = s_deviceSetting == SND_DEVICE_OPENAL ? 1 : on;
    ApplyReverbState();
}

int SndGetReverb() {
    return s_reverb;
}

void SndSetGlobalFocus(int on) {
    s_globalFocus = on;
}

int SndGetGlobalFocus() {
    return s_globalFocus;
}

void SndSetAppActive(int active) {
    LogMsg(LOG_DEBUG, "SndSetAppActive(%d)", active);
    s_appActive = active;
    SndRecalcAllVolumes();
    SndMusicTypeVolumeChanged(3);
}

int SndGetAppActive() {
    return s_appActive;
}

void SndResetOptions() {
    s_globalFocus = 0;
    const int hardware3d = s_hardware3d;
    s_hardware3d = 0;
    RestartIfChanged(hardware3d, 0);
    UpdateMixMode();
    s_reverb = s_deviceSetting == SND_DEVICE_OPENAL;
    ApplyReverbState();
    SndSetQuality(2);
    const int stereo = s_optimizeStereo;
    s_optimizeStereo = 0;
    RestartIfChanged(stereo, 0);
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type) SndSetTypeVolume(type, 0.8f);
}

// ---- Volumes --------------------------------------------------------------------------------------------

void SndSetMasterVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    for (SndTypeFade& f : s_fades) {
        f.master = volume;
        f.active = 1;
    }
}

void SndSetTypeVolume(unsigned type, float volume) {
    ASSERT(type < SND_NUM_TYPES);
    const int32_t mb = SndVolumeToMb(std::clamp(volume, 0.0f, 1.0f));
    // Compared after conversion, so a change too small to alter the whole number is dropped
    // without notifying anyone.
    if (mb == s_volume[type]) return;
    s_volume[type] = mb;
    NotifyTypeVolume(type);
}

float SndGetTypeVolume(unsigned type) {
    ASSERT(type < SND_NUM_TYPES);
    return std::clamp(SndMbToVolume(s_volume[type]), 0.0f, 1.0f);
}

void SndFadeTypeVolume(unsigned type, float level, uint32_t durationMs) {
    ASSERT(type < SND_NUM_TYPES);
    ASSERT(level >= 0.0f && level <= 1.0f);
    StartFade(type, level, durationMs);
}

int32_t SndGetTypeAttenuation(unsigned type) {
    ASSERT(type < SND_NUM_TYPES);
    // Adding decibels multiplies volumes: -193 for 0.8 plus -602 for 0.5 gives -795, about 0.4.
    return s_volume[type] + s_fades[type].attenuation;
}

// ---- 3D -------------------------------------------------------------------------------------------------

void SndSet3dParams(float rolloff, float minFactor, float maxFactor, float distanceScale) {
    ASSERT(rolloff >= 0);
    ASSERT(rolloff <= 10);
    s_3dDirty = true;
    const float range = maxFactor * distanceScale;
    s_rangeSq = range * range;
    s_device->Set3dParams(rolloff, minFactor, maxFactor, distanceScale);
}

void SndSetListener(const float position[3], const float forward[3]) {
    s_listenerMoved = true;
    float distSq = 0.0f;
    float dot = 0.0f;
    for (unsigned i = 0; i < 3; ++i) {
        const float d = position[i] - s_listenerPos[i];
        distSq += d * d;
        dot += forward[i] * s_listenerFwd[i];
    }
    // The comparison is with the stored pose, not the last call, so slow drift adds up until it
    // counts. At level 2 a move of 20 units gives 400, under 576. The dot product is a cosine only
    // if both forward vectors have length 1.
    if (distSq <= s_params.moveThresholdSq && std::fabs(dot) >= s_params.turnThreshold) return;
    std::copy(position, position + 3, s_listenerPos);
    std::copy(forward, forward + 3, s_listenerFwd);
}

// ---- Values and callbacks -------------------------------------------------------------------------------

int32_t SndSetValue(uint32_t key, int32_t value) {
    // Stored before the music is told, so a handler that reads the key back gets the new value.
    // The music hears of every write, even of an unchanged value.
    s_values[key] = value;
    SndMusicOnValue(key, value);
    return value;
}

// A key that was never set reads as 0, and looking it up does not add it.
int32_t SndGetValue(uint32_t key) {
    auto it = s_values.find(key);
    return it != s_values.end() ? it->second : 0;
}

// Two separate writes: the music reacts to the first before the second is stored.
void SndSetMusicParams(int32_t a, int32_t b) {
    SndSetValue(SND_VALUE_MUSIC_A, a);
    SndSetValue(SND_VALUE_MUSIC_B, b);
}

void SndSetMusicParam3(int32_t c) {
    SndSetValue(SND_VALUE_MUSIC_C, c);
}

void SndSetMapValue(uint32_t mission) {
    SndSetValue(SND_VALUE_MAP, (int32_t)mission);
}

int32_t SndGetMusicParam1() {
    return SndGetValue(SND_VALUE_MUSIC_A);
}

// Keys may repeat. SndCallCallback runs only the earliest entry with a key, and
// SndUnregisterCallback removes only that one.
void SndRegisterCallback(FSndCallback callback, uint32_t key, void* param) {
    ASSERT(callback);
    s_callbacks.push_back({key, callback, param});
}

void SndUnregisterCallback(uint32_t key) {
    auto it = std::find_if(s_callbacks.begin(), s_callbacks.end(),
                           [key](const Callback& c) { return c.key == key; });
    if (it != s_callbacks.end()) s_callbacks.erase(it);
}

void SndCallCallback(uint32_t key) {
    for (const Callback& c : s_callbacks) {
        if (c.key == key) {
            c.fn(c.param);
            // Returning right after the call lets the callback register or unregister entries,
            // since the loop never touches the list again.
            return;
        }
    }
}

// ---- Accessors ------------------------------------------------------------------------------------------

unsigned SndGetStat(unsigned index) {
    switch (index) {
    case 0:
        // Relies on each stream also being counted in the voice queue; otherwise the unsigned
        // difference would wrap to a huge number.
        return SndVoiceQueueCount() - SndStreamCount();
    case 1:
        return SndStreamCount();
    case 2:
        return SndScriptQueueCount();
    case 4:
        return SndCacheDecodesInFlight();
    default:
        return 0;
    }
}

int SndIsNullDevice() {
    return s_device == SndGetNullDevice();
}

unsigned SndGetSpeakerClass() {
    return s_device->GetSpeakerClass();
}

CSoundDevice* SndGetDevice() {
    return s_device;
}

// The tick of the last update or start, so code running within one update sees a single time.
uint32_t SndGetNowMs() {
    return s_nowMs;
}

float SndGetNowSeconds() {
    return float(s_nowMs) / 1000.0f;
}

// At most 200, and 0 for the first update after a start.
uint32_t SndGetElapsedMs() {
    return s_elapsedMs;
}

float SndGetElapsedSeconds() {
    return float(s_elapsedMs) / 1000.0f;
}

float SndGetRangeSq() {
    return s_rangeSq;
}

const float* SndGetListenerPos() {
    return s_listenerPos;
}

const float* SndGetListenerFwd() {
    return s_listenerFwd;
}

float SndGetMoveThresholdSq() {
    return s_params.moveThresholdSq;
}

uint32_t SndGetFadeIntervalMs() {
    return s_params.fadeIntervalMs;
}

unsigned SndGetMaxDecodes() {
    return s_params.maxDecodes;
}

unsigned SndGetDecodeSteps() {
    return s_params.decodeSteps;
}

unsigned SndGetMixMode() {
    return s_mixMode;
}

unsigned SndGetMaxSounds() {
    return s_maxSounds;
}

float SndGetLoadFactor() {
    return s_loadFactor;
}

void SndSetLoadFactorForTest(float factor) {
    s_loadFactor = factor;
}

void SndMark3dDirty() {
    s_3dDirty = true;
}

