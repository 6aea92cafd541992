// PackSound.cpp: the sounds' synthesis: filtered noise shaped by slow swells for the ambience, sine voices
// with soft envelopes for the melody, the click, the chime, the knock and the farewell.
#include "Tools/Pack/PackSound.h"

#include "Base/Rtl/Assert.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float TWO_PI = 6.2831853f;
constexpr float RATE = (float)PACK_SOUND_RATE;

const PackSoundInfo s_info[PACK_SOUNDS] = {
    {"Wind", 8 * PACK_SOUND_RATE, true},
    {"Waves", 8 * PACK_SOUND_RATE, true},
    {"Theme", 12 * PACK_SOUND_RATE, false},
    {"Click", PACK_SOUND_RATE / 25, false},
    {"Chime", PACK_SOUND_RATE, false},
    {"Knock", PACK_SOUND_RATE / 5, false},
    {"Farewell", PACK_SOUND_RATE, false},
};

// Repeatable white noise from -1 to 1.
class CNoise {
public:
    explicit CNoise(uint32_t seed) : m_state(seed) {}
    float Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return (float)(m_state & 0xFFFF) / 32767.5f - 1.0f;
    }

private:
    uint32_t m_state;
};

// Two one-pole low-pass stages, the cutoff set per sample.
class CLowPass {
public:
    float Run(float x, float cutoffHz) {
        const float a = 1.0f - expf(-TWO_PI * cutoffHz / RATE);
        m_a += a * (x - m_a);
        m_b += a * (m_a - m_b);
        return m_b;
    }

private:
    float m_a = 0, m_b = 0;
};

// A loop of n samples from raw (n + fade samples): the first fade samples blend into what followed the end,
// so the end runs on into the start as raw ran on past it. Equal power, as the blended parts are unrelated.
std::vector<float> Loop(const std::vector<float>& raw, unsigned n) {
    const unsigned fade = (unsigned)raw.size() - n;
    std::vector<float> out(raw.begin(), raw.begin() + n);
    for (unsigned i = 0; i < fade; ++i) {
        const float t = (float)i / (float)fade * (TWO_PI / 4);
        out[i] = raw[i] * sinf(t) + raw[n + i] * cosf(t);
    }
    return out;
}

std::vector<int16_t> ToPcm(const std::vector<float>& x, float peak) {
    float top = 0;
    for (const float v : x) top = std::max(top, fabsf(v));
    const float scale = top > 0 ? peak * 32767.0f / top : 0;
    std::vector<int16_t> out;
    out.reserve(x.size());
    for (const float v : x) out.push_back((int16_t)std::clamp(lrintf(v * scale), -32767L, 32767L));
    return out;
}

// Filtered noise under a slow shape: shape(t) for t from 0 to 1 over the loop gives the level (0 to 1), which
// also opens the filter from lowHz towards highHz. The filter runs a second ahead so that the loop starts
// in its steady state.
template <class Shape>
std::vector<float> ShapedNoise(unsigned n, uint32_t seed, float lowHz, float highHz, float floor, Shape shape) {
    const unsigned fade = PACK_SOUND_RATE / 2, lead = PACK_SOUND_RATE;
    CNoise noise(seed);
    CLowPass filter, rumble;
    std::vector<float> raw;
    raw.reserve(n + fade);
    for (unsigned i = 0; i < lead + n + fade; ++i) {
        const unsigned at = (i + n - lead % n) % n; // the lead-in runs through the loop's last second
        const float level = shape((float)at / (float)n);
        const float w = noise.Next();
        const float y = filter.Run(w, lowHz + (highHz - lowHz) * level) * (floor + (1 - floor) * level) +
                        0.25f * rumble.Run(w, 90);
        if (i >= lead) raw.push_back(y);
    }
    return Loop(raw, n);
}

std::vector<float> Wind(unsigned n) {
    // Gusts: a few slow waves of whole periods over the loop.
    return ShapedNoise(n, 0x5EED1234u, 220, 900, 0.35f, [](float t) {
        return 0.5f + 0.25f * sinf(TWO_PI * t + 0.3f) + 0.15f * sinf(TWO_PI * 3 * t + 1.7f) +
               0.1f * sinf(TWO_PI * 5 * t + 4.1f);
    });
}

std::vector<float> Waves(unsigned n) {
    // Two swells a loop, the second a little smaller: a rise to the crest, then a long wash back to nothing.
    return ShapedNoise(n, 0x0CEA0001u, 180, 1600, 0.1f, [](float t) {
        const float p = fmodf(2 * t, 1.0f), size = t < 0.5f ? 1.0f : 0.75f;
        constexpr float CREST = 0.35f, K = 5.0f;
        if (p < CREST) {
            const float s = sinf(TWO_PI / 4 * p / CREST);
            return size * s * s;
        }
        const float end = expf(-K * (1 - CREST));
        return size * (expf(-K * (p - CREST)) - end) / (1 - end);
    });
}

float NoteHz(int note) {
    return 440.0f * powf(2.0f, (float)(note - 69) / 12.0f);
}

