// Color.h: colour conversions between RGB and HSL (channels as floats from 0 to 1) and the average of byte
// colours. Pure; any thread.
#pragma once

#include "Base/Rtl/Types.h"

// For count (> 0) colours of 3 bytes each at rgbBytes, writes 3 bytes to out: each channel's average with the
// fraction taken upward, 255 - (sum of (255 - byte)) / count.
void ColorAverage(unsigned count, const uint8_t* rgbBytes, uint8_t* out);

// Hue, saturation and lightness to red, green and blue; a hue outside 0..1 is brought in by one turn.
void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b);
// Red, green and blue to hue, saturation and lightness; a grey gives hue and saturation 0.
void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l);
// One channel of ColorHslToRgb from the two lightness bounds m1 <= m2 and the channel's hue; clamped to 0..1.
float ColorHueToChannel(float m1, float m2, float h);
