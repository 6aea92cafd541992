// ImgTgaTest.cpp: TGA files: the type, depth and alpha-bit table, the colour map, orientation, run-length
// packets (also cut short or running past the image), the footer, and the writer's forms.
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/Tests/ImgFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imgtest;

namespace {

// Builds small TGA files in memory and checks what the probe, the reader, the colour map reader,
// the run-length encoder and the writer make of them. A test fills in a TgaFields, MakeTga lays it
// out as bytes, and those bytes go to ImgTgaProbe alone or on to ImgTgaRead with the format and
// size the probe found. The defaults describe a 2 x 1 image of 24-bit pixels but hold no pixel
// bytes, so a test has to add them. The writer tests go the other way: an image is written,
// decoded again and compared as ARGB.
struct TgaFields {
    uint8_t type = 2;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    uint16_t width = 2;
    uint16_t height = 1;
    uint8_t idLength = 0;
    bool mapped = false;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapBits = 24;
    Bytes map;
    Bytes pixels;
};

// Puts the 18-byte header, the id, the colour map and the pixels one after another without
// checking that they agree, so a test can describe a file that contradicts itself. Header bytes 8
// to 11 stay 0. The map bytes go in even when mapped is false.
Bytes MakeTga(const TgaFields& s) {
    Bytes b(18, 0);
    b[0] = s.idLength;
    b[1] = s.mapped ? 1 : 0;
    b[2] = s.type;
    Store16(b.data() + 3, s.mapFirst);
    Store16(b.data() + 5, s.mapLength);
    b[7] = s.mapBits;
    Store16(b.data() + 12, s.width);
    Store16(b.data() + 14, s.height);
    b[16] = s.depth;
    b[17] = s.descriptor;
    b.insert(b.end(), s.idLength, 'i');
    b.insert(b.end(), s.map.begin(), s.map.end());
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

// Folds the probe's two answers into one value: GR_FORMATS stands for a refusal, so a single
// comparison covers both outcomes.
unsigned ProbeTgaFormat(const Bytes& file) {
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {};
    return ImgTgaProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels) ? format : GR_FORMATS;
}

// Makes the 26 bytes that end a file: two 32-bit offsets, then the signature. sizeof counts the
// terminating zero, so 18 signature bytes are appended.
Bytes Footer(uint32_t extension, uint32_t developer) {
    Bytes f(8, 0);
    Store32(f.data(), extension);
    Store32(f.data() + 4, developer);
    const char signature[] = "TRUEVISION-XFILE.";
    f.insert(f.end(), signature, signature + sizeof(signature));
    return f;
}

} // namespace

TEST(ImgTga, TypeDepthAndAlphaBits) {
    struct Case {
        uint8_t type, depth, alphaBits;
        bool mapped;
        unsigned expected;
    };
    const Case cases[] = {
        {1, 8, 8, true, GR_FORMAT_P_8},         {1, 8, 0, false, GR_FORMATS},
        {1, 16, 0, true, GR_FORMATS},           {2, 8, 8, false, GR_FORMAT_A_8},
        {2, 8, 0, false, GR_FORMAT_L_8},        {3, 8, 0, false, GR_FORMAT_L_8},
        {3, 8, 8, false, GR_FORMAT_A_8},        {3, 16, 0, false, GR_FORMATS},
        {2, 15, 1, false, GR_FORMAT_RGB_555},   {2, 16, 1, false, GR_FORMAT_ARGB_1555},
        {2, 16, 0, false, GR_FORMAT_RGB_555},   {2, 16, 2, false, GR_FORMATS},
        {2, 24, 1, false, GR_FORMAT_RGB_888},   {2, 24, 2, false, GR_FORMATS},
        {2, 32, 8, false, GR_FORMAT_ARGB_8888}, {2, 32, 0, false, GR_FORMAT_ARGB_8888},
        {2, 32, 9, false, GR_FORMATS},          {2, 12, 0, false, GR_FORMATS},
        {4, 8, 0, false, GR_FORMATS},           {10, 24, 0, false, GR_FORMAT_RGB_888},
    };
    for (const Case& c : cases) {
        TgaFields s;
        s.type = c.type;
        s.depth = c.depth;
        // The alpha count sits in the low four bits of the descriptor. The orientation bits above
        // them stay 0 here, even for the count of 9.
        s.descriptor = c.alphaBits;
        s.mapped = c.mapped;
        // One entry of the default 24 bits takes exactly these three bytes.
        if (c.mapped) {
            s.mapLength = 1;
            s.map = {1, 2, 3};
        }
        // Depths are rounded up to whole bytes, so 12 and 15 bits both give 2 bytes a pixel, and a
        // refusal comes from the combination of fields rather than from missing data.
        s.pixels.assign(2 * ((c.depth + 7) / 8), 0); // two pixels, plain (also long enough when coded)
        EXPECT_EQ(ProbeTgaFormat(MakeTga(s)), c.expected)
            << "type " << +c.type << " depth " << +c.depth << " alpha " << +c.alphaBits;
    }
}

