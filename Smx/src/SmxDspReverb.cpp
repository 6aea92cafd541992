// SmxDspReverb.cpp: the comb and allpass reverberator. Stored values are scaled (room size by 0.28 plus
// 0.7, damping by 0.4, wet by 3, dry by 2) and unscaled when read back.
#include "Smx/src/SmxDspReverb.h"

#include "Smx/src/SmxDspEffect.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace Smx {

namespace {

// Adds reverberation to audio blocks: both inputs are summed into one scaled sample, which feeds
// eight parallel combs a side; their sum runs through four allpasses in series and is mixed with
// the dry signal. ReverbCreate builds the model in the unit's own memory, ReverbSet changes it
// under the effect's lock and ReverbRead processes the blocks. Setters store scaled values, from
// which update derives the ones the sample loops read. Construction must come first, because it
// points every delay line at its slice of the model's storage.
constexpr int COMBS = 8;
constexpr int ALLPASSES = 4;
// Each right-hand line is 23 samples longer than its left twin. Both sides get the same mono sum,
// so without this difference they would produce identical tails.
constexpr int STEREO_SPREAD = 23;
constexpr int COMB_SIZES[COMBS] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int ALLPASS_SIZES[ALLPASSES] = {556, 441, 341, 225};
constexpr float FIXED_GAIN = 0.015f;
constexpr float SCALE_WET = 3.0f;
constexpr float SCALE_DRY = 2.0f;
constexpr float SCALE_DAMP = 0.4f;
constexpr float SCALE_ROOM = 0.28f;
constexpr float OFFSET_ROOM = 0.7f;
constexpr float ALLPASS_FEEDBACK = 0.5f;
constexpr float FREEZE_MODE = 0.5f;
constexpr float INITIAL_WET = 1.0f / 3.0f;

// Counts one left and one right ring for every line: 22,232 floats for the combs and 3,218 for the
// allpasses, 25,450 in all. The sum must match what construct hands out, or the last ring would
// run past storage.
constexpr int StorageFloats() {
    int n = 0;
    for (int i = 0; i < COMBS; ++i) n += 2 * COMB_SIZES[i] + STEREO_SPREAD;
    for (int i = 0; i < ALLPASSES; ++i) n += 2 * ALLPASS_SIZES[i] + STEREO_SPREAD;
    return n;
}

// Why: samples decaying towards silence become denormal numbers, which are slow; they are taken as 0.
inline float Flushed(float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : v;
}

struct ReverbComb {
    // update keeps damp1 + damp2 at 1, so damping dulls fast changes in the loop but leaves the
    // level of a constant signal alone.
    float feedback, filterStore, damp1, damp2;
    float* buffer;
    int32_t size, position;

    // Every field is read before the ring is written, which might otherwise alias them.
    float step(float x) {
        float* const ring = buffer;
        const int32_t at = position;
        const float y = Flushed(ring[at]);
        // A one-pole low-pass inside the feedback loop: at damp 0.5, damp1 is 0.2 and damp2 0.8,
        // so a fifth of the previous filtered value carries over. Each trip round the ring
        // therefore loses more treble.
        const float store = Flushed(y * damp2 + filterStore * damp1);
        const float next = x + store * feedback;
        filterStore = store;
        position = at + 1 >= size ? 0 : at + 1;
        ring[at] = next;
        return y;
    }
};

struct ReverbAllpass {
    float feedback;
    float* buffer;
    int32_t size, position;

    // The ring stores the input plus half the delayed value, while the output is the delayed value
    // minus the input. The result smears the combs' echoes in time; a constant input comes out at
    // its own level.
    float step(float x) {
        float* const ring = buffer;
        const int32_t at = position;
        const float b = Flushed(ring[at]);
        const float next = x + b * feedback;
        position = at + 1 >= size ? 0 : at + 1;
        ring[at] = next;
        return b - x;
    }
};

struct ReverbModel {
    float inputGain, roomSize, effectiveRoomSize, damp, effectiveDamp, wet, wet1, wet2, dry, width, mode;
    ReverbComb combL[COMBS], combR[COMBS];
    ReverbAllpass allpassL[ALLPASSES], allpassR[ALLPASSES];
    float storage[StorageFloats()];

