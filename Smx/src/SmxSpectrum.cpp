// Spectrum and wave-data snapshots of a head unit's history ring: the window, the transform and the
// magnitudes, and the copy of one channel's recent samples.
#include "Smx/src/SmxSpectrum.h"

#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxDspEffect.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxSystem.h"
#include "Smx/win32/src/SmxOs.h"

#include <cmath>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#define SMX_SPECTRUM_SSE 1
#endif

namespace Smx {

namespace {

constexpr int MAX_POINTS = 2 * SPECTRUM_MAX_VALUES;
constexpr int TABLE_STEPS = 32768; // steps of one turn in the cosine table

// cos(2π steps / 32768) for any whole number of steps.
float CosSteps(const CosineTable& table, int steps) {
    const int i = steps & (TABLE_STEPS - 1);
    switch (i >> 13) {
    case 0:
        return table.t[i];
    case 1:
        return -table.t[16383 - i];
    case 2:
        return -table.t[i - 16384];
    default:
        return table.t[32767 - i];
    }
}

// The transform's work area and, for every stage length L = 2 .. 16,384, the twiddles e^(-2πi j/L) for
// j < L/2 at offset L/2 - 1 (they depend on L only, so one table serves every size).
struct SpectrumWork {
    std::mutex lock;
    float re[MAX_POINTS];
    float im[MAX_POINTS];
    float twiddleRe[MAX_POINTS];
    float twiddleIm[MAX_POINTS];
    float window[MAX_POINTS];
    float magnitude[MAX_POINTS];
    int windowPoints = 0; // the size and kind the window array holds
    int windowKind = -1;

