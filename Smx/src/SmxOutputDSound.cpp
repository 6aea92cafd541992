// SmxOutputDSound.cpp: the DirectSound output: loading the library, its device list and capabilities, init
// with its voice pools, the looping mixing buffer and the 3D listener.
#include "Smx/src/SmxOutputDSoundVoice.h"

#include "Smx/src/SmxOutputDSoundEax.h"

#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxSystem.h"
#include "Smx/win32/src/SmxOs.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <new>

namespace Smx {

namespace {

// Finds the DirectSound devices, opens one, and plays the mixed sound through a single looping
// buffer, while two pools hold the device's own 2D and 3D voices. The system reaches this through
// the callbacks gathered in s_dsound. Init loads the library, lists the devices, creates the
// device object and sizes the pools; start makes the looping buffer and runs the mixer, stop ends
// both, and close gives back the device and the libraries. These steps share one OutputDSound that
// lies right behind the OutputPolled object. An init that fails after its argument check goes
// through close itself.
constexpr unsigned INIT_DSOUND_3D_PLAIN = 0x200;
constexpr unsigned INIT_DSOUND_3D_HRTF_FULL = 0x400;
constexpr unsigned INIT_DSOUND_3D_HRTF_LIGHT = 0x800;
constexpr unsigned INIT_DSOUND_3D_ANY =
    INIT_DSOUND_3D_PLAIN | INIT_DSOUND_3D_HRTF_FULL | INIT_DSOUND_3D_HRTF_LIGHT;
// The priority level is needed because the primary buffer's format can't be set below it;
// SetUpPrimary relies on that.
constexpr uint32_t DSSCL_PRIORITY = 2;

const PlatGuid ALGORITHM_PLAIN = {
    0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const PlatGuid ALGORITHM_HRTF_FULL = {
    0xC2413342, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const PlatGuid ALGORITHM_HRTF_LIGHT = {
    0xC2413340, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
// The two GUIDs differ only in the first field, which is the ordinary wave format tag: 1 for PCM,
// 3 for float. BufferFormat picks one for the extensible format.
const PlatGuid SUBFORMAT_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const PlatGuid SUBFORMAT_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// DSoundGetDriverInfo copies a PlatGuid into the caller's Guid byte by byte, so the two must have
// the same size.
static_assert(sizeof(PlatGuid) == sizeof(Guid));

// Runs once until DSoundClose clears the loaded flag. A missing library or entry point is no error
// here: the pointer stays null, and CreateDevice or EnumeratePlayback checks it when it is needed.
void LoadLibraries(Output* output, OutputDSound& o) {
    if (o.loaded) return;
    o.loaded = true;
    if (!o.dsoundModule && osLibraryLoad("dsound.dll", &o.dsoundModule) != RESULT_OK)
        o.dsoundModule = nullptr;
    if ((o.initFlags & INIT_DSOUND_3D_ANY) && !o.dsound3dModule &&
        osLibraryLoad("dsound3d.dll", &o.dsound3dModule) != RESULT_OK)
        o.dsound3dModule = nullptr;
    // Gives null both for a library that did not load and for a name it does not export, so the
    // fallbacks below need only test the pointer.
    auto entry = [&](const char* name) -> void* {
        void* address = nullptr;
        return o.dsoundModule && osLibraryGetProc(o.dsoundModule, name, &address) == RESULT_OK ? address
                                                                                               : nullptr;
    };
    o.createFunction = reinterpret_cast<FPlatDirectSoundCreate>(entry("DirectSoundCreate8"));
    // The version steers later choices: below 8 the primary buffer gets the short description, and
    // below 9 samples are held to 16 bits and two channels.
    o.dsoundVersion = 8;
    if (!o.createFunction) {
        o.createFunction = reinterpret_cast<FPlatDirectSoundCreate>(entry("DirectSoundCreate"));
        o.dsoundVersion = 3;
    }
    o.enumerateFunction = reinterpret_cast<FPlatDirectSoundEnumerate>(entry("DirectSoundEnumerateA"));
    char folder[512] = {};
    // The 16 bytes held back leave room for the file name, which takes 10 with its separator and
    // terminator. DirectSound has no version query, so the presence of this file in the system
    // folder is what raises 8 to 9.
    if (o.dsoundVersion >= 8 && PlatDsGetSystemDirectory(folder, sizeof(folder) - 16)) {
        strcat(folder, "\\d3d9.dll");
        OsFile* file = nullptr;
        unsigned size = 0;
        if (osFileOpen(folder, false, &size, &file) == RESULT_OK) {
            osFileClose(file);
            o.dsoundVersion = 9;
        }
    }
    // Capture follows the same pattern as playback: the newer entry point first, then the older
    // one.
    o.captureCreateFunction =
        reinterpret_cast<FPlatDirectSoundCaptureCreate>(entry("DirectSoundCaptureCreate8"));
    if (!o.captureCreateFunction)
        o.captureCreateFunction =
            reinterpret_cast<FPlatDirectSoundCaptureCreate>(entry("DirectSoundCaptureCreate"));
    o.captureEnumerateFunction =
        reinterpret_cast<FPlatDirectSoundEnumerate>(entry("DirectSoundCaptureEnumerateA"));
    (void)output;
}

// The target of one enumeration. It points into OutputDSound, so AddDriver fills the real arrays
// and count directly, and the same callback can serve any such set of arrays.
struct DriverList {
    int* count;
    char** names;
    PlatGuid* guids;
};

// DirectSound calls this once per device; returning 1 asks for the next one, so neither a skipped
// device nor a failed copy ends the enumeration.
int AddDriver(const PlatGuid* guid, const char* description, const char*, void* context) {
    DriverList& list = *static_cast<DriverList*>(context);
    if (!guid || *list.count >= DSOUND_MAX_DRIVERS) return 1; // the primary driver, or the list is full
    // The description belongs to DirectSound and lasts only for the call, so the list keeps its
    // own copy, which FreeDriverNames gives back.
    char* name = strDuplicate(description ? description : "");
    if (!name) return 1;
    list.names[*list.count] = name;
    list.guids[*list.count] = *guid;
    // The count goes up last, after name and GUID are both stored, so the list has no half-filled
    // entry when the copy fails.
    ++*list.count;
    return 1;
}

void FreeDriverNames(char** names, int* count) {
    for (int i = 0; i < *count; ++i) {
        SMX_FREE(names[i]);
        names[i] = nullptr;
    }
    *count = 0;
}

// Fills the playback list once and keeps it until close. Old names are freed first because
// AddDriver appends at driverCount and would otherwise add to a stale list.
void EnumeratePlayback(Output* output, OutputDSound& o) {
    if (o.enumerated) return;
    LoadLibraries(output, o);
    FreeDriverNames(o.driverNames, &o.driverCount);
    DriverList list = {&o.driverCount, o.driverNames, o.driverGuids};
    if (o.enumerateFunction) o.enumerateFunction(AddDriver, &list);
    // Set even when there is no enumerate function, so an empty list counts as a valid result and
    // is not retried on every call.
    o.enumerated = true;
    output->driversEnumerated = true;
}

Result DSoundGetDriverCount(OutputState* state, int* count) {
    if (!count) return RESULT_BAD_ARGUMENT;
    OutputDSound& o = dsoundOf(state->output);
    EnumeratePlayback(state->output, o);
    *count = o.driverCount;
    return RESULT_OK;
}

// The index counts the entries AddDriver kept, so 0 is the first real device and not the primary
// driver. Name and guid may each be null when the caller does not want them.
Result DSoundGetDriverInfo(OutputState* state, int index, char* name, int nameLength, Guid* guid) {
    OutputDSound& o = dsoundOf(state->output);
    EnumeratePlayback(state->output, o);
    if (index < 0 || index >= o.driverCount) return RESULT_BAD_ARGUMENT;
    if (name && nameLength > 0) {
        // One byte is kept for the terminator: with nameLength 32, at most 31 characters are
        // copied and name[31] is set to 0.
        strCopyN(name, o.driverNames[index], size_t(nameLength - 1));
        name[nameLength - 1] = 0;
    }
    if (guid) memcpy(guid, &o.driverGuids[index], sizeof(Guid));
    return RESULT_OK;
}

// The chosen device's GUID; a negative index (or no list) is the default device.
const PlatGuid* DriverGuid(const OutputDSound& o, int driver) {
    return driver >= 0 && driver < o.driverCount ? &o.driverGuids[driver] : nullptr;
}

// The number of 3D voices the device can mix itself, or 0 for software. An emulated driver counts
// as none, and so does a reported maximum of 0 or above 200, whatever the free count says. The
// free count can itself be 0, which callers treat the same way.
int Hardware3D(const PlatDsCaps& caps) {
    if (caps.maxHw3DAllBuffers == 0 || caps.maxHw3DAllBuffers > 200 || (caps.flags & PLAT_DSCAPS_EMULDRIVER))
        return 0;
    return int(caps.freeHw3DStreamingBuffers);
}

int SpeakerModeOfConfig(uint32_t config, int unchanged) {
    // The low word holds the speaker configuration and the high word its geometry, so the mask is
    // needed for the cases to match: 0x00140004 becomes 4 and gives SPEAKERS_2. A value not listed
    // leaves the caller's mode as it was.
    switch (config & 0xFFFF) {
    case 1:
    case 4:
        return SPEAKERS_2;
    case 2:
        return SPEAKERS_1;
    case 3:
        return SPEAKERS_4;
    case 5:
        return SPEAKERS_5;
    case 6:
        return SPEAKERS_6;
    case 7:
    case 8:
        return SPEAKERS_8;
    default:
        return unchanged;
    }
}

// Releases the pools before the voices, because the pools hold pointers to them from setVoice. The
// voices were built by placement new in one block, so each destructor is called by hand before the
// block is freed. Null pools and zero counts make this harmless after a partial init.
void FreeDSoundVoices(Output* output, OutputDSound& o) {
    if (output->channelPool) output->channelPool->release();
    if (output->channelPool3D) output->channelPool3D->release();
    output->channelPool = output->channelPool3D = nullptr;
    for (int i = 0; i < o.voiceCount2D; ++i) o.voices2D[i].~ChannelDSound();
    for (int i = 0; i < o.voiceCount3D; ++i) o.voices3D[i].~ChannelDSound();
    SMX_FREE(o.voices2D);
    SMX_FREE(o.voices3D);
    o.voices2D = o.voices3D = nullptr;
    o.voiceCount2D = o.voiceCount3D = 0;
}

// Also the cleanup for a failed init or a capability query, so each step copes with members that
// were never set. The order runs from dependent to owner: the reverb probe, capture, voices and
// listener all come from the device or its library, so they go before the device, and the
// libraries go last.
Result DSoundClose(OutputState* state) {
    Output* output = state->output;
    OutputDSound& o = dsoundOf(state->output);
    // Needs the level still in place, since the level decides which property set is silenced; only
    // then may eaxLevel be reset.
    dsoundTeardownEax(o, o.eaxLevel);
    o.eaxLevel = DSOUND_EAX_NONE;
    dsoundReleaseCapture(o);
    FreeDSoundVoices(output, o);
    if (o.listener3D) o.listener3D->Release();
    o.listener3D = nullptr;
    if (o.directSound) o.directSound->Release();
    o.directSound = nullptr;
    if (o.dsound3dModule) osLibraryFree(o.dsound3dModule);
    if (o.dsoundModule) osLibraryFree(o.dsoundModule);
    o.dsound3dModule = o.dsoundModule = nullptr;
    // These pointers lead into the library just freed. Clearing them together with loaded makes
    // the next LoadLibraries fetch them anew.
    o.createFunction = nullptr;
    o.enumerateFunction = nullptr;
    o.captureCreateFunction = nullptr;
    o.captureEnumerateFunction = nullptr;
    o.loaded = false;
    FreeDriverNames(o.driverNames, &o.driverCount);
    FreeDriverNames(o.recordDriverNames, &o.recordDriverCount);
    o.enumerated = o.recordEnumerated = false;
    output->driversEnumerated = false;
    output->recordDriversEnumerated = false;
    return RESULT_OK;
}

// Lets an error path clean up and return its own code in one statement, as DSoundClose itself
// returns RESULT_OK.
Result CloseWith(OutputState* state, Result result) {
    DSoundClose(state);
    return result;
}

// Creates the device object on the chosen driver.
Result CreateDevice(OutputState* state, int driver) {
    OutputDSound& o = dsoundOf(state->output);
    o.comInitialised = true;
    if (!o.createFunction) return RESULT_DEVICE_UNAVAILABLE;
    // A null GUID, which DriverGuid gives for a negative or too large index, makes DirectSound
    // open the default device.
    if (o.createFunction(DriverGuid(o, driver), &o.directSound, nullptr) != PLAT_DS_OK) {
        o.directSound = nullptr;
        logError("DirectSound output: device %d could not be created", driver);
        return RESULT_DEVICE_UNAVAILABLE;
    }
    return RESULT_OK;
}

// Answers from a temporary device, which it creates and then closes together with the driver list,
// so it belongs before init. Every out parameter may be null.
Result DSoundGetDriverCapsFull(OutputState* state, int index, unsigned* caps, int* minRate, int* maxRate,
                               int* speakerMode, int* hw2D, int* hw3D, int* hwTotal) {
    Output* output = state->output;
    OutputDSound& o = dsoundOf(state->output);
    LoadLibraries(output, o);
    EnumeratePlayback(output, o);
    if (o.driverCount == 0) return RESULT_DEVICE_UNAVAILABLE;
    Result result = CreateDevice(state, index);
    if (result != RESULT_OK) return CloseWith(state, result);
    PlatDsCaps dc = {};
    // The size of DirectSound's capability structure; GetCaps fails unless it is filled in
    // beforehand.
    dc.size = 96;
    if (o.directSound->GetCaps(&dc) != PLAT_DS_OK) return CloseWith(state, RESULT_DEVICE_UNAVAILABLE);
    int min = int(dc.minSecondaryRate), max = int(dc.maxSecondaryRate);
    // A device without free hardware mixing voices reports the software count here, just as
    // DSoundInitEx would use it, so hw2D is not 0 merely because there is no hardware.
    const int n2D =
        dc.freeHwMixingStreamingBuffers ? int(dc.freeHwMixingStreamingBuffers) : DSOUND_SOFTWARE_VOICES;
    const int n3D = Hardware3D(dc);
    unsigned c = (dc.flags & PLAT_DSCAPS_EMULDRIVER) ? unsigned(DRIVERCAP_EMULATED) : 0u;
    if (n3D > 0)
        c |= DRIVERCAP_HARDWARE;
    else {
        // Without hardware 3D the device's own rate limits are replaced by the software ones,
        // matching what DSoundInitEx stores.
        min = int(DSOUND_SOFTWARE_MIN_RATE);
        max = int(DSOUND_SOFTWARE_MAX_RATE);
    }
    if (o.dsoundVersion == 9) c |= 0xFC;
    // Why the cooperative level first: the device makes no secondary buffer, the probe's included, without
    // one, and EAX would never be reported here.
    if (n3D > 0 &&
        o.directSound->SetCooperativeLevel(PlatDsGetDesktopWindow(), DSSCL_PRIORITY) == PLAT_DS_OK) {
        // Indexed directly by the level dsoundDetectEax returns, so the order of the entries must
        // follow the values of the DSOUND_EAX constants.
        static const unsigned eaxCaps[] = {0, 0, DRIVERCAP_EAX4, DRIVERCAP_EAX3, DRIVERCAP_EAX2};
        // BufferFlags reads both fields when the probe buffer is made: software3D must be false
        // for the buffer to ask for hardware, and the desktop window calls for global focus.
        o.software3D = false;
        o.usedDesktopWindow = true;
        c |= eaxCaps[dsoundDetectEax(output, o, false)];
    }
    uint32_t config = 0;
    if (speakerMode && o.directSound->GetSpeakerConfig(&config) == PLAT_DS_OK)
        *speakerMode = SpeakerModeOfConfig(config, *speakerMode);
    if (caps) *caps = c;
    if (minRate) *minRate = min;
    if (maxRate) *maxRate = max;
    if (hw2D) *hw2D = n2D;
    if (hw3D) *hw3D = n3D;
    if (hwTotal) *hwTotal = n2D + n3D;
    return CloseWith(state, RESULT_OK);
}

// n voices of one pool, each of the given variant.
Result MakePool(Output* output, int n, ChannelPool** pool, ChannelDSound** voices, int* made) {
    *pool = memNew<ChannelPool>(__FILE__, __LINE__, 0);
    if (!*pool) return RESULT_OUT_OF_MEMORY;
    Result result = (*pool)->init(output->system, output, n);
    if (result != RESULT_OK) return result;
    *voices = static_cast<ChannelDSound*>(SMX_CALLOC(size_t(n) * sizeof(ChannelDSound)));
    if (!*voices) return RESULT_OUT_OF_MEMORY;
    // The count is raised as soon as a voice is constructed, before setVoice can fail, so
    // FreeDSoundVoices destroys exactly the voices that exist. On failure the pool stays in the
    // caller's pointer for the same cleanup.
    for (int i = 0; i < n; ++i) {
        new (&(*voices)[i]) ChannelDSound();
        *made = i + 1;
        if ((result = (*pool)->setVoice(i, &(*voices)[i], nullptr)) != RESULT_OK) return result;
    }
    return RESULT_OK;
}

// The primary buffer: its format and the listener of its 3D view. A missing listener costs the 3D voices.
Result SetUpPrimary(OutputDSound& o, int* n3D) {
    PlatDsBufferDesc desc = {};
    // The short size leaves out the trailing 16-byte 3D algorithm GUID, which older DirectSound
    // does not know.
    desc.size = o.dsoundVersion < 8 ? 20 : 36;
    desc.flags = PLAT_DSBCAPS_PRIMARYBUFFER | PLAT_DSBCAPS_CTRL3D;
    CPlatDsBuffer* primary = nullptr;
    if (o.directSound->CreateSoundBuffer(desc, &primary) != PLAT_DS_OK) return RESULT_DEVICE_OPEN_FAILED;
    PlatDsWaveFormat f = {};
    // Plain 16-bit stereo PCM: a frame is 2 channels of 2 bytes, so blockAlign is 4 and the byte
    // rate 44100 * 4 = 176400.
    f.formatTag = 1;
    f.channels = 2;
    f.samplesPerSec = 44100;
    f.avgBytesPerSec = 176400;
    f.blockAlign = 4;
    f.bitsPerSample = 16;
    if (primary->SetFormat(f) != PLAT_DS_OK) {
        primary->Release();
        return RESULT_FORMAT_REFUSED;
    }
    void* listener = nullptr;
    if (primary->QueryInterface(PLAT_IID_DS3DLISTENER, &listener) == PLAT_DS_OK)
        o.listener3D = static_cast<CPlatDs3DListenerObject*>(listener);
    else
        *n3D = 0;
    // The listener holds its own reference to the primary buffer, so releasing this one does not
    // take the listener away.
    primary->Release();
    return RESULT_OK;
}

// Opens the device and settles how many voices each pool gets. The requested rate is only read, to
// size the mixing buffer; that buffer itself is made later, in DSoundStart.
Result DSoundInitEx(OutputState* state, int driver, unsigned initFlags, int* rate, int, int*, int*,
                    int blockLength, int blockCount, int, int, void* extraDriverData) {
    Output* output = state->output;
    OutputDSound& o = dsoundOf(state->output);
    if (!rate || *rate <= 0 || blockLength <= 0 || blockCount <= 0 || !output->system)
        return RESULT_BAD_ARGUMENT;
    // The reverb fields are cleared before the first possible failure, because CloseWith tears the
    // probe down by these very values.
    o.commitPending = false;
    o.eaxLevel = DSOUND_EAX_NONE;
    o.eaxSupportBits = 0;
    o.eaxPropertySet = nullptr;
    o.eaxProbeSample = nullptr;
    LoadLibraries(output, o);
    EnumeratePlayback(output, o);
    if (o.driverCount == 0) {
        logError("DirectSound output: no device");
        return CloseWith(state, RESULT_DEVICE_UNAVAILABLE);
    }
    o.initFlags = initFlags;
    Result result = CreateDevice(state, driver);
    if (result != RESULT_OK) return CloseWith(state, result);
    void* window = extraDriverData;
    // Without a window of its own the output uses the desktop window and remembers it, since
    // BufferFlags must then ask for global focus; otherwise DirectSound mutes the buffers whenever
    // that window lacks the focus.
    o.usedDesktopWindow = !window;
    if (!window) window = PlatDsGetDesktopWindow();
    if (o.directSound->SetCooperativeLevel(window, DSSCL_PRIORITY) != PLAT_DS_OK) {
        logError("DirectSound output: the device refused the priority level");
        return CloseWith(state, RESULT_DEVICE_IN_USE);
    }
    o.speakerMode = output->system->speakerMode;
    PlatDsCaps dc = {};
    dc.size = 96;
    if (o.directSound->GetCaps(&dc) != PLAT_DS_OK) return CloseWith(state, RESULT_DEVICE_UNAVAILABLE);
    o.minHardwareRate = float(dc.minSecondaryRate);
    o.maxHardwareRate = float(dc.maxSecondaryRate);
    int n2D = int(dc.freeHwMixingStreamingBuffers);
    // Decided before the system's limits are applied: it says where the voices are mixed, not how
    // many there are. BufferFlags uses it to place the buffers.
    o.software2D = n2D == 0;
    if (o.software2D) n2D = DSOUND_SOFTWARE_VOICES;
    int n3D = Hardware3D(dc);
    o.software3D = n3D == 0;
    if (o.software3D) {
        o.minHardwareRate = DSOUND_SOFTWARE_MIN_RATE;
        o.maxHardwareRate = DSOUND_SOFTWARE_MAX_RATE;
        n3D = DSOUND_SOFTWARE_VOICES;
    }
    const SystemI& limits = *output->system;
    // The minimum is all or nothing and the maximum is a cap. With 16 voices free and a minimum of
    // 32 the pool is dropped; with 64 free and a maximum of 32 it gets 32.
    if (n2D < limits.minHardware2D) n2D = 0;
    if (n3D < limits.minHardware3D) n3D = 0;
    n2D = std::min(n2D, limits.maxHardware2D);
    n3D = std::min(n3D, limits.maxHardware3D);
    o.blockLength = blockLength;
    // The loop below adds blocks until the buffer holds at least 500 ms. With 1024 frames at 48000
    // Hz, 4 blocks are only 85 ms; 23 give 490 and 24 give 512, so blockCount ends at 24 and
    // extraBlocks at 20.
    o.blockCount = blockCount;
    while (uint32_t(o.blockCount) * uint32_t(blockLength) * 1000u / uint32_t(*rate) < 500u) ++o.blockCount;
    output->extraBlocks = o.blockCount - blockCount;
    // Must come before the pools are built, as it sets n3D to 0 when there is no listener.
    if ((result = SetUpPrimary(o, &n3D)) != RESULT_OK) return CloseWith(state, result);
    // Why never an error: without EAX the output still plays, its voices without reverb mix.
    if (n3D > 0 && !o.software3D) o.eaxLevel = dsoundDetectEax(output, o, true);
    ChannelPool* pool = nullptr;
    if (n2D > 0) {
        result = MakePool(output, n2D, &pool, &o.voices2D, &o.voiceCount2D);
        // Stored before the result is checked, so that CloseWith finds and releases a pool whose
        // setup failed halfway.
        output->channelPool = pool;
        if (result != RESULT_OK) return CloseWith(state, result);
    }
    if (n3D > 0) {
        result = MakePool(output, n3D, &pool, &o.voices3D, &o.voiceCount3D);
        output->channelPool3D = pool;
        if (result != RESULT_OK) return CloseWith(state, result);
        for (int i = 0; i < o.voiceCount3D; ++i) o.voices3D[i].reverbVariant = o.eaxLevel;
    }
    o.sampleMemory = o.sampleMemoryPeak = 0;
    // Negative markers, so the first DSoundUpdate sees changed factors and sends the listener even
    // if nothing has moved.
    o.lastDoppler = o.lastDistanceFactor = o.lastRolloff = -1.0f;
    return RESULT_OK;
}

// Needs a successful init, and leaves the looping buffer in mixSample for the position and lock
// callbacks.
Result DSoundStart(OutputState* state) {
    Output* output = state->output;
    OutputDSound& o = dsoundOf(state->output);
    if (!o.directSound) return RESULT_NOT_STARTED;
    SystemI* system = output->system;
    int rate = 0, format = 0, channels = 0;
    system->getSoftwareFormat(&rate, &format, &channels);
    WaveFormat wave = {};
    wave.format = format;
    wave.channels = channels;
    wave.frequency = rate;
    // The length uses the enlarged block count: in the example of 1024 frames and 24 blocks, 24576
    // frames.
    wave.lengthPcm = unsigned(o.blockLength) * unsigned(o.blockCount);
    Result result = dsoundCreateSample(
        output, MODE_LOOP_FORWARD | MODE_2D_SOUND | MODE_DEVICE_VOICES | MODE_SINGLE_INSTANCE, &wave,
        &o.mixSample);
    if (result != RESULT_OK) return result;
    o.mixSample->defaultFrequency = float(rate);
    o.mixSample->format = format;
    o.mixSample->channels = channels;
    o.mixSample->system = system;
    o.mixSample->mode = MODE_LOOP_FORWARD | MODE_2D_SOUND | MODE_DEVICE_VOICES | MODE_SINGLE_INSTANCE;
    // The mixer is started before the buffer plays.
    if ((result = static_cast<OutputPolled*>(output)->startMixer()) != RESULT_OK) return result;
    CPlatDsBuffer* b = o.mixSample->buffer;
    // BufferFormat creates every buffer at 44100 Hz, so the real mixing rate has to be set here or
    // the mix would play at the wrong pitch. A volume of 0 is full level in DirectSound, which
    // counts attenuation downwards.
    if (b->SetVolume(0) != PLAT_DS_OK || b->SetFrequency(uint32_t(rate)) != PLAT_DS_OK ||
        b->SetPan(0) != PLAT_DS_OK || b->Play(0, 0, PLAT_DSBPLAY_LOOPING) != PLAT_DS_OK) {
        logError("DirectSound output: the mixing buffer did not start");
        return RESULT_DEVICE_CALL_FAILED;
    }
    return RESULT_OK;
}

Result DSoundStop(OutputState* state) {
    OutputDSound& o = dsoundOf(state->output);
    if (!o.mixSample) return RESULT_NOT_STARTED;
    o.mixSample->buffer->Stop();
    // The mixer must have ended before the buffer is released, because it writes into it. If it
    // cannot be stopped, the sample is kept.
    const Result result = static_cast<OutputPolled*>(state->output)->stopMixer();
    if (result != RESULT_OK) return result;
    if (o.mixSample->release(true) == RESULT_OK) o.mixSample = nullptr;
    return RESULT_OK;
}

// Hands out the device object without adding a reference, so it is valid only until close; before
// init it is null.
Result DSoundGetHandle(OutputState* state, void** handle) {
    if (!handle) return RESULT_BAD_ARGUMENT;
    *handle = dsoundOf(state->output).directSound;
    return RESULT_OK;
}

Result DSoundGetPlayPosition(OutputState* state, unsigned* samples) {
    OutputDSound& o = dsoundOf(state->output);
    if (!o.mixSample || !samples) return RESULT_BAD_ARGUMENT;
    uint32_t play = 0, write = 0;
    if (o.mixSample->buffer->GetCurrentPosition(&play, &write) != PLAT_DS_OK)
        return RESULT_DEVICE_CALL_FAILED;
    // With extra blocks the write cursor is the reference, otherwise the play cursor. The write
    // cursor runs ahead of the play cursor and marks where data can next be written. The byte
    // position becomes frames using the mix's own channels and format.
    return bytesToSamples(state->output->extraBlocks ? write : play, samples, o.mixSample->channels,
                          o.mixSample->format);
}

// Offset and length are in bytes. A range that runs past the end of the looping buffer comes back
// as two regions, the second starting at the buffer's beginning.
Result DSoundLockBuffer(OutputState* state, unsigned offset, unsigned length, void** region1, void** region2,
                        unsigned* length1, unsigned* length2) {
    OutputDSound& o = dsoundOf(state->output);
    if (!o.mixSample) return RESULT_BAD_ARGUMENT;
    return o.mixSample->lockBuffer(offset, length, region1, region2, length1, length2);
}

Result DSoundUnlockBuffer(OutputState* state, void* region1, void* region2, unsigned length1,
                          unsigned length2) {
    OutputDSound& o = dsoundOf(state->output);
    if (!o.mixSample) return RESULT_BAD_ARGUMENT;
    return o.mixSample->unlockBuffer(region1, region2, length1, length2);
}

// DirectSound's axes are left-handed; negating z converts vectors from a system set to the other
// handedness.
PlatDsVector Vector(const float* v, bool flipZ) {
    return {v[0], v[1], flipZ ? -v[2] : v[2]};
}

// Sends the 3D listener when it moved, turned or a global factor changed, then commits. It does
// nothing without a listener or a 3D pool.
Result DSoundUpdate(OutputState* state) {
    Output* output = state->output;
    OutputDSound& o = dsoundOf(state->output);
    SystemI* system = output->system;
    if (!o.listener3D || !output->channelPool3D || !system) return RESULT_OK;
    Listener fallback;
    // The device has one listener only. With several, it stays at the default Listener and the
    // voices are placed one by one through set3DAttributes below.
    const Listener& l = system->listenerCount == 1 ? system->listeners[0] : fallback;
    const float doppler = system->dopplerScale, distance = system->distanceFactor,
                rolloff = system->rolloffScale;
    const bool changed =
        doppler != o.lastDoppler || distance != o.lastDistanceFactor || rolloff != o.lastRolloff;
    if (changed || system->listeners[0].moved || system->listeners[0].turned) {
        const bool flip = system->initFlags & INIT_FLIP_Z;
        // 64 is the structure's size: a 4-byte size field, four vectors of 12 bytes and three
        // floats. Distance is inverted on the way in, so a factor of 2 is sent as 0.5.
        PlatDs3DListener p = {64,
                              Vector(l.position, flip),
                              Vector(l.velocity, flip),
                              Vector(l.forward, flip),
                              Vector(l.up, flip),
                              1.0f / distance,
                              rolloff,
                              doppler};
        // Deferred, so that listener and voices take effect together at the commit and not one
        // after another.
        if (o.listener3D->SetAllParameters(p, PLAT_DS3D_DEFERRED) != PLAT_DS_OK)
            return RESULT_DEVICE_CALL_FAILED;
        o.lastDoppler = doppler;
        o.lastDistanceFactor = distance;
        o.lastRolloff = rolloff;
        o.commitPending = true;
        for (int i = 0; i < output->channelPool3D->voiceCount; ++i) {
            ChannelReal* voice = output->channelPool3D->voices[i];
            if (!voice) return RESULT_NOT_CREATED;
            const bool dopplerMoved = voice->parent && voice->parent->dopplerLevel != 1.0f;
            // These voices depend on the listener in ways the device does not work out for them:
            // several listeners, a linear or table rolloff, or a doppler level of their own. The
            // rest follow the device's listener without help.
            if (system->listenerCount > 1 || (voice->mode & (MODE_ROLLOFF_LINEAR | MODE_ROLLOFF_TABLE)) ||
                dopplerMoved) {
                const Result result = voice->set3DAttributes();
                if (result != RESULT_OK) return result;
            }
        }
    }
    // The flag is cleared only after a successful commit, so settings left pending by an early
    // return are committed by a later update.
    if (o.commitPending) {
        if (o.listener3D->CommitDeferredSettings() != PLAT_DS_OK) return RESULT_DEVICE_CALL_FAILED;
        o.commitPending = false;
    }
    return RESULT_OK;
}

// On entry *sample is either null, for a new sample, or an existing sample to be given a buffer.
// It is changed only on success.
Result DSoundCreateSample(OutputState* state, unsigned mode, const void* format, SoundI** sample) {
    if (!sample) return RESULT_BAD_ARGUMENT;
    SampleDSound* made = static_cast<SampleDSound*>(*sample);
    const Result result =
        dsoundCreateSample(state->output, mode, static_cast<const WaveFormat*>(format), &made);
    if (result == RESULT_OK) *sample = made;
    return result;
}

Result GetSampleMemory(OutputState* state, int* current, int* peak, int* total) {
    OutputDSound& o = dsoundOf(state->output);
    if (current) *current = o.sampleMemory;
    if (peak) *peak = o.sampleMemoryPeak;
    if (total) *total = 0;
    return RESULT_OK;
}

// 3D sounds are limited to one channel, since a position applies to a single source; 8 matches the
// limit checked in dsoundCreateSample.
int DSoundSampleMaxChannels(OutputState*, unsigned mode, int) {
    return (mode & MODE_3D_SOUND) ? 1 : 8;
}

// The wave format of a sample's buffer; RESULT_BAD_FORMAT for what DirectSound cannot hold.
Result BufferFormat(const OutputDSound& o, unsigned mode, const WaveFormat& wave, int bits,
                    PlatDsWaveFormat* f) {
    const bool is3D = mode & MODE_3D_SOUND;
    const bool plain =
        wave.channels <= 2 && (wave.format == SAMPLEFORMAT_INT8 || wave.format == SAMPLEFORMAT_INT16);
    if (is3D && !plain) return RESULT_BAD_FORMAT;
    *f = {};
    // The extensible format is used only where the plain one does not do: more than two channels,
    // or samples other than 8 or 16 bits. It needs version 9.
    f->formatTag = o.dsoundVersion == 9 && !is3D && !plain ? 0xFFFE : 1;
    f->channels = uint16_t(wave.channels);
    f->bitsPerSample = uint16_t(bits);
    // Six channels of 32-bit float give 32 * 6 / 8 = 24 bytes a frame.
    f->blockAlign = uint16_t(bits * wave.channels / 8);
    f->samplesPerSec = 44100; // voices set their own frequency when they play
    f->avgBytesPerSec = 44100u * f->blockAlign;
    if (f->formatTag == 0xFFFE) {
        static const unsigned masks[] = {0, 0x4, 0x3, 0x33, 0x37, 0x3F, 0x63F};
        // The extensible part adds 22 bytes: valid bits, channel mask and the subformat GUID.
        f->extraSize = 22;
        f->validBits = uint16_t(bits);
        f->channelMask = wave.channelMask & 0xFFFFF;
        // A wave without a mask of its own takes the one of the system's speaker mode; the range
        // check keeps the index inside the table.
        if (!f->channelMask && o.speakerMode >= 1 && o.speakerMode <= 6)
            f->channelMask = masks[o.speakerMode];
        f->subFormat = wave.format == SAMPLEFORMAT_FLOAT32 ? SUBFORMAT_FLOAT : SUBFORMAT_PCM;
    }
    return RESULT_OK;
}

// The buffer's flags and the sample's location.
uint32_t BufferFlags(const OutputDSound& o, unsigned mode, const WaveFormat& wave, bool* software,
                     PlatGuid* algorithm) {
    const bool single = mode & MODE_SINGLE_INSTANCE;
    uint32_t flags = PLAT_DSBCAPS_GETCURRENTPOSITION2 | PLAT_DSBCAPS_CTRLVOLUME | PLAT_DSBCAPS_CTRLFREQUENCY;
    if (o.usedDesktopWindow) flags |= PLAT_DSBCAPS_GLOBALFOCUS;
    // A deferred buffer gets its place only when it is played, through dsoundPlayLocation. A
    // single-instance buffer must be placed now, as the branches below do.
    if (!single) flags |= PLAT_DSBCAPS_LOCDEFER;
    *algorithm = {};
    *software = true;
    if (mode & MODE_3D_SOUND) {
        if (o.software3D) {
            // When several of these bits are set, the plain algorithm wins over full HRTF, and
            // full over light. With none set the GUID stays zero, DirectSound's default.
            if (o.initFlags & INIT_DSOUND_3D_PLAIN)
                *algorithm = ALGORITHM_PLAIN;
            else if (o.initFlags & INIT_DSOUND_3D_HRTF_FULL)
                *algorithm = ALGORITHM_HRTF_FULL;
            else if (o.initFlags & INIT_DSOUND_3D_HRTF_LIGHT)
                *algorithm = ALGORITHM_HRTF_LIGHT;
        }
        flags |= PLAT_DSBCAPS_CTRL3D;
        *software = o.software3D;
        if (single) flags |= o.software3D ? PLAT_DSBCAPS_LOCSOFTWARE : PLAT_DSBCAPS_LOCHARDWARE;
    } else {
        // Pan and 3D control exclude each other in DirectSound, so only the 2D branch asks for
        // pan.
        flags |= PLAT_DSBCAPS_CTRLPAN;
        if (!o.software2D && wave.channels <= 2 &&
            (wave.format == SAMPLEFORMAT_INT8 || wave.format == SAMPLEFORMAT_INT16))
            *software = false;
        if (single) flags |= o.software2D ? PLAT_DSBCAPS_LOCSOFTWARE : PLAT_DSBCAPS_LOCHARDWARE;
    }
    return flags;
}

} // namespace

void dsoundLoad(Output* output, OutputDSound& o) {
    LoadLibraries(output, o);
}

void dsoundFreeNames(char** names, int* count) {
    FreeDriverNames(names, count);
}

// The state has no pointer of its own: it starts right behind OutputPolled in the same allocation,
// whose size s_dsound gives as the sum of the two. The assertion keeps that address aligned.
OutputDSound& dsoundOf(Output* output) {
    static_assert(sizeof(OutputPolled) % alignof(OutputDSound) == 0);
    return *reinterpret_cast<OutputDSound*>(reinterpret_cast<char*>(output) + sizeof(OutputPolled));
}

// The flag for Play that places a deferred buffer, 4 for software and 2 for hardware. A
// single-instance buffer was placed at creation and needs none.
unsigned dsoundPlayLocation(unsigned mode, bool software) {
    if (mode & MODE_SINGLE_INSTANCE) return 0;
    return software ? 0x4 : 0x2;
}

// Creates the DirectSound buffer of a sample and fills it with silence. A null wave asks for the
// bare sample object with no buffer. The looping mix and the reverb probe are made here too, as
// single-instance samples.
Result dsoundCreateSample(Output* output, unsigned mode, const WaveFormat* wave, SampleDSound** sample) {
    if (!sample) return RESULT_BAD_ARGUMENT;
    OutputDSound& o = dsoundOf(output);
    int bits = 0;
    if (wave) {
        Result result = bitsFromFormat(wave->format, &bits);
        if (result != RESULT_OK) return result;
        if (bits == 0 && (wave->format == SAMPLEFORMAT_IMA4 || wave->format == SAMPLEFORMAT_PASSTHROUGH_B))
            return RESULT_NO_SOFTWARE_MIXER;
        if (bits == 0 && wave->format != SAMPLEFORMAT_NONE) return RESULT_BAD_FORMAT;
        if (o.dsoundVersion < 9 && (bits > 16 || wave->channels > 2)) return RESULT_BAD_FORMAT;
        // Why: a format with no sample size or channel makes a buffer of no frames.
        if (bits == 0 || wave->channels <= 0 || wave->channels > 8 || wave->lengthPcm == 0)
            return RESULT_BAD_FORMAT;
    }
    const bool made = *sample == nullptr;
    SampleDSound* s = made ? memNew<SampleDSound>(__FILE__, __LINE__, 0) : *sample;
    if (!s) return RESULT_OUT_OF_MEMORY;
    if (!wave) {
        *sample = s;
        return RESULT_OK;
    }
    // Undoes a partial creation. Only a sample made by this call is deleted; one passed in by the
    // caller survives, with its buffer pointers cleared.
    auto fail = [&](Result result) {
        if (s->buffer3D) s->buffer3D->Release();
        if (s->buffer) s->buffer->Release();
        s->buffer3D = nullptr;
        s->buffer = nullptr;
        if (made) memDelete(s, __FILE__, __LINE__);
        logError("DirectSound output: no buffer for a sample (result %d)", result);
        return result;
    };
    PlatDsWaveFormat f = {};
    Result result = BufferFormat(o, mode, *wave, bits, &f);
    if (result != RESULT_OK) return fail(result);
    // Worked out in 64 bits so that a long sample cannot wrap before the check. The limit is the
    // largest buffer DirectSound accepts. 24576 stereo frames of 16 bits take 98304 bytes.
    const uint64_t bytes = uint64_t(wave->lengthPcm) * unsigned(bits) / 8 * unsigned(wave->channels);
    if (bytes > 0x0FFFFFFF) return fail(RESULT_BAD_FORMAT);
    s->format = wave->format;
    s->channels = wave->channels;
    s->lengthBytes = unsigned(bytes);
    PlatDsBufferDesc desc = {};
    desc.size = 36;
    desc.flags = BufferFlags(o, mode, *wave, &s->software, &desc.algorithm3D);
    desc.bufferBytes = unsigned(bytes);
    desc.format = &f;
    if (!o.directSound || o.directSound->CreateSoundBuffer(desc, &s->buffer) != PLAT_DS_OK) {
        s->buffer = nullptr;
        return fail(RESULT_DEVICE_OPEN_FAILED);
    }
    s->output = output;
    o.sampleMemory += int(bytes);
    if (o.sampleMemory > o.sampleMemoryPeak) o.sampleMemoryPeak = o.sampleMemory;
    // Only single-instance 3D samples get their 3D view here; other samples leave buffer3D unset.
    if ((mode & MODE_3D_SOUND) && (mode & MODE_SINGLE_INSTANCE)) {
        void* view = nullptr;
        if (s->buffer->QueryInterface(PLAT_IID_DS3DBUFFER, &view) != PLAT_DS_OK) {
            // The memory was already counted, so it has to be taken off again; fail does not do
            // that.
            o.sampleMemory -= int(bytes);
            return fail(RESULT_DEVICE_OPEN_FAILED);
        }
        s->buffer3D = static_cast<CPlatDs3DBuffer*>(view);
    }
    void *r1 = nullptr, *r2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    s->mode = mode;
    // A new buffer's contents are undefined, so it is cleared before anything can play it. A
    // failed lock is tolerated and the sample is still returned.
    if (s->lockBuffer(0, unsigned(bytes), &r1, &r2, &l1, &l2) == RESULT_OK) {
        if (r1) memset(r1, 0, l1);
        if (r2) memset(r2, 0, l2);
        // Why not through the sample's unlock: its 8-bit shift would turn the silence into a full swing.
        s->buffer->Unlock(r1, l1, r2, l2);
    }
    s->buffer->SetCurrentPosition(0);
    s->lengthPcm = wave->lengthPcm;
    *sample = s;
    return RESULT_OK;
}

// Built once, when the program loads. The two calls at the end let the recording and reverb code
// add their own callbacks.
const OutputDescriptor s_dsound = [] {
    OutputDescriptor d = {};
    d.name = "SMX DirectSound Output";
    d.version = 0x00010100;
    d.polled = 1;
    d.outputType = OUTPUT_DIRECTSOUND;
    // Must cover both parts, since dsoundOf looks for the second one directly behind the first.
    d.objectSize = int(sizeof(OutputPolled) + sizeof(OutputDSound));
    d.getDriverCount = DSoundGetDriverCount;
    d.getDriverInfo = DSoundGetDriverInfo;
    d.getDriverCapsFull = DSoundGetDriverCapsFull;
    d.initEx = DSoundInitEx;
    d.close = DSoundClose;
    d.start = DSoundStart;
    d.stop = DSoundStop;
    d.update = DSoundUpdate;
    d.getHandle = DSoundGetHandle;
    d.getPlayPosition = DSoundGetPlayPosition;
    d.lockBuffer = DSoundLockBuffer;
    d.unlockBuffer = DSoundUnlockBuffer;
    d.getSampleMaxChannels = DSoundSampleMaxChannels;
    d.createSample = DSoundCreateSample;
    d.getSampleMemory = GetSampleMemory;
    dsoundRecordCallbacks(d);
    dsoundEaxCallbacks(d);
    return d;
}();

const OutputDescriptor* outputDSoundDescriptor() {
    return &s_dsound;
}

} // namespace Smx