// A soft voice: a sine with two quiet harmonics, a 20 ms rise and a slow fall, added to out from start.
void AddNote(std::vector<float>* out, unsigned start, float hz, float level, float decaySeconds) {
    const unsigned length = std::min<unsigned>((unsigned)(4 * decaySeconds * RATE), (unsigned)out->size() - start);
    for (unsigned i = 0; i < length; ++i) {
        const float t = (float)i / RATE;
        const float envelope = std::min(t / 0.02f, 1.0f) * expf(-t / decaySeconds);
        const float wave = sinf(TWO_PI * hz * t) + 0.3f * sinf(TWO_PI * 2 * hz * t) + 0.1f * sinf(TWO_PI * 3 * hz * t);
        (*out)[start + i] += level * envelope * wave;
    }
}

std::vector<float> Theme(unsigned n) {
    // Four bars of four beats at 80 beats a minute: a pentatonic line over a held pair of notes a bar.
    const struct {
        int note, beats;
    } melody[] = {{64, 1}, {67, 1}, {69, 1}, {67, 1}, {64, 1}, {62, 1}, {60, 2},
                  {62, 1}, {64, 1}, {67, 1}, {69, 1}, {67, 1}, {64, 1}, {60, 2}};
    const int pads[4][2] = {{48, 55}, {45, 52}, {41, 48}, {48, 55}};
    const unsigned beat = n / 16, bar = 4 * beat;
    std::vector<float> out(n);
    unsigned at = 0;
    for (const auto& step : melody) {
        AddNote(&out, at, NoteHz(step.note), 0.35f, 0.6f);
        at += step.beats * beat;
    }
    ASSERT(at == 16 * beat);
    for (unsigned b = 0; b < 4; ++b)
        for (unsigned i = 0; i < bar && b * bar + i < n; ++i) {
            // Each pair swells in and out over its bar.
            const float t = (float)i / RATE, swell = sinf(TWO_PI / 2 * (float)i / (float)bar);
            for (const int note : pads[b]) out[b * bar + i] += 0.1f * swell * sinf(TWO_PI * NoteHz(note) * t);
        }
    // The last half second falls to silence.
    const unsigned fade = PACK_SOUND_RATE / 2;
    for (unsigned i = 0; i < fade; ++i) out[n - fade + i] *= 1.0f - (float)i / fade;
    return out;
}

std::vector<float> Click(unsigned n) {
    CNoise noise(0xC11Cu);
    std::vector<float> out(n);
    for (unsigned i = 0; i < n; ++i) {
        const float t = (float)i / RATE;
        const float attack = std::min(t / 0.0005f, 1.0f);
        out[i] = attack * expf(-t / 0.004f) * (0.7f * sinf(TWO_PI * 1800 * t) + 0.3f * noise.Next());
    }
    return out;
}

std::vector<float> Chime(unsigned n) {
    // A bell-like set of partials, the higher ones fading sooner; the last 50 ms fall to silence.
    const struct {
        float hz, level, decay;
    } partials[] = {{880, 1.0f, 0.45f}, {1320, 0.5f, 0.35f}, {1760, 0.3f, 0.2f}, {2420, 0.15f, 0.12f}};
    std::vector<float> out(n);
    const unsigned fade = PACK_SOUND_RATE / 20;
    for (unsigned i = 0; i < n; ++i) {
        const float t = (float)i / RATE;
        float v = 0;
        for (const auto& p : partials) v += p.level * expf(-t / p.decay) * sinf(TWO_PI * p.hz * t);
        const float tail = i + fade > n ? (float)(n - i) / fade : 1.0f;
        out[i] = std::min(t / 0.003f, 1.0f) * tail * v;
    }
    return out;
}

std::vector<float> Knock(unsigned n) {
    // A low thump with a burst of noise on its front, gone within a fifth of a second.
    CNoise noise(0xB10Bu);
    std::vector<float> out(n);
    for (unsigned i = 0; i < n; ++i) {
        const float t = (float)i / RATE;
        const float attack = std::min(t / 0.001f, 1.0f);
        out[i] =
            attack * (expf(-t / 0.04f) * sinf(TWO_PI * 110 * t) + 0.4f * expf(-t / 0.008f) * noise.Next());
    }
    return out;
}

std::vector<float> Farewell(unsigned n) {
    // Two soft notes a fifth apart, the lower one last; the sound ends in silence.
    std::vector<float> out(n);
    AddNote(&out, 0, NoteHz(67), 0.4f, 0.45f);
    AddNote(&out, n / 3, NoteHz(60), 0.5f, 0.6f);
    const unsigned fade = PACK_SOUND_RATE / 10;
    for (unsigned i = 0; i < fade; ++i) out[n - fade + i] *= 1.0f - (float)i / fade;
    return out;
}

} // namespace

const PackSoundInfo& PackSoundGetInfo(PackSound sound) {
    ASSERT((unsigned)sound < PACK_SOUNDS);
    return s_info[(unsigned)sound];
}

std::vector<int16_t> PackSoundPcm(PackSound sound) {
    const unsigned n = PackSoundGetInfo(sound).samples;
    switch (sound) {
    case PackSound::Wind:
        return ToPcm(Wind(n), 0.4f);
    case PackSound::Waves:
        return ToPcm(Waves(n), 0.5f);
    case PackSound::Theme:
        return ToPcm(Theme(n), 0.5f);
    case PackSound::Click:
        return ToPcm(Click(n), 0.4f);
    case PackSound::Chime:
        return ToPcm(Chime(n), 0.45f);
    case PackSound::Knock:
        return ToPcm(Knock(n), 0.5f);
    case PackSound::Farewell:
        break;
    }
    return ToPcm(Farewell(n), 0.45f);
}
