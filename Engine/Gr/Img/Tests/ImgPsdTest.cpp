// ImgPsdTest.cpp: PSD documents (formats by mode and channels, plain and PackBits data, sections and rows
// that must lie inside the file) and raw pixel dumps.
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/Tests/ImgFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imgtest;

namespace {

// PSD numbers are stored high byte first. The casts drop the bits above 16, which PutBe32 relies
// on when it passes v whole for the low half.
void PutBe16(Bytes& b, uint32_t v) {
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
void PutBe32(Bytes& b, uint32_t v) {
    PutBe16(b, v >> 16);
    PutBe16(b, v);
}

// A document of width x 1 pixels: header, empty sections (a 768-byte palette for indexed), compression and
// the data as given.
Bytes MakePsd(unsigned mode, unsigned channels, uint32_t width, unsigned compression, const Bytes& data) {
    // Offsets the tests patch later: channels at 12, height at 14, width at 18, depth at 22, mode
    // at 24, then the lengths of the colour mode data at 26, image resources at 30 and layers at
    // 34. Compression is at 38 and the data starts at 40. An indexed document has 768 palette
    // bytes after offset 30, which moves what follows.
    Bytes b = {'8', 'B', 'P', 'S'};
    PutBe16(b, 1);
    b.insert(b.end(), 6, 0);
    PutBe16(b, channels);
    PutBe32(b, 1);
    PutBe32(b, width);
    PutBe16(b, 8);
    PutBe16(b, mode);
    PutBe32(b, mode == 2 ? 768 : 0);
    if (mode == 2)
        for (unsigned i = 0; i < 768; ++i) b.push_back((uint8_t)i);
    PutBe32(b, 0);
    PutBe32(b, 0);
    PutBe16(b, compression);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// As with the PCX helper, GR_FORMATS stands for a refused file.
unsigned ProbePsdFormat(const Bytes& file) {
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {};
    return ImgPsdProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels) ? format : GR_FORMATS;
}

} // namespace

TEST(ImgPsd, FormatsByModeAndChannels) {
    struct Case {
        unsigned mode, channels, expected;
    };
    // Mode 1 is greyscale, 2 indexed, 3 RGB and 4 CMYK. Greyscale takes one channel or more,
    // indexed exactly one. RGB needs three, reads a fourth as alpha and ignores a fifth.
    const Case cases[] = {
        {1, 1, GR_FORMAT_L_8},       {1, 3, GR_FORMAT_L_8},       {2, 1, GR_FORMAT_P_8},
        {2, 2, GR_FORMATS},          {3, 2, GR_FORMATS},          {3, 3, GR_FORMAT_RGB_888},
        {3, 4, GR_FORMAT_ARGB_8888}, {3, 5, GR_FORMAT_ARGB_8888}, {4, 4, GR_FORMATS},
        {1, 0, GR_FORMATS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProbePsdFormat(MakePsd(c.mode, c.channels, 2, 0, Bytes(2 * c.channels, 1))), c.expected)
            << c.mode << " " << c.channels;
}

TEST(ImgPsd, CodedRows) {
    // Five RGB channels of one 6-pixel row: the table covers all five; four are read.
    Bytes data;
    // In PackBits a control byte n up to 127 copies the next n + 1 bytes, 0x80 does nothing, and a
    // larger n repeats the next byte 257 - n times. The first row is 3 literals and 257 - 254 = 3
    // nines; 0xFB gives 257 - 251 = 6 copies. Every row thus unpacks to 6 bytes.
    const Bytes rows[5] = {
        {0x02, 1, 2, 3, 0xFE, 9}, {0xFB, 7}, {0x05, 1, 2, 3, 4, 5, 6}, {0x80, 0xFB, 4}, {0xFB, 0}};
    // The lengths of all rows of all channels come first, then the rows. A reader that skipped
    // four lengths where five are stored would start 2 bytes early.
    for (const Bytes& row : rows) PutBe16(data, (uint32_t)row.size());
    for (const Bytes& row : rows) data.insert(data.end(), row.begin(), row.end());
    const Bytes file = MakePsd(3, 5, 6, 1, data);
    const Decoded d = Decode(ImgPsdProbe, ImgPsdRead, file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, GR_FORMAT_ARGB_8888);
    const uint8_t red[] = {1, 2, 3, 9, 9, 9}, blue[] = {1, 2, 3, 4, 5, 6};
    for (unsigned x = 0; x < 6; ++x) EXPECT_EQ(d.argb[x], PixMake(4, red[x], 7, blue[x])) << x;

    struct Spoilt {
        const char* what;
        Bytes row;
        uint16_t tableLength;
    };
    // The second column is the stored row and the third the length written for it in the table. In
    // "a run without its byte" the six literals already fill the row, yet the dangling 0xFE still
    // makes the file invalid.
    const Spoilt spoilt[] = {
        {"a row one byte short of the width", {0x04, 1, 2, 3, 4, 5}, 6},
        {"a row one byte past the width", {0x06, 1, 2, 3, 4, 5, 6, 7}, 8},
        {"a literal past the row's stored length", {0x05, 1, 2, 3}, 4},
        {"a run without its byte", {0x05, 1, 2, 3, 4, 5, 6, 0xFE}, 8},
        {"a row length past the data", {0x05, 1, 2, 3, 4, 5, 6}, 200},
    };
    for (const Spoilt& s : spoilt) {
        Bytes coded;
        PutBe16(coded, s.tableLength);
        coded.insert(coded.end(), s.row.begin(), s.row.end());
        EXPECT_EQ(ProbePsdFormat(MakePsd(1, 1, 6, 1, coded)), GR_FORMATS) << s.what;
    }
    // The counterpart that must pass: one control byte and six literals make a stored length of 7.
    // It shows that the refusals above come from the damage and not from the way the file is
    // built.
    Bytes good;
    PutBe16(good, 7);
    good.insert(good.end(), {0x05, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(ProbePsdFormat(MakePsd(1, 1, 6, 1, good)), GR_FORMAT_L_8);
    EXPECT_EQ(ProbePsdFormat(MakePsd(1, 1, 6, 2, good)), GR_FORMATS); // compression 2
}

TEST(ImgPsd, SectionsAndDataInsideTheFile) {
    Bytes file = MakePsd(3, 3, 2, 0, Bytes(6, 5));
    ASSERT_EQ(ProbePsdFormat(file), GR_FORMAT_RGB_888);
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
    };
    // The file is 46 bytes, 40 before the data and 6 of data. Bytes 29 and 33 are the low bytes of
    // two section lengths, so 200 runs past the end; byte 34 is the high byte of the layer length.
    // The last case switches to mode 2 with one channel while the colour mode length stays 0.
    const Case cases[] = {
        {"plain data one byte short", [](Bytes& b) { b.pop_back(); }},
        {"colour mode data past the end", [](Bytes& b) { b[29] = 200; }},
        {"image resources past the end", [](Bytes& b) { b[33] = 200; }},
        {"layers past the end", [](Bytes& b) { b[34] = 0xFF; }},
        {"indexed without a 768-byte palette", [](Bytes& b) { b[25] = 2, b[13] = 1; }},
    };
    for (const Case& c : cases) {
        Bytes spoilt = file;
        c.spoil(spoilt);
        EXPECT_EQ(ProbePsdFormat(spoilt), GR_FORMATS) << c.what;
    }
    // A greyscale document of three channels keeps its first: nothing is written past each pixel's byte.
    Bytes grey = MakePsd(1, 3, 2, 0, {10, 11, 20, 21, 30, 31});
    const Decoded d = Decode(ImgPsdProbe, ImgPsdRead, grey);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.argb, (Pixels{0xFF0A0A0A, 0xFF0B0B0B}));
}

TEST(ImgPsd, WriterAndRoundTrips) {
    struct Case {
        unsigned format;
        size_t bytes2x1;
    };
    // Uncompressed output takes 40 bytes plus 2 per channel: 40 + 8, 40 + 6 and 40 + 2. The
    // indexed file adds its palette: 40 + 768 + 2 = 810.
    const Case cases[] = {
        {GR_FORMAT_ARGB_8888, 48}, {GR_FORMAT_RGB_888, 46}, {GR_FORMAT_L_8, 42}, {GR_FORMAT_P_8, 810}};
    for (const Case& c : cases) {
        Image small(c.format, {2, 1});
        small.FillNoise(1);
        EXPECT_EQ(Written(ImgPsdWrite, small).size(), c.bytes2x1) << "format " << c.format;
        Image image(c.format, {9, 5});
        image.FillNoise(c.format);
        // (The reference decoder takes the colours of a translucent pixel as blended over white.)
        if (c.format == GR_FORMAT_ARGB_8888)
            for (uint64_t i = 3; i < image.LevelBytes(0); i += 4) image.Level(0)[i] = 0xFF;
        const Bytes file = Written(ImgPsdWrite, image);
        const Decoded d = Decode(ImgPsdProbe, ImgPsdRead, file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.argb, ToArgb(image.bits, image.palette, c.format, image.dims)) << "format " << c.format;
        if (c.format != GR_FORMAT_RGB_888 && c.format != GR_FORMAT_ARGB_8888) continue;
        Coord2u dims;
        EXPECT_EQ(ReferenceDecode(file, &dims), d.argb) << "format " << c.format;
    }
    // Planes: red, green, blue, alpha.
    Image argb(GR_FORMAT_ARGB_8888, {2, 1});
    // The first pixel has alpha 0x44, red 0x33, green 0x22 and blue 0x11, so the red plane begins
    // the data with 0x33, 0x77.
    const uint32_t pixels[] = {0x44332211, 0x88776655};
    memcpy(argb.Level(0), pixels, 8);
    const Bytes file = Written(ImgPsdWrite, argb);
    EXPECT_EQ(Bytes(file.begin() + 40, file.end()), (Bytes{0x33, 0x77, 0x22, 0x66, 0x11, 0x55, 0x44, 0x88}));
    Image refused(GR_FORMAT_XRGB_8888, {2, 2});
    EXPECT_TRUE(Written(ImgPsdWrite, refused).empty());
}

TEST(ImgRaw, LevelZeroAsItIs) {
    Image image(GR_FORMAT_RGB_565, {3, 2}, 2);
    image.FillNoise(2);
    ImgFileData data;
    // More than one level is refused, since a raw dump has no header that could describe them.
    EXPECT_FALSE(ImgRawWrite(image.bits, nullptr, image.format, image.dims, 2, &data));
    const Bytes raw = Written(ImgRawWrite, image);
    // Just the pixels: 3 x 2 at 2 bytes each is 12 bytes.
    EXPECT_EQ(raw, Bytes(image.Level(0), image.Level(0) + 12));
    Image paletted(GR_FORMAT_P_8, {2, 2});
    EXPECT_TRUE(Written(ImgRawWrite, paletted).empty());
    // A block level whose sides are not multiples of 4 gives its sides' share of bytes.
    Image blocks(GR_FORMAT_DXT1, {6, 2});
    // DXT1 takes 4 bits a pixel: 6 x 2 x 4 / 8 = 6 bytes, where the two whole blocks covering the
    // level take 16.
    EXPECT_EQ(Written(ImgRawWrite, blocks).size(), 6u);
}