TEST(ImgTga, ProbeRejects) {
    struct Case {
        const char* what;
        void (*spoil)(TgaFields&);
    };
    // Each row spoils one thing and keeps the rest plausible. The map of 7 entries from 250 has
    // all its 21 bytes, but 250 + 7 = 257 runs past the palette.
    const Case cases[] = {
        {"zero width", [](TgaFields& s) { s.width = 0; }},
        {"zero height", [](TgaFields& s) { s.height = 0; }},
        {"pixels short by a byte", [](TgaFields& s) { s.pixels.pop_back(); }},
        {"id past the data",
         [](TgaFields& s) {
             // MakeTga does write the 200 id bytes, so the file has 18 + 200 + 5 = 223 bytes where
             // 224 are needed. A probe that left the id out of its sum would find more than enough
             // data.
             s.idLength = 200;
             s.pixels.resize(s.pixels.size() - 1);
         }},
        {"colour map past 256 entries",
         [](TgaFields& s) { s.mapped = true, s.mapFirst = 250, s.mapLength = 7, s.map.assign(21, 0); }},
        {"colour map of 8-bit entries",
         [](TgaFields& s) { s.mapped = true, s.mapLength = 1, s.mapBits = 8, s.map.assign(1, 0); }},
        {"empty colour map", [](TgaFields& s) { s.mapped = true; }},
    };
    TgaFields good;
    good.pixels.assign(6, 0);
    // The unspoiled file has to pass first; otherwise the refusals below would prove nothing about
    // the spoiled field.
    ASSERT_EQ(ProbeTgaFormat(MakeTga(good)), GR_FORMAT_RGB_888);
    for (const Case& c : cases) {
        TgaFields s;
        s.pixels.assign(6, 0);
        c.spoil(s);
        EXPECT_EQ(ProbeTgaFormat(MakeTga(s)), GR_FORMATS) << c.what;
    }
}

TEST(ImgTga, Footer) {
    TgaFields s;
    s.pixels.assign(6, 0);
    const Bytes plain = MakeTga(s);
    // 18 header bytes and 6 pixel bytes make 24, the lowest offset at which an extension area can
    // start without overlapping the pixels.
    const size_t minimum = plain.size();
    struct Case {
        uint32_t extension, developer;
        bool accepted;
    };
    // An offset of 0 means the area is absent. 24 is just past the pixels and passes, 23 points
    // into them, and 5000 lies beyond the 50 bytes of the whole file.
    const Case cases[] = {
        {0, 0, true},
        {(uint32_t)minimum, 0, true},
        {(uint32_t)minimum - 1, 0, false},
        {0, 5000, false},
    };
    for (const Case& c : cases) {
        Bytes file = plain;
        const Bytes footer = Footer(c.extension, c.developer);
        file.insert(file.end(), footer.begin(), footer.end());
        EXPECT_EQ(ProbeTgaFormat(file) != GR_FORMATS, c.accepted) << c.extension << " " << c.developer;
    }
    // A footer on data too short to hold both pixels and footer is no file.
    Bytes cut = plain;
    cut.resize(cut.size() - 2);
    const Bytes footer = Footer(0, 0);
    cut.insert(cut.end(), footer.begin(), footer.end());
    // The numbers are chosen to fit exactly: 18 + 10 * 3 = 48 bytes wanted, and 22 + 26 = 48
    // present. Only a probe that takes the footer off before counting the pixels refuses this.
    cut[12] = 10; // 10 x 1 pixels: the footer's bytes would count as pixels
    EXPECT_EQ(ProbeTgaFormat(cut), GR_FORMATS);
}

