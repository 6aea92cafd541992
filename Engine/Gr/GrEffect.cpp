// GrEffect.cpp: what the particle effects share: draws of the runtime's generator as fractions, ranges and
// random vectors, and the resampling of colour keys into a ramp over age.
#include "Engine/Gr/GrEffectLocal.h"

#include "Base/Rtl/Random.h"

float GrEffectRandUnit() {
    return (float)RandomRand() / RANDOM_RAND_MAX;
}

float GrEffectRandRange(const GrRange& r) {
    if (r.range == 0) return r.min;
    return r.min + (float)RandomRand() * r.range / RANDOM_RAND_MAX;
}

GrRange GrEffectRange(const GrMinMax& m) {
    return {m.min, m.max - m.min};
}

MathVec3 GrEffectRandVector(const GrRange& r) {
    if (r.min == 0 && r.range == 0) return {0, 0, 0};
    MathVec3 v;
    if (r.min == 0) {
        const float limit = r.range * r.range;
        do {
            v.x = 2 * r.range * RandomRand() / RANDOM_RAND_MAX - r.range;
            v.y = 2 * r.range * RandomRand() / RANDOM_RAND_MAX - r.range;
            v.z = 2 * r.range * RandomRand() / RANDOM_RAND_MAX - r.range;
        } while (MathVec3LengthSq(v) > limit);
        return v;
    }
    float lengthSq;
    do {
        v.x = 2.0f * RandomRand() / RANDOM_RAND_MAX - 1;
        v.y = 2.0f * RandomRand() / RANDOM_RAND_MAX - 1;
        v.z = 2.0f * RandomRand() / RANDOM_RAND_MAX - 1;
        lengthSq = MathVec3LengthSq(v);
    } while (lengthSq == 0 || lengthSq > 1);
    float length = lengthSq;
    MathFastSqrt(&length);
    const float scale = GrEffectRandRange(r) / length;
    return {v.x * scale, v.y * scale, v.z * scale};
}

namespace {

uint32_t MixColor(uint32_t previous, uint32_t current, float f) {
    // Why: key times come from model files; NaN times give a NaN share, which must not reach the conversion.
    if (!(f >= 0)) f = 0;
    if (f > 1) f = 1;
    uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const float a = (float)((previous >> shift) & 0xFF);
        const float b = (float)((current >> shift) & 0xFF);
        out |= (uint32_t)((1 - f) * a + f * b) << shift;
    }
    return out;
}

} // namespace

void GrEffectResampleColors(unsigned count, float rate, bool accumulate, unsigned keyCount,
                            const float* keyTime, const uint32_t* keyColor, uint32_t* out) {
    GrEffectWalkKeys(
        count, rate, accumulate, keyCount, keyTime,
        [&](unsigned k, unsigned p, unsigned c, float f) { out[k] = MixColor(keyColor[p], keyColor[c], f); });
}