    SpectrumWork() {
        const CosineTable& table = sharedCosineTable();
        for (int length = 2; length <= MAX_POINTS; length <<= 1) {
            const int half = length / 2, stepsPerPoint = TABLE_STEPS / length;
            for (int j = 0; j < half; ++j) {
                twiddleRe[half - 1 + j] = CosSteps(table, j * stepsPerPoint);
                // -sin(x) = cos(x + quarter turn)
                twiddleIm[half - 1 + j] = CosSteps(table, j * stepsPerPoint + TABLE_STEPS / 4);
            }
        }
    }
};

SpectrumWork& Work() {
    static SpectrumWork* work = new SpectrumWork; // kept for the life of the process, as the table
    return *work;
}

void FillWindow(SpectrumWork& w, int n, int kind) {
    if (w.windowPoints == n && w.windowKind == kind) return;
    const CosineTable& table = sharedCosineTable();
    const int step = TABLE_STEPS / n; // c(k) at point i is CosSteps(k × i × step)
    for (int i = 0; i < n; ++i) {
        float v;
        switch (kind) {
        case SPECTRUM_WINDOW_TRIANGLE:
            v = 1.0f - fabsf(2.0f * float(i) / float(n) - 1.0f);
            break;
        case SPECTRUM_WINDOW_HAMMING:
            v = 0.54f - 0.46f * CosSteps(table, i * step);
            break;
        case SPECTRUM_WINDOW_HANN:
            v = 0.5f * (1.0f - CosSteps(table, i * step));
            break;
        case SPECTRUM_WINDOW_BLACKMAN:
            v = 0.42f - 0.5f * CosSteps(table, i * step) + 0.08f * CosSteps(table, 2 * i * step);
            break;
        case SPECTRUM_WINDOW_BLACKMAN_HARRIS:
            v = 0.35875f - 0.48829f * CosSteps(table, i * step) + 0.14128f * CosSteps(table, 2 * i * step) -
                0.01168f * CosSteps(table, 3 * i * step);
            break;
        default:
            v = 1.0f;
            break;
        }
        w.window[i] = v / float(n);
    }
    w.windowPoints = n;
    w.windowKind = kind;
}

// One stage's butterflies over a block: a = a + b, b = (a - b) × twiddle, for half pairs.
void Butterflies(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                 const float* __restrict wr, const float* __restrict wi, int half) {
#ifdef SMX_SPECTRUM_SSE
    for (int j = 0; j < half; j += 4) {
        const __m128 a0 = _mm_loadu_ps(ar + j), a1 = _mm_loadu_ps(ai + j);
        const __m128 b0 = _mm_loadu_ps(br + j), b1 = _mm_loadu_ps(bi + j);
        const __m128 xr = _mm_sub_ps(a0, b0), xi = _mm_sub_ps(a1, b1);
        const __m128 tr = _mm_loadu_ps(wr + j), ti = _mm_loadu_ps(wi + j);
        _mm_storeu_ps(ar + j, _mm_add_ps(a0, b0));
        _mm_storeu_ps(ai + j, _mm_add_ps(a1, b1));
        _mm_storeu_ps(br + j, _mm_sub_ps(_mm_mul_ps(xr, tr), _mm_mul_ps(xi, ti)));
        _mm_storeu_ps(bi + j, _mm_add_ps(_mm_mul_ps(xr, ti), _mm_mul_ps(xi, tr)));
    }
#else
    for (int j = 0; j < half; ++j) {
        const float xr = ar[j] - br[j], xi = ai[j] - bi[j];
        ar[j] += br[j];
        ai[j] += bi[j];
        br[j] = xr * wr[j] - xi * wi[j];
        bi[j] = xr * wi[j] + xi * wr[j];
    }
#endif
}

// In place, decimation in frequency: natural order in, bit-reversed order out.
void Transform(SpectrumWork& w, int n) {
    float* re = w.re;
    float* im = w.im;
    for (int length = n; length >= 8; length >>= 1) {
        const int half = length / 2;
        for (int block = 0; block < n; block += length)
            Butterflies(re + block, im + block, re + block + half, im + block + half, w.twiddleRe + half - 1,
                        w.twiddleIm + half - 1, half);
    }
    // The last two stages together: their twiddles are 1 and -i.
    for (int i = 0; i < n; i += 4) {
        float* r = re + i;
        float* m = im + i;
        const float x0r = r[0] - r[2], x0i = m[0] - m[2];
        const float x1r = r[1] - r[3], x1i = m[1] - m[3];
        const float s0r = r[0] + r[2], s0i = m[0] + m[2];
        const float s1r = r[1] + r[3], s1i = m[1] + m[3];
        // (x1r + i x1i) × -i = x1i - i x1r
        r[0] = s0r + s1r, m[0] = s0i + s1i;
        r[1] = s0r - s1r, m[1] = s0i - s1i;
        r[2] = x0r + x1i, m[2] = x0i - x1r;
        r[3] = x0r - x1i, m[3] = x0i + x1r;
    }
}

// min(2.5 |X|, 1) of the first half of the points in transform order.
void Magnitudes(SpectrumWork& w, int n) {
#ifdef SMX_SPECTRUM_SSE
    const __m128 scale = _mm_set1_ps(2.5f), one = _mm_set1_ps(1.0f);
    for (int i = 0; i < n; i += 4) {
        const __m128 r = _mm_loadu_ps(w.re + i), m = _mm_loadu_ps(w.im + i);
        const __m128 v = _mm_mul_ps(scale, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(r, r), _mm_mul_ps(m, m))));
        _mm_storeu_ps(w.magnitude + i, _mm_min_ps(v, one));
    }
#else
    for (int i = 0; i < n; ++i) {
        const float v = 2.5f * sqrtf(w.re[i] * w.re[i] + w.im[i] * w.im[i]);
        w.magnitude[i] = v < 1.0f ? v : 1.0f;
    }
#endif
}

bool ValidRing(const float* ring, unsigned ringFrames, unsigned position, int stride, int channel) {
    return ring && ringFrames > 0 && position < ringFrames && stride > 0 && channel >= 0 && channel < stride;
}

// The ring's index of the frame count frames before position.
unsigned StartFrame(unsigned ringFrames, unsigned position, unsigned count) {
    return position >= count ? position - count : ringFrames - (count - position);
}

} // namespace

float cosTurns(float x) {
    return sharedCosineTable().cosineOf(x);
}

