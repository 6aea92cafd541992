// Snd.h: the sound engine's public face: start and stop on the chosen output device, the sound settings,
// per-type volumes and fades, the 3D parameters and the listener, the value table that music and scripts
// read, named callbacks and the per-frame upkeep. Every call: the game thread.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Sound/SndDevice.h"

#include <cstdint>

// Device settings of SndSetDeviceSetting.
enum : uint32_t {
    SND_DEVICE_DEFAULT = 0,
    SND_DEVICE_SMX = 1,
    SND_DEVICE_DSOUND = 2,
    SND_DEVICE_MUTE = 3,
    SND_DEVICE_NONE = 4,
    SND_DEVICE_OPENAL = 5,
};
// Keys of SndSetValue that the engine itself sets (the start-up flags, the music, the map).
enum : uint32_t {
    SND_VALUE_ASIO = 0x30027BEA,
    SND_VALUE_WINMM = 0x30311CD0,
    SND_VALUE_FAST_BUFFER = 0x636FFF0F,
    SND_VALUE_MUSIC_A = 0x4dd95b92,
    SND_VALUE_MUSIC_B = 0x9735747c,
    SND_VALUE_MUSIC_C = 0x9f0460ba,
    SND_VALUE_MAP = 0x4d415056, // the mission whose map is loaded (SndSetMapValue)
};

// Sound flags (the low four bits: the sound type).
constexpr uint32_t SND_FLAG_TYPE_MASK = 0xf;
constexpr uint32_t SND_FLAG_NOT_IF_SOUNDING = 0x20; // no sound when the file already sounds
constexpr uint32_t SND_FLAG_NO_HANDLE = 0x40;       // SndPlay returns null; never with looping
constexpr uint32_t SND_FLAG_KEEP_OFFSET = 0x80;
constexpr uint32_t SND_FLAG_MOVABLE = 0x800;
constexpr uint32_t SND_FLAG_PRIORITY = 0x2000;
constexpr uint32_t SND_FLAG_MEASURE = 0x10000;
constexpr uint32_t SND_FLAG_CATEGORY = 0x40000;
constexpr uint32_t SND_FLAG_COUNTED = 0x20000000;
constexpr uint32_t SND_FLAG_HANDLELESS = 0x80000000;

HANDLE_DECLARE(HSound);

constexpr unsigned SND_NUM_TYPES = 5; // background, effects, interface, music, dialog
constexpr float SND_MIN_VOLUME = 0.0f;
constexpr float SND_MAX_VOLUME = 1.0f;
constexpr int32_t SND_SILENT_MB = -10000;

int32_t SndVolumeToMb(float volume); // 0..1 to millibels, below 0.01 silent
float SndMbToVolume(int32_t mb);

// Start-up and shut-down.
void SndSetDeviceSetting(uint32_t setting); // before SndInitialize
uint32_t SndGetDeviceSetting();
void SndSetWindow(void* window); // an opaque token the output devices bind to
void* SndGetWindow();
// The category and reverb preset profiles, before SndInitialize. A category file that cannot be read leaves
// categories with 4 to 12 sounds; SndLoadReverbPresets returns 1 when the preset table is not empty.
void SndLoadCategories(const wchar* path);
int SndLoadReverbPresets(const wchar* path);
void SndInitialize(uint32_t seed);
void SndDestroy(); // leaves the null device current; every call stays safe
uint32_t SndUpdate(); // once per frame; returns the tick it used

// Settings.
void SndSetQuality(int level); // clamped to 0..4
int SndGetQuality();
void SndSetHardware3d(int on);
int SndGetHardware3d();
void SndSetOptimizeStereo(int on);
int SndGetOptimizeStereo();
void SndSetSoftware3d(int on);
int SndGetSoftware3d();
void SndSetReverb(int on);
int SndGetReverb();
void SndSetGlobalFocus(int on);
int SndGetGlobalFocus();
void SndSetAppActive(int active);
int SndGetAppActive();
void SndResetOptions();

// Volumes.
void SndSetMasterVolume(float volume);
void SndSetTypeVolume(unsigned type, float volume);
float SndGetTypeVolume(unsigned type);
void SndFadeTypeVolume(unsigned type, float level, uint32_t durationMs);
int32_t SndGetTypeAttenuation(unsigned type);

// 3D.
void SndSet3dParams(float rolloff, float minFactor, float maxFactor, float distanceScale);
void SndSetListener(const float position[3], const float forward[3]);

// Sounds. A request that cannot start (out of range, over a limit, missing file) still gives a handle; its
// SndIsPlaying turns 0. Closing the handle (HandleClose) stops a looping sound, not a one-shot.
HSound SndPlay(const wchar* fileName, uint32_t flags);
HSound SndPlay3d(const wchar* fileName, uint32_t flags, const float position[3], float distanceScale);
void SndStop(HSound sound, uint32_t fadeMs);
void SndStopAll(uint32_t fadeMs);
int SndIsPlaying(HSound sound);
void SndSetVolume(HSound sound, float volume);
int SndSetPosition(HSound sound, const float position[3]); // 0 when the sound is gone
void SndDetach(HSound sound); // closing the handle then leaves the sound playing
// A value of the sound's script (its own value table). One set before the file has loaded waits for the
// script: the latest value of each key, at most 16 keys (a further key is dropped with an Error line).
void SndSetScriptValue(HSound sound, uint32_t key, int32_t value);
float SndGetLevel(HSound sound);

// Values and callbacks.
int32_t SndSetValue(uint32_t key, int32_t value);
int32_t SndGetValue(uint32_t key);
void SndSetMusicParams(int32_t a, int32_t b);
void SndSetMusicParam3(int32_t c);
// The mission whose map is loaded, for the sound scripts (key SND_VALUE_MAP).
void SndSetMapValue(uint32_t mission);
int32_t SndGetMusicParam1();
typedef void (*FSndCallback)(void* param);
void SndRegisterCallback(FSndCallback callback, uint32_t key, void* param);
void SndUnregisterCallback(uint32_t key);
void SndCallCallback(uint32_t key);

// Accessors.
unsigned SndGetStat(unsigned index);
int SndIsNullDevice();
int SndGetMusicPluginState(); // 0 none, 1 registered but not loaded, 2 loaded, 3 playing
unsigned SndGetSpeakerClass();
CSoundDevice* SndGetDevice();
uint32_t SndGetNowMs();
float SndGetNowSeconds();
uint32_t SndGetElapsedMs();
float SndGetElapsedSeconds();
float SndGetRangeSq();
const float* SndGetListenerPos();
const float* SndGetListenerFwd();
float SndGetMoveThresholdSq();
uint32_t SndGetFadeIntervalMs();
unsigned SndGetMaxDecodes();
unsigned SndGetDecodeSteps();
unsigned SndGetMixMode();
unsigned SndGetMaxSounds();
float SndGetLoadFactor();
void SndMark3dDirty();

// The decode thread (SndDecode.h) and the listener's reverb (SndReverb.h): the default record, handed to the
// device when the reverb switch or the device changes, and the per-frame blend.
int SndDecodeThreadStart();
void SndDecodeThreadStop();
void SndReverbApplyDefault();
void SndReverbUpdate();

// Tests: the device SndInitialize opens in place of the one its setting chooses (null: back to the setting).
void SndSetDeviceOverrideForTest(CSoundDevice* device);
// Tests: what tells the cache that a sound file's content is read (null: FileIsReady), so that a test holds a
// file as still being read.
typedef bool (*FSndFileReady)(HFile file);
void SndCacheSetReadyCheckForTest(FSndFileReady check);
