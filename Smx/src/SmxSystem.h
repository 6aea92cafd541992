// SmxSystem.h: the part of the system object that the DSP graph and the outputs stand on: the mixer's
// format and block size, its scratch and level buffers, the graph's three locks, the connection pool and
// the queue of graph edits made while the mixer may run.
#pragma once

#include "Smx/src/SmxDspConnection.h"
#include "Smx/src/SmxList.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/win32/src/SmxOs.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class DSPI;
class SoundGroupI;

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
};

constexpr int SYSTEM_MAX_LISTENERS = 4;

class SystemI {
public:
    int outputChannels = 2;
    int maxInputChannels = 6;
    int dspBufferLength = 1024;
    int dspBufferCount = 4;
    int speakerMode = SPEAKERS_2;
    int outputFormat = SAMPLEFORMAT_FLOAT32;
    int outputRate = 48000;
    int resampleMethod = RESAMPLE_LINEAR;
    uint32_t initFlags = 0;
    int softwareChannelCount = 64;
    uint32_t mainThreadId = 0; // the host thread; its disk reads skip the disk lock

    float* mixBuffer[2] = {};
    int mixSelect = 0;
    std::atomic<bool> mixing{false};
    float* levelBuffers[DSP_MAX_LEVELS] = {};

    // The speakers, the placed ones by ascending angle (the software panner walks around them), listeners.
    SpeakerRecord speakers[8] = {};
    SpeakerRecord* speakerOrder[8] = {};
    int listenerCount = 1;
    Listener listeners[SYSTEM_MAX_LISTENERS];

    // Sound groups: the master group every sound without one belongs to, and the list the update examines
    // for audible limits; membership changes under soundListLock.
    SoundGroupI* masterSoundGroup = nullptr;
    ListNode soundGroups;
    OsCrit* soundListLock = nullptr;

    // Sounds read from a thread other than the caller's main one (mainThreadId) hold streamReadLock for
    // the read.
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

    SystemI() = default;
    ~SystemI() { closeDSP(); }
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

    // Applies the queued edits in order (with lock: under dspRequestLock, then dspConnectionLock).
    Result flushDSPRequests(bool lock);
    // Queues an edit; a full queue is applied first.
    Result queueDSPRequest(const DSPRequest& request);
    int queuedRequests() const { return m_requestCount; }

    Result getDSPBufferSize(int* length, int* count) const;
    Result getSoftwareFormat(int* rate, int* format, int* channels) const;

private:
    Result applyRequest(const DSPRequest& request);

    DSPRequest m_requests[DSP_REQUEST_SLOTS] = {};
    int m_requestCount = 0;
};

} // namespace Smx
