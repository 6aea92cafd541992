// SmxOutputOpenAl.cpp: the OpenAL output: the library and its devices, the sources with their buffer rings,
// the mix queued on the first output source by the timer feed, and the listener.
#include "Smx/src/SmxOutputOpenAlLocal.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxOutputOpenAlVoice.h"
#include "Smx/src/SmxOutputTimer.h"
#include "Smx/src/SmxSampleOpenAl.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cstring>

namespace Smx {

namespace {

// Plays the mix by streaming 16-bit blocks through one OpenAL source, while other sources serve as
// hardware voices. Enumeration loads the library and lists usable devices; init opens one, creates
// as many sources as it can and splits them, voices first and output sources last. Start queues
// silent blocks and starts the feed; from then on, locking and unlocking the mix buffer exchanges
// played buffers for new ones. PostMix refills the voices in turn, and update sends the listener.
// Close takes everything down and also serves an init that stopped halfway.
constexpr int MAX_DRIVERS = OPENAL_MAX_DRIVERS;

// LoadLibrary stores entry i in pointer i of OpenALFunctions, so the order must match that
// struct's fields.
const char* const FUNCTION_NAMES[OPENAL_FUNCTION_COUNT] = {
    "alEnable", "alDisable", "alIsEnabled", "alGetBoolean", "alGetInteger", "alGetFloat", "alGetDouble",
    "alGetBooleanv", "alGetIntegerv", "alGetFloatv", "alGetDoublev", "alGetString", "alGetError",
    "alIsExtensionPresent", "alGetProcAddress", "alGetEnumValue", "alListeneri", "alListenerf", "alListener3f",
    "alListenerfv", "alGetListeneri", "alGetListenerf", "alGetListener3f", "alGetListenerfv", "alGenSources",
    "alDeleteSources", "alIsSource", "alSourcei", "alSourcef", "alSource3f", "alSourcefv", "alGetSourcei",
    "alGetSourcef", "alGetSourcefv", "alSourcePlayv", "alSourcePausev", "alSourceStopv", "alSourcePlay",
    "alSourcePause", "alSourceStop", "alGenBuffers", "alDeleteBuffers", "alIsBuffer", "alBufferData",
    "alGetBufferi", "alGetBufferf", "alSourceQueueBuffers", "alSourceUnqueueBuffers", "alDistanceModel",
    "alDopplerFactor", "alDopplerVelocity", "alcGetString", "alcGetIntegerv", "alcOpenDevice", "alcCloseDevice",
    "alcCreateContext", "alcMakeContextCurrent", "alcProcessContext", "alcGetCurrentContext",
    "alcGetContextsDevice", "alcSuspendContext", "alcDestroyContext", "alcGetError", "alcIsExtensionPresent",
    "alcGetProcAddress", "alcGetEnumValue", "alSpeedOfSound"};

// The context property set of the fifth reverb extension, and its speaker configuration calls.
constexpr EaxGuid EAX5_CONTEXT = {0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}};

const OpenALFunctions* s_testFunctions = nullptr;

// Callbacks reach their state through here because enumeration dereferences feed.output, which is
// null in a zero-filled object.
OutputOpenAL& OpenALOf(OutputState* state) {
    OutputOpenAL& o = openAlOf(state->output);
    // Set on the host's thread only: the feed's own thread reads it once the feed runs.
    if (!o.feed.output) o.feed.output = state->output;
    return o;
}

// A failure can leave the library open and the table partly filled; OpenALEnumerate calls
// UnloadLibrary for that.
bool LoadLibrary(OutputOpenAL& o) {
    memset(&o.al, 0, sizeof(o.al));
    // Treats the struct as an array of OPENAL_FUNCTION_COUNT pointers, so it may hold nothing but
    // function pointers.
    void** slots = reinterpret_cast<void**>(&o.al);
    if (s_testFunctions) {
        memcpy(&o.al, s_testFunctions, sizeof(o.al));
    } else if (osLibraryLoad("openal32.dll", &o.library) != RESULT_OK) {
        return false;
    }
    o.libraryLoaded = true;
    for (int i = 0; i < OPENAL_FUNCTION_COUNT; ++i) {
        if (!s_testFunctions && osLibraryGetProc(o.library, FUNCTION_NAMES[i], &slots[i]) != RESULT_OK)
            slots[i] = nullptr;
        // One missing function fails the load, which lets the rest of the code call through the
        // table without null checks.
        if (!slots[i]) {
            logError("OpenAL library lacks %s", FUNCTION_NAMES[i]);
            return false;
        }
    }
    return true;
}

void UnloadLibrary(OutputOpenAL& o) {
    if (o.library) osLibraryFree(o.library);
    o.library = nullptr;
    o.libraryLoaded = false;
    memset(&o.al, 0, sizeof(o.al));
}

void OpenALFreeNames(OutputOpenAL& o) {
    for (int i = 0; i < o.driverCount; ++i) SMX_FREE(o.driverNames[i]);
    o.driverCount = 0;
}

// The context is made non-current before it is destroyed, and the device is closed last because
// OpenAL refuses to close one that still has contexts.
void CloseDevice(OutputOpenAL& o, ALCdevice* device, ALCcontext* context) {
    if (context) {
        o.al.alcMakeContextCurrent(nullptr);
        o.al.alcDestroyContext(context);
    }
    if (device) o.al.alcCloseDevice(device);
}

// Opens the device and a context on it and makes the context current.
bool OpenDevice(OutputOpenAL& o, const char* name, ALCdevice** device, ALCcontext** context) {
    *device = o.al.alcOpenDevice(name);
    *context = nullptr;
    if (!*device) return false;
    *context = o.al.alcCreateContext(*device, nullptr);
    if (!*context) {
        o.al.alcCloseDevice(*device);
        *device = nullptr;
        return false;
    }
    // Discards older errors so that the check below sees only the result of making the context
    // current.
    o.al.alcGetError(*device);
    o.al.alcMakeContextCurrent(*context);
    if (o.al.alcGetError(*device) != ALC_NO_ERROR) {
        o.al.alcDestroyContext(*context);
        o.al.alcCloseDevice(*device);
        *device = nullptr;
        *context = nullptr;
        return false;
    }
    return true;
}

// Each listed device is opened for a moment to learn its version and its own name, which may
// differ from the listed one. This changes the current context, and afterwards none is current.
Result OpenALEnumerate(OutputOpenAL& o) {
    if (!o.libraryLoaded && !LoadLibrary(o)) {
        UnloadLibrary(o);
        return RESULT_DEVICE_UNAVAILABLE;
    }
    OpenALFreeNames(o);
    const char* entry = o.al.alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    // The list is a run of zero-terminated strings closed by an empty one; the count limit keeps
    // the writes inside the driverNames table.
    while (entry && *entry && o.driverCount < MAX_DRIVERS) {
        const char* next = entry + strlen(entry) + 1;
        ALCdevice* device = nullptr;
        ALCcontext* context = nullptr;
        if (OpenDevice(o, entry, &device, &context)) {
            ALCint major = 0, minor = 0;
            o.al.alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
            o.al.alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
            o.al.alcGetError(device);
            // A 1.0 device is passed over: alSpeedOfSound, which init uses, came with OpenAL 1.1.
            if (major >= 1 && minor >= 1) {
                const char* own = o.al.alcGetString(device, ALC_DEVICE_SPECIFIER);
                // A device without a name counts as already listed and is skipped; so is one whose
                // own name is in the table, as when two entries lead to the same device.
                bool listed = !own;
                for (int i = 0; own && i < o.driverCount; ++i) listed |= strCompare(o.driverNames[i], own) == 0;
                if (!listed) {
                    char* copy = (char*)SMX_ALLOC(strlen(own) + 1);
                    if (!copy) {
                        CloseDevice(o, device, context);
                        return RESULT_OUT_OF_MEMORY;
                    }
                    memcpy(copy, own, strlen(own) + 1);
                    o.driverNames[o.driverCount++] = copy;
                }
            }
            CloseDevice(o, device, context);
        }
        entry = next;
    }
    o.feed.output->driversEnumerated = true;
    return RESULT_OK;
}

Result OpenALEnsureEnumerated(OutputOpenAL& o) {
    return o.feed.output->driversEnumerated && o.libraryLoaded ? RESULT_OK : OpenALEnumerate(o);
}

bool IsEmulatedDevice(const char* name) {
    return strCompare(name, "Generic Software") == 0 || strCompare(name, "DirectSound") == 0 ||
           strCompare(name, "MMSYSTEM") == 0;
}

// The speaker configuration the fifth reverb extension reports.
Result Eax5SpeakerMode(OutputOpenAL& o, int* mode) {
    FEaxSet set = (FEaxSet)o.al.alGetProcAddress("EAXSet");
    FEaxGet get = (FEaxGet)o.al.alGetProcAddress("EAXGet");
    if (!set || !get) return RESULT_DEVICE_CALL_FAILED;
    ALuint words[2] = {6, 2};
    set(&EAX5_CONTEXT, 8, 0, words, 8);
    if (o.al.alGetError() != AL_NO_ERROR) return RESULT_DEVICE_CALL_FAILED;
    ALuint word = 0;
    get(&EAX5_CONTEXT, 7, 0, &word, 4);
    if (o.al.alGetError() != AL_NO_ERROR) return RESULT_DEVICE_CALL_FAILED;
    static const int modes[6] = {SPEAKERS_2, SPEAKERS_2, SPEAKERS_4, SPEAKERS_6, SPEAKERS_UNPLACED, SPEAKERS_8};
    // A word of 3 gives SPEAKERS_6; a word above 5 leaves mode as the caller passed it.
    if (word < 6) *mode = modes[word];
    return RESULT_OK;
}

Result OpenALGetDriverCount(OutputState* state, int* count) {
    if (!count) return RESULT_BAD_ARGUMENT;
    OutputOpenAL& o = OpenALOf(state);
    Result result = OpenALEnsureEnumerated(o);
    *count = result == RESULT_OK ? o.driverCount : 0;
    return result;
}

Result OpenALGetDriverName(OutputState* state, int index, char* name, int nameLength) {
    OutputOpenAL& o = OpenALOf(state);
    Result result = OpenALEnsureEnumerated(o);
    if (result != RESULT_OK) return result;
    if (index < 0 || index >= o.driverCount) return RESULT_BAD_ARGUMENT;
    if (name && nameLength > 0) {
        // Emptied first because strAppendN adds to existing text; one byte is kept for the
        // terminator.
        name[0] = 0;
        strAppendN(name, o.driverNames[index], size_t(nameLength - 1));
    }
    return RESULT_OK;
}

// The device is opened just for this query. speakerMode is written only for an EAX 5 device;
// otherwise it keeps the caller's value.
Result OpenALGetDriverCapsFull(OutputState* state, int index, unsigned* caps, int* minRate, int* maxRate,
                               int* speakerMode, int* hw2D, int* hw3D, int* hwTotal) {
    OutputOpenAL& o = OpenALOf(state);
    Result result = OpenALEnsureEnumerated(o);
    if (result != RESULT_OK) return result;
    // Why checked: the name table is read at the index.
    if (index < 0 || index >= o.driverCount) return RESULT_BAD_ARGUMENT;
    unsigned got =
        (IsEmulatedDevice(o.driverNames[index]) ? DRIVERCAP_EMULATED : DRIVERCAP_HARDWARE) | DRIVERCAP_PCM16;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    if (!OpenDevice(o, o.driverNames[index], &device, &context)) return RESULT_DEVICE_UNAVAILABLE;
    int voices = 8;
    // Tested from newest to oldest, since a newer device may also report the older extensions;
    // without one of them 8 voices remain.
    if (o.al.alIsExtensionPresent("EAX5.0")) {
        got |= DRIVERCAP_EAX5, voices = 128;
        if (speakerMode && Eax5SpeakerMode(o, speakerMode) != RESULT_OK) *speakerMode = SPEAKERS_2;
    } else if (o.al.alIsExtensionPresent("EAX4.0")) {
        got |= DRIVERCAP_EAX4, voices = 64;
    } else if (o.al.alIsExtensionPresent("EAX3.0")) {
        got |= DRIVERCAP_EAX3, voices = 64;
    } else if (o.al.alIsExtensionPresent("EAX2.0")) {
        got |= DRIVERCAP_EAX2, voices = 32;
    }
    CloseDevice(o, device, context);
    if (caps) *caps = got;
    if (minRate) *minRate = OPENAL_RATE;
    if (maxRate) *maxRate = OPENAL_RATE;
    if (hw2D) *hw2D = voices;
    if (hw3D) *hw3D = voices;
    if (hwTotal) *hwTotal = voices;
    return RESULT_OK;
}

// Level 1 is the newest generation and 4 the oldest, with 0 for none, so a smaller non-zero level
// means a newer device. The order of the table matters because the first match wins.
void DetectEax(OutputOpenAL& o) {
    static const struct {
        const char* name;
        int level, sources;
    } levels[] = {{"EAX5.0", 1, 128}, {"EAX4.0", 2, 60}, {"EAX3.0", 3, 60}, {"EAX2.0", 4, 30}};
    o.eaxLevel = 0;
    o.maxSources = 8;
    for (const auto& level : levels)
        if (o.al.alIsExtensionPresent(level.name)) {
            o.eaxLevel = level.level;
            o.maxSources = level.sources;
            break;
        }
    o.eaxGet = (FEaxGet)o.al.alGetProcAddress("EAXGet");
    o.eaxSet = (FEaxSet)o.al.alGetProcAddress("EAXSet");
    if (!o.eaxGet || !o.eaxSet) o.eaxLevel = 0;
    if (o.al.alIsExtensionPresent("EAX-RAM")) {
        o.eaxGetBufferMode = (FEaxGetBufferMode)o.al.alGetProcAddress("EAXGetBufferMode");
        o.eaxSetBufferMode = (FEaxSetBufferMode)o.al.alGetProcAddress("EAXSetBufferMode");
    }
    // Level 1 implies that eaxSet is present, because a missing one has just reset the level.
    if (o.eaxLevel == 1) {
        ALuint words[2] = {6, 2};
        o.eaxSet(&EAX5_CONTEXT, 8, 0, words, 8); // its error changes nothing
    }
}

// The source goes first because OpenAL refuses to delete buffers still attached to one. blockCount
// must still be the value CreateSources used.
void DeleteSources(OutputOpenAL& o) {
    for (int i = 0; i < o.sourceCount; ++i) {
        o.al.alDeleteSources(1, &o.sources[i].source);
        if (o.sources[i].buffers) o.al.alDeleteBuffers(o.blockCount, o.sources[i].buffers);
        SMX_FREE(o.sources[i].buffers);
    }
    SMX_FREE(o.sources);
    o.sources = nullptr;
    o.sourceCount = 0;
}

// The pool holds pointers to the voices, so it is released before they are destroyed. Both pool
// fields name one object, hence a single release. The destructors are called by hand because the
// voices were built in raw memory.
void FreeOpenALVoices(Output* output, OutputOpenAL& o) {
    if (output->channelPool) output->channelPool->release();
    output->channelPool = output->channelPool3D = nullptr;
    for (int i = 0; i < o.voiceCount; ++i) o.voices[i].~ChannelOpenAL();
    SMX_FREE(o.voices);
    o.voices = nullptr;
    o.voiceCount = 0;
}

// One pool of voices, one per source left for voices, serves 2D and 3D sounds.
Result MakeOpenALVoices(Output* output, OutputOpenAL& o) {
    if (!output->system || o.voiceSourceCount <= 0) return RESULT_OK;
    ChannelPool* pool = memNew<ChannelPool>(__FILE__, __LINE__, 0);
    if (!pool) return RESULT_OUT_OF_MEMORY;
    // Stored before init so that FreeOpenALVoices finds the pool if a later step fails.
    output->channelPool = output->channelPool3D = pool;
    Result r = pool->init(output->system, output, o.voiceSourceCount);
    if (r != RESULT_OK) return r;
    o.voices = static_cast<ChannelOpenAL*>(SMX_CALLOC(size_t(o.voiceSourceCount) * sizeof(ChannelOpenAL)));
    if (!o.voices) return RESULT_OUT_OF_MEMORY;
    for (int i = 0; i < o.voiceSourceCount; ++i) {
        new (&o.voices[i]) ChannelOpenAL();
        // Counts up with construction, so a failure midway destroys just the voices that exist.
        o.voiceCount = i + 1;
        if ((r = pool->setVoice(i, &o.voices[i], nullptr)) != RESULT_OK) return r;
    }
    return RESULT_OK;
}

// Voices go while their sources and the library still exist, then the sources, then the context
// and device, and the library last. Pointers and counts are reset along the way, which lets the
// output be initialised again.
Result OpenALClose(OutputState* state) {
    OutputOpenAL& o = OpenALOf(state);
    FreeOpenALVoices(state->output, o);
    o.refillIndex = 0;
    if (o.libraryLoaded) {
        DeleteSources(o);
        CloseDevice(o, o.device, o.context);
    }
    SMX_FREE(o.mixBuffer);
    o.mixBuffer = nullptr;
    o.device = nullptr;
    o.context = nullptr;
    OpenALFreeNames(o);
    UnloadLibrary(o);
    o.initialised = false;
    // Makes the next update send the listener again to the new context.
    o.listenerSet = false;
    state->output->driversEnumerated = false;
    return RESULT_OK;
}

// Fails the init at a step that closes the output first.
Result Fail(OutputState* state, Result result) {
    OpenALClose(state);
    logError("OpenAL output failed to start (result %d)", result);
    return result;
}

// mixBuffer must exist and be zeroed, since it fills the buffers with silence. Sources are added
// up to maxSources or until OpenAL runs out, and running out is no error: the caller checks
// sourceCount.
Result CreateSources(OutputOpenAL& o) {
    o.sources = (OpenALSource*)SMX_CALLOC(sizeof(OpenALSource) * size_t(o.maxSources));
    if (!o.sources) return RESULT_OUT_OF_MEMORY;
    const ALenum accessible = o.eaxSetBufferMode ? o.al.alGetEnumValue("AL_STORAGE_ACCESSIBLE") : 0;
    while (o.sourceCount < o.maxSources) {
        OpenALSource& entry = o.sources[o.sourceCount];
        o.al.alGenSources(1, &entry.source);
        if (o.al.alGetError() != AL_NO_ERROR) break;
        entry.buffers = (ALuint*)SMX_CALLOC(sizeof(ALuint) * size_t(o.blockCount));
        if (!entry.buffers) {
            // This source is not yet in sourceCount, so DeleteSources would miss it.
            o.al.alDeleteSources(1, &entry.source);
            return RESULT_OUT_OF_MEMORY;
        }
        for (int b = 0; b < o.blockCount; ++b) {
            o.al.alGenBuffers(1, &entry.buffers[b]);
            if (o.eaxSetBufferMode) o.eaxSetBufferMode(1, &entry.buffers[b], accessible);
            // A mono 16-bit block has 2 bytes per sample; OpenALStart fills the first output
            // source's buffers again in the output's format.
            o.al.alBufferData(entry.buffers[b], AL_MONO16, o.mixBuffer, ALsizei(2 * o.blockLength), OPENAL_RATE);
            if (o.al.alGetError() != AL_NO_ERROR) break;
        }
        ++o.sourceCount;
    }
    return RESULT_OK;
}

Result OpenALInit(OutputState* state, int driver, unsigned, int* rate, int outputChannels, int* format,
                  int blockLength, int blockCount, void*) {
    if (!rate || !format || blockLength <= 0 || blockCount <= 0 || outputChannels <= 0) return RESULT_BAD_ARGUMENT;
    OutputOpenAL& o = OpenALOf(state);
    o.initialised = false;
    o.reverbSourcesMuted = false;
    o.device = nullptr;
    o.context = nullptr;
    o.sourceCount = 0;
    o.eaxSet = nullptr, o.eaxGet = nullptr, o.eaxSetBufferMode = nullptr, o.eaxGetBufferMode = nullptr;
    Result result = OpenALEnsureEnumerated(o);
    if (result != RESULT_OK) return Fail(state, result);
    if (o.driverCount == 0) return Fail(state, RESULT_DEVICE_UNAVAILABLE);
    if (driver < 0 || driver >= o.driverCount) driver = 0;

    o.outputChannels = outputChannels;
    *rate = OPENAL_RATE;
    *format = SAMPLEFORMAT_INT16;
    o.blockCount = blockCount;
    o.blockLength = blockLength;
    o.blockBytes = 2u * unsigned(outputChannels) * unsigned(blockLength);
    if (!OpenDevice(o, o.driverNames[driver], &o.device, &o.context)) return Fail(state, RESULT_DEVICE_UNAVAILABLE);
    o.al.alSpeedOfSound(340.0f);
    if (o.al.alcGetError(o.device) != ALC_NO_ERROR) return Fail(state, RESULT_DEVICE_UNAVAILABLE);
    DetectEax(o);
    // Drops errors from the EAX calls; CreateSources would take one for a lack of sources and stop
    // at once.
    o.al.alGetError();
    o.al.alcGetError(o.device);
    if (state->output->system) o.maxSources = std::min(o.maxSources, state->output->system->maxHardware3D);
    // With 128 sources and stereo output 126 remain for voices. The figure is worked out again
    // below from the sources that were really created; 0 is allowed and means no voices.
    o.voiceSourceCount = o.maxSources - outputChannels;
    if (o.voiceSourceCount < 0) return Fail(state, RESULT_DEVICE_UNAVAILABLE);
    o.mixBuffer = (uint8_t*)SMX_CALLOC(size_t(o.blockBytes) * size_t(blockCount));
    if (!o.mixBuffer) return Fail(state, RESULT_OUT_OF_MEMORY);
    if ((result = CreateSources(o)) != RESULT_OK) return Fail(state, result);
    o.voiceSourceCount = o.sourceCount - outputChannels;
    if (o.voiceSourceCount < 0) return RESULT_DEVICE_UNAVAILABLE;
    // Output sources sit behind the voices: with 126 voices and stereo they are 126 and 127.
    o.firstOutputSource = o.voiceSourceCount;
    if ((result = MakeOpenALVoices(state->output, o)) != RESULT_OK) return Fail(state, result);
    // Indexed by channel count; a null entry, such as 3 or 5, has no format and is refused.
    static const char* const formats[9] = {nullptr, "AL_FORMAT_MONO16", "AL_FORMAT_STEREO16", nullptr,
                                           "AL_FORMAT_QUAD16", nullptr, "AL_FORMAT_51CHN16", "AL_FORMAT_61CHN16",
                                           "AL_FORMAT_71CHN16"};
    if (outputChannels > 8 || !formats[outputChannels]) return RESULT_DEVICE_CALL_FAILED;
    o.outputFormatEnum = o.al.alGetEnumValue(formats[outputChannels]);
    o.initialised = true;
    return RESULT_OK;
}

ALuint FirstOutputSource(OutputOpenAL& o) {
    return o.sources[o.firstOutputSource].source;
}

Result OpenALStart(OutputState* state) {
    OutputOpenAL& o = OpenALOf(state);
    if (!o.initialised) return RESULT_NOT_STARTED;
    o.mixPosition = 0;
    // A source is reserved for each output channel, though the interleaved mix plays on the first
    // alone.
    for (int i = o.firstOutputSource; i < o.firstOutputSource + o.outputChannels; ++i) o.sources[i].inUse = true;
    const OpenALSource& first = o.sources[o.firstOutputSource];
    for (int b = 0; b < o.blockCount; ++b) {
        // Gives the buffers the output format in place of the mono one from CreateSources; they
        // are queued in ring order.
        o.al.alBufferData(first.buffers[b], o.outputFormatEnum, o.mixBuffer + size_t(b) * o.blockBytes,
                          ALsizei(o.blockBytes), OPENAL_RATE);
        o.al.alSourceQueueBuffers(first.source, 1, &first.buffers[b]);
    }
    Result result = o.feed.startFeed();
    if (result != RESULT_OK) return result;
    o.al.alSourcef(first.source, AL_GAIN, 1.0f);
    o.al.alSourcef(first.source, AL_PITCH, 1.0f);
    o.al.alSourcei(first.source, AL_LOOPING, AL_FALSE);
    o.al.alSourcePlay(first.source);
    return RESULT_OK;
}

Result OpenALStop(OutputState* state) {
    OutputOpenAL& o = OpenALOf(state);
    if (!o.initialised) return RESULT_OK;
    // The feed stops first so that it no longer exchanges buffers while the source is emptied.
    Result result = o.feed.stopFeed();
    if (result != RESULT_OK) return result;
    o.al.alSourceStop(FirstOutputSource(o));
    // Detaches the whole queue, which OpenAL does not allow on a playing source, and leaves the
    // source free to be filled by the next start.
    o.al.alSourcei(FirstOutputSource(o), AL_BUFFER, 0);
    for (int i = o.firstOutputSource; i < o.firstOutputSource + o.outputChannels; ++i) o.sources[i].inUse = false;
    return RESULT_OK;
}

Result OpenALGetPlayPosition(OutputState* state, unsigned* position) {
    if (!position) return RESULT_BAD_ARGUMENT;
    OutputOpenAL& o = OpenALOf(state);
    if (!o.initialised) return RESULT_NOT_STARTED;
    ALint processed = 0;
    // Progress comes in whole blocks. With 4 blocks of 1,024 samples, mixPosition 3,072 and 2
    // buffers played, the position is 5,120 modulo 4,096, which is 1,024.
    o.al.alGetSourcei(FirstOutputSource(o), AL_BUFFERS_PROCESSED, &processed);
    if (processed >= o.blockCount) {
        // Every buffer played: the source stopped starved and starts again on what is queued.
        o.al.alSourcePlay(FirstOutputSource(o));
        processed = 0;
    }
    *position = (unsigned(processed) * unsigned(o.blockLength) + o.mixPosition) %
                (unsigned(o.blockLength) * unsigned(o.blockCount));
    return RESULT_OK;
}

// Nothing is wrapped: a range past the end of the mix buffer is refused, so a single region is
// enough.
Result OpenALLockBuffer(OutputState* state, unsigned offset, unsigned length, void** region1, void** region2,
                        unsigned* length1, unsigned* length2) {
    OutputOpenAL& o = OpenALOf(state);
    if (!o.mixBuffer || !region1 || !length1) return RESULT_BAD_ARGUMENT;
    if (uint64_t(offset) + length > uint64_t(o.blockBytes) * unsigned(o.blockCount)) return RESULT_BAD_ARGUMENT;
    *region1 = o.mixBuffer + offset;
    *length1 = length;
    if (region2) *region2 = nullptr;
    if (length2) *length2 = 0;
    return RESULT_OK;
}

Result OpenALUnlockBuffer(OutputState* state, void* region1, void*, unsigned length1, unsigned) {
    OutputOpenAL& o = OpenALOf(state);
    if (!o.mixBuffer) return RESULT_BAD_ARGUMENT;
    const ALuint source = FirstOutputSource(o);
    const uint8_t* data = (const uint8_t*)region1;
    // Takes whole blocks and leaves a shorter rest unqueued: 10,000 bytes with blocks of 4,096
    // queue two and skip 1,808.
    for (unsigned done = 0; length1 - done >= o.blockBytes; done += o.blockBytes) {
        ALuint buffer = 0;
        // Clears older errors so that the check below speaks for the unqueue alone.
        o.al.alGetError();
        o.al.alSourceUnqueueBuffers(source, 1, &buffer);
        // Why checked: with nothing played yet there is no buffer to take, and the block must not be written
        // into a buffer the source still holds.
        if (o.al.alGetError() != AL_NO_ERROR) return RESULT_DEVICE_CALL_FAILED;
        o.al.alBufferData(buffer, o.outputFormatEnum, data + done, ALsizei(o.blockBytes), OPENAL_RATE);
        o.al.alSourceQueueBuffers(source, 1, &buffer);
        // Unqueuing lowers the processed count by one block while this raises mixPosition by one,
        // so the reported play position does not jump.
        o.mixPosition = (o.mixPosition + unsigned(o.blockLength)) % (unsigned(o.blockLength) * unsigned(o.blockCount));
    }
    ALint playing = 0;
    o.al.alGetSourcei(source, AL_SOURCE_STATE, &playing);
    // A source that ran dry has stopped by itself. The state is tested because playing a source
    // that is already running would restart it from the beginning.
    if (playing != AL_PLAYING) o.al.alSourcePlay(source);
    return RESULT_OK;
}

Result OpenALUpdate(OutputState* state) {
    OutputOpenAL& o = OpenALOf(state);
    SystemI* system = state->output->system;
    if (!o.initialised || !system) return RESULT_OK;
    // The default, kept unless there is exactly one listener, stands at the origin facing along z
    // with y up. The last three places are filled with the scales below.
    float now[15] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0};
    if (system->listenerCount == 1) {
        const Listener& l = system->listeners[0];
        memcpy(now, l.position, 12), memcpy(now + 3, l.velocity, 12);
        memcpy(now + 6, l.forward, 12), memcpy(now + 9, l.up, 12);
    }
    now[12] = system->dopplerScale, now[13] = system->distanceFactor, now[14] = system->rolloffScale;
    const bool changed = system->listeners[0].moved || system->listeners[0].turned;
    if (o.listenerSet && !changed && memcmp(now, o.lastListener, sizeof(now)) == 0) return RESULT_OK;
    float put[12];
    memcpy(put, now, sizeof(put));
    if (!(system->initFlags & INIT_FLIP_Z)) // the library's axes run the other way in depth
        put[2] = -put[2], put[5] = -put[5], put[8] = -put[8], put[11] = -put[11];
    o.al.alListenerfv(AL_POSITION, put);
    o.al.alListenerfv(AL_VELOCITY, put + 3);
    o.al.alListenerfv(AL_ORIENTATION, put + 6);
    // OpenAL keeps the roll-off per source, so a change of scale has to visit each one.
    for (int i = 0; i < o.sourceCount; ++i) o.al.alSourcef(o.sources[i].source, AL_ROLLOFF_FACTOR, now[14]);
    o.al.alDopplerFactor(now[12]);
    o.al.alSpeedOfSound(now[13] * 340.0f);
    // The values before the depth flip are kept, because the comparison above is made on those.
    memcpy(o.lastListener, now, sizeof(now));
    o.listenerSet = true;
    // Voices whose place the library cannot work out from the listener alone are placed again.
    for (int i = 0; i < o.voiceCount; ++i) {
        ChannelOpenAL& v = o.voices[i];
        if (!(v.mode & MODE_3D_SOUND) || v.sourceCount == 0) continue;
        if (system->listenerCount > 1 || (v.mode & (MODE_ROLLOFF_LINEAR | MODE_ROLLOFF_TABLE))) v.set3DAttributes();
    }
    return RESULT_OK;
}

