// SmxOutputNoSound.cpp: the silent outputs and the automatic output choice.
#include "Smx/src/SmxOutputNoSound.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxSystem.h"

namespace Smx {

namespace {

// Offers two drivers that discard the mix. The real-time one keeps a zeroed ring in pluginData: it
// reports a play position derived from the clock and hands out parts of the ring to write into.
// The offline one keeps a single block and pulls fresh samples into it on each update, so mixing
// advances as fast as updates are called. Both share the driver count, name and caps functions,
// and in both init allocates the state that close frees.
constexpr unsigned NOSOUND_CAPS = DRIVERCAP_MULTICHANNEL | DRIVERCAP_PCM8 | DRIVERCAP_PCM16 |
                                  DRIVERCAP_PCM24 | DRIVERCAP_PCM32 | DRIVERCAP_PCMFLOAT;

struct Ring {
    uint8_t* ring;
    unsigned ringBytes;
};

struct Block {
    int blockLength;
    void* blockBuffer;
};

Result OneDriver(OutputState*, int* count) {
    if (!count) return RESULT_BAD_ARGUMENT;
    *count = 1;
    return RESULT_OK;
}

// The last byte is zeroed after the copy, so a short buffer still ends properly: 8 bytes receive
// NoSound. A null name counts as success.
Result NoSoundName(OutputState*, int, char* name, int nameLength) {
    if (name && nameLength > 0)
        strCopyN(name, "NoSound Driver", size_t(nameLength)), name[nameLength - 1] = 0;
    return RESULT_OK;
}

// The bits are added to what the caller passed in, so the caller has to initialise caps.
Result NoSoundCaps(OutputState*, int, unsigned* caps) {
    if (!caps) return RESULT_BAD_ARGUMENT;
    *caps |= NOSOUND_CAPS;
    return RESULT_OK;
}

// The ring covers all blocks: 1,024 samples by 4 blocks of 16-bit stereo make 16,384 bytes.
// pluginData is set only on success, so a failed init leaves nothing to close.
Result RingInit(OutputState* state, int, unsigned, int*, int outputChannels, int* format, int blockLength,
                int blockCount, void*) {
    if (!format || blockLength <= 0 || blockCount <= 0) return RESULT_BAD_ARGUMENT;
    Ring* ring = (Ring*)SMX_CALLOC(sizeof(Ring));
    if (!ring) return RESULT_OUT_OF_MEMORY;
    Result result = samplesToBytes(unsigned(blockLength) * unsigned(blockCount), &ring->ringBytes,
                                   outputChannels, *format);
    if (result == RESULT_OK) ring->ring = ring->ringBytes ? (uint8_t*)SMX_CALLOC(ring->ringBytes) : nullptr;
    // A size of zero bytes also ends here, since no ring is allocated for it.
    if (result == RESULT_OK && !ring->ring) result = RESULT_OUT_OF_MEMORY;
    if (result != RESULT_OK) {
        SMX_FREE(ring);
        return result;
    }
    state->pluginData = ring;
    return RESULT_OK;
}

Result RingClose(OutputState* state) {
    Ring* ring = (Ring*)state->pluginData;
    if (ring) SMX_FREE(ring->ring);
    SMX_FREE(ring);
    state->pluginData = nullptr;
    return RESULT_OK;
}

// The position comes from the clock alone and is not reduced to the ring's length; at 48 kHz it
// advances 48 samples per millisecond.
Result RingPlayPosition(OutputState* state, unsigned* samples) {
    if (!samples || !state->output->system) return RESULT_BAD_ARGUMENT;
    uint32_t ms = 0;
    osTimeMilliseconds(&ms);
    // Why 64-bit: the 32-bit product wraps every 89 s at 48 kHz, and the mixer would then fill a whole
    // ring at once.
    *samples = unsigned(uint64_t(unsigned(state->output->system->outputRate)) * ms / 1000);
    return RESULT_OK;
}

Result RingLock(OutputState* state, unsigned offset, unsigned length, void** region1, void** region2,
                unsigned* length1, unsigned* length2) {
    Ring* ring = (Ring*)state->pluginData;
    if (!ring || !region1 || !region2 || !length1 || !length2) return RESULT_BAD_ARGUMENT;
    offset %= ring->ringBytes;
    *region1 = ring->ring + offset;
    // With a ring of 16,384 bytes, 1,000 bytes at offset 16,000 split into 384 at the end and 616
    // at the start. The 64-bit sum cannot wrap.
    if (uint64_t(offset) + length > ring->ringBytes) {
        *length1 = ring->ringBytes - offset;
        *region2 = ring->ring;
        *length2 = length - *length1;
        // Keeps the second region inside the ring when more than a whole ring is asked for.
        if (*length2 > ring->ringBytes) *length2 = ring->ringBytes;
    } else {
        *length1 = length;
        *region2 = nullptr;
        *length2 = 0;
    }
    return RESULT_OK;
}

// Sizes the block from the system's software format, not from the channel and format arguments,
// which it ignores.
Result BlockInit(OutputState* state, int, unsigned, int*, int, int*, int blockLength, int, void*) {
    SystemI* system = state->output->system;
    if (!system || blockLength <= 0) return RESULT_BAD_ARGUMENT;
    int rate = 0, format = 0, channels = 0;
    system->getSoftwareFormat(&rate, &format, &channels);
    unsigned bytes = 0;
    Result result = samplesToBytes(unsigned(blockLength), &bytes, channels, format);
    if (result != RESULT_OK) return result;
    Block* block = (Block*)SMX_CALLOC(sizeof(Block));
    if (block) block->blockBuffer = SMX_CALLOC(bytes ? bytes : 1);
    if (!block || !block->blockBuffer) {
        SMX_FREE(block);
        return RESULT_OUT_OF_MEMORY;
    }
    block->blockLength = blockLength;
    state->pluginData = block;
    return RESULT_OK;
}

Result BlockClose(OutputState* state) {
    Block* block = (Block*)state->pluginData;
    if (block) SMX_FREE(block->blockBuffer);
    SMX_FREE(block);
    state->pluginData = nullptr;
    return RESULT_OK;
}

Result BlockUpdate(OutputState* state) {
    Block* block = (Block*)state->pluginData;
    if (!block) return RESULT_NOT_STARTED;
    return state->readFromMixer(state, block->blockBuffer, unsigned(block->blockLength));
}

// polled also picks the object's size, because a polled output is an OutputPolled.
OutputDescriptor Described(const char* name, int type, int polled) {
    OutputDescriptor d = {};
    d.name = name;
    d.version = 0x00010100;
    d.polled = polled;
    d.getDriverCount = OneDriver;
    d.getDriverName = NoSoundName;
    d.getDriverCaps = NoSoundCaps;
    d.outputType = type;
    d.objectSize = int(polled ? sizeof(OutputPolled) : sizeof(Output));
    return d;
}

const OutputDescriptor s_noSound = [] {
    OutputDescriptor d = Described("SMX NoSound Output", OUTPUT_SILENT, 1);
    d.init = RingInit;
    d.close = RingClose;
    d.getPlayPosition = RingPlayPosition;
    d.lockBuffer = RingLock;
    return d;
}();

const OutputDescriptor s_noSoundOffline = [] {
    OutputDescriptor d = Described("SMX NoSound Output - Non real-time", OUTPUT_SILENT_OFFLINE, 0);
    d.init = BlockInit;
    d.close = BlockClose;
    d.update = BlockUpdate;
    return d;
}();

} // namespace

const OutputDescriptor* outputNoSoundDescriptor() {
    return &s_noSound;
}

const OutputDescriptor* outputNoSoundOfflineDescriptor() {
    return &s_noSoundOffline;
}

// type is written only when the version is known, so on failure it keeps its old value.
Result defaultOutputType(int* type) {
    if (!type) return RESULT_BAD_ARGUMENT;
    int major = 0, minor = 0;
    Result result = osGetWindowsVersion(&major, &minor);
    if (result != RESULT_OK) return result;
    *type = major < 6 ? OUTPUT_DIRECTSOUND : OUTPUT_WASAPI;
    return RESULT_OK;
}

} // namespace Smx
