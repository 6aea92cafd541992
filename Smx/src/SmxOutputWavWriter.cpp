// SmxOutputWavWriter.cpp: the WAV writer output: its header, the blocks it appends and its limits.
#include "Smx/src/SmxOutputWavWriter.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxSystem.h"

#include <cstring>

namespace Smx {

namespace {

const char DEFAULT_NAME[] = "smxoutput.wav";
constexpr unsigned TAG_PCM = 1, TAG_FLOAT = 3, TAG_EXTENSIBLE = 0xFFFE;
// The RIFF size counts everything after its own field: the header's 60 bytes and the data.
constexpr uint64_t RIFF_LIMIT = 0xFFFFFFFFull - (WAVWRITER_HEADER_BYTES - 8);

// Bytes 2 to 15 of the extensible header's sub-format GUID. WriteHeader puts the two-byte format
// tag in front of them.
const uint8_t SUBFORMAT_GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Null before WriterInit succeeds and after WriterClose, so callers must test the result before
// using it.
WavWriter* WriterOf(OutputState* state) {
    return (WavWriter*)state->pluginData;
}

// Stores the low 16 bits with the least significant byte first, as RIFF files need, whatever the
// host's byte order: 0xFFFE becomes FE FF.
void Put16(uint8_t* p, unsigned v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

// Writes at the file's current position, so the caller must stand at offset 0: WriterStart has
// just opened the file and WriterStop seeks back. The sizes come from dataBytes at the moment of
// the call, so the call made after the last block is the one that records the final sizes.
Result WriteHeader(WavWriter* w) {
    if (!w->file) return RESULT_BAD_ARGUMENT;
    const bool isFloat = w->format == SAMPLEFORMAT_FLOAT32;
    const unsigned tag = isFloat ? (w->channels > 2 ? TAG_EXTENSIBLE : TAG_FLOAT) : TAG_PCM;
    // The zero fill covers the fields not set below: the whole 24-byte extension of a plain
    // format, and the channel mask at offset 40 of an extensible one.
    uint8_t h[WAVWRITER_HEADER_BYTES] = {};
    memcpy(h, "RIFF", 4);
    Put32(h + 4, w->dataBytes + 60);
    memcpy(h + 8, "WAVEfmt ", 8);
    // The format chunk is 40 bytes for each tag, so the data chunk starts at 20 + 40 = 60 and the
    // samples at 68. A header rewritten later therefore covers exactly the same bytes.
    Put32(h + 16, 40);
    Put16(h + 20, tag);
    Put16(h + 22, unsigned(w->channels));
    Put32(h + 24, unsigned(w->rate));
    // Bytes per second, then bytes per sample frame: 48000 Hz, 16 bits and 2 channels give 192000
    // and 4.
    Put32(h + 28, unsigned(w->rate) * unsigned(w->bitsPerSample) * unsigned(w->channels) / 8);
    Put16(h + 32, unsigned(w->bitsPerSample) * unsigned(w->channels) / 8);
    Put16(h + 34, unsigned(w->bitsPerSample));
    if (tag == TAG_EXTENSIBLE) {
        Put16(h + 36, 22);
        Put16(h + 38, unsigned(w->bitsPerSample));
        Put16(h + 44, isFloat ? TAG_FLOAT : TAG_PCM);
        memcpy(h + 46, SUBFORMAT_GUID_TAIL, sizeof(SUBFORMAT_GUID_TAIL));
    }
    memcpy(h + 60, "data", 4);
    Put32(h + 64, w->dataBytes);
    if (fwrite(h, 1, sizeof(h), w->file) != sizeof(h)) {
        logError("WavWriter: the header of \"%s\" could not be written", w->fileName);
        return RESULT_FILE_FAILED;
    }
    return RESULT_OK;
}

Result WriterDriverName(OutputState*, int, char* name, int nameLength) {
    if (name && nameLength > 0) strCopyN(name, DEFAULT_NAME, size_t(nameLength)), name[nameLength - 1] = 0;
    return RESULT_OK;
}

Result WriterDriverCount(OutputState*, int* count) {
    if (!count) return RESULT_BAD_ARGUMENT;
    *count = 1;
    return RESULT_OK;
}

Result WriterCaps(OutputState*, int, unsigned* caps) {
    if (!caps) return RESULT_BAD_ARGUMENT;
    *caps |= DRIVERCAP_MULTICHANNEL | DRIVERCAP_PCM8 | DRIVERCAP_PCM16 | DRIVERCAP_PCM24 | DRIVERCAP_PCM32 |
             DRIVERCAP_PCMFLOAT;
    return RESULT_OK;
}

// The file takes the system's software format; the rate, channel and format arguments are ignored.
// No file is opened before WriterStart. pluginData is set as the last step, so a failed init
// leaves no half-built writer behind.
Result WriterInit(OutputState* state, int, unsigned, int*, int, int*, int blockLength, int, void* extra) {
    SystemI* system = state->output->system;
    if (!system || blockLength <= 0) return RESULT_BAD_ARGUMENT;
    WavWriter* w = (WavWriter*)SMX_CALLOC(sizeof(WavWriter));
    if (!w) return RESULT_OUT_OF_MEMORY;
    system->getSoftwareFormat(&w->rate, &w->format, &w->channels);
    Result result = bitsFromFormat(w->format, &w->bitsPerSample);
    if (result == RESULT_OK)
        result = samplesToBytes(unsigned(blockLength), &w->blockBytes, w->channels, w->format);
    // Refused even when both conversions succeed, because a block of zero bytes would leave the
    // mixer no room for the samples it is asked for.
    if (result == RESULT_OK && (w->bitsPerSample == 0 || w->blockBytes == 0)) result = RESULT_BAD_FORMAT;
    if (result == RESULT_OK) {
        w->blockBuffer = SMX_CALLOC(w->blockBytes);
        if (!w->blockBuffer) result = RESULT_OUT_OF_MEMORY;
    }
    if (result != RESULT_OK) {
        // Only the state needs freeing, since allocating the block buffer is the last step that
        // can fail.
        SMX_FREE(w);
        return result;
    }
    w->blockLength = blockLength;
    const char* name = extra ? (const char*)extra : DEFAULT_NAME;
    strCopyN(w->fileName, name, sizeof(w->fileName));
    w->fileName[sizeof(w->fileName) - 1] = 0;
    state->pluginData = w;
    return RESULT_OK;
}

Result WriterStart(OutputState* state) {
    WavWriter* w = WriterOf(state);
    if (!w) return RESULT_NOT_STARTED;
    // Mode "wb" empties an existing file of that name. If the header then fails, the file stays
    // open until WriterStop or WriterClose closes it.
    w->file = fopen(w->fileName, "wb");
    if (!w->file) {
        logError("WavWriter: \"%s\" could not be opened for writing", w->fileName);
        return RESULT_NO_SUCH_FILE;
    }
    return WriteHeader(w);
}

Result WriterUpdate(OutputState* state) {
    WavWriter* w = WriterOf(state);
    if (!w) return RESULT_NOT_STARTED;
    // The mixer is read before the file is checked, so an update without an open file still
    // advances the mix and returns the mixer's result.
    Result result = state->readFromMixer(state, w->blockBuffer, unsigned(w->blockLength));
    if (result != RESULT_OK || !w->file) return result;
    // Why: the header's sizes are 32-bit; a longer file would claim a wrapped size and lose its data.
    if (uint64_t(w->dataBytes) + w->blockBytes > RIFF_LIMIT) {
        logError("WavWriter: \"%s\" is full at %u data bytes; further blocks are not written", w->fileName,
                 w->dataBytes);
        return RESULT_FILE_FAILED;
    }
    // A short write is an error, and dataBytes then stays as it was: it counts whole blocks only.
    if (fwrite(w->blockBuffer, 1, w->blockBytes, w->file) != w->blockBytes) {
        logError("WavWriter: a block could not be appended to \"%s\"", w->fileName);
        return RESULT_FILE_FAILED;
    }
    w->dataBytes += w->blockBytes;
    return RESULT_OK;
}

Result WriterStop(OutputState* state) {
    WavWriter* w = WriterOf(state);
    if (!w) return RESULT_NOT_STARTED;
    if (!w->file) return RESULT_BAD_ARGUMENT; // no header can be written without the file
    // The file is closed even when the seek or the header fails, and the first failure is the one
    // returned.
    Result result = fseek(w->file, 0, SEEK_SET) == 0 ? WriteHeader(w) : RESULT_FILE_FAILED;
    // Closing flushes what the C library still buffers, so a failure here can mean that samples or
    // sizes did not reach the disk.
    if (fclose(w->file) != 0 && result == RESULT_OK) result = RESULT_FILE_FAILED;
    w->file = nullptr;
    return result;
}

// Hands out the FILE pointer itself, which is null before the start and after the stop.
Result WriterGetHandle(OutputState* state, void** handle) {
    WavWriter* w = WriterOf(state);
    if (!handle) return RESULT_BAD_ARGUMENT;
    *handle = w ? w->file : nullptr;
    return RESULT_OK;
}

Result WriterClose(OutputState* state) {
    WavWriter* w = WriterOf(state);
    if (!w) return RESULT_OK;
    if (w->file) WriterStop(state); // a file left open still gets its final sizes
    SMX_FREE(w->blockBuffer);
    SMX_FREE(w);
    state->pluginData = nullptr;
    return RESULT_OK;
}

// Filled by a lambda during static initialisation, so static initialisers in other source files
// must not count on its contents. Fields not set here stay zero.
const OutputDescriptor s_writer = [] {
    OutputDescriptor d = {};
    d.name = "SMX WavWriter Output - Non real-time";
    d.version = 0x00010100;
    d.getDriverCount = WriterDriverCount;
    d.getDriverName = WriterDriverName;
    d.getDriverCaps = WriterCaps;
    d.init = WriterInit;
    d.close = WriterClose;
    d.update = WriterUpdate;
    d.getHandle = WriterGetHandle;
    d.start = WriterStart;
    d.stop = WriterStop;
    d.outputType = OUTPUT_WAVE_FILE_OFFLINE;
    // The plain Output size is enough because the writer's own state is a separate allocation
    // behind pluginData.
    d.objectSize = int(sizeof(Output));
    return d;
}();

} // namespace

const OutputDescriptor* outputWavWriterDescriptor() {
    return &s_writer;
}

} // namespace Smx
