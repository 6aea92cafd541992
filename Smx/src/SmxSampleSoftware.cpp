#include "Smx/src/SmxSampleSoftware.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOpenThread.h"
#include "Smx/src/SmxSystem.h"

#include <cstring>

namespace Smx {

namespace {

bool Compressed(int format) {
    return format == SAMPLEFORMAT_IMA4 || format == SAMPLEFORMAT_PASSTHROUGH_A ||
           format == SAMPLEFORMAT_PASSTHROUGH_B;
}

// The shared samples-to-bytes rule in 64 bits, so that a size past 32 bits is seen instead of wrapped.
uint64_t Bytes64(unsigned samples, int channels, int format) {
    const uint64_t s = samples, ch = unsigned(channels);
    switch (format) {
    case SAMPLEFORMAT_INT8:
    case SAMPLEFORMAT_INT16:
    case SAMPLEFORMAT_INT24:
    case SAMPLEFORMAT_INT32:
    case SAMPLEFORMAT_FLOAT32: {
        int bits = 0;
        bitsFromFormat(format, &bits);
        return ((s * unsigned(bits)) >> 3) * ch;
    }
    case SAMPLEFORMAT_BLOCK14:
        return ((s + 13) / 14) * 8 * ch;
    case SAMPLEFORMAT_BLOCK28:
        return ((s + 27) / 28) * 16 * ch;
    default:
        return 0;
    }
}

bool Overlaps(unsigned offset, unsigned length, unsigned start, unsigned size) {
    return length > 0 && offset < start + size && start < offset + length;
}

} // namespace

SampleSoftware::~SampleSoftware() {
    SMX_FREE(dataMemory);
    if (loopTail != loopTailInline) SMX_FREE(loopTail);
}

Result createSoftwareSample(SystemI* system, unsigned mode, const WaveFormat* d, SampleSoftware** out,
                            bool clear) {
    if (!out) return RESULT_BAD_ARGUMENT;
    int bits = 0;
    if (d && bitsFromFormat(d->format, &bits) != RESULT_OK) return RESULT_BAD_FORMAT;
    const int format = d ? d->format : SAMPLEFORMAT_NONE;
    const int channels = d ? d->channels : 0;
    const unsigned lengthPcm = d ? d->lengthPcm : 0;

    uint64_t bytes = 0, tail = 0;
    if (Compressed(format)) {
        bytes = d->lengthBytes;
    } else {
        bytes = Bytes64(lengthPcm, channels, format);
        tail = Bytes64(SAMPLE_TAIL_FRAMES, channels, format);
    }
    // Why: a wrapped size would give a buffer shorter than the length the wave table reads.
    if (bytes + 2 * tail + 16 > UINT32_MAX) return RESULT_OUT_OF_MEMORY;

    const bool made = *out == nullptr;
    SampleSoftware* sample = made ? memNew<SampleSoftware>(__FILE__, __LINE__, 0) : *out;
    if (!sample) return RESULT_OUT_OF_MEMORY;
    if (!made) {
        // Why: a sample made again (a background open's placeholder filled in) would otherwise keep its
        // first data and spare frames allocated and unreachable.
        sample->loopTailPatched = false;
        if (sample->loopTail && sample->loopTail != sample->loopTailInline) SMX_FREE(sample->loopTail);
        sample->loopTail = nullptr;
        SMX_FREE(sample->dataMemory);
        sample->dataMemory = nullptr;
        sample->data = nullptr;
    }
    sample->tailBytes = unsigned(tail);
    if (tail > 0) {
        uint8_t* saved = tail <= sizeof(sample->loopTailInline) ? sample->loopTailInline
                                                                : (uint8_t*)SMX_CALLOC(size_t(tail));
        if (!saved) {
            if (made) memDelete(sample, __FILE__, __LINE__);
            return RESULT_OUT_OF_MEMORY;
        }
        sample->loopTail = saved;
    }
    if (!(mode & MODE_FROM_MEMORY_IN_PLACE)) {
        const size_t total = size_t(bytes + 2 * tail + 16);
        void* memory = clear ? SMX_CALLOC(total) : SMX_ALLOC(total);
        if (!memory) {
            if (made) memDelete(sample, __FILE__, __LINE__);
            return RESULT_OUT_OF_MEMORY;
        }
        sample->dataMemory = memory;
        sample->data = (uint8_t*)(((uintptr_t)memory + uintptr_t(tail) + 15) & ~uintptr_t(15));
        if (!clear) {
            // The caller writes the data itself; the spare frames around it must still read as silence.
            const size_t before = size_t(sample->data - (uint8_t*)memory);
            memset(memory, 0, before);
            memset(sample->data + bytes, 0, total - before - size_t(bytes));
        }
    }
    sample->system = system;
    sample->mode = mode;
    sample->format = format;
    sample->channels = channels;
    sample->lengthPcm = lengthPcm;
    sample->lengthBytes = unsigned(bytes);
    *out = sample;
    return RESULT_OK;
}

void SampleSoftware::restoreLoopTail() {
    if (!loopTailPatched) return;
    std::memcpy(data + patchedOffset, loopTail, tailBytes);
    loopTailPatched = false;
}

void SampleSoftware::patchLoopTail() {
    if (!loopTail || !data || format < SAMPLEFORMAT_INT8 || format > SAMPLEFORMAT_FLOAT32) return;
    restoreLoopTail();
    // Why: in-place data is the caller's buffer, which ends at the sample's last byte; the spare frames
    // written here would land in memory the library does not own.
    if (!dataMemory || loopLength == 0) return;
    const bool pingPong = mode & MODE_LOOP_PINGPONG, forward = mode & MODE_LOOP_FORWARD;
    if (!pingPong && !forward) return;
    unsigned end = 0, start = 0;
    if (samplesToBytes(loopStart + loopLength, &end, channels, format) != RESULT_OK || end > lengthBytes)
        return;
    samplesToBytes(loopStart, &start, channels, format);
    std::memcpy(loopTail, data + end, tailBytes);
    patchedOffset = end;
    loopTailPatched = true;
    if (forward) {
        std::memmove(data + end, data + start, tailBytes);
        return;
    }
    int bits = 0;
    bitsFromFormat(format, &bits);
    const unsigned element = unsigned(bits) / 8;
    const int64_t e = end / element;
    for (int64_t i = 0; i < int64_t(SAMPLE_TAIL_FRAMES) * channels; ++i)
        std::memcpy(data + (e + i) * element, data + (e - channels - i) * element, element);
}

Result SampleSoftware::setModeBits(unsigned bits) {
    const Result r = Sample::setModeBits(bits);
    if (r == RESULT_OK) patchLoopTail();
    return r;
}

Result SampleSoftware::setLoopRange(unsigned start, unsigned startUnit, unsigned end, unsigned endUnit) {
    const Result r = Sample::setLoopRange(start, startUnit, end, endUnit);
    if (r == RESULT_OK) patchLoopTail();
    return r;
}

Result SampleSoftware::lockBuffer(unsigned offset, unsigned length, void** region1, void** region2,
                                  unsigned* length1, unsigned* length2) {
    const bool wraps = uint64_t(offset) + length > lengthBytes;
    if (!data || offset >= lengthBytes || length > lengthBytes) {
        if (region1) *region1 = nullptr;
        if (length1) *length1 = 0;
        if (region2) *region2 = nullptr;
        if (length2) *length2 = 0;
        return RESULT_BAD_ARGUMENT;
    }
    const unsigned first = wraps ? lengthBytes - offset : length;
    const unsigned second = wraps ? unsigned(uint64_t(offset) + length - lengthBytes) : 0;
    // Why: the caller must see and overwrite the real bytes, not the copy of the loop start over them.
    if (loopTailPatched &&
        (Overlaps(offset, first, patchedOffset, tailBytes) || Overlaps(0, second, patchedOffset, tailBytes)))
        restoreLoopTail();
    *region1 = data + offset;
    *length1 = first;
    if (region2) *region2 = wraps ? data : nullptr;
    if (length2) *length2 = second;
    return RESULT_OK;
}

Result SampleSoftware::unlockBuffer(void*, void*, unsigned, unsigned) {
    patchLoopTail();
    return RESULT_OK;
}

Result SampleSoftware::setDataPointer(void* pointer) {
    data = static_cast<uint8_t*>(pointer);
    return RESULT_OK;
}

Result SampleSoftware::release(bool freeMemory) {
    asyncForget(this); // a background open of it in progress ends first
    if (const Result refused = releasable(); refused != RESULT_OK) return refused;
    if (!system) return RESULT_NOT_STARTED;
    // Why first: a channel still playing the sample reads its data on the mixer's thread.
    system->stopSound(this);
    SMX_FREE(dataMemory);
    dataMemory = nullptr;
    data = nullptr;
    if (loopTail != loopTailInline) SMX_FREE(loopTail);
    loopTail = nullptr;
    loopTailPatched = false;
    return Sample::release(freeMemory);
}

} // namespace Smx
