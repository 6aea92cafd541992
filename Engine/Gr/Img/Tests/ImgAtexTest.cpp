// ImgAtexTest.cpp: the own texture format: the bit stream and its runs, which passes pay, the raw sections,
// terrain borders left out and mirrored back, write-then-read of every block format, the probe's checks and
// the step-by-step mip completion.
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/Tests/ImgFileTestSupport.h"

#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imgtest;

namespace {

// A DXT1 colour half that is not solid (two index values).
void PutMixedDxt1(uint8_t* block, uint32_t seed) {
    // The first endpoint sits in the low half-word: 0xF800 + seed is greater than 0x1234, so the
    // block is in four-colour mode and index 3 is an opaque colour. The seed keeps the endpoint
    // words of different blocks apart, so a test can tell which block was stored where.
    Store32(block, 0x1234F800 + seed);
    Store32(block + 4, 0x0000FFFF);
}

void PutTransparentDxt1(uint8_t* block) {
    // The first endpoint 0xFFFE is below the second, 0xFFFF, which selects three-colour mode;
    // there index 3 means transparent, and the index word sets it for all 16 texels.
    Store32(block, 0xFFFFFFFE);
    Store32(block + 4, 0xFFFFFFFF);
}

// A solid colour half that the format's coding restores bit for bit: compressed from a colour that survives
// compression.
void PutSolidColor(uint8_t* half, uint32_t color, bool dxt1) {
    uint32_t block[2];
    // Compressing can shift a colour slightly, so it is fed through compress and decode four times
    // to let it settle. Without this the reader, which has only the decoded colour to compress
    // again, could produce other endpoints or indices and the byte comparisons would fail.
    for (unsigned round = 0; round < 4; ++round) {
        ImgDxtCompress(block, color, dxt1);
        color = ImgAtexSolidColor(block);
    }
    ImgDxtCompress(block, color, dxt1);
    memcpy(half, block, 8);
}

// The first level record of a file: its bytes, flags and first data word.
struct Record {
    // The byte count includes the record's own size and flags words, so a level without any data
    // would count 8, and the next record starts that many bytes after this one.
    uint32_t bytes, flags, firstWord;
};
// The file header takes 12 bytes, so the first record's size is at 12, its flags at 16 and its
// data at 20. The file must hold at least 20 bytes; the data word reads as 0 when the file ends
// before it.
Record FirstRecord(const Bytes& file) {
    return {Load32(file.data() + 12), Load32(file.data() + 16),
            file.size() >= 24 ? Load32(file.data() + 20) : 0};
}

// A refused write comes back as an empty vector, which is what WriterRefuses looks for. The bytes
// are copied out because the file data object ends with this function.
Bytes WriteAtex(const Image& image, unsigned levels, uint32_t magic = IMG_ATEX_MAGIC) {
    ImgFileData data;
    if (!ImgAtexWrite(image.bits, image.format, image.dims, levels, magic, &data)) return {};
    return Bytes(data.Ptr(), data.Ptr() + data.Count());
}

// Reads until the queue has nothing more to give, so a second call on the same queue would not
// count the same lines again.
unsigned ErrorLines(LogQueue queue) {
    unsigned severity, errors = 0;
    while (LogQueueRead(queue, &severity)) errors += severity == LOG_ERROR;
    return errors;
}

} // namespace