Result spectrumOfRing(const float* ring, unsigned ringFrames, unsigned position, int stride, int channel,
                      int numValues, int window, float* out) {
    if (!out || numValues < SPECTRUM_MIN_VALUES || numValues > SPECTRUM_MAX_VALUES ||
        (numValues & (numValues - 1)) != 0)
        return RESULT_BAD_ARGUMENT;
    const int n = 2 * numValues;
    if (!ValidRing(ring, ringFrames, position, stride, channel) || ringFrames < unsigned(n))
        return RESULT_BAD_ARGUMENT;

    SpectrumWork& w = Work();
    std::lock_guard<std::mutex> hold(w.lock);
    FillWindow(w, n, window);
    // The frames before position, in at most two runs: up to the ring's end, then from its start.
    const unsigned start = StartFrame(ringFrames, position, unsigned(n));
    const unsigned first = ringFrames - start < unsigned(n) ? ringFrames - start : unsigned(n);
    const float* source = ring + size_t(start) * unsigned(stride) + unsigned(channel);
    for (unsigned i = 0; i < first; ++i) w.re[i] = source[size_t(i) * unsigned(stride)] * w.window[i];
    source = ring + unsigned(channel);
    for (unsigned i = first; i < unsigned(n); ++i)
        w.re[i] = source[size_t(i - first) * unsigned(stride)] * w.window[i];
    // As the library always has: 1e-8 as every imaginary part keeps an all-zero input off an exact zero.
    for (int i = 0; i < n; ++i) w.im[i] = 1e-8f;
    Transform(w, n);
    Magnitudes(w, n);
    unsigned at = 0; // k with its bits reversed, counted up alongside k
    for (int k = 0; k < numValues; ++k) {
        out[k] = w.magnitude[at];
        unsigned bit = unsigned(n) >> 1;
        while (at & bit) at ^= bit, bit >>= 1;
        at |= bit;
    }
    return RESULT_OK;
}

Result waveDataOfRing(const float* ring, unsigned ringFrames, unsigned position, int stride, int channel,
                      int count, float* out) {
    if (!out || count < 0 || !ValidRing(ring, ringFrames, position, stride, channel) ||
        unsigned(count) > ringFrames)
        return RESULT_BAD_ARGUMENT;
    unsigned frame = StartFrame(ringFrames, position, unsigned(count));
    for (int i = 0; i < count; ++i) {
        out[i] = ring[size_t(frame) * unsigned(stride) + unsigned(channel)];
        if (++frame == ringFrames) frame = 0;
    }
    return RESULT_OK;
}

namespace {

// Runs read on the head's ring under the connection lock; the ring is made first when missing.
template <class Read> Result ReadHistory(DSPFilter* head, int channels, int channel, Read readRing) {
    if (!head) return RESULT_UNIT_MISSING;
    if (!head->system || channel < 0 || channel >= channels) return RESULT_BAD_ARGUMENT;
    SystemI* system = head->system;
    // Why: the ring holds at most this many floats a frame; a wider stride would read past it.
    const int capacity =
        system->outputChannels > system->maxInputChannels ? system->outputChannels : system->maxInputChannels;
    if (channels > capacity) return RESULT_BAD_ARGUMENT;
    Result r = head->ensureHistory(SPECTRUM_HISTORY_FRAMES);
    if (r != RESULT_OK) {
        logError("headSnapshot: no history ring of %u frames (%d)", SPECTRUM_HISTORY_FRAMES, int(r));
        return r;
    }
    osCritEnter(system->dspConnectionLock);
    float* ring = nullptr;
    unsigned position = 0, length = 0;
    head->getHistory(&ring, &position, &length);
    r = readRing(ring, length, position);
    osCritLeave(system->dspConnectionLock);
    return r;
}

} // namespace

Result headSpectrum(DSPFilter* head, int channels, float* out, int numValues, int channel, int window) {
    return ReadHistory(head, channels, channel, [&](const float* ring, unsigned length, unsigned position) {
        return spectrumOfRing(ring, length, position, channels, channel, numValues, window, out);
    });
}

Result headWaveData(DSPFilter* head, int channels, float* out, int count, int channel) {
    return ReadHistory(head, channels, channel, [&](const float* ring, unsigned length, unsigned position) {
        return waveDataOfRing(ring, length, position, channels, channel, count, out);
    });
}

} // namespace Smx
