// ImgDxtSquishTest.cpp: the DXT1, DXT3 and DXT5 decoders beside another library's decoder on random blocks.
// That library truncates its interpolated colours and alphas where ours round, so values may differ by one;
// it reads every DXT3/DXT5 colour half in four-colour mode, so those blocks are drawn with c0 > c1; and it
// gives DXT1's transparent entry black, where ours keeps the midpoint colour, so there only alpha is
// compared.
#include "Engine/Gr/Img/ImgLocal.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <random>

TEST(ImgDxtSquish, DecodersAgree) {
    struct Pair {
        unsigned format;
        int flags;
        unsigned bytes;
    };
    static const Pair s_pairs[] = {{GR_FORMAT_DXT1, squish::kDxt1, 8},
                                   {GR_FORMAT_DXT3, squish::kDxt3, 16},
                                   {GR_FORMAT_DXT5, squish::kDxt5, 16}};
    // Why fewer under the sanitizers: each format's sample still holds thousands of blocks of every kind
    // the decoders tell apart (for DXT1 four- and three-colour blocks, for DXT5 both alpha interpolations).
#if TH_SANITIZED
    constexpr unsigned BLOCKS = 20000;
#else
    constexpr unsigned BLOCKS = 100000;
#endif
    std::mt19937 rng(5);
    for (const Pair& p : s_pairs) {
        SCOPED_TRACE(p.format);
        const ImgBltConverter* decoder = ImgBltRegistryFind({GR_FORMAT_ARGB_8888, p.format, 0});
        for (unsigned n = 0; n < BLOCKS; ++n) {
            uint8_t block[16];
            for (uint8_t& b : block) b = (uint8_t)rng();
            uint8_t* colour = block + p.bytes - 8;
            if (p.format != GR_FORMAT_DXT1 && Load16(colour) <= Load16(colour + 2)) {
                std::swap(colour[0], colour[2]);
                std::swap(colour[1], colour[3]);
                const uint32_t c0 = Load16(colour);
                if (c0 == Load16(colour + 2)) c0 ? Store16(colour + 2, c0 - 1) : Store16(colour, 1);
            }
            uint32_t ours[16];
            uint8_t theirs[64];
            decoder->Convert(ours, nullptr, nullptr, 16, block, nullptr, p.bytes, {4, 4});
            squish::Decompress(theirs, block, p.flags);
            for (unsigned i = 0; i < 16; ++i) {
                const int a = (int)PixA(ours[i]);
                ASSERT_NEAR(a, theirs[4 * i + 3], 1) << "block " << n << " pixel " << i;
                if (!a) continue;
                ASSERT_NEAR((int)PixR(ours[i]), theirs[4 * i], 1) << "block " << n << " pixel " << i;
                ASSERT_NEAR((int)PixG(ours[i]), theirs[4 * i + 1], 1) << "block " << n << " pixel " << i;
                ASSERT_NEAR((int)PixB(ours[i]), theirs[4 * i + 2], 1) << "block " << n << " pixel " << i;
            }
        }
    }
}