    // The buffer pointers set here point into this same object, so a model must not be copied or
    // moved afterwards. filterStore is zeroed by hand because mute clears only the rings.
    void construct() {
        float* next = storage;
        auto place = [&next](float*& buffer, int32_t& size, int n) {
            buffer = next;
            size = n;
            next += n;
        };
        for (int i = 0; i < COMBS; ++i) {
            combL[i].filterStore = combR[i].filterStore = 0;
            combL[i].position = combR[i].position = 0;
            place(combL[i].buffer, combL[i].size, COMB_SIZES[i]);
            place(combR[i].buffer, combR[i].size, COMB_SIZES[i] + STEREO_SPREAD);
        }
        for (int i = 0; i < ALLPASSES; ++i) {
            allpassL[i].position = allpassR[i].position = 0;
            allpassL[i].feedback = allpassR[i].feedback = ALLPASS_FEEDBACK;
            place(allpassL[i].buffer, allpassL[i].size, ALLPASS_SIZES[i]);
            place(allpassR[i].buffer, allpassR[i].size, ALLPASS_SIZES[i] + STEREO_SPREAD);
        }
        setWet(INITIAL_WET);
        setRoomSize(0.5f);
        setDry(0);
        setDamp(0.5f);
        setWidth(1);
        setMode(0);
        // Has to follow both the placing of the rings, whose pointers and sizes it uses, and
        // setMode(0), since mute does nothing in freeze mode.
        mute();
    }

    void update() {
        // Width spreads the wet signal: at 1, wet1 is the full wet level and wet2 is 0, so the
        // sides stay apart; at 0 both are half of it and the two outputs carry the same reverb.
        wet1 = wet * (width + 1) * 0.5f;
        wet2 = wet * (1 - width) * 0.5f;
        if (mode >= FREEZE_MODE) {
            // Freezing makes the combs lossless: feedback 1 and no damping write back exactly what
            // was read, and an input gain of 0 lets nothing new in. roomSize and damp keep their
            // values, so leaving the mode restores them.
            effectiveRoomSize = 1, effectiveDamp = 0, inputGain = 0;
        } else {
            effectiveRoomSize = roomSize, effectiveDamp = damp, inputGain = FIXED_GAIN;
        }
        for (int i = 0; i < COMBS; ++i)
            for (ReverbComb* comb : {&combL[i], &combR[i]}) {
                comb->feedback = effectiveRoomSize;
                comb->damp1 = effectiveDamp;
                comb->damp2 = 1 - effectiveDamp;
            }
    }

    void mute() {
        // A frozen tail is meant to be held, so clearing is refused until the mode is left.
        if (getMode() >= FREEZE_MODE) return;
        for (int i = 0; i < COMBS; ++i) {
            memset(combL[i].buffer, 0, sizeof(float) * size_t(combL[i].size));
            memset(combR[i].buffer, 0, sizeof(float) * size_t(combR[i].size));
        }
        for (int i = 0; i < ALLPASSES; ++i) {
            memset(allpassL[i].buffer, 0, sizeof(float) * size_t(allpassL[i].size));
            memset(allpassR[i].buffer, 0, sizeof(float) * size_t(allpassR[i].size));
        }
    }

    void setRoomSize(float v) { roomSize = v * SCALE_ROOM + OFFSET_ROOM, update(); }
    float getRoomSize() const { return (roomSize - OFFSET_ROOM) / SCALE_ROOM; }
    void setDamp(float v) { damp = v * SCALE_DAMP, update(); }
    float getDamp() const { return damp / SCALE_DAMP; }
    void setWet(float v) { wet = v * SCALE_WET, update(); }
    float getWet() const { return wet / SCALE_WET; }
    // No update is needed, because nothing is derived from dry; the sample loops read it directly.
    void setDry(float v) { dry = v * SCALE_DRY; }
    float getDry() const { return dry / SCALE_DRY; }
    void setWidth(float v) { width = v, update(); }
    float getWidth() const { return width; }
    void setMode(float v) { mode = v, update(); }
    float getMode() const { return mode >= FREEZE_MODE ? 1.0f : 0.0f; }

    // Advances the left lines by one sample. Combs all take the same input and are added; each
    // allpass takes the output of the one before it.
    float left(float x) {
        float l = 0;
        for (ReverbComb& comb : combL) l += comb.step(x);
        for (ReverbAllpass& allpass : allpassL) l = allpass.step(l);
        return l;
    }
    float right(float x) {
        float r = 0;
        for (ReverbComb& comb : combR) r += comb.step(x);
        for (ReverbAllpass& allpass : allpassR) r = allpass.step(r);
        return r;
    }

