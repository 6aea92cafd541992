/*
 * Renders a voice's sample, or the play list of sub-sounds behind it, into blocks of floats at the
 * voice's speed. The position is a 64-bit fixed-point number with the whole frame in the upper 32
 * bits, shared by all the steps below. readBlock cuts each block into runs that end at a loop
 * point, a play list entry or the patched frames after a loop; a resample kernel renders a run and
 * moves the position, then crossBoundary or the next entry decides where playing goes on.
 * setFrequency supplies the speed and direction that these runs use.
 */
#include "Smx/src/SmxWaveTable.h"

#include "Smx/src/SmxChannelReal.h"
#include "Smx/src/SmxResample.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cstring>

namespace Smx {

namespace {

constexpr uint64_t MIN_SPEED = 256; // below this the position practically stands still

void Clear(float* data, uint64_t floats) {
    std::memset(data, 0, size_t(floats) * sizeof(float));
}

// Widened before the shift, since a 32-bit value would lose everything: frame 3 becomes 3 * 2^32,
// with a fraction of 0.
uint64_t Frames(unsigned samples) {
    return uint64_t(samples) << 32;
}

unsigned FrameBytes(const SampleSoftware* sample) {
    unsigned bytes = 0;
    samplesToBytes(1, &bytes, sample->channels, sample->format);
    return bytes;
}

constexpr int REAL_WINDOW_BEFORE = 5;
constexpr int REAL_WINDOW_FRAMES = 14;
constexpr unsigned REAL_WINDOW_BYTES = REAL_WINDOW_FRAMES * 16 * 4; // 16 channels of 32 bits

} // namespace

// The base class goes first, and its failure leaves this unit's fields alone. userData keeps the
// output rate, which setFrequency needs to turn hertz into a speed.
Result DSPWaveTable::setDescription(const DSPDescriptor* d) {
    const Result r = DSPI::setDescription(d);
    if (r != RESULT_OK) return r;
    frequency = 0.0f;
    direction = 0;
    if (system) userData = system->outputRate;
    return RESULT_OK;
}

// The sign only selects the direction; speed is computed from the magnitude. With a ping-pong loop
// a positive frequency leaves direction alone, since crossBoundary may have the voice on its way
// back, and a pitch change must not turn it round.
Result DSPWaveTable::setFrequency(float f) {
    if (f < 0.0f) {
        direction = 1;
        f = -f;
    } else if (!channel || !(channel->mode & MODE_LOOP_PINGPONG)) {
        direction = 0;
    }
    frequency = f;
    speed = resampleSpeed(f, userData);
    return RESULT_OK;
}

// A position past the end is clamped to the length, and any fraction of the old position is lost.
Result DSPWaveTable::positionCallback(DSPState* state, unsigned newPosition) {
    DSPWaveTable* unit = static_cast<DSPWaveTable*>(state->instance);
    if (!unit->sound) return RESULT_BAD_ARGUMENT;
    unit->position = Frames(std::min(newPosition, unit->sound->lengthPcm));
    unit->publishPosition();
    return RESULT_OK;
}

Result DSPWaveTable::setParameterCallback(DSPState*, int, float) {
    return RESULT_BAD_ARGUMENT;
}

Result DSPWaveTable::getParameterCallback(DSPState*, int, float*, char*) {
    return RESULT_BAD_ARGUMENT;
}

// Counts the output frames until position reaches or passes the next stop, rounded up: 3 frames
// left at speed 2.0 give 2. segmentEnd is set only when the play list entry ends strictly before
// the loop point or the sound's end; on a tie crossBoundary decides. speed must not be 0.
uint64_t DSPWaveTable::framesToBoundary(bool looping, const Segment& segment, bool* segmentEnd) const {
    uint64_t d = 0;
    *segmentEnd = false;
    if (direction == 1) {
        const uint64_t loopStart = Frames(channel->loopStart);
        uint64_t stop = looping && position >= loopStart ? loopStart : 0;
        if (stop < segment.start) {
            stop = segment.start;
            *segmentEnd = true;
        }
        d = position > stop ? position - stop : 0;
    } else {
        uint64_t stop =
            looping ? Frames(channel->loopStart) + Frames(channel->loopLength) : Frames(sound->lengthPcm);
        if (stop > segment.end) {
            stop = segment.end;
            *segmentEnd = true;
        }
        d = position >= stop ? 0 : stop - position;
    }
    return d / speed + (d % speed != 0);
}

// Moves position to where playing resumes and returns true, or parks it at the sound's end and
// returns false.
bool DSPWaveTable::crossBoundary(bool looping) {
    const unsigned m = channel->mode;
    if (looping && (m & MODE_LOOP_PINGPONG)) {
        // Running backwards may carry the unsigned position below 0, where it wraps to a huge
        // value; the signed view detects that.
        if (int64_t(position) < 0) position = 0;
        direction ^= 1;
        return true;
    }
    if (looping && (m & MODE_LOOP_FORWARD)) {
        // With a loop start of 100 and a length of 50, 151.5 going forwards becomes 101.5, and
        // 98.5 going backwards becomes 148.5. Both repeat, because one step at high speed may
        // exceed the whole loop.
        const uint64_t loopStart = Frames(channel->loopStart), loopLength = Frames(channel->loopLength);
        if (direction == 1) {
            do position += loopLength;
            while (int64_t(position) < int64_t(loopStart));
        } else {
            do position = position >= loopLength ? position - loopLength : 0;
            while (position >= loopStart + loopLength);
        }
        // A negative count is left as it is and so loops without end; at 0 readBlock stops
        // looping.
        if (channel->loopsLeft > 0) --channel->loopsLeft;
        return true;
    }
    position = Frames(sound->lengthPcm);
    return false;
}

// Without a play list the whole sound is a single segment. Otherwise entry must be a valid index,
// and its start is the sum of the lengths before it: lengths 100 and 50 put entry 1 at frames 100
// to 150. The sample is null when the entry names no usable sub-sound.
DSPWaveTable::Segment DSPWaveTable::segmentOf(int entry) const {
    if (!sound->playList || sound->playListLength <= 0 || !sound->subSounds)
        return {sound, 0, Frames(sound->lengthPcm)};
    uint64_t start = 0;
    for (int i = 0; i < entry; ++i) start += Frames(sound->playList[i].length);
    const PlayListEntry& e = sound->playList[entry];
    SoundI* sub =
        e.subSound >= 0 && e.subSound < sound->subSoundCount ? sound->subSounds[e.subSound] : nullptr;
    return {sub ? sub->softwareSample() : nullptr, start, start + Frames(e.length)};
}

// An entry's end is exclusive, so with lengths 100, 0 and 50, frame 100 belongs to entry 2. A
// position past the list gives the last entry.
int DSPWaveTable::entryAt(uint64_t at) const {
    uint64_t end = 0;
    for (int i = 0; i < sound->playListLength; ++i)
        if ((end += Frames(sound->playList[i].length)) > at) return i;
    return sound->playListLength - 1;
}

// Output frames whose kernel reads (frames p - 2 to p + 3) touch the patched frames: p from E - 3 to E + 5.
uint64_t DSPWaveTable::framesToPatch() const {
    // 0 means the current frame already needs the window, UINT64_MAX that this direction never
    // gets there. With E = 1000 the zone is 997 up to 1006: from 990 at speed 2.0 it takes 4
    // frames (998), and backwards from 1008 at speed 1.0 it takes 3 (1005).
    const uint64_t e = sound->patchedOffset / FrameBytes(sound);
    const uint64_t lo = e >= 3 ? Frames(unsigned(e - 3)) : 0, hi = Frames(unsigned(e + 6));
    if (direction == 0) {
        if (position >= hi) return UINT64_MAX;
        return position >= lo ? 0 : (lo - position + speed - 1) / speed;
    }
    if (position < lo) return UINT64_MAX;
    return position < hi ? 0 : (position - hi + speed) / speed;
}

void DSPWaveTable::renderRealFrame(float* out, ResampleKernel kernel, uint64_t kernelSpeed) {
    const unsigned frame = FrameBytes(sound), tail = sound->tailBytes;
    const int64_t e = sound->patchedOffset / frame;
    const int64_t first = e - REAL_WINDOW_BEFORE;
    // The window holds frames E - 5 to E + 8 as they really are; the sample's spare frames end 4 frames
    // after its last one, and zeros stand beyond them.
    alignas(16) uint8_t window[REAL_WINDOW_BYTES] = {};
    const int64_t last = std::min<int64_t>(first + REAL_WINDOW_FRAMES, sound->lengthPcm + SAMPLE_TAIL_FRAMES);
    // The order matters: this copy brings along the patched frames, and the saved loopTail then
    // overwrites them from frame E on.
    std::memcpy(window, sound->data + first * frame, size_t(last - first) * frame);
    std::memcpy(window + REAL_WINDOW_BEFORE * frame, sound->loopTail, tail);
    uint64_t local = position - Frames(unsigned(first));
    kernel(out, 1, window, sound->format, local, kernelSpeed, sound->channels);
    position = local + Frames(unsigned(first));
}

Result DSPWaveTable::readBlock(float* in, float** out, unsigned* length, int, int* outChannels, int) {
    *out = in;
    clearFlag(DSP_FLAG_PRODUCED_NOTHING);
    // A repeated read hands out the block already rendered, so position does not advance twice.
    if (hasFlag(DSP_FLAG_EXECUTED)) {
        *out = buffer;
        *outChannels = lastOutChannels;
        return RESULT_OK;
    }
    if (!sound || !channel) return RESULT_BAD_ARGUMENT;
    const bool listed = sound->playList && sound->playListLength > 0 && sound->subSounds;
    // segmentOf indexes the list with this entry unchecked.
    if (listed) channel->playListEntry = std::clamp(channel->playListEntry, 0, sound->playListLength - 1);
    Segment segment = segmentOf(listed ? channel->playListEntry : 0);
    const int channels = segment.sample ? segment.sample->channels : sound->channels;
    // Why: the block goes into a buffer of the system's widest frame; a wider sample would run past it.
    if (channels <= 0 || channels > std::max(system->maxInputChannels, system->outputChannels))
        return RESULT_BAD_FORMAT;
    float* target = buffer ? buffer : in;
    *out = target;
    *outChannels = lastOutChannels = channels;
    unsigned len = std::min(*length, unsigned(system->dspBufferLength));
    *length = len;
    if (!segment.sample || !segment.sample->data) {
        Clear(target, uint64_t(len) * channels);
        setFlag(DSP_FLAG_IDLE);
        return RESULT_OK;
    }

    // Read once, so that start and end are measured from the same moment. At clock 1000 with 512
    // frames, an endClock of 1200 leaves 200 frames to render and 312 silent; an endClock of 0
    // means no end.
    const uint64_t clock = system->dspClock.load(std::memory_order_relaxed);
    unsigned frames = len;
    if (endClock && clock + len > endClock) {
        frames = endClock > clock ? unsigned(endClock - clock) : 0;
        Clear(target + size_t(frames) * channels, uint64_t(len - frames) * channels);
        setFlag(DSP_FLAG_IDLE);
    }
    unsigned done = 0;
    // A start inside the block delays the first frame: startClock 1100 at clock 1000 gives 100
    // silent frames. position stays put meanwhile.
    if (startClock > clock) {
        done = unsigned(std::min<uint64_t>(startClock - clock, frames));
        Clear(target, uint64_t(done) * channels);
    }

    const ResampleKernel kernel =
        speed == RESAMPLE_ONE ? resampleNone : resampleKernel(system->resampleMethod);
    while (done < frames) {
        const unsigned m = channel->mode;
        // A loop of no length has no point to come back to; it plays as if it did not loop.
        const bool looping = (m & (MODE_LOOP_FORWARD | MODE_LOOP_PINGPONG)) && channel->loopsLeft != 0 &&
                             channel->loopLength > 0;
        // The two's complement of speed makes the kernel's unsigned addition step backwards.
        const uint64_t kernelSpeed = direction == 1 ? ~speed + 1 : speed;
        unsigned k = frames - done;
        bool boundary = false, real = false, segmentEnd = false;
        // Slower voices render the rest of the block in one run, which also keeps a speed of 0 out
        // of the divisions in framesToBoundary and framesToPatch.
        if (speed > MIN_SPEED) {
            const uint64_t toBoundary = framesToBoundary(looping, segment, &segmentEnd);
            if (toBoundary <= k) {
                k = unsigned(toBoundary);
                boundary = true;
            }
            // Why: the frames after the loop end hold a copy of the loop start while the sample loops; a
            // voice past its last loop must hear the real frames there.
            if (!listed && !looping && sound->loopTailPatched &&
                FrameBytes(sound) * REAL_WINDOW_FRAMES <= REAL_WINDOW_BYTES) {
                const uint64_t toZone = framesToPatch();
                // Inside the zone each output frame is a run of its own, and the boundary still
                // counts only if it was one frame away. Before the zone the run stops short of it,
                // and the boundary is found again on a later turn.
                if (toZone == 0 && k > 0) {
                    boundary = boundary && k == 1;
                    k = 1;
                    real = true;
                } else if (toZone > 0 && toZone < k) {
                    k = unsigned(toZone);
                    boundary = false;
                }
            }
        }
        float* at = target + size_t(done) * channels;
        if (real) {
            renderRealFrame(at, kernel, kernelSpeed);
        } else {
            // The kernel counts from the start of the segment's own sample, so the offset comes
            // off before the call and goes back on after it.
            uint64_t rel = position - segment.start;
            kernel(at, k, segment.sample->data, segment.sample->format, rel, kernelSpeed, channels);
            position = rel + segment.start;
        }
        done += k;
        if (!boundary) continue;
        // A segment of a play list ends into the next (or, backwards, the previous) entry.
        const int next = channel->playListEntry + (direction == 1 ? -1 : 1);
        if (listed && segmentEnd && next >= 0 && next < sound->playListLength) {
            if (direction == 1) position -= RESAMPLE_ONE;
            channel->playListEntry = next;
        } else if (!crossBoundary(looping)) {
            Clear(target + size_t(done) * channels, uint64_t(frames - done) * channels);
            setFlag(DSP_FLAG_IDLE);
            break;
        } else if (listed) {
            channel->playListEntry = entryAt(position);
        }
        // The segment is fetched again after each crossing. The block's layout was fixed by its
        // first segment, so an entry with another channel count ends the voice in silence, as does
        // one without data.
        if (!(segment = segmentOf(channel->playListEntry)).sample || !segment.sample->data ||
            segment.sample->channels != channels) {
            Clear(target + size_t(done) * channels, uint64_t(frames - done) * channels);
            setFlag(DSP_FLAG_IDLE);
            break;
        }
    }
    publishPosition();
    return RESULT_OK;
}

} // namespace Smx
