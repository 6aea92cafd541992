// SmxOutputWasapi.cpp: the core audio output and its capture. Playback goes block by block through the
// timer feed: the clock gives the play position, the render client hands out room for one block at a time.
#include "Smx/src/SmxOutputWasapi.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOutputTimer.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxSystem.h"

#include "Platform/Audio/PlatAudioTimer.h"
#include "Platform/Audio/PlatWasapi.h"

#include <cstdio>
#include <cstring>

namespace Smx {

namespace {

// Bound of each of the two device lists; devices past it are dropped without an error.
constexpr int MAX_DEVICES = 32;
// Reported for a device without asking it; Caps adds only the multichannel bit from the mix
// format.
constexpr unsigned WASAPI_CAPS = DRIVERCAP_PCM8 | DRIVERCAP_PCM16 | DRIVERCAP_PCM24 | DRIVERCAP_PCM32 |
                                 DRIVERCAP_PCMFLOAT;

// Activate finds the device again by id; name is both the display text and what AddDevice tests
// for duplicates.
struct WasapiDevice {
    char id[72];
    char name[256];
};

// State of the playback stream and of one recording. The two sides have their own clients, timers
// and locks, and share the device lists and the exclusive flag. A field at zero has to mean "not
// made yet".
struct OutputWasapi {
    OutputTimer feed;
    bool enumerated, comInitialised, initialised, exclusive;
    WasapiDevice renderDevices[MAX_DEVICES];
    WasapiDevice captureDevices[MAX_DEVICES];
    int renderCount, captureCount;
    CPlatAudioClient* audioClient;
    CPlatAudioClock* clock;
    CPlatAudioRenderClient* renderClient;
    // Frames the device really allocated, which may differ from the block length times the block
    // count asked for; the play position wraps at it.
    uint32_t bufferFrames;
    OsCrit* crit;
    CPlatAudioClient* captureClient;
    CPlatAudioCaptureClient* captureService;
    uint8_t* captureRing;
    // Bytes of one frame in the ring, by the sound's channel count and not the stream's: 2 for
    // 16-bit mono even while the device delivers 4-byte stereo frames.
    unsigned captureFrameBytes;
    unsigned captureWritePos; // frames
    bool downmixToMono;
    PlatAudioTimer* captureTimer;
    float capturePeriodMs;
    OsCrit* captureLock;
    bool avrtDone;
    unsigned recordLength; // frames
    int recordRate;
};

// The output's fields lie in its object right after the base, zero-filled at creation.
OutputWasapi& WasapiOf(OutputState* state) {
    // The cast needs the address just past the base to be aligned for OutputWasapi, so the build
    // stops if a change to the base's size breaks that.
    static_assert(sizeof(Output) % alignof(OutputWasapi) == 0);
    return *reinterpret_cast<OutputWasapi*>(reinterpret_cast<char*>(state->output) + sizeof(Output));
}

// Clearing the pointer makes a second release do nothing, so failure paths and WasapiClose can run
// over objects that are already gone.
void ReleaseCom(auto*& object) {
    if (object) object->Release();
    object = nullptr;
}

// "description (friendly name)".
void DisplayName(CPlatMMDevice* device, char* name, unsigned bytes) {
    char description[128] = {}, friendly[128] = {};
    device->GetStringProperty(PLAT_PKEY_DEVICE_DESCRIPTION, description, sizeof(description));
    device->GetStringProperty(PLAT_PKEY_INTERFACE_FRIENDLY_NAME, friendly, sizeof(friendly));
    snprintf(name, bytes, "%s (%s)", description, friendly);
}

// Writes into the first unused slot and raises the count only to keep it, so a device rejected as
// a repeat of entry 0 is overwritten by the next one. A full list drops the device and still
// returns RESULT_OK.
Result AddDevice(CPlatMMDevice* device, WasapiDevice* list, int* count) {
    if (*count >= MAX_DEVICES) return RESULT_OK;
    WasapiDevice& entry = list[*count];
    if (PlatFailed(device->GetId(entry.id, sizeof(entry.id)))) return RESULT_DEVICE_UNAVAILABLE;
    DisplayName(device, entry.name, sizeof(entry.name));
    // Why by name: the default device is listed first and must not appear a second time.
    if (*count > 0 && strCompare(entry.name, list[0].name) == 0) return RESULT_OK;
    ++*count;
    return RESULT_OK;
}

// Has to run before the general listing: the default endpoint then takes index 0, which AddDevice
// compares later names with and WasapiInitEx falls back to.
Result AddDefault(CPlatMMDeviceEnumerator* enumerator, int flow, WasapiDevice* list, int* count) {
    CPlatMMDevice* device = nullptr;
    PlatHResult hr = enumerator->GetDefaultAudioEndpoint(flow, PLAT_ROLE_CONSOLE, &device);
    // No endpoint for this flow is not an error: the list stays empty and the other flow can still
    // be listed.
    if (hr == PLAT_E_NOTFOUND) return RESULT_OK;
    if (PlatFailed(hr)) return RESULT_DEVICE_UNAVAILABLE;
    Result result = AddDevice(device, list, count);
    device->Release();
    return result;
}

// Rebuilds both lists, the defaults first and then the active endpoints sorted by flow. The first
// error ends the chain, sets both counts back to 0 and leaves enumerated unset, so the next query
// tries again.
Result WasapiEnumerate(OutputWasapi& w) {
    // This flag outlives a failed listing, so a retry does not initialise COM again and
    // WasapiClose undoes it once.
    if (!w.comInitialised) {
        PlatWasapiCoInitialize();
        w.comInitialised = true;
    }
    w.renderCount = w.captureCount = 0;
    CPlatMMDeviceEnumerator* enumerator = nullptr;
    if (PlatFailed(PlatWasapiCreateEnumerator(&enumerator))) return RESULT_COM_UNAVAILABLE;
    Result result = AddDefault(enumerator, PLAT_FLOW_RENDER, w.renderDevices, &w.renderCount);
    if (result == RESULT_OK) result = AddDefault(enumerator, PLAT_FLOW_CAPTURE, w.captureDevices, &w.captureCount);
    CPlatMMDeviceCollection* devices = nullptr;
    if (result == RESULT_OK && PlatFailed(enumerator->EnumAudioEndpoints(PLAT_FLOW_ALL, PLAT_DEVICE_STATE_ACTIVE,
                                                                         &devices)))
        result = RESULT_DEVICE_UNAVAILABLE;
    unsigned count = 0;
    if (devices) devices->GetCount(&count);
    for (unsigned i = 0; result == RESULT_OK && i < count; ++i) {
        CPlatMMDevice* device = nullptr;
        int flow = 0;
        if (PlatFailed(devices->Item(i, &device)) || PlatFailed(device->GetDataFlow(&flow))) {
            result = RESULT_DEVICE_UNAVAILABLE;
        } else if (flow == PLAT_FLOW_CAPTURE) {
            result = AddDevice(device, w.captureDevices, &w.captureCount);
        } else {
            result = AddDevice(device, w.renderDevices, &w.renderCount);
        }
        // Released after the branches, because Item may have handed out a device whose GetDataFlow
        // then failed.
        if (device) device->Release();
    }
    if (devices) devices->Release();
    enumerator->Release();
    if (result != RESULT_OK) {
        logError("sound devices could not be listed (result %d)", result);
        w.renderCount = w.captureCount = 0;
        return result;
    }
    w.enumerated = true;
    return RESULT_OK;
}

// The functions here that take a device index call this first, so an index keeps its meaning until
// WasapiClose clears the flag; devices plugged in meanwhile do not show up.
Result WasapiEnsureEnumerated(OutputWasapi& w) {
    return w.enumerated ? RESULT_OK : WasapiEnumerate(w);
}

// An audio client on the device with the id text (render or capture list).
Result Activate(const WasapiDevice& entry, int flow, CPlatAudioClient** client) {
    CPlatMMDeviceEnumerator* enumerator = nullptr;
    if (PlatFailed(PlatWasapiCreateEnumerator(&enumerator))) return RESULT_COM_UNAVAILABLE;
    CPlatMMDeviceCollection* devices = nullptr;
    // Remains the result when no active device has the id, for example after the device was
    // unplugged since the listing.
    Result result = RESULT_DEVICE_UNAVAILABLE;
    if (!PlatFailed(enumerator->EnumAudioEndpoints(flow, PLAT_DEVICE_STATE_ACTIVE, &devices))) {
        unsigned count = 0;
        devices->GetCount(&count);
        for (unsigned i = 0; i < count && result != RESULT_OK; ++i) {
            CPlatMMDevice* device = nullptr;
            char id[72] = {};
            if (PlatFailed(devices->Item(i, &device))) break;
            if (!PlatFailed(device->GetId(id, sizeof(id))) && strCompare(id, entry.id) == 0)
                result = PlatFailed(device->ActivateAudioClient(client)) ? RESULT_DEVICE_UNAVAILABLE : RESULT_OK;
            device->Release();
            // The id is a local copy, so it can still be compared after the device's release. A
            // match ends the search even if its activation failed.
            if (strCompare(id, entry.id) == 0) break;
        }
        devices->Release();
    }
    enumerator->Release();
    return result;
}

// Counts without a case, mono included, come out as SPEAKERS_2; WasapiInitEx uses its own table,
// where one channel gives SPEAKERS_1.
int SpeakerModeOfChannels(int channels) {
    switch (channels) {
    case 4:
        return SPEAKERS_4;
    case 6:
        return SPEAKERS_6;
    case 8:
        return SPEAKERS_8;
    default:
        return SPEAKERS_2;
    }
}

// Opens a client just to read its mix format. Both rate bounds are the mix rate, so a device
// mixing at 48000 Hz reports 48000 as minimum and maximum. The out pointers may be null;
// GetRecordDriverCaps passes no speaker mode.
Result Caps(const WasapiDevice& entry, int flow, unsigned* caps, int* minRate, int* maxRate, int* speakerMode) {
    CPlatAudioClient* client = nullptr;
    Result result = Activate(entry, flow, &client);
    // Activate fails with one of two codes, and both leave here as RESULT_DEVICE_UNAVAILABLE.
    if (result != RESULT_OK) return result == RESULT_COM_UNAVAILABLE ? RESULT_DEVICE_UNAVAILABLE : result;
    PlatWaveFormat mix = {};
    const bool ok = !PlatFailed(client->GetMixFormat(&mix));
    client->Release();
    if (!ok) return RESULT_DEVICE_UNAVAILABLE;
    if (speakerMode) *speakerMode = SpeakerModeOfChannels(mix.channels);
    if (minRate) *minRate = int(mix.rate);
    if (maxRate) *maxRate = int(mix.rate);
    if (caps) *caps = WASAPI_CAPS | (mix.channels > 2 ? DRIVERCAP_MULTICHANNEL : 0u);
    return RESULT_OK;
}

// Name and guid are each optional. The name is cut to fit: a nameLength of 16 appends at most 15
// characters and leaves room for the terminator. An id that does not parse gives a zero guid,
// still with RESULT_OK.
Result CopyInfo(const WasapiDevice& entry, char* name, int nameLength, Guid* guid) {
    if (name && nameLength > 0) {
        name[0] = 0;
        strAppendN(name, entry.name, size_t(nameLength - 1));
    }
    if (guid && !wasapiGuidFromId(entry.id, guid)) *guid = {};
    return RESULT_OK;
}

// Output callbacks.

Result WasapiGetDriverCount(OutputState* state, int* count) {
    // A failed listing writes 0 as well as returning its error, so a loop over the count then
    // visits nothing.
    if (!count) return RESULT_BAD_ARGUMENT;
    OutputWasapi& w = WasapiOf(state);
    Result result = WasapiEnsureEnumerated(w);
    *count = result == RESULT_OK ? w.renderCount : 0;
    return result;
}

Result WasapiGetDriverInfo(OutputState* state, int index, char* name, int nameLength, Guid* guid) {
    OutputWasapi& w = WasapiOf(state);
    // The range check below needs the listing first, since renderCount is 0 until then.
    Result result = WasapiEnsureEnumerated(w);
    if (result != RESULT_OK) return result;
    if (index < 0 || index >= w.renderCount) return RESULT_BAD_ARGUMENT;
    return CopyInfo(w.renderDevices[index], name, nameLength, guid);
}

Result GetDriverCapsEx(OutputState* state, int index, unsigned* caps, int* minRate, int* maxRate,
                       int* speakerMode) {
    OutputWasapi& w = WasapiOf(state);
    Result result = WasapiEnsureEnumerated(w);
    if (result != RESULT_OK) return result;
    if (index < 0 || index >= w.renderCount) return RESULT_BAD_ARGUMENT;
    return Caps(w.renderDevices[index], PLAT_FLOW_RENDER, caps, minRate, maxRate, speakerMode);
}

Result WasapiGetRecordDriverCount(OutputState* state, int* count) {
    if (!count) return RESULT_BAD_ARGUMENT;
    OutputWasapi& w = WasapiOf(state);
    Result result = WasapiEnsureEnumerated(w);
    *count = result == RESULT_OK ? w.captureCount : 0;
    return result;
}

Result WasapiGetRecordDriverInfo(OutputState* state, int index, char* name, int nameLength, Guid* guid) {
    OutputWasapi& w = WasapiOf(state);
    Result result = WasapiEnsureEnumerated(w);
    if (result != RESULT_OK) return result;
    if (index < 0 || index >= w.captureCount) return RESULT_BAD_ARGUMENT;
    return CopyInfo(w.captureDevices[index], name, nameLength, guid);
}

Result GetRecordDriverCaps(OutputState* state, int index, unsigned* caps, int* minRate, int* maxRate) {
    OutputWasapi& w = WasapiOf(state);
    Result result = WasapiEnsureEnumerated(w);
    if (result != RESULT_OK) return result;
    if (index < 0 || index >= w.captureCount) return RESULT_BAD_ARGUMENT;
    return Caps(w.captureDevices[index], PLAT_FLOW_CAPTURE, caps, minRate, maxRate, nullptr);
}

// Both bit counts are equal, so samples fill their containers, and a channel mask of 0 names no
// speaker positions. Formats other than SAMPLEFORMAT_FLOAT32 are described as not float.
PlatWaveFormat StreamFormat(int channels, int bits, int rate, int format) {
    PlatWaveFormat f = {};
    f.channels = uint16_t(channels);
    f.rate = unsigned(rate);
    f.bits = uint16_t(bits);
    f.validBits = uint16_t(bits);
    f.channelMask = 0;
    f.isFloat = format == SAMPLEFORMAT_FLOAT32;
    return f;
}

// The audio client goes last, because the clock and the render client were obtained from it.
void ReleaseRender(OutputWasapi& w) {
    ReleaseCom(w.clock);
    ReleaseCom(w.renderClient);
    ReleaseCom(w.audioClient);
}

// Picks the device, settles channels and rate against its mix format, initialises the client, then
// fetches its services. rate and speakerMode can come back changed, so the caller has to use the
// returned values; format is only read. Failures after activation release the render objects, and
// initialised, which WasapiStart checks, is set last.
Result WasapiInitEx(OutputState* state, int driver, unsigned flags, int* rate, int outputChannels,
                    int* format, int* speakerMode, int blockLength, int blockCount, int, int, void*) {
    if (!rate || !format || !speakerMode || blockLength <= 0 || blockCount <= 0) return RESULT_BAD_ARGUMENT;
    OutputWasapi& w = WasapiOf(state);
    Result result = WasapiEnsureEnumerated(w);
    if (result != RESULT_OK) return result;
    if (w.renderCount == 0) return RESULT_DEVICE_UNAVAILABLE;
    // An index out of range falls back to entry 0, the default device if there is one;
    // WasapiRecordStart refuses such an index instead.
    if (driver < 0 || driver >= w.renderCount) driver = 0;
    w.exclusive = (flags & INIT_WASAPI_EXCLUSIVE) != 0;
    const int shareMode = w.exclusive ? PLAT_SHARE_EXCLUSIVE : PLAT_SHARE_SHARED;

    result = Activate(w.renderDevices[driver], PLAT_FLOW_RENDER, &w.audioClient);
    PlatWaveFormat mix = {};
    if (result == RESULT_OK && PlatFailed(w.audioClient->GetMixFormat(&mix))) result = RESULT_DEVICE_UNAVAILABLE;
    if (result != RESULT_OK) {
        ReleaseRender(w);
        return result == RESULT_COM_UNAVAILABLE ? RESULT_DEVICE_UNAVAILABLE : result;
    }
    int channels = outputChannels;
    if (*speakerMode != SPEAKERS_UNPLACED) {
        // Indexed by channel count: 6 gives SPEAKERS_6, while -1 marks a count without a mode and
        // leaves the caller's mode as it was.
        static const int modes[9] = {-1, SPEAKERS_1, SPEAKERS_2, -1, SPEAKERS_4, -1, SPEAKERS_6, -1, SPEAKERS_8};
        if (mix.channels < 9 && modes[mix.channels] >= 0) *speakerMode = modes[mix.channels];
        // Why the mix's count only here: an adopted speaker mode gives the mixer that many channels; an
        // unplaced one keeps the caller's, and a stream wider than the mix would be filled a part at a time.
        channels = mix.channels;
    }
    int bits = 0;
    bitsFromFormat(*format, &bits);
    PlatWaveFormat wanted = StreamFormat(channels, bits, *rate, *format);
    PlatWaveFormat closest = {};
    const PlatHResult support = w.audioClient->IsFormatSupported(shareMode, wanted, &closest);
    // Only the rate gives way, in the stream format and in the caller's variable alike, so mixer
    // and device agree: 44100 asked of a 48000 mix makes both 48000. The suggested closest format
    // is not used, and a format that is still unsuitable fails in Initialize.
    if (support == PLAT_S_FALSE || support == PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT) {
        *rate = int(mix.rate);
        wanted.rate = mix.rate;
    }
    int64_t defaultPeriod = 0, minimumPeriod = 0;
    w.audioClient->GetDevicePeriod(&defaultPeriod, &minimumPeriod);
    const int64_t period = w.exclusive ? minimumPeriod : defaultPeriod;
    // Durations are in units of 100 ns, 10000000 to the second. Four blocks of 1024 at 48000 Hz
    // give 40960000000 / 48000 = 853333, about 85 ms. The product needs 64 bits, and the rate has
    // to be the settled one, so this follows the format check.
    const int64_t duration = int64_t(blockLength) * blockCount * 10000000 / *rate;
    // A shared stream passes 0 because the audio engine sets its own period; only an exclusive one
    // names it.
    const PlatHResult hr = w.audioClient->Initialize(shareMode, 0, duration, w.exclusive ? period : 0, wanted);
    if (PlatFailed(hr)) {
        ReleaseRender(w);
        logError("sound device refused its stream (0x%08x)", unsigned(hr));
        return hr == PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT ? RESULT_FORMAT_REFUSED : RESULT_DEVICE_UNAVAILABLE;
    }
    uint8_t* data = nullptr;
    // The whole buffer is queued as silence before the stream starts, so the device has something
    // to play until the feed's first blocks arrive.
    if (PlatFailed(w.audioClient->GetBufferSize(&w.bufferFrames)) ||
        PlatFailed(w.audioClient->GetRenderClient(&w.renderClient)) ||
        PlatFailed(w.audioClient->GetClock(&w.clock)) ||
        PlatFailed(w.renderClient->GetBuffer(w.bufferFrames, &data)) ||
        PlatFailed(w.renderClient->ReleaseBuffer(w.bufferFrames, PLAT_BUFFERFLAGS_SILENT))) {
        ReleaseRender(w);
        return RESULT_DEVICE_UNAVAILABLE;
    }
    if (!w.crit && (result = osCritCreate(&w.crit, false)) != RESULT_OK) {
        ReleaseRender(w);
        return result;
    }
    w.initialised = true;
    return RESULT_OK;
}

// mixStep calls this before it compares nextBlock with the block being played, so a nextBlock
// changed here takes effect in the same tick.
Result WasapiGetPlayPosition(OutputState* state, unsigned* samples) {
    if (!samples) return RESULT_BAD_ARGUMENT;
    OutputWasapi& w = WasapiOf(state);
    if (!w.clock || !w.bufferFrames) return RESULT_NOT_STARTED;
    SystemI* system = state->output->system;
    uint64_t position = 0, frequency = 0;
    uint32_t padding = 0;
    if (PlatFailed(w.clock->GetFrequency(&frequency)) || frequency == 0 ||
        PlatFailed(w.clock->GetPosition(&position, nullptr)) ||
        PlatFailed(w.audioClient->GetCurrentPadding(&padding)))
        return RESULT_DEVICE_CALL_FAILED;
    // position / frequency is the time played in seconds; multiplying by the rate first keeps the
    // fraction. Position 1920000 at frequency 384000 and rate 48000 is 240000 frames, which in a
    // 4096-frame buffer is offset 2432.
    const unsigned frames = unsigned(position * unsigned(system->outputRate) / frequency % w.bufferFrames);
    if (padding == 0) {
        // The device ran dry: what is mixed next plays at once, so it follows the play position.
        int blockLength = 0, blockCount = 0;
        system->getDSPBufferSize(&blockLength, &blockCount);
        // Offset 2432 with four blocks of 1024 lies in block 2, so mixing resumes at block 3 and
        // mixStep can go on through 0 and 1 until it meets block 2 again.
        w.feed.nextBlock = int(((frames / unsigned(blockLength)) % unsigned(blockCount) + 1) % unsigned(blockCount));
    }
    *samples = frames;
    return RESULT_OK;
}

// The offset is ignored, because the render client hands out room in playing order behind what is
// already queued. That room is one piece, so the second region stays empty.
Result WasapiLockBuffer(OutputState* state, unsigned, unsigned length, void** region1, void** region2,
                        unsigned* length1, unsigned* length2) {
    if (!region1 || !length1) return RESULT_BAD_ARGUMENT;
    OutputWasapi& w = WasapiOf(state);
    SystemI* system = state->output->system;
    if (!w.renderClient) return RESULT_NOT_STARTED;
    unsigned frames = 0;
    bytesToSamples(length, &frames, system->outputChannels, system->outputFormat);
    uint32_t padding = 0;
    if (PlatFailed(w.audioClient->GetCurrentPadding(&padding))) return RESULT_DEVICE_CALL_FAILED;
    *region1 = nullptr;
    *length1 = 0;
    // padding counts the frames queued and not yet played. The free room has to exceed the block:
    // with 4096 frames and 3072 queued, a block of 1024 gets a null region of length 0, still with
    // RESULT_OK.
    if (frames < w.bufferFrames - padding) {
        uint8_t* data = nullptr;
        if (PlatFailed(w.renderClient->GetBuffer(frames, &data))) return RESULT_DEVICE_CALL_FAILED;
        *region1 = data;
        *length1 = length;
    }
    if (region2) *region2 = nullptr;
    if (length2) *length2 = 0;
    return RESULT_OK;
}

// Queues as many frames as the length from WasapiLockBuffer stands for. The region pointers are
// not needed, since the client knows which buffer it handed out.
Result WasapiUnlockBuffer(OutputState* state, void*, void*, unsigned length1, unsigned) {
    OutputWasapi& w = WasapiOf(state);
    SystemI* system = state->output->system;
    if (!w.renderClient) return RESULT_NOT_STARTED;
    unsigned frames = 0;
    bytesToSamples(length1, &frames, system->outputChannels, system->outputFormat);
    return PlatFailed(w.renderClient->ReleaseBuffer(frames, 0)) ? RESULT_DEVICE_CALL_FAILED : RESULT_OK;
}

Result WasapiStart(OutputState* state) {
    OutputWasapi& w = WasapiOf(state);
    if (!w.initialised) return RESULT_NOT_STARTED;
    // Has to be set before startFeed, which refuses to run without an output and reads the block
    // length and rate through it.
    w.feed.output = state->output;
    Result result = w.feed.startFeed();
    if (result != RESULT_OK) return result;
    // The feed's timer is already running, so a device that does not start has to take it down
    // again.
    if (PlatFailed(w.audioClient->Start())) {
        w.feed.stopFeed();
        return RESULT_DEVICE_CALL_FAILED;
    }
    return RESULT_OK;
}

Result WasapiStop(OutputState* state) {
    OutputWasapi& w = WasapiOf(state);
    if (!w.initialised) return RESULT_OK;
    // The feed stops first: stopFeed waits for a tick that is inside its mix step, so the client
    // is not stopped in the middle of a block.
    w.feed.stopFeed();
    w.audioClient->Stop();
    return RESULT_OK;
}

Result WasapiGetHandle(OutputState* state, void** handle) {
    // The handle is borrowed: no reference is added, so it lasts only until ReleaseRender. It is
    // null while no stream is open.
    if (!handle) return RESULT_BAD_ARGUMENT;
    *handle = WasapiOf(state).renderClient;
    return RESULT_OK;
}

// Capture.

void CaptureStep(OutputWasapi& w, Output* output) {
    // A tick that gets the lock only after WasapiRecordStop has released the capture finds no
    // service and ends here.
    if (!output->recording || !w.captureService) return;
    // The request applies to the calling thread, so it is made from the timer's tick and not from
    // WasapiRecordStart. The flag is set even after a refusal, so later ticks do not ask again.
    if (!w.avrtDone) {
        OsLibrary* library = nullptr;
        void* entry = nullptr;
        if (osLibraryLoad("avrt.dll", &library) == RESULT_OK) {
            unsigned task = 0;
            if (osLibraryGetProc(library, "AvSetMmThreadCharacteristicsA", &entry) == RESULT_OK)
                ((void* (*)(const char*, unsigned*))entry)("Pro Audio", &task);
            osLibraryFree(library);
        }
        w.avrtDone = true;
    }
    uint32_t packet = 0;
    // Several packets may have gathered since the last tick, so this reads on until the device
    // reports none.
    while (!PlatFailed(w.captureService->GetNextPacketSize(&packet)) && packet > 0) {
        uint8_t* data = nullptr;
        uint32_t frames = 0;
        unsigned flags = 0;
        if (PlatFailed(w.captureService->GetBuffer(&data, &frames, &flags)) || !data) return;
        const unsigned bytes = w.captureFrameBytes;
        // Copies frame by frame because the ring can wrap inside a packet. With 480 frames,
        // position 470 and a packet of 20, ten frames go to 470 to 479 and ten to 0 to 9, and the
        // position becomes 10.
        for (uint32_t i = 0; i < frames; ++i) {
            // Mono from a stereo device: the first channel of each frame, which is twice a sample wide.
            const uint8_t* from = data + size_t(i) * bytes * (w.downmixToMono ? 2 : 1);
            memcpy(w.captureRing + size_t((w.captureWritePos + i) % w.recordLength) * bytes, from, bytes);
        }
        w.captureService->ReleaseBuffer(frames);
        w.captureWritePos = (w.captureWritePos + frames) % w.recordLength;
    }
}

// The parameter is the state that WasapiRecordStart registered. The lock keeps a step apart from
// the release in WasapiRecordStop.
void CaptureTimer(void* param) {
    OutputState* state = (OutputState*)param;
    OutputWasapi& w = WasapiOf(state);
    osCritEnter(w.captureLock);
    CaptureStep(w, state->output);
    osCritLeave(w.captureLock);
}

// Also cleans up after a failed start, when some parts do not exist yet. A null captureClient is
// what admits the next recording. The lock is left alone, because WasapiRecordStop holds it during
// this call.
void ReleaseCapture(OutputWasapi& w) {
    if (w.captureClient) w.captureClient->Stop();
    ReleaseCom(w.captureService);
    ReleaseCom(w.captureClient);
    SMX_FREE(w.captureRing);
    w.captureRing = nullptr;
}

// The sound supplies only the format, channel count and rate; captured frames go to captureRing,
// where WasapiLockRecordBuffer gives access to them. Once a client may exist, failures go through
// ReleaseCapture so that a later start is not refused.
Result WasapiRecordStart(OutputState* state, int driver, SoundI* sound, bool) {
    if (!sound || sound->lengthPcm < 1 || sound->channels <= 0) return RESULT_BAD_ARGUMENT;
    OutputWasapi& w = WasapiOf(state);
    Result result = WasapiEnsureEnumerated(w);
    if (result != RESULT_OK) return result;
    if (w.captureCount == 0) return RESULT_DEVICE_UNAVAILABLE;
    if (driver < 0 || driver >= w.captureCount) return RESULT_BAD_ARGUMENT;
    if (w.captureClient) return RESULT_BAD_ARGUMENT; // one recording at a time
    result = Activate(w.captureDevices[driver], PLAT_FLOW_CAPTURE, &w.captureClient);
    PlatWaveFormat mix = {};
    if (result == RESULT_OK && PlatFailed(w.captureClient->GetMixFormat(&mix))) result = RESULT_DEVICE_UNAVAILABLE;
    int bits = 0;
    // The frame size is computed from the bits, so a format without a sample width cannot be
    // recorded.
    if (result == RESULT_OK && (bitsFromFormat(sound->format, &bits) != RESULT_OK || bits == 0))
        result = RESULT_BAD_FORMAT;
    if (result != RESULT_OK) {
        ReleaseCapture(w);
        return result == RESULT_COM_UNAVAILABLE ? RESULT_DEVICE_UNAVAILABLE : result;
    }
    const int shareMode = w.exclusive ? PLAT_SHARE_EXCLUSIVE : PLAT_SHARE_SHARED;
    PlatWaveFormat wanted = StreamFormat(sound->channels, bits, int(sound->defaultFrequency), sound->format);
    int64_t defaultPeriod = 0, minimumPeriod = 0;
    w.captureClient->GetDevicePeriod(&defaultPeriod, &minimumPeriod);
    const int64_t period = w.exclusive ? minimumPeriod : defaultPeriod;
    w.downmixToMono = false;
    PlatWaveFormat closest = {};
    const PlatHResult support = w.captureClient->IsFormatSupported(shareMode, wanted, &closest);
    if (support == PLAT_S_FALSE || support == PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT) {
        // A mono sound on a stereo device opens a stereo stream, of which CaptureStep keeps the
        // first channel. Other channel counts stay as asked, and Initialize decides on them.
        if (wanted.channels == 1 && mix.channels == 2) {
            wanted.channels = 2;
            w.downmixToMono = true;
        }
        if (mix.rate != wanted.rate) wanted.rate = mix.rate;
    }
    // 5000000 units of 100 ns ask for half a second of device buffer, which gives the timer's
    // ticks room to run late.
    const PlatHResult hr = w.captureClient->Initialize(shareMode, 0, 5000000, w.exclusive ? period : 0, wanted);
    if (PlatFailed(hr)) {
        ReleaseCapture(w);
        return hr == PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT ? RESULT_BAD_FORMAT : RESULT_DEVICE_UNAVAILABLE;
    }
    // Can differ from the sound's defaultFrequency, when the mix rate was taken instead.
    w.recordRate = int(wanted.rate);
    w.captureFrameBytes = unsigned(bits / 8) * unsigned(sound->channels);
    uint32_t frames = 0;
    w.captureClient->GetBufferSize(&frames);
    // At least 1, because CaptureStep takes positions modulo this length.
    w.recordLength = frames ? frames : 1;
    if (PlatFailed(w.captureClient->GetCaptureClient(&w.captureService))) {
        ReleaseCapture(w);
        return RESULT_DEVICE_UNAVAILABLE;
    }
    w.captureRing = (uint8_t*)SMX_CALLOC(size_t(w.recordLength) * w.captureFrameBytes);
    // The lock is made for the first recording and kept for later ones until WasapiClose.
    if (!w.captureRing || (!w.captureLock && osCritCreate(&w.captureLock, false) != RESULT_OK)) {
        ReleaseCapture(w);
        return RESULT_OUT_OF_MEMORY;
    }
    w.captureWritePos = 0;
    // From units of 100 ns to milliseconds: 101587 gives about 10.16, of which the timer gets the
    // whole part, 10.
    w.capturePeriodMs = float(period) * 0.0001f;
    // The ring, its length, the write position and the lock have to be ready by now, because the
    // first tick may come before this function returns.
    w.captureTimer = PlatAudioTimerStart(unsigned(w.capturePeriodMs), CaptureTimer, state);
    if (!w.captureTimer) {
        ReleaseCapture(w);
        return RESULT_DEVICE_UNAVAILABLE;
    }
    w.captureClient->Start();
    return RESULT_OK;
}

Result WasapiRecordStop(OutputState* state) {
    OutputWasapi& w = WasapiOf(state);
    if (!w.captureClient) return RESULT_OK;
    PlatAudioTimerStop(w.captureTimer);
    w.captureTimer = nullptr;
    // Waits for a step that is still copying, so the ring is not freed under it.
    osCritEnter(w.captureLock);
    ReleaseCapture(w);
    osCritLeave(w.captureLock);
    return RESULT_OK;
}

// The position is in frames of the ring and wraps, so it runs from 0 to recordLength - 1.
Result WasapiGetRecordPosition(OutputState* state, unsigned* samples) {
    if (!samples) return RESULT_BAD_ARGUMENT;
    *samples = WasapiOf(state).captureWritePos;
    return RESULT_OK;
}

// Offset and length are in bytes, unlike the recording position, which is in frames. Nothing is
// copied: the regions point into the ring and end with the recording.
Result WasapiLockRecordBuffer(OutputState* state, unsigned offset, unsigned length, void** region1,
                              void** region2, unsigned* length1, unsigned* length2) {
    if (!region1 || !region2 || !length1 || !length2) return RESULT_BAD_ARGUMENT;
    OutputWasapi& w = WasapiOf(state);
    const unsigned ringBytes = w.recordLength * w.captureFrameBytes;
    if (!w.captureRing || ringBytes == 0) return RESULT_NOT_STARTED;
    // An offset past the end wraps, so 2000 in a ring of 1920 bytes becomes 80. Capping the length
    // at one ring keeps the two regions from overlapping.
    offset %= ringBytes;
    if (length > ringBytes) length = ringBytes;
    *region1 = w.captureRing + offset;
    // In a ring of 1920 bytes, 400 bytes from offset 1800 split into 120 up to the end and 280
    // from the start.
    if (offset + length > ringBytes) {
        *length1 = ringBytes - offset;
        *region2 = w.captureRing;
        *length2 = length - *length1;
    } else {
        *length1 = length;
        *region2 = nullptr;
        *length2 = 0;
    }
    return RESULT_OK;
}

// WasapiStop has to come first, since nothing here stops the feed. The recording's timer ends
// before its lock is freed, and the COM objects are released before COM is shut down. With the
// flags cleared, the next query lists the devices anew.
Result WasapiClose(OutputState* state) {
    OutputWasapi& w = WasapiOf(state);
    WasapiRecordStop(state);
    ReleaseRender(w);
    ReleaseCapture(w);
    w.renderCount = w.captureCount = 0;
    if (w.comInitialised) PlatWasapiCoUninitialize();
    if (w.crit) osCritFree(w.crit);
    if (w.captureLock) osCritFree(w.captureLock);
    w.crit = w.captureLock = nullptr;
    w.initialised = w.enumerated = w.comInitialised = false;
    return RESULT_OK;
}

// Callbacks not assigned here stay null. objectSize reserves the room behind the base that
// WasapiOf reaches into, so the two have to change together.
const OutputDescriptor s_wasapi = [] {
    OutputDescriptor d = {};
    d.name = "SMX WASAPI Output";
    d.version = 0x00010100;
    d.polled = 0;
    d.outputType = OUTPUT_WASAPI;
    d.objectSize = int(sizeof(Output) + sizeof(OutputWasapi));
    d.getDriverCount = WasapiGetDriverCount;
    d.getDriverInfo = WasapiGetDriverInfo;
    d.getDriverCapsEx = GetDriverCapsEx;
    d.initEx = WasapiInitEx;
    d.close = WasapiClose;
    d.start = WasapiStart;
    d.stop = WasapiStop;
    d.getHandle = WasapiGetHandle;
    d.getPlayPosition = WasapiGetPlayPosition;
    d.lockBuffer = WasapiLockBuffer;
    d.unlockBuffer = WasapiUnlockBuffer;
    d.getRecordDriverCount = WasapiGetRecordDriverCount;
    d.getRecordDriverInfo = WasapiGetRecordDriverInfo;
    d.getRecordDriverCaps = GetRecordDriverCaps;
    d.recordStart = WasapiRecordStart;
    d.recordStop = WasapiRecordStop;
    d.getRecordPosition = WasapiGetRecordPosition;
    d.lockRecordBuffer = WasapiLockRecordBuffer;
    return d;
}();

// A terminator is not a hex digit, so text that is too short returns false. The result is written
// only on success; "1F" gives 1, then 1 << 4 | 15 = 31.
bool Hex(const char* text, int digits, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                         : -1;
        if (d < 0) return false;
        v = v << 4 | unsigned(d);
    }
    *out = v;
    return true;
}

} // namespace

// The GUID's digits start at index 18, after the id's prefix and an opening brace, and end at 53,
// hence the least length of 54. The hyphens between groups are skipped without a check.
bool wasapiGuidFromId(const char* id, Guid* guid) {
    if (!id || !guid || strlen(id) < 54) return false;
    uint32_t a = 0, b = 0, c = 0;
    if (!Hex(id + 18, 8, &a) || !Hex(id + 27, 4, &b) || !Hex(id + 32, 4, &c)) return false;
    // Where each of the last eight bytes starts, two digits apiece; the step from 39 to 42 passes
    // over the hyphen at 41.
    static const int pairs[8] = {37, 39, 42, 44, 46, 48, 50, 52};
    // Filled locally, so the caller's guid is untouched when a later digit fails; CopyInfo then
    // sets it to zero.
    Guid g = {a, uint16_t(b), uint16_t(c), {}};
    for (int i = 0; i < 8; ++i) {
        uint32_t byte = 0;
        if (!Hex(id + pairs[i], 2, &byte)) return false;
        g.data4[i] = uint8_t(byte);
    }
    *guid = g;
    return true;
}

const OutputDescriptor* outputWasapiDescriptor() {
    return &s_wasapi;
}

} // namespace Smx
