// SmxSystem.h: the part of the system object that the DSP graph and the outputs stand on: the mixer's
// format and block size, its scratch and level buffers, the graph's three locks, the connection pool and
// the queue of graph edits made while the mixer may run.
#pragma once

#include "Smx/src/SmxCpuTimer.h"
#include "Smx/src/SmxDspConnection.h"
#include "Smx/src/SmxGeometry.h"
#include "Smx/src/SmxList.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxReverb.h"
#include "Smx/src/SmxReverbProperties.h"
#include "Smx/src/SmxSpeakerLevelsPool.h"
#include "Smx/src/SmxThread.h"
#include "Smx/win32/src/SmxOs.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class DSPI;
struct DSPDescriptor;
class SoundGroupI;
class Output;
class OutputSoftware;
class OutputEmulated;
class PluginFactory;
class ChannelGroupI;
class Codec;
class ChannelI;
struct Guid;
struct Sample;
struct SoundI;
struct WaveFormat;

// What the stream pass asks of a stream's channel. A stream's channel is in the system's streamChannels
// through channelLink and its sound in streamSounds through soundLink, joining under streamListLock and
// leaving under streamUpdateLock, then streamListLock (the pass reads a refilled stream's successor).
class StreamFeed {
public:
    ListNode channelLink;
    ListNode soundLink;
    StreamFeed() { channelLink.data = soundLink.data = this; }
    virtual ~StreamFeed() = default;
    virtual bool finished() const = 0;
    virtual Result updateStream() = 0; // one refill; under streamUpdateLock
    virtual void markEnded() = 0;      // sets the end-reached flag of the sound (and its shared sub-sound)
};

// One channel of the muting walk (most important first) whose sound is in group: counts it against the
// group's limit, sets its fade target and moves its fade level towards it; true when the level changed and
// the channel's volume is to be applied again.
bool stepGroupMute(SoundGroupI* group, float* fadeLevel, float* fadeTarget, unsigned elapsedMs);

// One queued graph edit; kinds as DSP_REQUEST_*.
struct DSPRequest {
    int kind;
    DSPI* unit;
    DSPI* other;
    DSPConnection* connection;
    int index;
};

enum : int {
    DSP_REQUEST_ADD = 0,
    DSP_REQUEST_ADD_CHECKED = 1,
    DSP_REQUEST_DISCONNECT_FROM = 2,
    DSP_REQUEST_DISCONNECT_INPUTS = 3,
    DSP_REQUEST_DISCONNECT_OUTPUTS = 4,
    DSP_REQUEST_DISCONNECT_ALL = 5,
    DSP_REQUEST_INSERT = 6,
};

constexpr int DSP_MAX_LEVELS = 128;
constexpr int DSP_REQUEST_SLOTS = 64;

// Where a speaker stands (x to the right, z to the front) and its angle clockwise from the front.
struct SpeakerRecord {
    int index = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int angle = 0;
    bool active = false;
};

struct Listener {
    float position[3] = {};
    float velocity[3] = {};
    float forward[3] = {0, 0, 1};
    float up[3] = {0, 1, 0};
    float right[3] = {1, 0, 0};
    // What was given before, so the channel pass sees only real movement; update clears the flags.
    float lastPosition[3] = {};
    float previousVelocity[3] = {};
    float previousForward[3] = {};
    float previousUp[3] = {};
    bool moved = false;
    bool turned = false;
};

constexpr int SYSTEM_MAX_LISTENERS = 4;

class SystemI {
public:
    int outputChannels = 2;
    int maxInputChannels = 6;
    int dspBufferLength = 1024;
    int dspBufferCount = 4;
    int speakerMode = SPEAKERS_2;
    int outputFormat = SAMPLEFORMAT_INT16;
    int outputRate = 48000;
    int resampleMethod = RESAMPLE_LINEAR;
    uint32_t initFlags = 0;
    int softwareChannelCount = 64;
    unsigned profilerPort = 0; // where INIT_PROFILER listens; 0: 9264
    bool profiling = false;    // this system started the profiler
    GeometryManager geometry{this};

