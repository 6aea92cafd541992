// SmxDspPitchShift.cpp: the phase vocoder. Each channel keeps its queues, phases and accumulator; the work
// arrays of one frame are the unit's own, so shifters of several systems' mixer threads never share them.
#include "Smx/src/SmxDspPitchShift.h"

#include "Smx/src/SmxDspEffect.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
// Shifts pitch by moving spectral bins while keeping the duration. PitchRead hands each enabled
// channel to ShiftChannel, which queues samples and runs ShiftFrame whenever a quarter of a frame
// has arrived. ShiftFrame windows and transforms the queue, derives each bin's true frequency from
// its phase advance, moves the bins by the pitch factor, transforms back and overlap-adds the
// result. Queues and phases persist per channel, while the work arrays are scratch that the
// channels use in turn. PitchSet has to allocate the channels before any audio is shifted, and
// takes the lock before it changes sizes or replaces channels.
#define SMX_PITCH_SSE 1
#endif

namespace Smx {

namespace {

constexpr int MAX_SIZE = 4096;
// Half of the largest frame plus 4, because ShiftFrame's phase loops run up to and including half
// + 3.
constexpr int PHASES = 2052;
constexpr int OVERLAP = 4;
constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 2 * PI;

struct PitchShiftChannel {
    float inQueue[MAX_SIZE];
    float outQueue[MAX_SIZE];
    float lastPhase[PHASES];
    float sumPhase[PHASES];
    float accumulator[2 * MAX_SIZE];
    const float* window;
    // Write index in inQueue. 0 marks a cleared channel; once running it stays between three
    // quarters of fftSize and fftSize - 1.
    int32_t position;
    int32_t fftSize;
    int32_t log2Size;
    const CosineTable* table;
    // Set by PitchSet when the pitch changes; ShiftChannel clears the phases and the flag at its
    // next block that is not silent.
    uint8_t resetPhases;
};

struct PitchShiftWork {
    float fft[2 * MAX_SIZE];
    float twiddles[2 * MAX_SIZE];
    float analysisMagnitude[MAX_SIZE], analysisFrequency[MAX_SIZE];
    float synthesisMagnitude[MAX_SIZE], synthesisFrequency[MAX_SIZE];
};

struct PitchShift {
    CosineTable table;
    float window[MAX_SIZE];
    float pitch;
    int32_t fftSize;
    int32_t overlap;
    int32_t maxChannels;
    PitchShiftChannel* channels;
    int32_t rate;
    int32_t channelCount;
    int32_t log2Size;
    PitchShiftWork work;
};

// Twiddles of one stage, by the recurrence from the table's step, laid out for two complex values a lane
// pair: the real part twice, then the imaginary part with the sign each half of the product needs.
void StageTwiddles(float* wr2, float* wi2, int count, float wpr, float wpi) {
    float wr = 1, wi = 0;
    for (int m = 0; m < count; ++m) {
        wr2[2 * m] = wr2[2 * m + 1] = wr;
        // With this sign pattern one multiply-add form yields both parts: br * wr - bi * wi and bi
        // * wr + br * wi.
        wi2[2 * m] = -wi, wi2[2 * m + 1] = wi;
        const float t = wr;
        wr = t * wpr - wi * wpi;
        wi = wi * wpr + t * wpi;
    }
}

// In-place radix-2 transform of n interleaved complex values. n must be a power of two, and data
// and scratch each need 2n floats. Neither direction is scaled, so forward followed by backward
// multiplies the data by n.
void FourierTransform(float* data, int n, int sign, const CosineTable& table, float* scratch) {
    const int floats = 2 * n;
    for (int i = 0, j = 0; i < floats; i += 2) {
        if (j > i) {
            std::swap(data[i], data[j]);
            std::swap(data[i + 1], data[j + 1]);
        }
        // Advances j as a bit-reversed counter by carrying from the top bit down. For n = 4 only
        // the complex values 1 and 2 trade places.
        int m = n;
        while (m >= 2 && j >= m) j -= m, m >>= 1;
        j += m;
    }
    // The first stage's only twiddle is 1.
    for (int i = 0; i + 3 < floats; i += 4) {
        const float br = data[i + 2], bi = data[i + 3];
        data[i + 2] = data[i] - br, data[i + 3] = data[i + 1] - bi;
        data[i] += br, data[i + 1] += bi;
    }
    float* wr2 = scratch;
    float* wi2 = scratch + n;
    // Starting at 4 floats per half block means that even the smallest stage fills a whole SSE
    // vector.
    for (int mmax = 4; mmax < floats; mmax <<= 1) {
        const int step = mmax << 1; // floats of one block
        // cosineOf takes turns, and subtracting a quarter turn gives the sine; sign picks the
        // direction of rotation.
        StageTwiddles(wr2, wi2, mmax / 2, table.cosineOf(2.0f / float(step)),
                      float(sign) * table.cosineOf(2.0f / float(step) - 0.25f));
        for (int block = 0; block < floats; block += step) {
            float* a = data + block;
            float* b = a + mmax;
#ifdef SMX_PITCH_SSE
            for (int k = 0; k < mmax; k += 4) {
                const __m128 bv = _mm_loadu_ps(b + k), av = _mm_loadu_ps(a + k);
                // Swaps the real and imaginary part within each of the two complex values, for the
                // cross terms of the product.
                const __m128 swapped = _mm_shuffle_ps(bv, bv, _MM_SHUFFLE(2, 3, 0, 1));
                const __m128 t = _mm_add_ps(_mm_mul_ps(bv, _mm_loadu_ps(wr2 + k)),
                                            _mm_mul_ps(swapped, _mm_loadu_ps(wi2 + k)));
                _mm_storeu_ps(b + k, _mm_sub_ps(av, t));
                _mm_storeu_ps(a + k, _mm_add_ps(av, t));
            }
#else
            for (int k = 0; k < mmax; k += 2) {
                const float tr = b[k] * wr2[k] + b[k + 1] * wi2[k];
                const float ti = b[k + 1] * wr2[k + 1] + b[k] * wi2[k + 1];
                b[k] = a[k] - tr, b[k + 1] = a[k + 1] - ti;
                a[k] += tr, a[k + 1] += ti;
            }
#endif
        }
    }
}

// The whole part of a finite value in int range, 0 otherwise.
int WholePart(float v) {
    // Converting NaN, infinity or an out-of-range float to int is undefined in C++, hence the
    // range test first.
    return v > -2e9f && v < 2e9f ? int(v) : 0;
}

void BuildWindow(PitchShift& p) {
    float hann[513];
    for (int i = 0; i <= 512; ++i) hann[i] = 0.5f - 0.5f * cosf(TWO_PI * float(i) / 1024.0f);
    const int n = p.fftSize;
    // Both ends carry the window, and the squared Hann window summed over four overlapping frames is 1.5,
    // not 1: dividing each end by the root of N x overlap x 0.375 gives unity gain at pitch 1.
    const float scale = 1.0f / sqrtf(float(n) * float(p.overlap) * 0.375f);
    for (int i = 0; i < n; ++i) {
        float w;
        if (n == 1024) {
            // The table holds only the rising half, 0 at entry 0 to 1 at entry 512; i = 600 reads
            // entry 424.
            w = i < 513 ? hann[i] : hann[1024 - i];
        } else {
            // Position on the 1024-point table: for n = 512 every second entry is used, for n =
            // 2048 i = 1 falls at 0.5, between entries 0 and 1.
            float t = float(i) * 1024.0f / float(n);
            const bool mirrored = t > 512;
            if (mirrored) t = 1024 - t;
            const int whole = int(t);
            const int neighbour = mirrored ? whole - 1 : whole + 1;
            const float next = neighbour >= 0 && neighbour <= 512 ? hann[neighbour] : hann[whole];
            w = hann[whole] + (next - hann[whole]) * (t - float(whole));
        }
        p.window[i] = w * scale;
    }
}

void ClearChannel(PitchShiftChannel& c, PitchShiftWork& work) {
    memset(c.inQueue, 0, sizeof c.inQueue);
    memset(c.outQueue, 0, sizeof c.outQueue);
    memset(c.lastPhase, 0, sizeof c.lastPhase);
    memset(c.sumPhase, 0, sizeof c.sumPhase);
    memset(c.accumulator, 0, sizeof c.accumulator);
    memset(&work, 0, sizeof work);
    c.position = 0;
}

// One analysis-synthesis frame over the channel's input queue; fills the output queue's first step values.
void ShiftFrame(PitchShiftChannel& c, PitchShiftWork& w, float pitch, float rate) {
    const int n = c.fftSize, half = n / 2, step = n / OVERLAP;
    const float binWidth = rate / float(n);
    // Phase advance of bin 1 over one step; with a step of a quarter frame it is a quarter turn,
    // and bin k advances k times as far.
    const float expected = TWO_PI * float(step) / float(n);
    const float* window = c.window;
    const CosineTable& table = *c.table;
    float* fft = w.fft;
    for (int k = 0; k < n; ++k) fft[2 * k] = c.inQueue[k] * window[k], fft[2 * k + 1] = 0;
    FourierTransform(fft, n, -1, table, w.twiddles);
    for (int k = 0; k <= half + 3; ++k) {
        const float re = fft[2 * k], im = fft[2 * k + 1];
        const float magnitude = 2 * sqrtf(re * re + im * im);
        const float phase = im == 0 ? 0 : re == 0 ? (im <= 0 ? -PI / 2 : PI / 2) : atan2f(im, re);
        float d = phase - c.lastPhase[k];
        c.lastPhase[k] = phase;
        d -= float(k) * expected;
        int q = WholePart(d / PI);
        // Rounds odd counts away from zero to an even one, so that whole turns are removed and d
        // ends within half a turn. For d = 1.5 pi, q goes from 1 to 2 and d becomes -0.5 pi.
        q = q >= 0 ? q + (q & 1) : q - (q & 1);
        d -= PI * float(q);
        // The leftover phase measures the distance from the bin centre: pi/4 is half a bin, about
        // 21.5 Hz for 1024 points at 44100 Hz.
        w.analysisFrequency[k] = float(k) * binWidth + d * float(OVERLAP) * binWidth / TWO_PI;
        w.analysisMagnitude[k] = magnitude;
    }
    memset(w.synthesisMagnitude, 0, sizeof(float) * size_t(n));
    memset(w.synthesisFrequency, 0, sizeof(float) * size_t(n));
    for (int k = 0; k <= half; ++k) {
        // At pitch 1.5 bin 10 moves to bin 15. At 0.5 bins 10 and 11 both land in bin 5, where
        // magnitudes add up and the later frequency wins. Bins pushed past half are dropped.
        const int j = WholePart(float(k) * pitch);
        if (j < 0 || j > half) continue;
        w.synthesisFrequency[j] = w.analysisFrequency[k] * pitch;
        w.synthesisMagnitude[j] += w.analysisMagnitude[k];
    }
    for (int k = 0; k <= half + 3; ++k) {
        const float d =
            (w.synthesisFrequency[k] / binWidth - float(k)) * TWO_PI / float(OVERLAP) + float(k) * expected;
        float& sum = c.sumPhase[k];
        sum += d;
        // Takes off whole turns only, so the running phase stays below one turn either way and
        // does not lose precision as it grows.
        if (sum > PI || sum < -PI) sum -= float(WholePart(sum / TWO_PI)) * TWO_PI;
        const float turns = sum / TWO_PI, magnitude = w.synthesisMagnitude[k];
        fft[2 * k] = magnitude * table.cosineOf(turns);
        fft[2 * k + 1] = magnitude * table.cosineOf(turns - 0.25f);
    }
    // Clears the bins above half. Only the real part is used after the transform, and the factor 2
    // in the analysis magnitude makes up for the missing mirrored half.
    memset(fft + n + 2, 0, sizeof(float) * size_t(n - 2));
    FourierTransform(fft, n, 1, table, w.twiddles);
    for (int k = 0; k < n; ++k) c.accumulator[k] += window[k] * fft[2 * k];
    // The first step values have now received all their overlapping frames, so they are final; the
    // rest move down to meet the next frame.
    memcpy(c.outQueue, c.accumulator, sizeof(float) * size_t(step));
    memmove(c.accumulator, c.accumulator + step, sizeof(float) * size_t(n - step));
    memset(c.accumulator + n - step, 0, sizeof(float) * size_t(step));
    memmove(c.inQueue, c.inQueue + step, sizeof(float) * size_t(n - step));
}

void ShiftChannel(PitchShiftChannel& c, PitchShiftWork& w, float pitch, unsigned length, float rate,
                  const float* in, float* out, int channel, int channels) {
    const unsigned stride = unsigned(channels);
    float sum = 0;
    for (unsigned i = 0; i < length; ++i) sum += fabsf(in[size_t(i) * stride + unsigned(channel)]);
    // This is a sum over the block, not an average. A quiet or empty block returns here with
    // queues, position and pending phase reset untouched, and no transform runs.
    if (sum < 0.001f) {
        for (unsigned i = 0; i < length; ++i) out[size_t(i) * stride + unsigned(channel)] = 0;
        return;
    }
    const int n = c.fftSize, latency = n - n / OVERLAP;
    // A cleared channel starts with its first three quarters of input as silence, so the first
    // frame is due after a quarter: 256 samples for 1024.
    if (c.position == 0) c.position = latency;
    if (c.resetPhases) {
        memset(c.lastPhase, 0, sizeof c.lastPhase);
        memset(c.sumPhase, 0, sizeof c.sumPhase);
        c.resetPhases = 0;
    }
    for (unsigned i = 0; i < length; ++i) {
        const size_t at = size_t(i) * stride + unsigned(channel);
        c.inQueue[c.position] = in[at];
        // Output comes from the previous frame. Over continuous processing a sample leaves fftSize
        // samples after it entered, 1024 samples or about 21 ms at 48000 Hz.
        out[at] = c.outQueue[c.position - latency];
        if (++c.position >= n) {
            c.position = latency;
            ShiftFrame(c, w, pitch, rate);
        }
    }
}

Result PitchReset(DSPState* state) {
    PitchShift& p = effectFields<PitchShift>(state);
    if (!p.channels) return RESULT_OK;
    for (int i = 0; i < p.channelCount; ++i) {
        ClearChannel(p.channels[i], p.work);
        p.channels[i].table = &p.table;
    }
    return RESULT_OK;
}

Result PitchRelease(DSPState* state) {
    PitchShift& p = effectFields<PitchShift>(state);
    SMX_FREE(p.channels);
    // PitchSet also releases before it reallocates; with a null pointer and a zero count PitchRead
    // passes its input through.
    p.channels = nullptr;
    p.channelCount = 0;
    return RESULT_OK;
}

int SizeFor(float value) {
    if (value > MAX_SIZE) return MAX_SIZE;
    // Rounds up to a power of two, as the transform needs: 1000 gives 1024, 1025 gives 2048, and
    // anything up to 256 gives 256.
    int size = 256;
    while (size < MAX_SIZE && float(size) < value) size <<= 1;
    return size;
}

Result PitchSet(DSPState* state, int index, float value) {
    PitchShift& p = effectFields<PitchShift>(state);
    bool locked = false;
    const auto lock = [&] {
        // Taken at most once per call and before the first write that needs it. Each return of
        // PitchSet goes through unlock, which releases it only if taken.
        if (!locked) effectLock(state), locked = true;
    };
    const auto unlock = [&](Result result) {
        if (locked) effectUnlock(state);
        return result;
    };
    const float previousPitch = p.pitch;
    const int previousSize = p.fftSize, previousOverlap = p.overlap;
    switch (index) {
    case 0:
        p.pitch = value == 0 ? 1.0f : value;
        break;
    case 1:
        if (SizeFor(value) != p.fftSize) lock(), p.fftSize = SizeFor(value);
        break;
    case 2:
        // The value is ignored: ShiftFrame's step is built on the constant OVERLAP.
        if (p.overlap != OVERLAP) lock(), p.overlap = OVERLAP;
        break;
    case 3:
        p.maxChannels = value >= 0 && value <= 16 ? int32_t(value) : 0;
        break;
    default:
        break;
    }
    int rate = 0, outputChannels = 0;
    const Result result = effectOutputFormat(state, &rate, &outputChannels);
    if (result != RESULT_OK) return unlock(result);
    p.rate = rate;
    const int count = p.maxChannels ? p.maxChannels : outputChannels;
    if (count != p.channelCount) lock();
    if (p.fftSize != previousSize || p.overlap != previousOverlap) {
        // A size change needs existing channels, so a call that leaves the size alone has to come
        // first and allocate them.
        if (!p.channels) return unlock(RESULT_BAD_HANDLE);
        BuildWindow(p);
        for (int i = 0; i < p.channelCount; ++i) p.channels[i].window = p.window;
        // Also puts each position back to 0; one kept from a larger size could lie outside the new
        // frame.
        PitchReset(state);
    }
    if (count != p.channelCount || !p.channels) {
        PitchRelease(state);
        const uint64_t bytes = uint64_t(count > 0 ? count : 0) * sizeof(PitchShiftChannel);
        p.channels = bytes > 0 ? static_cast<PitchShiftChannel*>(SMX_ALLOC(size_t(bytes))) : nullptr;
        // A count of 0 ends here too. The old channels are already gone, so the unit copies its
        // input from now on.
        if (!p.channels) {
            logError("SMX Pitch Shifter: no state for %d channels", count);
            return unlock(RESULT_OUT_OF_MEMORY);
        }
        p.channelCount = count;
        for (int i = 0; i < count; ++i) {
            ClearChannel(p.channels[i], p.work);
            p.channels[i].window = p.window;
            p.channels[i].table = &p.table;
            p.channels[i].resetPhases = 0;
            p.channels[i].fftSize = p.fftSize;
            p.channels[i].log2Size = p.log2Size;
        }
    }
    if (p.pitch != previousPitch)
        for (int i = 0; i < p.channelCount; ++i) p.channels[i].resetPhases = 1;
    int log2Size = 0;
    for (int n = p.fftSize; n > 1; n >>= 1) ++log2Size;
    p.log2Size = log2Size;
    return unlock(RESULT_OK);
}

Result PitchGet(DSPState* state, int index, float* value, char* text) {
    PitchShift& p = effectFields<PitchShift>(state);
    switch (index) {
    case 0:
        return effectPrint(p.pitch, "%.02f", value, text);
    case 1:
    case 2:
    case 3: {
        const int v = index == 1 ? p.fftSize : index == 2 ? p.overlap : p.maxChannels;
        if (value) *value = float(v);
        if (text) snprintf(text, 16, "%d", v);
        return RESULT_OK;
    }
    default:
        return RESULT_OK;
    }
}

Result PitchRead(DSPState* state, float* in, float* out, unsigned length, int inChannels, int) {
    if (!in || inChannels <= 0) return RESULT_OK;
    PitchShift& p = effectFields<PitchShift>(state);
    const uint16_t mask = state->channelMask;
    if (!p.channels || p.channelCount < inChannels || !effectAnyChannelOn(mask, inChannels) ||
        p.fftSize < 256) {
        effectCopy(in, out, length, inChannels);
        return RESULT_OK;
    }
    for (int c = 0; c < inChannels; ++c) {
        if (!effectChannelOn(mask, c)) {
            // Channels that are switched off are copied without the delay of the shifted ones.
            effectCopyChannel(in, out, length, inChannels, c);
            continue;
        }
        PitchShiftChannel& channel = p.channels[c];
        // PitchReset leaves the channel's own size alone, so a new size reaches it here.
        channel.fftSize = p.fftSize;
        channel.log2Size = p.log2Size;
        ShiftChannel(channel, p.work, p.pitch, length, float(p.rate), in, out, c, inChannels);
    }
    return RESULT_OK;
}

Result PitchCreate(DSPState* state) {
    PitchShift& p = effectFields<PitchShift>(state);
    p.table.fill();
    p.overlap = OVERLAP;
    p.pitch = 1.0f;
    p.channels = nullptr;
    const Result result = effectSetDefaults(state);
    // The defaults may fail after channels were allocated, so they are given back.
    if (result != RESULT_OK) PitchRelease(state);
    return result;
}

const DSPParameterDesc s_pitchShiftParameters[] = {
    {0.5f, 2, 1, "Pitch", "x",
     "Pitch value.  0.5 to 2.0.  Default = 1.0. 0.5 = one octave down, 2.0 = one octave up.  1.0 does not "
     "change "
     "the pitch."},
    {256, 4096, 1024, "FFT size", "",
     "FFT window size.  256, 512, 1024, 2048, 4096.  Default = 1024.  Increase this to reduce 'smearing'.  "
     "This "
     "effect is a warbling sound similar to when an mp3 is encoded at very low bitrates."},
    {1, 32, 4, "Overlap", "",
     "Window overlap.  1 to 32.  Default = 4.  Increase this to reduce 'tremolo' effect.  Increasing it by a "
     "factor of 2 doubles the CPU usage."},
    {0, 16, 0, "Max channels", "channels",
     "Maximum channels supported.  0 to 16.  0 = same as smx's default output polyphony, 1 = mono, 2 = "
     "stereo "
     "etc.  See remarks for more.  Default = 0.  It is suggested to leave at 0!"},
};

const DSPDescriptor s_pitchShift =
    effectDescriptor("SMX Pitch Shifter", DSPTYPE_PITCHSHIFT, s_pitchShiftParameters, 4, sizeof(PitchShift),
                     PitchCreate, PitchRelease, PitchReset, PitchRead, PitchSet, PitchGet);

} // namespace

void pitchShiftTransform(float* data, int n, int sign, float* scratch) {
    FourierTransform(data, n, sign, sharedCosineTable(), scratch);
}

const DSPDescriptor* dspPitchShiftDescriptor() {
    return &s_pitchShift;
}

} // namespace Smx
