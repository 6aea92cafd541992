// PlatWinmm.h: the multimedia wave-out and wave-in calls the sound library's WinMM output makes. A wave-out
// device plays the headers written to it in order (a header marked as a loop again and again) into the one
// SDL audio sink (PlatAudioSink.h); a wave-in device fills the headers added to it from SDL's capture
// device and calls its owner back for each one filled. Tests put the scripted machine of PlatWinmmFake.h
// in its place.
#pragma once

#include <cstdint>

typedef uint32_t PlatMmResult;
constexpr PlatMmResult PLAT_MMSYSERR_NOERROR = 0;
constexpr PlatMmResult PLAT_MMSYSERR_ERROR = 1;
constexpr PlatMmResult PLAT_MMSYSERR_BADDEVICEID = 2;
constexpr PlatMmResult PLAT_MMSYSERR_ALLOCATED = 4; // the device is in use
constexpr PlatMmResult PLAT_MMSYSERR_INVALHANDLE = 5;
constexpr PlatMmResult PLAT_MMSYSERR_NODRIVER = 6;
constexpr PlatMmResult PLAT_MMSYSERR_NOMEM = 7;
constexpr PlatMmResult PLAT_MMSYSERR_INVALPARAM = 11;
constexpr PlatMmResult PLAT_WAVERR_BADFORMAT = 32;
constexpr PlatMmResult PLAT_WAVERR_STILLPLAYING = 33;
constexpr PlatMmResult PLAT_WAVERR_UNPREPARED = 34;

constexpr uint16_t PLAT_WAVE_FORMAT_PCM = 1;
constexpr uint16_t PLAT_WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
// The first field of the extensible sub-format GUID; the rest is the fixed media-type base.
constexpr uint32_t PLAT_SUBFORMAT_PCM = 1;
constexpr uint32_t PLAT_SUBFORMAT_IEEE_FLOAT = 3;

// The wave format with its extensible tail (used when formatTag is PLAT_WAVE_FORMAT_EXTENSIBLE).
struct PlatWaveFormatEx {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize; // 22 for the extensible form
    uint16_t validBits;
    uint32_t channelMask;
    uint32_t subFormat; // PLAT_SUBFORMAT_*
};

enum : uint32_t {
    PLAT_WHDR_DONE = 0x1,
    PLAT_WHDR_PREPARED = 0x2,
    PLAT_WHDR_BEGINLOOP = 0x4,
    PLAT_WHDR_ENDLOOP = 0x8,
    PLAT_WHDR_INQUEUE = 0x10,
};
constexpr uint32_t PLAT_WAVE_LOOP_FOREVER = 0xFFFFFFFF;

struct PlatWaveHeader {
    uint8_t* data;
    uint32_t bufferLength;
    uint32_t bytesRecorded; // wave-in: bytes filled
    uintptr_t user;
    uint32_t flags; // PLAT_WHDR_*
    uint32_t loops; // a header with both loop flags plays this many times
};

struct PlatWaveOut;
struct PlatWaveIn;

// Wave-in's message for a header the device has filled.
constexpr unsigned PLAT_WIM_DATA = 0x3C0;
// Called on the device's thread; it must not call back into the device.
typedef void (*FPlatWaveInCallback)(PlatWaveIn* device, unsigned message, void* instance,
                                    PlatWaveHeader* header);

unsigned PlatWaveOutGetNumDevs();
// The device's product name, cut to fit bytes (always terminated).
PlatMmResult PlatWaveOutGetDevCaps(unsigned id, char* name, unsigned bytes);
// Opens device id (paused until the first write) in the format. A format the device cannot play:
// PLAT_WAVERR_BADFORMAT; a device another owner holds: PLAT_MMSYSERR_ALLOCATED.
PlatMmResult PlatWaveOutOpen(PlatWaveOut** device, unsigned id, const PlatWaveFormatEx& format);
PlatMmResult PlatWaveOutPrepareHeader(PlatWaveOut* device, PlatWaveHeader* header);
PlatMmResult PlatWaveOutUnprepareHeader(PlatWaveOut* device,
                                        PlatWaveHeader* header); // STILLPLAYING while queued
// Queues a prepared header; the device starts playing.
PlatMmResult PlatWaveOutWrite(PlatWaveOut* device, PlatWaveHeader* header);
PlatMmResult PlatWaveOutGetPosition(PlatWaveOut* device,
                                    uint32_t* bytes); // bytes played since the last reset
// Stops playing, hands every queued header back done and sets the position to 0.
PlatMmResult PlatWaveOutReset(PlatWaveOut* device);
PlatMmResult PlatWaveOutClose(PlatWaveOut* device); // PLAT_WAVERR_STILLPLAYING while headers are queued

unsigned PlatWaveInGetNumDevs();
PlatMmResult PlatWaveInGetDevCaps(unsigned id, char* name, unsigned bytes);
// Opens capture device id, stopped, in the format; callback receives PLAT_WIM_DATA for each filled header.
PlatMmResult PlatWaveInOpen(PlatWaveIn** device, unsigned id, const PlatWaveFormatEx& format,
                            FPlatWaveInCallback callback, void* instance);
PlatMmResult PlatWaveInPrepareHeader(PlatWaveIn* device, PlatWaveHeader* header);
PlatMmResult PlatWaveInUnprepareHeader(PlatWaveIn* device, PlatWaveHeader* header);
PlatMmResult PlatWaveInAddBuffer(PlatWaveIn* device, PlatWaveHeader* header);
PlatMmResult PlatWaveInStart(PlatWaveIn* device);
// Stops recording and hands every queued header back done (with a callback each).
PlatMmResult PlatWaveInReset(PlatWaveIn* device);
PlatMmResult PlatWaveInClose(PlatWaveIn* device);