    float* mixBuffer[2] = {};
    int mixSelect = 0;
    std::atomic<bool> mixing{false};
    // Some software voice has a pause the stream pass asked for: the mixer applies it before its next block.
    std::atomic<bool> voicePausesPending{false};
    float* levelBuffers[DSP_MAX_LEVELS] = {};

    // The speakers, the placed ones by ascending angle (the software panner walks around them), listeners.
    SpeakerRecord speakers[8] = {};
    SpeakerRecord* speakerOrder[8] = {};
    int listenerCount = 1;
    Listener listeners[SYSTEM_MAX_LISTENERS];
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;

    // Sound groups: the master group every sound without one belongs to, and the list the update examines
    // for audible limits; membership changes under soundListLock.
    SoundGroupI* masterSoundGroup = nullptr;
    ListNode soundGroups;
    ListNode mutingSoundGroups; // groups with an audible limit whose channels update mutes
    OsCrit* soundListLock = nullptr;

    // Update and its meters: the multimedia-timer reading of the last update (0 before the first), the
    // meters of the mixer, the update and the stream pass.
    uint32_t lastUpdateTime = 0;
    CpuTimer dspTimer;
    CpuTimer updateTimer;
    CpuTimer streamTimer;

    // Streams: "SMX stream thread" refills them every 10 ms unless INIT_STREAMS_IN_UPDATE; the list lock
    // guards the two lists, the update lock one refill at a time.
    Thread streamThread;
    bool streamThreadRunning = false;
    OsCrit* streamListLock = nullptr;
    OsCrit* streamUpdateLock = nullptr;
    ListNode streamChannels;
    ListNode streamSounds;
    bool hardwareSampleMade = false; // an output made a sample of its own
    // A stream's file buffer (in streamBufferUnit) and its decode buffer when the caller gives none.
    unsigned streamBufferSize = 16384;
    unsigned streamBufferUnit = UNIT_FILE_BYTES;
    unsigned decodeBufferMs = 400;

    // The host's main thread: its disk reads skip the disk lock; sounds read from any other thread hold
    // streamReadLock for the read.
    uint32_t mainThreadId = 0;
    OsCrit* streamReadLock = nullptr;

    OsCrit* dspLock = nullptr;
    OsCrit* dspRequestLock = nullptr;
    OsCrit* dspConnectionLock = nullptr;
    DSPConnectionPool dspConnectionPool;
    DSPI* dspHead = nullptr;
    std::atomic<uint64_t> dspClock{0};

    // Split samples copy through one shared scratch; the binary semaphore is taken by a lock and given
    // back by its unlock, which may come on another thread.
    OsSemaphore* sampleSplitLock = nullptr;
    SharedScratch sampleScratch;

    // The running machinery init builds from the settings; before init only the output (and the registry
    // it came from) may exist, so the host can ask about drivers.
    bool initialized = false;
    bool pluginsLoaded = false;
    PluginFactory* pluginFactory = nullptr;
    Output* output = nullptr;
    int outputType = OUTPUT_AUTO;
    int outputIndex = -1;
    int driver = 0;
    OutputSoftware* softwareOutput = nullptr;
    OutputEmulated* emulatedOutput = nullptr;
    DSPI* groupTarget = nullptr;
    int channelCount = 0;
    ChannelGroupI* masterGroup = nullptr; // "SMX master group", made by init
    ListNode channelGroups;               // the groups made beside it
    SpeakerLevelsPool speakerLevelsPool;

    // Reverb settings: the global reverb (four instances) and the ambient reverb, each rendering through an
    // SFX reverb unit once one is needed; the 3D reverb zones blended into the ambient reverb by update;
    // the ambient properties given for that blend, and whether the blend (the reverb mix) is active.
    ReverbI reverbGlobal;
    ReverbI reverbAmbient;
    ListNode reverbs3D;
    ReverbProperties ambientProperties = reverbOffProperties();
    bool ambientSet = false;

