// Mp3Requantize.cpp: quantised lines become spectral values: requantisation with scale factors and gains,
// mid/side and intensity stereo, the reordering of short-block lines and the alias-reduction butterflies.
#include "Engine/Sound/Mp3/Mp3Local.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the quantised lines of a granule into spectral values ready for synthesis.
// Mp3RequantizeBuild must fill the shared power, gain, reorder and butterfly tables first.
// Mp3Requantize then scales one channel, Mp3StereoReorder combines the channels and moves
// short-block lines to their output places, and Mp3Antialias works in place on that output. The
// stages depend on nonzero, scalefac, intensityScale and lsfMaxPos as the Huffman stage left them;
// nonzero is kept per channel, not per granule, so a channel must be requantised before its next
// granule is decoded.
constexpr int POWER_ENTRIES = 8208;
// Why a marker apart from position 7: 7 is only illegal in MPEG-1; an MPEG-2 band with 4-bit factors may
// carry intensity position 7.
constexpr int NO_INTENSITY = 255;
constexpr int MPEG1_ILLEGAL_POSITION = 7;
constexpr float INV_SQRT2 = 0.70710677f;

float* s_power;
float s_scaleGain[256];
float s_subblockGain[256];
// Maps a line in stream order to its place in the output, one row per band layout.
int16_t s_reorder[MP3_BAND_ROWS][MP3_LINES];
float s_cs[8], s_ca[8];

