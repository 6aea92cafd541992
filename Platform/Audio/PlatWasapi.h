// PlatWasapi.h: the core audio interfaces the sound library's automatic output calls: the device
// enumerator, endpoints with their id text and names, the audio client, and its render, clock and capture
// services. Every endpoint plays into, or records from, the one SDL audio sink (PlatAudioSink.h); tests put
// the scripted machine of PlatWasapiFake.h in its place.
#pragma once

#include "Platform/Audio/PlatAudioSink.h"
#include "Platform/Audio/PlatHresult.h"

#include <cstdint>

typedef int32_t PlatHResult;
constexpr PlatHResult PLAT_S_OK = 0;
constexpr PlatHResult PLAT_S_FALSE = 1;
constexpr PlatHResult PLAT_E_POINTER = int32_t(0x80004003);
constexpr PlatHResult PLAT_E_NOTFOUND = int32_t(0x80070490);
constexpr PlatHResult PLAT_REGDB_E_CLASSNOTREG = int32_t(0x80040154);
constexpr PlatHResult PLAT_AUDCLNT_E_NOT_INITIALIZED = int32_t(0x88890001);
constexpr PlatHResult PLAT_AUDCLNT_E_ALREADY_INITIALIZED = int32_t(0x88890002);
constexpr PlatHResult PLAT_AUDCLNT_E_BUFFER_TOO_LARGE = int32_t(0x88890006);
constexpr PlatHResult PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT = int32_t(0x88890008);
constexpr PlatHResult PLAT_AUDCLNT_E_OUT_OF_ORDER = int32_t(0x88890007);
constexpr PlatHResult PLAT_AUDCLNT_S_BUFFER_EMPTY = int32_t(0x08890001);

inline bool PlatFailed(PlatHResult hr) {
    return hr < 0;
}

enum : int { PLAT_FLOW_RENDER = 0, PLAT_FLOW_CAPTURE = 1, PLAT_FLOW_ALL = 2 };
enum : int { PLAT_ROLE_CONSOLE = 0 };
enum : int { PLAT_SHARE_SHARED = 0, PLAT_SHARE_EXCLUSIVE = 1 };
constexpr unsigned PLAT_DEVICE_STATE_ACTIVE = 1;
constexpr unsigned PLAT_BUFFERFLAGS_SILENT = 2; // ReleaseBuffer: play silence in place of what was written

struct PlatPropertyKey {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
    uint32_t pid;
};
// The device's description ("Speakers") and its interface's friendly name.
constexpr PlatPropertyKey PLAT_PKEY_DEVICE_DESCRIPTION = {
    0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}, 2};
constexpr PlatPropertyKey PLAT_PKEY_INTERFACE_FRIENDLY_NAME = {
    0x026e516e, 0xb814, 0x414b, {0x83, 0xcd, 0x85, 0x6d, 0x6f, 0xef, 0x48, 0x22}, 2};

class CPlatAudioClient;
class CPlatAudioRenderClient;
class CPlatAudioClock;
class CPlatAudioCaptureClient;
struct PlatWasapiEndpoint;
struct PlatWasapiStream;

// COM's per-thread start and end; the stand-in keeps a count so that unbalanced calls are noticed.
PlatHResult PlatWasapiCoInitialize();
void PlatWasapiCoUninitialize();

class CPlatMMDevice {
public:
    // The endpoint id text, "{0.0.F.00000000}.{GUID}" (F the flow): the GUID at characters 18 to 53.
    PlatHResult GetId(char* id, unsigned bytes) const;
    // A text property (the two name keys above); PLAT_E_NOTFOUND for any other key.
    PlatHResult GetStringProperty(const PlatPropertyKey& key, char* value, unsigned bytes) const;
    PlatHResult GetDataFlow(int* flow) const;
    PlatHResult ActivateAudioClient(CPlatAudioClient** client);
    void Release();

    PlatWasapiEndpoint* endpoint = nullptr;
};

class CPlatMMDeviceCollection {
public:
    PlatHResult GetCount(unsigned* count) const;
    PlatHResult Item(unsigned index, CPlatMMDevice** device) const;
    void Release();

    PlatWasapiEndpoint** endpoints = nullptr;
    unsigned count = 0;
};

class CPlatMMDeviceEnumerator {
public:
    // PLAT_E_NOTFOUND when the flow has no default device.
    PlatHResult GetDefaultAudioEndpoint(int flow, int role, CPlatMMDevice** device);
    PlatHResult EnumAudioEndpoints(int flow, unsigned stateMask, CPlatMMDeviceCollection** devices);
    void Release();
};
// The enumerator's class made on the calling thread (PLAT_REGDB_E_CLASSNOTREG without COM's audio).
PlatHResult PlatWasapiCreateEnumerator(CPlatMMDeviceEnumerator** enumerator);

class CPlatAudioClient {
public:
    PlatHResult GetMixFormat(PlatWaveFormat* format);
    // Shared mode: the mix format's rate and channel count (any container) are supported; another rate or
    // channel count answers PLAT_S_FALSE with the mix format as the closest match. Exclusive mode: what the
    // device opens exactly. Containers other than 8, 16, 24, 32 bits: PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT.
    PlatHResult IsFormatSupported(int shareMode, const PlatWaveFormat& format, PlatWaveFormat* closest);
    PlatHResult GetDevicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod); // 100 ns units
    // Opens the device with a buffer of duration (100 ns units) in the format.
    PlatHResult Initialize(int shareMode, unsigned flags, int64_t duration, int64_t periodicity,
                           const PlatWaveFormat& format);
    PlatHResult GetBufferSize(uint32_t* frames);
    PlatHResult GetCurrentPadding(uint32_t* frames); // render: written, not yet played; capture: waiting
    PlatHResult GetRenderClient(CPlatAudioRenderClient** client);
    PlatHResult GetClock(CPlatAudioClock** clock);
    PlatHResult GetCaptureClient(CPlatAudioCaptureClient** client);
    PlatHResult Start();
    PlatHResult Stop();
    void Release(); // closes the device

    PlatWasapiEndpoint* endpoint = nullptr;
    PlatWasapiStream* stream = nullptr;
};

class CPlatAudioRenderClient {
public:
    // A buffer for frames; more than the free room: PLAT_AUDCLNT_E_BUFFER_TOO_LARGE.
    PlatHResult GetBuffer(uint32_t frames, uint8_t** data);
    PlatHResult ReleaseBuffer(uint32_t frames, unsigned flags); // queues the frames written (or silence)
    void Release();

    PlatWasapiStream* stream = nullptr;
};

class CPlatAudioClock {
public:
    PlatHResult GetFrequency(uint64_t* frequency); // position units per second: the stream's bytes
    PlatHResult GetPosition(uint64_t* position, uint64_t* counter); // bytes the device has played
    void Release();

    PlatWasapiStream* stream = nullptr;
};

class CPlatAudioCaptureClient {
public:
    PlatHResult GetNextPacketSize(uint32_t* frames); // 0 when nothing waits
    // The next packet (PLAT_AUDCLNT_S_BUFFER_EMPTY when none).
    PlatHResult GetBuffer(uint8_t** data, uint32_t* frames, unsigned* flags);
    PlatHResult ReleaseBuffer(uint32_t frames);
    void Release();

    PlatWasapiStream* stream = nullptr;
};