TEST(ImgAtex, TransparentRunsInTheStream) {
    // Four blocks, the third transparent: runs (2, stored) 0011110, (1, replaced) 11, (1, stored) 10.
    Image image(GR_FORMAT_DXT1, {16, 4});
    PutMixedDxt1(image.Level(0), 1);
    PutMixedDxt1(image.Level(0) + 8, 2);
    PutTransparentDxt1(image.Level(0) + 16);
    PutMixedDxt1(image.Level(0) + 24, 3);
    const Bytes file = WriteAtex(image, 1);
    // 12 bytes of file header, then 8 of record header, one 4-byte stream word and three stored
    // blocks of 8 bytes. The transparent block adds nothing outside the stream.
    ASSERT_EQ(file.size(), 12u + 36);
    const Record r = FirstRecord(file);
    EXPECT_EQ(r.bytes, 36u);
    EXPECT_EQ(r.flags, 0x01u);
    // The stream fills each word from the top bit down. The runs join to 00111101110, which is
    // 0x1EE in 11 bits, and 32 - 11 gives the shift of 21.
    EXPECT_EQ(r.firstWord, 0x1EEu << 21);
    // Then three endpoint words, then three index words.
    EXPECT_EQ(Load32(file.data() + 24), Load32(image.Level(0)));
    EXPECT_EQ(Load32(file.data() + 28), Load32(image.Level(0) + 8));
    EXPECT_EQ(Load32(file.data() + 32), Load32(image.Level(0) + 24));
    // The sections are not interleaved: the first index word comes only after all three endpoint
    // words, at 12 + 8 + 4 + 3 * 4 = 36.
    EXPECT_EQ(Load32(file.data() + 36), Load32(image.Level(0) + 4));

    // 40 transparent blocks: runs of 18, 18 and 4, and nothing but the stream.
    Image forty(GR_FORMAT_DXT1, {160, 4});
    for (unsigned i = 0; i < 40; ++i) PutTransparentDxt1(forty.Level(0) + 8 * i);
    const Bytes runs = WriteAtex(forty, 1);
    const Record r40 = FirstRecord(runs);
    // The 13 bits of the three runs fit one stream word, so the record is 8 + 4 bytes; the unused
    // 19 low bits stay zero, hence the shift below.
    EXPECT_EQ(r40.bytes, 12u);
    EXPECT_EQ(r40.flags, 0x01u);
    EXPECT_EQ(r40.firstWord, 0x0D9Bu << 19); // 01 1, 01 1, 00 1101 1
}

TEST(ImgAtex, PassesOnlyWhenTheyPay) {
    // The record size is the sum of the 8 header bytes, the stream rounded up to whole words, and
    // the raw sections. The fill functions capture nothing, which lets them convert to a plain
    // function pointer.
    struct Case {
        const char* what;
        unsigned format;
        Coord2u dims;
        void (*fill)(Image&);
        uint32_t flags;
        uint32_t recordBytes;
    };
    const Case cases[] = {
        {"noise: raw sections only",
         GR_FORMAT_DXT5,
         {16, 4},
         [](Image& i) { i.FillNoise(9); },
         0,
         8 + 16 * 4},
        {"one solid colour block in 300: its 24-bit colour and 17 runs cost more than 64 bits",
         GR_FORMAT_DXT1,
         {1200, 4},
         [](Image& i) {
             i.FillNoise(5);
             // Noise supplies the endpoints, but random indices are replaced with a word that
             // holds two index values, so no block except the one set next can count as solid or
             // transparent.
             for (unsigned b = 0; b < 300; ++b) Store32(i.Level(0) + 8 * b + 4, 0x0000FFFF);
             PutSolidColor(i.Level(0) + 8 * 150, 0xFF336699, true);
         },
         0,
         8 + 8 * 300},
        {"two equal solid colour blocks in 4 pay",
         GR_FORMAT_DXT1,
         {16, 4},
         [](Image& i) {
             // The stream needs 24 bits for the colour, 7 for the run of two replaced blocks and 7
             // for the run of two stored ones, 38 in all. Its 8 bytes replace 16 bytes of blocks,
             // so the pass is taken.
             i.FillNoise(5);
             for (unsigned b = 0; b < 4; ++b) Store32(i.Level(0) + 8 * b + 4, 0x0000FFFF);
             PutSolidColor(i.Level(0), 0xFF336699, true);
             PutSolidColor(i.Level(0) + 8, 0xFF336699, true);
         },
         0x08,
         8 + 8 + 8 * 2}, // 38 bits of stream: two words
        {"uniform explicit alpha and solid colour everywhere: only the stream",
         GR_FORMAT_DXT3,
         {16, 4},
         [](Image& i) {
             // Both passes share one stream. The colour takes 24 bits and a run of four with its
             // flag 7 more, and the 4-bit alpha with its own runs pushes the total past 32, so two
             // words are written and no raw section follows.
             for (unsigned b = 0; b < 4; ++b) {
                 memset(i.Level(0) + 16 * b, 0x77, 8);
                 PutSolidColor(i.Level(0) + 16 * b + 8, 0xFF10E040, false);
             }
         },
         0x0A,
         8 + 8},
        {"uniform interpolated alpha 0 and best",
         GR_FORMAT_DXTA,
         {16, 4},
         [](Image& i) {
             // Both endpoints are equal, so the alpha is uniform: 0 in even blocks and 0x50 in odd
             // ones. The values alternate, so no two neighbours can share a run, yet the whole
             // stream still fits one word.
             for (unsigned b = 0; b < 4; ++b) Store32(i.Level(0) + 8 * b, b & 1 ? 0x5050 : 0);
         },
         0x04,
         8 + 4},
        {"DXTN alpha halves are always stored",
         GR_FORMAT_DXTN,
         {16, 4},
         [](Image& i) {
             // Only the colour halves leave the raw sections: 24 + 7 = 31 bits fit one stream
             // word, and the four alpha halves of 8 bytes follow it.
             for (unsigned b = 0; b < 4; ++b) PutSolidColor(i.Level(0) + 16 * b + 8, 0xFF808080, false);
         },
         0x08,
         8 + 4 + 8 * 4},
    };
    for (const Case& c : cases) {
        Image image(c.format, c.dims);
        c.fill(image);
        const Record r = FirstRecord(WriteAtex(image, 1));
        EXPECT_EQ(r.flags, c.flags) << c.what;
        EXPECT_EQ(r.bytes, c.recordBytes) << c.what;
    }
}