Result OpenALGetHandle(OutputState* state, void** handle) {
    if (!handle) return RESULT_BAD_ARGUMENT;
    *handle = OpenALOf(state).device;
    return RESULT_OK;
}

// Half of the voices per mixed block, in turn, keeps the library's work per block bounded.
Result PostMix(OutputState* state) {
    // 126 voices take 63 turns and 5 take 3, so without an error two calls in a row reach each
    // voice at least once. refillIndex carries the place over between calls.
    OutputOpenAL& o = OpenALOf(state);
    if (!o.initialised || o.voiceSourceCount <= 0) return RESULT_OK;
    if (!o.voices || o.voiceCount < o.voiceSourceCount) return RESULT_NOT_CREATED;
    const int turns = (o.voiceSourceCount + 1) / 2;
    for (int i = 0; i < turns; ++i) {
        if (o.refillIndex >= o.voiceSourceCount) o.refillIndex = 0;
        // The index moves on before the result is looked at, so after a failure the next call
        // continues with the following voice.
        const Result r = o.voices[o.refillIndex++].refill();
        if (r != RESULT_OK) return r;
    }
    return RESULT_OK;
}

// sample works both ways: null asks for a new sample, otherwise the existing one is passed on. Its
// softwareSample has to be a SampleOpenAL, since the cast does not check.
Result OpenALCreateSample(OutputState* state, unsigned mode, const void* format, SoundI** sample) {
    if (!sample) return RESULT_BAD_ARGUMENT;
    SampleOpenAL* made = static_cast<SampleOpenAL*>(*sample ? (*sample)->softwareSample() : nullptr);
    if (*sample && !made) return RESULT_BAD_ARGUMENT;
    const Result r = createSampleOpenAl(state->output->system, mode, static_cast<const WaveFormat*>(format), &made);
    if (r == RESULT_OK) *sample = made;
    return r;
}