TEST(ImgTga, ColorMap) {
    Bytes map;
    for (unsigned i = 0; i < 20; ++i)
        map.insert(map.end(), {(uint8_t)i, (uint8_t)(i + 100), (uint8_t)(i + 200)});
    // Left uninitialised on purpose of the check below: the first call has to write all 256
    // entries, also those outside the map.
    uint32_t palette[256];
    ImgTgaReadColorMap(palette, map.data(), 10, 20, 24);
    for (unsigned i = 0; i < 256; ++i) {
        // Entry i comes from map entry i - 10, whose bytes are blue, green, red. Entry 10 is
        // therefore blue 0, green 100, red 200, and everything outside 10 to 29 is opaque black.
        const uint32_t expected =
            i >= 10 && i < 30 ? 0xFF000000u | (i + 190) << 16 | (i + 90) << 8 | (i - 10) : 0xFF000000u;
        ASSERT_EQ(palette[i], expected) << i;
    }
    // 16-bit entries: alpha from bit 15, channels widened by replication; 15-bit entries are opaque.
    const uint8_t entries[] = {0x1F, 0x7C, 0x1F, 0xFC};
    ImgTgaReadColorMap(palette, entries, 0, 2, 16);
    EXPECT_EQ(palette[0], 0x00FF00FFu);
    EXPECT_EQ(palette[1], 0xFFFF00FFu);
    ImgTgaReadColorMap(palette, entries, 0, 2, 15);
    EXPECT_EQ(palette[0], 0xFFFF00FFu);
    const uint8_t argb[] = {1, 2, 3, 4};
    // The last slot with a count of 1 is the upper limit of the range. The four bytes are blue,
    // green, red, alpha, and the alpha is kept as stored.
    ImgTgaReadColorMap(palette, argb, 255, 1, 32);
    EXPECT_EQ(palette[255], 0x04030201u);
    EXPECT_EQ(palette[254], 0xFF000000u);
}

TEST(ImgTga, OrientationAndPackets) {
    struct Case {
        const char* what;
        uint8_t type;
        uint8_t descriptor;
        uint16_t width, height;
        Bytes pixels;
        Bytes expected; // L 8 memory, rows top first
    };
    // In a packet head the top bit marks a run and the low seven bits hold the count less one:
    // 0x81 repeats one pixel twice, 0x02 is followed by 3 raw pixels, and 0xFF and 0x7F stand for
    // 128. Descriptor bit 0x20 puts the top row first, and 0x10 reverses each row.
    const Case cases[] = {
        {"bottom-up plain", 3, 0, 2, 2, {1, 2, 3, 4}, {3, 4, 1, 2}},
        {"top-down plain", 3, 0x20, 2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"right to left", 3, 0x30, 2, 2, {1, 2, 3, 4}, {2, 1, 4, 3}},
        {"run 0x81 and raw 0x02", 11, 0x20, 5, 1, {0x81, 9, 0x02, 1, 2, 3}, {9, 9, 1, 2, 3}},
        {"packets cross rows", 11, 0x20, 2, 2, {0x82, 7, 0x00, 8}, {7, 7, 7, 8}},
        {"short coded data leaves zeros", 11, 0x20, 4, 1, {0x81, 6, 0x03, 1}, {6, 6, 1, 0}},
        {"a run past the last pixel is cut", 11, 0x20, 2, 1, {0xFF, 5}, {5, 5}},
        {"a raw packet past the last pixel is cut", 11, 0x20, 2, 1, {0x7F, 1, 2, 3, 4}, {1, 2}},
        {"a run without its pixel", 11, 0x20, 2, 1, {0x00, 4, 0x81}, {4, 0}},
    };
    for (const Case& c : cases) {
        TgaFields s;
        s.type = c.type;
        s.depth = 8;
        s.descriptor = c.descriptor;
        s.width = c.width;
        s.height = c.height;
        s.pixels = c.pixels;
        const Bytes file = MakeTga(s);
        unsigned format, levels;
        Coord2u dims;
        ASSERT_TRUE(ImgTgaProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels)) << c.what;
        Image image(format, dims);
        // The filler differs from every expected byte, so a 0 in the result was written by the
        // reader and isn't left over from a cleared buffer.
        memset(image.Level(0), 0xEE, c.expected.size());
        ImgTgaRead(file.data(), (uint32_t)file.size(), format, dims, levels, image.bits, nullptr);
        EXPECT_EQ(Bytes(image.Level(0), image.Level(0) + c.expected.size()), c.expected) << c.what;
    }
}