// Extra amounts added to the long-band scale factors when preflag is set.
const int PRETAB[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
const float ALIAS_C[8] = {-0.6f, -0.535f, -0.33f, -0.185f, -0.095f, -0.041f, -0.0142f, -0.0037f};

bool IsShort(const Mp3SideChannel& s) { return s.window_switching_flag && s.block_type == 2 && !s.mixed_block_flag; }
bool IsMixed(const Mp3SideChannel& s) { return s.window_switching_flag && s.block_type == 2 && s.mixed_block_flag; }


// Lines are sign and magnitude, not two's complement: 16392 is 16384 | 8 and gives -16, since 8 to
// the power 4/3 is 16.
float Power(int line) {
    int magnitude = line & (MP3_LINE_NEGATIVE - 1);
    if (magnitude >= POWER_ENTRIES)
        magnitude = POWER_ENTRIES - 1;
    const float v = s_power[magnitude];
    return (line & MP3_LINE_NEGATIVE) ? -v : v;
}

// The clamp covers the upper end only; callers must pass an index of 0 or more.
float Gain(int index) { return s_scaleGain[index < 255 ? index : 255]; }

// Requantises the short bands from firstBand on, each band's three windows in turn.
void RequantizeShort(const Mp3Decoder* mp, int gr, int ch, const int16_t* lines, float* values, int firstBand,
                     float g) {
    const Mp3SideChannel& s = mp->side[gr][ch];
    const int32_t* sfShort = mp->scalefac[gr][ch] + 23;
    const Mp3Bands& bands = Mp3BandsOf(mp);
    const int limit = mp->nonzero[ch];
    for (int b = firstBand; b < 13; ++b) {
        const int width = bands.shortStart[b + 1] - bands.shortStart[b];
        int line = 3 * bands.shortStart[b];
        for (int w = 0; w < 3; ++w) {
            // A subblock gain of 1 divides by 4. A scale factor of 2 divides by 2, or by 4 when
            // scalefac_scale is 1.
            const float gain = g * s_subblockGain[s.subblock_gain[w]] *
                               Gain((s.scalefac_scale + 1) * sfShort[w * 13 + b]);
            for (int j = 0; j < width && line < limit; ++j, ++line)
                values[line] = Power(lines[line]) * gain;
            // The remaining values are already 0, because Mp3Requantize clears the array first.
            if (line >= limit)
                return;
        }
    }
}

// Per-line scratch. ratio is filled for MPEG-1 and factors otherwise, and just for lines whose
// position is not NO_INTENSITY, so test position before reading either. factors holds 576 left
// values, then 576 right ones.
struct Intensity {
    uint8_t position[MP3_LINES];
    float ratio[MP3_LINES];
    float factors[2 * MP3_LINES];
};

int LastNonzero(const float* values, int from, int to) {
    for (int i = to - 1; i >= from; --i)
        if (values[i] != 0.0f)
            return i;
    return -1;
}

void MarkLongBands(const Mp3Decoder* mp, int gr, const float* right, int endLine, uint8_t* position) {
    const Mp3Bands& bands = Mp3BandsOf(mp);
    const int32_t* sf = mp->scalefac[gr][1];
    const int last = LastNonzero(right, 0, endLine);
    for (int b = 0; b < 22 && bands.longStart[b] < endLine; ++b) {
        if (bands.longStart[b] <= last)
            continue;
        const int end = bands.longStart[b + 1] < endLine ? bands.longStart[b + 1] : endLine;
        // Band 21 has no position of its own: it takes band 20's, or stays unmarked if band 20 is.
        const int p = b < 21 ? sf[b] : (position[bands.longStart[20]] == NO_INTENSITY ? -1 : sf[20]);
        if (p < 0)
            continue;
        // The cap at 254 keeps a position from being mistaken for NO_INTENSITY.
        for (int l = bands.longStart[b]; l < end; ++l)
            position[l] = uint8_t(p > 254 ? 254 : p);
    }
}

// Marks the short bands from firstBand on; returns whether any window held a nonzero right line there.
bool MarkShortBands(const Mp3Decoder* mp, int gr, const float* right, int firstBand, uint8_t* position) {
    const Mp3Bands& bands = Mp3BandsOf(mp);
    const int32_t* sfShort = mp->scalefac[gr][1] + 23;
    bool anyNonzero = false;
    // Each window has its own boundary, so one may use intensity in a band where another does not.
    for (int w = 0; w < 3; ++w) {
        int startBand = firstBand;
        for (int b = 12; b >= firstBand; --b) {
            const int width = bands.shortStart[b + 1] - bands.shortStart[b];
            const int from = 3 * bands.shortStart[b] + w * width;
            if (LastNonzero(right, from, from + width) >= 0) {
                startBand = b + 1;
                anyNonzero = true;
                break;
            }
        }
        for (int b = startBand; b < 13; ++b) {
            const int width = bands.shortStart[b + 1] - bands.shortStart[b];
            const int from = 3 * bands.shortStart[b] + w * width;
            // Band 12 has no position in the stream and borrows band 11's.
            const int p = sfShort[w * 13 + (b < 12 ? b : 11)];
            for (int l = from; l < from + width; ++l)
                position[l] = uint8_t(p > 254 ? 254 : p);
        }
    }
    return anyNonzero;
}

// The illegal position of a line's band (MPEG-2): the largest scale factor value the reader recorded.
int LsfMaxPosition(const Mp3Decoder* mp, int gr, int line) {
    const Mp3SideChannel& s = mp->side[gr][0];
    const Mp3Bands& bands = Mp3BandsOf(mp);
    const bool shortPart = IsShort(s) || (IsMixed(s) && line >= 36);
    if (!shortPart) {
        int b = 0;
        while (b < 21 && bands.longStart[b + 1] <= line)
            ++b;
        return mp->lsfMaxPos[b < 21 ? b : 20];
    }
    int b = 0;
    while (b < 12 && 3 * bands.shortStart[b + 1] <= line)
        ++b;
    const int width = bands.shortStart[b + 1] - bands.shortStart[b];
    const int w = (line - 3 * bands.shortStart[b]) / width;
    return mp->lsfMaxPos[23 + w * 13 + (b < 12 ? b : 11)];
}

void MarkIntensity(const Mp3Decoder* mp, int gr, const float* right, Intensity* in) {
    const Mp3SideChannel& left = mp->side[gr][0];
    if (IsShort(left)) {
        MarkShortBands(mp, gr, right, 0, in->position);
    } else if (IsMixed(left)) {
        // The long part of a mixed block is considered only if no short window holds a nonzero
        // right line, since those lines lie above it.
        if (!MarkShortBands(mp, gr, right, 3, in->position))
            MarkLongBands(mp, gr, right, 36, in->position);
    } else {
        MarkLongBands(mp, gr, right, MP3_LINES, in->position);
    }
    const float io = mp->intensityScale ? 0.70710677f : 0.8408964f;
    for (int l = 0; l < MP3_LINES; ++l) {
        const int p = in->position[l];
        if (p == NO_INTENSITY)
            continue;
        // An illegal position returns the line to plain or mid/side decoding.
        if (mp->header.mpeg1 ? p == MPEG1_ILLEGAL_POSITION : p == LsfMaxPosition(mp, gr, l))
            in->position[l] = NO_INTENSITY;
        else if (mp->header.mpeg1)
            in->ratio[l] = std::tan(float(p) * 0.2617994f);
        else
            Mp3LsfIntensityFactors(p, io, l, in->factors);
    }
}

void Place(const Mp3SideChannel& s, int row, int line, float value, float* out) {
    // The first 36 lines of a mixed block are long and keep their place.
    const bool reorder = IsShort(s) || (IsMixed(s) && line >= 36);
    out[reorder ? s_reorder[row][line] : line] = value;
}

} // namespace