TEST(ImgAtex, BestAlphaAndColourTies) {
    // Alpha 5 reaches two uniform blocks first, 9 later: 5 is coded as best, 9 stays stored.
    Image alpha(GR_FORMAT_DXT3, {16, 8});
    alpha.FillNoise(2);
    // Multiplying by 0x11 puts the 4-bit alpha in both nibbles of a byte. Values 5 and 9 occur
    // twice and the others once; block 2 completes the pair of fives and block 3 the pair of
    // nines.
    const uint8_t order[] = {5, 9, 5, 9, 1, 2, 3, 4};
    for (unsigned b = 0; b < 8; ++b) memset(alpha.Level(0) + 16 * b, order[b] * 0x11, 8);
    Bytes file = WriteAtex(alpha, 1);
    Record r = FirstRecord(file);
    ASSERT_EQ(r.flags & 0x02, 0x02u);
    // The best explicit alpha is written ahead of its runs, in the top 4 bits of the stream.
    EXPECT_EQ(r.firstWord >> 28, 5u);
    // Colours: two of each; the smaller value wins.
    Image color(GR_FORMAT_DXT1, {16, 8});
    color.FillNoise(3);
    for (unsigned b = 0; b < 8; ++b) Store32(color.Level(0) + 8 * b + 4, 0x0000FFFF);
    // The red pair is complete at block 2 and the blue one at block 3, so a rule of first come, as
    // alpha has, would pick red. Blue is expected because its 24-bit value is smaller.
    for (unsigned b = 0; b < 4; ++b)
        PutSolidColor(color.Level(0) + 8 * b, b & 1 ? 0xFF0000F8 : 0xFFF80000, true);
    file = WriteAtex(color, 1);
    r = FirstRecord(file);
    ASSERT_EQ(r.flags, 0x08u);
    // With only the colour pass on, the stream opens with the 24-bit colour. Its alpha byte is not
    // stored, so it is masked off before comparing.
    EXPECT_EQ(r.firstWord >> 8, ImgAtexSolidColor(color.Level(0) + 8) & 0xFFFFFF);
}

