// Mp3Local.h: what the decoder's stages call of each other, and the static tables Mp3Start builds.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Engine/Sound/Mp3/Mp3Api.h"

#include <bit>
#include <cstdint>
#include <cstring>

constexpr int MP3_LINES = 576;
constexpr int MP3_LINE_NEGATIVE = 1 << 14; // sign bit of a quantised line; the magnitude is in bits 0..13

// Bits of a byte buffer, most significant first. Bits past the buffer's size read as zeros, so a crafted
// frame can never read beyond the reservoir or the header buffer. Inline: the Huffman decoding calls it for
// every code, sign and extra bits.
inline uint32_t Mp3GetBits(const uint8_t* buffer, int32_t bufferBytes, int32_t* bitPos, int count) {
    ASSERT(count >= 1 && count <= 32);
    const int32_t pos = *bitPos;
    const int32_t byte = pos >> 3;
    static_assert(std::endian::native == std::endian::little, "the load below reads big-endian bytes swapped");
    if (byte >= 0 && byte <= bufferBytes - 8) { // well inside: one load, the same bits as below
        uint64_t whole;
        std::memcpy(&whole, buffer + byte, 8);
        *bitPos = pos + count;
        return uint32_t((__builtin_bswap64(whole) << (pos & 7)) >> (64 - count));
    }
    uint64_t word = 0;
    for (int i = 0; i < 5; ++i) {
        const int32_t at = byte + i;
        word = word << 8 | (at >= 0 && at < bufferBytes ? buffer[at] : 0u);
    }
    *bitPos = pos + count;
    return uint32_t((word << (24 + (pos & 7))) >> (64 - count));
}

inline uint32_t Mp3PeekBits8(const uint8_t* buffer, int32_t bufferBytes, int32_t bitPos) {
    return Mp3GetBits(buffer, bufferBytes, &bitPos, 8);
}

// Band layout of one stream kind: row = 3 x MPEG-1 flag + sample-rate index; for MPEG-2.5, 6 at 8,000 Hz and
// 2 (the 16,000 Hz row) at 11,025 and 12,000 Hz.
struct Mp3Bands {
    int16_t longStart[23];
    int16_t shortStart[14];
};
const Mp3Bands& Mp3BandsOf(const Mp3Decoder* mp);
int Mp3BandRow(const Mp3Decoder* mp);
constexpr int MP3_BAND_ROWS = 7;

// Huffman code lists (x major order). code holds the codeword most significant bit first.
struct Mp3HuffCode {
    uint8_t x, y, length;
    uint32_t code;
};
struct Mp3HuffList {
    const Mp3HuffCode* codes;
    int count;
};
Mp3HuffList Mp3HuffListOf(int table); // table 0..33; count 0 for table 0
extern const int MP3_LINBITS[34];
extern const int32_t MP3_SYNTH_WINDOW_D[257]; // the synthesis window D[0..256] x 65,536, by symmetry

void Mp3HuffmanBuild();
void Mp3HuffmanFree();
bool Mp3HuffmanIsComplete(int table); // every tree node has both children: the list is a complete prefix code
// One pair (or count1 quadruple in x): by the 8-bit lookup when the code is that short, else by the tree.
void Mp3HuffmanDecodePair(int table, const uint8_t* buffer, int32_t bytes, int32_t* pos, int* x, int* y);
void Mp3HuffmanWalkTree(int table, const uint8_t* buffer, int32_t bytes, int32_t* pos, int* x, int* y);
void Mp3HuffmanDecode(Mp3Decoder* mp, int gr, int ch, int16_t lines[578]);
void Mp3ReadScaleFactors(Mp3Decoder* mp, int gr, int ch);
void Mp3ReadScaleFactorsLsf(Mp3Decoder* mp, int gr, int ch);

void Mp3RequantizeBuild();
void Mp3RequantizeFree();
void Mp3Requantize(const Mp3Decoder* mp, int gr, int ch, const int16_t lines[578], float values[576]);
void Mp3StereoReorder(const Mp3Decoder* mp, int gr, float values[2][576], float out[2][576]);
void Mp3LsfIntensityFactors(int position, float io, int line, float* factors);
void Mp3Antialias(const Mp3Decoder* mp, int gr, int ch, float out[576]);

void Mp3SynthBuild();
void Mp3SynthGranule(Mp3Decoder* mp, int gr, float out[2][576]);
const float* Mp3ImdctWindow(int blockType); // 36 floats; types 0, 1 and 3
void Mp3Imdct36(const float in[18], float overlap[18], float out[18], const float window[36], bool odd);
void Mp3Imdct12(const float in[18], float overlap[18], float out[18], bool odd);
void Mp3Dct32(const float time[32], float* halfA, float* halfB, int bo);
// Writes 32 samples step int16 apart; the scalar form is the reference, the SSE2 form is chosen by the probe.
void Mp3SynthWindowScalar(const float* half, const float* window, int bo, int16_t* out, int step, int toggle);
void Mp3SynthWindowSse(const float* half, const float* window, int bo, int16_t* out, int step, int toggle);
const float* Mp3SynthWindowTable(); // the 544-entry aligned window
int16_t Mp3RoundSample(float sum);  // to nearest, ties to even, saturated
extern int g_mp3UseSse;
