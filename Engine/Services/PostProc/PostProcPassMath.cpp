// PostProcPassMath.cpp: the numbers the full-screen passes hand their materials.
#include "Engine/Services/PostProc/PostProcPassMath.h"

#include <cmath>

namespace {

// Turns pass settings and surface sizes into the four-float vectors, rectangles, inverse matrix
// and grid that full-screen drawing needs. The functions keep no state and write to buffers the
// caller provides, so they can be called in any order. Sizes become fractions through Inv and
// Ratio, which give 0 for an empty surface instead of dividing by zero.
constexpr float kPi = 3.14159265358979f;
constexpr float kSsaoRadius = 40.0f;
constexpr float kSsaoHorizonBiasDegrees = 15.0f;
constexpr float kSsaoExponent = 0.9f;

void Set4(float* out, float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// Keeps an amount of 0 visible to the materials as a small positive value.
float EncodeAmount(float amount) {
    // Maps 0..1 to 0.008..0.988; 0.5 becomes 0.498. Inputs are not clamped.
    return 0.98f * amount + 0.008f;
}

float Inv(unsigned side) {
    return side ? 1.0f / float(side) : 0.0f;
}

float Ratio(unsigned part, unsigned whole) {
    return whole ? float(part) / float(whole) : 0.0f;
}

} // namespace

PostProcDims PostProcGetDims(unsigned width, unsigned height, unsigned slot) {
    // Shifts round down, so a quarter of 1366x768 is 341x192. A side shorter than the divisor
    // becomes 0, which Inv and Ratio accept.
    if (slot == POST_SURFACE_HALF_A || slot == POST_SURFACE_HALF_B) return {width >> 1, height >> 1};
    if (slot == POST_SURFACE_QUARTER_A || slot == POST_SURFACE_QUARTER_B) return {width >> 2, height >> 2};
    return {width, height};
}

void PostProcDimsInv(const PostProcDims& dims, float* out) {
    Set4(out, Inv(dims.width), Inv(dims.height), 0.0f, 0.0f);
}

void PostProcBloomAmount(float bloom, float* out) {
    const float b = EncodeAmount(bloom);
    Set4(out, b, b, b, b);
}

void PostProcSaturation(float saturation, float* out) {
    const float s = EncodeAmount(saturation);
    Set4(out, s, s, s, s);
}

void PostProcTintColour(const float* rgb, float amount, float* colour, float* complement) {
    // The amount sits in the fourth component of both vectors. A tint of (1, 0.5, 0.25) gives the
    // complement (0, 0.5, 0.75).
    Set4(colour, rgb[0], rgb[1], rgb[2], amount);
    Set4(complement, 1.0f - rgb[0], 1.0f - rgb[1], 1.0f - rgb[2], amount);
}

void PostProcMotionBlurParams(float amount, float zoom, float* out) {
    // Read as an offset and a scale, the first two values keep the centre fixed, since offset +
    // scale / 2 is 0.5 for any zoom. Zoom 1 gives 0 and 1, no change; zoom 1.1 gives 0.05 and 0.9,
    // the range 0.05..0.95.
    Set4(out, (zoom - 1.0f) / 2.0f, 2.0f - zoom, 0.0f, amount);
}

void PostProcDistortParams(float amplitude, float frequency, float phase, float* out) {
    // Frequency counts half turns: 2 becomes 2 pi, one full wave per unit. The phase is passed on
    // unscaled, so it is in radians.
    Set4(out, amplitude, frequency * kPi, phase, 0.0f);
}

void PostProcBlurParams(const PostProcDims& source, float scale, float* out) {
    Set4(out, Inv(source.width), Inv(source.height), 0.0f, scale);
}

void PostProcSsaoParams(float* out) {
    // The angle is converted from degrees: 15 becomes about 0.262 radians.
    Set4(out, kSsaoRadius, kSsaoHorizonBiasDegrees * kPi / 180.0f, kSsaoExponent, 0.0f);
}

// Divides the adjugate by the determinant. The s values are minors of rows 0 and 1, the c values
// of rows 2 and 3. m and inv must not overlap, because m is still read while inv is being written.
void PostProcInvertMatrix(const float* m, float* inv) {
    // Cofactors by 2 x 2 minors of the lower and upper row pairs.
    const float s0 = m[0] * m[5] - m[4] * m[1], s1 = m[0] * m[6] - m[4] * m[2];
    const float s2 = m[0] * m[7] - m[4] * m[3], s3 = m[1] * m[6] - m[5] * m[2];
    const float s4 = m[1] * m[7] - m[5] * m[3], s5 = m[2] * m[7] - m[6] * m[3];
    const float c5 = m[10] * m[15] - m[14] * m[11], c4 = m[9] * m[15] - m[13] * m[11];
    const float c3 = m[9] * m[14] - m[13] * m[10], c2 = m[8] * m[15] - m[12] * m[11];
    const float c1 = m[8] * m[14] - m[12] * m[10], c0 = m[8] * m[13] - m[12] * m[9];
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Written as a negated comparison so that a NaN determinant also ends here. Zero, tiny and
    // negative determinants give an all-zero result too.
    if (!(det > 1e-8f)) {
        for (int i = 0; i < 16; ++i) inv[i] = 0.0f;
        return;
    }
    const float d = 1.0f / det;
    inv[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * d;
    inv[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * d;
    inv[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * d;
    inv[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * d;
    inv[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * d;
    inv[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * d;
    inv[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * d;
    inv[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * d;
    inv[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * d;
    inv[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * d;
    inv[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * d;
    inv[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * d;
    inv[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * d;
    inv[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * d;
    inv[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * d;
    inv[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * d;
}

void PostProcHdSourceViewport(const PostProcDims& source, unsigned usedWidth, unsigned usedHeight,
                              float* out) {
    // Texture rows count from the top, so the bottom-left part ends at 1: 320x180 used of 640x360
    // gives (0, 0.5, 0.5, 1).
    Set4(out, 0.0f, 1.0f - Ratio(usedHeight, source.height), Ratio(usedWidth, source.width), 1.0f);
}

void PostProcHdDownViewport(const PostProcDims& dest, unsigned usedWidth, unsigned usedHeight, float* out) {
    // Viewport y starts at the bottom, unlike the source rectangle. A used 640x360 drawn into a
    // 640x360 surface fills (0, 0, 0.5, 0.5); odd sizes round down.
    Set4(out, 0.0f, 0.0f, Ratio(usedWidth >> 1, dest.width), Ratio(usedHeight >> 1, dest.height));
}

void PostProcHdUpViewport(const PostProcDims& dest, unsigned usedWidth, unsigned usedHeight, float* out) {
    // The level doubles in size: a used 160x90 covers 320x180, half of each side of a 640x360
    // dest.
    Set4(out, 0.0f, 0.0f, Ratio(2 * usedWidth, dest.width), Ratio(2 * usedHeight, dest.height));
}

void PostProcBuildGridGeometry(float* vertices, uint16_t* indices) {
    const unsigned side = POSTPROC_GRID_SIDE;
    for (unsigned row = 0; row < side; ++row) {
        for (unsigned column = 0; column < side; ++column) {
            float* v = vertices + 3 * (row * side + column);
            // Dividing by side - 1 puts the last row and column exactly at 1, so side must be at
            // least 2.
            v[0] = float(column) / float(side - 1);
            v[1] = float(row) / float(side - 1);
            v[2] = 0.0f;
        }
    }
    for (unsigned row = 0; row + 1 < side; ++row) {
        for (unsigned column = 0; column + 1 < side; ++column) {
            // Indices are 16 bits, so side * side must not exceed 65536. With side 3, the first
            // cell is 0, 1, 3 and 3, 1, 4, the same winding as the screen quad.
            const uint16_t a = uint16_t(row * side + column);
            const uint16_t cell[6] = {a,
                                      uint16_t(a + 1),
                                      uint16_t(a + side),
                                      uint16_t(a + side),
                                      uint16_t(a + 1),
                                      uint16_t(a + side + 1)};
            for (uint16_t index : cell) *indices++ = index;
        }
    }
}