TEST(ImgAtex, EveryFormatReadsBackTheSameBlocks) {
    // The loop relies on the format values from GR_FORMAT_DXT1 to GR_FORMAT_DXTN being
    // consecutive. A value inserted in between is tested too, and must fit the stride, colour and
    // alpha choices below.
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        for (unsigned solidRich = 0; solidRich < 2; ++solidRich) {
            // The levels are 40x24, 20x12, 10x6 and 5x3, so the last two have sizes that are not
            // multiples of 4 and end in partly used blocks.
            Image image(format, {40, 24}, 4);
            image.FillNoise(format * 3 + solidRich);
            const unsigned stride = ImgFmtGetBitCount(format) == 4 ? 8 : 16;
            const bool dxt1 = format == GR_FORMAT_DXT1;
            // The colour half follows the 8-byte alpha half, except in DXT1, which has only a
            // colour half, and in DXTA, which has none and gets -1.
            const int colorAt = format == GR_FORMAT_DXTA ? -1 : dxt1 ? 0 : 8;
            const bool alpha8 = format >= GR_FORMAT_DXT4 && format != GR_FORMAT_DXTN;
            uint32_t seed = format;
            for (unsigned level = 0; solidRich && level < 4; ++level) {
                for (uint64_t b = 0; b < image.LevelBytes(level) / stride; ++b) {
                    uint8_t* block = image.Level(level) + b * stride;
                    const uint32_t pick = Random(&seed) % 6;
                    if (pick == 0 && dxt1) PutTransparentDxt1(block);
                    if (pick <= 2 && colorAt >= 0)
                        PutSolidColor(block + colorAt, pick ? 0xFFC08040 : 0xFF20A060, dxt1);
                    // Uniform alpha goes to the other three picks, so a block gets either a solid
                    // colour or a uniform alpha while its other half stays noise. That mixes
                    // stored and replaced blocks within both passes.
                    if (pick >= 3 && !dxt1 && format != GR_FORMAT_DXTN) {
                        const uint32_t v = pick == 3 ? 0 : pick == 4 ? 0x0B : 0xC3;
                        // Interpolated alpha gets equal endpoints and zero indices: 0xC3 gives
                        // 0xC3C3. Explicit alpha repeats the low nibble over all 16 texels: 0xC3
                        // gives 0x33333333 in both words.
                        Store32(block, alpha8 ? v * 0x101 : (v & 15) * 0x11111111u);
                        Store32(block + 4, 0);
                        if (!alpha8) Store32(block + 4, (v & 15) * 0x11111111u);
                    }
                }
            }
            const Bytes file = WriteAtex(image, 4);
            unsigned readFormat, levels;
            Coord2u dims;
            ASSERT_TRUE(ImgAtexProbe(file.data(), (uint32_t)file.size(), &readFormat, &dims, &levels));
            EXPECT_EQ(readFormat, format);
            ASSERT_EQ(levels, 4u);
            Image back(format, dims, levels);
            ImgAtexRead(file.data(), (uint32_t)file.size(), format, dims, levels, back.bits, nullptr);
            for (unsigned level = 0; level < 4; ++level)
                EXPECT_EQ(0, memcmp(back.Level(level), image.Level(level), (size_t)image.LevelBytes(level)))
                    << "format " << format << " solid-rich " << solidRich << " level " << level;
            // The right side is the size with every block stored raw: 12 bytes of file header, 8
            // per level record and the whole chain. A smaller file proves that at least one pass
            // was used, so the comparison above covered coded blocks and not just copies.
            if (solidRich && format != GR_FORMAT_DXTN)
                EXPECT_LT(file.size(), 12 + 4 * 8 + ImgCalcChainSize(format, dims, 4));
        }
    }
}