    // Both sides frame by frame with every line's state in locals for the block: the sixteen combs of a
    // frame are independent and overlap, and no ring write can make the compiler reload a line's state.
    // Every comb shares one feedback and damping, every allpass one feedback (update sets them so).
    void processBoth(const float* inL, const float* inR, float* outL, float* outR, unsigned frames,
                     int stride) {
        constexpr int LINES = 2 * COMBS, PASSES = 2 * ALLPASSES;
        float* ring[LINES];
        float* passRing[PASSES];
        int32_t size[LINES], at[LINES], passSize[PASSES], passAt[PASSES];
        float store[LINES];
        for (int i = 0; i < COMBS; ++i) {
            ReverbComb* sides[2] = {&combL[i], &combR[i]};
            for (int s = 0; s < 2; ++s) {
                // Left lines take the first half of the local arrays and right lines the second,
                // so k / COMBS in the sample loop gives the side: comb 3 on the right is k = 11,
                // and 11 / 8 = 1.
                const int k = s * COMBS + i;
                ring[k] = sides[s]->buffer, size[k] = sides[s]->size, at[k] = sides[s]->position;
                store[k] = sides[s]->filterStore;
            }
        }
        for (int i = 0; i < ALLPASSES; ++i) {
            ReverbAllpass* sides[2] = {&allpassL[i], &allpassR[i]};
            for (int s = 0; s < 2; ++s) {
                const int k = s * ALLPASSES + i;
                passRing[k] = sides[s]->buffer, passSize[k] = sides[s]->size, passAt[k] = sides[s]->position;
            }
        }
        const float feedback = combL[0].feedback, damp1 = combL[0].damp1, damp2 = combL[0].damp2;
        const float passFeedback = allpassL[0].feedback;
        const float gain = inputGain, w1 = wet1, w2 = wet2, d = dry;
        for (unsigned i = 0; i < frames; ++i) {
            const size_t n = size_t(i) * unsigned(stride);
            // Both inputs are read before either output is written, so the block may be processed
            // in place.
            const float a = inL[n], b = inR[n];
            const float x = (a + b) * gain;
            float sum[2] = {0, 0};
            for (int k = 0; k < LINES; ++k) {
                const float y = Flushed(ring[k][at[k]]);
                store[k] = Flushed(y * damp2 + store[k] * damp1);
                ring[k][at[k]] = x + store[k] * feedback;
                at[k] = at[k] + 1 >= size[k] ? 0 : at[k] + 1;
                sum[k / COMBS] += y;
            }
            for (int k = 0; k < PASSES; ++k) {
                float& v = sum[k / ALLPASSES];
                const float p = Flushed(passRing[k][passAt[k]]);
                passRing[k][passAt[k]] = v + p * passFeedback;
                passAt[k] = passAt[k] + 1 >= passSize[k] ? 0 : passAt[k] + 1;
                v = p - v;
            }
            outL[n] = sum[0] * w1 + sum[1] * w2 + a * d;
            outR[n] = sum[1] * w1 + sum[0] * w2 + b * d;
        }
        // The local positions and filter values go back to the model, or the next block would
        // start again from the old ones and break the tail.
        for (int i = 0; i < COMBS; ++i) {
            combL[i].position = at[i], combL[i].filterStore = store[i];
            combR[i].position = at[COMBS + i], combR[i].filterStore = store[COMBS + i];
        }
        for (int i = 0; i < ALLPASSES; ++i) {
            allpassL[i].position = passAt[i];
            allpassR[i].position = passAt[ALLPASSES + i];
        }
    }

