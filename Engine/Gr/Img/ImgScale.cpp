// ImgScale.cpp: bicubic resampling of ARGB 8888 images with a sharpness-controlled cubic kernel, the source
// repeating as a tile. Built with -ffp-contract=off: the output is fixed bit for bit, and the halving path
// must equal the general path exactly.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Mem.h"

#include <cmath>

namespace {

// Weights of the taps at fraction t past the nearer tap (B2) and one further (B3); the taps before the
// sample use the same functions at 1 - t, so t = 0.5 gives the same numbers on both sides.
float B2(float t, float s) {
    return (s - 2) * t * t * t + (3 - 2 * s) * t * t + s * t;
}
float B3(float t, float s) {
    return s * t * t * t - s * t * t;
}

struct Taps {
    uint32_t index[4];
    float weight[4];
};

uint32_t Wrap(int64_t i, uint32_t size) {
    const int64_t m = i % (int64_t)size;
    return (uint32_t)(m < 0 ? m + size : m);
}

Taps GeneralTaps(uint32_t d, uint32_t destSize, uint32_t sourceSize, float sharpness) {
    const float f = (float)sourceSize * ((float)d + 0.5f) * (1.0f / (float)destSize) - 0.5f;
    const float fl = floorf(f);
    const float t = f - fl;
    const int64_t i = (int64_t)fl;
    Taps taps;
    for (int k = 0; k < 4; ++k) taps.index[k] = Wrap(i - 1 + k, sourceSize);
    taps.weight[0] = B3(1 - t, sharpness);
    taps.weight[1] = B2(1 - t, sharpness);
    taps.weight[2] = B2(t, sharpness);
    taps.weight[3] = B3(t, sharpness);
    return taps;
}

uint32_t Round255(float v) {
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    return (uint32_t)roundf(v);
}

// One destination pixel from 4 x 4 taps. Both paths come here, so they agree bit for bit.
uint32_t Filter(const uint32_t* const* rows, const Taps& ty, const Taps& tx) {
    float w[16];
    uint32_t p[16];
    float alpha = 0;
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned i = 0; i < 4; ++i) {
            w[j * 4 + i] = ty.weight[j] * tx.weight[i];
            p[j * 4 + i] = rows[j][tx.index[i]];
            alpha += w[j * 4 + i] * (float)PixA(p[j * 4 + i]);
        }
    const float clamped = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    const uint32_t a = Round255(clamped);
    float sum[3] = {0, 0, 0};
    if (a == 0 || a == 255) {
        for (unsigned k = 0; k < 16; ++k)
            for (unsigned c = 0; c < 3; ++c) sum[c] += w[k] * (float)((p[k] >> (8 * c)) & 0xFF);
    } else {
        // Why: weighting colour by alpha keeps transparent neighbours from darkening the edge.
        for (unsigned k = 0; k < 16; ++k)
            for (unsigned c = 0; c < 3; ++c)
                sum[c] += w[k] * (float)PixA(p[k]) * (float)((p[k] >> (8 * c)) & 0xFF);
        for (float& s : sum) s /= clamped;
    }
    return a << 24 | Round255(sum[2]) << 16 | Round255(sum[1]) << 8 | Round255(sum[0]);
}

bool IsPow2(uint32_t v) {
    return v && !(v & (v - 1));
}

void ScaleHalving(uint32_t* dest, const Coord2u& destDims, const uint32_t* source, const Coord2u& sourceDims,
                  float sharpness) {
    const float b12 = B2(0.5f, sharpness), b03 = B3(0.5f, sharpness);
    ASSERT(b12 == B2(0.5f, sharpness));
    ASSERT(b03 == B3(0.5f, sharpness));
    const uint32_t maskX = sourceDims.x - 1, maskY = sourceDims.y - 1;
    Taps tx = {{0, 0, 0, 0}, {b03, b12, b12, b03}}, ty = tx;
    for (uint32_t y = 0; y < destDims.y; ++y) {
        const uint32_t* rows[4];
        for (uint32_t k = 0; k < 4; ++k) rows[k] = source + (size_t)((2 * y - 1 + k) & maskY) * sourceDims.x;
        for (uint32_t x = 0; x < destDims.x; ++x) {
            for (uint32_t k = 0; k < 4; ++k) tx.index[k] = (2 * x - 1 + k) & maskX;
            dest[(size_t)y * destDims.x + x] = Filter(rows, ty, tx);
        }
    }
}

} // namespace

void ImgScaleBicubicGeneral(uint32_t* dest, const Coord2u& destDims, const uint32_t* source,
                            const Coord2u& sourceDims, float sharpness) {
    Taps* columns = (Taps*)MEM_ALLOC((unsigned)(sizeof(Taps) * destDims.x));
    for (uint32_t x = 0; x < destDims.x; ++x)
        columns[x] = GeneralTaps(x, destDims.x, sourceDims.x, sharpness);
    for (uint32_t y = 0; y < destDims.y; ++y) {
        const Taps ty = GeneralTaps(y, destDims.y, sourceDims.y, sharpness);
        const uint32_t* rows[4];
        for (unsigned k = 0; k < 4; ++k) rows[k] = source + (size_t)ty.index[k] * sourceDims.x;
        for (uint32_t x = 0; x < destDims.x; ++x)
            dest[(size_t)y * destDims.x + x] = Filter(rows, ty, columns[x]);
    }
    MemFree(columns);
}

void ImgScaleBicubic(uint32_t* dest, const Coord2u& destDims, const uint32_t* source,
                     const Coord2u& sourceDims, float sharpness) {
    ASSERT(destDims.x && destDims.y && sourceDims.x && sourceDims.y);
    const bool halving = IsPow2(destDims.x) && IsPow2(destDims.y) && sourceDims.x == 2 * destDims.x &&
                         sourceDims.y == 2 * destDims.y;
    if (halving)
        ScaleHalving(dest, destDims, source, sourceDims, sharpness);
    else
        ImgScaleBicubicGeneral(dest, destDims, source, sourceDims, sharpness);
}