void Mp3RequantizeBuild() {
    // Owned by this table until Mp3RequantizeFree; building twice without it would lose the first
    // block.
    s_power = static_cast<float*>(std::malloc(sizeof(float) * POWER_ENTRIES));
    if (!s_power)
        std::abort();
    // The quotient is rounded to float before it is widened, so writing 4.0 / 3.0 would change
    // table values.
    const double e = double(4.0f / 3.0f);
    for (int i = 0; i < POWER_ENTRIES; ++i)
        s_power[i] = float(std::pow(double(i), e));
    for (int i = 0; i < 256; ++i) {
        s_scaleGain[i] = float(std::pow(2.0, -i / 2.0));
        s_subblockGain[i] = float(std::pow(2.0, -2.0 * i));
    }
    for (int i = 0; i < 8; ++i) {
        // Scaling by the root makes cs² + ca² = 1, so each butterfly is a rotation: c = -0.6 gives
        // about 0.857 and -0.514.
        const double c = ALIAS_C[i], root = std::sqrt(1.0 + c * c);
        s_cs[i] = float(1.0 / root);
        s_ca[i] = float(c / root);
    }
    // The row order of the band tables: 22,050, 24,000, 16,000, 44,100, 48,000, 32,000, 8,000 Hz.
    for (int row = 0; row < MP3_BAND_ROWS; ++row) {
        // A blank decoder with just these header fields set makes Mp3BandsOf return the wanted
        // row; row 6 needs the MPEG-2.5 flag with index 2.
        Mp3Decoder probe{};
        probe.header.mpeg1 = row / 3 == 1;
        probe.header.mpeg25 = row == 6;
        probe.header.sampleRateIndex = row % 3 + (row == 6 ? 2 : 0);
        const Mp3Bands& bands = Mp3BandsOf(&probe);
        for (int b = 0; b < 13; ++b) {
            const int s = bands.shortStart[b], n = bands.shortStart[b + 1] - s;
            for (int w = 0; w < 3; ++w)
                for (int j = 0; j < n; ++j) {
                    const int k = s + j;
                    s_reorder[row][3 * s + w * n + j] = int16_t(18 * (k / 6) + 6 * w + k % 6);
                }
        }
    }
}

void Mp3RequantizeFree() {
    std::free(s_power);
    s_power = nullptr;
}

