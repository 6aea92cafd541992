// SmxDspEffect.h: what the built-in effect units share: their fields after the unit's base, the output
// format they size themselves by, the channel-mask tests, block copies, the printed values, the defaults
// put in force at creation, and the quarter-wave cosine table of the modulated effects.
#pragma once

#include "Smx/src/SmxDsp.h"

#include <cstddef>
#include <cstdint>

namespace Smx {

// Channels an effect's mask can name.
constexpr int EFFECT_MASK_CHANNELS = 16;

// The effect's fields lie in the unit's object right after its base.
template <class F> F& effectFields(DSPState* state) {
    static_assert(sizeof(DSPFilter) % alignof(F) == 0);
    return *reinterpret_cast<F*>(reinterpret_cast<char*>(state->instance) + sizeof(DSPFilter));
}

// The system's software format; RESULT_NOT_STARTED for a unit without a system. Each out optional.
Result effectOutputFormat(DSPState* state, int* rate, int* channels, int* maxInputChannels = nullptr);
Result effectLock(DSPState* state); // the system's DSP lock, when there is a system
Result effectUnlock(DSPState* state);

// Whether any of the first channels (at most 16) has its bit set; whether channel c does.
bool effectAnyChannelOn(uint16_t mask, int channels);
inline bool effectChannelOn(uint16_t mask, int c) {
    return c < EFFECT_MASK_CHANNELS && (mask & (1u << c));
}
void effectCopy(const float* in, float* out, unsigned length, int channels);
void effectCopyChannel(const float* in, float* out, unsigned length, int channels, int c);

// Writes value and, when text is given, the value printed with format (at most 15 characters).
Result effectPrint(float value, const char* format, float* out, char* text);

// The library's callback that does nothing and returns 0 (release and reset of effects without memory).
Result dspNoOp(DSPState* state);

// The unit's own setParameter with each default in index order; the first failure is returned.
Result effectSetDefaults(DSPState* state);

DSPDescriptor effectDescriptor(const char* name, int type, const DSPParameterDesc* parameters, int count,
                               size_t fields, FDspCreate create, FDspRelease release, FDspReset reset,
                               FDspRead read, FDspSetParameter set, FDspGetParameter get);

// cos(i * pi / 16384) for i < 8192, a quarter wave; cosineOf(x) = cos(2 pi x), only x's fraction counts.
struct CosineTable {
    static constexpr int SIZE = 8192;
    float t[SIZE];
    void fill();
    float cosineOf(float x) const {
        // Why the fraction first: a long-running phase times 32768 would leave the integers.
        const float f = x - __builtin_truncf(x);
        int b = f == f ? int(f * 32768.0f) : 0;
        b = (b < 0 ? -b : b) & 32767;
        switch (b >> 13) {
        case 0:
            return t[b];
        case 1:
            return -t[16383 - b];
        case 2:
            return -t[b - 16384];
        default:
            return t[32767 - b];
        }
    }
};

// The process-wide table, filled on first use and kept for the life of the process (any thread).
const CosineTable& sharedCosineTable();

} // namespace Smx