Result OpenALSetReverb(OutputState* state, const ReverbProperties* properties) {
    return openAlSetReverb(OpenALOf(state), properties);
}

int OpenALSampleMaxChannels(OutputState*, unsigned, int) {
    return 16;
}

// objectSize covers OutputPolled plus OutputOpenAL, because openAlOf expects the second directly
// behind the first.
const OutputDescriptor s_openAl = [] {
    OutputDescriptor d = {};
    d.name = "SMX OpenAL Output";
    d.version = 0x00010100;
    d.polled = 1;
    d.outputType = OUTPUT_OPENAL;
    d.objectSize = int(sizeof(OutputPolled) + sizeof(OutputOpenAL));
    d.getDriverCount = OpenALGetDriverCount;
    d.getDriverName = OpenALGetDriverName;
    d.getDriverCapsFull = OpenALGetDriverCapsFull;
    d.init = OpenALInit;
    d.close = OpenALClose;
    d.update = OpenALUpdate;
    d.getHandle = OpenALGetHandle;
    d.getPlayPosition = OpenALGetPlayPosition;
    d.lockBuffer = OpenALLockBuffer;
    d.unlockBuffer = OpenALUnlockBuffer;
    d.start = OpenALStart;
    d.stop = OpenALStop;
    d.getSampleMaxChannels = OpenALSampleMaxChannels;
    d.postMix = PostMix;
    d.createSample = OpenALCreateSample;
    d.setReverb = OpenALSetReverb;
    return d;
}();

} // namespace

// Why fields after the base: the registry builds a polled output for this description, zero-filled.
OutputOpenAL& openAlOf(Output* output) {
    // Without this an OutputOpenAL placed right after the base could be misaligned.
    static_assert(sizeof(OutputPolled) % alignof(OutputOpenAL) == 0);
    return *reinterpret_cast<OutputOpenAL*>(reinterpret_cast<char*>(output) + sizeof(OutputPolled));
}

// Takes effect at the next LoadLibrary, which copies the table; a library already loaded keeps its
// own functions. The table must stay valid until then.
void openAlUseFunctions(const OpenALFunctions* functions) {
    s_testFunctions = functions;
}

const OutputDescriptor* outputOpenAlDescriptor() {
    return &s_openAl;
}

} // namespace Smx