    // Fixed values the direction lowpass and the audibility test read; no operation changes them.
    const float hrtfMinAngle = 180.0f;
    const float hrtfMaxAngle = 360.0f;
    const float hrtfFrequency = 4000.0f;
    const float virtualVolume = 0.0f;
    // The hardware voice limits the device outputs clamp their voice counts with: a count below its minimum
    // counts as none, one above its maximum is cut to it. No operation changes them; the defaults leave a
    // device's counts as they are.
    int minHardware2D = 0, maxHardware2D = 1 << 30;
    int minHardware3D = 0, maxHardware3D = 1 << 30;

    // The process-wide list of live systems (SmxSystemList.cpp) and this system's index in it, 1 to 15: the
    // top four bits of every channel handle it issues.
    ListNode systemLink;
    int systemIndex = 0;
    // Every sound of this system (each sound's systemLink); changed under soundListLock.
    ListNode soundList;
    // One channel per slot given to init; the free ones (the front is handed out first), those in use in
    // the order they were taken, and those in use by ascending sort key (the most important first).
    ChannelI* channels = nullptr;
    ListNode freeChannels;
    ListNode playingChannels;
    ListNode priorityList;

    SystemI(); // the default speakers placed for SPEAKERS_2
    ~SystemI();
    SystemI(const SystemI&) = delete;
    SystemI& operator=(const SystemI&) = delete;

    // Makes the locks (with the sample split lock), the two scratch buffers and the connection pool from the
    // settings above.
    Result initDSP();
    void closeDSP(); // frees what initDSP and the level buffers took; the units are their owners'

    // Floats of one scratch or level buffer: max(maxInputChannels, outputChannels) x dspBufferLength.
    unsigned bufferFloats() const;
    // The level buffer of graph depth level, made on first use (16-byte aligned); null when out of
    // memory or deeper than DSP_MAX_LEVELS.
    float* levelBuffer(int level);

    // Applies the queued edits in order under dspRequestLock; with lock also under dspConnectionLock, taken
    // after it (the graph's lock order: request, then connection).
    Result flushDSPRequests(bool lock);
    // The pauses software voices were asked for; the mixer's, under the DSP lock.
    void applyVoicePauses();
    // Queues an edit; a full queue is applied first.
    Result queueDSPRequest(const DSPRequest& request);
    int queuedRequests() const { return m_requestCount; }

    Result getDSPBufferSize(int* length, int* count) const;
    // Each out optional; bits from the output format.
    Result getSoftwareFormat(int* rate, int* format, int* channels, int* maxInputChannels = nullptr,
                             int* resampleMethod = nullptr, int* bits = nullptr) const;

    // Settings allowed only before init (RESULT_AFTER_INIT after).
    Result setSoftwareChannels(int count);
    Result setDSPBufferSize(int length, int count); // length 0 or count below 2: RESULT_BAD_ARGUMENT
    // Creates the first registered output of the type (OUTPUT_AUTO: the platform's default); the type
    // already selected keeps its object. RESULT_NO_SUCH_PLUGIN when none is registered.
    Result setOutput(int type);
    // Fills the registry with the built-in outputs and codecs once.
    Result createPluginFactory();

    // A group under no parent, its unit feeding the channel group target (when the mixer exists); name
    // optional.
    Result createChannelGroup(const char* name, ChannelGroupI** group);
    // Units built by the registry from a copy of the caller's description (RESULT_NO_SOFTWARE_MIXER under
    // INIT_NO_MIXER); clearOut clears *unit first. The internal units are plain float units: only the name,
    // the fields from version to the configuration size and the owner are copied.
    Result createDSP(const DSPDescriptor* description, DSPI** unit, bool clearOut);
    Result createDSPInternal(const DSPDescriptor* description, DSPI** unit);
    // DSPTYPE_MIXER: a plain "SMX Mixer unit"; others: the first registered description of the type
    // (RESULT_NO_SUCH_PLUGIN when none). RESULT_NOT_STARTED without a registry.
    Result createDSPByType(int type, DSPI** unit);
    // A group at the front of soundGroups, with a copy of name (optional).
    Result createSoundGroup(const char* name, SoundGroupI** group);
    // Keeps the mixer out (it takes dspLock for every block) until unlockDSP.
    Result lockDSP();
    Result unlockDSP();
    // RESULT_NOT_STARTED before init; clears the output's recording, then asks the description to stop.
    Result recordStop();

