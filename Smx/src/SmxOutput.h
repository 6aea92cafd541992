// SmxOutput.h: the output description a device fills, the output base every output derives from, the mix
// entry through which any output pulls mixed blocks out of the DSP graph, and the polled output whose
// mixer thread feeds a device that only exposes a ring.
#pragma once

#include "Smx/Smx.h"
#include "Smx/src/SmxThread.h"

#include <cstdint>

namespace Smx {

class SystemI;
class ChannelPool;
class ChannelReal;
struct OutputState;
struct ReverbProperties;

// A device's GUID in the system's layout.
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

typedef Result (*FOutputReadFromMixer)(OutputState* state, void* buffer, unsigned samples);

// Inside every output and passed first to every callback; the plug-in reaches its object from it.
struct OutputState {
    void* pluginData;
    FOutputReadFromMixer readFromMixer; // stored by the system before every call into the description
    class Output* output;               // the output this state is inside
};

struct OutputDescriptor {
    const char* name;
    unsigned version;
    int polled; // non-zero: the mixer thread feeds the device's ring
    Result (*getDriverCount)(OutputState*, int* count);
    Result (*getDriverName)(OutputState*, int index, char* name, int nameLength);
    Result (*getDriverCaps)(OutputState*, int index, unsigned* caps);
    Result (*init)(OutputState*, int driver, unsigned initFlags, int* rate, int outputChannels, int* format,
                   int blockLength, int blockCount, void* extraDriverData);
    Result (*close)(OutputState*);
    Result (*update)(OutputState*);
    Result (*getHandle)(OutputState*, void** handle);
    Result (*getPlayPosition)(OutputState*, unsigned* samples);
    Result (*lockBuffer)(OutputState*, unsigned offsetBytes, unsigned lengthBytes, void** region1,
                         void** region2, unsigned* length1, unsigned* length2);
    Result (*unlockBuffer)(OutputState*, void* region1, void* region2, unsigned length1, unsigned length2);
    void* registryLink[3]; // the registry's list link; no output fills it
    int outputType;        // OutputType
    int objectSize;        // bytes the plug-in's object needs
    void* reserved1;
    int (*getSampleMaxChannels)(OutputState*, unsigned mode, int format);
    Result (*getDriverInfo)(OutputState*, int index, char* name, int nameLength, Guid* guid);
    Result (*getDriverCapsEx)(OutputState*, int index, unsigned* caps, int* minRate, int* maxRate,
                              int* speakerMode);
    Result (*getDriverCapsFull)(OutputState*, int index, unsigned* caps, int* minRate, int* maxRate,
                                int* speakerMode, int* hw2D, int* hw3D, int* hwTotal);
    Result (*initEx)(OutputState*, int driver, unsigned initFlags, int* rate, int outputChannels, int* format,
                     int* speakerMode, int blockLength, int blockCount, int, int, void* extraDriverData);
    Result (*start)(OutputState*);
    Result (*stop)(OutputState*);
    void* reserved2;
    Result (*createSample)(OutputState*, unsigned mode, const void* format, SoundI** sample);
    Result (*getSampleMemory)(OutputState*, int* current, int* maximum, int* total);
    Result (*postMix)(OutputState*);
    Result (*getRecordDriverCount)(OutputState*, int* count);
    Result (*getRecordDriverInfo)(OutputState*, int index, char* name, int nameLength, Guid* guid);
    Result (*getRecordDriverCaps)(OutputState*, int index, unsigned* caps, int* minRate, int* maxRate);
    Result (*recordStart)(OutputState*, int driver, SoundI* sound, bool loop);
    Result (*recordStop)(OutputState*);
    Result (*getRecordPosition)(OutputState*, unsigned* samples);
    Result (*lockRecordBuffer)(OutputState*, unsigned offsetBytes, unsigned lengthBytes, void** region1,
                               void** region2, unsigned* length1, unsigned* length2);
    Result (*unlockRecordBuffer)(OutputState*, void* region1, void* region2, unsigned length1,
                                 unsigned length2);
    Result (*setReverb)(OutputState*, const ReverbProperties* properties);
};

// The software output's description: "SMX Software Output", type OUTPUT_SOFTWARE, 16 channels a sample.
const OutputDescriptor* outputSoftwareDescriptor();

class Output {
public:
    OutputState state = {nullptr, nullptr, this};
    ChannelPool* channelPool = nullptr;
    bool driversEnumerated = false;
    SystemI* system = nullptr;
    ChannelPool* channelPool3D = nullptr;
    int extraBlocks = 0; // polled outputs: ring blocks beyond the system's block count
    int hw2DChannels = 0;
    int hw3DChannels = 0;
    int hwTotalChannels = 0;
    bool recordDriversEnumerated = false;
    bool recording = false;
    OutputDescriptor descriptor = {};

    virtual ~Output() = default;
    virtual Result release(); // frees the object
    // count free voices from channelPool3D for a 3D mode, else channelPool (RESULT_NO_FREE_CHANNEL without
    // that pool or enough free voices; nothing is kept taken then).
    Result getFreeChannel(unsigned mode, ChannelReal** voices, int count, int* got);

    // The mix entry: fills samples frames of the system's output format at buffer, one graph block at a
    // time, under dspLock then dspConnectionLock, and advances the DSP clock. RESULT_BAD_ARGUMENT for a
    // null buffer, 0 samples or no graph root. Any thread that feeds a device.
    static Result readFromMixer(OutputState* state, void* buffer, unsigned samples);
};

class OutputPolled;

class MixerThread : public Thread {
public:
    OutputPolled* output = nullptr;
    Result threadFunc() override;
};

class OutputPolled : public Output {
public:
    MixerThread mixerThread;
    int nextBlock = 0; // the next ring block to fill
    bool triggered = false;

    // Starts "SMX mixer thread": one pass per system update with INIT_MIX_ON_UPDATE, else one pass each
    // mixerPeriodMs.
    Result startMixer();
    Result stopMixer(); // waits for the thread to end
    // Fills every ring block the device has finished since the last pass; an error ends the pass.
    Result mixerPass();

private:
    Result fillBlocks(int current, int count, unsigned blockBytes, int channels, int format);
};

// The mixer thread's sleep between passes: 10 ms for blocks of 20 ms or more, else a third of a block, at
// least 1 ms, in whole milliseconds.
unsigned mixerPeriodMs(int blockLength, int rate);

// A lock of length bytes at offset (modulo the ring) of a ring of ringBytes (not 0): the first region up
// to the ring's end, the rest from its start in the second (at most the whole ring), else no second.
void lockRing(uint8_t* ring, unsigned ringBytes, unsigned offset, unsigned length, void** region1,
              void** region2, unsigned* length1, unsigned* length2);

} // namespace Smx
