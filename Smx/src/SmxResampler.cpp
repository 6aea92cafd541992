/*
 * Turns a source that arrives in fixed blocks into output at any forward speed, using a two-block
 * ring that an interpolation kernel steps through. Both readBlock methods repeat one cycle until
 * the output is full: fetch the blocks owed in blocksToFill, ask framesThisStep how far the ring's
 * content reaches, run the kernel, wrap ringPosition, and owe another block once a boundary is
 * reached. setDescription must come first, since it allocates the ring and stores the output rate.
 * ringPosition, fillPosition and blocksToFill are reset together, because the block refilled next
 * has to be the one the reader has just left.
 */
#include "Smx/src/SmxResampler.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxResample.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cstring>

namespace Smx {

namespace {

// At 256, one source frame lasts 2^32 / 256 = 2^24 output frames.
constexpr uint64_t MIN_SPEED = 256; // below this the position practically stands still

void ClearSamples(float* data, uint64_t floats) {
    if (data && floats) std::memset(data, 0, size_t(floats) * sizeof(float));
}

} // namespace

DSPResampler::~DSPResampler() {
    SMX_FREE(ringMemory);
}

// frameAt scales by this, so a ring frame's address depends on the current channels and moves when
// they change. A result of 0 makes setDescription fail.
unsigned DSPResampler::frameBytes() const {
    unsigned bytes = 0;
    samplesToBytes(1, &bytes, channels, description.format);
    return bytes;
}

Result DSPResampler::setDescription(const DSPDescriptor* d) {
    Result r = DSPFilter::setDescription(d);
    if (r != RESULT_OK) return r;
    outputRate = system->outputRate;
    blockLength = d->blockLength ? d->blockLength : system->dspBufferLength;
    channels = d->blockLength ? d->channels : system->maxInputChannels;
    ringLength = 2 * blockLength;
    if (description.format == SAMPLEFORMAT_NONE) description.format = SAMPLEFORMAT_FLOAT32;
    const unsigned frame = frameBytes();
    if (frame == 0 || blockLength <= 0) return RESULT_BAD_ARGUMENT;
    SMX_FREE(ringMemory);
    // With a margin of 4, the extra 16 frames cover 4 ahead of the ring for the kernels'
    // look-behind and the 8 copied behind its end; the 16 bytes leave room for the alignment.
    // Zeroed memory matters because a spline at frame 0 reads frames -2 and -1, which must be
    // silence.
    ringMemory = SMX_CALLOC(size_t(ringLength + 4 * margin) * frame + 16);
    if (!ringMemory) return RESULT_OUT_OF_MEMORY;
    ring = (uint8_t*)(((uintptr_t)ringMemory + size_t(margin) * frame + 15) & ~uintptr_t(15));
    endMarker = -1;
    totalPosition = ringPosition = 0;
    fillPosition = 0;
    blocksToFill = 2;
    return RESULT_OK;
}

Result DSPResampler::setPosition(unsigned position, bool recurse) {
    const Result r = DSPI::setPosition(position, recurse);
    endMarker = -1;
    ringPosition = 0;
    fillPosition = 0;
    blocksToFill = 2;
    totalPosition = uint64_t(position) << 32;
    return r;
}

// Needs the outputRate from setDescription; while that is 0 the speed becomes 0. For example,
// 22050 Hz into a 44100 Hz output gives 0.5, stored as 2^31.
Result DSPResampler::setFrequency(float f) {
    frequency = f;
    speed = resampleSpeed(f, outputRate);
    return RESULT_OK;
}

Result DSPResampler::release(bool freeMemory) {
    // The base is told not to free the object, because the ring members are still used below; the
    // deletion comes last.
    const Result r = DSPFilter::release(false);
    SMX_FREE(ringMemory);
    ringMemory = nullptr;
    ring = nullptr;
    if (freeMemory) memDelete(this, __FILE__, __LINE__);
    return r;
}

Result DSPResampler::addSource(DSPI*) {
    return RESULT_CONNECTION_REFUSED;
}

Result DSPInputResampler::addSource(DSPI* unit) {
    const Result r = addInput(unit, nullptr);
    if (r != RESULT_OK) return r;
    // Owing two blocks again makes the next read fetch from the new input instead of playing what
    // the ring still holds. A refused unit leaves the position alone.
    totalPosition = ringPosition = 0;
    fillPosition = 0;
    blocksToFill = 2;
    return RESULT_OK;
}

template <typename Fetch> bool DSPResampler::fillBlock(Fetch fetch) {
    const int at = fillPosition;
    // Once the end is marked the source is not asked again and its blocks become silence, so the
    // kernels' look-ahead past the end reads zeros.
    const bool ended = endMarker == -1
                           ? fetch(frameAt(at))
                           : (std::memset(frameAt(at), 0, size_t(blockLength) * frameBytes()), false);
    fillPosition += blockLength;
    if (fillPosition >= ringLength) fillPosition = 0;
    // The block that reported the end still plays in full, as the marker goes to its far edge. The
    // second block's edge is stored as ringLength, not 0. The marker is tested again because a
    // fetch may have set it itself.
    if (ended && endMarker == -1) endMarker = fillPosition == 0 ? ringLength : fillPosition;
    // Reads past the ring's end see its start.
    if (at == 0) std::memcpy(frameAt(ringLength), frameAt(0), size_t(2 * margin) * frameBytes());
    --blocksToFill;
    return ended;
}

unsigned DSPResampler::framesThisStep(unsigned wanted, bool useEnd, bool* needBlock, bool* end) const {
    *needBlock = *end = false;
    // Returning here also keeps a speed of 0 out of the division below.
    if (speed <= MIN_SPEED) return wanted;
    // The reader may run up to the next block boundary (margin frames past each block's end, so the
    // kernels' look-ahead stays inside what has been fetched); the frames are those whose position lies
    // before it.
    const int64_t ringInt = int64_t(ringPosition >> 32);
    // With blocks of 512 and a margin of 4 the boundaries are 516 and 1028: a reader at 0 or 515
    // stops at 516, one at 516 stops at 1028. By then it is 4 frames into the next block, so a
    // look-behind of 2 no longer touches the block about to be overwritten.
    const int64_t boundary = margin + int64_t(blockLength) * ((ringInt - margin) / blockLength + 1);
    uint64_t distance = (uint64_t(boundary) << 32) - ringPosition;
    if (useEnd && endMarker != -1) {
        // A marker at or behind the reader lies ahead of it after the ring's wrap.
        const int64_t endAt = endMarker <= ringInt ? int64_t(endMarker) + ringLength : endMarker;
        const uint64_t toEnd = (uint64_t(endAt) << 32) - ringPosition;
        if (toEnd <= distance) {
            distance = toEnd;
            *end = true;
        }
    }
    // Rounded up, because the frame at distance 0 counts too: 516 source frames at speed 2.5 give
    // 207 output frames, the last at position 515.
    const uint64_t k = distance / speed + (distance % speed != 0);
    if (k <= wanted) {
        *needBlock = !*end;
        return unsigned(k);
    }
    *end = false;
    return wanted;
}

// Works on totalPosition only; the ring is not moved.
void DSPResampler::holdPosition() {
    const bool looping = (mode & MODE_LOOP_FORWARD) && loopsLeft != 0;
    if (looping && sourceLength >= 0 && loopStart + loopLength > sourceLength)
        loopLength = sourceLength - loopStart;
    // A source of unknown length has no end to hold the position at.
    if (!looping && sourceLength < 0) return;
    // The last valid frame. A loop starting at 100 with length 50 ends at 149, so position 160
    // folds back to 110 and keeps its fraction.
    const int64_t end = looping ? int64_t(loopStart) + loopLength - 1 : int64_t(sourceLength) - 1;
    int64_t whole = int64_t(totalPosition >> 32);
    if (whole <= end) return;
    if (looping && loopLength > 0) {
        while (whole > end) whole -= loopLength;
    } else {
        // Without a loop the position rests exactly on the length, with the fraction dropped.
        whole = sourceLength;
        totalPosition = uint64_t(whole) << 32;
        return;
    }
    totalPosition = (uint64_t(whole) << 32) | uint32_t(totalPosition);
}

Result DSPResampler::readBlock(float* in, float** out, unsigned* length, int, int* outChannels, int) {
    *out = in;
    // Why: the block goes into a buffer of the system's widest frame; wider frames would run past it.
    if (channels > std::max(system->maxInputChannels, system->outputChannels)) return RESULT_BAD_FORMAT;
    if (hasFlag(DSP_FLAG_IDLE)) {
        *length = std::min(*length, unsigned(system->dspBufferLength));
        *outChannels = channels;
        ClearSamples(in, uint64_t(*length) * channels);
        return RESULT_OK;
    }
    clearFlag(DSP_FLAG_PRODUCED_NOTHING);
    // Already run in this mix: a further reader gets the finished buffer, and the source does not
    // advance twice.
    if (hasFlag(DSP_FLAG_EXECUTED)) {
        *out = buffer;
        *outChannels = lastOutChannels;
        return RESULT_OK;
    }
    float* target = buffer ? buffer : in;
    *out = target;
    *outChannels = lastOutChannels = channels;
    const unsigned len = std::min(*length, unsigned(system->dspBufferLength));
    *length = len;
    const uint64_t clock = system->dspClock.load(std::memory_order_relaxed);
    unsigned frames = len, done = 0;
    // With the clock at 1000, 512 frames and an endClock of 1200, 200 frames are produced and 312
    // cleared; the idle flag then silences later blocks.
    if (endClock && clock + len > endClock) {
        frames = endClock > clock ? unsigned(endClock - clock) : 0;
        ClearSamples(target + size_t(frames) * channels, uint64_t(len - frames) * channels);
        setFlag(DSP_FLAG_IDLE);
    }
    if (startClock > clock) {
        // Frames before the start are silent and count in done but not in produced, so they
        // consume no source.
        done = unsigned(std::min<uint64_t>(startClock - clock, frames));
        ClearSamples(target, uint64_t(done) * channels);
    }
    // At speed one each output frame falls on one source frame step, so a plain copy does; a
    // fraction left by an earlier speed is ignored.
    const ResampleKernel kernel =
        speed == RESAMPLE_ONE ? resampleNone : resampleKernel(system->resampleMethod);
    unsigned produced = 0;
    while (done < frames) {
        while (blocksToFill > 0)
            fillBlock([&](uint8_t* at) {
                callbackPrepared();
                return description.read &&
                       description.read(&state, nullptr, reinterpret_cast<float*>(at), unsigned(blockLength),
                                        channels, channels) != RESULT_OK;
            });
        bool needBlock = false, end = false;
        const unsigned k = framesThisStep(frames - done, true, &needBlock, &end);
        kernel(target + size_t(done) * channels, k, ring, description.format, ringPosition, speed, channels);
        done += k;
        produced += k;
        // The wrap waits until margin frames past the end, which the copied start makes readable:
        // 1028 becomes 4, where the same samples lie.
        if ((ringPosition >> 32) >= uint64_t(ringLength + margin)) ringPosition -= uint64_t(ringLength) << 32;
        if (end) {
            ClearSamples(target + size_t(done) * channels, uint64_t(frames - done) * channels);
            setFlag(DSP_FLAG_IDLE);
            break;
        }
        // Only noted here and fetched when more output is wanted, so the source is not read ahead
        // of need.
        if (needBlock) ++blocksToFill;
    }
    totalPosition += uint64_t(produced) * speed;
    holdPosition();
    return RESULT_OK;
}

Result DSPInputResampler::readBlock(float* in, float** out, unsigned* length, int wanted, int* outChannels,
                                    int speakerMode) {
    *out = in;
    if (hasFlag(DSP_FLAG_IDLE)) {
        *outChannels = lastOutChannels;
        return RESULT_OK;
    }
    setFlag(DSP_FLAG_PRODUCED_NOTHING);
    if (hasFlag(DSP_FLAG_EXECUTED)) {
        *out = buffer;
        *outChannels = ringChannels;
        return RESULT_OK;
    }
    // The result has to outlive this call for the other readers of the same mix, so the unit's own
    // buffer is required.
    if (!buffer) return RESULT_NOT_CREATED;
    const unsigned len = std::min(*length, unsigned(system->dspBufferLength));
    *length = len;
    const int select = system->mixSelect;
    // The ring keeps frames of ringChannels floats, at most the system's widest input.
    const int capacity = system->maxInputChannels;
    auto pullInputs = [&](uint8_t* at) {
        // The inputs run once per fetch, so more than once inside one mix block.
        resetExecuted();
        system->mixSelect = select;
        float* data = nullptr;
        unsigned n = unsigned(blockLength);
        int produced = wanted;
        const Result r =
            DSPFilter::readBlock(reinterpret_cast<float*>(at), &data, &n, wanted, &produced, speakerMode);
        if (r != RESULT_OK) {
            std::memset(at, 0, size_t(blockLength) * frameBytes());
            // fillPosition has not advanced yet, so this marks the failed block's start; later
            // fills write silence without pulling the inputs until the marker is cleared.
            endMarker = fillPosition;
            return false;
        }
        channels = ringChannels = std::clamp(produced, 1, capacity);
        if (data && reinterpret_cast<uint8_t*>(data) != at)
            std::memcpy(at, data, size_t(blockLength) * ringChannels * sizeof(float));
        else if (!data)
            std::memset(at, 0, size_t(blockLength) * frameBytes());
        return false;
    };
    unsigned done = 0;
    while (done < len) {
        while (blocksToFill > 0) {
            // fillBlock works out the destination before the inputs run, so the width must be set
            // first: the one last produced, or the widest before anything has been.
            channels = ringChannels > 0 ? ringChannels : capacity;
            fillBlock(pullInputs);
        }
        bool needBlock = false, end = false;
        // The end is not looked for, since inputs have none; silence simply plays on.
        const unsigned k = framesThisStep(len - done, false, &needBlock, &end);
        float* at = buffer + size_t(done) * channels;
        if (speed == RESAMPLE_ONE) {
            // One straight copy is enough even across the ring's end, because k stops at the
            // boundary and the copied frames continue the ring.
            std::memcpy(at, frameAt(int(ringPosition >> 32)), size_t(k) * channels * sizeof(float));
            ringPosition += uint64_t(k) << 32;
        } else {
            resampleKernel(system->resampleMethod)(at, k, ring, SAMPLEFORMAT_FLOAT32, ringPosition, speed,
                                                   channels);
        }
        done += k;
        if ((ringPosition >> 32) >= uint64_t(ringLength + margin)) ringPosition -= uint64_t(ringLength) << 32;
        if (needBlock) ++blocksToFill;
    }
    clearFlag(DSP_FLAG_PRODUCED_NOTHING);
    *out = buffer;
    *outChannels = lastOutChannels = ringChannels;
    return RESULT_OK;
}

} // namespace Smx