    // RESULT_NOT_STARTED (out cleared) before init.
    Result getMasterChannelGroup(ChannelGroupI** group) const;
    // The graph's root; RESULT_NOT_CREATED without the software mixer.
    Result getDSPHead(DSPI** head) const;

    // Reverb settings (SmxSystemReverb.cpp). An instance outside 0 to 3: RESULT_BAD_REVERB_SLOT. The first
    // properties that are not off (or any with force) make the instance's unit, an SFX reverb from the
    // registry (RESULT_NO_SUCH_PLUGIN while none is registered), feeding the channel group target.
    Result setReverbProperties(const ReverbProperties* properties, bool force);
    Result getReverbProperties(ReverbProperties* properties) const; // the instance named in the record
    Result setReverbAmbientProperties(const ReverbProperties* properties, bool force);
    // An environment other than -1 makes the reverb mix active.
    Result setAmbientReverb(const ReverbProperties* properties);
    Result getAmbientReverb(ReverbProperties* properties) const;
    Result setReverbMixActive(bool active);
    Result getReverbMixActive(bool* active) const;
    // The 3D reverbs of the mode (1 or 2).
    int countReverbs3D(int mode) const;
    // Weighs the active zones by their presence at listener 0: mode 1 zones take it as their level, mode 2
    // zones blend (with the ambient properties filling any missing weight) into the ambient reverb.
    Result update3DReverbs();

    // Stores the mode, sets outputChannels and places its speakers (RESULT_AFTER_INIT after init).
    Result setSpeakerMode(int mode);
    // speaker 0 to 7; x to the right, z to the front. Re-sorts the speaker order.
    Result setSpeakerPosition(int speaker, float x, float z, bool active);
    // speakerOrder: the active placed speakers by ascending angle (never the low-frequency one).
    void sortSpeakers();
    // doppler >= 0, distance > 0, rolloff >= 0 (NaN fails) or RESULT_BAD_ARGUMENT.
    Result set3DSettings(float doppler, float distance, float rolloff);
    Result get3DSettings(float* doppler, float* distance, float* rolloff) const;
    // listener 0 to 3; each vector optional.
    Result set3DListenerAttributes(int listener, const float* position, const float* velocity,
                                   const float* forward, const float* up);
    Result get3DListenerAttributes(int listener, float* position, float* velocity, float* forward,
                                   float* up) const;
    Result get3DNumListeners(int* count) const;
    Result getListener(int index, Listener** out);

    // Driver queries; before init they make the current output type's object first.
    Result getNumDrivers(int* count);
    Result getDriverInfo(int index, char* name, int nameLength, Guid* guid);
    Result getDriverCaps(int index, unsigned* caps, int* minRate, int* maxRate, int* speakerMode);
    Result getDriver(int* index) const;
    Result getHardwareChannels(int* hw2D, int* hw3D, int* total);

    // maxChannels from 0 to 4095; RESULT_AFTER_INIT on an initialised system. A failure from the software
    // output on cleans up and leaves the system ready for another init.
    Result init(int maxChannels, unsigned flags, void* driverData);
    Result close() { return closeInternal(false); }
    // keep: clears what a failed init left but keeps the output object.
    Result closeInternal(bool keep);

