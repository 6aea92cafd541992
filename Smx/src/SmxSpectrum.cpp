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

// In place, decimation in frequency: natural order in, bit-reversed order out.
void Transform(SpectrumWork& w, int n) {
    float* re = w.re;
    float* im = w.im;
    for (int length = n; length >= 4; length >>= 1) {
        const int half = length / 2;
        const float* wr = w.twiddleRe + half - 1;
        const float* wi = w.twiddleIm + half - 1;
        for (int block = 0; block < n; block += length) {
            float* ar = re + block;
            float* ai = im + block;
            float* br = ar + half;
            float* bi = ai + half;
            for (int j = 0; j < half; ++j) {
                const float xr = ar[j] - br[j], xi = ai[j] - bi[j];
                ar[j] += br[j];
                ai[j] += bi[j];
                br[j] = xr * wr[j] - xi * wi[j];
                bi[j] = xr * wi[j] + xi * wr[j];
            }
        }
    }
    // The last stage's only twiddle is 1.
    for (int i = 0; i < n; i += 2) {
        const float xr = re[i] - re[i + 1], xi = im[i] - im[i + 1];
        re[i] += re[i + 1];
        im[i] += im[i + 1];
        re[i + 1] = xr;
        im[i + 1] = xi;
    }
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
    unsigned frame = StartFrame(ringFrames, position, unsigned(n));
    for (int i = 0; i < n; ++i) {
        w.re[i] = ring[size_t(frame) * unsigned(stride) + unsigned(channel)] * w.window[i];
        w.im[i] = 1e-8f; // as the library always has: keeps an all-zero input off an exact zero
        if (++frame == ringFrames) frame = 0;
    }
    Transform(w, n);
    unsigned at = 0; // k with its bits reversed, counted up alongside k
    for (int k = 0; k < numValues; ++k) {
        const float magnitude = 2.5f * sqrtf(w.re[at] * w.re[at] + w.im[at] * w.im[at]);
        out[k] = magnitude < 1.0f ? magnitude : 1.0f;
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
template <class Read> Result ReadHistory(DSPFilter* head, int channels, int channel, Read read) {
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
    r = read(ring, length, position);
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
