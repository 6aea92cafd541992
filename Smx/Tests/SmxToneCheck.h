// SmxToneCheck.h: the tone the real-sound tests play, and what they measure in the recording a device
// driver writes: 16-bit stereo frames, the tone starting somewhere after some silence.
#pragma once

#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxSystem.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace SmxTest {

constexpr double TONE_LEVEL = 0.5;
inline double s_toneHz = 0;
inline double s_tonePhase = 0; // only the mixer's thread touches it while the tone plays

// A mono sine at s_toneHz and TONE_LEVEL, the same in every channel asked for.
inline Smx::Result ToneRead(Smx::DSPState* state, float*, float* out, unsigned length, int, int channels) {
    Smx::DSPI* unit = state->instance;
    for (unsigned i = 0; i < length; ++i) {
        const float v = float(TONE_LEVEL * sin(s_tonePhase));
        s_tonePhase += 2 * M_PI * s_toneHz / unit->system->outputRate;
        for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
    }
    return Smx::RESULT_OK;
}

// The file's 16-bit samples: all of it, or what follows the "data" chunk's header of a WAV file.
inline std::vector<int16_t> ReadSamples(const std::string& path, bool wav) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t data = 0;
    if (wav) {
        data = 12;
        while (data + 8 <= bytes.size() && memcmp(&bytes[data], "data", 4) != 0) {
            uint32_t size = 0;
            memcpy(&size, &bytes[data + 4], 4);
            data += 8 + size;
        }
        data += 8;
        if (data > bytes.size()) return {};
    }
    std::vector<int16_t> samples((bytes.size() - data) / 2);
    if (!samples.empty()) memcpy(samples.data(), &bytes[data], samples.size() * 2);
    return samples;
}

struct ToneFound {
    int crossings = 0; // of the left channel through zero
    double leftDb = 0, rightDb = 0;
};

// Measures 0.4 s of the tone from 10 ms after its first loud sample; false while the file holds less.
inline bool MeasureTone(const std::vector<int16_t>& samples, int rate, ToneFound* found) {
    size_t start = 0;
    while (start < samples.size() && abs(samples[start]) < 1000) ++start;
    start = (start & ~size_t(1)) + 2 * size_t(rate / 100);
    const size_t frames = size_t(rate) * 2 / 5;
    if (start + 2 * frames > samples.size()) return false;
    double left = 0, right = 0;
    found->crossings = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double l = samples[start + 2 * i] / 32768.0, r = samples[start + 2 * i + 1] / 32768.0;
        left += l * l, right += r * r;
        if (i > 0 && (samples[start + 2 * (i - 1)] < 0) != (samples[start + 2 * i] < 0)) ++found->crossings;
    }
    found->leftDb = 10 * log10(left / double(frames));
    found->rightDb = 10 * log10(right / double(frames));
    return true;
}

} // namespace SmxTest