    // Once per frame, on the host's thread: elapsed time, the channel pass, sound-group muting, the
    // output's own update, the meters; with INIT_STREAMS_IN_UPDATE the stream pass. RESULT_NOT_STARTED
    // before init.
    Result update();
    Result updateStreams(); // the stream pass: one refill of every unfinished stream
    Result updateSoundGroups(unsigned elapsedMs);
    // Each out optional: the three meters' percentages and their sum.
    Result getCPUUsage(float* dsp, float* stream, float* update, float* total) const;
    // Starts the stream thread unless INIT_STREAMS_IN_UPDATE (init); stops it and frees its locks (close).
    Result startStreamThread();
    void stopStreamThread();

    // A sound from a file name, memory (MODE_FROM_MEMORY*: name is the data) or a description; the sound
    // joins the system's list of sounds. *sound is cleared once the arguments pass. Network names answer
    // RESULT_UNSUPPORTED_OPERATION.
    Result createSound(const void* name, unsigned mode, CreateSoundInfo* info, SoundI** sound);
    // fromOpenThread: *sound is the placeholder a background open fills in.
    Result createSoundInternal(const void* name, unsigned mode, CreateSoundInfo* info, bool fromOpenThread,
                               SoundI** sound);
    // MODE_ASYNC_OPEN: a placeholder in OPEN_QUEUED at once, opened by the open thread (SmxOpenThread.h).
    Result createSoundInBackground(const void* name, unsigned mode, CreateSoundInfo* info, SoundI** sound);
    // The sample voices play, for a wave format: made by the output (device voices) or the software output,
    // split into mono samples when one voice takes fewer channels than the sound has. filled: the caller
    // writes all of a software sample's data, which is then not cleared first.
    Result createSample(unsigned mode, const WaveFormat* format, Sample** sample, bool filled = false);
    // The sample (one, or a parent of sub-sounds) built from an accepted codec; closes the file unless
    // MODE_PROBE_ONLY; on failure the codec (with the file) is released. name: the caller's memory of an
    // in-place sound.
    Result buildSample(const void* name, Codec* codec, unsigned mode, CreateSoundInfo* info, SoundI** sound);
    // The stream (ring sample, stream voice, first fill, file double buffer) built from an accepted codec;
    // on failure the stream or, before one exists, the codec is released (SmxStreamBuild.cpp).
    Result buildStream(const void* name, Codec* codec, unsigned mode, CreateSoundInfo* info, SoundI** sound);
    // Closes an initialised system (its failure keeps the system), leaves the list of systems and frees it.
    Result release();
    // Links a sound into soundList.
    void addSound(SoundI* sound);

    // Playing (SmxSystemPlay.cpp). index: a slot, CHANNEL_PICK or CHANNEL_SAME (with the channel of
    // *handle); *handle gets the channel's handle (cleared on most failures).
    Result playSound(int index, SoundI* sound, bool paused, unsigned* handle);
    // Picks and prepares a channel with voices for sound; *channel is the one of CHANNEL_SAME.
    Result findChannel(int index, SoundI* sound, ChannelI** channel);
    // The generation-0 handle of a slot, which reaches whatever plays there.
    Result getChannel(int slot, unsigned* handle) const;
    Result stopSound(SoundI* sound);
    Result stopDSP(DSPI* unit);
    // Advances every playing channel, frees those that ended, then gives virtual channels real voices by
    // importance, taking them from less important channels where needed.
    Result updateChannels(int elapsedMs);

private:
    Result buildUnit(const DSPDescriptor& description, DSPI** unit);
    Result setSystemReverb(ReverbI* reverb, const ReverbProperties* properties, bool force,
                           unsigned sendFlag);
    void releaseReverbs();
    Result makeChannels();
    void freeChannelArray();
    Result updateVirtualVoices();
    Result applyRequest(const DSPRequest& request);

    DSPRequest m_requests[DSP_REQUEST_SLOTS] = {};
    int m_requestCount = 0;
    bool m_flushing = false;             // an edit applied by a flush may ask for another flush
    bool m_madeMasterSoundGroup = false; // init made it, so close frees it
};

} // namespace Smx
