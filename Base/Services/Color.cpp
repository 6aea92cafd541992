// Color.cpp: the HSL conversions with their six-digit third constants, and the byte average.
#include "Base/Services/Color.h"

#include "Base/Rtl/Assert.h"

namespace {

// Why six-digit decimals and not exact thirds: dye colours must come out bit for bit as the game's other
// tools compute them, and those use these constants.
constexpr float ONE_THIRD = 0.333333f;
constexpr float TWO_THIRDS = 0.666666f;

} // namespace

void ColorAverage(unsigned count, const uint8_t* rgbBytes, uint8_t* out) {
    ASSERT(count);
    for (unsigned k = 0; k < 3; ++k) {
        uint64_t sum = 0;
        // Summing the complements turns the truncating division into rounding up: bytes 0 and 1
        // give 509 / 2 = 254, hence 1.
        for (unsigned i = 0; i < count; ++i) sum += 255u - rgbBytes[3 * i + k];
        out[k] = (uint8_t)(255u - sum / count);
    }
}

float ColorHueToChannel(float m1, float m2, float h) {
    // One turn suffices for hues from 0 to 1 shifted by a third either way.
    if (h < 0.0f)
        h += 1.0f;
    else if (h > 1.0f)
        h -= 1.0f;
    float value;
    // Over one turn the channel climbs from m1 to m2 in the first sixth, holds m2 to one half,
    // falls back by two thirds and then stays at m1.
    if (6.0f * h < 1.0f)
        value = m1 + (m2 - m1) * 6.0f * h;
    else if (2.0f * h < 1.0f)
        value = m2;
    else if (3.0f * h < 2.0f)
        value = m1 + (m2 - m1) * (TWO_THIRDS - h) * 6.0f;
    else
        value = m1;
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b) {
    if (s == 0.0f) {
        *r = *g = *b = l;
        return;
    }
    // m1 and m2 lie equally far from l. Hue 0, saturation 1 and lightness 0.5 give m2 = 1 and m1 =
    // 0, hence pure red.
    float m2 = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    float m1 = 2.0f * l - m2;
    *r = ColorHueToChannel(m1, m2, h + ONE_THIRD);
    *g = ColorHueToChannel(m1, m2, h);
    *b = ColorHueToChannel(m1, m2, h - ONE_THIRD);
}

void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l) {
    float max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    float min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    *l = (max + min) / 2.0f;
    // Greys must leave here, as d would be 0 and is a divisor below.
    if (max == min) {
        *h = *s = 0.0f;
        return;
    }
    float d = max - min;
    *s = *l < 0.5f ? d / (max + min) : d / (2.0f - max - min);
    // The halves cancel in the differences below: (1, 0.5, 0) gives dG 0.583 and dB 0.667, hence
    // hue 0.083.
    float dR = ((max - r) / 6.0f + d / 2.0f) / d;
    float dG = ((max - g) / 6.0f + d / 2.0f) / d;
    float dB = ((max - b) / 6.0f + d / 2.0f) / d;
    float hue;
    if (r == max)
        hue = dB - dG;
    else if (g == max)
        hue = ONE_THIRD + dR - dB;
    else
        hue = TWO_THIRDS + dG - dR;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.083, stored as 0.917.
    if (hue < 0.0f)
        hue += 1.0f;
    else if (hue > 1.0f)
        hue -= 1.0f;
    *h = hue;
}
