// SmxDsp.h: the DSP unit, its description record, and the pull graph of units joined by connections:
// one block is produced by reading the root, which reads every active unit below it once.
#pragma once

#include "Smx/Smx.h"
#include "Smx/src/SmxDspConnection.h"
#include "Smx/src/SmxList.h"

#include <atomic>

namespace Smx {

class DSPI;
class SystemI;
struct DSPState;

struct DSPParameterDesc {
    float min;
    float max;
    float defaultValue;
    char name[16];
    char label[16];
    const char* description;
};

typedef Result (*FDspCreate)(DSPState* state);
typedef Result (*FDspRelease)(DSPState* state);
typedef Result (*FDspReset)(DSPState* state);
typedef Result (*FDspRead)(DSPState* state, float* in, float* out, unsigned length, int inChannels,
                           int outChannels);
typedef Result (*FDspSetPosition)(DSPState* state, unsigned position);
typedef Result (*FDspSetParameter)(DSPState* state, int index, float value);
typedef Result (*FDspGetParameter)(DSPState* state, int index, float* value, char* valueText);
typedef Result (*FDspConfigDialog)(DSPState* state, void* window, bool show);

struct DSPDescriptor {
    char name[32];
    unsigned version;
    int channels; // 0: any; else the fixed count the unit outputs
    FDspCreate create;
    FDspRelease release;
    FDspReset reset;
    FDspRead read;
    FDspSetPosition setPosition;
    int parameterCount;
    const DSPParameterDesc* parameters;
    FDspSetParameter setParameter;
    FDspGetParameter getParameter;
    FDspConfigDialog configDialog;
    int configWidth;
    int configHeight;
    void* owner;
    void* reserved1[3];
    int format;
    int dspType;
    int objectSize;
    int unitKind; // DSP_UNIT_*
    void* reserved2;
    void* pluginData;
    int blockLength;
    void* registryLink[3]; // the registry's list link; never carried over from a caller's record
    void* reserved3[5];
};

enum : int {
    DSP_UNIT_FILTER = 0,
    DSP_UNIT_CODEC = 4,
    DSP_UNIT_SOUNDCARD = 5,
    DSP_UNIT_WAVETABLE = 6,
    DSP_UNIT_RESAMPLER = 7,
};

// Unit flags.
enum : unsigned {
    DSP_FLAG_EXECUTED = 0x01,
    DSP_FLAG_ACTIVE = 0x02,
    DSP_FLAG_BYPASS = 0x04,
    DSP_FLAG_IDLE = 0x08,
    DSP_FLAG_PRODUCED_NOTHING = 0x10,
    DSP_FLAG_INSERTED = 0x20,
    DSP_FLAG_REQUEST_WAITING = 0x100,
};

struct DSPState {
    DSPI* instance;
    void* pluginData;
    uint16_t channelMask;
};

class DSPI {
public:
    SystemI* system = nullptr;
    DSPState state = {};
    ListNode inputs;
    ListNode outputs;
    int inputCount = 0;
    int outputCount = 0;
    void* ownBufferMemory = nullptr;
    int userData = 0;
    int level = -1;
    int lastOutChannels = 0;
    DSPDescriptor description = {};
    float volume = 1.0f;
    float defaultFrequency = 44100.0f;
    float pan = 0.0f;
    int priority = 128;
    float* buffer = nullptr;
    std::atomic<unsigned> flags{0};
    std::atomic<bool> pendingIdle{false};
    uint32_t profileId = 0; // the profiler's number for the unit, given when it first reports it

    virtual ~DSPI(); // frees the unit's own buffer memory
    // Produces up to one block for one caller (the unit's read); the base unit reads nothing:
    // RESULT_NOT_CREATED.
    virtual Result readBlock(float* in, float** out, unsigned* length, int wantedChannels, int* outChannels,
                             int speakerMode);
    virtual Result execute(float* in, float** out, unsigned* length, int wantedChannels, int* outChannels,
                           int speakerMode);
    virtual Result setDescription(const DSPDescriptor* d);
    virtual Result setPosition(unsigned position, bool recurse);
    virtual Result release(bool freeMemory);
    Result getSystem(SystemI** out) const;
    Result addInput(DSPI* input, DSPConnection** connection); // queued, with the loop check
    Result reset();
    Result setParameter(int index, float value);
    Result getParameter(int index, float* value, char* valueText, int valueTextLength);
    Result getParameterCount(int* count) const;
    Result getParameterInfo(int index, char* name, char* label, char* descriptionText, int descriptionLength,
                            float* min, float* max) const;
    Result showConfigDialog(void* window, bool show);
    Result getInfo(char* name, unsigned* version, int* channels, int* configWidth, int* configHeight) const;
    Result getType(int* type) const;
    Result setDefaults(float frequency, float volume, float pan, int priority);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority) const;
    Result setUserData(int value);
    Result getUserData(int* value) const;

    // Graph queries and edits; with lock the queued edits are applied first (host thread only).
    Result getInputCount(int* count, bool lock);
    Result getOutputCount(int* count, bool lock);
    Result getInput(int index, DSPI** unit, DSPConnection** connection, bool lock);
    Result getOutput(int index, DSPI** unit, DSPConnection** connection, bool lock);
    Result addInputNow(DSPI* input, bool checkLoop, DSPConnection* connection, DSPConnection** out,
                       bool lock);
    Result disconnectFrom(DSPI* input, DSPConnection* connection, bool lock);
    Result disconnectAll(bool inputs, bool outputs, bool lock);
    Result insertInput(DSPI* unit, int index, DSPConnection* connection, bool lock);
    Result remove(bool lock);
    Result setIdle(bool idle, bool now);
    Result queueDisconnectFrom(DSPI* other);
    Result queueDisconnectAll(bool inputs, bool outputs);

    Result setLevel(int level);
    void resetExecuted(); // after each block, through every input

    bool hasFlag(unsigned flag) const { return flags.load(std::memory_order_relaxed) & flag; }
    void setFlag(unsigned flag) { flags.fetch_or(flag, std::memory_order_relaxed); }
    void clearFlag(unsigned flag) { flags.fetch_and(~flag, std::memory_order_relaxed); }
    // A block buffer of the unit's own, for a unit outside the mixer's graph (whose buffers go by depth);
    // RESULT_OUT_OF_MEMORY when it cannot be had.
    Result takeOwnMemory();

protected:
    Result callbackPrepared() {
        state.instance = this;
        return RESULT_OK;
    }
    bool reachableFrom(const DSPI* from) const; // this unit lies below from through inputs
    void dropOwnMemory();
};

// The ordinary unit every effect and head is; keeps an optional ring of its recent output.
class DSPFilter : public DSPI {
public:
    float* history = nullptr;
    unsigned historyPosition = 0;
    unsigned historyLength = 0;
    int cachedChannels = 0;

    ~DSPFilter() override; // frees the history ring

    Result readBlock(float* in, float** out, unsigned* length, int wantedChannels, int* outChannels,
                     int speakerMode) override;
    Result release(bool freeMemory) override;
    Result ensureHistory(unsigned length);
    Result getHistory(float** ring, unsigned* position, unsigned* length) const;
};

} // namespace Smx