TEST(ImgAtex, TerrainBordersAreLeftOutAndMirroredBack) {
    Image image(GR_FORMAT_DXT3, {256, 256}, 2);
    image.FillNoise(11);
    const Bytes file = WriteAtex(image, 2, IMG_ATTX_MAGIC);
    const Record r = FirstRecord(file);
    EXPECT_EQ(r.flags, 0x10u);
    // Level 0 has 64x64 blocks in tiles of 32x32. Two blocks are dropped at each side of a tile,
    // which leaves 28 of 32 per tile and 56 per axis, and 56 * 56 = 3136.
    EXPECT_EQ(r.bytes, 8u + 3136 * 16);
    EXPECT_EQ(Load32(file.data() + 12 + r.bytes), 8u + 32 * 32 * 16); // level 1 holds every block
    unsigned format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgAtexProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels));
    Image back(format, dims, levels);
    ImgAtexRead(file.data(), (uint32_t)file.size(), format, dims, levels, back.bits, nullptr);
    // A row of level 0 holds 64 blocks of 16 bytes, which gives the offset of block (x, y).
    // Comparing decoded pixels instead of bytes is what allows the flip within a block to be
    // checked.
    auto pixels = [&](const Image& im, unsigned x, unsigned y) {
        std::vector<uint32_t> p(16);
        ImgDxtDecodeBlock(p.data(), im.Level(0) + 16 * (64 * y + x), DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT);
        return p;
    };
    struct Case {
        unsigned x, y, sourceX, sourceY;
    };
    // A dropped block takes the kept one at the same distance beyond the border: in the first tile
    // 0 comes from 3, 1 from 2, 30 from 29 and 31 from 28. The second tile starts at 32, so 33
    // comes from 34. Corners mirror on both axes, and block (12, 12) was kept and must be
    // unchanged.
    const Case cases[] = {{0, 10, 3, 10}, {1, 10, 2, 10},   {30, 5, 29, 5}, {31, 5, 28, 5}, {33, 5, 34, 5},
                          {10, 0, 10, 3}, {10, 63, 10, 60}, {0, 0, 3, 3},   {63, 1, 60, 2}, {12, 12, 12, 12}};
    for (const Case& c : cases) {
        const std::vector<uint32_t> got = pixels(back, c.x, c.y),
                                    source = pixels(image, c.sourceX, c.sourceY);
        // A block that comes from another column or row is also mirrored inside: pixel column 0 of
        // block (0, 10) equals column 3 of block (3, 10).
        const bool flipX = c.x != c.sourceX, flipY = c.y != c.sourceY;
        for (unsigned row = 0; row < 4; ++row)
            for (unsigned col = 0; col < 4; ++col)
                ASSERT_EQ(got[4 * row + col], source[4 * (flipY ? 3 - row : row) + (flipX ? 3 - col : col)])
                    << c.x << "," << c.y << " pixel " << col << "," << row;
    }
    // Level 1 and other sizes or formats keep every block.
    EXPECT_EQ(0, memcmp(back.Level(1), image.Level(1), (size_t)image.LevelBytes(1)));
    Image small(GR_FORMAT_DXT3, {128, 128});
    small.FillNoise(12);
    EXPECT_EQ(FirstRecord(WriteAtex(small, 1, IMG_ATTX_MAGIC)).bytes, 8u + 32 * 32 * 16);
    // The size matches the terrain case and only the format differs, so the magic and the size
    // alone must not drop any blocks.
    Image dxt5(GR_FORMAT_DXT5, {256, 256});
    dxt5.FillNoise(13);
    EXPECT_EQ(FirstRecord(WriteAtex(dxt5, 1, IMG_ATTX_MAGIC)).bytes, 8u + 64 * 64 * 16);
}

TEST(ImgAtex, ProbeChecks) {
    Image image(GR_FORMAT_DXT1, {8, 8}, 4);
    image.FillNoise(4);
    const Bytes good = WriteAtex(image, 4);
    // The size of the level 0 record lets the cases below cut the file exactly at, or just behind,
    // a record boundary.
    const uint32_t first = Load32(good.data() + 12);
    struct Case {
        const char* what;
        void (*spoil)(Bytes&, uint32_t first);
        unsigned levels; // 0: rejected
    };
    // A record must hold more than its 8 header bytes. One as long as the file runs past the end
    // since it starts at 12, and 0xFFFFFFF8 + 12 wraps to 4, so a plain 32-bit sum would accept
    // it. An 8x8 image has four levels at most: after the fourth, 5 extra bytes are ignored, but 7
    // bytes after the first cannot hold a record header and reject the file.
    const Case cases[] = {
        {"as written", [](Bytes&, uint32_t) {}, 4},
        {"other magic", [](Bytes& b, uint32_t) { b[0] = 'B'; }, 0},
        {"other fourCC", [](Bytes& b, uint32_t) { b[7] = '9'; }, 0},
        {"zero width", [](Bytes& b, uint32_t) { b[8] = b[9] = 0; }, 0},
        {"zero height", [](Bytes& b, uint32_t) { b[10] = b[11] = 0; }, 0},
        {"record of 8 bytes", [](Bytes& b, uint32_t) { Store32(b.data() + 12, 8); }, 0},
        {"record past the end", [](Bytes& b, uint32_t) { Store32(b.data() + 12, (uint32_t)b.size()); }, 0},
        {"record size wrapping in 32 bits", [](Bytes& b, uint32_t) { Store32(b.data() + 12, 0xFFFFFFF8); },
         0},
        {"flags above 0x1F", [](Bytes& b, uint32_t) { Store32(b.data() + 16, 0x20); }, 0},
        {"one level only", [](Bytes& b, uint32_t f) { b.resize(12 + f); }, 1},
        {"trailing bytes after the last level", [](Bytes& b, uint32_t) { b.insert(b.end(), 5, 0); }, 4},
        {"fewer than 8 bytes for the next record", [](Bytes& b, uint32_t f) { b.resize(12 + f + 7); }, 0},
        {"shorter than 20 bytes", [](Bytes& b, uint32_t) { b.resize(19); }, 0},
    };
    for (const Case& c : cases) {
        Bytes file = good;
        c.spoil(file, first);
        unsigned format = 0, levels = 0;
        Coord2u dims;
        const unsigned ok = ImgAtexProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels);
        EXPECT_EQ(ok ? levels : 0, c.levels) << c.what;
    }
}

