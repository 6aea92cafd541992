// ImgDxtFuzz.cpp: the DXT block codec over made-up blocks: every format's encoder and decoder, the blending
// and keeping converters, solid fills and raw blocks decoded as every format. Nothing may assert, and a DXT1
// block must be transparent exactly where its source pixel's alpha is below 128.
//
// Input: 64 bytes of ARGB pixels (a 4 x 4 block, raster order), then up to 128 bytes used as a destination
// image of 4 x 8 pixels (two blocks) and as raw blocks; short inputs are padded with zeros.
#include "Engine/Gr/Img/ImgLocal.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t FLAG_SETS[] = {0, GR_BLT_BLEND, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
                                  GR_BLT_PRESERVE_DEST_ALPHA, GR_BLT_PRESERVE_DEST_RGB};

void CheckDxt1Transparency(const uint32_t* source) {
    uint32_t px[16], words[4], back[16];
    memcpy(px, source, sizeof(px));
    unsigned count;
    ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    ASSERT(count == 2);
    ImgDxtDecodeBlock(back, words, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    for (unsigned i = 0; i < 16; ++i) ASSERT((PixA(back[i]) == 0) == (PixA(source[i]) < 128));
}

void EncodeDecodeEveryFormat(const uint32_t* source) {
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        const ImgDxtParams& p = ImgDxtGetParams(format);
        uint32_t px[16], words[4], back[16];
        memcpy(px, source, sizeof(px));
        unsigned count;
        ImgDxtEncodeBlock(words, &count, px, p.alphaEnc, p.colorMode);
        ASSERT(count * 4 == p.blockBytes);
        ImgDxtDecodeBlock(back, words, p.alphaEnc, p.colorMode);
    }
    uint32_t px[16], words[4];
    unsigned count;
    memcpy(px, source, sizeof(px));
    ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_NONE, DXT_COLOR_PREMULTIPLIED);
    ASSERT(count == 2);
    ImgDxtCompress(words, source[0], 0);
    ImgDxtCompress(words, source[0], 1);
    ImgDxtEncodeAlphaBlock(words, PixA(source[1]));
}

// Every registered converter from ARGB 8888 into a block format, over a destination made of fuzzer bytes.
void ConvertEveryMode(const uint32_t* source, const uint8_t* destBytes, const uint8_t* raw) {
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format)
        for (uint32_t flags : FLAG_SETS) {
            if (!ImgBltRegistryFind({format, GR_FORMAT_ARGB_8888, flags})) continue;
            uint8_t dest[32];
            memcpy(dest, destBytes, sizeof(dest));
            void* destBits[2] = {dest, nullptr};
            const void* sourceBits[2] = {source, nullptr};
            const unsigned sourcePitch = 16;
            // A 3 x 4 region, so the block walk also meets the right edge.
            ImgBltConvert(destBits, nullptr, format, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB_8888,
                          &sourcePitch, {3, 4}, 1, flags, nullptr);
        }
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        uint32_t out[16];
        void* destBits[2] = {out, nullptr};
        const void* sourceBits[2] = {raw, nullptr};
        ImgBltConvert(destBits, nullptr, GR_FORMAT_ARGB_8888, nullptr, sourceBits, nullptr, format, nullptr,
                      {4, 4}, 1, 0, nullptr);
    }
}

} // namespace

int ImgDxtFuzzOneInput(const uint8_t* data, size_t size) {
    uint8_t input[64 + 128] = {};
    memcpy(input, data, size < sizeof(input) ? size : sizeof(input));
    uint32_t source[16];
    memcpy(source, input, sizeof(source));
    CheckDxt1Transparency(source);
    EncodeDecodeEveryFormat(source);
    ConvertEveryMode(source, input + 64, input + 96);
    return 0;
}