    // Bit 0 of mask selects the left output and bit 1 the right. With a single side, only that
    // side's lines advance and the other contributes 0 to the wet mix; its output is not written.
    void processReplace(const float* inL, const float* inR, float* outL, float* outR, unsigned frames,
                        int stride, uint16_t mask) {
        const bool useL = mask & 1, useR = mask & 2;
        if (useL && useR) {
            processBoth(inL, inR, outL, outR, frames, stride);
            return;
        }
        for (unsigned i = 0; i < frames; ++i) {
            const size_t at = size_t(i) * unsigned(stride);
            const float x = (inL[at] + inR[at]) * inputGain;
            const float l = useL ? left(x) : 0.0f;
            const float r = useR ? right(x) : 0.0f;
            if (useL) outL[at] = l * wet1 + r * wet2 + inL[at] * dry;
            if (useR) outR[at] = r * wet1 + l * wet2 + inR[at] * dry;
        }
    }
};

ReverbModel& ModelOf(DSPState* state) {
    return effectFields<ReverbModel>(state);
}

Result ReverbSet(DSPState* state, int index, float value) {
    ReverbModel& m = ModelOf(state);
    // Values outside 0 to 1 are clamped, not rejected; a room size of 1.7 is stored as 1, which
    // gives a feedback of 0.98.
    const float v = value < 0 ? 0 : value > 1 ? 1 : value;
    effectLock(state);
    switch (index) {
    case 0:
        m.setRoomSize(v);
        break;
    case 1:
        m.setDamp(v);
        break;
    case 2:
        m.setWet(v);
        break;
    case 3:
        m.setDry(v);
        break;
    case 4:
        m.setWidth(v);
        break;
    case 5:
        m.setMode(value >= FREEZE_MODE ? 1.0f : 0.0f);
        break;
    default:
        // An unknown index changes nothing and still returns RESULT_OK. Cases break instead of
        // returning so that the unlock below is reached.
        break;
    }
    effectUnlock(state);
    return RESULT_OK;
}

Result ReverbGet(DSPState* state, int index, float* value, char* text) {
    ReverbModel& m = ModelOf(state);
    switch (index) {
    case 0:
        return effectPrint(m.getRoomSize(), "%0.2f", value, text);
    case 1:
        return effectPrint(m.getDamp(), "%0.2f", value, text);
    case 2:
        return effectPrint(m.getWet(), "%0.2f", value, text);
    case 3:
        return effectPrint(m.getDry(), "%0.2f", value, text);
    case 4:
        return effectPrint(m.getWidth(), "%0.2f", value, text);
    case 5: {
        const bool freeze = m.getMode() >= FREEZE_MODE;
        if (value) *value = freeze ? 1.0f : 0.0f;
        if (text) strcpy(text, freeze ? "FREEZE" : "NORMAL");
        return RESULT_OK;
    }
    default:
        return RESULT_OK;
    }
}

Result ReverbRead(DSPState* state, float* in, float* out, unsigned length, int inChannels, int) {
    if (!in || inChannels <= 0) return RESULT_OK;
    ReverbModel& m = ModelOf(state);
    const uint16_t mask = state->channelMask;
    if (!(mask & 3)) {
        effectCopy(in, out, length, inChannels);
        return RESULT_OK;
    }
    // Why: one channel has no right neighbour to read or write; it feeds both inputs and only the left
    // side runs, so the block stays inside its buffers.
    if (inChannels == 1) {
        if (!(mask & 1)) {
            effectCopy(in, out, length, 1);
            return RESULT_OK;
        }
        m.processReplace(in, in, out, out, length, 1, 1);
        return RESULT_OK;
    }
    // processReplace writes only the selected ones of the first two channels, so the copy supplies
    // the others, unprocessed. A stereo block with both sides selected needs none, since every
    // output sample is written.
    if (inChannels > 2 || (mask & 3) != 3) effectCopy(in, out, length, inChannels);
    m.processReplace(in, in + 1, out, out + 1, length, inChannels, mask);
    return RESULT_OK;
}

Result ReverbCreate(DSPState* state) {
    // Placement new only starts the object's lifetime in memory the unit already has; the fields
    // get their values from construct and then from the defaults.
    new (&ModelOf(state)) ReverbModel;
    ModelOf(state).construct();
    return effectSetDefaults(state);
}

// The order is the index that ReverbSet and ReverbGet switch on, and the count of 6 is passed
// separately below; a new parameter needs all of these changed together.
const DSPParameterDesc s_reverbParameters[] = {
    {0, 1, 0.5f, "Roomsize", "", "Roomsize.  0.0 to 1.0.  Default = 0.5"},
    {0, 1, 0.5f, "Damp", "", "Damp.  0.0 to 1.0.  Default = 0.5"},
    {0, 1, 0.33f, "Wet", "", "Wet mix.  0.0 to 1.0.  Default = 0.33"},
    {0, 1, 0.66f, "Dry", "", "Dry mix.  0.0 to 1.0.  Default = 0.66"},
    {0, 1, 1.0f, "Width", "", "Width.  0.0 to 1.0.  Default = 1.0"},
    {0, 1, 0, "Mode", "", "Mode.  0, 1.  Default = 0"},
};

const DSPDescriptor s_reverb =
    effectDescriptor("SMX Reverb", DSPTYPE_REVERB, s_reverbParameters, 6, sizeof(ReverbModel), ReverbCreate,
                     dspNoOp, dspNoOp, ReverbRead, ReverbSet, ReverbGet);

} // namespace

const DSPDescriptor* dspReverbDescriptor() {
    return &s_reverb;
}

} // namespace Smx