void Mp3Requantize(const Mp3Decoder* mp, int gr, int ch, const int16_t lines[578], float values[576]) {
    const Mp3SideChannel& s = mp->side[gr][ch];
    const int32_t* sf = mp->scalefac[gr][ch];
    const Mp3Bands& bands = Mp3BandsOf(mp);
    // A global gain of 210 means a factor of 1, and four steps more double it.
    const float g = std::pow(2.0f, float(s.global_gain - 210) * 0.25f);
    const int limit = mp->nonzero[ch];
    std::memset(values, 0, sizeof(float) * MP3_LINES);
    if (IsShort(s)) {
        RequantizeShort(mp, gr, ch, lines, values, 0, g);
        return;
    }
    const int longEnd = IsMixed(s) ? 36 : MP3_LINES;
    for (int b = 0; b < 22 && bands.longStart[b] < longEnd; ++b) {
        // With factor 2, preflag 1 and scalefac_scale 0, band 11 gets index 3, a gain of about
        // 0.354.
        const float gain = g * Gain((s.scalefac_scale + 1) * (sf[b] + s.preflag * PRETAB[b]));
        const int end = bands.longStart[b + 1] < longEnd ? bands.longStart[b + 1] : longEnd;
        for (int l = bands.longStart[b]; l < end && l < limit; ++l)
            values[l] = Power(lines[l]) * gain;
    }
    if (IsMixed(s))
        RequantizeShort(mp, gr, ch, lines, values, 3, g);
}

void Mp3LsfIntensityFactors(int position, float io, int line, float* factors) {
    const auto power = [io](int n) {
        if (n > 8)
            return std::pow(io, float(n));
        float v = 1.0f;
        for (int i = 0; i < n; ++i)
            v *= io;
        return v;
    };
    // Odd positions weaken the left channel, even ones the right, and 0 neither. Position 3 gives
    // left io² and right 1; position 4 gives left 1 and right io².
    float left = 1.0f, right = 1.0f;
    if (position & 1)
        left = power((position + 1) / 2);
    else if (position)
        right = power(position / 2);
    factors[line] = left;
    factors[MP3_LINES + line] = right;
}

void Mp3StereoReorder(const Mp3Decoder* mp, int gr, float values[2][576], float out[2][576]) {
    const int row = Mp3BandRow(mp);
    if (mp->channels == 1) {
        for (int l = 0; l < MP3_LINES; ++l)
            Place(mp->side[gr][0], row, l, values[0][l], out[0]);
        return;
    }
    const bool joint = mp->header.mode == 1;
    const bool midSide = joint && (mp->header.modeExtension & 2);
    const bool intensity = joint && (mp->header.modeExtension & 1);
    // Why on the stack: decoders on several threads must never share this scratch.
    Intensity in;
    std::memset(in.position, NO_INTENSITY, sizeof(in.position));
    if (intensity)
        MarkIntensity(mp, gr, values[1], &in);
    for (int l = 0; l < MP3_LINES; ++l) {
        const float m = values[0][l], s = values[1][l];
        float left, right;
        // Intensity takes precedence over mid/side: on a marked line both outputs come from
        // channel 0 and s is ignored.
        if (in.position[l] == NO_INTENSITY) {
            left = midSide ? (m + s) * INV_SQRT2 : m;
            right = midSide ? (m - s) * INV_SQRT2 : s;
        } else if (mp->header.mpeg1) {
            // The ratio is tan(p × π/12): position 3 gives 1, so each side gets half of m, while
            // position 0 sends all of it right.
            const float ratio = in.ratio[l];
            left = m * ratio / (1.0f + ratio);
            right = m / (1.0f + ratio);
        } else {
            left = m * in.factors[l];
            right = m * in.factors[MP3_LINES + l];
        }
        // Reordering comes last because bands and intensity positions are defined on stream order.
        // Each channel is placed by its own block type.
        Place(mp->side[gr][0], row, l, left, out[0]);
        Place(mp->side[gr][1], row, l, right, out[1]);
    }
}

void Mp3Antialias(const Mp3Decoder* mp, int gr, int ch, float out[576]) {
    const Mp3SideChannel& s = mp->side[gr][ch];
    if (IsShort(s))
        return;
    const int boundaries = IsMixed(s) ? 1 : 31;
    for (int k = 1; k <= boundaries; ++k)
        for (int i = 0; i < 8; ++i) {
            // Both values are read before either is written. The pairs mirror around the boundary:
            // for k = 1 they run from 17 and 18 out to 10 and 25.
            const float a = out[18 * k - 1 - i], b = out[18 * k + i];
            out[18 * k - 1 - i] = a * s_cs[i] - b * s_ca[i];
            out[18 * k + i] = b * s_cs[i] + a * s_ca[i];
        }
}