TEST(ImgAtex, WriterRefuses) {
    const unsigned refused[] = {GR_FORMAT_ARGB_8888, GR_FORMAT_P_8};
    for (unsigned format : refused) {
        Image image(format, {8, 8});
        EXPECT_TRUE(WriteAtex(image, 1).empty());
    }
    // The header keeps the width in 16 bits, as the zero-width case of ProbeChecks shows, so 65536
    // does not fit.
    Image wide(GR_FORMAT_DXT1, {65536, 4});
    EXPECT_TRUE(WriteAtex(wide, 1).empty());
    Image none(GR_FORMAT_DXT1, {4, 4});
    EXPECT_TRUE(WriteAtex(none, 0).empty());
}

TEST(ImgAtex, SolidTests) {
    struct AlphaCase {
        uint8_t a0, a1;
        unsigned e;
        uint32_t expected;
    };
    // With a0 > a1 there are six steps between the ends: index 2 is (6 * 200 + 100) / 7, rounded
    // to 186. Otherwise there are four: index 2 is (4 * 100 + 200) / 5 = 120, and indices 6 and 7
    // are the constants 0 and 255.
    const AlphaCase cases[] = {{200, 100, 0, 200}, {200, 100, 1, 100}, {200, 100, 2, 186},
                               {200, 100, 7, 114}, {100, 200, 2, 120}, {100, 200, 5, 180},
                               {100, 200, 6, 0},   {100, 200, 7, 255}};
    for (const AlphaCase& c : cases) {
        uint8_t half[8] = {c.a0, c.a1};
        uint64_t bits = 0;
        // The same 3-bit index is repeated for 16 texels, giving 48 bits that are then stored
        // lowest byte first behind the two endpoints.
        for (unsigned i = 0; i < 16; ++i) bits |= (uint64_t)c.e << (3 * i);
        for (unsigned i = 0; i < 6; ++i) half[2 + i] = (uint8_t)(bits >> (8 * i));
        EXPECT_TRUE(ImgAtexIsSolidAlpha8(half));
        EXPECT_EQ(ImgAtexSolidAlpha8(half), c.expected) << +c.a0 << " " << +c.a1 << " " << c.e;
    }
    // The last byte sets bit 40 of the index bits, which gives texel 13 the index 2 while the
    // others keep 0; one differing texel is enough to make the half not solid.
    const uint8_t mixed[8] = {1, 2, 0, 0, 0, 0, 0, 1};
    EXPECT_FALSE(ImgAtexIsSolidAlpha8(mixed));
    // Colour halves: four-colour and three-colour palettes.
    struct ColorCase {
        uint16_t c0, c1;
        unsigned index;
        uint32_t expected;
    };
    // A larger first endpoint gives thirds: index 2 is two parts red and one part blue, 0xAA and
    // 0x55. Otherwise index 2 is the midpoint, and index 3 has alpha 0 but keeps the midpoint's
    // colour instead of black.
    const ColorCase colors[] = {{0xF800, 0x001F, 0, 0xFFFF0000},
                                {0xF800, 0x001F, 2, 0xFFAA0055},
                                {0xF800, 0x001F, 3, 0xFF5500AA},
                                {0x001F, 0xF800, 2, 0xFF800080},
                                {0x001F, 0xF800, 3, 0x00800080}};
    for (const ColorCase& c : colors) {
        uint8_t half[8];
        Store16(half, c.c0);
        Store16(half + 2, c.c1);
        Store32(half + 4, c.index * 0x55555555u);
        EXPECT_EQ(ImgAtexSolidColor(half), c.expected) << c.c0 << " " << c.index;
    }
}

