// SmxFilter.cpp: the five filter effects. setParameter stores pending values only; each block compares them
// with the values in force and recomputes the coefficients on the mixer thread when any differs.
#include "Smx/src/SmxFilter.h"

#include "Smx/src/SmxSystem.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Smx {

namespace {

// Runs blocks of interleaved float samples through recursive filters and publishes each effect as
// a static descriptor that ties its callbacks to its parameter table. Creation pushes the table's
// defaults through the set callback, clears the history where the effect has a reset, and applies
// the values, so coefficients exist before the first block. A read applies changed values, copies
// or silences a block that needs no filtering, otherwise runs the recursion on the channels the
// mask turns on, and stores the history for the next block. Coefficients and history belong to the
// unit, while the denormal offsets are shared by all units of a family.
constexpr float PI = 3.14159265358979f;
constexpr float DENORMAL_OFFSET = 1e-20f;

// Why an offset: a recursion fed by silence decays into denormal numbers, which are slow on most
// processors; an alternating offset far below hearing keeps it out of them. One per filter family.
std::atomic<float> s_highPassOffset{DENORMAL_OFFSET};
std::atomic<float> s_eqOffset{DENORMAL_OFFSET};
std::atomic<float> s_simpleOffset{DENORMAL_OFFSET};
std::atomic<float> s_itOffset{DENORMAL_OFFSET};
std::atomic<float> s_lowPassOffset{DENORMAL_OFFSET};

// The effect's fields lie in the unit's object right after its base.
template <class F> F& FieldsOf(DSPState* state) {
    // The fields start exactly sizeof(DSPFilter) bytes into the object, so that size has to be a
    // multiple of their alignment or the cast below would give a misaligned reference.
    static_assert(sizeof(DSPFilter) % alignof(F) == 0);
    return *reinterpret_cast<F*>(reinterpret_cast<char*>(state->instance) + sizeof(DSPFilter));
}

struct HighPass {
    float cutoff, cutoffPending, resonance, resonancePending;
    // HighPassReset clears these four arrays with one memset that starts at x1, so they must stay
    // adjacent, in this order and of equal size.
    float x1[FILTER_MAX_CHANNELS], x2[FILTER_MAX_CHANNELS], y1[FILTER_MAX_CHANNELS], y2[FILTER_MAX_CHANNELS];
    // Kept as computed, not yet divided by a0; HighPassRead does the division once per block.
    float a0, a1, a2, b0, b1, b2;
};

struct ParamEQ {
    float centre, octaves, gain, centrePending, octavesPending, gainPending;
    // For a channel, index 0 is the newest sample and index 1 the one before it. EQReset clears x
    // and y in one go, so y must directly follow x.
    float x[FILTER_MAX_CHANNELS][2], y[FILTER_MAX_CHANNELS][2];
    float a0, a1, a2, b0, b1, b2;
};

struct LowPassSimple {
    float cutoff, cutoffPending;
    float stage[FILTER_MAX_CHANNELS][2];
    // k is the share of new input each stage takes in: 1 passes the sound through and 0 lets
    // nothing in. SimpleRead treats both ends as special cases.
    float k, oneMinusK;
};

// The resonant low-passes share the order of their first four fields, and so one getParameter.
struct ITLowPass {
    float resonance, resonancePending, cutoff, cutoffPending;
    // Two past outputs are all this filter remembers, because its recursion uses no past input.
    float y[FILTER_MAX_CHANNELS][2];
    float g0, g1, g2;
};

struct LowPass {
    // ResonantSet and ResonantGet reach these four through the ITLowPass type, so a reordering
    // here must be repeated there.
    float resonance, resonancePending, cutoff, cutoffPending;
    float sectionGain[2];
    float history[FILTER_MAX_CHANNELS][4]; // section 0: h1, h2; section 1: h1, h2
    // The product of both sections' gains, applied once to the input before section 0.
    float gain;
    // Within a section, 0 and 1 are the feedback terms, 2 and 3 the feed-forward terms.
    float coefficients[2][4];
    float prototype[2][6]; // a0, a1, a2, b0, b1, b2
};

// Fails when the unit has no system. The high-pass and equaliser need the rate even to accept a
// frequency, so their set callbacks pass this failure on.
Result OutputRate(DSPState* state, int* rate) {
    SystemI* system = state->instance->system;
    if (!system) return RESULT_NOT_STARTED;
    return system->getSoftwareFormat(rate, nullptr, nullptr);
}

// Looks only at channels that are both in the block and within the kept state. With 2 channels and
// mask 0x0004 the test is 0x0004 & 0x0003, which is 0, so the block counts as having none on.
bool AnyChannelOn(uint16_t mask, int channels) {
    const int n = channels < FILTER_MAX_CHANNELS ? channels : FILTER_MAX_CHANNELS;
    return n > 0 && (mask & ((1u << n) - 1)) != 0;
}

// The range test comes first: a channel at or past the limit has neither a mask bit nor a history
// slot.
bool ChannelOn(uint16_t mask, int c) {
    return c < FILTER_MAX_CHANNELS && (mask & (1u << c));
}

// The unrolled forms: a block of exactly n channels, every one on, runs frame by frame across the
// channels, whose recursions are independent (and so run side by side in the processor's vector lanes).
bool AllOn(uint16_t mask, int channels, int n) {
    // Bits above n are ignored. For n = 6 the low bits must equal 0x3F; one channel switched off
    // sends the block to the per-channel path instead.
    return channels == n && (mask & ((1u << n) - 1)) == (1u << n) - 1;
}

// Does nothing when the unit works in place, as the samples are already where they belong.
void CopyBlock(const float* in, float* out, unsigned length, int channels) {
    if (in != out) memmove(out, in, sizeof(float) * length * unsigned(channels));
}

void CopyChannel(const float* in, float* out, unsigned length, int channels, int c) {
    if (in == out) return;
    for (unsigned i = 0; i < length; ++i) out[i * channels + c] = in[i * channels + c];
}

// Writes one channel of the interleaved block and leaves its neighbours alone, so channels that
// are off can still be copied through.
void SilenceChannel(float* out, unsigned length, int channels, int c) {
    for (unsigned i = 0; i < length; ++i) out[i * channels + c] = 0;
}

// The family offset after a block of length samples: it flips with every sample.
void AdvanceOffset(std::atomic<float>& offset, float start, unsigned length) {
    // An even length ends on the sign it began with, so only an odd one stores the negated value.
    // Relaxed order is enough because the value guards no other data, and it can only be plus or
    // minus the same tiny amount whichever unit stored it last.
    offset.store(length & 1 ? -start : start, std::memory_order_relaxed);
}

Result PrintValue(float value, float* out, char* text) {
    // Either output may be null, so a caller can ask for the number, the text or both.
    if (out) *out = value;
    // The caller's buffer must hold 16 characters, terminator included; longer text is cut. 22000
    // becomes "22000.00", which takes 9.
    if (text) snprintf(text, 16, "%.02f", value);
    return RESULT_OK;
}

// Runs kernel(c, in, out) over every channel with its bit set, copying the others; channels past the kept
// state always pass through.
template <class Kernel>
void ForEachChannel(const float* in, float* out, unsigned length, int channels, uint16_t mask, Kernel kernel) {
    for (int c = 0; c < channels; ++c) {
        // The kernel gets only the channel index and must fetch samples and history itself.
        // Channels that are off keep their old history until they are switched on again.
        if (ChannelOn(mask, c))
            kernel(c);
        else
            CopyChannel(in, out, length, channels, c);
    }
}

// The biquad in direct form I with coefficients already divided by a0; state per channel.
void Biquad(const float* in, float* out, unsigned length, int stride, float offset, const float b[3],
            const float a[2], float& x1, float& x2, float& y1, float& y2) {
    // History is worked on in locals and written back once after the loop. The references point
    // into the unit's object, which the compiler could otherwise have to reload after each store
    // to out.
    float px1 = x1, px2 = x2, py1 = y1, py2 = y2, o = offset;
    const float b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[0], a2 = a[1];
    for (unsigned i = 0; i < length; ++i) {
        // The offset is added before the sample enters the history, so the stored inputs carry it
        // as well. Reading the input before writing the output at the same position is what allows
        // in and out to be one buffer.
        const float x = in[i * stride] + o;
        o = -o;
        const float y = b0 * x + b1 * px1 + b2 * px2 - a1 * py1 - a2 * py2;
        // The older value must be overwritten first; the other order would leave both history
        // slots holding the newest sample.
        px2 = px1;
        px1 = x;
        py2 = py1;
        py1 = y;
        out[i * stride] = y;
    }
    x1 = px1, x2 = px2, y1 = py1, y2 = py2;
}

template <int N>
void BiquadFrames(const float* in, float* out, unsigned length, float offset, const float b[3], const float a[2],
                  float* x1, float* x2, float* y1, float* y2, int stride1, int stride2) {
    // Gathers the history into arrays of N so the inner loop steps evenly over the channels. The
    // strides let one routine serve both layouts: 1 for the high-pass, with a separate array per
    // value, and 2 for the equaliser, with pairs per channel.
    float px1[N], px2[N], py1[N], py2[N];
    for (int c = 0; c < N; ++c)
        px1[c] = x1[c * stride1], px2[c] = x2[c * stride1], py1[c] = y1[c * stride2], py2[c] = y2[c * stride2];
    const float b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[0], a2 = a[1];
    float o = offset;
    // The offset flips once per frame, not per channel, so every channel sees the same sequence as
    // in Biquad and switching between the two paths leaves no seam.
    for (unsigned i = 0; i < length; ++i, o = -o)
        for (int c = 0; c < N; ++c) {
            const float x = in[i * N + c] + o;
            const float y = b0 * x + b1 * px1[c] + b2 * px2[c] - a1 * py1[c] - a2 * py2[c];
            px2[c] = px1[c], px1[c] = x, py2[c] = py1[c], py1[c] = y;
            out[i * N + c] = y;
        }
    for (int c = 0; c < N; ++c)
        x1[c * stride1] = px1[c], x2[c * stride1] = px2[c], y1[c * stride2] = py1[c], y2[c * stride2] = py2[c];
}

// High-pass.

void HighPassCoefficients(HighPass& f, int rate) {
    // The cutoff as an angle per sample: 5000 Hz at 44100 gives about 0.712 radians.
    const float w = 2.0f * PI * f.cutoff / float(rate);
    const float cosW = cosf(w), sinW = sinf(w);
    // b0 + b1 + b2 is zero, which is what removes a constant level from the signal. At 5000 Hz and
    // 44100 the three come to about 0.878, -1.757 and 0.878.
    f.b0 = (1.0f + cosW) / 2.0f;
    f.b1 = -(1.0f + cosW);
    f.b2 = (1.0f + cosW) / 2.0f;
    // Resonance is a divisor, so it must not be zero. A higher value brings a2 closer to a0, and
    // the filter rings longer around the cutoff.
    f.a0 = 1.0f + sinW / (2.0f * f.resonance);
    f.a1 = -2.0f * cosW;
    f.a2 = 1.0f - sinW / (2.0f * f.resonance);
}

Result HighPassReset(DSPState* state) {
    HighPass& f = FieldsOf<HighPass>(state);
    // The size covers x1, x2, y1 and y2 together, relying on their order in HighPass.
    memset(f.x1, 0, sizeof(f.x1) * 4);
    return RESULT_OK;
}

Result HighPassSet(DSPState* state, int index, float value) {
    HighPass& f = FieldsOf<HighPass>(state);
    if (index == 0) {
        int rate = 0;
        Result result = OutputRate(state, &rate);
        if (result != RESULT_OK) return result;
        // Keeps the cutoff 10 Hz below half the output rate. At 32000 the limit is 15990, so a
        // request for 22000 is stored, and later reported, as 15990. The clamp uses the rate at
        // the time of the call.
        const float limit = float(rate) * 0.5f - 10.0f;
        f.cutoffPending = value > limit ? limit : value;
    } else if (index == 1) {
        f.resonancePending = value;
    }
    // An unknown index is accepted and ignored.
    return RESULT_OK;
}

Result HighPassGet(DSPState* state, int index, float* value, char* text) {
    HighPass& f = FieldsOf<HighPass>(state);
    // Reports the pending value, so a caller reads back what it has just set even before a block
    // has put it in force.
    if (index == 0) return PrintValue(f.cutoffPending, value, text);
    if (index == 1) return PrintValue(f.resonancePending, value, text);
    return RESULT_OK;
}

Result HighPassApply(DSPState* state) {
    HighPass& f = FieldsOf<HighPass>(state);
    int rate = 0;
    Result result = OutputRate(state, &rate);
    // Leaving here keeps the old values in force, so pending still differs and the next block
    // tries again.
    if (result != RESULT_OK) return result;
    // Why: after a large jump the old history rings at the old frequency; starting clean is quieter.
    if (fabsf(f.cutoffPending - f.cutoff) >= 1000.0f) HighPassReset(state);
    f.cutoff = f.cutoffPending;
    f.resonance = f.resonancePending;
    HighPassCoefficients(f, rate);
    return RESULT_OK;
}

Result HighPassRead(DSPState* state, float* in, float* out, unsigned length, int channels, int) {
    // Without input the output is left untouched and nothing pending is applied.
    if (!in) return RESULT_OK;
    HighPass& f = FieldsOf<HighPass>(state);
    if (f.cutoff != f.cutoffPending || f.resonance != f.resonancePending) {
        Result result = HighPassApply(state);
        if (result != RESULT_OK) return result;
    }
    const uint16_t mask = state->channelMask;
    // Below 2 Hz the filter would remove next to nothing, so the block is copied. The pending
    // values were applied above, so this test sees the new cutoff.
    if (!AnyChannelOn(mask, channels) || f.cutoff < 2.0f) {
        CopyBlock(in, out, length, channels);
        return RESULT_OK;
    }
    // The top of the parameter range means silence. The comparison is exact, so it is met only
    // where the clamp in HighPassSet lets 22000 through, as it does at 44100, where the limit is
    // 22040.
    if (f.cutoff == 22000.0f) {
        ForEachChannel(in, out, length, channels, mask, [&](int c) {
            SilenceChannel(out, length, channels, c);
            // Clearing the history lets the filter start from rest when the cutoff comes down
            // again.
            f.x1[c] = f.x2[c] = f.y1[c] = f.y2[c] = 0;
        });
        return RESULT_OK;
    }
    // One division per block gives coefficients scaled for a leading term of 1, the form both
    // Biquad routines expect.
    const float inv = 1.0f / f.a0;
    const float b[3] = {f.b0 * inv, f.b1 * inv, f.b2 * inv};
    const float a[2] = {f.a1 * inv, f.a2 * inv};
    // Loaded once, so all channels of the block start from the same sign.
    const float offset = s_highPassOffset.load(std::memory_order_relaxed);
    if (AllOn(mask, channels, 8))
        BiquadFrames<8>(in, out, length, offset, b, a, f.x1, f.x2, f.y1, f.y2, 1, 1);
    else if (AllOn(mask, channels, 6))
        BiquadFrames<6>(in, out, length, offset, b, a, f.x1, f.x2, f.y1, f.y2, 1, 1);
    else
        ForEachChannel(in, out, length, channels, mask, [&](int c) {
            Biquad(in + c, out + c, length, channels, offset, b, a, f.x1[c], f.x2[c], f.y1[c], f.y2[c]);
        });
    // Advanced once for the whole block after the last channel. Doing so inside the kernel would
    // make the sign depend on how many channels are on.
    AdvanceOffset(s_highPassOffset, offset, length);
    return RESULT_OK;
}

// Parametric equaliser.

void EQCoefficients(ParamEQ& f, int rate) {
    const float w = 2.0f * PI * f.centre / float(rate);
    // The width term: more octaves give a larger alpha and a broader band around the centre.
    const float alpha = sinf(w) * f.octaves / 2.0f;
    const float g = f.gain;
    // The gain multiplies alpha in the numerator and divides it in the denominator. With a gain of
    // 1 both polynomials are equal and the sound is unchanged. At the centre frequency the ratio
    // is gain times gain, so 2 gives a factor of 4 there, and the gain must not be zero.
    f.b0 = 1.0f + alpha * g;
    f.b1 = -2.0f * cosf(w);
    f.b2 = 1.0f - alpha * g;
    f.a0 = 1.0f + alpha / g;
    f.a1 = -2.0f * cosf(w);
    f.a2 = 1.0f - alpha / g;
}

Result EQReset(DSPState* state) {
    ParamEQ& f = FieldsOf<ParamEQ>(state);
    // Relies on y following x directly in ParamEQ.
    memset(f.x, 0, sizeof(f.x) + sizeof(f.y));
    return RESULT_OK;
}

Result EQSet(DSPState* state, int index, float value) {
    ParamEQ& f = FieldsOf<ParamEQ>(state);
    if (index == 0) {
        int rate = 0;
        Result result = OutputRate(state, &rate);
        if (result != RESULT_OK) return result;
        // Holds the centre 100 Hz below half the output rate: 21950 at 44100. The sine in
        // EQCoefficients would reach zero at exactly half the rate, leaving the band without
        // width.
        const float limit = float(rate) * 0.5f - 100.0f;
        f.centrePending = value > limit ? limit : value;
    } else if (index == 1) {
        f.octavesPending = value;
    } else if (index == 2) {
        f.gainPending = value;
    }
    return RESULT_OK;
}

Result EQGet(DSPState* state, int index, float* value, char* text) {
    ParamEQ& f = FieldsOf<ParamEQ>(state);
    if (index == 0) return PrintValue(f.centrePending, value, text);
    if (index == 1) return PrintValue(f.octavesPending, value, text);
    if (index == 2) return PrintValue(f.gainPending, value, text);
    return RESULT_OK;
}

Result EQApply(DSPState* state) {
    ParamEQ& f = FieldsOf<ParamEQ>(state);
    int rate = 0;
    Result result = OutputRate(state, &rate);
    if (result != RESULT_OK) return result;
    f.centre = f.centrePending;
    f.octaves = f.octavesPending;
    f.gain = f.gainPending;
    EQCoefficients(f, rate);
    return RESULT_OK;
}

Result EQRead(DSPState* state, float* in, float* out, unsigned length, int channels, int) {
    if (!in) return RESULT_OK;
    ParamEQ& f = FieldsOf<ParamEQ>(state);
    const uint16_t mask = state->channelMask;
    // This test comes before the pending values are applied, so changes made while the unit's
    // channels are all off wait for the first block with one on.
    if (!AnyChannelOn(mask, channels)) {
        CopyBlock(in, out, length, channels);
        return RESULT_OK;
    }
    if (f.centre != f.centrePending || f.octaves != f.octavesPending || f.gain != f.gainPending) {
        Result result = EQApply(state);
        if (result != RESULT_OK) return result;
    }
    const float inv = 1.0f / f.a0;
    const float b[3] = {f.b0 * inv, f.b1 * inv, f.b2 * inv};
    const float a[2] = {f.a1 * inv, f.a2 * inv};
    const float offset = s_eqOffset.load(std::memory_order_relaxed);
    // Newest and older samples sit side by side for a channel, hence the two start pointers one
    // float apart and the stride of 2.
    if (AllOn(mask, channels, 8))
        BiquadFrames<8>(in, out, length, offset, b, a, &f.x[0][0], &f.x[0][1], &f.y[0][0], &f.y[0][1], 2, 2);
    else if (AllOn(mask, channels, 6))
        BiquadFrames<6>(in, out, length, offset, b, a, &f.x[0][0], &f.x[0][1], &f.y[0][0], &f.y[0][1], 2, 2);
    else
        ForEachChannel(in, out, length, channels, mask, [&](int c) {
            Biquad(in + c, out + c, length, channels, offset, b, a, f.x[c][0], f.x[c][1], f.y[c][0], f.y[c][1]);
        });
    AdvanceOffset(s_eqOffset, offset, length);
    return RESULT_OK;
}

// Simple low-pass: two one-pole stages.

void SimpleCoefficients(LowPassSimple& f, int rate) {
    const float r = float(rate);
    // Above this frequency the one-pole formula gives way to a straight line that reaches 1 at
    // 22000. At 44100 it is about 14037 Hz.
    const float m = r * 0.31830987f; // rate / pi
    if (f.cutoff >= 22000.0f)
        f.k = 1.0f;
    else if (f.cutoff > m)
        f.k = (f.cutoff - m) / ((22000.0f - m) * 3.0f) + 2.0f / 3.0f;
    else
        f.k = (1.0f / r) / (1.0f / r + 1.0f / (2.0f * PI * f.cutoff));
    f.oneMinusK = 1.0f - f.k;
}

template <int N>
void SimpleFrames(const float* in, float* out, unsigned length, float offset, float k, float rest,
                  float (*stage)[2]) {
    float s1[N], s2[N];
    for (int c = 0; c < N; ++c) s1[c] = stage[c][0], s2[c] = stage[c][1];
    float o = offset;
    for (unsigned i = 0; i < length; ++i, o = -o)
        for (int c = 0; c < N; ++c) {
            s1[c] = k * (in[i * N + c] + o) + rest * s1[c];
            // The second stage takes the output of the first from the same frame, so the line
            // above has to run before it.
            s2[c] = s2[c] * rest + k * s1[c];
            out[i * N + c] = s2[c];
        }
    for (int c = 0; c < N; ++c) stage[c][0] = s1[c], stage[c][1] = s2[c];
}

Result SimpleReset(DSPState* state) {
    LowPassSimple& f = FieldsOf<LowPassSimple>(state);
    memset(f.stage, 0, sizeof(f.stage));
    return RESULT_OK;
}

Result SimpleSet(DSPState* state, int index, float value) {
    // No clamp to the output rate is needed here, because SimpleCoefficients handles high cutoffs
    // itself.
    if (index == 0) FieldsOf<LowPassSimple>(state).cutoffPending = value;
    return RESULT_OK;
}

Result SimpleGet(DSPState* state, int index, float* value, char* text) {
    if (index == 0) return PrintValue(FieldsOf<LowPassSimple>(state).cutoffPending, value, text);
    return RESULT_OK;
}

Result SimpleApply(DSPState* state) {
    LowPassSimple& f = FieldsOf<LowPassSimple>(state);
    int rate = 0;
    Result result = OutputRate(state, &rate);
    if (result != RESULT_OK) return result;
    f.cutoff = f.cutoffPending;
    SimpleCoefficients(f, rate);
    return RESULT_OK;
}

Result SimpleRead(DSPState* state, float* in, float* out, unsigned length, int channels, int) {
    if (!in) return RESULT_OK;
    LowPassSimple& f = FieldsOf<LowPassSimple>(state);
    if (f.cutoff != f.cutoffPending) {
        Result result = SimpleApply(state);
        if (result != RESULT_OK) return result;
    }
    const uint16_t mask = state->channelMask;
    // With k at 1 each stage would just return its input, so copying gives the same sound without
    // the work.
    if (!AnyChannelOn(mask, channels) || f.k == 1.0f) {
        CopyBlock(in, out, length, channels);
        return RESULT_OK;
    }
    if (f.k == 0.0f) {
        ForEachChannel(in, out, length, channels, mask, [&](int c) {
            SilenceChannel(out, length, channels, c);
            // Both stages are emptied so that no old level leaks out when the cutoff is raised
            // again.
            f.stage[c][0] = f.stage[c][1] = 0;
        });
        return RESULT_OK;
    }
    const float k = f.k, rest = f.oneMinusK;
    const float offset = s_simpleOffset.load(std::memory_order_relaxed);
    // 8 and 6 are the widths with a frame routine; the rest go channel by channel with the same
    // arithmetic.
    if (AllOn(mask, channels, 8) || AllOn(mask, channels, 6)) {
        channels == 8 ? SimpleFrames<8>(in, out, length, offset, k, rest, f.stage)
                      : SimpleFrames<6>(in, out, length, offset, k, rest, f.stage);
        AdvanceOffset(s_simpleOffset, offset, length);
        return RESULT_OK;
    }
    ForEachChannel(in, out, length, channels, mask, [&](int c) {
        // Each channel restarts from the block's offset, matching the sign sequence of
        // SimpleFrames.
        float s1 = f.stage[c][0], s2 = f.stage[c][1], o = offset;
        for (unsigned i = 0; i < length; ++i) {
            s1 = k * (in[i * channels + c] + o) + rest * s1;
            o = -o;
            s2 = s2 * rest + k * s1;
            out[i * channels + c] = s2;
        }
        f.stage[c][0] = s1, f.stage[c][1] = s2;
    });
    AdvanceOffset(s_simpleOffset, offset, length);
    return RESULT_OK;
}

// Tracker low-pass.

void ITCoefficients(ITLowPass& f, int rate) {
    const float fc = 2.0f * PI * f.cutoff / float(rate);
    // Damping falls as resonance rises: resonance 1 gives about 1.957 and 127 about 0.129. Less
    // damping means a stronger peak at the cutoff.
    const float d = 2.0f * powf(10.0f, f.resonance * 0.1875f * -0.05f);
    float e = (1.0f - d) * fc;
    if (e > 2.0f) e = 2.0f;
    const float l = (d - e) / fc;
    const float h = (1.0f / fc) * (1.0f / fc);
    // Dividing by m makes g0 + g1 + g2 equal 1, so a constant level passes unchanged. For 5000 Hz
    // at 44100 with resonance 1 the three are about 0.150, 1.145 and -0.295.
    const float m = h + l + 1.0f;
    f.g0 = 1.0f / m;
    if (f.g0 < 0.00001f) f.g0 = 0;
    f.g1 = (2.0f * h + l) / m;
    f.g2 = -h / m;
    // Very low cutoffs drive the terms towards 2 and -1, where the recursion no longer decays.
    // Snapping to the exact values gives ITRead something it can compare for. At 1 Hz, 44100 and
    // resonance 1, g1 is about 1.9997 and g2 about -0.9997, so both snap.
    if (f.g1 > 1.999f && f.g2 < -0.999f) f.g1 = 2.0f, f.g2 = -1.0f;
}

template <int N>
void ITFrames(const float* in, float* out, unsigned length, float offset, float g0, float g1, float g2,
              float (*state)[2]) {
    float y1[N], y2[N];
    for (int c = 0; c < N; ++c) y1[c] = state[c][0], y2[c] = state[c][1];
    float o = offset;
    for (unsigned i = 0; i < length; ++i, o = -o)
        for (int c = 0; c < N; ++c) {
            const float y = g0 * (in[i * N + c] + o) + g1 * y1[c] + g2 * y2[c];
            // y2 has to take the old y1 before y1 is replaced.
            y2[c] = y1[c], y1[c] = y;
            out[i * N + c] = y;
        }
    for (int c = 0; c < N; ++c) state[c][0] = y1[c], state[c][1] = y2[c];
}

Result ITReset(DSPState* state) {
    ITLowPass& f = FieldsOf<ITLowPass>(state);
    memset(f.y, 0, sizeof(f.y));
    return RESULT_OK;
}

// Serves both the tracker and the four-pole unit, so it may touch nothing beyond the four fields
// their structs share. Index 0 is the cutoff, although the resonance comes first in memory.
Result ResonantSet(DSPState* state, int index, float value) {
    ITLowPass& f = FieldsOf<ITLowPass>(state);
    if (index == 0) f.cutoffPending = value;
    if (index == 1) f.resonancePending = value;
    return RESULT_OK;
}

Result ResonantGet(DSPState* state, int index, float* value, char* text) {
    ITLowPass& f = FieldsOf<ITLowPass>(state);
    if (index == 0) return PrintValue(f.cutoffPending, value, text);
    if (index == 1) return PrintValue(f.resonancePending, value, text);
    return RESULT_OK;
}

Result ITApply(DSPState* state) {
    ITLowPass& f = FieldsOf<ITLowPass>(state);
    int rate = 0;
    Result result = OutputRate(state, &rate);
    if (result != RESULT_OK) return result;
    f.cutoff = f.cutoffPending;
    f.resonance = f.resonancePending;
    ITCoefficients(f, rate);
    return RESULT_OK;
}

Result ITRead(DSPState* state, float* in, float* out, unsigned length, int channels, int) {
    if (!in) return RESULT_OK;
    ITLowPass& f = FieldsOf<ITLowPass>(state);
    if (f.cutoff != f.cutoffPending || f.resonance != f.resonancePending) {
        Result result = ITApply(state);
        if (result != RESULT_OK) return result;
    }
    const uint16_t mask = state->channelMask;
    if (!AnyChannelOn(mask, channels)) {
        CopyBlock(in, out, length, channels);
        return RESULT_OK;
    }
    // Exact comparison is right here because ITCoefficients assigns these very values. Run as a
    // recursion, they would carry the last slope on without end instead of fading.
    if (f.g0 == 0.0f && f.g1 == 2.0f && f.g2 == -1.0f) {
        ForEachChannel(in, out, length, channels, mask, [&](int c) {
            SilenceChannel(out, length, channels, c);
            f.y[c][0] = f.y[c][1] = 0;
        });
        return RESULT_OK;
    }
    const float g0 = f.g0, g1 = f.g1, g2 = f.g2;
    const float offset = s_itOffset.load(std::memory_order_relaxed);
    if (AllOn(mask, channels, 8) || AllOn(mask, channels, 6)) {
        channels == 8 ? ITFrames<8>(in, out, length, offset, g0, g1, g2, f.y)
                      : ITFrames<6>(in, out, length, offset, g0, g1, g2, f.y);
        AdvanceOffset(s_itOffset, offset, length);
        return RESULT_OK;
    }
    // Same arithmetic as ITFrames, for other channel counts or when some channels are off.
    ForEachChannel(in, out, length, channels, mask, [&](int c) {
        float y1 = f.y[c][0], y2 = f.y[c][1], o = offset;
        for (unsigned i = 0; i < length; ++i) {
            const float y = g0 * (in[i * channels + c] + o) + g1 * y1 + g2 * y2;
            o = -o;
            y2 = y1;
            y1 = y;
            out[i * channels + c] = y;
        }
        f.y[c][0] = y1, f.y[c][1] = y2;
    });
    AdvanceOffset(s_itOffset, offset, length);
    return RESULT_OK;
}

// Four-pole low-pass: two biquad sections from an analogue prototype by the bilinear transform.

void LowPassCoefficients(LowPass& f, int rate) {
    // A resonance below 1 keeps the coefficients and gain already in force. LowPassApply has
    // marked the values as applied by then, so later blocks do not come back here until a
    // parameter changes.
    if (f.resonance < 1.0f) return;
    const float fs = float(rate);
    // The bilinear transform squeezes high frequencies, so the cutoff is bent beforehand to land
    // in the right place. At 5000 Hz and 44100, p is about 32816 against the plain 31416 radians
    // per second.
    const float p = 2.0f * fs * tanf(PI * f.cutoff / fs);
    f.gain = 1.0f;
    for (int s = 0; s < 2; ++s) {
        // Here a is the numerator and b the denominator, the reverse of the naming in Biquad. The
        // resonance divides only the denominator's middle term, lowering the damping of both
        // sections.
        const float* proto = f.prototype[s];
        const float a0 = proto[0], a1 = proto[1] / p, a2 = proto[2] / (p * p);
        const float b0 = proto[3], b1 = proto[4] / f.resonance / p, b2 = proto[5] / (p * p);
        // ad and bd are the leading terms after the transform. The coefficients are divided by
        // them, and their ratio is what remains as the section's gain.
        const float ad = 4.0f * a2 * fs * fs + 2.0f * a1 * fs + a0;
        const float bd = 4.0f * b2 * fs * fs + 2.0f * b1 * fs + b0;
        const float gain = ad / bd;
        float* c = f.coefficients[s];
        c[0] = (2.0f * b0 - 8.0f * b2 * fs * fs) / bd;
        c[1] = (4.0f * b2 * fs * fs - 2.0f * b1 * fs + b0) / bd;
        c[2] = (2.0f * a0 - 8.0f * a2 * fs * fs) / ad;
        c[3] = (4.0f * a2 * fs * fs - 2.0f * a1 * fs + a0) / ad;
        if (f.sectionGain[s] != 0.0f)
            for (int ch = 0; ch < FILTER_MAX_CHANNELS; ++ch) f.history[ch][s] *= gain / f.sectionGain[s];
        f.sectionGain[s] = gain;
        f.gain *= gain;
    }
}

Result LowPassApply(DSPState* state) {
    LowPass& f = FieldsOf<LowPass>(state);
    int rate = 0;
    Result result = OutputRate(state, &rate);
    if (result != RESULT_OK) return result;
    f.cutoff = f.cutoffPending;
    f.resonance = f.resonancePending;
    LowPassCoefficients(f, rate);
    return RESULT_OK;
}

template <int N>
void LowPassFrames(const float* in, float* out, unsigned length, float offset, float gain, const float* c0,
                   const float* c1, float (*history)[4]) {
    float h01[N], h02[N], h11[N], h12[N];
    for (int c = 0; c < N; ++c) h01[c] = history[c][0], h02[c] = history[c][1], h11[c] = history[c][2], h12[c] = history[c][3];
    // Why locals: the output could alias the coefficients as far as the compiler knows.
    const float a0 = c0[0], a1 = c0[1], a2 = c0[2], a3 = c0[3], b0 = c1[0], b1 = c1[1], b2 = c1[2], b3 = c1[3];
    float o = offset;
    for (unsigned i = 0; i < length; ++i, o = -o)
        for (int c = 0; c < N; ++c) {
            float v = (in[i * N + c] + o) * gain;
            // n0 is the section's inner value, with feedback already taken off; the output adds
            // feed-forward terms from the same two past values. So two stored numbers per section
            // are enough, where Biquad needs four.
            const float n0 = v - h01[c] * a0 - h02[c] * a1;
            v = n0 + h01[c] * a2 + h02[c] * a3;
            h02[c] = h01[c], h01[c] = n0;
            // Section 1 takes v as section 0 has just left it, so the sections must run in this
            // order within a frame.
            const float n1 = v - h11[c] * b0 - h12[c] * b1;
            v = n1 + h11[c] * b2 + h12[c] * b3;
            h12[c] = h11[c], h11[c] = n1;
            out[i * N + c] = v;
        }
    for (int c = 0; c < N; ++c) history[c][0] = h01[c], history[c][1] = h02[c], history[c][2] = h11[c], history[c][3] = h12[c];
}

Result LowPassRead(DSPState* state, float* in, float* out, unsigned length, int channels, int) {
    if (!in) return RESULT_OK;
    LowPass& f = FieldsOf<LowPass>(state);
    if (f.cutoff != f.cutoffPending || f.resonance != f.resonancePending) {
        Result result = LowPassApply(state);
        if (result != RESULT_OK) return result;
    }
    const uint16_t mask = state->channelMask;
    if (!AnyChannelOn(mask, channels)) {
        CopyBlock(in, out, length, channels);
        return RESULT_OK;
    }
    const float gain = f.gain;
    const float* c0 = f.coefficients[0];
    const float* c1 = f.coefficients[1];
    const float offset = s_lowPassOffset.load(std::memory_order_relaxed);
    if (AllOn(mask, channels, 8) || AllOn(mask, channels, 6)) {
        channels == 8 ? LowPassFrames<8>(in, out, length, offset, gain, c0, c1, f.history)
                      : LowPassFrames<6>(in, out, length, offset, gain, c0, c1, f.history);
        AdvanceOffset(s_lowPassOffset, offset, length);
        return RESULT_OK;
    }
    // Mirrors LowPassFrames step for step; a change to the arithmetic in one has to be made in the
    // other, or the sound would shift when a channel is switched off.
    ForEachChannel(in, out, length, channels, mask, [&](int c) {
        float* h = f.history[c];
        float h01 = h[0], h02 = h[1], h11 = h[2], h12 = h[3], o = offset;
        const float a0 = c0[0], a1 = c0[1], a2 = c0[2], a3 = c0[3], b0 = c1[0], b1 = c1[1], b2 = c1[2], b3 = c1[3];
        for (unsigned i = 0; i < length; ++i) {
            float v = (in[i * channels + c] + o) * gain;
            o = -o;
            const float n0 = v - h01 * a0 - h02 * a1;
            v = n0 + h01 * a2 + h02 * a3;
            h02 = h01, h01 = n0;
            const float n1 = v - h11 * b0 - h12 * b1;
            v = n1 + h11 * b2 + h12 * b3;
            h12 = h11, h11 = n1;
            out[i * channels + c] = v;
        }
        h[0] = h01, h[1] = h02, h[2] = h11, h[3] = h12;
    });
    AdvanceOffset(s_lowPassOffset, offset, length);
    return RESULT_OK;
}

// Creation: defaults through the unit's own setParameter, then the values put in force at once.

Result CreateWithDefaults(DSPState* state, Result (*apply)(DSPState*)) {
    const DSPDescriptor& d = state->instance->description;
    // Parameter indices are positions in the descriptor's table, so the order of a table has to
    // match the indices its set and get callbacks test for.
    for (int i = 0; i < d.parameterCount; ++i) {
        Result result = d.setParameter(state, i, d.parameters[i].defaultValue);
        // A failed default ends creation; without a system the high-pass and equaliser stop at
        // index 0.
        if (result != RESULT_OK) return result;
    }
    // The four-pole low-pass has no reset, so the pointer is checked.
    if (d.reset) d.reset(state);
    // Applied without comparing, so the coefficients are computed even if the fields in force
    // already equal the defaults; a read would see no difference and skip the work.
    return apply(state);
}

Result HighPassCreate(DSPState* state) {
    return CreateWithDefaults(state, HighPassApply);
}
Result EQCreate(DSPState* state) {
    return CreateWithDefaults(state, EQApply);
}
Result SimpleCreate(DSPState* state) {
    return CreateWithDefaults(state, SimpleApply);
}
Result ITCreate(DSPState* state) {
    return CreateWithDefaults(state, ITApply);
}
Result LowPassCreate(DSPState* state) {
    LowPass& f = FieldsOf<LowPass>(state);
    const float prototype[2][6] = {{1, 0, 0, 1, 0.7653669f, 1}, {1, 0, 0, 1, 1.8477590f, 1}};
    // Must precede CreateWithDefaults, because LowPassApply computes the coefficients from this
    // table.
    memcpy(f.prototype, prototype, sizeof(prototype));
    f.sectionGain[0] = f.sectionGain[1] = 1.0f;
    return CreateWithDefaults(state, LowPassApply);
}

const DSPParameterDesc s_highPassParameters[] = {
    {1, 22000, 5000, "Cutoff freq", "hz", "Highpass cutoff frequency in hz.   10.0 to 22000.0.  Default = 5000.0."},
    {1, 10, 1, "Resonance", "", "Highpass resonance Q value. 1.0 to 10.0.  Default = 1.0."},
};
const DSPParameterDesc s_eqParameters[] = {
    {20, 22000, 8000, "Center freq", "hz", "Frequency center.  20.0 to 22000.0.  Default = 8000.0."},
    {0.2f, 5, 1, "Octave range", "octaves",
     "Octave range around the center frequency to filter.  0.2 to 5.0.  Default = 1.0."},
    {0.05f, 3, 1, "Frequency gain", "", "Frequency Gain.  0.05 to 3.0.  Default = 1.0."},
};
const DSPParameterDesc s_simpleParameters[] = {
    {10, 22000, 5000, "Cutoff freq", "hz", "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0"},
};
const DSPParameterDesc s_itParameters[] = {
    {1, 22000, 5000, "Cutoff freq", "hz", "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0"},
    {1, 127, 1, "Resonance", "", "Lowpass resonance Q value. 0.0 to 127.0.  Default = 1.0"},
};
const DSPParameterDesc s_lowPassParameters[] = {
    {10, 22000, 5000, "Cutoff freq", "hz",
     "Lowpass cutoff frequency in hz.   1.0 to output 22000.0.  Default = 5000.0."},
    {1, 10, 1, "Resonance", "", "Lowpass resonance Q value. 1.0 to 10.0.  Default = 1.0."},
};

// N comes from the table itself, so parameterCount follows when a row is added.
template <size_t N>
DSPDescriptor DescribedFilter(const char* name, int type, const DSPParameterDesc (&parameters)[N],
                              size_t fields, FDspCreate create, FDspReset reset, FDspRead read,
                              FDspSetParameter set, FDspGetParameter get) {
    DSPDescriptor d = {};
    snprintf(d.name, sizeof(d.name), "%s", name);
    d.version = 0x00010100;
    d.create = create;
    d.reset = reset;
    d.read = read;
    d.parameterCount = int(N);
    d.parameters = parameters;
    d.setParameter = set;
    d.getParameter = get;
    d.dspType = type;
    // The extra bytes after the base are the ones FieldsOf hands out; passing the size of another
    // struct would let an effect write past its object.
    d.objectSize = int(sizeof(DSPFilter) + fields);
    d.unitKind = DSP_UNIT_FILTER;
    return d;
}

const DSPDescriptor s_highPass =
    DescribedFilter("SMX Highpass", DSPTYPE_HIGHPASS, s_highPassParameters, sizeof(HighPass), HighPassCreate,
                    HighPassReset, HighPassRead, HighPassSet, HighPassGet);
const DSPDescriptor s_paramEQ = DescribedFilter("SMX ParamEQ", DSPTYPE_PARAMEQ, s_eqParameters,
                                                sizeof(ParamEQ), EQCreate, EQReset, EQRead, EQSet, EQGet);
const DSPDescriptor s_lowPassSimple =
    DescribedFilter("SMX Lowpass Simple", DSPTYPE_LOWPASS_SIMPLE, s_simpleParameters, sizeof(LowPassSimple),
                    SimpleCreate, SimpleReset, SimpleRead, SimpleSet, SimpleGet);
const DSPDescriptor s_itLowPass =
    DescribedFilter("SMX IT Lowpass", DSPTYPE_ITLOWPASS, s_itParameters, sizeof(ITLowPass), ITCreate, ITReset,
                    ITRead, ResonantSet, ResonantGet);
// Shares its set and get with the tracker filter, which holds only while the first four fields of
// both structs agree.
const DSPDescriptor s_lowPass =
    DescribedFilter("SMX Lowpass", DSPTYPE_LOWPASS, s_lowPassParameters, sizeof(LowPass), LowPassCreate,
                    nullptr, LowPassRead, ResonantSet, ResonantGet);

} // namespace

// Points to a static object, so the caller must not free it.
const DSPDescriptor* dspHighPassDescriptor() {
    return &s_highPass;
}
const DSPDescriptor* dspParamEQDescriptor() {
    return &s_paramEQ;
}
const DSPDescriptor* dspLowPassSimpleDescriptor() {
    return &s_lowPassSimple;
}
const DSPDescriptor* dspITLowPassDescriptor() {
    return &s_itLowPass;
}
const DSPDescriptor* dspLowPassDescriptor() {
    return &s_lowPass;
}

} // namespace Smx
