// SmxSfxReverbEngine.cpp: the SFX reverb's rings, taps and per-block processing. Every ring is a power of
// two long so that wrapping is one mask; every position moves down by one a frame.
#include "Smx/lib/sfx/foreverb/SmxSfxReverbEngine.h"

#include "Smx/src/SmxMemory.h"

#include <cmath>
#include <cstring>

namespace Smx {

namespace {

constexpr float DENORMAL_GUARD = 1e-15f;

// A power of two strictly above n.
int RingLength(int n) {
    int length = 1;
    while (length <= n) length <<= 1;
    return length;
}

float* NewRing(int length) {
    return static_cast<float*>(SMX_CALLOC(size_t(length) * sizeof(float)));
}

void FreeRing(float*& ring) {
    if (ring) SMX_FREE(ring);
    ring = nullptr;
}

// The pair rule of the mixing stages.
inline void Pair(float a, float b, float t, float* first, float* second) {
    *first = a + t * b;
    *second = b - t * a;
}

} // namespace

void SfxRamp::step() {
    current = target;
    if (target != last) {
        ramp = true;
        previous = last;
        last = target;
    } else {
        ramp = false;
    }
}

void SfxReverbEngine::setEarlyTaps(float first, float ratio, float rate) {
    for (int i = 0; i < SFX_EARLY_TAPS; ++i) {
        earlyTime[i] = first * std::pow(ratio, float(i));
        earlyDelay[i] = int(earlyTime[i] * rate);
        earlyRead[i] = earlyDelay[i] - 1;
    }
}

void SfxReverbEngine::setAllpassDelays(float rate) {
    allpassTime[0] = 0.0059f;
    allpassTime[1] = 0.0077f;
    for (int i = 0; i < 2; ++i) {
        allpassDelay[i] = int(allpassTime[i] * rate);
        allpassRead[i] = allpassDelay[i] - 1;
    }
}

void SfxReverbEngine::setLineDelays(float first, float ratio, float tapFirst, float tapRatio, float rate) {
    for (int i = 0; i < SFX_LINES; ++i) {
        lineTime[i] = first * std::pow(ratio, float(i));
        lineDelay[i] = int(lineTime[i] * rate + 0.5f);
        outputTapDelay[i] = int(tapFirst * rate * std::pow(tapRatio, float(i)) + 0.5f);
        lineRead[i] = (lineDelay[i] + lineWrite[i] - 1) & lineMask[i];
        outputTapRead[i] = (lineWrite[i] + outputTapDelay[i] - 1) & lineMask[i];
    }
}

void SfxReverbEngine::setLateTaps(float base, float first, float ratio, float rate) {
    lateBase = base;
    const int baseDelay = int(base * rate);
    tapDelay[1] = baseDelay < 1 ? 1 : baseDelay;
    for (int i = 0; i < SFX_EARLY_TAPS; ++i) {
        lateTime[i] = base + first * std::pow(ratio, float(i));
        tapDelay[2 + i] = int(lateTime[i] * rate);
    }
}

void SfxReverbEngine::setReflectionsDelay(float seconds, float rate) {
    reflectionsDelay = seconds;
    const int samples = int(seconds * rate);
    tapDelay[0] = samples < 1 ? 1 : samples;
}

int SfxReverbEngine::init(float rate) {
    input = early = nullptr;
    inputWrite = earlyWrite = allpassWrite[0] = allpassWrite[1] = 0;
    for (int i = 0; i < SFX_LINES; ++i) {
        lineWrite[i] = 0;
        line[i] = nullptr;
    }
    allpass[0] = allpass[1] = nullptr;
    reflectionsDelay = 0.04f;
    tapDelay[0] = int(0.04f * rate);
    setLateTaps(0.06f, 0.0187f, 1.29f, rate);
    for (int i = 0; i < SFX_INPUT_TAPS; ++i) tapPreviousDelay[i] = tapDelay[i];
    for (int i = 0; i < SFX_LINES; ++i) lineMask[i] = 0;
    setEarlyTaps(0.005f, 1.59f, rate);
    setAllpassDelays(rate);
    setLineDelays(0.061f, 1.32f, 0.0015f, 1.47f, rate);
    for (int i = 0; i < SFX_LINES; ++i) {
        linePreviousDelay[i] = lineDelay[i];
        lineChanged[i] = false;
        hfRamp[i] = false;
    }

    for (int i = 0; i < SFX_LINES; ++i) {
        lineLength[i] = RingLength(int(rate * lineTime[i]) + 1);
        if (!(line[i] = NewRing(lineLength[i]))) return SFX_FAILED_LINE;
        lineMask[i] = lineLength[i] - 1;
        lineWrite[i] = 0;
    }
    inputLength = RingLength(int((lateTime[SFX_EARLY_TAPS - 1] + 0.4f - lateBase) * rate) + 1);
    if (!(input = NewRing(inputLength))) return SFX_FAILED_INPUT;
    inputMask = inputLength - 1;
    for (int i = 0; i < 2; ++i) {
        allpassLength[i] = RingLength(int(rate * allpassTime[i]) + 1);
        if (!(allpass[i] = NewRing(allpassLength[i]))) return SFX_FAILED_ALLPASS;
        allpassMask[i] = allpassLength[i] - 1;
    }
    earlyLength = RingLength(int(rate * earlyTime[SFX_EARLY_TAPS - 1]) + 1);
    if (!(early = NewRing(earlyLength))) return SFX_FAILED_EARLY;
    earlyMask = earlyLength - 1;

    mono = nullptr;
    monoLength = 0;
    for (int i = 0; i < SFX_LINES; ++i) {
        gainTarget[i] = gainCurrent[i] = gainLast[i] = gainPrevious[i] = 0.32f;
        hfTarget[i] = hfCurrent[i] = hfPrevious[i] = hfLast[i] = 0.4f;
        hfOneMinus[i] = 0.6f;
    }
    diffusionTangent.set(1.0f);
    diffusionScale.set(1.0f);
    diffusionScale.target = 0.25f;
    roomHF.set(0.98f);
    shelfB0 = 1.0f;
    shelfB1 = shelfB2 = shelfNegA1 = shelfNegA2 = 0.0f;
    allpassCoefficient = 0.63f;
    roomLFdB = 0.0f;
    reverbGain.set(0.0f);
    reflectionsGain.set(0.0f);
    reverbGainTarget = reflectionsGainTarget = 0.0f;
    clear();
    return 0;
}

void SfxReverbEngine::release() {
    FreeRing(mono);
    monoLength = 0;
    for (float*& ring : line) FreeRing(ring);
    FreeRing(early);
    FreeRing(allpass[0]);
    FreeRing(allpass[1]);
    FreeRing(input);
}

bool SfxReverbEngine::setBufferLength(int samples) {
    if (samples == monoLength && mono) return true;
    FreeRing(mono);
    monoLength = 0;
    if (samples <= 0) return false;
    mono = static_cast<float*>(SMX_ALLOC(size_t(samples) * sizeof(float)));
    if (!mono) return false;
    monoLength = samples;
    return true;
}

void SfxReverbEngine::clear() {
    if (mono) std::memset(mono, 0, size_t(monoLength) * sizeof(float));
    for (int i = 0; i < SFX_LINES; ++i)
        if (line[i]) std::memset(line[i], 0, size_t(lineLength[i]) * sizeof(float));
    if (input) std::memset(input, 0, size_t(inputLength) * sizeof(float));
    if (early) std::memset(early, 0, size_t(earlyLength) * sizeof(float));
    for (int i = 0; i < 2; ++i)
        if (allpass[i]) std::memset(allpass[i], 0, size_t(allpassLength[i]) * sizeof(float));
    for (float& s : lineLowPass) s = 0.0f;
    lowPass1 = lowPass2 = shelfZ1 = shelfZ2 = 0.0f;
}

void SfxReverbEngine::process(const float* in, float* out, int channels, int length, float, float dryGain,
                              uint16_t channelMask) {
    const size_t samples = size_t(length) * size_t(channels);
    // Without its block buffer or its rings the engine cannot run: the block passes unchanged.
    if (!mono || length > monoLength || !input || !early || !allpass[0] || !allpass[1] ||
        !line[SFX_LINES - 1] || channels < 1) {
        if (out != in) std::memcpy(out, in, samples * sizeof(float));
        return;
    }
    // 1. The denormal guard (out is scratch until the output step).
    for (int j = 0; j < length; ++j) {
        const float guard = (j & 1) ? -DENORMAL_GUARD : DENORMAL_GUARD;
        for (int c = 0; c < channels; ++c)
            out[size_t(j) * channels + c] = in[size_t(j) * channels + c] + guard;
    }
    // 2. The mono sum.
    for (int j = 0; j < length; ++j) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) sum += out[size_t(j) * channels + c];
        mono[j] = sum;
    }
    // 3. The input line's taps.
    for (int t = 0; t < SFX_INPUT_TAPS; ++t) {
        tapRead[t] = (tapDelay[t] + inputWrite - 1) & inputMask;
        tapChanged[t] = tapDelay[t] != tapPreviousDelay[t];
        if (tapChanged[t]) {
            tapPreviousRead[t] = (inputWrite + tapPreviousDelay[t] - 1) & inputMask;
            tapPreviousDelay[t] = tapDelay[t];
        }
    }
    // 4. The late lines' taps, gains and damping.
    for (int k = 0; k < SFX_LINES; ++k) {
        lineRead[k] = (lineWrite[k] - 1 + lineDelay[k]) & lineMask[k];
        outputTapRead[k] = (lineWrite[k] - 1 + outputTapDelay[k]) & lineMask[k];
        lineChanged[k] = lineDelay[k] != linePreviousDelay[k];
        if (lineChanged[k]) {
            linePreviousRead[k] = (lineWrite[k] + linePreviousDelay[k] - 1) & lineMask[k];
            linePreviousDelay[k] = lineDelay[k];
        }
        gainCurrent[k] = gainTarget[k];
        if (gainTarget[k] != gainLast[k]) {
            if (!lineChanged[k]) {
                lineChanged[k] = true;
                linePreviousRead[k] = (lineWrite[k] + linePreviousDelay[k] - 1) & lineMask[k];
            }
            gainPrevious[k] = gainLast[k];
            gainLast[k] = gainTarget[k];
        } else {
            gainPrevious[k] = gainTarget[k];
        }
        hfCurrent[k] = hfTarget[k];
        hfOneMinus[k] = 1.0f - hfCurrent[k];
        hfRamp[k] = hfTarget[k] != hfLast[k];
        if (hfRamp[k]) {
            hfPrevious[k] = hfLast[k];
            hfLast[k] = hfTarget[k];
        }
    }
    // 5. The global ramps.
    reverbGain.target = reverbGainTarget;
    reflectionsGain.target = reflectionsGainTarget;
    reverbGain.step();
    reflectionsGain.step();
    roomHF.step();
    diffusionTangent.step();
    diffusionScale.step();

    const int n = length;
    const int linesPerChannel = SFX_LINES / channels;
    for (int j = 0; j < n; ++j) {
        // 6.1 Two one-pole low-passes, 6.2 the low shelf.
        const float g = roomHF.at(j, n);
        lowPass1 = g * mono[j] + (1.0f - g) * lowPass1;
        lowPass2 = g * lowPass1 + (1.0f - g) * lowPass2;
        float y = lowPass2;
        if (roomLFdB != 0.0f) {
            const float v = shelfB0 * y + shelfZ1;
            shelfZ1 = shelfB1 * y + shelfNegA1 * v + shelfZ2;
            shelfZ2 = shelfNegA2 * v + shelfB2 * y;
            y = v;
        }
        // 6.3 The input line.
        inputWrite = (inputWrite - 1) & inputMask;
        input[inputWrite] = y;
        // 6.4 The reflections.
        const float r = reflectionsGain.at(j, n);
        tapRead[0] = (tapRead[0] - 1) & inputMask;
        float e = r * input[tapRead[0]];
        if (tapChanged[0]) {
            tapPreviousRead[0] = (tapPreviousRead[0] - 1) & inputMask;
            e = (float(n - j) * r * input[tapPreviousRead[0]] + float(j) * e) / float(n);
        }
        // 6.5 Two allpasses.
        for (int a = 0; a < 2; ++a) {
            allpassWrite[a] = (allpassWrite[a] - 1) & allpassMask[a];
            allpassRead[a] = (allpassRead[a] - 1) & allpassMask[a];
            const float v = allpass[a][allpassRead[a]] - allpassCoefficient * e;
            allpass[a][allpassWrite[a]] = e + allpassCoefficient * v;
            e = v;
        }
        // 6.6 The early line.
        float earlyOut[SFX_LINES];
        earlyWrite = (earlyWrite - 1) & earlyMask;
        early[earlyWrite] = e;
        earlyOut[0] = e;
        for (int k = 1; k <= SFX_EARLY_TAPS; ++k) {
            earlyRead[k - 1] = (earlyRead[k - 1] - 1) & earlyMask;
            earlyOut[k] = early[earlyRead[k - 1]];
        }
        // 6.7 The late lines.
        const float reverb = reverbGain.at(j, n);
        const float scale = diffusionScale.at(j, n);
        for (int k = 0; k < SFX_LINES; ++k) {
            const int t = k + 1;
            tapRead[t] = (tapRead[t] - 1) & inputMask;
            float a = input[tapRead[t]];
            if (tapChanged[t]) {
                tapPreviousRead[t] = (tapPreviousRead[t] - 1) & inputMask;
                a = (float(n - j) * input[tapPreviousRead[t]] + float(j) * a) / float(n);
            }
            a *= reverb;
            lineRead[k] = (lineRead[k] - 1) & lineMask[k];
            float f;
            if (lineChanged[k]) {
                linePreviousRead[k] = (linePreviousRead[k] - 1) & lineMask[k];
                f = (float(j) * line[k][lineRead[k]] * gainCurrent[k] +
                     float(n - j) * line[k][linePreviousRead[k]] * gainPrevious[k]) /
                    float(n);
            } else {
                f = line[k][lineRead[k]] * gainCurrent[k];
            }
            const float yk = scale * (a + f);
            if (hfRamp[k]) {
                const float w = (float(n - j) * hfPrevious[k] + float(j) * hfCurrent[k]) / float(n);
                lineLowPass[k] = (1.0f - w) * lineLowPass[k] + w * yk;
            } else {
                lineLowPass[k] = hfCurrent[k] * yk + hfOneMinus[k] * lineLowPass[k];
            }
            lineWrite[k] = (lineWrite[k] - 1) & lineMask[k];
        }
        // 6.8 Three butterfly stages.
        const float t = diffusionTangent.at(j, n);
        const float* lp = lineLowPass;
        float s[8], u[8], m[8];
        Pair(lp[0], lp[1], t, &s[0], &s[1]);
        Pair(lp[2], lp[3], t, &s[2], &s[3]);
        Pair(lp[4], lp[5], t, &s[4], &s[5]);
        Pair(lp[6], lp[7], t, &s[6], &s[7]);
        Pair(s[0], s[2], t, &u[0], &u[2]);
        Pair(s[1], s[3], t, &u[1], &u[3]);
        Pair(s[4], s[6], t, &u[4], &u[6]);
        Pair(s[5], s[7], t, &u[5], &u[7]);
        Pair(u[0], u[4], t, &m[0], &m[4]);
        Pair(u[1], u[5], t, &m[1], &m[5]);
        Pair(u[2], u[6], t, &m[2], &m[6]);
        Pair(u[3], u[7], t, &m[3], &m[7]);
        for (int k = 0; k < SFX_LINES - 1; ++k) line[k][lineWrite[k]] = m[k + 1];
        line[SFX_LINES - 1][lineWrite[SFX_LINES - 1]] = m[0];
        // 6.9 The output.
        for (int c = 0; c < channels; ++c) {
            const size_t at = size_t(j) * size_t(channels) + size_t(c);
            if (c >= 16 || !(channelMask & (1u << c))) {
                out[at] = in[at];
                continue;
            }
            float late = 0.0f, earlySum = 0.0f;
            for (int g2 = 0; g2 < linesPerChannel; ++g2) {
                const int k = c + g2 * channels;
                outputTapRead[k] = (outputTapRead[k] - 1) & lineMask[k];
                late += line[k][outputTapRead[k]];
                earlySum += earlyOut[k];
            }
            float v = earlySum + late;
            if (dryGain != 0.0f) v += dryGain * in[at];
            out[at] = v;
        }
    }
}

} // namespace Smx