TEST(ImgTga, EncodeRle) {
    struct Case {
        Bytes pixels; // one row of 1-byte pixels
        Bytes expected;
    };
    // Two equal pixels are already enough to end a raw packet and start a run, as the last two
    // rows show.
    const Case cases[] = {
        {{9, 9, 1, 2, 3}, {0x81, 9, 0x02, 1, 2, 3}},
        {{1, 2, 2}, {0x00, 1, 0x81, 2}},
        {{1, 2, 3, 3}, {0x01, 1, 2, 0x81, 3}},
    };
    for (const Case& c : cases) {
        Bytes out(32);
        const uint32_t n = ImgTgaEncodeRle(out.data(), out.data() + out.size(), c.pixels.data(), 1,
                                           {(uint32_t)c.pixels.size(), 1});
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.expected);
    }
    // 300 equal pixels: runs of 128, 128 and 44; 200 distinct ones: raw packets of 128 and 72.
    Bytes equal(300, 5), distinct(200);
    // The values stay below 200 and don't wrap, so no two neighbours are equal and no run can
    // form.
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = (uint8_t)i;
    Bytes out(512);
    EXPECT_EQ(ImgTgaEncodeRle(out.data(), out.data() + out.size(), equal.data(), 1, {300, 1}), 6u);
    // 0xAB is 0x80 | 43, a run of 44. Three packets of 2 bytes give the 6 counted above.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0xFF, 5, 0xFF, 5, 0xAB, 5}));
    // Each raw packet costs one head byte: 1 + 128 + 1 + 72 = 202. The second head is at 1 + 128 =
    // 129 and holds 72 - 1.
    EXPECT_EQ(ImgTgaEncodeRle(out.data(), out.data() + out.size(), distinct.data(), 1, {200, 1}), 202u);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[129], 71);
}

TEST(ImgTga, WriterRoundTripsAndReferenceAgrees) {
    struct Case {
        unsigned format;
        bool referenceReads; // formats the reference decoder takes as they are
    };
    const Case cases[] = {
        {GR_FORMAT_ARGB_8888, true}, {GR_FORMAT_ARGB_1555, false}, {GR_FORMAT_RGB_888, true},
        {GR_FORMAT_RGB_555, false},  {GR_FORMAT_L_8, true},        {GR_FORMAT_A_8, false},
        {GR_FORMAT_P_8, true},
    };
    for (const Case& c : cases) {
        for (unsigned runs = 0; runs < 2; ++runs) {
            Image image(c.format, {9, 7});
            if (runs)
                image.FillRuns(c.format, 5);
            else
                image.FillNoise(c.format);
            const Bytes file = Written(ImgTgaWrite, image);
            ASSERT_FALSE(file.empty()) << "format " << c.format;
            // Bit 3 of the type byte separates the run-length types 9, 10 and 11 from the plain 1,
            // 2 and 3. Noise has to come out plain and the image of runs coded.
            EXPECT_EQ((file[2] & 8) != 0, runs == 1) << "format " << c.format;
            // The compared 18 bytes include the literal's terminating zero.
            EXPECT_EQ(0, memcmp(file.data() + file.size() - 18, "TRUEVISION-XFILE.", 18));
            const Decoded d = Decode(ImgTgaProbe, ImgTgaRead, file);
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.format, c.format);
            // Both sides are converted to ARGB, palette included, so the comparison covers what a
            // pixel means and doesn't depend on how it is stored.
            EXPECT_EQ(d.argb, ToArgb(image.bits, image.palette, c.format, image.dims))
                << "format " << c.format;
            if (!c.referenceReads) continue;
            Coord2u dims;
            EXPECT_EQ(ReferenceDecode(file, &dims), d.argb) << "format " << c.format << " runs " << runs;
        }
    }
    // A palette with alpha gets a 32-bit colour map.
    Image paletted(GR_FORMAT_P_8, {2, 2});
    // Header byte 7 holds the bits per colour map entry. Changing the alpha of a single palette
    // entry is enough to widen the whole map.
    paletted.FillNoise(1);
    EXPECT_EQ(Written(ImgTgaWrite, paletted)[7], 24);
    paletted.palette[3] = 0x80123456;
    EXPECT_EQ(Written(ImgTgaWrite, paletted)[7], 32);
}

TEST(ImgTga, WriterRefuses) {
    const unsigned refused[] = {GR_FORMAT_XRGB_8888, GR_FORMAT_RGB_565, GR_FORMAT_DXT5, GR_FORMAT_AL_88};
    for (unsigned format : refused) {
        Image image(format, {4, 4});
        EXPECT_TRUE(Written(ImgTgaWrite, image).empty()) << "format " << format;
    }
    Image twoLevels(GR_FORMAT_RGB_888, {4, 4}, 2);
    EXPECT_TRUE(Written(ImgTgaWrite, twoLevels, 2).empty());
    // The size fields have 16 bits, so 65535 is the largest width a file can state; 65536 would be
    // stored as 0.
    Image wide(GR_FORMAT_L_8, {65536, 1});
    EXPECT_TRUE(Written(ImgTgaWrite, wide).empty());
}