TEST(ImgAtex, MipCompletionStepByStep) {
    Image image(GR_FORMAT_DXT5, {256, 256});
    image.FillNoise(21);
    const Bytes file = WriteAtex(image, 1);
    ImgFileData out;
    ImgAtexProgress* job = nullptr;
    unsigned calls = 0, result = 1;
    // The job pointer carries the state between calls: it is null before the first call and null
    // again once the work is done. The limit of 100 ends the loop if the job never finishes.
    do {
        result = ImgAtexReadProgressive((uint32_t)file.size(), file.data(), &out, &job);
        ++calls;
    } while (job && result && calls < 100);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(calls, 1 + 1 + 8 + 8 + 1u); // load, working image, 8 levels scaled, 8 converted back, encode
    unsigned format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgAtexProbe(out.Ptr(), out.Count(), &format, &dims, &levels));
    // 256 halves eight times down to 1, so the given level and eight new ones make nine.
    EXPECT_EQ(levels, 9u);
    Image back(format, dims, levels);
    ImgAtexRead(out.Ptr(), out.Count(), format, dims, levels, back.bits, nullptr);
    // The new levels are made from a decoded working image, but the level that was given must keep
    // its blocks bit for bit and not be compressed a second time.
    EXPECT_EQ(0, memcmp(back.Level(0), image.Level(0), (size_t)image.LevelBytes(0)));

    // Without a job pointer everything happens in one call, with the same file.
    ImgFileData once;
    EXPECT_EQ(ImgAtexReadProgressive((uint32_t)file.size(), file.data(), &once, nullptr), 1u);
    // The sizes must agree before the bytes are compared, or the comparison could read past the
    // shorter file.
    ASSERT_EQ(once.Count(), out.Count());
    EXPECT_EQ(0, memcmp(once.Ptr(), out.Ptr(), out.Count()));
}

TEST(ImgAtex, MipCompletionRefusals) {
    Image twoLevels(GR_FORMAT_DXT1, {16, 16}, 2);
    twoLevels.FillNoise(1);
    const Bytes multi = WriteAtex(twoLevels, 2);
    const Bytes garbage(40, 0x41);
    const Bytes* cases[] = {&multi, &garbage};
    for (const Bytes* data : cases) {
        // Each case gets its own queue, created before the call, so the single expected error line
        // cannot come from the case before.
        LogQueue queue = LogQueueCreate(0);
        ImgFileData out;
        ImgAtexProgress* job = nullptr;
        EXPECT_EQ(ImgAtexReadProgressive((uint32_t)data->size(), data->data(), &out, &job), 0u);
        // A refusal leaves no job behind, so a caller looping on the pointer stops at once and has
        // nothing to release.
        EXPECT_EQ(job, nullptr);
        EXPECT_EQ(ErrorLines(queue), 1u);
        LogQueueDestroy(queue);
    }
    // A DXTN file may hold every level already: it is encoded again as it is.
    Image dxtn(GR_FORMAT_DXTN, {8, 8}, 4);
    dxtn.FillNoise(2);
    const Bytes full = WriteAtex(dxtn, 4);
    ImgFileData out;
    EXPECT_EQ(ImgAtexReadProgressive((uint32_t)full.size(), full.data(), &out, nullptr), 1u);
    EXPECT_EQ(Bytes(out.Ptr(), out.Ptr() + out.Count()), full);
}
