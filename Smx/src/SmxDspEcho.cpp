// SmxDspEcho.cpp: the two echoes. Their delay memory comes from the library's pool and is remade empty
// whenever a delay (or, for the echo, the buffer channel count) changes.
#include "Smx/src/SmxDspEcho.h"

#include "Smx/src/SmxDspEffect.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"
#include "Smx/win32/src/SmxOs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Smx {

// Delays audio and mixes the delayed copy back in, with feedback, for two effect units. At
// creation both units push their default settings through their own set functions, which turn
// milliseconds into frames and allocate zeroed delay memory under the system's DSP lock. The read
// functions then walk that memory as a circle: a cell gives up its old sample, and input plus
// scaled old sample takes its place. Both split a block where the circle wraps, copy input to
// output when there is nothing to echo, and clear a channel's history when its mask bit flips.
int16_t echoStoredSample(float v) {
    if (v > 1.0f) return 32767;
    if (v >= -1.0f) return int16_t(v * 32767.0f);
    return -32768;
}

namespace {

// Undoes the 32767 scale of echoStoredSample, so 16383 reads back as about 0.5; the lowest stored
// value, -32768, comes back slightly below -1.
constexpr float FROM_STORED = 1.0f / 32767.0f;

// Frames of delay: the whole part of delay x rate, divided by 1000 in integers.
unsigned DelayFrames(float ms, int rate) {
    // 500 ms at 48000 gives 24000000, which the integer division by 1000 turns into 24000 frames.
    // The product keeps the factor of 1000 until then, and a fractional frame is dropped.
    const double frames = floor(double(ms * float(rate)));
    // Written as a negated test so that NaN, which fails every ordered comparison, also ends as 0
    // along with zero and negative delays.
    if (!(frames > 0)) return 0;
    // The bound also keeps the result in range: 4e12 / 1000 is 4000000000, which still fits a
    // 32-bit unsigned.
    if (frames > 4e12) return 0; // no memory could hold it; refused as an allocation failure
    return unsigned(int64_t(frames) / 1000);
}

// ---- SMX Echo --------------------------------------------------------------------------------------

struct Echo {
    // The levels are fractions as set; the memory is 16-bit and interleaved, with position and
    // delayLength counted in frames and bytes covering all channels. While memory exists, position
    // stays below delayLength, since EchoRead subtracts the two as unsigned values.
    float delay, decay, dry, wet;
    int32_t maxChannels;
    int16_t* memory;
    uint32_t bytes;
    uint32_t position;
    uint32_t delayLength;
    int32_t rate;
    int32_t bufferChannels;
    // The mask EchoRead last saw; comparing it with the current one shows which channels were
    // switched since the previous block.
    uint16_t lastMask;
};

// Silences the echo but keeps its settings and memory. EchoRemake ends with it too, because a
// position left over from a longer delay could lie past the end of the new memory.
Result EchoReset(DSPState* state) {
    Echo& e = effectFields<Echo>(state);
    e.position = 0;
    if (e.memory) memset(e.memory, 0, e.bytes);
    return RESULT_OK;
}

// Clearing the pointer matters beyond the free: EchoRead takes a null memory as a reason to copy
// its input, and EchoSet takes it as a reason to allocate again.
Result EchoRelease(DSPState* state) {
    Echo& e = effectFields<Echo>(state);
    SMX_FREE(e.memory);
    e.memory = nullptr;
    e.bytes = 0;
    return RESULT_OK;
}

// Remakes the delay memory empty; RESULT_OUT_OF_MEMORY leaves none.
Result EchoRemake(DSPState* state) {
    // The old memory is freed before the new size is worked out, so the two are not held together
    // and a failure cannot fall back to the old echo.
    Echo& e = effectFields<Echo>(state);
    EchoRelease(state);
    e.delayLength = DelayFrames(e.delay, e.rate);
    // Two bytes per sample: 24000 frames of stereo need 24000 x 2 x 2 = 96000 bytes. The 64-bit
    // product cannot overflow before the 2 GB limit below is tested.
    const uint64_t bytes = uint64_t(e.bufferChannels > 0 ? e.bufferChannels : 0) * e.delayLength * 2;
    if (bytes == 0) return RESULT_OK; // a delay under one frame: nothing to hold, the block passes
    void* memory = bytes > 0 && bytes <= 0x7FFFFFFFu ? SMX_CALLOC(size_t(bytes)) : nullptr;
    if (!memory) {
        logError("SMX Echo: no delay memory of %llu bytes", (unsigned long long)bytes);
        return RESULT_OUT_OF_MEMORY;
    }
    e.memory = static_cast<int16_t*>(memory);
    e.bytes = uint32_t(bytes);
    return EchoReset(state);
}

// Stores one setting, then remakes the delay memory only if the delay or channel count moved or no
// memory exists. Changing decay, dry or wet therefore keeps the running echo, while a new delay
// cuts it off. An unknown index changes no setting but still goes through the same check.
Result EchoSet(DSPState* state, int index, float value) {
    Echo& e = effectFields<Echo>(state);
    int rate = 0, channels = 0;
    Result result = effectOutputFormat(state, &rate, &channels);
    // Leaves before the lock is taken, so this early return has nothing to unlock.
    if (result != RESULT_OK) return result;
    const int previousChannels = e.bufferChannels;
    const float previousDelay = e.delay;
    SystemI* system = state->instance->system;
    effectLock(state);
    switch (index) {
    case 0:
        e.delay = value;
        break;
    case 1:
        e.decay = value;
        break;
    case 2:
        // The range test comes before the cast, so NaN and values outside 0 to 16 become 0, which
        // means following the output's channel count.
        e.maxChannels = value >= 0 && value <= 16 ? int32_t(value) : 0;
        break;
    case 3:
        e.dry = value;
        break;
    case 4:
        e.wet = value;
        break;
    default:
        break;
    }
    e.rate = rate;
    // A limit below the block's channel count does not echo a subset: with 1 here and stereo
    // input, EchoRead passes the whole block unchanged.
    e.bufferChannels = e.maxChannels ? e.maxChannels : channels;
    // Taken inside the DSP lock and released before it; other code that needs both must keep this
    // order or risk a deadlock. It covers the moment when the old memory is gone and the new one
    // is not yet in place.
    if (system && system->dspRequestLock) osCritEnter(system->dspRequestLock);
    if (e.delay != previousDelay || e.bufferChannels != previousChannels || !e.memory)
        result = EchoRemake(state);
    if (system && system->dspRequestLock) osCritLeave(system->dspRequestLock);
    effectUnlock(state);
    return result;
}

// Decay, dry and wet are printed as percentages but returned as the fractions EchoSet accepts, so
// 0.5 gives the text "50.0" and the value 0.5. That is why effectPrint gets a null output there
// and the value is written separately.
Result EchoGet(DSPState* state, int index, float* value, char* text) {
    Echo& e = effectFields<Echo>(state);
    switch (index) {
    case 0:
        return effectPrint(e.delay, "%.02f", value, text);
    case 1:
        effectPrint(e.decay * 100, "%.1f", nullptr, text);
        if (value) *value = e.decay;
        return RESULT_OK;
    case 2:
        if (value) *value = float(e.maxChannels);
        if (text) snprintf(text, 16, "%d", e.maxChannels);
        return RESULT_OK;
    case 3:
        effectPrint(e.dry * 100, "%.1f", nullptr, text);
        if (value) *value = e.dry;
        return RESULT_OK;
    case 4:
        effectPrint(e.wet * 100, "%.1f", nullptr, text);
        if (value) *value = e.wet;
        return RESULT_OK;
    default:
        return RESULT_OK;
    }
}

// One frame of N channels, every one echoed; the memory frame holds N samples.
template <int N>
void EchoFrames(const Echo& e, const float* in, float* out, int16_t* memory, unsigned frames) {
    // The levels are copied to locals so that the writes through out need not force them to be
    // reloaded for each sample.
    const float wet = e.wet, dry = e.dry, decay = e.decay;
    // With every channel echoed, the interleaved samples can be run through as one flat sequence,
    // with no test per channel.
    for (unsigned i = 0; i < frames * N; ++i) {
        // Input is read before out is written, so the two may be the same buffer.
        const float x = in[i];
        const float d = float(memory[i]) * FROM_STORED;
        out[i] = d * wet + x * dry;
        // Must follow the read of d, as it overwrites the same cell. With decay 0.5, an impulse of
        // 0.5 is stored as 16383, one delay later as 8191, then as 4095, so repeats fade by half.
        // The clipping keeps a loud feedback sum from wrapping round.
        memory[i] = echoStoredSample(x + d * decay);
    }
}

// Does the same arithmetic as EchoFrames for other channel counts or partial masks. A channel that
// is off, or numbered 16 and above, is copied through and its delay cells are left as they were;
// EchoRead clears them when the mask bit changes.
void EchoGeneral(const Echo& e, const float* in, float* out, int16_t* memory, unsigned frames, int channels,
                 uint16_t mask) {
    for (unsigned i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const size_t at = size_t(i) * unsigned(channels) + unsigned(c);
            const float x = in[at];
            if (!effectChannelOn(mask, c)) {
                out[at] = x;
                continue;
            }
            const float d = float(memory[at]) * FROM_STORED;
            out[at] = d * e.wet + x * e.dry;
            memory[at] = echoStoredSample(x + d * e.decay);
        }
}

Result EchoRead(DSPState* state, float* in, float* out, unsigned length, int inChannels, int) {
    if (!in || inChannels <= 0) return RESULT_OK;
    Echo& e = effectFields<Echo>(state);
    const uint16_t mask = state->channelMask;
    // Samples, not frames: the clearing loop below uses it to bound an interleaved index.
    const size_t held = e.memory ? e.bytes / 2 : 0;
    if (mask != e.lastMask) {
        // The exclusive or leaves a bit set for each channel that was switched. Going from mask 3
        // to 1 in stereo gives 2, so samples 1, 3, 5 and so on are zeroed; without this, switching
        // the channel back on would replay sound from before it went off.
        const uint16_t changed = mask ^ e.lastMask;
        for (int c = 0; c < inChannels && c < EFFECT_MASK_CHANNELS; ++c) {
            if (!(changed & (1u << c))) continue;
            for (size_t at = size_t(c); at < held; at += unsigned(inChannels)) e.memory[at] = 0;
        }
        e.lastMask = mask;
    }
    // Memory laid out for fewer channels than the block has would be overrun by the stride used
    // below. A zero delay length must not get through either, since the loop would then make runs
    // of 0 frames and not end.
    if (e.bufferChannels < inChannels || !e.memory || e.delayLength == 0 ||
        !effectAnyChannelOn(mask, inChannels)) {
        effectCopy(in, out, length, inChannels);
        return RESULT_OK;
    }
    const unsigned stride = unsigned(inChannels);
    // True when the block has exactly n channels and the low n mask bits are all set; for n = 2
    // the bits compared are 3. Higher mask bits are ignored, so 0xFFFF qualifies for stereo.
    const auto all = [&](int n) { return inChannels == n && (mask & ((1u << n) - 1)) == (1u << n) - 1; };
    unsigned done = 0;
    while (done < length) {
        // Ends each run at the end of the block or of the memory, whichever is nearer, so the
        // inner loops need no wrap test. With a delay of 24000, position 23900 and a block of
        // 1024, the runs are 100 and 924 frames and position ends at 924. A delay shorter than the
        // block just takes more runs.
        const unsigned run = std::min(length - done, e.delayLength - e.position);
        const float* x = in + size_t(done) * stride;
        float* y = out + size_t(done) * stride;
        int16_t* memory = e.memory + size_t(e.position) * stride;
        if (all(1))
            EchoFrames<1>(e, x, y, memory, run);
        else if (all(2))
            EchoFrames<2>(e, x, y, memory, run);
        else if (all(6))
            EchoFrames<6>(e, x, y, memory, run);
        else if (all(8))
            EchoFrames<8>(e, x, y, memory, run);
        else
            EchoGeneral(e, x, y, memory, run, inChannels, mask);
        done += run;
        e.position += run;
        if (e.position >= e.delayLength) e.position = 0;
    }
    return RESULT_OK;
}

Result EchoCreate(DSPState* state) {
    Echo& e = effectFields<Echo>(state);
    // Starts as if all channels had been on, so a first block with a full mask clears nothing.
    e.lastMask = 0xFFFF;
    // Zero differs from any real output channel count, so the first default applied by
    // effectSetDefaults sees a change and allocates.
    e.bufferChannels = 0;
    const Result result = effectSetDefaults(state);
    // A default may fail after memory was obtained, so what was made is freed before the failure
    // is returned.
    if (result != RESULT_OK) EchoRelease(state);
    return result;
}

// ---- SMX IT Echo -----------------------------------------------------------------------------------

struct ITEcho {
    // Mix and feedback are kept as fractions of 1 although they are set in percent. Each side has
    // its own ring, size and position, so left and right may have different delays and wrap at
    // different times.
    float mix, feedback, delay[2];
    uint8_t panDelay;
    float* ring[2];
    uint32_t bytes[2];
    uint32_t position[2];
    uint32_t length[2];
    int32_t rate;
    uint16_t lastMask;
};

// Clears both sides at once, so changing one side's delay through ITEchoSet also silences the echo
// still sounding on the other.
Result ITEchoReset(DSPState* state) {
    ITEcho& e = effectFields<ITEcho>(state);
    for (int side = 0; side < 2; ++side) {
        e.position[side] = 0;
        if (e.ring[side]) memset(e.ring[side], 0, e.bytes[side]);
    }
    return RESULT_OK;
}

// Zeroes the lengths as well as the pointers; ITEchoRead passes a side through on either sign.
Result ITEchoRelease(DSPState* state) {
    ITEcho& e = effectFields<ITEcho>(state);
    for (int side = 0; side < 2; ++side) {
        SMX_FREE(e.ring[side]);
        e.ring[side] = nullptr;
        e.bytes[side] = 0;
        e.length[side] = 0;
    }
    return RESULT_OK;
}

Result ITEchoSet(DSPState* state, int index, float value) {
    ITEcho& e = effectFields<ITEcho>(state);
    int rate = 0;
    const Result result = effectOutputFormat(state, &rate, nullptr);
    if (result != RESULT_OK) return result;
    effectLock(state);
    // Taken before the switch, as the loop below compares against it to find which side's delay
    // has just moved.
    const float previous[2] = {e.delay[0], e.delay[1]};
    switch (index) {
    case 0:
        // Percent becomes a fraction, 50 to 0.5; ITEchoGet multiplies by 100 to hand back the
        // percentage.
        e.mix = value * 0.01f;
        break;
    case 1:
        e.feedback = value * 0.01f;
        break;
    case 2:
    case 3:
        e.delay[index - 2] = value;
        break;
    case 4:
        e.panDelay = value >= 0.5f;
        break;
    default:
        break;
    }
    e.rate = rate;
    bool remade = false;
    for (int side = 0; side < 2; ++side) {
        // A side is skipped only if its delay is unchanged and it has a ring, so a side left
        // without one is tried again on a later call, whichever setting that call changes.
        if (e.delay[side] == previous[side] && e.ring[side]) continue;
        SMX_FREE(e.ring[side]);
        e.ring[side] = nullptr;
        e.bytes[side] = 0;
        const unsigned frames = DelayFrames(e.delay[side], rate);
        // Four bytes per float and one channel per ring: 24000 frames need 96000 bytes.
        const uint64_t bytes = uint64_t(frames) * 4;
        e.length[side] = 0;
        if (bytes == 0) continue; // no delay set yet (or under one frame): the side passes
        void* ring = bytes > 0 && bytes <= 0x7FFFFFFFu ? SMX_CALLOC(size_t(bytes)) : nullptr;
        if (!ring) {
            logError("SMX IT Echo: no ring of %llu bytes", (unsigned long long)bytes);
            // The lock must be dropped on this path too; the failed side keeps a null ring and
            // length 0, so it passes through.
            effectUnlock(state);
            return RESULT_OUT_OF_MEMORY;
        }
        e.ring[side] = static_cast<float*>(ring);
        e.bytes[side] = uint32_t(bytes);
        e.length[side] = frames;
        remade = true;
    }
    // An old position could lie beyond a shorter new ring, and length minus position in ITEchoRead
    // would then wrap to a huge run.
    if (remade) ITEchoReset(state);
    effectUnlock(state);
    return RESULT_OK;
}

Result ITEchoGet(DSPState* state, int index, float* value, char* text) {
    ITEcho& e = effectFields<ITEcho>(state);
    switch (index) {
    case 0:
    case 1: {
        // Both the value and the text are percentages here, unlike the levels in EchoGet, whose
        // value stays a fraction.
        const float v = (index == 0 ? e.mix : e.feedback) * 100;
        return effectPrint(v, "%.1f", value, text);
    }
    case 2:
    case 3:
        return effectPrint(e.delay[index - 2], "%.02f", value, text);
    case 4:
        if (value) *value = e.panDelay ? 1.0f : 0.0f;
        if (text) strcpy(text, e.panDelay ? "on" : "off");
        return RESULT_OK;
    default:
        return RESULT_OK;
    }
}

Result ITEchoRead(DSPState* state, float* in, float* out, unsigned length, int inChannels, int) {
    if (!in || inChannels <= 0) return RESULT_OK;
    ITEcho& e = effectFields<ITEcho>(state);
    const uint16_t mask = state->channelMask;
    // Bounds the loops over sides, so mono input uses the left ring alone and channels from the
    // third on are not echoed.
    const int n = inChannels < 2 ? inChannels : 2;
    if (mask != e.lastMask) {
        for (int side = 0; side < n; ++side)
            if (((mask ^ e.lastMask) & (1u << side)) && e.ring[side]) memset(e.ring[side], 0, e.bytes[side]);
        e.lastMask = mask;
    }
    if (!effectAnyChannelOn(mask, n)) {
        effectCopy(in, out, length, inChannels);
        return RESULT_OK;
    }
    // Puts the channels beyond the second into the output first; the loop below then overwrites
    // the first two from in, not from out.
    if (inChannels > 2) effectCopy(in, out, length, inChannels);
    const unsigned stride = unsigned(inChannels);
    for (int side = 0; side < n; ++side) {
        // Why: a side whose ring could not be made has nothing to echo from; it passes through.
        if (!(mask & (1u << side)) || !e.ring[side] || e.length[side] == 0) {
            effectCopyChannel(in, out, length, inChannels, side);
            continue;
        }
        // The dry and wet shares add up to 1: with a mix of 0.25 the output is 0.75 of the input
        // plus 0.25 of the delayed sample.
        const float mix = e.mix, dryPart = 1 - e.mix, feedback = e.feedback;
        float* ring = e.ring[side];
        unsigned done = 0;
        while (done < length) {
            const unsigned run = std::min(length - done, e.length[side] - e.position[side]);
            float* r = ring + e.position[side];
            for (unsigned k = 0; k < run; ++k) {
                const size_t at = size_t(done + k) * stride + unsigned(side);
                const float x = in[at];
                const float d = r[k];
                out[at] = x * dryPart + mix * d;
                // Stored as float without clipping, so the feedback alone decides how repeats
                // fade; at 1 they return at full level.
                r[k] = x + d * feedback;
            }
            done += run;
            e.position[side] += run;
            if (e.position[side] >= e.length[side]) e.position[side] = 0;
        }
    }
    return RESULT_OK;
}

Result ITEchoCreate(DSPState* state) {
    ITEcho& e = effectFields<ITEcho>(state);
    e.lastMask = 0xFFFF;
    const Result result = effectSetDefaults(state);
    if (result != RESULT_OK) ITEchoRelease(state);
    return result;
}

// The row order is the index order that EchoSet and EchoGet switch on, and effectSetDefaults
// passes the row number as the index. Moving a row means changing both switches.
const DSPParameterDesc s_echoParameters[] = {
    {1, 5000, 500, "Delay", "ms", "Echo delay in ms.  10  to 5000.  Default = 500."},
    {0, 1, 0.5f, "Decay", "%",
     "Echo decay per delay.  0 to 1.  1.0 = No decay, 0.0 = total decay.  Default = 0.5."},
    {0, 16, 0, "Max channels", "channels",
     "Maximum channels supported.  0 to 16.  0 = same as smx's default output polyphony, 1 = mono, 2 = "
     "stereo etc.  Default = 0.  It is suggested to leave at 0!"},
    {0, 1, 1.0f, "Drymix", "%", "Volume of original signal to pass to output.  0.0 to 1.0. Default = 1.0."},
    {0, 1, 1.0f, "Wetmix", "%", "Volume of echo delay signal to pass to output.  0.0 to 1.0. Default = 1.0."},
};

const DSPParameterDesc s_itEchoParameters[] = {
    {0, 100, 50, "WetDryMix", "",
     "Ratio of wet (processed) signal to dry (unprocessed) signal. Must be in the range from 0.0 through "
     "100.0 "
     "(all wet). The default value is 50."},
    {0, 100, 50, "Feedback", "%",
     "Percentage of output fed back into input, in the range from 0.0 through 100.0. The default value is "
     "50."},
    {1, 2000, 500, "LeftDelay", "ms",
     "Delay for left channel, in milliseconds, in the range from 1.0 through 2000.0. The default value is "
     "500 "
     "ms."},
    {1, 2000, 500, "RightDelay", "ms",
     "Delay for right channel, in milliseconds, in the range from 1.0 through 2000.0. The default value is "
     "500 "
     "ms."},
    {0, 1, 0, "PanDelay", "",
     "Value that specifies whether to swap left and right delays with each successive echo. The default "
     "value "
     "is zero, meaning no swap. Possible values are defined as 0.0 (equivalent to FALSE) and 1.0 (equivalent "
     "to TRUE)."},
};

// The count must match the table's rows, and sizeof(Echo) reserves the space behind the unit's
// base where effectFields finds the fields.
const DSPDescriptor s_echo = effectDescriptor("SMX Echo", DSPTYPE_ECHO, s_echoParameters, 5, sizeof(Echo),
                                              EchoCreate, EchoRelease, EchoReset, EchoRead, EchoSet, EchoGet);
const DSPDescriptor s_itEcho =
    effectDescriptor("SMX IT Echo", DSPTYPE_ITECHO, s_itEchoParameters, 5, sizeof(ITEcho), ITEchoCreate,
                     ITEchoRelease, ITEchoReset, ITEchoRead, ITEchoSet, ITEchoGet);

} // namespace

// Points at a static object that callers must not free. It is filled by a function call during
// start-up, so another file's static initialiser may still find it zeroed.
const DSPDescriptor* dspEchoDescriptor() {
    return &s_echo;
}
const DSPDescriptor* dspITEchoDescriptor() {
    return &s_itEcho;
}

} // namespace Smx
